// Saves of several subs that wait for the write at once share one commit,
// through the real hub on loopback, each sub from an address of its own:
// the first save's store is held inside its write until the others wait
// behind it. A save whose own store fails is refused, and nothing of it is
// stored, while the others sharing its commit are stored and answered; and
// the stores waiting when the main's stop begins are all stored, answered
// and printed.
#include "hub/server/HubServerTestSupport.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "hub/server/HubRawHttp.h"
#include "hub/server/HubStoreBatch.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

constexpr int kSubs = 5;

class HubSharedCommitTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    tables_ = AddSubsWithTables("shared-commit", kSubs, "Shared", 200);
    StartHub();
  }

  static std::string Token(int sub) { return SubToken("shared-commit", sub); }

  // The sub's new order for a table (its own unless told), with its key,
  // from an address of the sub's for that table.
  std::future<THubAnswer> Create(int sub, int table = -1) {
    if (table < 0) table = sub;
    const json body{{"tableId", tables_[table]},
                    {"requestId", "shared-" + std::to_string(table)},
                    {"items", {Line("m-coffee", "Coffee", 4000, table + 1)}}};
    return std::async(std::launch::async, [this, sub, table, text = body.dump()] {
      const std::string source = "127.0." + std::to_string(40 + sub) + "." + std::to_string(table + 1);
      const int fd = ConnectLoopbackFrom(source.c_str(), port_);
      SendAll(fd, RawRequest("POST", "/hub/v1/table-orders", {Bearer(Token(sub))}, text));
      THubAnswer a = ReadAnswer(fd, 60000);
      if (fd >= 0) ::close(fd);
      return a;
    });
  }
  // The first sub's store held in its write, then the others' waiting for
  // theirs, each table's sent by the sub of `senders` at its index.
  std::vector<std::future<THubAnswer>> SendWhileTheFirstIsHeld(THeldFirstStore& held,
                                                               std::vector<int> senders = {0, 1, 2, 3, 4}) {
    std::vector<std::future<THubAnswer>> sent;
    sent.push_back(Create(senders[0], 0));
    EXPECT_TRUE(dispatcher_->ServeUntil([&] { return held.Stores() == 1; }, 60000));
    for (int t = 1; t < kSubs; ++t) sent.push_back(Create(senders[t], t));
    EXPECT_TRUE(dispatcher_->ServeUntil([] { return THubStoreBatch::CountsForTests().Waiting == kSubs - 1; }, 60000))
        << "waiting: " << THubStoreBatch::CountsForTests().Waiting;
    return sent;
  }
  bool ServeUntilAnswered(std::vector<std::future<THubAnswer>>& sent) {
    return dispatcher_->ServeUntil([&] {
      return std::all_of(sent.begin(), sent.end(),
                         [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }, 120000);
  }
  static int64_t OrdersOf(const std::string& tableId) {
    return Count("SELECT COUNT(*) FROM table_orders WHERE table_id = :t", {{"t", tableId}});
  }
  static int64_t KeysOf(int sub) {
    return Count("SELECT COUNT(*) FROM hub_write_requests WHERE request_id = :k", {{"k", "shared-" + std::to_string(sub)}});
  }
  static int64_t DeferredOf(const std::string& tableId) {
    return Count("SELECT COUNT(*) FROM hub_kitchen_deferred WHERE table_id = :t", {{"t", tableId}});
  }

  std::vector<std::string> tables_;
};

TEST_F(HubSharedCommitTest, SavesWaitingTogetherShareACommitAndOneWhoseStoreFailsIsRefusedWithNothingOfItStored) {
  const THubStoreBatch::TCounts before = THubStoreBatch::CountsForTests();
  std::vector<std::future<THubAnswer>> sent;
  {
    // The third store to run fails: one of the four that waited.
    THeldFirstStore held(3);
    sent = SendWhileTheFirstIsHeld(held);
    held.Release();
    ASSERT_TRUE(ServeUntilAnswered(sent));
  }
  const THubStoreBatch::TCounts after = THubStoreBatch::CountsForTests();
  EXPECT_EQ(after.Stores - before.Stores, static_cast<uint64_t>(kSubs));
  EXPECT_LE(after.Writes - before.Writes, 2u) << "the four waiting did not share a commit";
  EXPECT_GE(after.MostInOne, static_cast<size_t>(kSubs - 1));

  int refused = -1;
  for (int s = 0; s < kSubs; ++s) {
    SCOPED_TRACE("sub " + std::to_string(s));
    const THubAnswer a = sent[s].get();
    if (a.Status != 201) {
      EXPECT_EQ(refused, -1) << "a second save refused";
      refused = s;
      EXPECT_EQ(a.Status, 500);
      EXPECT_EQ(json::parse(a.Body), json({{"ok", false}, {"err", "internal_error"}}));
      continue;
    }
    EXPECT_EQ(json::parse(a.Body).value("tableId", std::string()), tables_[s]);
  }
  ASSERT_GT(refused, 0) << "the failing store was one of those that waited";
  for (int s = 0; s < kSubs; ++s) {
    SCOPED_TRACE("sub " + std::to_string(s));
    const bool stored = s != refused;
    EXPECT_EQ(OrdersOf(tables_[s]), stored ? 1 : 0);
    EXPECT_EQ(KeysOf(s), stored ? 1 : 0);
    if (!stored) EXPECT_EQ(DeferredOf(tables_[s]), 0) << "a kitchen record of the refused save";
  }
  // Each stored save's ticket, and none of the refused one's.
  dispatcher_->RunPending();
  ASSERT_TRUE(dispatcher_->ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000));
  std::multiset<std::string> tickets;
  for (const TTicket& t : Tickets()) tickets.insert(t.Lines.empty() ? std::string() : t.Lines.front());
  std::multiset<std::string> wanted;
  for (int s = 0; s < kSubs; ++s)
    if (s != refused) wanted.insert("Coffee x" + std::to_string(s + 1));
  EXPECT_EQ(tickets, wanted);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);

  // The refused sub sends again with the same key: stored now, once.
  std::vector<std::future<THubAnswer>> retry;
  retry.push_back(Create(refused));
  ASSERT_TRUE(ServeUntilAnswered(retry));
  EXPECT_EQ(retry[0].get().Status, 201);
  EXPECT_EQ(OrdersOf(tables_[refused]), 1);
}

