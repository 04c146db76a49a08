// The main window on a real X server without a window manager or
// compositing manager, captured from the screen itself: the header with its
// tabs over the sales screen in the workspace, the side-menu overlay over
// both, and a screen hosted over the whole window.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <memory>

#include "backoffice/ServerAuthService.h"
#include "backoffice/ServerHttpClient.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "printing/PrintFailureRepository.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "shell/FakeShellServices.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/SalesTestSupport.h"
#include "shell/untMain.h"
#include "shell/untServerLoginDialog.h"
#include "support/BackOfficeDouble.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/AppMessageDialog.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDivider(0xCB, 0xD5, 0xE1);
const QColor kAccent(0x3B, 0x82, 0xF6);
const QColor kShell(0xE8, 0xEE, 0xF5);
const QColor kPay(0x3B, 0x82, 0xF6);
const QColor kDiscard(0xEF, 0x44, 0x44);

class MainWindowRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("shell_display_mode", "fixed");
    // The sales screen sells from the café's catalog.
    test::AddLocalStore();
    test::SeedCafeCatalog();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    window_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // The main window shown on the screen, its clock stopped.
  TfrmMain& ShowMainWindow() {
    window_ = std::make_unique<TfrmMain>(&services_);
    window_->tmrClock->stop();
    window_->show();
    EXPECT_TRUE(test::WaitUntilShown(window_.get()));
    test::SettleScreen();
    return *window_;
  }
  // A point of the window in screen coordinates.
  QPoint At(QWidget* w, int x, int y) const { return w->mapToGlobal(QPoint(x, y)); }
  // Pixels darker than the face of a white card: its name drawn on it.
  static int DarkPixels(const QImage& shot, QWidget* w) {
    const QRect face(w->mapToGlobal(QPoint(0, 0)), w->size());
    int dark = 0;
    for (int y = face.top(); y <= face.bottom(); ++y)
      for (int x = face.left(); x <= face.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 100;
    return dark;
  }

  test::TFakeShellServices services_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindowRealScreenTest, TheShellShowsItsHeaderWorkspaceAndSideMenuOnTheScreen) {
  TfrmMain& w = ShowMainWindow();
  const QImage shot = test::SaveScreenCapture("real-main-window");
  // The fixed window sits centred on the screen, the desktop around it.
  const QRect frame(w.mapToGlobal(QPoint(0, 0)), w.size());
  EXPECT_EQ(w.size(), QSize(1024, 768));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(frame.left() / 2, 400), test::kDesktopColor));
  // The header: white, its divider, the Sales tab underlined in blue.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(At(w.pnlHeader, 700, 8)), kWhite));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(At(w.pnlHeaderDivider, 500, 0)), kDivider));
  const QPoint underline = At(w.btnNavSales, w.btnNavSales->width() / 2, w.btnNavSales->height() - 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(underline), kAccent, 8)) << test::ColorText(shot.pixelColor(underline));
  const QPoint tables = At(w.btnNavTables, w.btnNavTables->width() / 2, w.btnNavTables->height() - 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tables), kWhite)) << "only the current tab is underlined";
  // The sales screen fills the workspace below the header: the shell's
  // colour between its two columns, the blue Pay button, the red discard
  // button and the café's first products with their names on their cards.
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(w.pnlWorkspace->mapTo(&w, QPoint(0, 0)), QPoint(0, 60));
  EXPECT_EQ(sales->geometry(), QRect(QPoint(0, 0), w.pnlWorkspace->size()));
  const QPoint gapInRoot(sales->pnlOrderList->geometry().right() + 8, 400);
  const QPoint gap = At(sales->pnlRoot, gapInRoot.x(), gapInRoot.y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(gap), kShell)) << test::ColorText(shot.pixelColor(gap));
  const QPoint pay = At(sales->btnPayment, 8, sales->btnPayment->height() / 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(pay), kPay, 6)) << test::ColorText(shot.pixelColor(pay));
  const QPoint discard = At(sales->btnCancel, 6, sales->btnCancel->height() / 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(discard), kDiscard, 6)) << test::ColorText(shot.pixelColor(discard));
  const std::vector<TAppProductCard*> cards = sales->VisibleProductCards();
  ASSERT_FALSE(cards.empty());
  EXPECT_EQ(FromQ(cards.front()->MenuName()), "Cafe Latte");
  EXPECT_GT(DarkPixels(shot, cards.front()), 30);

  // The side menu lies over the left edge of header and workspace alike.
  test::Tap(w.btnMenuButton);
  test::SettleScreen();
  const QImage menu = test::SaveScreenCapture("real-main-window-side-menu");
  // Its compact header on white, the signed-out account block with the grey
  // person circle and the yellow Kakao button, and the tiles below.
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 250, 8)), kWhite));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->imgAvatar, 24, 8)), QColor(0x94, 0xA3, 0xB8), 8));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->btnKakao, 10, 17)), QColor(0xFE, 0xE5, 0x00), 8));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->Tile(TfraSidebarMenu::tHistory), 6, 6)),
                              QColor(0xF9, 0xFA, 0xFB)));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 320, 400)), kDivider)) << "its right edge";
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 30, 30)), kWhite)) << "over the menu button";
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(sales->btnCancel, 6, sales->btnCancel->height() / 2)), kDiscard, 6))
      << "the rest shows";
  EXPECT_GT(DarkPixels(menu, cards.back()), 30);
  // A tap beside it closes it, and only closes it.
  test::Press(sales->pnlRoot, gapInRoot);
  test::Release(sales->pnlRoot, gapInRoot);
  test::SettleScreen();
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  EXPECT_EQ(sales->SalesFlow().Cart->GetLineCount(), 0);

  // A screen over the whole window hides the header.
  w.ShowQuickReportScreen();
  test::SettleScreen();
  const QImage report = test::SaveScreenCapture("real-main-window-quick-report");
  EXPECT_TRUE(test::ColorNear(report.pixelColor(At(&w, 700, 8)), kShell)) << "no header";
  // Between the report's period and action buttons, where the header's divider would run.
  EXPECT_TRUE(test::ColorNear(report.pixelColor(At(&w, 450, 59)), kShell)) << "no divider";
}

