// The hub against hostile and heavy traffic from the LAN: bodies it must not
// read, broken framing, numbers out of range, line ids of other tables, idle
// and trickling connections, and every reader busy.
#include "hub/server/HubServerTestSupport.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/HubRawHttp.h"
#include "support/LoopbackSockets.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using TSteady = std::chrono::steady_clock;


// This process's peak resident size in KiB, and its reset to the current size.
int64_t PeakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  return -1;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Head(const std::string& method, const std::string& path,
                 const std::vector<std::string>& headers) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) r += h + "\r\n";
  return r + "\r\n";
}

const std::string kAuth = std::string("Authorization: Bearer ") + kToken1;

// A letter with so many combining acutes on it.
std::string StackedMarks(int marks) {
  std::string text = "e";
  for (int i = 0; i < marks; ++i) text += "\u0301";
  return text;
}

// "At once" is judged without a clock: either the hub's deadlines are made
// longer than the client waits, so an answer that waited for them never
// comes, or the answer must come while the connections that a fault would
// have waited for are still unanswered.
THubHttpLimits WithLongDeadlines() {
  THubHttpLimits limits;
  limits.RequestDeadlineMs = 120000;
  limits.HeadDeadlineMs = 120000;
  limits.KeepAliveIdleMs = 120000;
  return limits;
}

// Nothing has come back on the connection yet: no answer, no close.
bool Unanswered(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

class HubHostileTrafficTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    AddSubTerminalsCatalog();
  }
  // Sends a chunked body of the given size in 64 KiB chunks and stops as
  // soon as an answer is there or the hub stops taking bytes.
  THubAnswer SendChunkedUntilAnswered(const std::string& head, size_t total, size_t& sent) {
    const int fd = ConnectLoopback(port_);
    EXPECT_GE(fd, 0);
    SendAll(fd, head);
    const std::string chunk(65536, '{');
    const std::string framed = "10000\r\n" + chunk + "\r\n";
    sent = 0;
    while (sent < total) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) break;
      if (!SendAll(fd, framed)) break;
      sent += chunk.size();
    }
    THubAnswer a = ReadAnswer(fd, 10000);
    ::close(fd);
    return a;
  }
};

