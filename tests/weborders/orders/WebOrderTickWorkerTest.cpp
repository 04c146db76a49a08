// The tick worker: requests merged into one worker at a time, the poll, the
// report, the publish with its wait after failures, and the mode refresh,
// against the back office double.
#include "weborders/orders/WebOrderTestSupport.h"

#include <chrono>
#include <thread>

#include "backoffice/RuntimePolicyService.h"
#include "core/Database.h"
#include "support/FakeClock.h"
#include "weborders/orders/WebOrderTickWorker.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using C = TWebOrderConsumerService;

constexpr const char* kSnapshots = "/api/pos/web-orders/main/snapshots";
constexpr const char* kPending = "/api/pos/web-orders/main/pending";

class WebOrderTickWorkerTest : public WebOrderTest {
 protected:
  void SetUp() override {
    WebOrderTest::SetUp();
    InstallWebOrderTickWorker();
  }
  bool Idle(int ms = 30000) {
    return dispatcher_->ServeUntil([] { return !C::TickWorkerRunning(); }, ms);
  }
  size_t Uploads() const { return office_->RequestsTo("PUT", kSnapshots).size(); }
  size_t Polls() const { return office_->RequestsTo("GET", kPending).size(); }
};

TEST_F(WebOrderTickWorkerTest, APollAppliesAndReportsAndRequestsDuringARunMergeIntoOneMore) {
  office_->QueueWebOrderCommand(kServerStore, Create("w1", kTable1, {Change("m-coffee", 2)}).dump());
  office_->SetFault("GET", kPending, TRouteFault::Silent().Limit(1));
  C::RequestPoll();
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return office_->Held() == 1; }, 30000));
  C::RequestPoll();  // while the first worker's poll is on its way
  C::RequestPoll();
  office_->ReleaseHeld();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 2u) << "the requests made while the first ran were served by one more worker";
  EXPECT_EQ(json::parse(Office().Results.at("w1"))["code"], "applied");
  EXPECT_EQ(StoredResults(), 1);

  // Requests while disabled wait; the first worker after enabling serves them.
  TWebOrderSettingsService::SetMainToken("");
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 2u);
  TWebOrderSettingsService::SetMainToken(kMainToken);
  C::RequestModeRefresh();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 3u);
  EXPECT_EQ(Office().ModeGets, 1);
  EXPECT_EQ(TWebOrderSettingsService::GetCachedActiveMode(), "sub_pos") << "the refreshed mode is cached";

  // The mode is not active now: a poll request fetches nothing.
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 3u);
}

TEST_F(WebOrderTickWorkerTest, AFailedPublishWaitsFiveTenTwentySecondsWhilePollsGoOn) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  struct TFailure {
    const char* name;
    TRouteFault fault;
  };
  const TFailure failures[] = {
      {"server error", TRouteFault::Answer(500)},
      {"throttled", TRouteFault::Answer(429, "30")},
      {"time-out", TRouteFault::Delay(1500)},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.name);
    C::NotePublishOutcome(false);
    office_->ClearFaults();
    office_->SetFault("PUT", kSnapshots, f.fault);
    TWebOrderSnapshotDirty::MarkDirty();
    const size_t start = Uploads();
    C::RequestPublishIfDirty();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Uploads(), start + 1);
    for (int wait : {5000, 10000, 20000}) {
      EXPECT_EQ(C::PublishBackoffMs(), wait);
      EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
      // A second short of the wait: polls run, the publish does not.
      clock.AdvanceMs(wait - 1000);
      const size_t polls = Polls();
      C::RequestPoll();
      C::RequestPublishIfDirty();
      ASSERT_TRUE(Idle());
      EXPECT_EQ(Polls(), polls + 1);
      EXPECT_EQ(Uploads(), start + (wait == 5000 ? 1 : wait == 10000 ? 2 : 3));
      clock.AdvanceMs(1000);
      C::RequestPublishIfDirty();
      ASSERT_TRUE(Idle());
    }
    EXPECT_EQ(Uploads(), start + 4);
  }
  // The wait stops at the safety-publish interval, and a success ends it.
  EXPECT_EQ(C::PublishBackoffMs(), 40000);
  for (int i = 0; i < 2; ++i) {
    clock.AdvanceMs(60000);
    C::RequestPublishIfDirty();
    ASSERT_TRUE(Idle());
  }
  EXPECT_EQ(C::PublishBackoffMs(), RuntimePolicy::GetWebOrderSafetyPublishIntervalSec() * 1000);
  office_->ClearFaults();
  clock.AdvanceMs(60000);
  C::RequestPublishIfDirty();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(C::PublishBackoffMs(), 0);
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
  EXPECT_NE(ReadLog().find("WebOrder publish: next try in 5 s"), std::string::npos);
  SetAppClockSource(nullptr);
}

