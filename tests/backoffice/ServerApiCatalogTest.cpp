// The catalog, remaining-quantity, coupon and restore calls against the
// back-office double: each request as the double records it, and the
// status mapping every one of them shares.
#include <gtest/gtest.h>

#include <functional>

#include "core/NetworkThreadGuard.h"
#include "BackOfficeFixture.h"
#include "backoffice/ServerApiClient.h"

namespace varnel::test {
namespace {

using Api = TServerApiClient;

class ServerApiCatalogTest : public BackOfficeTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  // The slash and blank at the end are deliberate noise. The expected targets start with a single
  // slash, so the client has to strip both before it appends a route.
  std::string Base() const { return office_.BaseUrl() + "/ "; }
};

// One client call with its other arguments already bound, so a test can run the same checks over
// all of them. method and path must name the route that send really hits, without the query
// string, because they are used to place the fault; name only labels failures.
struct TCall {
  std::string name;
  std::string method;
  std::string path;
  std::function<TServerCatalogResult(const std::string& base)> send;
};

// The ids "a1" and "c1" occur both in a path and in the matching call and must agree, or the fault
// would sit on a route that is not requested. The quantity calls take the id before the body and
// the coupon calls the body before the id; both are strings, so a swap would still compile. A call
// missing from this list is not covered by the status mapping test.
std::vector<TCall> EveryCall(const std::string& token) {
  const std::string t = token;
  return {
      {"snapshot", "GET", "/menuCatalog/snapshot",
       [t](const std::string& b) { return Api::DownloadMenuCatalogSnapshot(b, t, "store-1", ""); }},
      {"sync", "POST", "/menuCatalog/sync", [t](const std::string& b) { return Api::SyncMenuCatalog(b, t, "{}"); }},
      {"pending", "GET", "/menuRemainingQty/adjustments/pending",
       [t](const std::string& b) { return Api::ListPendingRemainingQtyAdjustments(b, t, "store-1"); }},
      {"claim", "POST", "/menuRemainingQty/adjustments/a1/claim",
       [t](const std::string& b) { return Api::ClaimRemainingQtyAdjustment(b, t, "a1", "{}"); }},
      {"ack", "POST", "/menuRemainingQty/adjustments/a1/ack",
       [t](const std::string& b) { return Api::AckRemainingQtyAdjustment(b, t, "a1", "{}"); }},
      {"snapshots", "POST", "/menuRemainingQty/snapshots",
       [t](const std::string& b) { return Api::PushRemainingQtySnapshots(b, t, "{}"); }},
      {"coupon definitions push", "POST", "/coupons/definitions",
       [t](const std::string& b) { return Api::PushCouponDefinitions(b, t, "{}"); }},
      {"coupon definitions pull", "GET", "/coupons/definitions",
       [t](const std::string& b) { return Api::DownloadCouponDefinitions(b, t, "store-1", false); }},
      {"issued", "POST", "/coupons/issued", [t](const std::string& b) { return Api::PushIssuedCoupons(b, t, "{}"); }},
      {"void", "POST", "/coupons/issued/c1/void",
       [t](const std::string& b) { return Api::VoidIssuedCoupon(b, t, "{}", "c1"); }},
      {"redeem", "POST", "/coupons/issued/c1/redeem",
       [t](const std::string& b) { return Api::RedeemIssuedCoupon(b, t, "{}", "c1"); }},
      {"restore coupon", "POST", "/coupons/issued/c1/restore",
       [t](const std::string& b) { return Api::RestoreIssuedCoupon(b, t, "{}", "c1"); }},
      {"restore page", "GET", "/posSales/restore",
       [t](const std::string& b) {
         // The strings are positional: store, terminal, first business date, then the cursor's
         // date and id, then the page size. The empty cursor asks for the first page.
         return Api::DownloadSalesRestorePage(b, t, "store-1", "T1", "2025-03-01", "", "", 50);
       }},
  };
}

// Ids are trimmed first and percent-encoded after: " a 1 " becomes a%201, "a/2" becomes a%2F2 and
// the cursor "id&x=1" becomes id%26x%3D1. Without the encoding a slash or ampersand would change
// the route or add a parameter. Blank optional values are dropped altogether, so a tag of three
// blanks sends no If-None-Match, and activeOnly appears only when true.
TEST_F(ServerApiCatalogTest, RequestsAsTheDoubleRecordsThem) {
  struct TCase {
    std::function<TServerCatalogResult()> send;
    std::string method, target, body, ifNoneMatch;
  } cases[] = {
      {[&] { return Api::DownloadMenuCatalogSnapshot(Base(), kToken, " store-1 ", ""); }, "GET",
       "/menuCatalog/snapshot?storeId=store-1", "", ""},
      {[&] { return Api::DownloadMenuCatalogSnapshot(Base(), kToken, "store-1", "   "); }, "GET",
       "/menuCatalog/snapshot?storeId=store-1", "", ""},
      {[&] { return Api::DownloadMenuCatalogSnapshot(Base(), kToken, "store-1", " v7 "); }, "GET",
       "/menuCatalog/snapshot?storeId=store-1", "", "v7"},
      {[&] { return Api::SyncMenuCatalog(Base(), kToken, R"({"menus":[]})"); }, "POST", "/menuCatalog/sync",
       R"({"menus":[]})", ""},
      {[&] { return Api::ListPendingRemainingQtyAdjustments(Base(), kToken, "store-1"); }, "GET",
       "/menuRemainingQty/adjustments/pending?storeId=store-1", "", ""},
      {[&] { return Api::ClaimRemainingQtyAdjustment(Base(), kToken, " a 1 ", R"({"storeId":"store-1"})"); },
       "POST", "/menuRemainingQty/adjustments/a%201/claim", R"({"storeId":"store-1"})", ""},
      {[&] { return Api::AckRemainingQtyAdjustment(Base(), kToken, "a/2", R"({"status":"applied"})"); }, "POST",
       "/menuRemainingQty/adjustments/a%2F2/ack", R"({"status":"applied"})", ""},
      {[&] { return Api::PushRemainingQtySnapshots(Base(), kToken, R"({"items":[]})"); }, "POST",
       "/menuRemainingQty/snapshots", R"({"items":[]})", ""},
      {[&] { return Api::DownloadCouponDefinitions(Base(), kToken, "store-1", false); }, "GET",
       "/coupons/definitions?storeId=store-1", "", ""},
      {[&] { return Api::DownloadCouponDefinitions(Base(), kToken, "store-1", true); }, "GET",
       "/coupons/definitions?storeId=store-1&activeOnly=1", "", ""},
      {[&] { return Api::VoidIssuedCoupon(Base(), kToken, R"({"v":1})", "  c9  "); }, "POST",
       "/coupons/issued/c9/void", R"({"v":1})", ""},
      {[&] { return Api::DownloadSalesRestorePage(Base(), kToken, "store-1", " T1 ", "2025-03-01", "", " ", 50); },
       "GET", "/posSales/restore?storeId=store-1&terminalId=T1&fromBusinessDate=2025-03-01&pageSize=50", "", ""},
      {[&] {
         return Api::DownloadSalesRestorePage(Base(), kToken, "store-1", "T1", "2025-03-01", "2025-03-02",
                                              "id&x=1", 20);
       },
       "GET",
       "/posSales/restore?storeId=store-1&terminalId=T1&fromBusinessDate=2025-03-01&pageSize=20"
       "&afterBusinessDate=2025-03-02&afterId=id%26x%3D1",
       "", ""},
  };
  for (const auto& c : cases) {
    // Clearing first makes the count below mean that one call sends exactly one request. The
    // result of send is ignored, since only the request is under test here.
    office_.ClearRequests();
    c.send();
    const auto reqs = office_.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.target;
    EXPECT_EQ(reqs[0].Method, c.method) << c.target;
    // The raw target is compared, not a decoded path, so both the encoding and the order of the
    // query parameters are fixed.
    EXPECT_EQ(reqs[0].RawTarget, c.target);
    EXPECT_EQ(reqs[0].Body, c.body) << c.target;
    // The token goes out as it stands, with no scheme word added in front.
    EXPECT_EQ(reqs[0].Header("Authorization"), kToken) << c.target;
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json") << c.target;
    // Header gives an empty string for a header that was not sent, so HasHeader is needed to tell
    // an absent header from an empty one.
    EXPECT_EQ(reqs[0].HasHeader("If-None-Match"), !c.ifNoneMatch.empty()) << c.target;
    EXPECT_EQ(reqs[0].Header("If-None-Match"), c.ifNoneMatch) << c.target;
  }
}

// 401 and 419 mean an expired login, 429 a rate limit with the wait taken from Retry-After, and
// 400 a rejection. 500 and 503 set none of these flags. The text comes from "message" or "err" in
// the body when there is one, and otherwise is a generic line with the status: the HTML body of
// the 500 case gives the generic one, the 503 case gives "maintenance".
TEST_F(ServerApiCatalogTest, StatusMappingOfEveryCall) {
  struct TCase {
    int status;
    std::string body, retryAfter;
    bool success, authExpired, rejected, rateLimited;
    int retry;
    std::string message;
  } cases[] = {
      {401, "{}", "", false, true, false, false, 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {419, "{}", "", false, true, false, false, 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {429, "{}", "30", false, false, false, true, 30, "서버가 혼잡합니다 (HTTP 429)."},
      {400, R"({"message":"bad row"})", "", false, false, true, false, 0, "bad row"},
      {500, "<html>down</html>", "", false, false, false, false, 0, "카탈로그 동기화 실패 (HTTP 500)"},
      {503, R"({"err":"maintenance"})", "", false, false, false, false, 0, "maintenance"},
  };
  for (const auto& call : EveryCall(kToken)) {
    for (const auto& c : cases) {
      // Removes the previous case's fault, so the answer can only come from the one set next.
      office_.ClearFaults();
      office_.SetFault(call.method, call.path, TRouteFault::Answer(c.status, c.retryAfter, c.body));
      const TServerCatalogResult r = call.send(Base());
      const std::string at = call.name + " " + std::to_string(c.status);
      EXPECT_EQ(r.HttpStatus, c.status) << at;
      EXPECT_EQ(r.Success, c.success) << at;
      EXPECT_EQ(r.AuthExpired, c.authExpired) << at;
      EXPECT_EQ(r.Rejected, c.rejected) << at;
      EXPECT_EQ(r.RateLimited, c.rateLimited) << at;
      EXPECT_EQ(r.RetryAfterSec, c.retry) << at;
      EXPECT_EQ(r.ErrorMessage, c.message) << at;
      EXPECT_FALSE(r.NotModified) << at;
    }
  }
}

TEST_F(ServerApiCatalogTest, CatalogAnswers) {
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.ETag = "v3";
    s.Catalog.SnapshotBody = R"({"etag":"v3","menus":[{"serverId":5}]})";
  });
  // The caller holds "v2" while the store is at "v3", so the full snapshot comes back. Asking
  // again with "v3" gives a 304, which is neither a success nor an error: Success is false and the
  // message is empty, so callers must look at NotModified before treating the result as a failure.
  TServerCatalogResult full = Api::DownloadMenuCatalogSnapshot(Base(), kToken, kStoreId, "v2");
  EXPECT_TRUE(full.Success);
  EXPECT_EQ(full.Body, R"({"etag":"v3","menus":[{"serverId":5}]})");

  TServerCatalogResult same = Api::DownloadMenuCatalogSnapshot(Base(), kToken, kStoreId, "v3");
  EXPECT_EQ(same.HttpStatus, 304);
  EXPECT_TRUE(same.NotModified);
  EXPECT_FALSE(same.Success);
  EXPECT_TRUE(same.ErrorMessage.empty());

  // A dead-letter answer keeps the rows for the caller.
  const std::string deadLetter = R"({"err":"row conflict","rows":[{"posUid":"m1"}]})";
  office_.EditStore(kStoreId, [&](TStoreState& s) {
    s.Catalog.SyncStatus = 409;
    s.Catalog.DeadLetterBody = deadLetter;
  });
  TServerCatalogResult conflict = Api::SyncMenuCatalog(Base(), kToken, R"({"menus":[]})");
  EXPECT_TRUE(conflict.Rejected);
  EXPECT_EQ(conflict.ErrorMessage, "row conflict");
  EXPECT_EQ(conflict.Body, deadLetter);

  // Puts the store back to normal so that the last sync in this test can succeed once the faults
  // are cleared.
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.SyncStatus = 200;
  });
  // A blank body offers no text to show, so the generic message is used, but the 400 still counts
  // as a rejection.
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Answer(400, "", " "));
  TServerCatalogResult bad = Api::SyncMenuCatalog(Base(), kToken, "{}");
  EXPECT_TRUE(bad.Rejected);
  EXPECT_EQ(bad.ErrorMessage, "카탈로그 동기화 실패 (HTTP 400)");

  // A status outside the accepted set: no body, the generic text.
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Answer(422, "", R"({"err":"unprocessable"})"));
  TServerCatalogResult odd = Api::SyncMenuCatalog(Base(), kToken, "{}");
  EXPECT_EQ(odd.HttpStatus, 422);
  EXPECT_FALSE(odd.Success);
  EXPECT_TRUE(odd.Body.empty());
  EXPECT_EQ(odd.ErrorMessage, "카탈로그 동기화 실패 (HTTP 422)");
  office_.ClearFaults();

  TServerCatalogResult ok = Api::SyncMenuCatalog(Base(), kToken, R"({"menus":[{"posUid":"m1"}]})");
  ASSERT_TRUE(ok.Success) << ok.ErrorMessage;
  const auto root = nlohmann::json::parse(ok.Body);
  EXPECT_EQ(root["mappings"]["menus"][0]["posUid"], "m1");
  EXPECT_GT(root["mappings"]["menus"][0]["serverId"].get<int64_t>(), 0);
  // At least one, not exactly one, because this test has already sent several syncs.
  EXPECT_GE(CountLog("ServerApiClient.SyncMenuCatalog: POST "), 1);
  EXPECT_GE(CountLog("ServerApiClient.SyncMenuCatalog: HTTP 200 body len="), 1);
}

