// The toolkit on a real X server without a window manager or compositing
// manager, captured from the screen itself: the card message box over the
// main window with its dim sheet and shadow, the popup host's shadow over
// the main window and beyond it, and keypad keys tapped by a finger.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/UserWait.h"

#include "support/UiTestSupport.h"
#include "ui/AppWaitDialog.h"
#include "ui/AppCardDialog.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppTileButton.h"
#include "ui/AppMessageDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppOverlay.h"
#include "ui/AppPanel.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"
#include "support/RealScreen.h"

namespace varnel {
namespace {

const QColor kMainBackground(0xF8, 0xFA, 0xFC);
const QColor kMainBar(0x3B, 0x82, 0xF6);
constexpr int kShadowReach = 16 + 4;  // blur radius and downward offset at 96 dpi

// A main window as a screen fills it: a light client area under a blue bar.
class TMainWindow : public TAppForm {
 public:
  TMainWindow() {
    SetColor(0xF8FAFC);
    setGeometry(60, 30, 800, 600);
    auto* bar = new TAppPanel(this);
    bar->SetColor(0x3B82F6);
    bar->setGeometry(0, 0, 800, 56);
  }
};

class RealScreenTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
    main = std::make_unique<TMainWindow>();
    main->show();
    ASSERT_TRUE(test::WaitUntilShown(main.get()));
    SetApplicationMainForm(main.get());
  }
  void TearDown() override {
    UninstallCardMessageBox();
    SetApplicationMainForm(nullptr);
    main.reset();
    FreeUiAssets();
    UiTest::TearDown();
  }
  QRect MainOnScreen() const { return QRect(main->mapToGlobal(QPoint(0, 0)), main->size()); }
  std::unique_ptr<TMainWindow> main;
};

// Pixels walking away from an edge of a window, from the first one outside
// it to well past the shadow.
std::vector<QColor> Walk(const QImage& shot, QPoint from, QPoint step, int count) {
  std::vector<QColor> out;
  for (int i = 0; i < count; ++i) out.push_back(shot.pixelColor(from + step * i));
  return out;
}

// A shadow over Under: darkest at the edge, fading steadily to nothing, and
// nowhere near black.
void ExpectFadingShadow(const std::vector<QColor>& walk, const QColor& under, const char* where) {
  ASSERT_FALSE(walk.empty());
  EXPECT_LT(test::Brightness(walk.front()), test::Brightness(under) - 25)
      << where << ": no shadow at the edge: " << test::ColorText(walk.front());
  for (size_t i = 0; i < walk.size(); ++i) {
    EXPECT_GT(test::Brightness(walk[i]), test::Brightness(under) * 2 / 5)
        << where << ": a dark band " << i << " px out: " << test::ColorText(walk[i]);
    if (i > 0) {
      EXPECT_GE(test::Brightness(walk[i]) + 1, test::Brightness(walk[i - 1]))
          << where << ": darker again " << i << " px out";
    }
  }
  EXPECT_TRUE(test::ColorNear(walk.back(), under)) << where << ": " << test::ColorText(walk.back());
}

TEST_F(RealScreenTest, CardMessageBoxDimsTheMainWindowWithoutACompositor) {
  EXPECT_FALSE(CompositingManagerRuns());  // the case a kiosk session is in
  InstallCardMessageBox();
  QRect card;
  QImage shot;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    test::WaitUntilShown(box);
    card = box->geometry();
    shot = test::SaveScreenCapture("real-card-message-box-over-main", QRect(0, 0, 940, 680));
    test::Tap(box->Buttons()[0]);
  });
  EXPECT_EQ(AppMessageBox(nullptr, "테이블 3번 주문을 저장했습니다.", "저장 완료", MB_ICONINFORMATION), IDOK);
  ASSERT_FALSE(shot.isNull());
  const QRect m = MainOnScreen();

  // The main window shows through the sheet, darkened by black at 110/255.
  const QColor dimmedBackground = test::Darkened(kMainBackground, TAppCardDialog::kDimSheetAlpha);
  const QColor throughSheet = shot.pixelColor(m.left() + 700, m.top() + 540);
  EXPECT_TRUE(test::ColorNear(throughSheet, dimmedBackground)) << test::ColorText(throughSheet);
  const QColor barThroughSheet = shot.pixelColor(m.left() + 20, m.top() + 20);
  EXPECT_TRUE(test::ColorNear(barThroughSheet, test::Darkened(kMainBar, TAppCardDialog::kDimSheetAlpha)))
      << test::ColorText(barThroughSheet);
  // The card lies on top, and nothing outside the main window is dimmed.
  EXPECT_EQ(shot.pixelColor(card.left() + 4, card.top() + 4), QColor(Qt::white));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(m.right() + 40, m.top() + 100), test::kDesktopColor));
  // Its shadow darkens the sheet a little more, fading out below and beside it.
  ExpectFadingShadow(Walk(shot, QPoint(card.center().x(), card.bottom() + 1), QPoint(0, 1), kShadowReach + 2),
                     dimmedBackground, "below the card");
  ExpectFadingShadow(Walk(shot, QPoint(card.right() + 1, card.center().y()), QPoint(1, 0), kShadowReach),
                     dimmedBackground, "right of the card");
}