TEST_F(WebOrderTickWorkerTest, APublishFlagWithACleanSnapshotUploadsNothingAndShutdownStopsTheWorker) {
  TWebOrderSnapshotDirty::SetStateForTests(false, 0);
  C::RequestTick(C::kTickPublish);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Uploads(), 0u);

  office_->SetFault("GET", kPending, TRouteFault::Silent().Limit(1));
  office_->QueueWebOrderCommand(kServerStore, Create("w2", kTable1, {Change("m-coffee")}).dump());
  C::RequestPoll();
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return office_->Held() == 1; }, 30000));
  // The pending list comes while the stop waits, serving the UI thread meanwhile.
  bool released = false;
  dispatcher_->Post([&] {
    office_->ReleaseHeld();
    released = true;
  });
  C::Shutdown([&] { dispatcher_->ProcessPending(); });
  EXPECT_TRUE(released);
  EXPECT_FALSE(C::TickWorkerRunning());
  EXPECT_EQ(StoredResults(), 0) << "a stopping worker's later steps change nothing";
  C::RequestPoll();
  EXPECT_FALSE(C::TickWorkerRunning()) << "nothing starts after the shutdown";
}

// Commands no table order could take: a table that is not there, more
// changes than an order takes at once. Each is answered rejected with its
// code, once, stored, and never comes back on a later poll; a guest one gets
// no staff approval first.
TEST_F(WebOrderTickWorkerTest, ACommandNoOrderCouldTakeIsAnsweredRejectedOnceAndStaysAnswered) {
  TChanges many;
  for (size_t i = 0; i <= TWebOrderCommandLoop::kMaxChangesPerCommand; ++i) many.push_back(Change("m-coffee"));
  std::vector<json> shots(TWebOrderCommandLoop::kMaxOptionsPerChange + 1, Option("g-shot", "i-shot"));
  json guest = Create("g-missing", "no-such-table", {Change("m-cake")});
  guest["source"] = "guest";
  guest["approval_required"] = true;
  const TActiveTableOrderSnapshot open = [&] {
    EXPECT_EQ(Apply(Create("setup", kTable2, {Change("m-cake")})).ResultJson()["code"], "applied");
    return Active(kTable2);
  }();
  const struct {
    const char* name;
    json command;
    const char* code;
  } cases[] = {
      {"a create for a table that is not there", Create("w-missing", "no-such-table", {Change("m-coffee")}),
       "invalid_order"},
      {"an update for a table that is not there", Update("u-missing", "no-such-table", "o-x", 1, {Change("m-coffee")}),
       "order_not_editable"},
      {"a guest create for a table that is not there", guest, "invalid_order"},
      {"a create with too many changes", Create("w-many", kTable1, many), "invalid_order"},
      {"a change with too many options", Create("w-options", kTable1, {Change("m-coffee", 1, "", shots)}),
       "invalid_order"},
      {"an update with too many changes", Update("u-many", kTable2, open.OrderId, open.LocalRevision, many),
       "invalid_order"},
  };
  for (const auto& c : cases) office_->QueueWebOrderCommand(kServerStore, c.command.dump());
  // The orders as the sqlite3 shell reads them: a refusal adds its result and nothing else.
  auto orders = [&] {
    dmDatabase->ResetToIdle();
    return SqliteShell(DbPath(), "SELECT * FROM table_orders; SELECT * FROM table_order_items; "
                                 "SELECT * FROM table_order_item_options; SELECT * FROM orders;");
  };
  const std::string ordersBefore = orders();
  const std::string linesBefore = StoredLines(kTable2);
  for (int poll = 0; poll < 3; ++poll) {
    C::RequestPoll();
    ASSERT_TRUE(Idle());
  }
  const TWebOrderStoreState w = Office();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.command["request_id"];
    ASSERT_EQ(w.Results.count(id), 1u) << "answered";
    const json result = json::parse(w.Results.at(id));
    EXPECT_EQ(result["status"], "rejected");
    EXPECT_EQ(result["code"], c.code);
    EXPECT_EQ(w.ResultPosts.at(id), 1) << "answered once: no later poll sees it again";
    EXPECT_EQ(StoredResult(id), w.Results.at(id));
  }
  EXPECT_EQ(TGuestQrOrderService::CountPendingApprovals(), 0) << "no approval for an order that cannot be";
  EXPECT_EQ(StoredLines(kTable1), "");
  EXPECT_EQ(StoredLines(kTable2), linesBefore);
  EXPECT_EQ(orders(), ordersBefore);
  EXPECT_EQ(ReadLog().find("WebOrderConsumerService.ApplyOneCommand: "), std::string::npos)
      << "no command raised";
}

