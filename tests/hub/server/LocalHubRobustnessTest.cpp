// The hub against what a LAN does to it: answers lost after the commit and
// the retries that follow, clients that stall or trickle, bodies that are too
// large, and thousands of random and malformed requests.
#include "hub/server/HubServerTestSupport.h"

#include <poll.h>

#include <atomic>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubRawHttp.h"
#include "support/DroppingProxy.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using TSteady = std::chrono::steady_clock;

class HubRobustnessTest : public HubTest {};

// None of these bodies carries a "requestId", so a retry is told from a new send by other means:
// the table's active order for a create, the expected revision for an update, the line id for an
// append. The revision goes 1, 2, 3 over the three writes and the retries leave it alone.
TEST_F(HubRobustnessTest, ASaveWhoseAnswerIsLostAfterTheCommitAppliesOnceWhenRetried) {
  StartHub();
  TDroppingProxy proxy(port_);
  std::string error, answer;
  int status = 0;
  // Runs the dispatcher's pending work after the call, so the kitchen tickets of a committed write
  // are there by the final check. They are not cleared in between, which is why that check lists
  // all three.
  auto send = [&](const std::function<bool()>& call) {
    bool ok = OnWorker(call);
    dispatcher_->RunPending();
    return ok;
  };

  // Create: the first answer is lost, the retry finds the order it made.
  const json create{{"terminalId", kSub1}, {"tableId", kTable1}, {"guestCount", 2},
                    {"items", json::array({Line("m-coffee", "Coffee", 4000, 2, "c-1")})}};
  // Armed for one answer: the first call loses it, and the retry through the same proxy gets its
  // answer back.
  proxy.DropNextAnswers(1);
  EXPECT_FALSE(send([&] { return TLocalHubApiClient::CreateTableOrder(proxy.BaseUrl(), kToken1, create.dump(), error, status, answer); }));
  // Status 0 means no HTTP answer arrived; what went wrong is told by the error text alone.
  EXPECT_EQ(status, 0);
  EXPECT_NE(error.find("메인 Hub 연결 실패/시간 초과"), std::string::npos) << error;
  EXPECT_EQ(StoredLines(), "Coffee:2") << "the hub committed before the answer was lost";
  // The client reports a 409 as a failure too, but still hands over the body, which here holds the
  // active order.
  EXPECT_FALSE(send([&] { return TLocalHubApiClient::CreateTableOrder(proxy.BaseUrl(), kToken1, create.dump(), error, status, answer); }));
  EXPECT_EQ(status, 409);
  json current = json::parse(answer);
  EXPECT_EQ(current["err"], "table_already_has_active_order");
  EXPECT_EQ(current["items"].size(), 1u) << "the retry sees its own lines";
  EXPECT_EQ(StoredLines(), "Coffee:2");
  // The id comes from the conflict answer, as the answer to the create never arrived. A terminal
  // can go on with its order from this alone.
  const std::string orderId = current["tableOrderId"];

  // Update: the retry meets the revision the lost answer carried.
  json update{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", 1}, {"items", current["items"]}};
  // The body holds the stored Coffee line plus the new Cake line and is sent twice unchanged. The
  // first send takes the order from revision 1 to 2, so the second, still expecting 1, conflicts.
  update["items"].push_back(Line("m-cake", "Cake", 5000, 1, "k-1"));
  proxy.DropNextAnswers(1);
  EXPECT_FALSE(send([&] { return TLocalHubApiClient::UpdateTableOrder(proxy.BaseUrl(), kToken1, orderId, update.dump(), error, status, answer); }));
  EXPECT_FALSE(send([&] { return TLocalHubApiClient::UpdateTableOrder(proxy.BaseUrl(), kToken1, orderId, update.dump(), error, status, answer); }));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(json::parse(answer)["err"], "revision_conflict");
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");

  // Append: lines carry their ids, so the retry adds nothing.
  const json append{{"terminalId", kSub1}, {"items", json::array({Line("m-cake", "Cake", 5000, 2, "k-2")})}};
  proxy.DropNextAnswers(1);
  EXPECT_FALSE(send([&] { return TLocalHubApiClient::AppendTableOrder(proxy.BaseUrl(), kToken1, orderId, append.dump(), error, status, answer); }));
  // Unlike the two retries before, this one succeeds: an append names no expected revision, and
  // line "k-2" is already stored. Had it been applied again, the revision would be 4 and a second
  // "Cake:2" would follow.
  EXPECT_TRUE(send([&] { return TLocalHubApiClient::AppendTableOrder(proxy.BaseUrl(), kToken1, orderId, append.dump(), error, status, answer); })) << error;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(json::parse(answer)["revision"], 3);
  // "k-1" and "k-2" are the same menu at the same price and still stay two lines; they are not
  // merged into Cake:3.
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Cake:2");
  EXPECT_EQ(Revision(), "3");
  // One drop per kind of write, which shows that the three failed first calls did reach the proxy
  // and lost their answers there.
  EXPECT_EQ(proxy.Dropped(), 3);

  // One kitchen job per committed write, none for a retry.
  EXPECT_EQ(TicketText(), "ADD Coffee x2; ADD Cake x1; ADD Cake x2");
}

TEST_F(HubRobustnessTest, ASilentClientAndOneSendingAByteASecondDelayNoOther) {
  StartHub();
  const int silent = ConnectLoopback(port_);
  const int trickle = ConnectLoopback(port_);
  // These checks leave the test at once when they fail, so they stand before the thread starts:
  // destroying a std::thread that was not joined ends the program. Between its start and its join
  // only EXPECT checks are used.
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickle, 0);
  std::atomic<bool> trickling{true};
  std::atomic<int> trickled{0};
  std::thread trickler([&] {
    const std::string request = RawRequest("GET", "/hub/v1/health", {}, "");
    for (size_t i = 0; i < request.size() && trickling; ++i) {
      // When the hub has closed the connection, MSG_NOSIGNAL makes send fail instead of raising
      // SIGPIPE, which would end the test program; the loop then stops.
      if (::send(trickle, &request[i], 1, MSG_NOSIGNAL) != 1) break;
      ++trickled;
      // The second between two bytes is slept in tenths, so that clearing the flag ends the thread
      // within about 100 ms.
      for (int t = 0; t < 10 && trickling; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Gives both slow connections time to reach the hub, and the first byte to be sent, before the
  // timing begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  int64_t slowest = 0;
  const int calls = OnWorker([&] {
    int done = 0;
    // Six rounds with a 250 ms pause last at least 1.5 s. With the 300 ms before them, the
    // trickling client gets to its second byte, sent after about 1 s, which the check on the
    // trickled count needs.
    for (int i = 0; i < 6; ++i) {
      const auto begin = TSteady::now();
      TLocalHubHealthResult health;
      TLocalHubApiClient::Health(BaseUrl(), health);
      std::string error, answer;
      int status = 0;
      const bool tables = TLocalHubApiClient::GetTables(BaseUrl(), kToken1, error, status, answer);
      // One measurement spans both calls of a round, health and tables; the pause comes after it
      // and is not counted.
      slowest = std::max<int64_t>(
          slowest, std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - begin).count());
      if (health.Ok && tables) ++done;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return done;
  });
  EXPECT_EQ(calls, 6);
  EXPECT_LT(slowest, 5000);
  EXPECT_GE(trickled.load(), 2) << "the slow clients were still at it meanwhile";

  // The hub gives up on both: the silent one after its idle time, the
  // trickling one when its request did not arrive within the read time-out.
  auto closedByHub = [](int fd) {
    char b;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // Waits at most 20 s for each event, so a connection the hub never closes fails the check
      // instead of hanging the test.
      if (::poll(&p, 1, 20000) <= 0) return false;
      // Bytes the hub sends before closing are read and dropped one by one. 0 is an orderly close
      // and a negative result a reset; both count as closed.
      const ssize_t n = ::recv(fd, &b, 1, 0);
      if (n <= 0) return true;
    }
  };
  EXPECT_TRUE(closedByHub(silent));
  EXPECT_TRUE(closedByHub(trickle));
  // Cleared only after both closes were seen, so the hub, not the test, ends the trickling
  // request.
  trickling = false;
  // The join comes before the descriptors are closed: the thread may still be sending on one, and
  // a closed number could already belong to another connection.
  trickler.join();
  ::close(silent);
  ::close(trickle);
}

TEST_F(HubRobustnessTest, ABodyOverOneMebibyteIsRefusedAndChangesNothing) {
  StartHub();
  // A JSON object of nothing but blanks, 1,048,576 bytes long with its braces at both ends. The
  // blank appended after it makes 1,048,577, one byte over.
  std::string big(1u << 20, ' ');
  big[0] = '{';
  big.back() = '}';
  big += " ";
  const THubAnswer a =
      OnWorker([&] { return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, big}); });
  EXPECT_EQ(a.Status, 413);
  EXPECT_EQ(a.Body, R"({"ok":false,"err":"payload_too_large"})");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
  // The token was a valid one, yet the refused request does not even mark its terminal as present.
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 0);
  // Takes the extra blank off again, back to exactly 1,048,576 bytes. The 400 that follows is
  // about the empty object inside, no longer about its size.
  big.pop_back();
  const THubAnswer fits =
      OnWorker([&] { return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, big}); });
  EXPECT_EQ(fits.Status, 400) << "a whole mebibyte is read: " << fits.Body;
}

