// The hub on 127.0.0.1 called by real clients at once: the program's libcurl
// client, Python's http.client and curl. Routes, tokens, paths, locks and
// the lifecycle: start, a second start, stop with a request waiting.
#include "hub/server/HubServerTestSupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubUiTurns.h"
#include "support/HttpLib.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr const char* kTable3 = "local-hall-table-3";

// Waits, without serving it, until a request is waiting for the UI thread.
bool WaitForPendingCall(TTestUiDispatcher& dispatcher) {
  for (int i = 0; i < 6000 && dispatcher.PendingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return dispatcher.PendingCount() > 0;
}

class HubServerTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TServerSessionService::SaveSession("srv-token", "store-77", "Store 77", "0001");
  }
  static std::string Keys(const ojson& o) {
    std::string names;
    for (auto it = o.begin(); it != o.end(); ++it) names += it.key() + ",";
    return names;
  }
};

struct TRouteCase {
  const char* Name;
  THubCall Call;
  int Status;
  std::function<void(const ojson& answer)> Check;
};

TEST_F(HubServerTest, EveryRouteAnswersThreeRealClientsAtOnce) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  const std::string orderId = order["tableOrderId"];
  TLocalHubSubTableGuard::MarkDutchPayActive(kTable2);
  StartHub();
  const std::string terminalId = TMultiPosSettingsService::GetTerminalId();
  const auto tok = Bearer(kToken1);
  auto err = [](const char* code) {
    return [code](const ojson& a) { EXPECT_EQ(a, ojson({{"ok", false}, {"err", code}})); };
  };
  auto session = [&](const ojson& a) {
    EXPECT_EQ(a, ojson({{"ok", true},
                       {"role", "main"},
                       {"storeId", "store-77"},
                       {"storeName", "Store 77"},
                       {"terminalId", terminalId},
                       {"hubPort", port_},
                       {"graceState", "ok"},
                       {"writeAllowed", true}}));
  };
  std::string upper = kToken1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<TRouteCase> cases = {
      {"health without a token", {"GET", "/hub/v1/health", {}, ""}, 200,
       [&](const ojson& a) {
         EXPECT_EQ(Keys(a), "ok,role,hubPort,");
         EXPECT_EQ(a["hubPort"], port_);
       }},
      {"health with a token", {"GET", "/hub/v1/health", {tok}, ""}, 200,
       [&](const ojson& a) {
         EXPECT_EQ(Keys(a), "ok,role,hubPort,storeId,terminalId,");
         EXPECT_EQ(a["storeId"], "store-77");
         EXPECT_EQ(a["terminalId"], terminalId);
       }},
      {"Bearer token", {"GET", "/hub/v1/session", {tok}, ""}, 200, session},
      {"bearer in lower case", {"POST", "/hub/v1/session", {{"Authorization", std::string("bearer ") + kToken1}}, ""},
       200, session},
      {"X-Hub-Token", {"GET", "/hub/v1/session", {{"X-Hub-Token", kToken1}}, ""}, 200, session},
      {"bare Authorization", {"GET", "/hub/v1/session", {{"Authorization", std::string("  ") + kToken1}}, ""}, 200,
       session},
      {"token in another case", {"GET", "/hub/v1/session", {Bearer(upper)}, ""}, 401, err("unauthorized")},
      {"pairing token is no hub token", {"GET", "/hub/v1/session", {Bearer("srv-token")}, ""}, 401,
       err("unauthorized")},
      {"no token", {"GET", "/hub/v1/tables", {}, ""}, 401, err("unauthorized")},
      {"no token on a lock", {"POST", "/hub/v1/tables/" + std::string(kTable1) + "/edit-lock", {}, "{}"}, 401,
       err("unauthorized")},
      {"tables in upper case with a slash", {"GET", "/HUB/V1/TABLES/", {tok}, ""}, 200,
       [](const ojson& a) {
         EXPECT_EQ(a["ok"], true);
         EXPECT_EQ(a["tables"].size(), 4u);
       }},
      {"DELETE tables", {"DELETE", "/hub/v1/tables", {tok}, ""}, 404, err("not_found")},
      {"GET table-orders", {"GET", "/hub/v1/table-orders", {tok}, ""}, 404, err("not_found")},
      {"unknown path", {"GET", "/hub/v1/nothing?x=1", {tok}, ""}, 404, err("not_found")},
      {"PUT on a lock", {"PUT", "/hub/v1/tables/local-hall-table-3/edit-lock", {tok}, "{}"}, 405,
       err("method_not_allowed")},
      {"lock on a dutch-pay table", {"POST", "/hub/v1/tables/" + std::string(kTable2) + "/edit-lock", {tok}, "{}"},
       403, err("dutch_pay_active")},
      {"release on a dutch-pay table", {"DELETE", "/hub/v1/tables/" + std::string(kTable2) + "/edit-lock", {tok}, ""},
       200, [](const ojson& a) { EXPECT_EQ(a, ojson({{"ok", true}, {"released", true}})); }},
      {"lock without a table id", {"POST", "/hub/v1/tables//edit-lock", {tok}, "{}"}, 400, err("tableId_required")},
      {"order lock without ids", {"POST", "/hub/v1/table-orders//edit-lock", {tok}, "{}"}, 404, err("not_found")},
      {"lock body that is not JSON", {"POST", "/hub/v1/tables/local-hall-table-4/edit-lock", {tok}, "{oops"}, 400,
       err("invalid_json")},
      {"cancel", {"POST", "/hub/v1/table-orders/" + orderId + "/cancel", {tok}, "{}"}, 403,
       err("cancel_forbidden_main_only")},
      {"order id read in lower case", {"GET", "/hub/v1/table-orders/" + UpperAscii(orderId), {tok}, ""}, 200,
       [&](const ojson& a) {
         EXPECT_EQ(a["tableOrderId"], orderId);
         EXPECT_EQ(a["ok"], true);
       }},
      {"changelog", {"GET", "/hub/v1/changelog?since=", {tok}, ""}, 200,
       [](const ojson& a) { EXPECT_EQ(a["changes"].size(), 1u); }},
      {"interim bill summary", {"GET", "/hub/v1/table-orders/" + orderId + "/interim-bill", {tok}, ""}, 200,
       [](const ojson& a) {
         EXPECT_EQ(a["tableName"], "1");
         EXPECT_EQ(a["totalAmount"], "4000");
         EXPECT_EQ(a["priorPayments"], ojson::array());
       }},
      {"interim bill of no order", {"GET", "/hub/v1/table-orders/none/interim-bill", {tok}, ""}, 404,
       err("order_not_active")},
      {"interim bill body that is not JSON", {"POST", "/hub/v1/table-orders/" + orderId + "/interim-bill", {tok}, "]"},
       400, err("invalid_json")},
      {"interim bill without a request id", {"POST", "/hub/v1/table-orders/" + orderId + "/interim-bill", {tok}, "{}"},
       400, [](const ojson& a) {
         EXPECT_EQ(a.value("code", ""), "invalid_request");
         EXPECT_EQ(a.value("ok", true), false) << "a refusal says so";
         EXPECT_EQ(a.value("err", ""), "invalid_request");
       }},
      {"write body that is not JSON", {"POST", "/hub/v1/table-orders", {tok}, "{\"items\": ["}, 400,
       err("invalid_json")},
  };

  // Each client takes every third case; the three run at once.
  const THubClientKind kinds[] = {THubClientKind::Libcurl, THubClientKind::Python, THubClientKind::Curl};
  std::vector<std::pair<size_t, THubAnswer>> answers = OnWorker([&] {
    std::vector<std::future<std::vector<std::pair<size_t, THubAnswer>>>> runs;
    for (int k = 0; k < 3; ++k)
      runs.push_back(std::async(std::launch::async, [&, k] {
        std::vector<std::pair<size_t, THubAnswer>> mine;
        for (size_t i = k; i < cases.size(); i += 3) mine.emplace_back(i, CallHub(kinds[k], port_, cases[i].Call));
        return mine;
      }));
    std::vector<std::pair<size_t, THubAnswer>> all;
    for (auto& r : runs)
      for (auto& a : r.get()) all.push_back(std::move(a));
    return all;
  });
  ASSERT_EQ(answers.size(), cases.size());
  for (const auto& [i, a] : answers) {
    SCOPED_TRACE(std::string(cases[i].Name) + " by " + ClientName(kinds[i % 3]));
    ASSERT_TRUE(a.Error.empty() || a.Status > 0) << a.Error;
    EXPECT_EQ(a.Status, cases[i].Status) << a.Body;
    const ojson body = ojson::parse(a.Body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << a.Body;
    cases[i].Check(body);
  }
  EXPECT_FALSE(TLocalHubEditLockService::LockInfoJson(TLocalHubEditLockService::TableKey(kTable2)))
      << "the refused lock left the lock table alone";
  TMultiPosSubPresence presence;
  ASSERT_TRUE(TLocalHubSubPresenceService::FindByTerminalId(kSub1, presence));
  EXPECT_EQ(presence.TerminalName, "Sub One");
  EXPECT_EQ(presence.RemoteAddress, "127.0.0.1");
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 1) << "refused tokens left no trace";
}

