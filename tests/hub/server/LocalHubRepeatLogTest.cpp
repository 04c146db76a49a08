// One approved device repeats, through the real hub on 127.0.0.1, each
// request the hub answers without storing anything: a refused line, an
// append applied already, a send repeated with its key, the tables polled,
// the catalog unchanged, a lock renewed, a body that is not JSON. Each kind
// is written once a minute for the device, its count as the minute ends;
// another device's line of the same kind is written as its own.
#include "hub/server/HubServerTestSupport.h"

#include <functional>

#include "core/AppLog.h"
#include "hub/LocalHubApiClient.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubRawHttp.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

class HubRepeatLogTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TServerSessionService::SaveSession("srv-token", "store-77", "Store 77", "0001");
    StartHub();
  }
  // A route of the hub client, called by the device of the token; its status.
  using TRoute = std::function<bool(const std::string& token, std::string& error, int& status, std::string& answer)>;
  int Call(const TRoute& route, const std::string& token = kToken1, std::string* answerOut = nullptr) {
    return OnWorker([&] {
      std::string error, answer;
      int status = 0;
      route(token, error, status, answer);
      if (answerOut) *answerOut = answer;
      return status;
    });
  }
  // How many lines since `from` hold the text.
  size_t LinesWith(size_t from, const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : SplitLines(ReadLog().substr(from)))
      if (ContainsText(line, text)) ++n;
    return n;
  }
};

TEST_F(HubRepeatLogTest, EachKindADeviceRepeatsIsWrittenOnceAMinuteWithItsCountAsTheMinuteEnds) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1, "i-1")});
  const std::string orderId = order["tableOrderId"];
  const std::string base = BaseUrl();
  std::string catalog;
  ASSERT_EQ(Call([&](const std::string& token, std::string& e, int& s, std::string& a) {
              return TLocalHubApiClient::GetMenuCatalog(base, token, "", e, s, a);
            },
                 kToken2, &catalog),
            200);
  const std::string etag = json::parse(catalog).at("etag");
  auto append = [&](const json& line) {
    return [&base, &orderId, body = json{{"items", json::array({line})}}.dump()](
               const std::string& token, std::string& e, int& s, std::string& a) {
      return TLocalHubApiClient::AppendTableOrder(base, token, orderId, body, e, s, a);
    };
  };
  const std::string keyed =
      json{{"tableId", kTable2}, {"requestId", "send-1"}, {"items", {Line("m-cake", "Cake", 5000, 1)}}}.dump();
  const std::string notJson = RawRequest("POST", "/hub/v1/table-orders", {Bearer(kToken1)}, "{\"items\": [");
  struct TKind {
    const char* Name;
    TRoute Route;
    int Status;
    std::string Line;   // what its written line holds
    std::string Count;  // what its count line begins with
  };
  const TKind kinds[] = {
      {"a line at a price the main no longer has", append(Line("m-coffee", "Coffee", 3900, 1)), 403,
       "LocalHub: write for table local-hall-table-1 refused: menu m-coffee at another price (3900 sent, 4000 here)",
       "LocalHub: write refused: menu_changed from sub-terminal-1: 19 more like this"},
      {"an append applied already", append(Line("m-coffee", "Coffee", 4000, 1, "i-1")), 200,
       "LocalHub.AppendTableOrder (already applied) table=local-hall-table-1 http=200 err=",
       "LocalHub.AppendTableOrder (already applied) http=200 err= from sub-terminal-1: 19 more like this"},
      // The first send stores the order; the rest are its repeats.
      {"a send repeated with its key",
       [&](const std::string& token, std::string& e, int& s, std::string& a) {
         return TLocalHubApiClient::CreateTableOrder(base, token, keyed, e, s, a);
       },
       201, "LocalHub.WriteTableOrder repeated send: answered order=",
       "LocalHub.WriteTableOrder repeated send from sub-terminal-1: 18 more like this"},
      {"the tables, polled",
       [&](const std::string& token, std::string& e, int& s, std::string& a) {
         return TLocalHubApiClient::GetTables(base, token, e, s, a);
       },
       200, "LocalHub.ListTablesJson count=4", "LocalHub.ListTablesJson from sub-terminal-1: 19 more like this"},
      {"the catalog, unchanged",
       [&](const std::string& token, std::string& e, int& s, std::string& a) {
         return TLocalHubApiClient::GetMenuCatalog(base, token, etag, e, s, a);
       },
       200, "LocalHub.MenuCatalog unchanged",
       "LocalHub.MenuCatalog unchanged from sub-terminal-1: 19 more like this"},
      {"a lock renewed",
       [&](const std::string& token, std::string& e, int& s, std::string& a) {
         return TLocalHubApiClient::AcquireTableEditLock(base, token, "local-hall-table-3", "{}", e, s, a);
       },
       200, "LocalHubHttpServer: edit-lock fast POST table=local-hall-table-3 order= http=200 ok=True",
       "LocalHubHttpServer: edit-lock fast POST table=local-hall-table-3 http=200 from sub-terminal-1: 19 more like "
       "this"},
      {"a body that is not JSON",
       [&](const std::string&, std::string&, int& s, std::string&) {
         s = RawExchange(port_, notJson).Status;
         return false;
       },
       400, "LocalHubHttpServer: request body: ",
       "LocalHubHttpServer: request body invalid_json from sub-terminal-1: 19 more like this"},
  };
  const size_t from = ReadLog().size();
  const TDateTime start = NowLocal();
  for (const TKind& k : kinds)
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Call(k.Route), k.Status) << k.Name << " #" << i;
  for (const TKind& k : kinds) EXPECT_EQ(LinesWith(from, k.Line), 1u) << k.Name;
  // Each append restores the order first: forty, one line.
  EXPECT_EQ(LinesWith(from, "[RestoreActiveTableOrder] table=local-hall-table-1"), 1u);
  EXPECT_EQ(LinesWith(from, "more like this"), 0u) << "the minute has not ended";

  // The other device's first refusal is its own line.
  EXPECT_EQ(Call(append(Line("m-coffee", "Coffee", 3900, 1)), kToken2), 403);
  EXPECT_EQ(LinesWith(from, kinds[0].Line), 2u);
  EXPECT_EQ(LinesWith(from, "[RestoreActiveTableOrder] table=local-hall-table-1"), 2u);

  // The minute ends on the hub's clock: the one-second timer writes the counts, stamped then.
  ASSERT_EQ(NowLocal(), start) << "nothing here moved the clock";
  clock_.AdvanceMs(kLogRepeatWindowMs);
  WriteDueLogRepeats();
  const std::string stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", NowLocal()) + " ";
  const std::string between = " between " + FormatDateTime("hh:nn:ss", start) + " and " +
                              FormatDateTime("hh:nn:ss", NowLocal()) + "; the last: ";
  const std::string counted = ReadLog().substr(from);
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.Name);
    const size_t at = counted.find(stamp + k.Count + between);
    ASSERT_NE(at, std::string::npos) << counted.substr(counted.size() > 6000 ? counted.size() - 6000 : 0);
    EXPECT_NE(counted.find(k.Line, at + stamp.size()), std::string::npos) << "the last one named";
  }
  EXPECT_EQ(LinesWith(from, "[RestoreActiveTableOrder] from sub-terminal-1: 39 more like this" + between), 1u);
  EXPECT_EQ(LinesWith(from, "from sub-terminal-2"), 0u) << "it sent once";
  WriteDueLogRepeats();
  EXPECT_EQ(LinesWith(from, "more like this"), std::size(kinds) + 1) << "each count once";
}

}  // namespace
}  // namespace varnel::test
