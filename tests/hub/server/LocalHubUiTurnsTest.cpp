// The hub's turns on the UI thread while many subs call at once, through the
// real hub on loopback, each sub from an address of its own as on the
// store's network. The test thread plays the UI thread and serves one call
// at a time; its own posted call stands for a cashier's tap. Counted, never
// timed: how many hub turns began before the posted call ran, how many were
// ever queued at once, whose turn came when, and what a request that waited
// its bound for a turn was told.
#include "hub/server/HubServerTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/AppCrypto.h"
#include "hub/server/HubRawHttp.h"
#include "hub/server/HubUiTurns.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

constexpr int kSubs = 6;

class HubUiTurnsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    tables_ = AddSubsWithTables("ui-turns", kSubs, "Sub", 100);
    THubUiTurns::ResetForTests();
    StartHub();
  }

  static std::string Token(int sub) { return SubToken("ui-turns", sub); }
  static std::string Device(int sub) { return Sha256Hex(Token(sub)); }

  // One request of the sub's from its own loopback address (and another
  // address for each of its requests in flight at once).
  THubAnswer Call(int sub, int address, const std::string& method, const std::string& path,
                  const std::string& body = std::string()) const {
    const std::string source = "127.0." + std::to_string(20 + sub) + "." + std::to_string(address + 1);
    const int fd = ConnectLoopbackFrom(source.c_str(), port_);
    SendAll(fd, RawRequest(method, path, {Bearer(Token(sub))}, body));
    THubAnswer a = ReadAnswer(fd, 60000);
    if (fd >= 0) ::close(fd);
    return a;
  }
  // The sub's table opened with one line, then `appends` lines appended one at a time: the statuses.
  std::vector<int> Saves(int sub, int appends) const {
    const json body{{"tableId", tables_[sub]}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
    std::vector<int> statuses;
    const THubAnswer created = Call(sub, 0, "POST", "/hub/v1/table-orders", body.dump());
    statuses.push_back(created.Status);
    const json order = json::parse(created.Body, nullptr, false);
    if (!order.is_object() || !order.contains("tableOrderId")) return statuses;
    const std::string path = "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>() + "/append";
    for (int i = 0; i < appends; ++i) statuses.push_back(Call(sub, 0, "POST", path, body.dump()).Status);
    return statuses;
  }
  // Requests waiting for a UI turn or holding one.
  static int InHand() {
    const THubUiTurns::TCounts c = THubUiTurns::CountsForTests();
    return c.Waiting + c.Queued;
  }
  static int64_t ActiveLines(const std::string& tableId) {
    return Count("SELECT COUNT(*) FROM table_order_items i JOIN table_orders o ON o.table_order_id = "
                 "i.table_order_id WHERE o.status = 'active' AND o.table_id = :t",
                 {{"t", tableId}});
  }

  std::vector<std::string> tables_;
};

// The UI's own call, posted by the UI thread: the hub turns that began
// between its post and its run.
struct TProbe {
  bool Out = false;
  uint64_t BegunAtPost = 0;
  std::vector<uint64_t> TurnsAhead;
  void Post(TTestUiDispatcher& ui) {
    Out = true;
    BegunAtPost = THubUiTurns::CountsForTests().Begun;
    ui.Post([this] {
      TurnsAhead.push_back(THubUiTurns::CountsForTests().Begun - BegunAtPost);
      Out = false;
    });
  }
};