TEST_F(HubServerTest, WritesThroughTheClientTakeTheDevicesTerminalAndPrintAfterTheAnswer) {
  StartHub();
  std::string error, answer;
  int status = 0;
  // The body names another terminal; the lock and the write belong to the token's device.
  json body{{"terminalId", kSub2}, {"tableId", kTable1}, {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
  ASSERT_TRUE(OnWorker([&] {
    return TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
  })) << error;
  EXPECT_EQ(status, 201);
  const json created = json::parse(answer);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2");

  // Sub two holds the table; sub one's update is refused although its body claims to be sub two.
  ASSERT_TRUE(OnWorker([&] {
    return TLocalHubApiClient::AcquireTableEditLock(BaseUrl(), kToken2, kTable1,
                                                    json({{"terminalId", kSub1}}).dump(), error, status, answer);
  })) << error;
  EXPECT_EQ(json::parse(answer)["ownerTerminalId"], kSub2);
  json update{{"terminalId", kSub2},
              {"tableId", kTable1},
              {"expectedRevision", 1},
              {"items", ItemsOf(created)}};
  update["items"].push_back(Line("m-cake", "Cake", 5000, 1));
  EXPECT_FALSE(OnWorker([&] {
    return TLocalHubApiClient::UpdateTableOrder(BaseUrl(), kToken1, created["tableOrderId"], update.dump(), error,
                                                status, answer);
  }));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(json::parse(answer)["err"], "edit_lock_held");
  EXPECT_EQ(error, "Hub 호출 실패 HTTP 409");
  EXPECT_EQ(StoredLines(), "Coffee:2");

  // The owner writes; a PATCH whose body carries its own order id keeps it.
  update.erase("tableId");
  THubCall patch{"PATCH", "/hub/v1/table-orders/not-this-one", {Bearer(kToken2)}, ""};
  update["tableOrderId"] = created["tableOrderId"];
  patch.Body = update.dump();
  const THubAnswer patched = OnWorker([&] { return CallWithCurl(port_, patch); });
  EXPECT_EQ(patched.Status, 200) << patched.Body;
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2; ADD Cake x1");
}

// A write is stored on a connection of its own, off the UI thread; inside
// that write it still draws the next free display number when another order
// took the one it drew, and two saves on one revision still end in one
// stored and one conflict.
TEST_F(HubServerTest, AWriteStoredOffTheUiThreadSkipsATakenNumberAndMeetsAConflictAsBefore) {
  StartHub();
  std::string error, answer;
  int status = 0;
  auto create = [&](const char* tableId) {
    const json body{{"terminalId", kSub1}, {"tableId", tableId}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
    EXPECT_TRUE(OnWorker([&] {
      return TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
    })) << error;
    EXPECT_EQ(status, 201) << answer;
    return json::parse(answer, nullptr, false);
  };
  auto displayNo = [](const json& order) {
    return Column("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", order.value("orderId", "")}});
  };
  const json first = create(kTable1);
  const std::string drawn = displayNo(first);
  ASSERT_GE(drawn.size(), 4u);
  auto numbered = [&](int sequence) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04d", sequence);
    return drawn.substr(0, drawn.size() - 4) + tail;
  };
  const int sequence = std::stoi(drawn.substr(drawn.size() - 4));
  // Taken by an order the day's count does not see (another terminal's, restored).
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, display_order_no) VALUES ('taken', :s, 'x', :no)",
       {{"s", kStore}, {"no", numbered(sequence + 1)}});
  EXPECT_EQ(displayNo(create(kTable2)), numbered(sequence + 2));
  EXPECT_TRUE(DiagIncidentBus::PendingIncidents().empty()) << "a skipped number is no failure";

  // Two saves on the revision they both read: one is stored, the other is told of the conflict.
  json update{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", first["revision"]},
              {"items", ItemsOf(first)}};
  update["items"].push_back(Line("m-cake", "Cake", 5000, 1));
  const std::string id = first["tableOrderId"];
  std::vector<int> statuses = OnWorker([&] {
    auto save = [&] {
      std::string e, a;
      int st = 0;
      TLocalHubApiClient::UpdateTableOrder(BaseUrl(), kToken1, id, update.dump(), e, st, a);
      return st;
    };
    auto one = std::async(std::launch::async, save);
    auto two = std::async(std::launch::async, save);
    return std::vector<int>{one.get(), two.get()};
  });
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 409}));
  EXPECT_EQ(StoredLines(), "Coffee:1;Cake:1");
}