TEST_F(HubHostileTrafficTest, A64MebibyteChunkedBodyIsNeverReadWhole) {
  StartHub();
  struct TCase {
    const char* name;
    std::vector<std::string> headers;
    int status;
    const char* err;
  };
  const std::vector<TCase> cases{
      {"without a token", {"Transfer-Encoding: chunked"}, 401, "unauthorized"},
      {"with a token", {kAuth, "Transfer-Encoding: chunked"}, 413, "payload_too_large"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPeakRss();
    const int64_t before = PeakRssKib();
    ASSERT_GT(before, 0);
    size_t sent = 0;
    const THubAnswer a = OnWorker(
        [&] { return SendChunkedUntilAnswered(Head("POST", "/hub/v1/table-orders", c.headers), 64u << 20, sent); });
    EXPECT_EQ(a.Status, c.status) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", c.err}}));
    EXPECT_LT(sent, 64u << 20) << "the hub stopped reading before the end";
    EXPECT_LT(PeakRssKib() - before, 8 * 1024) << "peak resident size grew by KiB";
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 0);
}

TEST_F(HubHostileTrafficTest, TokenAndSizeAreCheckedBeforeTheBodyArrives) {
  // A hub that waited for the body would answer only at a deadline the client never waits for.
  SetHubHttpLimitsForTests(WithLongDeadlines());
  StartHub();
  struct TCase {
    const char* name;
    std::vector<std::string> headers;
    int status;
    const char* err;
  };
  // The bodies announced here are never sent: the answer must come without them.
  const std::vector<TCase> cases{
      {"a write without a token", {"Content-Length: 1000"}, 401, "unauthorized"},
      {"a write with a wrong token", {"Authorization: Bearer nope", "Content-Length: 1000"}, 401, "unauthorized"},
      {"a length above one mebibyte", {kAuth, "Content-Length: 67108864"}, 413, "payload_too_large"},
      {"a length above one mebibyte without a token", {"Content-Length: 1048577"}, 413, "payload_too_large"},
      {"waiting for 100 Continue with a length too large", {kAuth, "Expect: 100-continue", "Content-Length: 2097152"},
       413, "payload_too_large"},
      {"waiting for 100 Continue without a token", {"Expect: 100-continue", "Content-Length: 100"}, 401,
       "unauthorized"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a = OnWorker([&] {
      const int fd = ConnectLoopback(port_);
      SendAll(fd, Head("POST", "/hub/v1/table-orders", c.headers));
      THubAnswer answer = ReadAnswer(fd, 10000);
      ::close(fd);
      return answer;
    });
    EXPECT_EQ(a.Status, c.status) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", c.err}}));
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
}

TEST_F(HubHostileTrafficTest, AmbiguousFramingIsRefusedAndWritesNothing) {
  StartHub();
  const std::string body = json{{"terminalId", kSub1},
                                {"tableId", kTable1},
                                {"items", json::array({Line("m-coffee", "Coffee", 4000, 1)})}}
                               .dump();
  const std::string len = "Content-Length: " + std::to_string(body.size());
  const std::string chunked = "Transfer-Encoding: chunked";
  std::string chunkedBody;
  {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    chunkedBody = std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  }
  struct TCase {
    const char* name;
    std::vector<std::string> headers;
    std::string body;
  };
  const std::vector<TCase> cases{
      {"two equal Content-Length headers", {kAuth, len, len}, body},
      {"two different Content-Length headers", {kAuth, len, "Content-Length: 2"}, body},
      {"Content-Length beside chunked", {kAuth, len, chunked}, chunkedBody},
      {"chunked beside Content-Length", {kAuth, chunked, len}, chunkedBody},
      {"two Transfer-Encoding headers", {kAuth, chunked, chunked}, chunkedBody},
      {"an encoding other than chunked", {kAuth, "Transfer-Encoding: gzip"}, body},
      {"a length that is no number", {kAuth, "Content-Length: 12abc"}, body},
      {"a negative length", {kAuth, "Content-Length: -1"}, body},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a = OnWorker([&] {
      return RawExchange(port_, Head("POST", "/hub/v1/table-orders", c.headers) + c.body);
    });
    EXPECT_EQ(a.Status, 400) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "bad_request"}}));
  }
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
  // The same write, framed once, goes through: chunked and by length.
  const THubAnswer viaChunks =
      OnWorker([&] { return RawExchange(port_, Head("POST", "/hub/v1/table-orders", {kAuth, chunked}) + chunkedBody); });
  EXPECT_EQ(viaChunks.Status, 201) << viaChunks.Body;
  dispatcher_->RunPending();
  EXPECT_EQ(StoredLines(), "Coffee:1");
}

