// The table board of a sub terminal against a real main terminal: the main
// runs its hub in a process of its own (hub_main_double) on 127.0.0.1 with
// its own database; this process is the sub. Tabs come from the main's
// snapshot, an unchanged poll redraws nothing, a changed one keeps the
// layout, page and selection, a table the main is splitting is refused, a
// stopped main gives the client's error and an empty board, and the next
// poll after the main is back fills it; a poll whose answer is lost (through
// a dropping proxy) changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppLanguage.h"
#include "sales/CartService.h"
#include "support/HubMainProcess.h"
#include "support/DroppingProxy.h"
#include "support/FakeClock.h"
#include "support/FirstPaintProbe.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/RecordingUserWait.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untTablesMain.h"

namespace varnel::test {
namespace {

using C = TSubTableOrderClientService;
constexpr const char* kToken = "devtok-sub-one-0123456789";
constexpr const char* kSubId = "sub-terminal-1";
constexpr const char* kSubName = "SubOne";
constexpr const char* kTable1 = "local-hall-table-1";
constexpr const char* kTable2 = "local-hall-table-2";
constexpr const char* kTable3 = "local-hall-table-3";

void SetSetting(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }

class TablesMainSubTerminalTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    C::ResetForTests();
    port_ = FreeLoopbackPort();
    StartMain();
    BecomeApprovedSubOf(port_, kSubId, kSubName, kToken);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    wait_ = std::make_unique<TRecordingUserWait>();
    wait_->BriefWaitsUntilDone = true;
  }
  void TearDown() override {
    board_.reset();
    wait_.reset();
    dialogs_.reset();
    main_.reset();
    C::ResetForTests();
    TServerSessionService::ResetForTests();
    UiDatabaseTest::TearDown();
  }
  // A main of its own data folder each time (a main seeds its folder once).
  void StartMain() {
    mainDirs_.push_back(std::make_unique<TTempDir>());
    main_ = std::make_unique<THubMainProcess>(mainDirs_.back()->Path(), port_, kToken, kSubId, kSubName);
  }
  // A new order of Coffee x2 on the table, written through the hub.
  void CreateOrder(const std::string& tableId) {
    std::vector<TTableInfo> tables;
    std::string error;
    ASSERT_TRUE(C::LoadTables(tables, error, false)) << error;
    TTableInfo table;
    for (const TTableInfo& t : tables)
      if (t.TableId == tableId) table = t;
    ASSERT_EQ(table.TableId, tableId);
    TCartService cart(nullptr);
    cart.AddItem("m-coffee", "Coffee", 4000, {}, 2, TTaxTreatment::ttTaxable, "");
    std::string answer, tableOrderId;
    int status = 0;
    int64_t revision = 0;
    ASSERT_TRUE(C::SaveTableOrder(table, 2, answer, error, status, tableOrderId, revision, cart.OrderDiscount,
                                  cart.Lines, -1))
        << error;
  }
  TfrmTablesMain& Board() {
    board_ = std::make_unique<TfrmTablesMain>(nullptr);
    board_->resize(1280, 760);
    board_->show();
    board_->ReloadData();
    Pump();
    return *board_;
  }
  std::vector<int> Paints() const {
    std::vector<int> p;
    for (int i = 0; i < board_->VisibleCardCount(); ++i) p.push_back(board_->Card(i)->PaintCount());
    return p;
  }

  std::vector<std::unique_ptr<TTempDir>> mainDirs_;
  int port_ = 0;
  std::unique_ptr<THubMainProcess> main_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  // Each poll takes its answer, however late a loaded machine gives it.
  std::unique_ptr<TRecordingUserWait> wait_;
  std::unique_ptr<TfrmTablesMain> board_;
};

