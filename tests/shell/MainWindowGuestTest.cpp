// Guest QR alerts of the main window over the real guest queue, scripted as
// the command loop fills it, on the fake clock with the beep and the taskbar
// flash recorded: a new order behind another program, the repeat and the
// re-alert, counts going down, the QR desk's docked queue, and the staff's
// accept, decline and accept-all answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/MessageBoxCompat.h"
#include "core/Database.h"
#include "shell/MainWindowFixture.h"
#include "tables/TableLayoutRepository.h"
#include "support/RecordingAttention.h"
#include "support/TestDb.h"
#include "tables/screens/AppTableCard.h"
#include "tables/screens/untTablesMain.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel::test {
namespace {

using G = TGuestQrOrderService;

TGuestApprovalItem Approval(const std::string& id, const std::string& table) {
  TGuestApprovalItem a;
  a.RequestId = id;
  a.LinkId = "link-" + id;
  a.TableId = table;
  a.TableLabel = table;
  a.ItemsSummary = "Latte x1";
  a.TotalAmount = 4500;
  return a;
}

class MainWindowGuestTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The tables screen reads the table store, which start-up creates.
    DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
    G::ResetForTests();
  }
  void TearDown() override {
    window_.reset();
    G::ResetForTests();
    MainWindowFixture::TearDown();
  }
  static IJobSchedulerHost& Host(TfrmMain& w) { return w; }
  // The watcher as each tick runs it, after the clock moved on.
  void TickAfter(TfrmMain& w, int64_t ms) {
    clock_.AdvanceMs(ms);
    Host(w).WatchGuestQueue();
    Pump();
  }
  TRecordingAttention attention_;
};

TEST_F(MainWindowGuestTest, ANewOrderBehindAnotherProgramBeepsFlashesRepeatsAndRevealsThePanel) {
  TfrmMain& w = Shown();
  Host(w).WatchGuestQueue();
  EXPECT_EQ(attention_.Beeps, 0) << "nothing arrived";
  G::AddPendingApproval(Approval("r1", "T3"));
  TickAfter(w, 1000);
  EXPECT_EQ(attention_.Events, (std::vector<std::string>{"flash", "beep"}));
  ASSERT_NE(w.GuestOrderPanel(), nullptr);
  EXPECT_FALSE(w.GuestOrderPanel()->isHidden());
  SaveScreenshot(&w, "main-guest-order-panel-en");

  // The staff puts the card away; the repeat beeps come every 15 s.
  Tap(w.GuestOrderPanel()->HideButton());
  Pump();
  attention_.Clear();
  TickAfter(w, 14000);
  EXPECT_EQ(attention_.Beeps, 0);
  TickAfter(w, 1000);
  EXPECT_EQ(attention_.Events, (std::vector<std::string>{"beep", "flash"})) << "15 s after the arrival";
  EXPECT_TRUE(w.GuestOrderPanel()->isHidden());
  attention_.Clear();
  for (int s = 16; s < 60; ++s) TickAfter(w, 1000);
  EXPECT_EQ(attention_.Beeps, 2) << "30 s and 45 s";
  EXPECT_TRUE(w.GuestOrderPanel()->isHidden());
  attention_.Clear();
  TickAfter(w, 1000);  // 60 s: the re-alert beeps and brings the card back, and the repeat is due too
  EXPECT_GE(attention_.Beeps, 1);
  EXPECT_FALSE(w.GuestOrderPanel()->isHidden()) << "revealed";
  EXPECT_EQ(w.GuestRealertDue(), 0u) << "once";

  // In front, the repeat only beeps; with the repeat sound off, nothing.
  attention_.Clear();
  attention_.Foreground = true;
  TickAfter(w, 15000);
  EXPECT_EQ(attention_.Events, (std::vector<std::string>{"beep"}));
  TServerSessionService::SetAppSetting("web_order_guest_repeat_sound", "0");
  attention_.Clear();
  TickAfter(w, 15000);
  EXPECT_EQ(attention_.Beeps, 0);
}

TEST_F(MainWindowGuestTest, CountsGoingDownNeitherFlashNorBeep) {
  TGuestCallItem call;
  call.CallId = "c1";
  call.TableId = "T2";
  call.Reason = "water";
  G::SetStaffCalls({call});
  TfrmMain& w = Shown();
  TickAfter(w, 1000);
  EXPECT_EQ(attention_.Beeps, 1);
  attention_.Clear();
  G::SetStaffCalls({});  // acknowledged on another terminal
  TickAfter(w, 1000);
  EXPECT_TRUE(attention_.Events.empty());
  EXPECT_TRUE(w.GuestOrderPanel()->isHidden());
  EXPECT_EQ(w.GuestRepeatDue(), 0u);
  TickAfter(w, 60000);
  EXPECT_TRUE(attention_.Events.empty()) << "nothing waits, nothing repeats";
}