TEST_F(HubHostileTrafficTest, NumbersOutOfRangeAreRefusedAndNothingIsWritten) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  const std::string orderId = order["tableOrderId"];
  StartHub();
  auto line = [](json extra) {
    json l = Line("m-cake", "Cake", 5000, 1);
    if (extra.is_object()) l.update(extra);
    return l;
  };
  auto create = [&](json extra, json lineExtra = json::object()) {
    json b{{"terminalId", kSub1}, {"tableId", kTable2}, {"items", json::array({line(lineExtra)})}};
    if (extra.is_object()) b.update(extra);
    return std::pair<std::string, std::string>{"/hub/v1/table-orders", b.dump()};
  };
  auto append = [&](json lineExtra, json extra = json::object()) {
    json b{{"terminalId", kSub1}, {"items", json::array({line(lineExtra)})}};
    if (extra.is_object()) b.update(extra);
    return std::pair<std::string, std::string>{"/hub/v1/table-orders/" + orderId + "/append", b.dump()};
  };
  struct TCase {
    const char* name;
    std::pair<std::string, std::string> request;
  };
  const std::vector<TCase> cases{
      {"quantity 2^31", create({}, {{"quantity", 2147483648LL}})},
      {"quantity 10^10", create({}, {{"quantity", 10000000000LL}})},
      {"quantity 1.9", create({}, {{"quantity", 1.9}})},
      {"quantity 2^64", create({}, {{"quantity", 18446744073709551615ULL}})},
      {"guest count 2^40", create({{"guestCount", 1099511627776LL}})},
      {"negative guest count", create({{"guestCount", -3}})},
      {"guest count 2.5", create({{"guestCount", 2.5}})},
      {"unit price 2^63", create({}, {{"unitPrice", 9223372036854775808ULL}})},
      {"unit price 1e300", create({}, {{"unitPrice", 1e300}})},
      {"unit price with a fraction", create({}, {{"unitPrice", 4000.5}})},
      {"a line whose whole amount overflows", create({}, {{"unitPrice", 1000000000000LL}, {"quantity", 2000000}})},
      {"option price 2^62",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"priceDelta", 4611686018427387904LL}}})}})},
      {"option quantity 2^31",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"quantity", 2147483648LL}}})}})},
      {"negative manual discount", create({}, {{"manualDiscountKind", "amount"}, {"manualDiscountValue", -500}})},
      {"order discount 2^63", create({{"orderDiscountKind", "amount"}, {"orderDiscountValue", 9223372036854775808ULL}})},
      {"minimum quantity 2^31", create({}, {{"autoDiscountMinQuantity", 2147483648LL}})},
      {"append with quantity 10^10", append({{"quantity", 10000000000LL}})},
      {"append with unit price 2^63", append({{"unitPrice", 9223372036854775808ULL}})},
      // What no sale holds: the table would total nothing.
      {"negative unit price", create({}, {{"unitPrice", -50000}})},
      {"negative unit price made up by an option",
       create({}, {{"unitPrice", -1000}, {"options", json::array({{{"optionItemId", "o"}, {"priceDelta", 6000}}})}})},
      {"negative option price",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"priceDelta", -1000}, {"quantity", 1}}})}})},
      {"order discount of 500 percent", create({{"orderDiscountKind", "percent"}, {"orderDiscountValue", 500}})},
      {"order discount above the lines", create({{"orderDiscountKind", "amount"}, {"orderDiscountValue", 5001}})},
      {"order discount above the lines after their discounts",
       create({{"orderDiscountKind", "amount"}, {"orderDiscountValue", 4001}},
              {{"manualDiscountKind", "amount"}, {"manualDiscountValue", 1000}})},
      {"line discount of 101 percent", create({}, {{"manualDiscountKind", "percent"}, {"manualDiscountValue", 101}})},
      {"line discount above the line", create({}, {{"manualDiscountKind", "amount"}, {"manualDiscountValue", 5001}})},
      {"automatic and manual discounts above the line together",
       create({}, {{"autoDiscountKind", "amount"}, {"autoDiscountValue", 3000}, {"manualDiscountKind", "percent"},
                   {"manualDiscountValue", 50}})},
      {"automatic discount of 200 percent not yet due",
       create({}, {{"autoDiscountKind", "percent"}, {"autoDiscountValue", 200}, {"autoDiscountMinQuantity", 5}})},
      {"append with negative unit price", append({{"unitPrice", -50000}})},
      {"append with an order discount above the order",
       append({}, {{"orderDiscountKind", "amount"}, {"orderDiscountValue", 9001}})},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a = OnWorker([&] {
      return CallWithLibcurl(port_, THubCall{"POST", c.request.first, {Bearer(kToken1)}, c.request.second});
    });
    EXPECT_EQ(a.Status, 400) << a.Body;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "invalid_request"}}));
  }
  dispatcher_->RunPending();
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before) << "a refused number wrote something";

  // The largest values in range are taken as they are (a price typed at the sale).
  const THubAnswer fits = OnWorker([&] {
    const auto r = create({{"guestCount", 2147483647}},
                          {{"menuId", "m-open"}, {"quantity", 2147483647}, {"unitPrice", 400000}});
    return CallWithLibcurl(port_, THubCall{"POST", r.first, {Bearer(kToken1)}, r.second});
  });
  EXPECT_EQ(fits.Status, 201) << fits.Body;
  EXPECT_EQ(StoredLines(kTable2), "Cake:2147483647");
  EXPECT_EQ(Text("SELECT guest_count FROM table_orders WHERE table_id = :t", {{"t", kTable2}}), "2147483647");
  // Discounts that take all of what they are taken from, and no more, are taken too.
  const THubAnswer whole = OnWorker([&] {
    json b{{"terminalId", kSub1},
           {"tableId", "local-hall-table-3"},
           {"orderDiscountKind", "amount"},
           {"orderDiscountValue", 2500},
           {"items", json::array({line({{"manualDiscountKind", "percent"}, {"manualDiscountValue", 50}}),
                                  line({{"autoDiscountKind", "amount"}, {"autoDiscountValue", 5000}})})}};
    return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, b.dump()});
  });
  EXPECT_EQ(whole.Status, 201) << whole.Body;
  EXPECT_EQ(Text("SELECT total_amount FROM table_orders WHERE table_id = 'local-hall-table-3'"), "0");
}