// The wait for a request the cashier started, once it lasts: its card over
// the dimmed main window, centred on it, the text readable on white.
TEST_F(RealScreenTest, ALastingWaitShowsItsCardCentredOverTheDimmedMainWindow) {
  QRect card;
  QImage shot;
  auto answered = std::make_shared<std::atomic<bool>>(false);
  test::WhenModalShows<TAppWaitDialog>([&](TAppWaitDialog* box) {
    test::WaitUntilShown(box);
    card = box->geometry();
    shot = test::SaveScreenCapture("real-busy-wait-over-main", QRect(0, 0, 940, 680));
    *answered = true;  // the answer comes; the card closes by itself
  });
  TUserWork work;
  work.Run = [answered] {
    while (!*answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_TRUE(RunUserWait("메인 POS에 연결하는 중입니다…", std::move(work)));
  ASSERT_FALSE(shot.isNull());
  const QRect m = MainOnScreen();
  EXPECT_LE(std::abs(card.center().x() - m.center().x()), 1);
  EXPECT_LE(std::abs(card.center().y() - m.center().y()), 1);
  EXPECT_EQ(shot.pixelColor(card.left() + 4, card.top() + 4), QColor(Qt::white));
  const QColor throughSheet = shot.pixelColor(m.left() + 20, m.bottom() - 20);
  EXPECT_TRUE(test::ColorNear(throughSheet, test::Darkened(kMainBackground, TAppCardDialog::kDimSheetAlpha)))
      << test::ColorText(throughSheet);
  int dark = 0;
  for (int y = card.top() + 20; y < card.top() + 90; ++y)
    for (int x = card.left() + 20; x < card.right() - 20; ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 120;
  EXPECT_GT(dark, 40) << "the text was drawn";
  EXPECT_EQ(TQtUserWait::Current(), nullptr);
}

// Without a main window the sheet covers the monitor's work area: over our
// other window it is a layer, over the desktop a window of its own that
// shows the screen beneath it darkened (no compositor blends it here).
TEST_F(RealScreenTest, CardWithoutAMainWindowDimsTheWholeScreen) {
  SetApplicationMainForm(nullptr);
  InstallCardMessageBox();
  QRect card;
  QImage shot;
  bool sheetWindow = false;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    test::WaitUntilShown(box);
    card = box->geometry();
    sheetWindow = box->DimSheet() && box->DimSheet()->OuterWindow();
    shot = test::SaveScreenCapture("real-card-message-box-over-desktop");
    test::Tap(box->Buttons()[0]);
  });
  EXPECT_EQ(AppMessageBox(nullptr, "프린터와 연결할 수 없습니다.", "인쇄 오류", MB_ICONERROR), IDOK);
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(sheetWindow);
  const QRect m = MainOnScreen();
  const QColor desktop = shot.pixelColor(m.right() + 100, m.bottom() + 100);
  EXPECT_TRUE(test::ColorNear(desktop, test::Darkened(test::kDesktopColor, TAppCardDialog::kDimSheetAlpha)))
      << test::ColorText(desktop);
  const QColor window = shot.pixelColor(m.left() + 700, m.top() + 540);
  EXPECT_TRUE(test::ColorNear(window, test::Darkened(kMainBackground, TAppCardDialog::kDimSheetAlpha)))
      << test::ColorText(window);
  EXPECT_EQ(shot.pixelColor(card.left() + 4, card.top() + 4), QColor(Qt::white));
  const QColor dimmed = test::Darkened(card.bottom() + kShadowReach < m.bottom() ? kMainBackground : test::kDesktopColor,
                                       TAppCardDialog::kDimSheetAlpha);
  ExpectFadingShadow(Walk(shot, QPoint(card.center().x(), card.bottom() + 1), QPoint(0, 1), kShadowReach + 2), dimmed,
                     "below the card");
}

// A plain white form of the size, as screens show in the popup host.
std::unique_ptr<TAppForm> HostedForm(int width, int height) {
  auto form = std::make_unique<TAppForm>();
  form->SetCaption(QString::fromUtf8("영수증 미리보기 · Receipt preview"));
  form->SetColor(0xFFFFFF);
  form->resize(width, height);
  return form;
}

TEST_F(RealScreenTest, PopupHostShadowFadesOverTheMainWindowAndBeyondIt) {
  auto form = HostedForm(320, 200);
  QRect host, moved;
  QImage over, beyond;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    host = h->geometry();
    over = test::SaveScreenCapture("real-popup-host-with-shadow", QRect(0, 0, 940, 680));
    // Dragged half over the main window's right edge: the shadow beyond it
    // lies over the desktop.
    h->move(MainOnScreen().right() - h->width() / 2, h->y());
    test::SettleScreen();
    moved = h->geometry();
    beyond = test::SaveScreenCapture("real-popup-host-shadow-beyond-main");
    h->SetModalResult(mrOk);
  });
  EXPECT_EQ(ShowInPopupHost(form.get()), mrOk);
  ASSERT_FALSE(over.isNull());
  ExpectFadingShadow(Walk(over, QPoint(host.left() - 1, host.center().y()), QPoint(-1, 0), kShadowReach),
                     kMainBackground, "left of the host");
  ExpectFadingShadow(Walk(over, QPoint(host.center().x(), host.bottom() + 1), QPoint(0, 1), kShadowReach + 2),
                     kMainBackground, "below the host");
  ASSERT_FALSE(beyond.isNull());
  ASSERT_GT(moved.right() + kShadowReach, MainOnScreen().right());
  ExpectFadingShadow(Walk(beyond, QPoint(moved.right() + 1, moved.center().y()), QPoint(1, 0), kShadowReach),
                     test::kDesktopColor, "beyond the main window");
  ExpectFadingShadow(Walk(beyond, QPoint(moved.left() - 1, moved.center().y()), QPoint(-1, 0), kShadowReach),
                     kMainBackground, "over the main window");
}