TEST_F(TablesMainSubTerminalTest, TheMainsBoardIsShownAndPolledForChanges) {
  CreateOrder(kTable1);
  TfrmTablesMain& b = Board();
  ASSERT_TRUE(b.IsSubTerminal());
  EXPECT_TRUE(dialogs_->Shown.empty());
  ASSERT_EQ(b.VisibleTabs().size(), 1u);
  EXPECT_EQ(b.Layouts().size(), 1u);
  EXPECT_EQ(b.VisibleCardCount(), 4);
  EXPECT_FALSE(b.MoveButton()->isVisible()) << "no modes on a sub terminal";
  ASSERT_NE(b.CardOfTable(kTable1), nullptr);
  EXPECT_TRUE(b.CardOfTable(kTable1)->HasActiveOrder());
  EXPECT_EQ(b.CardOfTable(kTable1)->TotalAmount(), 8000);

  // Opening table 2 selects it; an unchanged poll redraws nothing.
  std::vector<std::string> opened;
  b.OnOpenTable = [&](TfrmTablesMain*, const TTableInfo& t) { opened.push_back(t.TableId); };
  Tap(b.CardOfTable(kTable2));
  ASSERT_EQ(opened.size(), 1u);
  Pump();
  const std::string signature = b.HubSignature();
  const std::vector<int> before = Paints();
  b.RefreshFromHub();
  Pump();
  EXPECT_EQ(b.HubSignature(), signature);
  EXPECT_EQ(Paints(), before);

  // A change on the main: the poll redraws and keeps layout and selection.
  CreateOrder(kTable3);
  b.RefreshFromHub();
  Pump();
  EXPECT_NE(b.HubSignature(), signature);
  EXPECT_TRUE(b.CardOfTable(kTable3)->HasActiveOrder());
  EXPECT_EQ(b.CurrentLayoutIndex(), 0);
  EXPECT_EQ(b.CurrentPage(), 0);
  ASSERT_GE(b.SelectedTableIndex(), 0);
  EXPECT_EQ(b.Tables()[static_cast<size_t>(b.SelectedTableIndex())].TableId, kTable2);
  SaveScreenshot(&b, "tables_board_sub_terminal");

  // A table the main is splitting is refused with its text.
  ASSERT_EQ(main_->Command(std::string("split ") + kTable1), "ok");
  b.RefreshFromHub();
  Tap(b.CardOfTable(kTable1));
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_FALSE(dialogs_->Shown.empty());
  EXPECT_EQ(dialogs_->Shown.back().Text, "The main POS is splitting this table. Continue on the main POS.");

  // The main stops: a quiet poll changes nothing, a full load says so and empties the board.
  ASSERT_EQ(main_->Command("stop"), "ok");
  main_.reset();
  const size_t shown = dialogs_->Shown.size();
  b.RefreshFromHub();
  EXPECT_EQ(dialogs_->Shown.size(), shown);
  EXPECT_EQ(b.VisibleCardCount(), 4);
  std::vector<TTableInfo> none;
  std::string clientError;
  EXPECT_FALSE(C::LoadTables(none, clientError, false));
  b.ReloadData();
  Pump();  // the warning comes after the reload
  ASSERT_EQ(dialogs_->Shown.size(), shown + 1);
  EXPECT_EQ(dialogs_->Shown.back().Text, clientError);
  EXPECT_EQ(b.VisibleCardCount(), 0);
  EXPECT_TRUE(b.VisibleTabs().empty());

  // The main is back: the next poll fills the board.
  StartMain();
  b.RefreshFromHub();
  EXPECT_EQ(b.VisibleCardCount(), 4);
  EXPECT_EQ(b.VisibleTabs().size(), 1u);
}