TEST_F(HubHostileTrafficTest, TextsOfTheWrongKindOrBeyondTheirBoundsAreRefusedAndNothingIsWritten) {
  StartHub();
  auto create = [&](json extra, json lineExtra = json::object()) {
    json l = Line("m-cake", "Cake", 5000, 1);
    if (lineExtra.is_object()) l.update(lineExtra);
    json b{{"terminalId", kSub1}, {"tableId", kTable2}, {"items", json::array({l})}};
    if (extra.is_object()) b.update(extra);
    return b.dump();
  };
  const std::pair<const char*, std::string> cases[] = {
      {"menu name of 81 characters", create({}, {{"menuName", std::string(81, 'n')}})},
      {"menu name that is an object", create({}, {{"menuName", {{"ko", "케이크"}}}})},
      {"menu id with a quote", create({}, {{"menuId", "m-\"cake"}})},
      {"line id with a control character", create({}, {{"tableOrderItemId", "i\u0001x"}})},
      {"option name that is a list",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"optionName", json::array({"a"})}}})}})},
      {"table id that is an object", create({{"tableId", {{"id", kTable2}}}})},
      {"tax definition id of 65 characters", create({}, {{"taxDefinitionId", std::string(65, 't')}})},
      {"discount reason of 1001 characters",
       create({}, {{"manualDiscountKind", "amount"}, {"manualDiscountValue", 1}, {"manualDiscountReason", std::string(1001, 'r')}})},
      // Judged as sent: what is stored and printed is the text as it came.
      {"menu id with a trailing control character", create({}, {{"menuId", "m-cake\u0007"}})},
      {"menu id with a leading blank", create({}, {{"menuId", " m-cake"}})},
      {"table id with a trailing control character", create({{"tableId", std::string(kTable2) + "\u001f"}})},
      {"menu name with ESC", create({}, {{"menuName", "Cake\u001b@"}})},
      {"menu name with GS", create({}, {{"menuName", "Cake\u001dV\u0001"}})},
      {"menu name with DLE", create({}, {{"menuName", "\u0010Cake"}})},
      {"menu name with NUL", create({}, {{"menuName", std::string("Ca\0ke", 5)}})},
      {"menu name with a C1 control", create({}, {{"menuName", "Cake\u009b"}})},
      {"option name with ESC",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"optionName", "Shot\u001bd\u0003"}}})}})},
      {"discount reason with ESC",
       create({}, {{"manualDiscountKind", "amount"}, {"manualDiscountValue", 1}, {"manualDiscountReason", "\u001bi"}})},
      {"order discount reason with NUL",
       create({{"orderDiscountKind", "amount"}, {"orderDiscountValue", 1}, {"orderDiscountReason", std::string("a\0", 2)}})},
      // Marks that turn a name around or hide part of it on a card and a receipt.
      {"menu name with a right-to-left override", create({}, {{"menuName", "Cake\u202E001"}})},
      {"menu name with a byte order mark", create({}, {{"menuName", "\uFEFFCake"}})},
      {"option name with isolates",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"optionName", "\u2066Shot\u2069"}}})}})},
      {"option group name with a zero-width space",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"optionGroupName", "Si\u200Bze"}}})}})},
      // Names that show blank or like another.
      {"menu name with a soft hyphen", create({}, {{"menuName", "Cof\u00ADfee"}})},
      {"menu name that is a Hangul filler", create({}, {{"menuName", "\u3164"}})},
      {"menu name that is an ideographic space", create({}, {{"menuName", "\u3000"}})},
      {"menu name with a tag character", create({}, {{"menuName", "Cake\U000E0041"}})},
      {"menu name with a private-use character", create({}, {{"menuName", "Cake\uE000"}})},
      {"menu name with 79 combining acutes", create({}, {{"menuName", StackedMarks(79)}})},
      {"option name with the blank braille pattern",
       create({}, {{"options", json::array({{{"optionItemId", "o"}, {"optionName", "\u2800"}}})}})},
  };
  const char* kOrders = "SELECT COUNT(*) FROM table_orders; SELECT COUNT(*) FROM table_order_items;"
                        "SELECT COUNT(*) FROM orders;";
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    const THubAnswer a = OnWorker(
        [&, body = body] { return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, body}); });
    EXPECT_EQ(a.Status, 400) << a.Body;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "invalid_request"}}));
  }
  dispatcher_->RunPending();
  EXPECT_EQ(SqliteShell(DbPath(), kOrders), "0\n0\n0\n") << "a refused text wrote something";

  // Within their bounds the same members are taken as they are.
  const THubAnswer fits = OnWorker([&] {
    return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)},
                                           create({}, {{"menuName", std::string(80, 'n')}})});
  });
  EXPECT_EQ(fits.Status, 201) << fits.Body;
  // A joiner holds an emoji sequence of a menu name together: taken.
  const std::string cook = "\U0001F469\u200D\U0001F373 Cake";
  const THubAnswer joined = OnWorker([&] {
    json b = json::parse(create({{"tableId", "local-hall-table-3"}}, {{"menuName", cook}}));
    return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, b.dump()});
  });
  EXPECT_EQ(joined.Status, 201) << joined.Body;
  EXPECT_EQ(StoredLines("local-hall-table-3"), cook + ":1");
}

