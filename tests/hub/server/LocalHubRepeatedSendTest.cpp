// A sub terminal's send carries its key, the same on each retry of that
// send: the hub on 127.0.0.1, called by the program's own hub client with
// the devices' tokens, stores a send once and answers a repeat with what it
// stored (the order, or its id and revision once it moved on); the key sent
// with another body (another table, other lines, another route) is refused
// 422 "request_key_reused" with nothing stored, also when both are under way
// at once; a key is text, the sending terminal's own, judged as every id,
// and each terminal keeps only its last keys.
#include "hub/server/HubServerTestSupport.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubUiTurns.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

constexpr const char* kTable3 = "local-hall-table-3";

class HubRepeatedSendTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TServerSessionService::SaveSession("srv-token", "store-77", "Store 77", "0001");
    StartHub();
  }
  struct TSent {
    bool Ok = false;
    int Status = 0;
    json Answer;
  };
  enum class TRoute { Create, Update, Append };
  // One send of a sub terminal (by its token) through the hub client.
  TSent Send(TRoute route, const json& body, const std::string& token = kToken1, const std::string& orderId = {}) {
    return SendText(route, body.dump(), token, orderId);
  }
  TSent SendText(TRoute route, const std::string& text, const std::string& token = kToken1,
                 const std::string& orderId = {}) {
    return OnWorker([&] {
      TSent s;
      std::string error, answer;
      switch (route) {
        case TRoute::Create:
          s.Ok = TLocalHubApiClient::CreateTableOrder(BaseUrl(), token, text, error, s.Status, answer);
          break;
        case TRoute::Update:
          s.Ok = TLocalHubApiClient::UpdateTableOrder(BaseUrl(), token, orderId, text, error, s.Status, answer);
          break;
        case TRoute::Append:
          s.Ok = TLocalHubApiClient::AppendTableOrder(BaseUrl(), token, orderId, text, error, s.Status, answer);
          break;
      }
      s.Answer = json::parse(answer, nullptr, false);
      return s;
    });
  }
  static int64_t KeysOf(const std::string& terminalId) {
    return Count("SELECT COUNT(*) FROM hub_write_requests WHERE terminal_id = :t", {{"t", terminalId}});
  }
};

