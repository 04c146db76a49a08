// The main's stop begins (the window's close, the program's shutdown call
// the hub's BeginStop on the UI thread) and a sub's send reaches the hub on
// 127.0.0.1 through the program's hub client: it is answered 503
// "hub_stopping" and stores nothing, also a send whose first turn ran before
// the stop began; a send whose store had begun is stored, answered and
// printed as before, and so is what was stored earlier. Reads are served
// until the hub stops; a stop that ends lets the hub start again.
#include "hub/server/HubServerTestSupport.h"

#include <future>
#include <thread>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubUiTurns.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

constexpr const char* kTable3 = "local-hall-table-3";
constexpr const char* kStopping = R"({"ok":false,"err":"hub_stopping"})";

class HubStopBeganTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TServerSessionService::SaveSession("srv-token", "store-77", "Store 77", "0001");
    StartHub();
    THubUiTurns::ResetForTests();
  }
  struct TSent {
    int Status = 0;
    std::string Answer;
  };
  // A sub's new order for the table, sent by the hub client on a thread of its own.
  std::future<TSent> SendCreate(const std::string& tableId, const std::string& menuId, const std::string& name,
                                int64_t price) {
    const json body{{"tableId", tableId},
                    {"requestId", "send-" + tableId},
                    {"items", {Line(menuId, name, price, 1)}}};
    return std::async(std::launch::async, [this, text = body.dump()] {
      TSent s;
      std::string error;
      TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, text, error, s.Status, s.Answer);
      return s;
    });
  }
  template <class T>
  static bool Ready(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  // Serves the UI thread's calls one at a time until the hub's turns begun reach count.
  bool ServeTurnsUntil(uint64_t count) {
    for (int i = 0; i < 60000; ++i) {
      if (THubUiTurns::CountsForTests().Begun >= count) return true;
      if (!dispatcher_->RunOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static int64_t OrdersOf(const std::string& tableId) {
    return Count("SELECT COUNT(*) FROM table_orders WHERE table_id = :t", {{"t", tableId}});
  }
};

TEST_F(HubStopBeganTest, ASendThatReachesTheMainOnceItsStopBeganIsRefusedAndStoresNothing) {
  // Stored before the stop: told saved, and its ticket prints as ever.
  std::future<TSent> before = SendCreate(kTable1, "m-coffee", "Coffee", 4000);
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return Ready(before); }));
  EXPECT_EQ(before.get().Status, 201);

  // A send whose first turn (its checks) ran before the stop began, its store not yet.
  const uint64_t begun = THubUiTurns::CountsForTests().Begun;
  std::future<TSent> checked = SendCreate(kTable2, "m-cake", "Cake", 5000);
  ASSERT_TRUE(ServeTurnsUntil(begun + 1));
  ASSERT_FALSE(Ready(checked));

  TLocalHubHttpServer::BeginStop();
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return Ready(checked); }));
  const TSent refused = checked.get();
  EXPECT_EQ(refused.Status, 503);
  EXPECT_EQ(refused.Answer, kStopping);

  // A send after it is answered at once, without a turn on the UI thread.
  std::future<TSent> after = SendCreate(kTable3, "m-coffee", "Coffee", 4000);
  ASSERT_EQ(after.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "it waited for the UI thread";
  const TSent late = after.get();
  EXPECT_EQ(late.Status, 503);
  EXPECT_EQ(late.Answer, kStopping);
  EXPECT_EQ(OrdersOf(kTable2), 0);
  EXPECT_EQ(OrdersOf(kTable3), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_write_requests"), 1) << "only the stored send's key";

  // Nor a cancel of the order stored before, nor a bill to print for it.
  const std::string storedId = Text("SELECT table_order_id FROM table_orders WHERE table_id = :t", {{"t", kTable1}});
  for (const char* action : {"cancel", "interim-bill"}) {
    SCOPED_TRACE(action);
    auto call = std::async(std::launch::async, [&] {
      TSent s;
      std::string error;
      TLocalHubApiClient::Request("POST", BaseUrl(), "/hub/v1/table-orders/" + storedId + "/" + action, 0, 0, error,
                                  s.Status, s.Answer, R"({"requestId":"bill-1"})", kToken1);
      return s;
    });
    ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "it waited for the UI thread";
    const TSent answered = call.get();
    EXPECT_EQ(answered.Status, 503);
    EXPECT_EQ(answered.Answer, kStopping);
  }
  EXPECT_EQ(Text("SELECT status FROM table_orders WHERE table_id = :t", {{"t", kTable1}}), "active");

  // Reads are still served; the hub is not started again while the main stops.
  auto tables = std::async(std::launch::async, [this] {
    TSent s;
    std::string error;
    TLocalHubApiClient::Request("GET", BaseUrl(), "/hub/v1/tables", 0, 0, error, s.Status, s.Answer, "", kToken1);
    return s;
  });
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return Ready(tables); }));
  EXPECT_EQ(tables.get().Status, 200);
  std::string error;
  EXPECT_FALSE(TLocalHubHttpServer::Start(error));
  EXPECT_EQ(error, "Hub shutdown is in progress.");

  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1") << "the order stored before the stop, once";
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u);

  // The stop ends; a later start serves writes again.
  TLocalHubHttpServer::Stop();
  StartHub();
  std::future<TSent> again = SendCreate(kTable3, "m-coffee", "Coffee", 4000);
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return Ready(again); }));
  EXPECT_EQ(again.get().Status, 201);
}

// The store under way when the stop begins: it is the main's already, so it
// is stored, told saved and printed.
TEST_F(HubStopBeganTest, ASendWhoseStoreHadBegunIsStoredAnsweredAndPrinted) {
  std::future<TSent> held;
  THeldFirstStore hold;
  held = SendCreate(kTable1, "m-cake", "Cake", 5000);
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return hold.Stores() == 1; }));
  TLocalHubHttpServer::BeginStop();
  hold.Release();
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return Ready(held); }));
  const TSent stored = held.get();
  EXPECT_EQ(stored.Status, 201) << stored.Answer;
  EXPECT_EQ(StoredLines(kTable1), "Cake:1");
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Cake x1");
}

}  // namespace
}  // namespace varnel::test