TEST_F(HubHostileTrafficTest, ALineIdOfAnotherTableGetsTheHubsOwnCode) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  StartHub();
  const json other = CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1, "k-1")});
  struct TCase {
    const char* name;
    std::string path;
    json body;
    int status;
    const char* err;
  };
  const std::vector<TCase> cases{
      {"a create that names a line of table 1",
       "/hub/v1/table-orders",
       {{"terminalId", kSub1}, {"tableId", "local-hall-table-3"}, {"items", json::array({Line("m-cake", "Cake", 5000, 1, "i-1")})}},
       409,
       "item_id_conflict"},
      {"an update of table 2 that names a line of table 1",
       "/hub/v1/table-orders/" + other["tableOrderId"].get<std::string>(),
       {{"terminalId", kSub1},
        {"tableId", kTable2},
        {"expectedRevision", 1},
        {"items", json::array({other["items"][0], Line("m-coffee", "Coffee", 4000, 1, "i-1")})}},
       409,
       "item_id_conflict"},
      {"an append to table 2 that names a line of table 1",
       "/hub/v1/table-orders/" + other["tableOrderId"].get<std::string>() + "/append",
       {{"terminalId", kSub1}, {"items", json::array({Line("m-coffee", "Coffee", 4000, 1, "i-1")})}},
       409,
       "item_id_conflict"},
      {"one line id twice in a body",
       "/hub/v1/table-orders",
       {{"terminalId", kSub1},
        {"tableId", "local-hall-table-3"},
        {"items", json::array({Line("m-cake", "Cake", 5000, 1, "n-1"), Line("m-cake", "Cake", 5000, 2, "n-1")})}},
       400,
       "invalid_request"},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool update = c.body.contains("expectedRevision");
    const THubAnswer a = OnWorker([&] {
      return CallWithLibcurl(port_, THubCall{update ? "PATCH" : "POST", c.path, {Bearer(kToken1)}, c.body.dump()});
    });
    EXPECT_EQ(a.Status, c.status) << a.Body;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", c.err}}));
    EXPECT_EQ(a.Body.find("constraint"), std::string::npos) << "no text of the database";
  }
  dispatcher_->RunPending();
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
  EXPECT_EQ(StoredLines(kTable1), "Coffee:1");
}

TEST_F(HubHostileTrafficTest, AFailureOfTheDatabaseIsAnsweredWithTheHubsCodeAndLoggedWithItsText) {
  StartHub();
  Exec("ALTER TABLE menus RENAME TO menus_elsewhere");
  const json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", json::array({Line("m-coffee", "Coffee", 4000, 1)})}};
  const THubAnswer a = OnWorker(
      [&] { return CallWithLibcurl(port_, THubCall{"POST", "/hub/v1/table-orders", {Bearer(kToken1)}, body.dump()}); });
  EXPECT_EQ(a.Status, 500);
  EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "internal_error"}}));
  EXPECT_NE(ReadLog().find("no such table: menus"), std::string::npos) << "the log keeps the database's text";
  Exec("ALTER TABLE menus_elsewhere RENAME TO menus");
}