// ---- fuzz ----------------------------------------------------------------------

class TFuzzRequests {
 public:
  // The seed fixes the whole sequence, so a failing run can be repeated with the same requests
  // when built with the same standard library.
  explicit TFuzzRequests(uint32_t seed) : rng_(seed) {}

  // The bytes to send together with what the hub must make of them; the flags are worked out while
  // the request is built, not read back from the bytes.
  struct TRequest {
    std::string Bytes;
    bool Authorized = false;
    bool Health = false;
    // HTTP methods are case-sensitive and a target has one query: the HTTP
    // library answers 400 for these.
    bool BadMethod = false;
    std::string Describe;
  };

  TRequest Next(bool allowValidToken) {
    TRequest r;
    const std::string method = Pick({"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "get", "Post"});
    const std::string path = Path();
    std::vector<std::pair<std::string, std::string>> headers;
    // Forms 5 to 9 carry a valid token where allowed, so about half of those requests are
    // authorized. Form 0 sends none; 3, 6 and 9 use X-Hub-Token; 1, 4 and 7 Authorization; 2, 5
    // and 8 the lower-case name. Each header is thus tried with good and bad tokens.
    const int tokenForm = Int(0, 9);
    r.Authorized = allowValidToken && tokenForm >= 5;
    const std::string token = r.Authorized ? Pick({kToken1, kToken2}) : WrongToken();
    if (tokenForm == 0) {
      // no token at all
    } else if (tokenForm % 3 == 0) {
      headers.emplace_back("X-Hub-Token", token);
    } else if (tokenForm % 3 == 1) {
      // The request keeps its Authorized flag whatever the scheme looks like, even with none
      // before the token. As 401 is not among the statuses the run accepts for authorized
      // requests, the hub has to take all four forms.
      headers.emplace_back("Authorization", Pick({"Bearer ", "bearer ", "BEARER  ", ""}) + token);
    } else {
      headers.emplace_back("authorization", "Bearer " + token);
      // A wrong token may follow in a second header of the same name. The flag stays as it was, so
      // the first header has to decide.
      if (Int(0, 1)) headers.emplace_back("Authorization", "Bearer " + WrongToken());
    }
    for (int i = Int(0, 4); i > 0; --i) headers.push_back(OddHeader());
    const std::string body = Int(0, 5) == 0 ? std::string() : Body();
    r.Bytes = RawRequest(method, path, headers, body);
    std::string lower = LowerAscii(path);
    // Reduces the path to what the route is judged by: "/HUB/V1/health//?a=1" loses its case, its
    // query and then its trailing slashes, and counts as health, which needs no token.
    if (const size_t q = lower.find_first_of("?#"); q != std::string::npos) lower.erase(q);
    while (lower.size() > 1 && lower.back() == '/') lower.pop_back();
    r.Health = lower == "/hub/v1/health";
    // "Post" is bad for its case. Two question marks arise when a changelog path that has its
    // query gets another as its ending, as in "?since=9999?a=1&b".
    r.BadMethod = method != UpperAscii(method) || std::count(path.begin(), path.end(), '?') > 1;
    r.Describe = method + " " + path + " body=" + body.substr(0, 120);
    return r;
  }

 private:
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The list must not be empty: Int would then be asked for a range from 0 to -1, which the
  // distribution does not allow.
  std::string Pick(std::initializer_list<std::string> items) {
    auto it = items.begin();
    std::advance(it, Int(0, static_cast<int>(items.size()) - 1));
    return *it;
  }
  // An empty id is possible too and leaves two slashes in a row in the path.
  std::string Id() {
    return Pick({kTable1, kTable2, "local-hall-table-3", "LOCAL-HALL-TABLE-4", "", "%2e%2e", "x%2Fy", "%00", "nope",
                 "00000000-0000-0000-0000-000000000000", std::string(300, 'a'), "\xc3\x28", "%C3%A9"});
  }
  std::string Path() {
    std::string p;
    switch (Int(0, 13)) {
      case 0: p = "/hub/v1/health"; break;
      case 1: p = "/hub/v1/session"; break;
      case 2: p = "/hub/v1/tables"; break;
      case 3: p = "/hub/v1/tables/" + Id() + "/edit-lock"; break;
      case 4: p = "/hub/v1/table-orders/" + Id() + "/edit-lock"; break;
      case 5: p = "/hub/v1/changelog?since=" + Pick({"", "2025-01-01", "%27%20OR%201%3D1", "9999"}); break;
      case 6: p = "/hub/v1/table-orders"; break;
      case 7: p = "/hub/v1/table-orders/" + Id(); break;
      case 8: p = "/hub/v1/table-orders/" + Id() + "/append"; break;
      case 9: p = "/hub/v1/table-orders/" + Id() + "/cancel"; break;
      case 10: p = "/hub/v1/table-orders/" + Id() + "/interim-bill"; break;
      case 11: p = "/hub/v1/tables//edit-lock"; break;
      case 12: p = "/HUB/V1/" + Pick({"TABLES", "Table-Orders", "nothing", "health"}); break;
      default: p = Pick({"/", "/hub", "/hub/v1", "/hub/v2/tables", "/hub/v1/table-orders//", "/%ff%fe"}); break;
    }
    // One path in six gets an odd ending, on top of whatever query it already has.
    if (Int(0, 5) == 0) p += Pick({"/", "//", "?a=1&b", "?since=%zz", "#frag"});
    return p;
  }
  // None of these may equal a valid token, as the run expects a 401 for them. The upper-case form
  // relies on kToken1 having a lower-case letter.
  std::string WrongToken() {
    std::string upper = kToken1;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Pick({upper, std::string(kToken1).substr(1), std::string(kToken1) + "x", "srv-token", "", "null",
                 std::string(2000, 't'), "\xff\xfe"});
  }
  std::pair<std::string, std::string> OddHeader() {
    return Pick({"Content-Type", "X-Hub-Terminal-Id", "X-Hub-Terminal-Name", "Accept", "X-Odd", "Transfer-Encoding-X",
                 "Expect-Not"}) == "Content-Type"
               ? std::pair<std::string, std::string>{"Content-Type", Pick({"text/plain", "application/json; charset=latin1", ""})}
               : std::pair<std::string, std::string>{Pick({"X-Hub-Terminal-Id", "X-Hub-Terminal-Name", "X-Odd"}),
                                                      Pick({"", " ", "\xed\x9c\x98\xec\xb8\xa0", "\xc3\x28\xff",
                                                            std::string(4000, 'n'), "a\tb", "sub-terminal-2"})};
  }
  // From depth 4 on only the plain values 0 to 6 are drawn, which ends the recursion. Callers that
  // start at 2 or 3 get flatter values than those that start at 1.
  json Value(int depth) {
    switch (Int(0, depth > 3 ? 6 : 9)) {
      case 0: return nullptr;
      case 1: return Int(0, 1) == 1;
      case 2: return Int(-5, 5);
      case 3: return Pick({"", "x", "none", "amount", "percent", "exempt", kTable1, "1e9999"});
      // The ends of the 64-bit range, and below them a number far beyond it, put any sum or
      // product of prices and quantities to the test.
      case 4: return std::numeric_limits<int64_t>::max();
      case 5: return std::numeric_limits<int64_t>::min();
      case 6: return 1.5e300;
      case 7: return json::array({Value(depth + 1), Value(depth + 1)});
      default: {
        json o = json::object();
        for (int i = Int(0, 4); i > 0; --i) o[Key()] = Value(depth + 1);
        return o;
      }
    }
  }
  // Names the hub's bodies really use, so that odd values land in fields with a meaning rather
  // than in unknown ones.
  std::string Key() {
    return Pick({"terminalId", "tableId", "tableOrderId", "guestCount", "expectedRevision", "items", "menuId",
                 "menuName", "unitPrice", "quantity", "options", "orderDiscountKind", "orderDiscountValue",
                 "requestId", "force", "localAttemptFailed", "terminalName", "manualDiscountKind", "priceDelta"});
  }
  // One quantity in five is 1e18. For the others the picked text is not used; the value is a
  // number from -1 to 3.
  json Item() {
    json item{{"menuId", Pick({"m-coffee", "m-cake", "m-tracked", "", "ghost"})},
              {"menuName", Pick({"Coffee", "", "\xea\xb9\x80\xec\xb9\x98"})},
              {"unitPrice", Value(3)},
              {"quantity", Pick({"1", "2", "0", "-1", "big"}) == "big" ? json(1e18) : json(Int(-1, 3))}};
    // "i-1" is the id of the line stored before the run, so some items refer to a real line, and
    // "I-1" differs from it only in case.
    if (Int(0, 2) == 0) item["tableOrderItemId"] = Pick({"i-1", "i-2", "", "I-1"});
    if (Int(0, 2) == 0) item["options"] = json::array({Value(2), json{{"optionItemId", "o"}, {"quantity", Value(3)}}});
    // May replace a field set above, for example the quantity with a null or a list.
    if (Int(0, 3) == 0) item[Key()] = Value(2);
    return item;
  }
  std::string Body() {
    switch (Int(0, 9)) {
      case 0: return Pick({"{", "{\"items\": [", "nul", "[1,2", "{\"a\":1}}", "\"\\ud800\"", "{'a': 1}"});
      case 1: return std::string("{\"terminalId\": \"") + "\xc3\x28\xa0\xa1" + "\"}";
      // At least 65 lists are opened and at most 5 closed, so this is both deep and cut off. The
      // next case is 60 deep and properly closed.
      case 2: return std::string(Int(65, 400), '[') + std::string(Int(0, 5), ']');
      case 3: return std::string(60, '[') + std::string(60, ']');
      case 4: return Pick({"[]", "7", "\"text\"", "true", "null", "1e999999"});
      // Half of the bodies come here: objects with mostly plausible fields, which get past the
      // parser and into the routes' own checks.
      default: {
        json body = json::object();
        body["terminalId"] = Int(0, 4) ? json(Pick({kSub1, kSub2, ""})) : Value(2);
        if (Int(0, 3)) body["tableId"] = Int(0, 4) ? json(Pick({kTable1, kTable2, "local-hall-table-3", "ghost", ""})) : Value(2);
        if (Int(0, 1)) body["expectedRevision"] = Int(0, 2) ? json(Int(-1, 4)) : Value(2);
        if (Int(0, 3)) {
          json items = json::array();
          for (int i = Int(0, 3); i > 0; --i) items.push_back(Int(0, 5) ? Item() : Value(2));
          body["items"] = Int(0, 6) ? items : Value(1);
        }
        for (int i = Int(0, 2); i > 0; --i) body[Key()] = Value(1);
        // With the replace handler, bytes that are not UTF-8 are substituted. By default dump
        // would throw, and an exception leaving a worker thread ends the program.
        return body.dump(-1, ' ', false, json::error_handler_t::replace);
      }
    }
  }

  // Each worker has its own generator, as one engine must not be used by several threads at once.
  std::mt19937 rng_;
};

// The stored state a refused request must not touch: the database as the
// sqlite3 shell dumps it, the locks and the presence rows.
struct THubState {
  std::string Dump;
  std::string Locks;
  int Presence = 0;
  bool operator==(const THubState&) const = default;
};

TEST_F(HubRobustnessTest, FiveThousandRandomAndMalformedRequestsGetJsonAnswersAndRefusedOnesChangeNothing) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  nlohmann::ordered_json lockAnswer;
  int lockStatus = 0;
  // Together with the order on the first table, this lock gives the refused requests something
  // they could change, and authorized ones something to collide with.
  TLocalHubEditLockService::AcquireTableLocks(kTable2, "", kSub2, "Sub Two", lockAnswer, lockStatus);
  // Every refusal is answered at once: the answers are checked here, the
  // slowing of an address that keeps failing elsewhere.
  THubHttpLimits limits;
  limits.RefusalHoldStepMs = 0;
  limits.RefusalHoldMaxMs = 0;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  auto state = [&] {
    THubState s;
    // The one incident the refusals record for this address is no change of the store's.
    for (const std::string& line : SplitLines(SqliteShell(DbPath(), ".dump")))
      if (line.find("hub_unauthorized") == std::string::npos) s.Dump += line + "\n";
    // The four tables the generated requests name, in whatever case; a table without a lock is
    // written as "none".
    for (const char* t : {kTable1, kTable2, "local-hall-table-3", "local-hall-table-4"}) {
      auto lock = TLocalHubEditLockService::TableLockJson(t, "");
      s.Locks += std::string(t) + "=" + (lock ? lock->dump() : "none") + ";";
    }
    s.Presence = TLocalHubSubPresenceService::Count();
    return s;
  };

  constexpr int kRequests = 5000;
  // The first 2000 requests never carry a valid token; of the other 3000 about half do.
  constexpr int kRefusedOnly = 2000;
  constexpr int kWorkers = 4;
  // A bound on the run, not a check of its speed: a hub that hangs stops the loop.
  const auto budgetEnd = TSteady::now() + std::chrono::seconds(240);
  std::atomic<int> sent{0};
  // Guards the fault list and the status counts, which the workers share.
  std::mutex faultLock;
  std::vector<std::string> faults;
  std::map<int, int> authorizedStatuses;
  auto run = [&](int from, int to, bool allowToken) {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&, w] {
        // The first run seeds its workers with offsets 0 to 3, the second with 62000 to 62003, so
        // no two of the eight generators repeat each other.
        TFuzzRequests gen(20250602u + static_cast<uint32_t>(from * 31 + w));
        // The workers take turns: worker 1 of the first run sends numbers 1, 5, 9 and so on, 500
        // in all. The time limit is looked at between requests, not during one.
        for (int i = from + w; i < to && TSteady::now() < budgetEnd; i += kWorkers) {
          const auto req = gen.Next(allowToken);
          const THubAnswer a = RawExchange(port_, req.Bytes);
          ++sent;
          std::string fault;
          // Parsing does not throw here; a body that is no JSON becomes a value that is not an
          // object, which is reported as a fault.
          const json body = json::parse(a.Body, nullptr, false);
          // The order of this chain matters: the later branches read "ok" from the body, which is
          // only allowed once it is known to be an object that has it.
          if (a.Status == 0)
            fault = "no answer (" + a.Error + ")";
          else if (!body.is_object() || !body.contains("ok") || !body["ok"].is_boolean())
            fault = "answer is not one JSON object with ok: " + a.Body.substr(0, 200);
          else if (req.BadMethod && (a.Status != 400 || body != json({{"ok", false}, {"err", "bad_request"}})))
            fault = "bad method answered " + std::to_string(a.Status) + " " + a.Body;
          else if (!req.BadMethod && !req.Authorized && !req.Health && a.Status != 401)
            fault = "refused token answered " + std::to_string(a.Status);
          else if (!req.BadMethod && !req.Authorized && !req.Health && body != json({{"ok", false}, {"err", "unauthorized"}}))
            fault = "401 body " + a.Body;
          else if (body["ok"] == false && (!body.contains("err") || !body["err"].is_string()))
            fault = "failure without err";
          else if (req.Authorized && !req.BadMethod) {
            // A 500 would be a fault of the hub's own: whatever a peer sends is answered with its code.
            static const std::set<int> known{200, 201, 400, 403, 404, 405, 409, 413};
            if (!known.count(a.Status)) fault = "status " + std::to_string(a.Status);
            // This lock ends with its block, before the same mutex is taken again below for the
            // fault; std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> g(faultLock);
            ++authorizedStatuses[a.Status];
          }
          if (!fault.empty()) {
            std::lock_guard<std::mutex> g(faultLock);
            faults.push_back(fault + " <- " + req.Describe);
          }
        }
      });
    // After the joins nothing writes to the shared results any more, so the checks further down
    // read them without the lock.
    for (auto& t : workers) t.join();
  };

  const THubState before = state();
  OnWorker([&] { run(0, kRefusedOnly, false); });
  // Work the requests may have left with the dispatcher runs before the state is taken again, so a
  // late change would show as well.
  dispatcher_->RunPending();
  EXPECT_TRUE(state() == before) << "requests without a valid token changed the store, the locks or the presence";
  OnWorker([&] { run(kRefusedOnly, kRequests, true); });
  dispatcher_->RunPending();

  // Fewer would mean that the time limit stopped the workers early.
  EXPECT_EQ(sent.load(), kRequests);
  // The valid-token half reached the routes' own answers, not only refusals at the door.
  for (int status : {200, 400, 403, 404, 409}) EXPECT_GT(authorizedStatuses[status], 0) << status;
  // The check above looks statuses up with [], which adds missing ones, so an expected status that
  // never came is listed here with 0.
  std::string histogram;
  for (const auto& [status, n] : authorizedStatuses) histogram += std::to_string(status) + ":" + std::to_string(n) + " ";
  RecordProperty("AuthorizedStatuses", histogram);
  std::cout << "authorized answers by status: " << histogram << "\n";
  // Shows the first 20 faults with their requests; the next check gives the full number.
  for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults";
  // Still serving, with the order it had.
  std::string error, answer;
  int status = 0;
  EXPECT_TRUE(OnWorker([&] {
    return TLocalHubApiClient::GetTableOrder(BaseUrl(), kToken1, order["tableOrderId"], error, status, answer);
  })) << error;
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
}

}  // namespace
}  // namespace varnel::test