TEST_F(HubRepeatedSendTest, ASendRepeatedWithItsKeyIsAnsweredWithWhatItStoredAndNothingIsWrittenAgain) {
  json create{{"tableId", kTable1}, {"requestId", "send-create-1"}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  const TSent created = Send(TRoute::Create, create);
  ASSERT_EQ(created.Status, 201) << created.Answer.dump();
  const std::string orderId = created.Answer["tableOrderId"];
  const TSent createdAgain = Send(TRoute::Create, create);
  EXPECT_TRUE(createdAgain.Ok);
  EXPECT_EQ(createdAgain.Status, 201) << createdAgain.Answer.dump();
  EXPECT_EQ(createdAgain.Answer, created.Answer) << "the answer the lost one was";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 1);
  EXPECT_EQ(StoredLines(), "Coffee:1");
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1") << "its kitchen ticket, once";
  ForgetTickets();

  // The key is the sending terminal's own: sub two's send is its own.
  const TSent other = Send(TRoute::Create, create, kToken2);
  EXPECT_EQ(other.Status, 409);
  EXPECT_EQ(other.Answer.value("err", ""), "table_already_has_active_order");

  json update{{"tableId", kTable1}, {"expectedRevision", 1}, {"requestId", "send-update-2"},
              {"items", created.Answer["items"]}};
  update["items"].push_back(Line("m-cake", "Cake", 5000, 1));
  const TSent updated = Send(TRoute::Update, update, kToken1, orderId);
  ASSERT_EQ(updated.Status, 200) << updated.Answer.dump();
  const TSent updatedAgain = Send(TRoute::Update, update, kToken1, orderId);
  EXPECT_EQ(updatedAgain.Status, 200) << "never a conflict for its own revision: " << updatedAgain.Answer.dump();
  EXPECT_EQ(updatedAgain.Answer, updated.Answer);
  EXPECT_EQ(updatedAgain.Answer["revision"], 2);
  EXPECT_EQ(StoredLines(), "Coffee:1;Cake:1");
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Cake x1");
  ForgetTickets();

  json append{{"tableId", kTable1}, {"requestId", "send-append-3"}, {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
  const TSent appended = Send(TRoute::Append, append, kToken1, orderId);
  ASSERT_EQ(appended.Status, 200) << appended.Answer.dump();
  const TSent appendedAgain = Send(TRoute::Append, append, kToken1, orderId);
  EXPECT_EQ(appendedAgain.Status, 200);
  EXPECT_EQ(appendedAgain.Answer["revision"], 3);
  EXPECT_EQ(StoredLines(), "Coffee:1;Cake:1;Coffee:2") << "the appended line, once";

  // The order moved on since the update: its answer is what it produced.
  const TSent late = Send(TRoute::Update, update, kToken1, orderId);
  EXPECT_EQ(late.Status, 200);
  EXPECT_EQ(late.Answer, json({{"ok", true}, {"tableOrderId", orderId}, {"revision", 2}}));
  EXPECT_EQ(Revision(), "3");
  EXPECT_EQ(StoredLines(), "Coffee:1;Cake:1;Coffee:2");

  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2");
  EXPECT_EQ(KeysOf(kSub1), 3);
  EXPECT_EQ(KeysOf(kSub2), 0) << "a refused send stores no key";
}

TEST_F(HubRepeatedSendTest, AKeyIsAnIdAndEachTerminalKeepsOnlyItsLastKeys) {
  const TSent created = Send(TRoute::Create, json{{"tableId", kTable1},
                                                  {"requestId", "first-of-two"},
                                                  {"items", {Line("m-coffee", "Coffee", 4000, 1)}}},
                             kToken2);
  ASSERT_EQ(created.Status, 201);
  const std::string orderId = created.Answer["tableOrderId"];
  for (const json& key : {json("key\twith a tab"), json(std::string(300, 'k')), json::object({{"id", "x"}}),
                          json::array({"x"}), json("key\x1b[0m")}) {
    json body{{"tableId", kTable1}, {"expectedRevision", 1}, {"requestId", key}, {"items", created.Answer["items"]}};
    body["items"].push_back(Line("m-cake", "Cake", 5000, 1));
    const TSent refused = Send(TRoute::Update, body, kToken1, orderId);
    EXPECT_EQ(refused.Status, 400) << key.dump();
    EXPECT_EQ(refused.Answer.value("err", ""), "invalid_request") << key.dump();
  }
  EXPECT_EQ(StoredLines(), "Coffee:1");
  EXPECT_EQ(KeysOf(kSub1), 0);

  // More writes than a terminal keeps keys of: the oldest keys go, the newest stay.
  json items = created.Answer["items"];
  const int writes = TLocalHubTableOrderService::kRepeatKeysPerDevice + 1;
  json firstBody;
  for (int i = 0; i < writes; ++i) {
    json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", i + 1},
              {"requestId", "bound-" + std::to_string(i)}, {"items", items}};
    body["items"][0]["quantity"] = i + 2;
    if (i == 0) firstBody = body;
    const TLocalHubWriteResult r = TLocalHubTableOrderService::WriteTableOrder(&body, false, false);
    ASSERT_EQ(r.Status, 200) << r.Err;
  }
  EXPECT_EQ(KeysOf(kSub1), TLocalHubTableOrderService::kRepeatKeysPerDevice);
  EXPECT_EQ(KeysOf(kSub2), 1) << "another terminal's keys stay";
  const TLocalHubWriteResult forgotten = TLocalHubTableOrderService::WriteTableOrder(&firstBody, false, false);
  EXPECT_EQ(forgotten.Err, "revision_conflict") << "the oldest key is no longer known";
  json lastBody{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", writes},
                {"requestId", "bound-" + std::to_string(writes - 1)}, {"items", items}};
  lastBody["items"][0]["quantity"] = writes + 1;
  const TLocalHubWriteResult last = TLocalHubTableOrderService::WriteTableOrder(&lastBody, false, false);
  EXPECT_EQ(last.Status, 200) << last.Err;
  EXPECT_EQ(last.Answer["revision"], writes + 1);
  EXPECT_EQ(Revision(), std::to_string(writes + 1));
}

// A key stands for one send: sent again with another body it is refused
// with its own answer and nothing is written, whatever its route; the same
// body with its members in another order and spaced otherwise is the same
// send. The number 12345 is no key, nor the key "12345".
TEST_F(HubRepeatedSendTest, AKeySentAgainWithAnotherBodyIsRefusedAndANumberIsNoKey) {
  const json create{{"tableId", kTable1}, {"requestId", "one-key"}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  const TSent created = Send(TRoute::Create, create);
  ASSERT_EQ(created.Status, 201) << created.Answer.dump();
  const std::string orderId = created.Answer["tableOrderId"];
  json update{{"tableId", kTable1}, {"expectedRevision", 1}, {"requestId", "one-key"},
              {"items", created.Answer["items"]}};
  update["items"].push_back(Line("m-cake", "Cake", 5000, 1));
  struct TCase {
    const char* Name;
    TRoute Route;
    json Body;
  };
  const TCase cases[] = {
      {"another table", TRoute::Create,
       {{"tableId", kTable2}, {"requestId", "one-key"}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}}},
      {"other lines", TRoute::Create,
       {{"tableId", kTable1}, {"requestId", "one-key"}, {"items", {Line("m-cake", "Cake", 5000, 1)}}}},
      {"an update", TRoute::Update, update},
      {"an append", TRoute::Append,
       {{"tableId", kTable1}, {"requestId", "one-key"}, {"items", {Line("m-cake", "Cake", 5000, 1)}}}},
      {"an append of the same lines", TRoute::Append, create},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSent refused = Send(c.Route, c.Body, kToken1, orderId);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Status, 422);
    EXPECT_EQ(refused.Answer, json({{"ok", false}, {"err", "request_key_reused"}}));
    EXPECT_EQ(StoredLines(), "Coffee:1");
    EXPECT_EQ(Revision(), "1");
    EXPECT_EQ(StoredLines(kTable2), "") << "that table gets no order";
  }
  const TSent same = SendText(TRoute::Create, std::string(R"({ "items" : [ { "quantity": 1, "unitPrice": 4000,)") +
                                                  R"( "menuName": "Coffee", "menuId": "m-coffee" } ],)" +
                                                  R"( "requestId": "one-key", "tableId": ")" + kTable1 + R"(" })");
  EXPECT_EQ(same.Status, 201);
  EXPECT_EQ(same.Answer, created.Answer) << "the same send, written otherwise";

  const json text{{"tableId", kTable3}, {"requestId", "12345"}, {"items", {Line("m-cake", "Cake", 5000, 1)}}};
  ASSERT_EQ(Send(TRoute::Create, text).Status, 201);
  for (const json& key : {json(12345), json(12345.0), json(true)}) {
    json number = text;
    number["requestId"] = key;
    const TSent refused = Send(TRoute::Create, number);
    EXPECT_EQ(refused.Status, 400) << key.dump() << " " << refused.Answer.dump();
    EXPECT_EQ(refused.Answer.value("err", ""), "invalid_request") << key.dump();
    number["tableId"] = "local-hall-table-4";
    EXPECT_EQ(Send(TRoute::Create, number).Status, 400) << key.dump();
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 2);
  EXPECT_EQ(KeysOf(kSub1), 2);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1; ADD Cake x1") << "only what was stored, once";
}