// A write the database refuses, on each route that writes: the peer hears
// the hub's own code and nothing of the database; the log keeps its words.
TEST_F(HubHostileTrafficTest, AWriteTheDatabaseRefusesIsAnsweredWithTheHubsCodeAndNoneOfItsWords) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  const std::string orderId = order["tableOrderId"];
  StartHub();
  const char* kWords = "the trigger refuses table order 7Qx";
  for (const char* when : {"INSERT", "UPDATE"})
    Exec(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
         " ON table_orders BEGIN SELECT RAISE(ABORT, '" + kWords + "'); END");
  struct TCase {
    const char* name;
    const char* method;
    std::string path;
    json body;
  };
  const std::vector<TCase> cases{
      {"a new order", "POST", "/hub/v1/table-orders",
       {{"terminalId", kSub1}, {"tableId", kTable2}, {"items", json::array({Line("m-cake", "Cake", 5000, 1)})}}},
      {"an update", "PATCH", "/hub/v1/table-orders/" + orderId,
       {{"terminalId", kSub1},
        {"tableId", kTable1},
        {"expectedRevision", order["revision"]},
        {"items", json::array({order["items"][0], Line("m-cake", "Cake", 5000, 1)})}}},
      {"an append", "POST", "/hub/v1/table-orders/" + orderId + "/append",
       {{"terminalId", kSub1}, {"items", json::array({Line("m-cake", "Cake", 5000, 1)})}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a =
        OnWorker([&] { return CallWithLibcurl(port_, THubCall{c.method, c.path, {Bearer(kToken1)}, c.body.dump()}); });
    EXPECT_EQ(a.Status, 500) << a.Body;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "internal_error"}}));
    EXPECT_EQ(a.Body.find("7Qx"), std::string::npos) << a.Body;
    EXPECT_EQ(TransportWordIn(a.Body), "") << a.Body;
  }
  const std::string log = ReadLog();
  size_t logged = 0;
  for (size_t at = log.find(kWords); at != std::string::npos; at = log.find(kWords, at + 1)) ++logged;
  EXPECT_GE(logged, cases.size()) << "the database's words, in the log";
  Exec("DROP TRIGGER refuse_INSERT");
  Exec("DROP TRIGGER refuse_UPDATE");
  EXPECT_EQ(StoredLines(kTable1), "Coffee:1");
}

// Sends one byte of a health request a second until told to stop or the hub closes.
class TTrickler {
 public:
  TTrickler(const char* source, int port) : fd_(ConnectLoopbackFrom(source, port)) {
    thread_ = std::thread([this] {
      const std::string request = "GET /hub/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " +
                                  std::string(100, 'p') + "\r\n\r\n";
      for (size_t i = 0; i < request.size() && !stop_; ++i) {
        if (::send(fd_, &request[i], 1, MSG_NOSIGNAL) != 1) break;
        ++sent_;
        for (int t = 0; t < 10 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~TTrickler() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int Fd() const { return fd_; }
  int Sent() const { return sent_; }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// A save from sub terminal 1 with the real hub client: one line more on the table.
bool SaveOnce(const std::string& base, const std::string& orderId, int n, std::string& error) {
  const json body{{"terminalId", kSub1},
                  {"items", json::array({{{"tableOrderItemId", "s-" + std::to_string(n)},
                                          {"menuId", "m-coffee"},
                                          {"menuName", "Coffee"},
                                          {"unitPrice", 4000},
                                          {"quantity", 1}}})}};
  std::string answer;
  int status = 0;
  return TLocalHubApiClient::AppendTableOrder(base, kToken1, orderId, body.dump(), error, status, answer) &&
         status == 200;
}

TEST_F(HubHostileTrafficTest, FiveHundredIdleConnectionsLeaveAnotherClientAnswered) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  // Idle connections that held readers would hold them longer than any client waits.
  SetHubHttpLimitsForTests(WithLongDeadlines());
  StartHub();
  const THubHttpLimits limits;
  // From fifty other addresses of this machine, ten each, none sending a
  // byte: more than the hub keeps of connections without a token.
  constexpr int kIdle = 500;
  ASSERT_GT(kIdle, static_cast<int>(limits.MaxUnauthenticatedConnections));
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    const std::string source = OwnLoopbackAddress(1, 1 + i / 10);
    idle.push_back(ConnectLoopbackFrom(source.c_str(), port_));
    ASSERT_GE(idle.back(), 0) << i;
  }
  ASSERT_TRUE(WaitUntil([&] {
    const THubConnectionCounts n = THubHttpTransport::RunningCountsForTests();
    return n.Unauthenticated + n.Evicted >= static_cast<size_t>(kIdle);
  }));
  EXPECT_EQ(THubHttpTransport::RunningCountsForTests().Unauthenticated, limits.MaxUnauthenticatedConnections);
  int answered = 0;
  OnWorker([&] {
    for (int i = 0; i < 10; ++i) {
      std::string error, answer;
      int status = 0;
      TLocalHubHealthResult health;
      TLocalHubApiClient::Health(BaseUrl(), health);
      const bool tables = TLocalHubApiClient::GetTables(BaseUrl(), kToken1, error, status, answer);
      const bool saved = SaveOnce(BaseUrl(), order["tableOrderId"], i, error);
      if (health.Ok && tables && saved) ++answered;
    }
    return 0;
  });
  EXPECT_EQ(answered, 10);
  // Each idle one is still held, or was told the hub is busy when a newer one took its place.
  int stillOpen = 0;
  for (int fd : idle) {
    if (Unanswered(fd)) {
      ++stillOpen;
      continue;
    }
    const THubAnswer a = ReadAnswer(fd, 10000);
    EXPECT_EQ(a.Status, 503) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "hub_busy"}}));
  }
  EXPECT_LE(stillOpen, static_cast<int>(limits.MaxUnauthenticatedConnections));
  EXPECT_GT(stillOpen, 0);
  for (int fd : idle) ::close(fd);
}