// A print failure with a long message, captured from the screen: the toast
// is as tall as its text, so the white text's ink spans every wrapped line
// (not the clipped middle of them) and leaves the red above its first line
// and below its last.
TEST_F(MainWindowRealScreenTest, TheToastShowsItsFirstAndLastLineInsideIt) {
  TPrintFailureRepository::Insert("kitchen", "o-9", "p-kitchen", "Hot kitchen", "hot", "failed", TPrintBytes(8, 'k'));
  TfrmMain& w = ShowMainWindow();
  ASSERT_TRUE(services_.PrintFailure);
  services_.PrintFailure("kitchen", "o-9",
                         "주방 프린터 \"핫 키친\"(192.168.0.50:9100)이 응답하지 않았습니다. 전원과 케이블, 용지를 확인한 뒤 "
                         "인쇄 실패 목록에서 다시 인쇄하세요.");
  ASSERT_NE(w.pnlToast, nullptr);
  ASSERT_TRUE(w.pnlToast->isVisible());
  QCursor::setPos(0, 0);
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-main-window-print-failure-toast");
  const QRect toast = test::OnScreen(w.pnlToast);
  ASSERT_TRUE(shot.rect().contains(toast));
  // Rows holding the text's white ink, across the toast's inner width.
  int first = -1, last = -1;
  for (int y = toast.top(); y <= toast.bottom(); ++y)
    for (int x = toast.left() + 10; x < toast.right() - 10; ++x)
      if (test::Brightness(shot.pixelColor(x, y)) > 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  ASSERT_GE(first, 0) << "no text drawn";
  const int textHeight = w.lblToast->heightForWidth(w.lblToast->width());
  const int lineSpacing = QFontMetrics(w.lblToast->font()).lineSpacing();
  EXPECT_GE(textHeight, 4 * lineSpacing) << "the message wraps to several lines";
  EXPECT_GE(last - first + 1, textHeight - lineSpacing / 2) << "lines of the text are cut off";
  // The label sits 10 pixels in; a line cut at its edge has ink on that edge.
  EXPECT_GT(first - toast.top(), 10) << "the first line is cut at the toast's top";
  EXPECT_GT(toast.bottom() - last, 10) << "the last line is cut at the toast's bottom";
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(toast.left() + 4, toast.top() + 4), QColor(0xB8, 0x2A, 0x2A), 6));
  // Below the header: the clock and the failed prints' badge show beside it.
  ASSERT_FALSE(w.btnPrintFailures->isHidden());
  for (QWidget* badge : std::initializer_list<QWidget*>{w.btnHeaderClock, w.btnPrintFailures})
    EXPECT_FALSE(toast.intersects(test::OnScreen(badge))) << badge->objectName().toStdString();
  test::ExpectColorAt(shot, At(w.btnPrintFailures, 6, w.btnPrintFailures->height() / 2), QColor(0xFD, 0xE4, 0xE4), 6,
                      "the failed prints' badge");
  test::ExpectInk(shot, test::OnScreen(w.btnPrintFailures), "the badge's count");
  test::ExpectInk(shot, test::OnScreen(w.btnHeaderClock), "the clock");
}