// The second of two saves on one revision reaches its write only after the
// first has stored its order and before it has committed: both passed the
// checks of their UI turns on the same revision, so only the check inside
// the write is left to refuse the second.
TEST_F(HubServerTest, ASecondSaveOnTheSameRevisionIsRefusedInsideItsWrite) {
  const json first = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  StartHub();
  THubUiTurns::ResetForTests();
  std::future<std::pair<int, json>> held, second;
  // However the test ends, the first save goes on before the futures wait.
  THeldFirstStore hold;
  auto save = [&](const json& added) {
    json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", first["revision"]},
              {"items", ItemsOf(first)}};
    body["items"].push_back(added);
    return std::async(std::launch::async, [this, body, id = first["tableOrderId"].get<std::string>()] {
      std::string error, answer;
      int status = 0;
      TLocalHubApiClient::UpdateTableOrder(BaseUrl(), kToken1, id, body.dump(), error, status, answer);
      return std::make_pair(status, json::parse(answer, nullptr, false));
    });
  };
  held = save(Line("m-cake", "Cake", 5000, 1));
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return hold.Stores() == 1; }));
  const uint64_t turnsOfTheFirst = THubUiTurns::CountsForTests().Begun;
  second = save(Line("m-coffee", "Coffee", 4000, 2));
  // Its read and its begin, on the revision the first has not committed yet.
  ASSERT_TRUE(dispatcher_->ServeUntil([&] {
    const THubUiTurns::TCounts c = THubUiTurns::CountsForTests();
    return c.Begun == turnsOfTheFirst + 2 && c.Queued == 0 && c.Waiting == 0;
  }));
  EXPECT_EQ(hold.Stores(), 1) << "the second save stored while the first held its write";
  hold.Release();
  ASSERT_TRUE(dispatcher_->ServeUntil([&] {
    return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  const auto [firstStatus, firstAnswer] = held.get();
  const auto [secondStatus, secondAnswer] = second.get();
  EXPECT_EQ(firstStatus, 200);
  EXPECT_EQ(secondStatus, 409);
  EXPECT_EQ(secondAnswer.value("err", ""), "revision_conflict");
  EXPECT_EQ(secondAnswer.value("revision", 0), 2) << "the answer carries the order the first save stored";
  EXPECT_EQ(StoredLines(), "Coffee:1;Cake:1");
  EXPECT_EQ(Revision(), "2");
  EXPECT_EQ(Count("SELECT SUM(quantity) FROM order_items WHERE order_id = :o",
                  {{"o", first["orderId"].get<std::string>()}}),
            2)
      << "the sale order holds the first save's lines, and only them";
}

TEST_F(HubServerTest, AnInterimBillThatWaitedTooLongForTheUiThreadExpires) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  StartHub();
  const std::string path = "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>() + "/interim-bill";
  THubCall call{"POST", path, {Bearer(kToken1)}, json({{"requestId", "req-1"}}).dump()};
  auto pending = std::async(std::launch::async, [&] { return CallWithPython(port_, call); });
  // The UI thread is busy for 10.5 s on the program's clock before it serves the request.
  ASSERT_TRUE(WaitForPendingCall(*dispatcher_));
  clock_.AdvanceMs(10500);
  dispatcher_->ServeUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          60000);
  const THubAnswer a = pending.get();
  EXPECT_EQ(a.Status, 200) << a.Body;
  const json answer = json::parse(a.Body);
  EXPECT_EQ(answer["code"], "expired");
  EXPECT_EQ(answer["printed"], false);
  // A fresh request is not expired; it has no printer to go to.
  call.Body = json({{"requestId", "req-2"}}).dump();
  const THubAnswer fresh = OnWorker([&] { return CallWithPython(port_, call); });
  EXPECT_EQ(json::parse(fresh.Body)["code"], "printer_not_configured");
  // The repeated request id is answered from its record.
  call.Body = json({{"requestId", "req-1"}}).dump();
  EXPECT_EQ(json::parse(OnWorker([&] { return CallWithPython(port_, call); }).Body)["code"], "expired");
}

