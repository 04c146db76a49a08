// A sub terminal started before its main: the window and its tables board
// are drawn first, the board saying it waits for the main, and only then
// the warning that the main cannot be reached; once the main is up, the
// board's poll fills it. A tap on a table while the main is away is told
// once. Offscreen, with the recording services.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppLanguage.h"
#include "screens/sales/SalesTestSupport.h"
#include "shell/FakeShellServices.h"
#include "shell/untMain.h"
#include "support/FakeClock.h"
#include "support/FirstPaintProbe.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/RecordingUserWait.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untTablesMain.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

void SetSetting(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }

class MainWindowSubStartTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSubTableOrderClientService::ResetForTests();
    TSubTableOrderClientService::ResetTablePollForTests();
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    wait_ = std::make_unique<TRecordingUserWait>();
    wait_->BriefWaitsUntilDone = true;
    SetSetting("shell_display_mode", "fixed");
    SetSetting("app_language", "en");
    AddLocalStore();
    SetSetting("multi_pos_role", "sub");
    SetSetting("multi_pos_device_status", "approved");
    SetSetting("multi_pos_device_token", "tok-sub-1");
    SetSetting("multi_pos_manual_main_host", "127.0.0.1");
    SetSetting("multi_pos_manual_main_port", std::to_string(RefusingLoopbackPort()));
  }
  void TearDown() override {
    window_.reset();
    TSubTableOrderClientService::ResetTablePollForTests();
    wait_.reset();
    dialogs_.reset();
    SetAppClockSource(nullptr);
    TSubTableOrderClientService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  TFakeClock clock_;
  TFakeShellServices services_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TRecordingUserWait> wait_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindowSubStartTest, TheBoardIsDrawnWaitingForTheMainBeforeTheWarningAndFillsOnceItAnswers) {
  // At each first paint: the warnings shown so far, and whether the board waits.
  auto sample = [this] {
    const TfrmTablesMain* board = window_ ? window_->TablesScreen() : nullptr;
    return static_cast<int>(dialogs_->Shown.size()) * 10 + (board && board->WaitingForMain() ? 1 : 0);
  };
  TFirstPaintProbe windowPaint([this](QObject* o) { return window_ && o == window_.get(); }, sample);
  TFirstPaintProbe boardPaint([](QObject* o) { return o->objectName() == "pnlTableBoard"; }, sample);
  window_ = std::make_unique<TfrmMain>(&services_);
  window_->tmrClock->stop();
  EXPECT_TRUE(dialogs_->Shown.empty()) << "nothing is said before the window shows";
  window_->show();
  ASSERT_TRUE(boardPaint.WaitForPaint());
  ASSERT_TRUE(windowPaint.WaitForPaint());
  EXPECT_EQ(windowPaint.Sample(), 1) << "the window drew the waiting board before any warning";
  EXPECT_EQ(boardPaint.Sample(), 1) << "the board drew its waiting state before any warning";
  Pump();

  const std::string noMain = "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.";
  ASSERT_EQ(dialogs_->Shown.size(), 1u) << "the warning comes after the paint";
  EXPECT_EQ(dialogs_->Shown[0].Text, noMain);
  EXPECT_EQ(window_->CurrentScreen(), TAppScreen::Tables);
  TfrmTablesMain* board = window_->TablesScreen();
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(board->isVisible());
  EXPECT_TRUE(board->WaitingTitle()->isVisible());
  EXPECT_EQ(FromQ(board->WaitingTitle()->text()), "Waiting for the main POS");
  EXPECT_EQ(FromQ(board->WaitingDetail()->text()), "The tables appear once the main POS answers.\n" + noMain);
  SaveScreenshot(window_.get(), "main-window-sub-waiting-for-main");

  // The main comes up: the board's next due poll fills it.
  TLoopbackHttpServer hub([](const httplib::Request&, httplib::Response& res) {
    TLoopbackHttpServer::AnswerJson(res, 200,
                                    R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"},)"
                                    R"({"tableId":"t2","tableName":"2","hasActiveOrder":true,"totalAmount":7000}]})");
  });
  SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
  clock_.AdvanceMs(TfrmTablesMain::kHubRetryFirstMs);
  ASSERT_TRUE(QMetaObject::invokeMethod(board->RefreshTimer(), "timeout"));
  Pump();
  EXPECT_FALSE(board->WaitingForMain());
  EXPECT_FALSE(board->WaitingTitle()->isVisible());
  EXPECT_EQ(board->VisibleCardCount(), 2);
  ASSERT_NE(board->CardOfTable("t2"), nullptr);
  EXPECT_EQ(board->CardOfTable("t2")->TotalAmount(), 7000);
  EXPECT_EQ(dialogs_->Shown.size(), 1u) << "a quiet poll says nothing";
}

// The main goes away while the board still shows its tables, and the staff
// tap one: the sales screen cannot take the table's lock and says so, and
// the board it hands back to shows its waiting state without a second
// warning. Once the main answers again, the board's poll fills it.
TEST_F(MainWindowSubStartTest, ATapWhileTheMainIsAwayIsToldOnceAndTheBoardWaitsForTheMain) {
  TLoopbackHttpServer hub([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/hub/v1/tables") {
      TLoopbackHttpServer::AnswerJson(res, 404, R"({"ok":false,"err":"not_found"})");
      return;
    }
    TLoopbackHttpServer::AnswerJson(res, 200,
                                    R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"},)"
                                    R"({"tableId":"t2","tableName":"2","hasActiveOrder":true,"totalAmount":7000}]})");
  });
  SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
  TFirstPaintProbe boardPaint([](QObject* o) { return o->objectName() == "pnlTableBoard"; }, [] { return 0; });
  window_ = std::make_unique<TfrmMain>(&services_);
  window_->tmrClock->stop();
  window_->show();
  ASSERT_TRUE(boardPaint.WaitForPaint());
  Pump();
  TfrmTablesMain* board = window_->TablesScreen();
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->VisibleCardCount(), 2);
  ASSERT_TRUE(dialogs_->Shown.empty());

  SetSetting("multi_pos_manual_main_port", std::to_string(RefusingLoopbackPort()));
  Tap(board->CardOfTable("t1"));
  Pump();
  const std::string noMain = "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.";
  ASSERT_EQ(dialogs_->Shown.size(), 1u) << "one message for one tap";
  EXPECT_EQ(dialogs_->Shown[0].Text, noMain);
  EXPECT_EQ(window_->CurrentScreen(), TAppScreen::Tables);
  EXPECT_TRUE(board->isVisible());
  EXPECT_TRUE(board->WaitingForMain());
  EXPECT_TRUE(board->WaitingTitle()->isVisible());
  EXPECT_EQ(FromQ(board->WaitingDetail()->text()), "The tables appear once the main POS answers.\n" + noMain);
  EXPECT_EQ(board->VisibleCardCount(), 0);
  SaveScreenshot(window_.get(), "main-window-sub-tap-while-main-away");

  SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
  clock_.AdvanceMs(TfrmTablesMain::kHubRetryFirstMs);
  ASSERT_TRUE(QMetaObject::invokeMethod(board->RefreshTimer(), "timeout"));
  Pump();
  EXPECT_FALSE(board->WaitingForMain());
  EXPECT_EQ(board->VisibleCardCount(), 2);
  EXPECT_EQ(dialogs_->Shown.size(), 1u);
}

}  // namespace
}  // namespace varnel::test