TEST_F(ServerApiCatalogTest, QuantityClaimIsTakenOnceAndRestorePagesFollowTheCursor) {
  office_.OfferQtyAdjustment(kStoreId, R"({"adjustment_id":"a1","kind":"set","menu_pos_uid":"m1","value":5})");
  TServerCatalogResult pending = Api::ListPendingRemainingQtyAdjustments(Base(), kToken, kStoreId);
  ASSERT_TRUE(pending.Success);
  EXPECT_EQ(nlohmann::json::parse(pending.Body)["data"][0]["adjustment_id"], "a1");
  // The first claim takes the adjustment; the second one, with the same id, must get a 409 and not
  // count as a success.
  EXPECT_TRUE(Api::ClaimRemainingQtyAdjustment(Base(), kToken, "a1", "{}").Success);
  const TServerCatalogResult again = Api::ClaimRemainingQtyAdjustment(Base(), kToken, "a1", "{}");
  EXPECT_FALSE(again.Success);
  EXPECT_EQ(again.HttpStatus, 409);
  // The quantity calls write no log lines of their own.
  EXPECT_EQ(CountLog("ListPendingRemainingQtyAdjustments"), 0);

  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Restore.Pages = {{R"({"data":[1],"nextAfterId":"p1"})", "p1"}, {R"({"data":[2],"complete":true})", ""}};
  });
  const auto first = Api::DownloadSalesRestorePage(Base(), kToken, kStoreId, "T1", "2025-03-01", "", "", 2);
  EXPECT_EQ(first.Body, R"({"data":[1],"nextAfterId":"p1"})");
  // Passes the id "p1" from the first answer together with a business date, as the two form the
  // cursor for the next page.
  const auto second =
      Api::DownloadSalesRestorePage(Base(), kToken, kStoreId, "T1", "2025-03-01", "2025-03-01", "p1", 2);
  EXPECT_EQ(second.Body, R"({"data":[2],"complete":true})");
  // An exact count, so it has to come before the two further restore calls below.
  EXPECT_EQ(CountLog("ServerApiClient.DownloadSalesRestorePage: GET "), 2);
  EXPECT_EQ(CountLog("ServerApiClient.DownloadSalesRestorePage: HTTP"), 0);

  office_.EditStore(kStoreId, [](TStoreState& s) { s.Restore.NotFound = true; });
  const auto gone = Api::DownloadSalesRestorePage(Base(), kToken, kStoreId, "T1", "2025-03-01", "", "", 2);
  EXPECT_EQ(gone.HttpStatus, 404);
  EXPECT_FALSE(gone.Success);

  // Stays last, because the double answers nothing after this. Status 0 then stands for no HTTP
  // answer at all, and the caller still gets an error text and an empty body.
  office_.Stop();
  const auto down = Api::DownloadSalesRestorePage(Base(), kToken, kStoreId, "T1", "2025-03-01", "", "", 2);
  EXPECT_EQ(down.HttpStatus, 0);
  EXPECT_FALSE(down.ErrorMessage.empty());
  EXPECT_TRUE(down.Body.empty());
}

}  // namespace
}  // namespace varnel::test