TEST_F(TablesMainSubTerminalTest, ALostPollAnswerChangesNothingAndTheNextPollCatchesUp) {
  TDroppingProxy proxy(port_);
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  CreateOrder(kTable1);
  TfrmTablesMain& b = Board();
  ASSERT_EQ(b.VisibleCardCount(), 4);
  CreateOrder(kTable2);
  const std::string signature = b.HubSignature();
  proxy.DropNextAnswers(1);
  b.RefreshFromHub();
  EXPECT_EQ(proxy.Dropped(), 1);
  EXPECT_TRUE(dialogs_->Shown.empty()) << "a quiet poll shows nothing";
  EXPECT_EQ(b.HubSignature(), signature);
  EXPECT_FALSE(b.CardOfTable(kTable2)->HasActiveOrder());
  b.RefreshFromHub();
  EXPECT_TRUE(b.CardOfTable(kTable2)->HasActiveOrder());
}

// A table whose order an older main stored past the order rule: the board
// shows the other tables and says once which one it cannot show; the same
// poll again says nothing more, and once the main holds a readable order the
// table is back.
TEST_F(TablesMainSubTerminalTest, ATableTheBoardCannotReadIsLeftOutAndNamedOnce) {
  CreateOrder(kTable1);
  ASSERT_EQ(main_->Command(std::string("rawtotal ") + kTable1 + " 2000000000000000"), "ok");
  TfrmTablesMain& b = Board();
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text, "tables 응답 형식이 올바르지 않습니다. Tables not shown: 1");
  EXPECT_EQ(b.VisibleCardCount(), 3);
  EXPECT_EQ(b.CardOfTable(kTable1), nullptr);
  ASSERT_NE(b.CardOfTable(kTable2), nullptr);
  SaveScreenshot(&b, "tables_board_sub_terminal_table_left_out");

  b.RefreshFromHub();
  Pump();
  EXPECT_EQ(dialogs_->Shown.size(), 1u) << "told once";
  EXPECT_EQ(b.VisibleCardCount(), 3);

  ASSERT_EQ(main_->Command(std::string("rawtotal ") + kTable1 + " 8000"), "ok");
  b.RefreshFromHub();
  Pump();
  EXPECT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(b.VisibleCardCount(), 4);
  ASSERT_NE(b.CardOfTable(kTable1), nullptr);
  EXPECT_EQ(b.CardOfTable(kTable1)->TotalAmount(), 8000);
}

// A sub whose main is not up: the board's own waiting state, the warning
// only once the board is on the screen, polls that come less and less often
// on the test's clock, and the board filled by the first poll the main
// answers once it is up.
class TablesMainMainDownTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    C::ResetForTests();
    C::ResetTablePollForTests();
    SetAppClockSource(&clock_);
    BecomeApprovedSubOf(RefusingLoopbackPort(), kSubId, kSubName, kToken);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    wait_ = std::make_unique<TRecordingUserWait>();
    wait_->BriefWaitsUntilDone = true;
  }
  void TearDown() override {
    board_.reset();
    C::ResetTablePollForTests();
    wait_.reset();
    dialogs_.reset();
    SetAppClockSource(nullptr);
    C::ResetForTests();
    TServerSessionService::ResetForTests();
    UiDatabaseTest::TearDown();
  }
  // One tick of the board's 3-second timer, 3 seconds later.
  void Tick() {
    clock_.AdvanceMs(3000);
    ASSERT_TRUE(QMetaObject::invokeMethod(board_->RefreshTimer(), "timeout"));
    Pump();
  }
  // The board's full loads (each logs its begin) and its polls (each one
  // brief wait on the UI thread, none of them logged while the main is away).
  size_t Attempts() const { return Count(ReadLog(), "Sub.LoadTables begin"); }
  int Polls() const { return wait_->BriefWaits; }
  // The lines the hub client and the board's reads wrote so far.
  size_t ClientLines() const {
    const std::string log = ReadLog();
    return Count(log, "LocalHubApiClient:") + Count(log, "Sub.LoadTables");
  }
  static void AnswerTwoTables(const httplib::Request&, httplib::Response& res) {
    TLoopbackHttpServer::AnswerJson(res, 200,
                                    R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"},)"
                                    R"({"tableId":"t2","tableName":"2","hasActiveOrder":true,"totalAmount":7000}]})");
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }

  TFakeClock clock_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TRecordingUserWait> wait_;
  std::unique_ptr<TfrmTablesMain> board_;
};