TEST_F(HubServerTest, StopAnswersAWaitingRequestAndEndsWithinItsBudget) {
  StartHub();
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(TLocalHubHttpServer::ActivePort(), port_);
  nlohmann::ordered_json lock;
  int status = 0;
  TLocalHubEditLockService::AcquireTableLocks(kTable3, "", kSub1, "Sub One", lock, status);
  // An idle keep-alive connection and a request waiting for the UI thread.
  auto waiting = std::async(std::launch::async, [&] {
    return CallWithLibcurl(port_, THubCall{"GET", "/hub/v1/tables", {Bearer(kToken1)}, ""});
  });
  ASSERT_TRUE(WaitForPendingCall(*dispatcher_));
  // The UI thread is busy; health and the locks are answered from memory meanwhile.
  int notices = 0;
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++notices; });
  EXPECT_EQ(CallWithCurl(port_, THubCall{"GET", "/hub/v1/health", {}, ""}).Status, 200);
  const THubAnswer locked = CallWithPython(
      port_, THubCall{"POST", "/hub/v1/tables/" + std::string(kTable1) + "/edit-lock", {Bearer(kToken2)}, "{}"});
  EXPECT_EQ(locked.Status, 200) << locked.Body;
  EXPECT_EQ(json::parse(locked.Body)["ownerTerminalName"], "Sub Two");
  EXPECT_EQ(dispatcher_->PendingCount(), 2u) << "the lock's tables-changed notice waits for the UI thread too";
  const auto begin = std::chrono::steady_clock::now();
  TLocalHubHttpServer::Stop();
  const auto took = std::chrono::steady_clock::now() - begin;
  const THubAnswer a = waiting.get();
  EXPECT_EQ(a.Status, 503);
  EXPECT_EQ(a.Body, R"({"ok":false,"err":"hub_stopping"})");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), TLocalHubHttpServer::kStopBudgetMs);
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(TLocalHubHttpServer::ActivePort(), 0);
  EXPECT_FALSE(TLocalHubEditLockService::LockInfoJson(TLocalHubEditLockService::TableKey(kTable3)))
      << "a completed stop clears every lock";
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 0);
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "No sub connected");
  EXPECT_EQ(notices, 1);
  TLocalHubHealthResult health;
  TLocalHubApiClient::Health(BaseUrl(), health);
  EXPECT_EQ(health.HttpStatus, 0) << "nothing listens any more";
}

TEST_F(HubServerTest, StartingTwiceKeepsTheListenerAndOtherRolesOrTakenPortsRefuse) {
  StartHub();
  TLocalHubHealthResult health;
  OnWorker([&] { TLocalHubApiClient::Health(BaseUrl(), health); });
  EXPECT_TRUE(health.Ok);
  EXPECT_EQ(health.HubPort, port_);
  std::string error;
  EXPECT_TRUE(TLocalHubHttpServer::Start(error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(TLocalHubHttpServer::ActivePort(), port_);
  EXPECT_EQ(ReadLog().find("LocalHubHttpServer.Stop: begin", ReadLog().find("started on port")), std::string::npos)
      << "a second start does not restart the listener";

  // The coordinator's stop stops the hub.
  TMultiPosCoordinator::Shutdown();
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());

  // Another program holds the port.
  httplib::Server other;
  const int taken = other.bind_to_any_port("0.0.0.0");
  std::thread otherThread([&] { other.listen_after_bind(); });
  TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(taken));
  EXPECT_FALSE(TLocalHubHttpServer::Start(error));
  EXPECT_EQ(error, "Hub 포트 " + std::to_string(taken) +
                       "을(를) 열 수 없습니다. 이미 다른 Varnel AI가 실행 중이거나 이전 Hub가 포트를 잡고 있을 수 "
                       "있습니다.\r\n\r\nVarnel AI를 모두 종료한 뒤 하나만 다시 실행해 주세요. (작업 관리자에서 "
                       "varnel.ai.exe 확인)");
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  other.stop();
  otherThread.join();

  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  EXPECT_FALSE(TLocalHubHttpServer::Start(error));
  EXPECT_EQ(error, "메인 POS 역할에서만 Hub를 시작할 수 있습니다.");
  EXPECT_EQ(TLocalHubHttpServer::BuildStartErrorText("", 9), "Hub 포트 9 기동에 실패했습니다.");
  EXPECT_EQ(TLocalHubHttpServer::BuildStartErrorText("Hub listen did not become active on port 9", 9),
            "Hub listen did not become active on port 9");
}

}  // namespace
}  // namespace varnel::test