TEST_F(MainWindowGuestTest, AQrDeskShowingTablesDocksTheQueueAndHidesTheCard) {
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  TServerSessionService::SetAppSetting("ui_shell_mode", "qr_desk");
  TfrmMain& w = Shown();
  ASSERT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  G::AddPendingApproval(Approval("r1", "T3"));
  G::AddPendingApproval(Approval("r2", "T4"));
  TickAfter(w, 1000);
  ASSERT_NE(w.QrDeskQueuePanel(), nullptr);
  EXPECT_FALSE(w.QrDeskQueuePanel()->isHidden());
  EXPECT_EQ(w.QrDeskQueuePanel()->ApprovalRows().size(), 2u);
  EXPECT_TRUE(w.GuestOrderPanel()->isHidden());
  EXPECT_EQ(w.QrDeskQueuePanel()->parentWidget(), w.pnlWorkspace);
  SaveScreenshot(&w, "main-qr-desk-queue-en");

  // Accept all asks first; Yes marks both being accepted.
  dialogs_->Answers.push_back(mrYes);
  Tap(w.QrDeskQueuePanel()->AcceptAllButton());
  Pump();
  EXPECT_EQ(LastDialog(), "Accept all 2 pending orders (including 2 empty tables)?");
  EXPECT_EQ(G::CountPendingApprovals(), 0);
}

TEST_F(MainWindowGuestTest, TheTablesBoardMarksTheCardOfAWaitingGuestUntilTheOrderIsAnswered) {
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Cafe', 't', 't')");
  DbWrite([] { TTableLayoutRepository().SeedDefaultHall("local-default-store"); });
  TfrmMain& w = Shown();
  w.ShowTablesScreen(true);
  Pump();
  TfrmTablesMain* tables = w.TablesScreen();
  ASSERT_NE(tables, nullptr);
  ASSERT_TRUE(tables->isVisible());
  ASSERT_EQ(tables->VisibleCardCount(), 4);
  auto waiting = [tables] {
    std::vector<std::string> ids;
    for (int i = 0; i < tables->VisibleCardCount(); ++i)
      if (tables->Card(i)->GuestQrPending()) ids.push_back(tables->Card(i)->TableId());
    return ids;
  };
  EXPECT_TRUE(waiting().empty());

  // A guest orders at table 2 while the board shows.
  G::AddPendingApproval(Approval("r1", "local-hall-table-2"));
  TickAfter(w, 1000);
  EXPECT_EQ(waiting(), std::vector<std::string>{"local-hall-table-2"});
  SaveScreenshot(&w, "main-tables-guest-waiting-en");

  // Declined on the card: the board follows.
  TGuestOrderPanel* card = w.GuestOrderPanel();
  ASSERT_NE(card, nullptr);
  Tap(card->ActionButton(1));
  Tap(card->ActionButton(1));
  Pump();
  ASSERT_FALSE(G::HasPendingApproval("r1"));
  TickAfter(w, 1000);
  EXPECT_TRUE(waiting().empty());
}

TEST_F(MainWindowGuestTest, AnswersReachTheQueue) {
  TfrmMain& w = Shown();
  G::AddPendingApproval(Approval("r1", "T3"));
  TickAfter(w, 1000);

  // Accept all with one order waiting does nothing.
  w.ConfirmAcceptAllGuestOrders();
  EXPECT_TRUE(dialogs_->Shown.empty());
  EXPECT_EQ(G::CountPendingApprovals(), 1);

  // Decline with a reason through the card.
  TGuestOrderPanel* card = w.GuestOrderPanel();
  Tap(card->ActionButton(1));  // Decline: the reasons open
  Tap(card->ActionButton(1));  // Sold out
  Pump();
  EXPECT_FALSE(G::HasPendingApproval("r1"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
  EXPECT_TRUE(dialogs_->Shown.empty()) << LastDialog();

  // An accept after the order expired says so.
  G::AddPendingApproval(Approval("r2", "T4"));
  TickAfter(w, 1000);
  const TGuestApprovalItem expired = Approval("r2", "T4");
  G::RemovePendingApproval("r2");
  w.HandleGuestOrderAccept(expired);
  EXPECT_EQ(LastDialog(),
            "This order expired while waiting and was not received. The guest has to order again.");

  // The back office holds the approval's answer until the accept was seen
  // under way: the worker's answer cannot come first.
  office_.SetFault("POST", "*/approve", TRouteFault::Silent());
  G::AddPendingApproval(Approval("r3", "T5"));
  TickAfter(w, 1000);
  Tap(w.GuestOrderPanel()->ActionButton(3));
  Pump();
  EXPECT_EQ(G::CountPendingApprovals(), 1) << "a tap right as the order shows is not an answer to it";
  clock_.AdvanceMs(1200);
  Tap(w.GuestOrderPanel()->ActionButton(3));
  Pump();
  EXPECT_EQ(G::CountPendingApprovals(), 0) << "being accepted";
  EXPECT_TRUE(G::HasPendingApproval("r3"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < until) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  pumpUntil([&] { return office_.Held() > 0; });
  EXPECT_EQ(office_.Held(), 1) << "one approval asked for";
  // This store signed in no web orders: refused, the order waits to be answered again.
  office_.ReleaseHeld();
  pumpUntil([] { return G::CountPendingApprovals() == 1; });
  EXPECT_EQ(G::CountPendingApprovals(), 1) << "the refused accept is open again";
  EXPECT_TRUE(G::HasPendingApproval("r3"));
}

}  // namespace
}  // namespace varnel::test