TEST_F(TablesMainMainDownTest, TheBoardWaitsForTheMainAndAsksLessOftenUntilItAnswers) {
  TFirstPaintProbe probe([](QObject* o) { return o->objectName() == "pnlTableBoard"; },
                         [this] { return static_cast<int>(dialogs_->Shown.size()); });
  board_ = std::make_unique<TfrmTablesMain>(nullptr);
  board_->resize(1280, 760);
  board_->show();
  board_->ReloadData();
  EXPECT_TRUE(dialogs_->Shown.empty()) << "no warning over a board not yet drawn";
  ASSERT_TRUE(probe.WaitForPaint());
  EXPECT_EQ(probe.Sample(), 0) << "the board was drawn before the warning";
  Pump();
  const std::string noMain = "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.";
  ASSERT_EQ(dialogs_->Shown.size(), 1u) << "then the warning";
  EXPECT_EQ(dialogs_->Shown[0].Text, noMain);
  EXPECT_TRUE(board_->WaitingForMain());
  EXPECT_TRUE(board_->WaitingTitle()->isVisible());
  EXPECT_EQ(FromQ(board_->WaitingTitle()->text()), "Waiting for the main POS");
  EXPECT_EQ(FromQ(board_->WaitingDetail()->text()), "The tables appear once the main POS answers.\n" + noMain);
  EXPECT_EQ(board_->VisibleCardCount(), 0);
  SaveScreenshot(board_.get(), "tables_board_sub_waiting_for_main");

  // A minute of 3-second ticks asks the absent main 3 times more (at 6, 18
  // and 39 s: pauses of 5, 10, 20, then 30 s), not 20; the board's line
  // about it is written once, the tries write none, and the quiet polls
  // show nothing.
  EXPECT_EQ(Attempts(), 1u);
  EXPECT_EQ(Polls(), 0);
  const size_t lines = ClientLines();
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(Polls(), 3);
  EXPECT_EQ(Attempts(), 1u);
  EXPECT_EQ(ClientLines(), lines) << "no line a try while the main is away";
  const std::string log = ReadLog();
  EXPECT_EQ(Count(log, "Tables: the main POS does not answer"), 1u);
  EXPECT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_TRUE(board_->WaitingForMain());
  EXPECT_EQ(board_->HubRetry().PauseMs(), TfrmTablesMain::kHubRetryCapMs);

  // The main comes up: the first poll it answers, within the cap, fills the board.
  TLoopbackHttpServer hub(AnswerTwoTables);
  SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
  int ticks = 0;
  while (board_->WaitingForMain() && ticks < 20) {
    Tick();
    ++ticks;
  }
  EXPECT_LE(ticks * 3000, TfrmTablesMain::kHubRetryCapMs);
  EXPECT_FALSE(board_->WaitingForMain());
  EXPECT_FALSE(board_->WaitingTitle()->isVisible());
  EXPECT_EQ(board_->VisibleCardCount(), 2);
  EXPECT_EQ(Count(ReadLog(), "Tables: the main POS answers again"), 1u);
  EXPECT_EQ(dialogs_->Shown.size(), 1u);
  // Back at the board's pace: the next tick asks again.
  const int before = Polls();
  Tick();
  EXPECT_EQ(Polls(), before + 1);
}