// The stores that had begun when the main's stop began are the main's
// already: those waiting for the held one's write are stored with it or
// after it, every one answered saved and printed. One sub sends three of
// them: a write takes two of one device's at most, so the third is stored
// by a later write.
TEST_F(HubSharedCommitTest, StoresWaitingForTheWriteWhenTheStopBeginsAreAllStoredAnsweredAndPrinted) {
  const THubStoreBatch::TCounts before = THubStoreBatch::CountsForTests();
  std::vector<std::future<THubAnswer>> sent;
  {
    THeldFirstStore held(0);
    sent = SendWhileTheFirstIsHeld(held, {0, 1, 1, 1, 4});
    TLocalHubHttpServer::BeginStop();
    held.Release();
    ASSERT_TRUE(ServeUntilAnswered(sent));
  }
  const THubStoreBatch::TCounts after = THubStoreBatch::CountsForTests();
  EXPECT_GE(after.Writes - before.Writes, 2u);
  EXPECT_LE(after.MostOfOneDevice, THubStoreBatch::kMostPerDevice) << "one device's stores in one write";
  for (int t = 0; t < kSubs; ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    EXPECT_EQ(sent[t].get().Status, 201);
    EXPECT_EQ(OrdersOf(tables_[t]), 1);
  }
  dispatcher_->RunPending();
  ASSERT_TRUE(dispatcher_->ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000));
  EXPECT_EQ(Tickets().size(), static_cast<size_t>(kSubs));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u);
}

