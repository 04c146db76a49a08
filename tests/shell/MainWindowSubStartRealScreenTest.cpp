// A sub terminal started before its main, on a real X server without a
// window manager: the warning that the main cannot be reached opens over a
// window already drawn (its header and the tables board waiting for the
// main show around the card), never over a black one. A warning left open
// holds no poll: the board beneath it fills once the main is back.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppLanguage.h"
#include "screens/sales/SalesTestSupport.h"
#include "shell/FakeShellServices.h"
#include "shell/untMain.h"
#include "support/FakeClock.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untTablesMain.h"
#include "ui/AppMessageDialog.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

void SetSetting(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }

class MainWindowSubStartRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSubTableOrderClientService::ResetForTests();
    TSubTableOrderClientService::ResetTablePollForTests();
    SetAppLang(TAppLang::English);
    SetSetting("shell_display_mode", "fixed");
    SetSetting("app_language", "en");
    test::AddLocalStore();
    SetSetting("multi_pos_role", "sub");
    SetSetting("multi_pos_device_status", "approved");
    SetSetting("multi_pos_device_token", "tok-sub-1");
    SetSetting("multi_pos_manual_main_host", "127.0.0.1");
    SetSetting("multi_pos_manual_main_port", std::to_string(test::RefusingLoopbackPort()));
    test::SetDesktopColor(test::kDesktopColor);
    InstallCardMessageBox();
  }
  void TearDown() override {
    window_.reset();
    UninstallCardMessageBox();
    TSubTableOrderClientService::ResetTablePollForTests();
    TSubTableOrderClientService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  test::TFakeShellServices services_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindowSubStartRealScreenTest, TheWarningOpensOverTheDrawnWindowAndItsWaitingBoard) {
  test::TDialogCapture c;
  std::string said;
  TfrmTablesMain* board = nullptr;
  test::WhenDialogCaptured<TfrmAppMessageDialog>(
      "real-main-window-sub-main-down", c,
      [&](TfrmAppMessageDialog* d, test::TDialogCapture& c) {
        said = FromQ(d->MessageLabel()->text());
        board = window_->TablesScreen();
        ASSERT_NE(board, nullptr);
        EXPECT_TRUE(board->WaitingForMain());
        c.Text(d->MessageLabel(), "the warning");
        // The window beneath, drawn: the board's fill near its lower left
        // corner under the card's sheet, and the header's tabs.
        QWidget* b = board->Board();
        c.Fill(b, QPoint(40, b->height() - 40), test::Darkened(ToQColor(0xE2E8F0), TAppCardDialog::kDimSheetAlpha),
               "the tables board under the sheet");
        c.Text(window_->btnNavTables, "the Tables tab under the sheet");
      },
      [](TfrmAppMessageDialog* d) { test::TouchTap(d->Buttons()[0]); });
  window_ = std::make_unique<TfrmMain>(&services_);
  window_->tmrClock->stop();
  window_->setGeometry(0, 0, 1024, 768);
  window_->show();
  for (int i = 0; i < 500 && c.Shot.isNull(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  test::ExpectCapture(c);
  EXPECT_EQ(said, "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.");
  EXPECT_EQ(test::CountNear(c.Shot, test::OnScreen(window_.get()), QColor(0, 0, 0), 16, 6), 0)
      << "no black where the window is";
  EXPECT_EQ(test::CountDesktopPixels(c.Shot, test::OnScreen(window_.get())), 0) << "the window is drawn";
}

// The main goes away under a board already filled, and the board's reload
// (as after a send) finds it away: the warning opens over the waiting board,
// and while it stands unanswered the board's polls go on and fill the board
// beneath the sheet once the main answers.
TEST_F(MainWindowSubStartRealScreenTest, TheBoardFillsBeneathAnOpenWarningOnceTheMainIsBack) {
  test::TFakeClock clock;
  SetAppClockSource(&clock);
  test::TLoopbackHttpServer hub([](const httplib::Request&, httplib::Response& res) {
    test::TLoopbackHttpServer::AnswerJson(
        res, 200,
        R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"},)"
        R"({"tableId":"t2","tableName":"2","hasActiveOrder":true,"totalAmount":7000}]})");
  });
  const std::string up = std::to_string(hub.Port());
  SetSetting("multi_pos_manual_main_port", up);
  window_ = std::make_unique<TfrmMain>(&services_);
  window_->tmrClock->stop();
  window_->setGeometry(0, 0, 1024, 768);
  window_->show();
  ASSERT_TRUE(test::WaitUntilShown(window_.get()));
  TfrmTablesMain* board = window_->TablesScreen();
  ASSERT_NE(board, nullptr);
  for (int i = 0; i < 500 && board->VisibleCardCount() != 2; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(board->VisibleCardCount(), 2);
  SetSetting("multi_pos_manual_main_port", std::to_string(test::RefusingLoopbackPort()));

  test::TDialogCapture c;
  std::string said;
  bool waited = false;
  int cards = -1;
  test::WhenDialogCaptured<TfrmAppMessageDialog>(
      "real-main-window-sub-board-filled-under-warning", c,
      [&](TfrmAppMessageDialog* d, test::TDialogCapture& c) {
        said = FromQ(d->MessageLabel()->text());
        waited = board->WaitingForMain() && board->VisibleCardCount() == 0;
        SetSetting("multi_pos_manual_main_port", up);
        // The board's ticks while the box stands, each 3 seconds on the clock.
        for (int i = 0; i < 200 && board->WaitingForMain(); ++i) {
          clock.AdvanceMs(3000);
          QMetaObject::invokeMethod(board->RefreshTimer(), "timeout");
          for (int j = 0; j < 5; ++j) QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        cards = board->VisibleCardCount();
        c.Text(d->MessageLabel(), "the warning");
        if (TAppTableCard* card = board->CardOfTable("t2")) c.Text(card, "a table card beneath the sheet");
      },
      [](TfrmAppMessageDialog* d) { test::TouchTap(d->Buttons()[0]); });
  QTimer::singleShot(0, board, [board] { board->ReloadData(); });
  for (int i = 0; i < 500 && c.Shot.isNull(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  test::ExpectCapture(c);
  EXPECT_EQ(said, "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.");
  EXPECT_TRUE(waited) << "the board waits under the warning";
  EXPECT_EQ(cards, 2) << "the board filled while the warning stood";
  EXPECT_EQ(c.Texts.size(), 2u);
  window_.reset();
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel
