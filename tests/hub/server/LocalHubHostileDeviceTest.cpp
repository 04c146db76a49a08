// One hostile device on the store's network against the real hub: it keeps
// every connection it may open busy with a request the hub would wait on,
// writes for tables the store does not have, provokes a fault on every
// write, and sends bodies that are not JSON. Another terminal is served
// meanwhile; what is refused writes nothing and queues no incident.
#include "hub/server/HubServerTestSupport.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "core/AppLog.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/HubRawHttp.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

const std::string kAuth = std::string("Authorization: Bearer ") + kToken1;

std::string Head(const std::string& method, const std::string& path, const std::vector<std::string>& headers) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) r += h + "\r\n";
  return r + "\r\n";
}

class HubHostileDeviceTest : public HubTest {
 protected:
  // One table list for the other terminal, from 127.0.0.1.
  THubAnswer OtherTerminalReadsTheTables() {
    return RawExchange(port_, RawRequest("GET", "/hub/v1/tables", {Bearer(kToken2)}, ""));
  }
  size_t IncidentCount() {
    dispatcher_->RunPending();
    return DiagIncidentBus::PendingIncidents().size();
  }
};

TEST_F(HubHostileDeviceTest, ADeviceHoldingEveryConnectionItMayOpenLeavesTheOtherTerminalsServed) {
  StartHub();
  const THubHttpLimits limits;
  ASSERT_LT(limits.MaxReadersPerAddress, limits.ReaderThreads);
  const int connections = static_cast<int>(limits.MaxConnectionsPerDevice);
  ASSERT_LE(limits.MaxConnectionsPerDevice, limits.MaxUnauthenticatedPerAddress);
  struct TCase {
    const char* name;
    std::string request;
    const char* seen;  // an answer the device gets meanwhile
    bool refusedAtOnce;
  };
  const std::vector<TCase> cases{
      // Each would hold a reader until the request's deadline.
      {"a whole head, then a body that never comes",
       Head("POST", "/hub/v1/table-orders", {kAuth, "Content-Length: 100"}) + "{\"terminalId\":", "503 \"hub_busy\"", false},
      {"a chunked head, then no chunk",
       Head("POST", "/hub/v1/table-orders", {kAuth, "Transfer-Encoding: chunked"}), "503 \"hub_busy\"", false},
      // Refused as it is announced, not waited on until the deadline.
      {"a chunk size no body within the limit has",
       Head("POST", "/hub/v1/table-orders", {kAuth, "Transfer-Encoding: chunked"}) + "7fffffffffffffff\r\n",
       "413 \"payload_too_large\"", true},
      {"chunk sizes that together pass the limit",
       Head("POST", "/hub/v1/table-orders", {kAuth, "Transfer-Encoding: chunked"}) + "1\r\n{\r\n100000\r\n",
       "413 \"payload_too_large\"", true},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (size_t n = 0; n < cases.size(); ++n) {
    const TCase& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string source = OwnLoopbackAddress(5, static_cast<int>(1 + n));
    THoldingDevice device(source.c_str(), port_, c.request, connections);
    // Every connection it holds has been answered once at least, or waited
    // for its deadline, and the answer looked for has come (on a loaded
    // machine the first answers may all be of the connections that got a reader).
    ASSERT_TRUE(dispatcher_->ServeUntil(
        [&] { return device.AnswerCount() >= connections && device.Answers().count(c.seen) > 0; }, 60000));
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      const THubAnswer a = OnWorker([&] { return OtherTerminalReadsTheTables(); });
      EXPECT_EQ(a.Status, 200) << a.Body << a.Error;
    }
    const auto answers = device.Answers();
    std::string seen;
    for (const auto& [answer, count] : answers) seen += answer + " x" + std::to_string(count) + "; ";
    EXPECT_GT(answers.count(c.seen), 0u) << seen;
    if (c.refusedAtOnce) {
      EXPECT_EQ(answers.count("408 \"request_timeout\""), 0u) << "a refused chunk size is never waited on: " << seen;
    }
  }
  dispatcher_->RunPending();
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
}

TEST_F(HubHostileDeviceTest, WritesForATableTheStoreDoesNotHaveAreRefusedWithTheHubsCodeAndQueueNoIncident) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  StartHub();
  const json line = Line("m-cake", "Cake", 5000, 1);
  struct TCase {
    const char* name;
    std::string method;
    std::string path;
    json body;
    int status;
    const char* err;
  };
  const std::vector<TCase> cases{
      {"a new order", "POST", "/hub/v1/table-orders",
       {{"terminalId", kSub1}, {"tableId", "no-such-table"}, {"items", json::array({line})}}, 404, "table_not_found"},
      {"an update", "PATCH", "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>(),
       {{"terminalId", kSub1}, {"tableId", "no-such-table"}, {"expectedRevision", 1}, {"items", json::array({line})}},
       404, "not_found"},
      {"an append naming the table", "POST", "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>() + "/append",
       {{"terminalId", kSub1}, {"tableId", "no-such-table"}, {"items", json::array({line})}}, 404, "not_found"},
      {"an append whose path is no table", "POST", "/hub/v1/table-orders/no-such-table/append",
       {{"terminalId", kSub1}, {"items", json::array({line})}}, 400, "tableId_required"},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What 500 such requests did: 500 failures of the database and as many incidents.
    for (int i = 0; i < 50; ++i) {
      const THubAnswer a = OnWorker(
          [&] { return CallWithLibcurl(port_, THubCall{c.method, c.path, {Bearer(kToken1)}, c.body.dump()}); });
      ASSERT_EQ(a.Status, c.status) << a.Body;
      ASSERT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", c.err}}));
    }
  }
  EXPECT_EQ(IncidentCount(), 0u);
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
  EXPECT_EQ(ReadLog().find("FOREIGN KEY"), std::string::npos) << "the write never reached the database";
}

TEST_F(HubHostileDeviceTest, AFaultOnEveryWriteRecordsABoundedNumberOfIncidents) {
  StartHub();
  Exec("CREATE TRIGGER refuse_table_orders BEFORE INSERT ON table_orders BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string body =
      json{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", json::array({Line("m-coffee", "Coffee", 4000, 1)})}}
          .dump();
  auto writeOnce = [&] {
    const THubAnswer a = OnWorker(
        [&] { return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, body}); });
    EXPECT_EQ(a.Status, 500) << a.Body;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "internal_error"}}));
  };
  const size_t limit = DiagIncidentBus::kMaxIncidentsPerKindPerWindow;
  for (size_t i = 0; i < limit + 25; ++i) writeOnce();
  EXPECT_EQ(IncidentCount(), limit);
  // The next window records one again, and says how many were left out.
  clock_.AdvanceMs(static_cast<int64_t>(DiagIncidentBus::kIncidentKindWindowMs));
  writeOnce();
  const auto incidents = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(incidents.size(), limit + 1);
  EXPECT_EQ(incidents.back().ErrorCode, "save_table_order");
  EXPECT_NE(incidents.back().Message.find("(25 more of this kind were not recorded)"), std::string::npos)
      << incidents.back().Message;
  // Window after window until as many are stored unsent as one kind may
  // hold; then the stored ones hold the kind back.
  const size_t most = DiagIncidentBus::kMaxUnsentIncidentsPerKind;
  for (int window = 0; window < 10 && IncidentCount() < most; ++window) {
    clock_.AdvanceMs(static_cast<int64_t>(DiagIncidentBus::kIncidentKindWindowMs));
    for (size_t i = 0; i < limit; ++i) writeOnce();
  }
  ASSERT_EQ(IncidentCount(), most);
  clock_.AdvanceMs(static_cast<int64_t>(DiagIncidentBus::kIncidentKindWindowMs));
  for (size_t i = 0; i < limit; ++i) writeOnce();
  EXPECT_EQ(IncidentCount(), most);
  EXPECT_EQ(TDiagIncidentUploadService::ListStored().size(), most) << "stored, not waiting in memory";
  Exec("DROP TRIGGER refuse_table_orders");
}

// Lock ids are checked as every route checks ids: what no table, order or
// terminal is called is refused with nothing locked, nothing recorded and a
// bounded, escaped line in the log, on both lock paths.
TEST_F(HubHostileDeviceTest, LockIdsThatAreNoRecordIdsAreRefusedAndNeitherFloodNorForgeTheLog) {
  StartHub();
  const std::string forged = "2019-01-01 06:00:00.000 LocalHubHttpServer: FORGED";
  const std::string megabyte(1000000, 'x');
  struct TCase {
    const char* name;
    std::string method;
    std::string path;
    json body;
  };
  auto lock = [](const std::string& pathId, json body = json::object()) {
    return TCase{"", "POST", "/hub/v1/tables/" + pathId + "/edit-lock", std::move(body)};
  };
  // The first refusal of a kind is the one written in its window.
  std::vector<TCase> cases{
      lock("t%0A2019-01-01%2006:00:00.000%20LocalHubHttpServer:%20FORGED"),
      lock(std::string(5000, 't')),
      lock("t%0D%0A2019-01-01%2006:00:00.000%20LocalHubHttpServer:%20FORGED"),
      lock("t%07bell"),
      lock("t%1B%5B2J"),
      lock("t%E2%80%AE1"),
      lock(kTable1, {{"tableOrderId", megabyte}}),
      lock(kTable1, {{"tableOrderId", "o\n" + forged}}),
      lock(kTable1, {{"terminalName", "Sub\n" + forged}}),
      lock(kTable1, {{"terminalName", std::string(81, 'n')}}),
      lock(kTable1, {{"terminalId", "sub\u202E1"}}),
      lock(kTable1, {{"tableOrderId", json::array({"o-1"})}}),
      TCase{"", "DELETE", "/hub/v1/tables/t%0A" + std::string(3000, 'x') + "/edit-lock", json::object()},
      TCase{"", "POST", "/hub/v1/table-orders/o%E2%80%AE1/edit-lock", {{"tableId", kTable1}}},
      TCase{"", "POST", "/hub/v1/table-orders/o-1/edit-lock", {{"tableId", "t\n" + forged}}},
  };
  // Without an id in the path the UI thread serves them (and records the
  // caller first, as every route there does): the same check.
  const std::vector<TCase> uiThreadCases{
      TCase{"", "POST", "/hub/v1/tables//edit-lock", {{"tableOrderId", megabyte}}},
      TCase{"", "POST", "/hub/v1/table-orders//edit-lock", {{"tableId", "t\u0007" + std::string(5000, 'x')}}},
  };
  const size_t logBefore = ReadLog().size();
  auto refused = [&](const TCase& c) {
    SCOPED_TRACE(c.method + " " + c.path.substr(0, 60) + " " + c.body.dump().substr(0, 60));
    const THubAnswer a = OnWorker(
        [&] { return CallWithLibcurl(port_, THubCall{c.method, c.path, {Bearer(kToken1)}, c.body.dump()}); });
    EXPECT_EQ(a.Status, 400) << a.Body << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "invalid_request"}})) << a.Body;
  };
  for (const TCase& c : cases) refused(c);
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 0) << "a refused lock records no presence";
  for (const TCase& c : uiThreadCases) refused(c);
  dispatcher_->RunPending();
  EXPECT_FALSE(TLocalHubEditLockService::LockInfoJson(TLocalHubEditLockService::TableKey(kTable1)));
  const std::string log = ReadLog();
  for (const std::string& line : SplitLines(log)) EXPECT_NE(line.rfind("2019-01-01", 0), 0u) << line;
  // Paths are read in lower case.
  EXPECT_NE(log.find("\\n2019-01-01 06:00:00.000 localhubhttpserver: forged"), std::string::npos)
      << "the value was logged, escaped";
  EXPECT_LT(log.size() - logBefore, 64u * 1024) << "seventeen refusals, not megabytes";
  // A lock of the store's ids is taken as before.
  const THubAnswer taken = OnWorker([&] {
    return CallWithLibcurl(port_, THubCall{"POST", std::string("/hub/v1/tables/") + kTable1 + "/edit-lock",
                                           {Bearer(kToken1)}, json{{"tableOrderId", "o-1"}}.dump()});
  });
  EXPECT_EQ(taken.Status, 200) << taken.Body;
}

// An approved device that sends refused requests as fast as it can writes
// one line a window for them, then their count: never a line each.
TEST_F(HubHostileDeviceTest, RefusedRequestsWithoutEndAreLoggedOnceAWindowWithTheirCount) {
  StartHub();
  const size_t logBefore = ReadLog().size();
  constexpr int kRefused = 500;
  for (int i = 0; i < kRefused; ++i) {
    const THubAnswer a = OnWorker([&] {
      return RawExchange(port_, RawRequest("POST", "/hub/v1/table-orders", {Bearer(kToken1)},
                                           "{\"items\": [" + std::to_string(i)));
    });
    ASSERT_EQ(a.Status, 400) << i << a.Body << a.Error;
  }
  const std::string during = ReadLog().substr(logBefore);
  size_t written = 0;
  for (const std::string& line : SplitLines(during))
    if (line.find("invalid_json") != std::string::npos || line.find("parse") != std::string::npos) ++written;
  EXPECT_LE(written, 2u) << during.substr(0, 2000);
  EXPECT_LT(during.size(), 8u * 1024) << "five hundred refusals, a line or two";
  // The count is written when the window is over, here at the stop.
  CloseLogStream();
  const std::string after = ReadLog().substr(logBefore);
  EXPECT_NE(after.find(" invalid_json from sub-terminal-1: " + std::to_string(kRefused - 1) + " more like this between "),
            std::string::npos)
      << after.substr(0, 2000);
}

TEST_F(HubHostileDeviceTest, ADeviceTakingLockAfterLockIsStoppedAtItsBoundAndTheOtherStillLocks) {
  StartHub();
  auto take = [&](const char* token, const std::string& tableId) {
    return OnWorker([&] {
      return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/tables/" + tableId + "/edit-lock", {Bearer(token)}, "{}"});
    });
  };
  for (size_t i = 0; i < TLocalHubEditLockService::kMaxLocksPerTerminal; ++i)
    ASSERT_EQ(take(kToken1, "t-" + std::to_string(i)).Status, 200) << i;
  const THubAnswer over = take(kToken1, "t-over");
  EXPECT_EQ(over.Status, 429);
  EXPECT_EQ(json::parse(over.Body, nullptr, false), json({{"ok", false}, {"err", "edit_lock_limit"}}));
  EXPECT_EQ(take(kToken2, "t-over").Status, 200) << "the other terminal locks";
}

TEST_F(HubHostileDeviceTest, ABodyThatIsNotJsonIsAnswered400WithTheHubsCode) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  const std::string orderId = order["tableOrderId"];
  StartHub();
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  struct TCase {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
  };
  const std::vector<TCase> cases{
      {"a write cut short", "POST", "/hub/v1/table-orders", "{\"items\": ["},
      {"a write nested a hundred deep", "POST", "/hub/v1/table-orders", "{\"items\": " + deep + "}"},
      {"a write with bytes after the object", "POST", "/hub/v1/table-orders", "{\"terminalId\": \"x\"} trailing"},
      {"a write that is not UTF-8", "POST", "/hub/v1/table-orders", "{\"terminalId\": \"\xff\xfe\"}"},
      {"an update", "PATCH", "/hub/v1/table-orders/" + orderId, "{oops"},
      {"an append", "POST", "/hub/v1/table-orders/" + orderId + "/append", "nul"},
      {"an interim bill", "POST", "/hub/v1/table-orders/" + orderId + "/interim-bill", "{\"requestId\": "},
      {"a lock", "POST", "/hub/v1/tables/local-hall-table-4/edit-lock", "{\"terminalId\":"},
      {"a release", "DELETE", "/hub/v1/table-orders/" + orderId + "/edit-lock", deep},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a = OnWorker(
        [&] { return RawExchange(port_, RawRequest(c.method, c.path, {Bearer(kToken1)}, c.body)); });
    EXPECT_EQ(a.Status, 400) << a.Body << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "invalid_json"}})) << a.Body;
  }
  dispatcher_->RunPending();
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
  EXPECT_FALSE(TLocalHubEditLockService::LockInfoJson(TLocalHubEditLockService::TableKey("local-hall-table-4")));
  EXPECT_EQ(IncidentCount(), 0u);
}

}  // namespace
}  // namespace varnel::test