// The main goes away under a board already on the screen, and the board's
// reload (the main window's, right after a send) finds it away: the warning
// opens after the reload, not inside it. While it stands unanswered the
// board waits, keeps asking at its back-off, and fills itself once the main
// answers again.
TEST_F(TablesMainMainDownTest, AnOpenWarningHoldsNoPollAndTheBoardFillsOnceTheMainIsBack) {
  TLoopbackHttpServer hub(AnswerTwoTables);
  SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
  TFirstPaintProbe probe([](QObject* o) { return o->objectName() == "pnlTableBoard"; }, [] { return 0; });
  board_ = std::make_unique<TfrmTablesMain>(nullptr);
  board_->resize(1280, 760);
  board_->show();
  board_->ReloadData();
  ASSERT_TRUE(probe.WaitForPaint());
  Pump();
  ASSERT_EQ(board_->VisibleCardCount(), 2);
  ASSERT_TRUE(dialogs_->Shown.empty());

  SetSetting("multi_pos_manual_main_port", std::to_string(RefusingLoopbackPort()));
  int pollsWhileAway = -1;
  bool waitedWhileOpen = false, filledWhileOpen = false;
  size_t linesWhileAway = 0;
  dialogs_->WhileOpen = [&](const TShownDialog&) {
    dialogs_->WhileOpen = nullptr;
    waitedWhileOpen = board_->WaitingForMain() && board_->VisibleCardCount() == 0;
    const int polls = Polls();
    const size_t lines = ClientLines();
    for (int i = 0; i < 20; ++i) Tick();
    pollsWhileAway = Polls() - polls;
    linesWhileAway = ClientLines() - lines;
    SetSetting("multi_pos_manual_main_port", std::to_string(hub.Port()));
    for (int i = 0; i < 20 && board_->WaitingForMain(); ++i) Tick();
    filledWhileOpen = !board_->WaitingForMain() && board_->VisibleCardCount() == 2;
    SaveScreenshot(board_.get(), "tables_board_sub_filled_under_open_warning");
  };
  board_->ReloadData();
  Pump();
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text,
            "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.");
  EXPECT_TRUE(waitedWhileOpen) << "the board shows its own waiting state under the warning";
  EXPECT_EQ(pollsWhileAway, 3) << "a minute under the open warning: the back-off's tries at 6, 18 and 39 s";
  EXPECT_EQ(linesWhileAway, 0u);
  EXPECT_TRUE(filledWhileOpen) << "the main answered while the warning stood";
  EXPECT_EQ(Count(ReadLog(), "Tables: the main POS answers again"), 1u);
  EXPECT_EQ(dialogs_->Shown.size(), 1u);
  ASSERT_NE(board_->CardOfTable("t2"), nullptr);
  EXPECT_EQ(board_->CardOfTable("t2")->TotalAmount(), 7000);
}

class TablesMainScriptedMainTest : public UiDatabaseTest {};

// An older main that sends its tables without layout data: one tab "전체".
TEST_F(TablesMainScriptedMainTest, TablesWithoutLayoutDataShareOneTab) {
  SetAppLang(TAppLang::English);
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
  C::ResetForTests();
  TLoopbackHttpServer hub([](const httplib::Request&, httplib::Response& res) {
    TLoopbackHttpServer::AnswerJson(res, 200,
                                    R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"},)"
                                    R"({"tableId":"t2","tableName":"2","hasActiveOrder":true,"totalAmount":7000}]})");
  });
  BecomeApprovedSubOf(hub.Port(), kSubId, kSubName, kToken);
  TScriptedMessageDialogs dialogs;
  TfrmTablesMain board(nullptr);
  board.resize(1280, 760);
  board.show();
  board.ReloadData();
  EXPECT_TRUE(dialogs.Shown.empty());
  ASSERT_EQ(board.VisibleTabs().size(), 1u);
  EXPECT_EQ(board.VisibleTabs()[0]->Caption().toStdString(), "전체");
  EXPECT_EQ(board.VisibleCardCount(), 2);
  ASSERT_NE(board.CardOfTable("t2"), nullptr);
  EXPECT_EQ(board.CardOfTable("t2")->TotalAmount(), 7000);
  board.hide();
  C::ResetForTests();
  TServerSessionService::ResetForTests();
}

}  // namespace
}  // namespace varnel::test