// A message box raised from a hosted form dims the popup as well as the
// main window beneath it; the box itself stays bright.
TEST_F(RealScreenTest, CardOverAPopupDimsThePopupToo) {
  InstallCardMessageBox();
  auto form = HostedForm(640, 420);  // larger than the box, so it shows around it
  QRect host, card;
  QImage shot;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    host = h->geometry();
    test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
      test::WaitUntilShown(box);
      card = box->geometry();
      shot = test::SaveScreenCapture("real-card-over-popup-host", QRect(0, 0, 940, 680));
      test::Tap(box->Buttons()[0]);
    });
    AppMessageBox(nullptr, "변경 내용을 저장할까요?", "영수증 미리보기", MB_YESNO | MB_ICONQUESTION);
    h->SetModalResult(mrOk);
  });
  EXPECT_EQ(ShowInPopupHost(form.get()), mrOk);
  ASSERT_FALSE(shot.isNull());
  const QColor dimmedWhite = test::Darkened(Qt::white, TAppCardDialog::kDimSheetAlpha);
  // The host's content (white), where the card does not cover it.
  const QPoint inHost(host.left() + 10, host.bottom() - 10);
  ASSERT_FALSE(card.adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach).contains(inHost));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inHost), dimmedWhite)) << test::ColorText(shot.pixelColor(inHost));
  const QPoint inMain(MainOnScreen().left() + 20, MainOnScreen().bottom() - 10);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inMain), test::Darkened(kMainBackground, TAppCardDialog::kDimSheetAlpha)));
  EXPECT_EQ(shot.pixelColor(card.left() + 4, card.top() + 4), QColor(Qt::white));
}

TEST_F(RealScreenTest, KeypadKeysTappedByAFingerKeepNoHover) {
  TAppOnScreenKeypad pad(main.get(), main.get());
  pad.LayoutNumeric(40, 96, DefaultKeypadMetrics());
  QLineEdit edit(main.get());
  edit.setGeometry(40, 72 + 4 * 56 + 40, 232, 40);
  edit.show();
  pad.SetTargetEdit(&edit);
  test::WaitUntilShown(main.get());
  for (int digit : {1, 2, 5}) test::TouchTap(pad.DigitKey(digit));
  test::SettleScreen();
  EXPECT_EQ(edit.text(), "125");
  // A real mouse still hovers.
  QTest::mouseMove(pad.DigitKey(9), QPoint(6, 24));
  const QImage shot = test::SaveScreenCapture("real-keypad", QRect(0, 0, 940, 680));
  auto keyFill = [&](int digit) {
    TAppTileButton* key = pad.DigitKey(digit);
    return shot.pixelColor(key->mapToGlobal(QPoint(6, key->height() / 2)));
  };
  for (int digit : {1, 2, 5, 3})
    EXPECT_EQ(keyFill(digit), QColor(Qt::white)) << digit << ": " << test::ColorText(keyFill(digit));
  EXPECT_EQ(keyFill(9), QColor(0xF3, 0xF4, 0xF6)) << test::ColorText(keyFill(9));
}