// Two sends of one key under way at once: both pass their checks on the
// revision before either stored; the second, once in its write, finds the
// first's key there. A copy of the send is answered with the first's order
// instead of a conflict; another body with the key is refused.
TEST_F(HubRepeatedSendTest, TwoSendsOfOneKeyAtOnceStoreTheFirstOnceAndAnswerTheSecondByItsBody) {
  struct TCase {
    const char* Name;
    const char* Table;
    bool Copy;
  };
  int keys = 0;
  for (const TCase& c : {TCase{"a copy", kTable1, true}, TCase{"another body", kTable2, false}}) {
    SCOPED_TRACE(c.Name);
    const json first = CreateOrder(c.Table, {Line("m-coffee", "Coffee", 4000, 1)});
    THubUiTurns::ResetForTests();
    std::future<TSent> held, second;
    THeldFirstStore hold;
    json body{{"tableId", c.Table}, {"expectedRevision", first["revision"]},
              {"requestId", std::string("one-send-") + c.Table}, {"items", ItemsOf(first)}};
    body["items"].push_back(Line("m-cake", "Cake", 5000, 1));
    json other = body;
    other["items"].back() = Line("m-coffee", "Coffee", 4000, 2);
    auto send = [&](const json& b) {
      return std::async(std::launch::async, [this, b, id = first["tableOrderId"].get<std::string>()] {
        TSent s;
        std::string error, answer;
        s.Ok = TLocalHubApiClient::UpdateTableOrder(BaseUrl(), kToken1, id, b.dump(), error, s.Status, answer);
        s.Answer = json::parse(answer, nullptr, false);
        return s;
      });
    };
    held = send(body);
    ASSERT_TRUE(dispatcher_->ServeUntil([&] { return hold.Stores() == 1; }));
    const uint64_t turnsOfTheFirst = THubUiTurns::CountsForTests().Begun;
    second = send(c.Copy ? body : other);
    ASSERT_TRUE(dispatcher_->ServeUntil([&] {
      const THubUiTurns::TCounts n = THubUiTurns::CountsForTests();
      return n.Begun == turnsOfTheFirst + 2 && n.Queued == 0 && n.Waiting == 0;
    }));
    hold.Release();
    ASSERT_TRUE(dispatcher_->ServeUntil([&] {
      return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
             second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const TSent a = held.get();
    const TSent b = second.get();
    EXPECT_EQ(a.Status, 200) << a.Answer.dump();
    EXPECT_EQ(a.Answer.value("revision", 0), 2);
    if (c.Copy) {
      EXPECT_EQ(b.Status, 200) << b.Answer.dump();
      EXPECT_EQ(b.Answer, a.Answer);
    } else {
      EXPECT_EQ(b.Status, 422) << b.Answer.dump();
      EXPECT_EQ(b.Answer, json({{"ok", false}, {"err", "request_key_reused"}}));
    }
    EXPECT_EQ(hold.Stores(), 1) << "the second wrote nothing";
    EXPECT_EQ(StoredLines(c.Table), "Coffee:1;Cake:1");
    EXPECT_EQ(Revision(c.Table), "2");
    EXPECT_EQ(KeysOf(kSub1), ++keys);
  }
}

}  // namespace
}  // namespace varnel::test