TEST_F(HubHostileTrafficTest, ConnectionsOfOneAddressAreBoundedAndTheOldestIsToldTheHubIsBusy) {
  // A connection that waited for a held one to end would wait longer than the client does.
  SetHubHttpLimitsForTests(WithLongDeadlines());
  StartHub();
  const THubHttpLimits limits;
  const std::string address = OwnLoopbackAddress(2, 1);
  std::vector<int> held;
  for (size_t i = 0; i < limits.MaxUnauthenticatedPerAddress; ++i)
    held.push_back(ConnectLoopbackFrom(address.c_str(), port_));
  ASSERT_TRUE(WaitUntil([&] {
    return THubHttpTransport::RunningCountsForTests().Unauthenticated == limits.MaxUnauthenticatedPerAddress;
  }));
  // One more from the address is served; the one that waited longest makes room.
  const THubAnswer over = OnWorker([&] {
    const int fd = ConnectLoopbackFrom(address.c_str(), port_);
    SendAll(fd, RawRequest("GET", "/hub/v1/health", {}, ""));
    THubAnswer a = ReadAnswer(fd, 10000);
    ::close(fd);
    return a;
  });
  EXPECT_EQ(over.Status, 200) << over.Error;
  const THubAnswer oldest = OnWorker([&] { return ReadAnswer(held[0], 10000); });
  EXPECT_EQ(oldest.Status, 503) << oldest.Error;
  EXPECT_EQ(json::parse(oldest.Body, nullptr, false), json({{"ok", false}, {"err", "hub_busy"}}));
  for (size_t i = 1; i < held.size(); ++i) EXPECT_TRUE(Unanswered(held[i])) << i;
  EXPECT_EQ(THubHttpTransport::RunningCountsForTests().Evicted, 1u);
  // The others are still served, and another address is not bounded by them.
  const THubAnswer mine = OnWorker([&] {
    SendAll(held[1], RawRequest("GET", "/hub/v1/health", {}, ""));
    return ReadAnswer(held[1], 10000);
  });
  EXPECT_EQ(mine.Status, 200) << mine.Error;
  const THubAnswer other = OnWorker([&] { return RawExchange(port_, RawRequest("GET", "/hub/v1/health", {}, "")); });
  EXPECT_EQ(other.Status, 200);
  for (int fd : held) ::close(fd);
}

