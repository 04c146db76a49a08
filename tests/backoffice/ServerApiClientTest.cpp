/*
 * Checks a back-office HTTP client and its parsing helpers against a test double. The first tests
 * hand strings and statuses straight to the helpers. The fixture tests plant an answer with
 * SetFault, make a client call, then compare the returned record, the requests the double recorded
 * and the log. Planted faults and recorded requests stay until they are cleared, so the order of
 * these calls decides what a later check sees. The clock source, language and timeout cap are
 * process-wide and are put back at the end of the test that changes them.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "core/NetworkThreadGuard.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "i18n/AppLanguage.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/AppClock.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// An HTTP date ("Fri, 14 Mar 2025 10:31:30 GMT") of a Unix time.
std::string HttpDate(int64_t unixSec, bool withWeekday = true) {
  // gmtime_r gives UTC, which the literal GMT in the format promises. The longest result is 29
  // characters plus the terminator, well inside the buffer. Without the weekday both the day name
  // and its comma go, leaving "14 Mar 2025 10:31:30 GMT".
  std::time_t t = static_cast<std::time_t>(unixSec);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, withWeekday ? "%a, %d %b %Y %H:%M:%S GMT" : "%d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

TEST(ServerApiHelpers, RetryAfterReadsSecondsOrAnHttpDate) {
  // The fake clock fixes the moment HTTP dates are counted from, so a date 90 seconds ahead gives
  // 90 whenever the test runs. It lives in this stack frame, so the source must go back to nullptr
  // before the function ends. The checks are EXPECT for that reason: a failing ASSERT would return
  // early and leave a dangling pointer behind.
  TFakeClock clock;
  SetAppClockSource(&clock);
  const int64_t now = 1741948200;  // 2025-03-14 10:30:00 UTC
  clock.SetUnixMs(now * 1000);
  EXPECT_EQ(ParseRetryAfter("120"), 120);
  EXPECT_EQ(ParseRetryAfter(" 7 "), 7);
  EXPECT_EQ(ParseRetryAfter("0"), 0);
  EXPECT_EQ(ParseRetryAfter("-5"), 0);
  EXPECT_EQ(ParseRetryAfter(""), 0);
  EXPECT_NEAR(ParseRetryAfter(HttpDate(now + 90)), 90, 1);
  EXPECT_NEAR(ParseRetryAfter(HttpDate(now + 3600, false)), 3600, 1) << "no weekday and comma";
  // 10:32:00 less the clock's 10:30:00 makes 120 seconds.
  EXPECT_NEAR(ParseRetryAfter("Fri,   14   Mar 2025 10:32:00 GMT"), 120, 1) << "runs of blanks";
  // From here on unusable values end as 0, just like a plain "0". The past date would be -30 and
  // is raised to 0; a wrong month, day or hour, or missing seconds, refuses the whole date instead
  // of using the parts that could be read. The number alone does not tell a caller which case it
  // was.
  EXPECT_EQ(ParseRetryAfter(HttpDate(now - 30)), 0) << "in the past";
  EXPECT_EQ(ParseRetryAfter("Fri, 14 Mrz 2025 10:31:30 GMT"), 0) << "unknown month";
  EXPECT_EQ(ParseRetryAfter("Fri, 31 Feb 2025 10:31:30 GMT"), 0) << "no such day";
  EXPECT_EQ(ParseRetryAfter("Fri, 14 Mar 2025 10:31 GMT"), 0);
  EXPECT_EQ(ParseRetryAfter("Fri, 14 Mar 2025 25:00:00 GMT"), 0);
  EXPECT_EQ(ParseRetryAfter("soon"), 0);
  SetAppClockSource(nullptr);
}

TEST(ServerApiHelpers, SmallHelpers) {
  // Outer blanks have to go before the trailing slashes, or the slashes would not be at the end
  // yet. A path such as /api stays, so a route can be appended without doubling the slash.
  EXPECT_EQ(NormalizeBaseUrl("  https://x.example///  "), "https://x.example");
  EXPECT_EQ(NormalizeBaseUrl("https://x.example/api/"), "https://x.example/api");
  // A byte order mark and blanks are skipped, then an object or an array is expected. That is why
  // null is refused although it is valid JSON, and why a mark with nothing behind it counts as
  // empty.
  const std::pair<std::string, bool> json[] = {{"{\"a\":1}", true}, {"  [1]", true},
                                               {"\xEF\xBB\xBF {\"a\":1}", true}, {"\xEF\xBB\xBF", false},
                                               {"", false}, {"<html>", false}, {"null", false}};
  for (const auto& [text, looks] : json) EXPECT_EQ(LooksLikeJson(text), looks) << text;
  // The text is taken from err, then message, then the caller's fallback, and last the status. An
  // empty err counts as absent. With status 503 and an unreadable body, the fallback "fb" gives
  // "fb" and an empty fallback gives "HTTP 503".
  EXPECT_EQ(ErrorTextFromBody(R"({"err":"e1","message":"m"})", 500, ""), "e1");
  EXPECT_EQ(ErrorTextFromBody(R"({"err":"","message":"m"})", 500, ""), "m");
  EXPECT_EQ(ErrorTextFromBody("not json", 503, ""), "HTTP 503");
  EXPECT_EQ(ErrorTextFromBody("\xEF\xBB\xBF{\"message\":\"bom\"}", 503, "fb"), "bom");
  EXPECT_EQ(ErrorTextFromBody("{broken", 503, "fb"), "fb");
  EXPECT_EQ(ErrorCodeFromBody(R"({"code":"main_credential_invalid"})"), "main_credential_invalid");
  // Names match without regard to case, the first match wins (30, not 99), and blanks around the
  // value are cut.
  EXPECT_EQ(FindResponseHeader({"Content-Type: a", "retry-after:  30 ", "Retry-After: 99"}, "Retry-After"), "30");
  EXPECT_EQ(FindResponseHeader({"X: y"}, "Retry-After"), "");
  // Scalars convert between kinds: 12 reads as "12" and "42" as 42, while a JSON null reads as
  // empty text, not as the word. A null object pointer gives an empty string or 0, so a caller can
  // pass on a failed lookup unchecked.
  nlohmann::json obj = {{"s", "text"}, {"n", 12}, {"b", true}, {"z", nullptr}, {"ns", "42"}};
  EXPECT_EQ(JsonStr(&obj, "s"), "text");
  EXPECT_EQ(JsonStr(&obj, "n"), "12");
  EXPECT_EQ(JsonStr(&obj, "b"), "true");
  EXPECT_EQ(JsonStr(&obj, "z"), "");
  EXPECT_EQ(JsonStr(nullptr, "s"), "");
  EXPECT_EQ(JsonInt64(&obj, "n"), 12);
  EXPECT_EQ(JsonInt64(&obj, "ns"), 42);
  EXPECT_EQ(JsonInt64(nullptr, "n"), 0);
  EXPECT_TRUE(JsonBool(&obj, "b"));
  EXPECT_FALSE(JsonBool(&obj, "missing"));
}

TEST(ServerApiHelpers, CatalogFamilyStatusMapping) {
  // At most one flag is set in a row. 500 and 502 set none and are told by their message alone.
  // 304 is not a success, yet its message stays empty, so callers must test NotModified before
  // treating the result as a failure.
  struct TCase {
    int Status;
    const char* Body;
    bool Success, AuthExpired, Rejected, RateLimited, NotModified;
    const char* Message;
  } cases[] = {
      {200, "{}", true, false, false, false, false, ""},
      {304, "", false, false, false, false, true, ""},
      {400, R"({"err":"bad_field"})", false, false, true, false, false, "bad_field"},
      {409, R"({"message":"conflict"})", false, false, true, false, false, "conflict"},
      {401, "", false, true, false, false, false, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {419, "", false, true, false, false, false, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {429, "", false, false, false, true, false, "서버가 혼잡합니다 (HTTP 429)."},
      {500, "", false, false, false, false, false, "카탈로그 동기화 실패 (HTTP 500)"},
      {502, "<html>", false, false, false, false, false, "카탈로그 동기화 실패 (HTTP 502)"},
  };
  for (const auto& c : cases) {
    TServerCatalogResult r;
    // MapCatalogResult takes the status from the record itself, so it has to be filled in before
    // the call.
    r.HttpStatus = c.Status;
    MapCatalogResult(r, c.Body, "15");
    EXPECT_EQ(r.Success, c.Success) << c.Status;
    EXPECT_EQ(r.AuthExpired, c.AuthExpired) << c.Status;
    EXPECT_EQ(r.Rejected, c.Rejected) << c.Status;
    EXPECT_EQ(r.RateLimited, c.RateLimited) << c.Status;
    // The "15" is passed with every row but kept for 429 alone; other statuses leave the wait at
    // 0.
    EXPECT_EQ(r.RetryAfterSec, c.Status == 429 ? 15 : 0) << c.Status;
    EXPECT_EQ(r.NotModified, c.NotModified) << c.Status;
    EXPECT_EQ(r.ErrorMessage, c.Message) << c.Status;
    // The body is kept for failures too, such as the "<html>" of the 502 row.
    EXPECT_EQ(r.Body, c.Body);
  }
}

// Gives each test its own double, which knows store-1 by the token tok-1.
class ApiClientTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  void SetUp() override {
    DataDirTest::SetUp();
    // Failover state lives outside the fixture. It is cleared before the first request, or what an
    // earlier test left there could steer the requests of this one.
    FailoverResetForTests();
    double_.AddStore("store-1", "tok-1");
  }
  TBackOfficeDouble double_;
};

TEST_F(ApiClientTest, SendJsonReadsTheDataEnvelope) {
  // One set of output variables serves all the calls, so the checks also show that SendJson
  // overwrites old values: hasData drops from true to false on the blank body, and status is 0
  // again after the refused connection.
  std::string error, bodyText;
  nlohmann::json data;
  bool hasData = false;
  int status = 0;
  // A data member is unwrapped, so id is found directly in the result. The next answer has no such
  // member, and there the whole root object is handed over.
  double_.SetFault("GET", "/env", TRouteFault::Answer(200, "", R"({"data":{"id":"d1"},"x":1})"));
  EXPECT_TRUE(TServerApiClient::SendJson("GET", double_.BaseUrl() + "/env", "tok-1", "", error, data, hasData,
                                         bodyText, status));
  ASSERT_TRUE(hasData);
  EXPECT_EQ(data["id"], "d1");
  double_.SetFault("GET", "/root", TRouteFault::Answer(201, "", R"({"id":"r1"})"));
  EXPECT_TRUE(TServerApiClient::SendJson("GET", double_.BaseUrl() + "/root", "tok-1", "", error, data, hasData,
                                         bodyText, status));
  EXPECT_EQ(data["id"], "r1");
  EXPECT_EQ(status, 201);
  // A blank body with a 2xx status is a success without data, so callers must look at hasData
  // before they read data.
  double_.SetFault("POST", "/empty", TRouteFault::Answer(200, "", " "));
  EXPECT_TRUE(TServerApiClient::SendJson("POST", double_.BaseUrl() + "/empty", "tok-1", "{}", error, data, hasData,
                                         bodyText, status));
  EXPECT_FALSE(hasData);
  EXPECT_FALSE(TServerApiClient::SendJson("GET", double_.BaseUrl() + "/nothing", "tok-1", "", error, data, hasData,
                                          bodyText, status));
  EXPECT_EQ(status, 404);
  EXPECT_EQ(error, "not found");
  // This failure comes as an exception, while the 404 above and the refused connection below
  // return false. Code that calls SendJson has to handle both ways.
  double_.SetFault("GET", "/bad", TRouteFault::NotJson());
  EXPECT_ANY_THROW(TServerApiClient::SendJson("GET", double_.BaseUrl() + "/bad", "tok-1", "", error, data, hasData,
                                              bodyText, status))
      << "a 2xx body that claims to be JSON and is not";
  // Nothing listens on this port, so no HTTP status ever arrives and 0 stands for that.
  const std::string dead = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  EXPECT_FALSE(TServerApiClient::SendJson("GET", dead + "/x", "tok-1", "", error, data, hasData, bodyText, status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(error.empty());
}

// One planted answer and the record expected from it. A Fault with Status 0 plants nothing and
// leaves the double to answer by itself; Refused sends the call to a port where nobody listens.
struct TCurrencyAnswer {
  TRouteFault Fault;
  bool Refused;
  int Status;
  bool Success, AuthExpired, RateLimited;
  int RetryAfter;
  const char* Message;  // nullptr: the transport's own text
};

TEST_F(ApiClientTest, StoreCurrencyUploadMapsEveryAnswer) {
  const std::string body = R"({"currencyCode":"USD","currencyMinorUnit":2,"currencyDisplayDecimals":2})";
  const TCurrencyAnswer cases[] = {
      {TRouteFault(), false, 200, true, false, false, 0, ""},
      {TRouteFault::Answer(401), false, 401, false, true, false, 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {TRouteFault::Answer(419), false, 419, false, true, false, 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {TRouteFault::Answer(429, "30"), false, 429, false, false, true, 30, "서버가 혼잡합니다 (HTTP 429)."},
      {TRouteFault::Answer(500, "", " "), false, 500, false, false, false, 0, "통화 동기화 실패 (HTTP 500)."},
      {TRouteFault::Answer(503), false, 503, false, false, false, 0, "통화 동기화 실패 (HTTP 503)."},
      {TRouteFault::Answer(422), false, 422, false, false, false, 0, nullptr},  // outside the accepted set
      {TRouteFault(), true, 0, false, false, false, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    // Without this the previous row's fault would still answer in a row that plants none.
    double_.ClearFaults();
    if (c.Fault.Status) double_.SetFault("PUT", "/stores/store-currency", c.Fault);
    const std::string base =
        c.Refused ? "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()) : double_.BaseUrl();
    // The address goes in with blanks and three trailing slashes around it. The request reaches
    // its route because the call normalizes the base first, and the log check below expects the
    // normalized form as well.
    TServerUploadResult r = TServerApiClient::UploadStoreCurrency("  " + base + "/// ", "tok-1", body);
    EXPECT_EQ(r.HttpStatus, c.Status);
    EXPECT_EQ(r.Success, c.Success);
    EXPECT_EQ(r.AuthExpired, c.AuthExpired);
    EXPECT_EQ(r.RateLimited, c.RateLimited);
    EXPECT_EQ(r.RetryAfterSec, c.RetryAfter);
    if (c.Message) {
      EXPECT_EQ(r.ErrorMessage, c.Message);
    } else {
      EXPECT_FALSE(r.ErrorMessage.empty());
    }
  }
  auto reqs = double_.RequestsTo("PUT", "/stores/store-currency");
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].Body, body);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("ServerApiClient.UploadStoreCurrency: PUT " + double_.BaseUrl() + "/stores/store-currency"),
            std::string::npos);
  EXPECT_NE(log.find("ServerApiClient.UploadStoreCurrency: HTTP 200 body len="), std::string::npos);
  EXPECT_NE(log.find("ServerApiClient.UploadStoreCurrency: HTTP error "), std::string::npos);
  EXPECT_EQ(log.find("tok-1"), std::string::npos) << "the token is never logged";

  // The double knows the bare token, so a scheme word in front makes it an unknown one, and the
  // refusal is read as an expired login.
  TServerUploadResult wrong = TServerApiClient::UploadStoreCurrency(double_.BaseUrl(), "Bearer tok-1", body);
  EXPECT_TRUE(wrong.AuthExpired) << "the token goes without a scheme word";
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

TEST_F(ApiClientTest, CouponDefinitionCallsBuildTheirAddressesAndBoundThePull) {
  // A raw & in this id would start a new query parameter. The token belongs to this store, so
  // asking for store-1 with it must give 403.
  double_.AddStore("odd/store&1", "tok-3");
  double_.PutCouponDefinition("odd/store&1", R"({"posUid":"d1","isActive":true})");
  double_.PutCouponDefinition("odd/store&1", R"({"posUid":"d2","isActive":false})");
  EXPECT_EQ(TServerApiClient::DownloadCouponDefinitions(double_.BaseUrl(), "tok-3", "store-1", false).HttpStatus, 403)
      << "another store's id";
  // Drops the 403 request, so that gets[0] and gets[1] below are the two pulls that follow.
  double_.ClearRequests();
  const TServerCatalogResult every =
      TServerApiClient::DownloadCouponDefinitions(double_.BaseUrl(), "tok-3", "  odd/store&1 ", false);
  ASSERT_TRUE(every.Success) << every.HttpStatus;
  EXPECT_EQ(nlohmann::json::parse(every.Body)["data"].size(), 2u);
  const TServerCatalogResult active =
      TServerApiClient::DownloadCouponDefinitions(double_.BaseUrl(), "tok-3", "odd/store&1", true);
  ASSERT_TRUE(active.Success);
  EXPECT_EQ(nlohmann::json::parse(active.Body)["data"].size(), 1u);
  const auto gets = double_.RequestsTo("GET", "/coupons/definitions");
  ASSERT_EQ(gets.size(), 2u);
  // The slash becomes %2F and the ampersand %26, and the blanks passed around the first id are
  // gone. activeOnly=1 is added when the flag is set and left out otherwise, not sent as 0.
  EXPECT_EQ(gets[0].RawTarget, "/coupons/definitions?storeId=odd%2Fstore%261");
  EXPECT_EQ(gets[1].RawTarget, "/coupons/definitions?storeId=odd%2Fstore%261&activeOnly=1");
  EXPECT_EQ(gets[0].Header("Authorization"), "tok-3");
  EXPECT_EQ(gets[0].Header("Content-Type"), "application/json");

  // The push takes no store argument: the id travels inside the JSON body, where it needs no
  // percent encoding.
  const TServerCatalogResult pushed = TServerApiClient::PushCouponDefinitions(
      double_.BaseUrl(), "tok-3",
      R"({"storeId":"odd/store&1","posUid":"d3","name":"n","discountKind":"amount","discountAmountMinor":1,)"
      R"("discountPercent":0,"validDays":30,"isActive":true})");
  EXPECT_TRUE(pushed.Success);
  EXPECT_EQ(double_.RequestsTo("POST", "/coupons/definitions").size(), 1u);

  // An answer larger than a store's coupon types can be is refused unread.
  double_.SetFault("GET", "/coupons/definitions",
                   TRouteFault::Answer(200, "", R"({"data":[")" + std::string(5 * 1024 * 1024, 'x') + R"("]})"));
  // The planted body is just over 5 MiB against a bound of 4 MiB (4194304 bytes). The call has to
  // fail with a message, since a cut list returned as a success would look like a store with fewer
  // coupon types.
  const TServerCatalogResult huge =
      TServerApiClient::DownloadCouponDefinitions(double_.BaseUrl(), "tok-3", "odd/store&1", false);
  EXPECT_FALSE(huge.Success);
  EXPECT_FALSE(huge.ErrorMessage.empty());
  EXPECT_LE(huge.Body.size(), 4u * 1024 * 1024) << "never more than the bound is kept";
}

// Every family of back-office calls, when its request fails on the way,
// carries the program's sentence for the failure in its record (the screens
// show it); the transport's words go to the log only.
TEST_F(ApiClientTest, ACallThatFailsOnItsWayCarriesTheProgramsSentence) {
  // The sentences expected below are English, while other tests here expect Korean ones, so the
  // language is switched back at the end.
  SetAppLang(TAppLang::English);
  // Caps the wait at 300 ms, so the silent answers below time out quickly. The log check further
  // down looks for the same number.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  // The calls return different record types. Wrapping each in a function that hands back its
  // ErrorMessage lets one loop check them all.
  struct TCall {
    const char* Name;
    std::function<std::string(const std::string& base)> Run;  // the record's failure text
  } calls[] = {
      {"a coupon redeem",
       [](const std::string& b) { return TServerApiClient::RedeemIssuedCoupon(b, "tok-1", "{}", "c-1").ErrorMessage; }},
      {"a coupon type pull",
       [](const std::string& b) {
         return TServerApiClient::DownloadCouponDefinitions(b, "tok-1", "store-1", false).ErrorMessage;
       }},
      {"the catalog",
       [](const std::string& b) {
         return TServerApiClient::DownloadMenuCatalogSnapshot(b, "tok-1", "store-1", "").ErrorMessage;
       }},
      {"the remaining quantities",
       [](const std::string& b) {
         return TServerApiClient::ListPendingRemainingQtyAdjustments(b, "tok-1", "store-1").ErrorMessage;
       }},
      {"a diagnostic incident",
       [](const std::string& b) { return TServerApiClient::UploadDiagIncident(b, "tok-1", "{}").ErrorMessage; }},
      {"a delivery upload",
       [](const std::string& b) { return TServerApiClient::UploadDeliverySalesOrders(b, "tok-1", "{}").ErrorMessage; }},
      {"the main's address",
       [](const std::string& b) { return TServerApiClient::GetMultiPosMainEndpoint(b, "tok-1", "store-1").ErrorMessage; }},
      {"the grace",
       [](const std::string& b) { return TServerApiClient::GetMultiPosGrace(b, "tok-1", "store-1", "").ErrorMessage; }},
      {"the device list",
       [](const std::string& b) { return TServerApiClient::ListMultiPosDevices(b, "tok-1", "store-1").ErrorMessage; }},
      {"a device approval",
       [](const std::string& b) {
         return TServerApiClient::ApproveMultiPosDevice(b, "tok-1", "store-1", 7, "", "").ErrorMessage;
       }},
  };
  const int port = TBackOfficeDouble::UnusedPort();
  const std::string refused = "http://127.0.0.1:" + std::to_string(port);
  // The silent fault on "*" covers all routes of the three methods: the connection opens but no
  // answer comes, which is a timeout and not a refusal.
  for (const char* method : {"GET", "POST", "PUT"}) double_.SetFault(method, "*", TRouteFault::Silent());
  for (const TCall& c : calls) {
    SCOPED_TRACE(c.Name);
    std::string text = c.Run(double_.BaseUrl());
    // Lets go of the request the silent fault still holds before the next call is made.
    double_.ReleaseHeld();
    EXPECT_EQ(text, "The server did not answer in time. Try again in a moment.");
    text = c.Run(refused);
    EXPECT_EQ(text, "The server cannot be reached. Check the internet connection and try again.");
  }
  const std::string log = ReadLog();
  EXPECT_NE(log.find(": HTTP error Read timed out after 300 ms"), std::string::npos) << "the transport's words, in the log";
  EXPECT_NE(log.find(": HTTP error Failed to connect to 127.0.0.1 port " + std::to_string(port)), std::string::npos);
  // An answer with a status the call does not take is told by its status.
  double_.ClearFaults();
  // 418 has no mapping of its own, so the message is the bare status and the "teapot" of the body
  // is not used. Compare 500 in the currency table, which gets a full sentence.
  double_.SetFault("PUT", "/stores/store-currency", TRouteFault::Answer(418, "", R"({"err":"teapot"})"));
  const TServerUploadResult odd = TServerApiClient::UploadStoreCurrency(double_.BaseUrl(), "tok-1", "{}");
  EXPECT_EQ(odd.HttpStatus, 418);
  EXPECT_EQ(odd.ErrorMessage, "HTTP 418");
  SetAppLang(TAppLang::Korean);
  // 0 takes the cap off again for the tests that run later in this process.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
}

}  // namespace
}  // namespace varnel::test