// A sign-in the back office takes and never answers: after the wait's card,
// the program's own sentence on its message card, centred over the window.
TEST_F(MainWindowRealScreenTest, ASignInTheBackOfficeNeverAnswersEndsInTheProgramsCardOverTheWindow) {
  test::TBackOfficeDouble office;
  office.AddStore("store-1", "tok-1");
  office.SetStoreLogin("store-1", "0001", "pw 1", "Cafe One");
  office.SetFault("POST", "/stores/login", test::TRouteFault::Silent());
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  // Past the wait's quiet start, so its card shows first, as it does for 25 s.
  TServerHttpClient::SetIoTimeoutCapForTests(1500);
  InstallCardMessageBox();
  TfrmMain& w = ShowMainWindow();
  test::WhenModalShows<TAppPopupHostForm>([](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmServerLoginDialog*>();
    ASSERT_NE(d, nullptr);
    d->edtStoreId->setText("store-1");
    d->edtPassword->setText("pw 1");
    test::Tap(d->btnLogin);
  });
  test::TDialogCapture c;
  std::string message;
  test::WhenDialogCaptured<TfrmAppMessageDialog>(
      "real-main-window-sign-in-no-answer", c,
      [&](TfrmAppMessageDialog* d, test::TDialogCapture& c) {
        message = d->MessageLabel()->text().toStdString();
        c.Text(d->MessageLabel(), "the message");
        c.Text(d->Buttons().at(0), "the OK caption");
      },
      [](TfrmAppMessageDialog* d) { test::Tap(d->Buttons().at(0)); }, 2000);
  // As the cashier does it: the side menu, then its sign-in item.
  test::Tap(w.btnMenuButton);
  test::SettleScreen();
  test::Tap(w.fraSidebar->btnLoginLogout);
  test::Pump();
  UninstallCardMessageBox();
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  office.ClearFaults();
  office.ReleaseHeld();
  ::unsetenv("VARNEL_SERVER_BASE_URL");

  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(&w));
  // In the program's own language (Korean unless chosen otherwise).
  EXPECT_EQ(message, "로그인 실패: 서버가 제시간에 응답하지 않았습니다. 잠시 후 다시 시도해 주세요.");
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
}

// Failed prints of an earlier run: the header's red badge with its count on
// the screen, beside the clock; a tap brings the list of them over the window.
TEST_F(MainWindowRealScreenTest, FailedPrintsWaitingShowTheirBadgeAndOpenTheirList) {
  const TPrintBytes bytes(64, 'k');
  for (int i = 1; i <= 3; ++i)
    TPrintFailureRepository::Insert("kitchen", "order-" + std::to_string(i), "p-kitchen", "Hot kitchen", "hot",
                                    "The printer did not confirm this print.", bytes);
  TfrmMain& w = ShowMainWindow();
  ASSERT_FALSE(w.btnPrintFailures->isHidden());
  EXPECT_EQ(FromQ(w.btnPrintFailures->Caption()), "출력 실패 3건");
  const QImage shot = test::SaveScreenCapture("real-main-window-failed-prints-badge");
  const QRect badge = test::OnScreen(w.btnPrintFailures);
  EXPECT_TRUE(test::OnScreen(&w).contains(badge));
  EXPECT_FALSE(badge.intersects(test::OnScreen(w.btnHeaderClock))) << "beside the clock";
  test::ExpectColorAt(shot, At(w.btnPrintFailures, 6, w.btnPrintFailures->height() / 2), QColor(0xFD, 0xE4, 0xE4), 6,
                      "the badge's face");
  test::ExpectInkStartsInside(shot, badge, "the badge's caption");
  const auto ink = test::InkColumns(shot, badge, QColor(0xFD, 0xE4, 0xE4));
  EXPECT_LT(ink.second, badge.right()) << "its caption ends inside it";

  test::TDialogCapture list;
  size_t rows = 0;
  test::WhenDialogCaptured<TfrmPrintFailedDialog>(
      "real-main-window-failed-prints-list", list,
      [&](TfrmPrintFailedDialog* d, test::TDialogCapture& c) {
        rows = d->Records().size();
        c.Text(d->HeaderLabel(), "the count");
        c.Text(d->Grid(), "the failed prints");
      },
      [](TfrmPrintFailedDialog* d) { test::Tap(d->CloseButton()); });
  test::Tap(w.btnPrintFailures);
  ASSERT_TRUE(test::PumpUntil([&] { return !list.Shot.isNull(); }));
  test::ExpectCapture(list);
  EXPECT_EQ(rows, 3u);
  EXPECT_TRUE(test::OnScreen(&w).contains(list.Frame.center())) << "over the window";
}

// Without a window manager the fill modes still give the shell the screen.
TEST_F(MainWindowRealScreenTest, TheFillModesGiveTheShellTheWholeScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  for (const char* mode : {"work_area", "borderless"}) {
    SCOPED_TRACE(mode);
    TServerSessionService::SetAppSetting("shell_display_mode", mode);
    window_ = std::make_unique<TfrmMain>(&services_);
    TfrmMain& w = *window_;
    w.tmrClock->stop();
    w.show();
    ASSERT_TRUE(test::WaitUntilShown(&w));
    test::SettleScreen();
    const QImage shot = test::SaveScreenCapture(std::string("real-main-window-") + mode);
    EXPECT_EQ(w.frameGeometry(), work);
    int desktop = 0;
    for (int y = work.top(); y < work.bottom(); y += 8)
      for (int x = work.left(); x < work.right(); x += 8)
        desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
    EXPECT_EQ(desktop, 0);
    // The header spans the screen: white at its right end.
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(work.right() - 30, 8), kWhite))
        << test::ColorText(shot.pixelColor(work.right() - 30, 8));
    window_.reset();
  }
}

}  // namespace
}  // namespace varnel