TEST_F(HubHostileTrafficTest, WhenEveryReaderIsBusyANewRequestIsAnswered503AtOnce) {
  // One device holds a share of the readers at most: four hold them all.
  const std::vector<std::string> tokens{kToken1, kToken2, "tok-sub-three-0123456789abcdef",
                                        "tok-sub-four-0123456789abcdef"};
  TMultiPosSettingsService::UpsertApprovedDevice("sub-terminal-3", "Sub Three", tokens[2]);
  TMultiPosSettingsService::UpsertApprovedDevice("sub-terminal-4", "Sub Four", tokens[3]);
  // The holders' deadline is what a queued request would wait for; the busy
  // answer must come before any holder is answered.
  THubHttpLimits limits;
  limits.RequestDeadlineMs = 10000;
  ASSERT_EQ(tokens.size() * limits.MaxReadersPerAddress, limits.ReaderThreads);
  SetHubHttpLimitsForTests(limits);
  StartHub();
  // Writes whose bodies never come, two from each of sixteen addresses: each
  // holds one of the 32 readers until the request's deadline.
  std::vector<int> holders;
  for (int i = 0; i < 32; ++i) {
    const std::string source = OwnLoopbackAddress(3, 1 + i / 2);
    holders.push_back(ConnectLoopbackFrom(source.c_str(), port_));
    SendAll(holders.back(), Head("POST", "/hub/v1/table-orders",
                                 {"Authorization: Bearer " + tokens[static_cast<size_t>(i) / limits.MaxReadersPerAddress],
                                  "Content-Length: 100"}) +
                                "{");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const THubAnswer busy = OnWorker([&] { return RawExchange(port_, RawRequest("GET", "/hub/v1/health", {}, "")); });
  int waiting = 0;
  for (int fd : holders) waiting += Unanswered(fd) ? 1 : 0;
  EXPECT_EQ(waiting, 32) << "at once, not after a queue that waited for the holders' deadline";
  EXPECT_EQ(busy.Status, 503) << busy.Error;
  EXPECT_EQ(json::parse(busy.Body, nullptr, false), json({{"ok", false}, {"err", "hub_busy"}}));
  // The holders get their answer at the deadline; then the hub serves again.
  for (size_t i = 0; i < holders.size(); ++i) {
    SCOPED_TRACE(i);
    const THubAnswer held = OnWorker([&] { return ReadAnswer(holders[i], 15000); });
    EXPECT_EQ(held.Status, 408) << held.Error;
    EXPECT_EQ(json::parse(held.Body, nullptr, false), json({{"ok", false}, {"err", "request_timeout"}}));
  }
  for (int fd : holders) ::close(fd);
  // A reader that has just answered may take a moment to be free again.
  THubAnswer after;
  const auto until = TSteady::now() + std::chrono::seconds(10);
  do {
    after = OnWorker([&] { return RawExchange(port_, RawRequest("GET", "/hub/v1/health", {}, "")); });
  } while (after.Status != 200 && TSteady::now() < until);
  EXPECT_EQ(after.Status, 200) << after.Error;
}

TEST_F(HubHostileTrafficTest, SixteenClientsSendingAByteASecondDoNotHoldUpAnothersSaves) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  // The tricklers are ended at their deadline; every save must be done before it.
  THubHttpLimits limits;
  limits.RequestDeadlineMs = 12000;
  limits.HeadDeadlineMs = 12000;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  std::vector<std::unique_ptr<TTrickler>> tricklers;
  for (int i = 0; i < 16; ++i) {
    tricklers.push_back(std::make_unique<TTrickler>(OwnLoopbackAddress(4, 1 + i).c_str(), port_));
    ASSERT_GE(tricklers.back()->Fd(), 0) << "trickler " << i << " has no connection";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int saved = 0;
  OnWorker([&] {
    for (int i = 0; i < 30; ++i) {
      std::string error;
      if (SaveOnce(BaseUrl(), order["tableOrderId"], i, error)) ++saved;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  });
  EXPECT_EQ(saved, 30);
  // Saves that had to wait for the tricklers' readers would be done only
  // after the first of them was ended; the speed is the benchmark's.
  int waiting = 0;
  for (const auto& t : tricklers) waiting += Unanswered(t->Fd()) ? 1 : 0;
  EXPECT_EQ(waiting, 16) << "every save was done while all the tricklers still held their requests";
  int trickled = 0;
  for (const auto& t : tricklers) trickled += t->Sent() > 1 ? 1 : 0;
  EXPECT_EQ(trickled, 16) << "they were still at it meanwhile";
  // The whole request was due within its deadline: the hub ends each with 408.
  for (const auto& t : tricklers) {
    const THubAnswer a = ReadAnswer(t->Fd(), 30000);
    EXPECT_EQ(a.Status, 408) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "request_timeout"}}));
  }
}

}  // namespace
}  // namespace varnel::test