// A disabled button of any kind reads "not now": the quiet face and muted
// text of the toolkit, not its own blue face with grey text.
TEST_F(RealScreenTest, DisabledButtonsOfEveryKindShowTheToolkitsDisabledLook) {
  TAppTileButton tile(main.get());
  tile.SetBaseColor(0x3B82F6);
  tile.SetBorderColor(0x3B82F6);
  tile.SetTextColor(0xFFFFFF);
  tile.SetCornerRadius(8);
  tile.SetCaption(QStringLiteral("Confirm"));
  tile.setGeometry(40, 120, 200, 56);
  TAppCategoryButton category(main.get());
  category.SetBaseColor(0x1F2937);
  category.SetActiveColor(0x3B82F6);
  category.SetActive(true);
  category.SetActiveTextColor(0xFFFFFF);
  category.SetCaption(QStringLiteral("Drinks"));
  category.setGeometry(280, 120, 200, 56);
  for (TAppBaseButton* b : std::initializer_list<TAppBaseButton*>{&tile, &category}) {
    b->setFont(MakeUiFont(14, true));
    b->setEnabled(false);
    b->show();
  }
  test::WaitUntilShown(main.get());
  QCursor::setPos(0, 0);
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-disabled-buttons", QRect(0, 0, 520, 220));
  const QColor face(0xF3, 0xF4, 0xF6);
  for (TAppBaseButton* b : std::initializer_list<TAppBaseButton*>{&tile, &category}) {
    const QPoint side = b->mapToGlobal(QPoint(8, b->height() / 2));
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(side), face, 4)) << test::ColorText(shot.pixelColor(side));
    // Its caption is drawn in the muted grey: no white ink, and no blue left anywhere on it.
    int muted = 0, white = 0, blue = 0;
    const QRect r(b->mapToGlobal(QPoint(2, 2)), b->size() - QSize(4, 4));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        muted += test::ColorNear(c, QColor(0x9C, 0xA3, 0xAF), 12);
        white += c == QColor(Qt::white);
        blue += test::ColorNear(c, QColor(0x3B, 0x82, 0xF6), 30);
      }
    EXPECT_GT(muted, 20) << "the caption is not drawn in the muted text colour";
    EXPECT_EQ(white, 0);
    EXPECT_EQ(blue, 0);
  }
}

// Without a window manager a dialog still takes the keyboard when it opens,
// and Escape typed into it cancels it: a card dialog by its Cancel button,
// the touch input dialog by its own rule.
TEST_F(RealScreenTest, EscapeTypedIntoAnOpenDialogCancelsIt) {
  struct TCard : TAppCardDialog {
    TCard() {
      resize(360, 200);
      auto* edit = new QLineEdit(this);
      edit->setGeometry(20, 20, 200, 32);
      TAppTileButton* cancel = AddButton(QStringLiteral("Cancel"), false);
      cancel->setGeometry(20, 140, 140, 44);
      cancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
      TAppTileButton* ok = AddButton(QStringLiteral("OK"), true);
      ok->setGeometry(200, 140, 140, 44);
      ok->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
      SetActiveControl(edit);
    }
  };
  // Types Escape where the keyboard is, as the X server delivers it.
  const auto typeEscape = [](QWidget* dialog) {
    EXPECT_TRUE(test::WaitUntilShown(dialog));
    test::SettleScreen();
    QWindow* focus = QGuiApplication::focusWindow();
    EXPECT_EQ(focus, dialog->windowHandle()) << "the dialog has the keyboard";
    if (focus) QTest::keyClick(focus, Qt::Key_Escape);
    test::SettleScreen(100);
    if (dialog->isVisible()) static_cast<TAppForm*>(dialog)->SetModalResult(mrOk);
  };
  TCard card;
  test::WhenModalShows<TAppCardDialog>([&](TAppCardDialog* d) {
    test::SaveScreenCapture("real-card-dialog-before-escape");
    typeEscape(d);
  });
  EXPECT_EQ(card.ShowCardModal(), mrCancel);
  std::string value = "1200";
  test::WhenModalShows<TfrmTouchInputDialog>([&](TfrmTouchInputDialog* d) { typeEscape(d); });
  EXPECT_FALSE(ShowTouchInputDialog("Amount", "Type the amount", value, true));
  EXPECT_EQ(value, "1200");
}

}  // namespace
}  // namespace varnel