// The cashier's own write comes while a shared write has taken one store
// and others still wait for it: that write takes no more of them, so the
// cashier's write follows it and the others are stored after it, all
// answered saved. (The first store is held so that the others wait
// together; the second, the next write's first, holds until the cashier's
// write waits for it.)
TEST_F(HubSharedCommitTest, ACashiersWriteWaitingForASharedWriteGoesBeforeTheStoresItHasNotTaken) {
  struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    int Stores = 0;
    bool Released = false;
  };
  auto state = std::make_shared<TState>();
  const auto release = [state] {
    {
      std::lock_guard<std::mutex> g(state->Lock);
      state->Released = true;
    }
    state->Changed.notify_all();
  };
  std::vector<std::future<THubAnswer>> sent;
  // Declared after the futures: lets a held store go before they wait for it.
  struct TUnhook {
    std::function<void()> Release;
    ~TUnhook() {
      Release();
      TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
    }
  } unhook{release};
  const int uiWaitsBefore = DbWriteTurnWaitsForTests();
  TLocalHubTableOrderService::SetStoreHookForTests([state, uiWaitsBefore] {
    std::unique_lock<std::mutex> g(state->Lock);
    const int mine = ++state->Stores;
    state->Changed.notify_all();
    if (mine == 1) state->Changed.wait_for(g, std::chrono::seconds(60), [&] { return state->Released; });
    g.unlock();
    if (mine == 2) WaitUntil([&] { return DbWriteTurnWaitsForTests() != uiWaitsBefore; }, 60000);
  });
  const auto stores = [state] {
    std::lock_guard<std::mutex> g(state->Lock);
    return state->Stores;
  };
  sent.push_back(Create(0));
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return stores() == 1; }, 60000));
  for (int t = 1; t < kSubs; ++t) sent.push_back(Create(t));
  ASSERT_TRUE(dispatcher_->ServeUntil([] { return THubStoreBatch::CountsForTests().Waiting == kSubs - 1; }, 60000));
  release();
  ASSERT_TRUE(WaitUntil([&] { return stores() >= 2; }, 60000));
  int64_t storedBeforeTheCashier = -1;
  DbWrite([&] {
    storedBeforeTheCashier = Count("SELECT COUNT(*) FROM table_orders");
    TServerSessionService::SetAppSetting("cashier_note", "written");
  });
  EXPECT_NE(DbWriteTurnWaitsForTests(), uiWaitsBefore) << "the cashier's write did not wait for the shared one";
  EXPECT_EQ(storedBeforeTheCashier, 2) << "the shared write took stores still waiting before the cashier's write";
  ASSERT_TRUE(ServeUntilAnswered(sent));
  for (int s = 0; s < kSubs; ++s) {
    SCOPED_TRACE("sub " + std::to_string(s));
    EXPECT_EQ(sent[s].get().Status, 201);
    EXPECT_EQ(OrdersOf(tables_[s]), 1);
  }
}

// A kitchen ticket that prints while a sub's save is being stored: the
// record that it printed waits for that save's write without holding the
// UI thread, and is stored once the write has ended.
TEST_F(HubSharedCommitTest, APrintedTicketsRecordWaitsForASavesWriteWithoutHoldingTheUiThread) {
  auto go = std::make_shared<std::atomic<bool>>(false);
  TPrintPoolService::SetPrintStepForTests([go](const TPrinterProfile&, const TPrintBytes&, bool) {
    WaitUntil([&] { return go->load(); }, 60000);
    return true;
  });
  const std::vector<std::string> keys{"line-1"};
  TPrintPoolService::EnqueueKitchenTicket(TcpKitchenPrinter(kitchen_.Port()), TPrintBytes{'A', 'B'}, false, &keys,
                                          "kitchen", "order-held", {}, {}, {});
  ASSERT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 1);
  THeldFirstStore held(0);
  std::vector<std::future<THubAnswer>> sent;
  sent.push_back(Create(0));
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return held.Stores() == 1; }, 60000));
  const int uiWaitsBefore = DbWriteTurnWaitsForTests();
  std::atomic<bool> finished{false};
  // Were the UI thread to wait for the held write, this lets it go, so that
  // the test fails instead of hanging.
  std::thread watchdog([&] {
    WaitUntil([&] { return finished || DbWriteTurnWaitsForTests() != uiWaitsBefore; }, 120000);
    held.Release();
  });
  *go = true;
  ASSERT_TRUE(WaitUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return dispatcher_->PendingCount() > 0; }, 60000));
  dispatcher_->RunPending();
  EXPECT_EQ(DbWriteTurnWaitsForTests(), uiWaitsBefore) << "the printed ticket's record held the UI thread";
  held.Release();
  ASSERT_TRUE(ServeUntilAnswered(sent));
  EXPECT_EQ(sent[0].get().Status, 201);
  ASSERT_TRUE(dispatcher_->ServeUntil([] { return Count("SELECT COUNT(*) FROM print_pool_journal") == 0; }, 60000))
      << "the printed ticket was never recorded";
  finished = true;
  watchdog.join();
  TPrintPoolService::SetPrintStepForTests(nullptr);
}

}  // namespace
}  // namespace varnel::test