// A long pending list goes in through short UI steps: between two steps the
// UI thread's loop runs (its timer ticks), and no step takes more commands
// than its share. The test thread is the UI thread; each call it serves is
// one turn of its loop.
TEST_F(WebOrderTickWorkerTest, ALongPendingListIsAppliedInShortStepsWhileTheUiTimerTicks) {
  constexpr size_t kCommands = 2 * TWebOrderCommandLoop::kStepCommands + 50;
  QueueLongList("big-", kCommands);
  TStepWatch watch;
  C::RequestPoll();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((C::TickWorkerRunning() || dispatcher_->PendingCount() > 0) && std::chrono::steady_clock::now() < deadline)
    if (!watch.Turn(*dispatcher_))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing to serve yet: look again
  ASSERT_FALSE(C::TickWorkerRunning());
  watch.ExpectShortStepsWithTicksBetween();
  ExpectLongListApplied("big-", kCommands);
}

// The commands of a step share one write: when one of them raises, the
// step goes back whole and its commands run one write each, so the others
// are kept, each with one result and its kitchen ticket, and the one that
// raised leaves nothing and comes back on the next poll.
TEST_F(WebOrderTickWorkerTest, ACommandThatRaisesInASharedStepCostsTheOthersNothing) {
  office_->QueueWebOrderCommand(kServerStore, Create("s1", kTable1, {Change("m-coffee")}).dump());
  office_->QueueWebOrderCommand(kServerStore, Create("s2", kTable2, {Change("m-cake")}).dump());
  office_->QueueWebOrderCommand(kServerStore, Create("s3", kTable3, {Change("m-coffee", 2)}).dump());
  bool faulty = true;
  TWebOrderCommandLoop::SetAfterWriteHookForTests([&] {
    // Inside the write: table 2's order is there, not yet committed.
    if (faulty && Count("SELECT COUNT(*) FROM table_orders WHERE table_id = :t AND status = 'active'",
                        {{"t", kTable2}}) > 0)
      throw std::runtime_error("disk full");
  });
  int notices = 0;
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++notices; });
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(StoredLines(kTable1), "Coffee:1");
  EXPECT_EQ(StoredLines(kTable2), "");
  EXPECT_EQ(StoredLines(kTable3), "Coffee:2");
  TWebOrderStoreState w = Office();
  EXPECT_EQ(w.Results.count("s2"), 0u) << "no result for what was not kept";
  EXPECT_EQ(w.ResultPosts.at("s1"), 1);
  EXPECT_EQ(w.ResultPosts.at("s3"), 1);
  EXPECT_EQ(StoredResults(), 2);
  TLocalHubTableOrderService::DrainKitchenQueue();
  const std::string tickets = TicketText();
  EXPECT_EQ(Tickets().size(), 2u) << tickets << ": a ticket for each kept order";
  EXPECT_EQ(tickets.find("Cake"), std::string::npos) << tickets << ": none for the order that went back";
  EXPECT_NE(ReadLog().find("WebOrderConsumerService: step went back, one write a command: disk full"),
            std::string::npos);
  EXPECT_NE(ReadLog().find("WebOrderConsumerService.ApplyOneCommand: disk full"), std::string::npos);

  faulty = false;
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(StoredLines(kTable2), "Cake:1");
  w = Office();
  EXPECT_EQ(json::parse(w.Results.at("s2"))["code"], "applied");
  for (const char* id : {"s1", "s2", "s3"}) EXPECT_EQ(w.ResultPosts.at(id), 1) << id;
  dispatcher_->RunPending();
  EXPECT_EQ(notices, 3) << "each kept write told the tables once";
  TLocalHubTableOrderService::SetOnTablesChanged(nullptr);
}

}  // namespace
}  // namespace varnel::test
