// The largest save and the largest append the order rule and the body bound
// allow, through the real hub on loopback, while the UI thread keeps its own
// work going. The test thread plays the UI thread: each turn serves one call
// of the dispatcher, and a ticker, re-posted by itself, is the UI's own work.
// A write is taken up in more than one turn, the UI's work runs between
// them, and the store itself is written while the UI thread turns: it is
// held inside its write until the UI has turned, which a store on the UI
// thread would never see. How long a turn takes is the benchmark's to
// measure (bench/HubSaveBench.cpp).
#include "hub/server/HubServerTestSupport.h"

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "data/OrderRule.h"
#include "hub/LocalHubApiClient.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "support/UiTurnGate.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

// A line as a sub terminal sends it, with its options.
json FullLine(size_t i, size_t options) {
  json opts = json::array();
  for (size_t o = 0; o < options; ++o)
    opts.push_back({{"optionGroupId", "g-size"}, {"optionItemId", "o-" + std::to_string(o)},
                    {"optionGroupName", "Size"}, {"optionName", "Large"}, {"priceDelta", 500}, {"quantity", 1}});
  return {{"menuId", "m-coffee"}, {"menuName", "Coffee " + std::to_string(i)}, {"unitPrice", 4000},
          {"quantity", 1}, {"taxTreatment", "taxable"}, {"options", opts}};
}

// count lines, each with as many options as one body of the hub can carry.
json LargestItems(size_t count) {
  json best = json::array();
  for (size_t options = 0; options <= kMaxLineOptions; ++options) {
    json items = json::array();
    for (size_t i = 0; i < count; ++i) items.push_back(FullLine(i, options));
    if (items.dump().size() + 200 > (1u << 20)) break;
    best = std::move(items);
  }
  return best;
}

class HubLargestOrderTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    AddSubTerminalsCatalog();
  }
  void TearDown() override {
    TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
    HubTest::TearDown();
  }
  // What the UI thread ran while a write was under way, up to the call that
  // stored it (the work it posts for later is not its step).
  struct TTurns {
    int Ticks = 0;                  // turns of the UI's own work
    std::vector<int> TicksAtSteps;  // the ticks before each step of the write
  };
  // Sends the request from a worker and serves the UI thread one call a turn
  // until its answer is there; stored() holds once the write is stored.
  TTurns ServeWhile(const std::function<void()>& request, const std::function<bool()>& stored) {
    TTurns turns;
    bool storedSeen = false;
    storeHeld_.clear();
    TLocalHubTableOrderService::SetStoreHookForTests([this] { storeHeld_.push_back(gate_.Hold()); });
    std::atomic<bool> answered{false};
    std::function<void()> tick = [&] {
      ++turns.Ticks;
      if (!answered) dispatcher_->Post(tick);
    };
    dispatcher_->Post(tick);
    auto done = std::async(std::launch::async, [&] {
      request();
      answered = true;
    });
    while (!answered) {
      const int before = turns.Ticks;
      const bool mayCount = gate_.TurnMayCount();
      const bool ran = dispatcher_->RunOne();
      gate_.TurnEnded(ran && mayCount);
      if (!ran) {
        std::this_thread::yield();
        continue;
      }
      if (turns.Ticks != before || storedSeen) continue;
      turns.TicksAtSteps.push_back(turns.Ticks);
      storedSeen = stored();
    }
    done.get();
    TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
    dispatcher_->RunPending();  // the last tick, and the work the write left
    EXPECT_TRUE(storedSeen);
    return turns;
  }
  // The write took at least two turns of the UI thread, and the UI's own
  // work had a turn between each two of them.
  static void ExpectTurnsBetweenSteps(const TTurns& turns) {
    ASSERT_GE(turns.TicksAtSteps.size(), 2u) << "one turn of the UI thread took the whole write";
    for (size_t i = 1; i < turns.TicksAtSteps.size(); ++i)
      EXPECT_GT(turns.TicksAtSteps[i], turns.TicksAtSteps[i - 1])
          << "no turn of the UI between steps " << i - 1 << " and " << i;
  }
  // The store was held inside its write once, and the UI's turns let it go.
  void ExpectStoredWhileTheUiTurned() {
    EXPECT_EQ(storeHeld_, std::vector<bool>{true}) << "the store held the UI thread, or ran more than once";
  }
  TUiTurnGate gate_{3};
  std::vector<bool> storeHeld_;
  static int64_t ActiveLines(const std::string& tableId) {
    return Count("SELECT COUNT(*) FROM table_order_items i JOIN table_orders o ON o.table_order_id = "
                 "i.table_order_id WHERE o.status = 'active' AND o.table_id = :t",
                 {{"t", tableId}});
  }
};

TEST_F(HubLargestOrderTest, TheLargestSaveAndAppendAreStoredWhileTheUiThreadTurns) {
  StartHub();
  const json items = LargestItems(kMaxOrderLines);
  ASSERT_GE(items[0]["options"].size(), 1u);
  std::string error, answer;
  int status = 0;
  const TTurns save = ServeWhile(
      [&] {
        const json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", items}};
        TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
      },
      [] { return ActiveLines(kTable1) > 0; });
  ASSERT_EQ(status, 201) << error << answer.substr(0, 200);
  EXPECT_EQ(ActiveLines(kTable1), static_cast<int64_t>(kMaxOrderLines));
  ExpectTurnsBetweenSteps(save);
  ExpectStoredWhileTheUiTurned();

  // The largest append: the last line the rule allows, onto an order one short of it.
  const json shortOne = LargestItems(kMaxOrderLines - 1);
  const json open{{"terminalId", kSub1}, {"tableId", kTable2}, {"items", shortOne}};
  dispatcher_->RunOnWorker(
      [&] { TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, open.dump(), error, status, answer); });
  ASSERT_EQ(status, 201) << error;
  const std::string orderId = json::parse(answer)["tableOrderId"];
  const TTurns append = ServeWhile(
      [&] {
        const json body{{"terminalId", kSub1}, {"tableId", kTable2}, {"items", json::array({FullLine(0, 1)})}};
        TLocalHubApiClient::AppendTableOrder(BaseUrl(), kToken1, orderId, body.dump(), error, status, answer);
      },
      [] { return ActiveLines(kTable2) == static_cast<int64_t>(kMaxOrderLines); });
  ASSERT_EQ(status, 200) << error;
  ExpectTurnsBetweenSteps(append);
  ExpectStoredWhileTheUiTurned();
}

}  // namespace
}  // namespace varnel::test