TEST_F(HubUiTurnsTest, ACallPostedWhileManySubsSaveRunsBeforeTheNextHubTurnBegins) {
  // Every sub's first save arrives while the UI thread is busy elsewhere:
  // one of them is queued there, the others wait on their readers.
  std::vector<std::future<std::vector<int>>> subs;
  for (int s = 0; s < kSubs; ++s) subs.push_back(std::async(std::launch::async, [this, s] { return Saves(s, 0); }));
  ASSERT_TRUE(WaitUntil([&] {
    return InHand() == kSubs && dispatcher_->PendingCount() == static_cast<size_t>(THubUiTurns::CountsForTests().Queued);
  })) << "in hand: " << InHand();
  EXPECT_EQ(THubUiTurns::CountsForTests().Queued, 1) << "hub turns queued on the UI thread at once";
  TProbe probe;
  probe.Post(*dispatcher_);
  while (probe.Out) ASSERT_TRUE(dispatcher_->RunOne());
  EXPECT_EQ(probe.TurnsAhead, std::vector<uint64_t>{1}) << "hub turns ran before the UI's own call";
  ASSERT_TRUE(dispatcher_->ServeUntil([&] {
    return std::all_of(subs.begin(), subs.end(),
                       [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  }, 120000));
  for (auto& f : subs) EXPECT_EQ(f.get(), std::vector<int>{201});

  // Then every sub saving line after line at once, while the UI posts its
  // own call again each time the last one ran.
  constexpr int kAppends = 6;
  Exec("UPDATE table_orders SET status = 'closed'");
  subs.clear();
  std::atomic<int> done{0};
  for (int s = 0; s < kSubs; ++s)
    subs.push_back(std::async(std::launch::async, [this, s, &done] {
      std::vector<int> statuses = Saves(s, kAppends);
      ++done;
      return statuses;
    }));
  probe.TurnsAhead.clear();
  uint64_t hubTurns = 0;
  while (done < kSubs) {
    if (!probe.Out) probe.Post(*dispatcher_);
    const uint64_t before = THubUiTurns::CountsForTests().Begun;
    ASSERT_TRUE(dispatcher_->RunOne());
    // Only the UI's own call: a moment for the subs before the next.
    if (THubUiTurns::CountsForTests().Begun == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  dispatcher_->RunPending();
  hubTurns = THubUiTurns::CountsForTests().Begun;
  for (int s = 0; s < kSubs; ++s) {
    EXPECT_EQ(subs[s].get(), (std::vector<int>{201, 200, 200, 200, 200, 200, 200})) << "sub " << s;
    EXPECT_EQ(ActiveLines(tables_[s]), kAppends + 1) << "sub " << s;
  }
  // Each save took its turns, and the UI's own call ran between every two.
  EXPECT_GE(hubTurns, static_cast<uint64_t>(kSubs * (kAppends + 1) * 2));
  ASSERT_FALSE(probe.TurnsAhead.empty());
  EXPECT_LE(*std::max_element(probe.TurnsAhead.begin(), probe.TurnsAhead.end()), 1u);
  EXPECT_EQ(THubUiTurns::CountsForTests().MostQueued, 1) << "more than one hub turn was queued at once";
}

// A worker's commit locks the UI thread's reads out of the file while it
// writes it: a sub's save whose turn reaches the UI thread meanwhile hands
// back at once and runs only once the commit has ended, so the UI thread
// never sits on the lock for a hub turn. The bounds are lifted: only the
// commit's end releases it.
TEST_F(HubUiTurnsTest, ASaveComingDuringAWorkersCommitRunsOnTheUiThreadOnlyAfterIt) {
  const TDbUnboundedUiReadTurnsForTests unbounded;
  const TDbReadSource source = TDbReadConnection::Source();
  dmDatabase->ResetToIdle();
  dispatcher_->RunPending();
  // Another reader of the file holds the commit in its wait for the file.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT COUNT(*) FROM table_orders;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> written{false};
  std::string error;
  std::thread worker([&] {
    try {
      TDbWriteConnection writer(source);
      writer.Write([&] { writer.NewQuery("CREATE TABLE commit_probe (x INTEGER)")->ExecSQL(); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    written = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return written.load() || DbUiReadTurnWaitsForTests().CommitUnderWay; }));
  ASSERT_FALSE(written.load()) << error;
  const TDbUiReadTurnWaits before = DbUiReadTurnWaitsForTests();
  auto save = std::async(std::launch::async, [this] { return Saves(0, 0); });
  // Its turn handed to the UI thread, which serves it during the commit.
  ASSERT_TRUE(WaitUntil([&] { return THubUiTurns::CountsForTests().Queued == 1 && dispatcher_->PendingCount() > 0; }));
  dispatcher_->RunPending();
  EXPECT_EQ(DbUiReadTurnWaitsForTests().ReadTurns, before.ReadTurns + 1) << "the turn did not hand back";
  EXPECT_EQ(THubUiTurns::CountsForTests().Begun, 0u) << "a hub turn ran on the UI thread during the commit";
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(other);
  ASSERT_TRUE(dispatcher_->ServeUntil(
      [&] { return written.load() && save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(save.get(), std::vector<int>{201});
  EXPECT_EQ(ActiveLines(tables_[0]), 1);
}

// A sub's turn queued for the UI thread while the UI thread is busy with
// something else holds no worker's commit back: another sub's save commits
// as the UI thread works on, and the queued turn runs after. Were the
// queued turn counted, the commit would wait for a turn that cannot run
// until its whole bound.
TEST_F(HubUiTurnsTest, ATurnQueuedForABusyUiThreadHoldsNoWorkersCommitBack) {
  THeldFirstStore hold;
  const json body{{"tableId", tables_[0]}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  auto save = std::async(std::launch::async, [&] { return Call(0, 0, "POST", "/hub/v1/table-orders", body.dump()); });
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return hold.Stores() == 1; }));
  dispatcher_->RunPending();
  dmDatabase->ResetToIdle();
  const TDbUiReadTurnWaits before = DbUiReadTurnWaitsForTests();
  std::future<THubAnswer> read;
  // The UI thread's own work, which lasts until the save's write committed.
  dispatcher_->Post([&] {
    // Another sub's read is handed to the UI thread meanwhile; then the
    // save's write goes on to its commit.
    read = std::async(std::launch::async, [this] { return Call(1, 0, "GET", "/hub/v1/tables"); });
    EXPECT_TRUE(WaitUntil([&] { return THubUiTurns::CountsForTests().Queued == 1 && dispatcher_->PendingCount() > 0; }));
    hold.Release();
    EXPECT_TRUE(WaitUntil([&] { return DbUiReadTurnWaitsForTests().CommitsEnded > before.CommitsEnded; }, 60000));
  });
  ASSERT_TRUE(dispatcher_->RunOne());
  const TDbUiReadTurnWaits after = DbUiReadTurnWaitsForTests();
  EXPECT_EQ(after.Commits, before.Commits) << "the commit waited for a turn only queued";
  EXPECT_EQ(after.CommitsToTheBound, before.CommitsToTheBound);
  ASSERT_TRUE(dispatcher_->ServeUntil([&] {
    return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }, 60000));
  EXPECT_EQ(save.get().Status, 201);
  EXPECT_EQ(read.get().Status, 200);
  EXPECT_EQ(ActiveLines(tables_[0]), 1);
}

TEST_F(HubUiTurnsTest, TheDevicesWaitingTakeTheTurnsInRotation) {
  // One sub has five reads waiting, then two others one each.
  constexpr int kFirstSubsReads = 5;
  std::vector<std::future<THubAnswer>> reads;
  for (int a = 0; a < kFirstSubsReads; ++a)
    reads.push_back(std::async(std::launch::async, [this, a] { return Call(0, a, "GET", "/hub/v1/tables"); }));
  ASSERT_TRUE(WaitUntil([] { return InHand() == kFirstSubsReads; }));
  for (int s : {1, 2}) reads.push_back(std::async(std::launch::async, [this, s] { return Call(s, 0, "GET", "/hub/v1/tables"); }));
  ASSERT_TRUE(WaitUntil([] { return InHand() == kFirstSubsReads + 2; }));
  ASSERT_TRUE(dispatcher_->ServeUntil([&] {
    return std::all_of(reads.begin(), reads.end(),
                       [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  }, 120000));
  for (auto& f : reads) EXPECT_EQ(f.get().Status, 200);
  // The first sub's turn was handed out before the others came; the next
  // two go to them, not to the first sub's other four.
  const std::vector<std::string> devices = THubUiTurns::DevicesOfTurnsForTests();
  ASSERT_EQ(devices.size(), static_cast<size_t>(kFirstSubsReads + 2));
  EXPECT_EQ(devices[0], Device(0));
  EXPECT_EQ(std::set<std::string>(devices.begin() + 1, devices.begin() + 3), (std::set<std::string>{Device(1), Device(2)}));
  EXPECT_EQ(std::count(devices.begin(), devices.end(), Device(0)), kFirstSubsReads);
}

TEST_F(HubUiTurnsTest, ASaveThatWaitedItsBoundForATurnIsToldTheHubIsBusyAndStoresNothing) {
  const json first{{"tableId", tables_[0]}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  auto queued = std::async(std::launch::async, [&] { return Call(0, 0, "POST", "/hub/v1/table-orders", first.dump()); });
  ASSERT_TRUE(WaitUntil([] { return THubUiTurns::CountsForTests().Queued == 1; }));
  const json second{{"tableId", tables_[1]}, {"items", {Line("m-cake", "Cake", 5000, 1)}}};
  auto waiting = std::async(std::launch::async, [&] { return Call(1, 0, "POST", "/hub/v1/table-orders", second.dump()); });
  ASSERT_TRUE(WaitUntil([] { return THubUiTurns::CountsForTests().Waiting == 1; }));
  // The UI thread stays busy past the bound on the program's clock; the
  // waiting save is answered without a turn.
  clock_.AdvanceMs(TLocalHubHttpServer::kUiTurnWaitMs + 1);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the save still waits for a turn";
  const THubAnswer busy = waiting.get();
  EXPECT_EQ(busy.Status, 503);
  EXPECT_EQ(json::parse(busy.Body), json({{"ok", false}, {"err", "hub_busy"}}));
  EXPECT_EQ(THubUiTurns::CountsForTests().Waiting, 0);
  // The save that had its turn goes on once the UI thread serves it.
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return queued.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(queued.get().Status, 201);
  dispatcher_->RunPending();
  EXPECT_EQ(ActiveLines(tables_[0]), 1);
  EXPECT_EQ(ActiveLines(tables_[1]), 0);
  // The stored save's two (its checks, its store's begin; its notice and
  // kitchen job are posted), and none of the busy save's.
  EXPECT_EQ(THubUiTurns::CountsForTests().Begun, 2u) << "the busy save had a turn";
}

// A kitchen job that comes due while a sub's save is being stored holds
// nothing of the UI thread: its write waits for that save's, the UI turns
// meanwhile, and the job runs once the save's write has ended. The jobs run
// one a turn, the UI's own call between two of them.
TEST_F(HubUiTurnsTest, KitchenJobsWaitForASavesWriteWithoutHoldingTheUiThreadAndRunOneATurn) {
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1)});
  THeldFirstStore hold;
  const int uiWaitsBefore = DbWriteTurnWaitsForTests();
  std::atomic<bool> finished{false};
  // Were the UI thread to wait for the held write, this lets it go, so that
  // the test fails instead of hanging.
  std::thread watchdog([&] {
    WaitUntil([&] { return finished || DbWriteTurnWaitsForTests() != uiWaitsBefore; }, 120000);
    hold.Release();
  });
  const json body{{"tableId", tables_[0]}, {"items", {Line("m-coffee", "Coffee", 4000, 3)}}};
  auto held = std::async(std::launch::async, [&] { return Call(0, 0, "POST", "/hub/v1/table-orders", body.dump()); });
  EXPECT_TRUE(dispatcher_->ServeUntil([&] { return hold.Stores() == 1; }));
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(DbWriteTurnWaitsForTests(), uiWaitsBefore) << "the kitchen job held the UI thread on the save's write";
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 1u);
  hold.Release();
  EXPECT_TRUE(dispatcher_->ServeUntil([&] {
    return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           TLocalHubTableOrderService::KitchenQueueCount() == 0;
  }));
  finished = true;
  watchdog.join();
  TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
  EXPECT_EQ(held.get().Status, 201);
  dispatcher_->RunPending();
  const std::string printed = TicketText();
  EXPECT_NE(printed.find("Coffee x1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Coffee x3"), std::string::npos) << printed;

  // Two jobs due at once: the UI's own call runs between them.
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable2);
  size_t jobsLeftAtTheCall = 99;
  dispatcher_->Post([&] { jobsLeftAtTheCall = TLocalHubTableOrderService::KitchenQueueCount(); });
  dispatcher_->RunPending();
  EXPECT_EQ(jobsLeftAtTheCall, 1u) << "one turn ran both jobs";
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u);
}

}  // namespace
}  // namespace varnel::test
