// The back-office calls of sign-in, social flows and the sales upload, each
// against the double, answer by answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/NetworkThreadGuard.h"
#include "BackOfficeFixture.h"
#include "backoffice/ServerApiClient.h"
#include "core/StrUtils.h"

namespace varnel::test {
namespace {

// Adds two base addresses to the shared fixture, whose double office_ records the requests and
// gives the answers.
class ServerCallsTest : public BackOfficeTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  // Ends in surplus slashes, so each test that uses it also checks that the call tidies the base:
  // the double is still asked for plain paths such as "/stores/login".
  std::string Base() const { return office_.BaseUrl() + "//"; }
  // Nothing listens on this port, so a call to it ends without any HTTP answer and has to report
  // status 0.
  static std::string Unreachable() { return "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()); }
};

// Letters, digits and "-", ".", "_", "~" pass; the other characters here become "%" and two
// capital hex digits per byte. "한" takes three bytes in UTF-8 and so gives three groups. A "%" is
// encoded too, hence encoding a text twice changes it: "100%" becomes "100%25".
TEST(PercentEncode, KeepsTheUnreservedCharactersOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"abc-._~XYZ019", "abc-._~XYZ019"},
      {"a b", "a%20b"},
      {"a/b?c#d&e=f", "a%2Fb%3Fc%23d%26e%3Df"},
      {"../x", "..%2Fx"},
      {"100%", "100%25"},
      {"+:@!*'()", "%2B%3A%40%21%2A%27%28%29"},
      {"한", "%ED%95%9C"},
      {"a\r\nb", "a%0D%0Ab"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PercentEncode(in), out) << in;
}

struct TLoginCase {
  const char* Name;
  const char* StoreId;
  const char* LoginId;
  const char* Password;
  // A fault left at status 0 is not installed, and the double answers from the login it was given.
  TRouteFault Fault;
  // False where the call has to refuse the input itself, before any request.
  bool Sent;
  bool Success;
  int Status;
  const char* Token;
  const char* StoreIdOut;
  const char* StoreName;
  const char* Message;
};

// Success hangs on the token: a 200 with a token but no store is a sign-in, a 200 with an empty
// token is not. Store members are read even from a refusal, as the 403 case shows.
TEST_F(ServerCallsTest, StoreSignInAnswers) {
  // The password has blanks at both ends, so the sign-in only succeeds if it goes out untouched.
  office_.SetStoreLogin(kStoreId, "0001", " pw 1 ", "Cafe One");
  // The two ids count as missing when only blanks are left, but the password only when it is truly
  // empty: three blanks are sent and earn a 401. The text comes from "message" or "errorMessage",
  // else from the status; a body of blanks has a text of its own.
  const TLoginCase cases[] = {
      {"store id blank", "   ", "0001", "x", {}, false, false, 0, "", "", "", "매장 ID를 입력해 주세요."},
      {"login id blank", "store-1", " ", "x", {}, false, false, 0, "", "", "", "로그인 ID를 입력해 주세요."},
      {"password empty", "store-1", "0001", "", {}, false, false, 0, "", "", "", "비밀번호를 입력해 주세요."},
      {"signed in", " store-1 ", " 0001 ", " pw 1 ", {}, true, true, 200, kToken, "store-1", "Cafe One", ""},
      {"blank password sent as typed", "store-1", "0001", "   ", {}, true, false, 401, "", "", "",
       "매장 ID 또는 비밀번호가 올바르지 않습니다."},
      {"token without store", "store-1", "0001", "x", TRouteFault::Answer(200, "", R"({"token":"t-9"})"), true, true,
       200, "t-9", "", "", ""},
      {"401 message", "store-1", "0001", "x", TRouteFault::Answer(401, "", R"({"message":"locked out"})"), true,
       false, 401, "", "", "", "locked out"},
      {"errorMessage", "store-1", "0001", "x",
       TRouteFault::Answer(403, "", R"({"errorMessage":"suspended","store":{"storeId":"s","storeName":"n"}})"),
       true, false, 403, "", "s", "n", "suspended"},
      {"no text", "store-1", "0001", "x", TRouteFault::Answer(500, "", "{}"), true, false, 500, "", "", "",
       "로그인 실패 (HTTP 500)"},
      {"200 without token", "store-1", "0001", "x", TRouteFault::Answer(200, "", R"({"token":""})"), true, false,
       200, "", "", "", "로그인 실패 (HTTP 200)"},
      {"empty body", "store-1", "0001", "x", TRouteFault::Answer(200, "", "  "), true, false, 200, "", "", "",
       "서버 응답 형식이 올바르지 않습니다."},
  };
  for (const TLoginCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without this, a case that has no fault of its own could meet the one of the case before.
    office_.ClearFaults();
    office_.ClearRequests();
    if (c.Fault.Status) office_.SetFault("POST", "/stores/login", c.Fault);
    const TServerLoginResult r = TServerApiClient::Login(Base(), {c.StoreId, c.LoginId, c.Password});
    const auto sent = office_.RequestsTo("POST", "/stores/login");
    ASSERT_EQ(sent.size(), c.Sent ? 1u : 0u);
    EXPECT_EQ(r.Success, c.Success);
    EXPECT_EQ(r.HttpStatus, c.Status);
    EXPECT_EQ(r.Token, c.Token);
    EXPECT_EQ(r.StoreId, c.StoreIdOut);
    EXPECT_EQ(r.StoreName, c.StoreName);
    EXPECT_EQ(r.ErrorMessage, c.Message);
    // A refused input leaves no request, and sent[0] below would not exist.
    if (!c.Sent) continue;
    EXPECT_FALSE(sent[0].HasHeader("Authorization"));
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    // ordered_json keeps the members in the order they are added, which the comparison as text
    // needs. The ids are trimmed here, the password is not.
    nlohmann::ordered_json body;
    body["storeId"] = TrimText(c.StoreId);
    body["storeLoginId"] = TrimText(c.LoginId);
    body["storeLoginPw"] = c.Password;
    EXPECT_EQ(sent[0].Body, body.dump());
  }
  EXPECT_EQ(ReadLog().find(" pw 1 "), std::string::npos) << "the password is never logged";
  EXPECT_EQ(ReadLog().find(kToken), std::string::npos);

  const TServerLoginResult down = TServerApiClient::Login(Unreachable(), {"s", "0001", "x"});
  EXPECT_FALSE(down.Success);
  EXPECT_EQ(down.HttpStatus, 0);
  EXPECT_FALSE(down.ErrorMessage.empty());

  // An HTML page and a JSON array both raise, whereas the blank body in the table gave an ordinary
  // failure. Callers have to expect both ways.
  office_.SetFault("POST", "/stores/login", TRouteFault::Answer(200, "", "<html>proxy</html>"));
  EXPECT_ANY_THROW(TServerApiClient::Login(Base(), {"s", "0001", "x"})) << "an answer that is not JSON raises";
  office_.SetFault("POST", "/stores/login", TRouteFault::Answer(200, "", "[1]"));
  EXPECT_ANY_THROW(TServerApiClient::Login(Base(), {"s", "0001", "x"}));
}

struct TSocialStartCase {
  const char* Name;
  TRouteFault Fault;
  bool Success;
  int Status;
  // A word from the back office, one of the client's own such as "invalid_response", or the
  // transport's text.
  const char* ErrorCode;
};

// Starts a flow under each answer. A 200 is not enough: an answer without the confirm code fails,
// and so does one with all the members but without the "data" envelope, since there is no reading
// from the root here. For refusals "err" comes first in the table, then "message", then "HTTP" and
// the status.
TEST_F(ServerCallsTest, SocialFlowStartAnswers) {
  const TSocialStartCase cases[] = {
      {"started", {}, true, 200, ""},
      {"no confirm code", TRouteFault::Answer(200, "", R"({"data":{"flowId":"f","flowSecret":"s","startUrl":"u"}})"),
       false, 200, "invalid_response"},
      {"no envelope", TRouteFault::Answer(200, "", R"({"flowId":"f","flowSecret":"s","startUrl":"u",
                                                       "confirmCode":"c"})"),
       false, 200, "invalid_response"},
      {"not json", TRouteFault::Answer(200, "", "<html>"), false, 200, "invalid_response"},
      {"err text", TRouteFault::Answer(400, "", R"({"err":"provider_not_configured"})"), false, 400,
       "provider_not_configured"},
      {"message text", TRouteFault::Answer(500, "", R"({"message":"boom"})"), false, 500, "boom"},
      {"no text", TRouteFault::Answer(502, "", "{}"), false, 502, "HTTP 502"},
      // A status outside the social set raises in the client: no status, the client's text.
      {"outside the set", TRouteFault::Answer(418, "", R"({"err":"teapot"})"), false, 0,
       "HTTP/1.1 418 (status not expected)"},
  };
  for (const TSocialStartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearFaults();
    office_.ClearRequests();
    if (c.Fault.Status) office_.SetFault("POST", "/api/auth/social/flows", c.Fault);
    const TServerSocialFlowResult r = TServerApiClient::StartSocialFlow(Base(), "google");
    EXPECT_EQ(r.Success, c.Success);
    EXPECT_EQ(r.HttpStatus, c.Status);
    EXPECT_EQ(r.ErrorCode, c.ErrorCode);
    if (c.Success) {
      EXPECT_FALSE(r.FlowId.empty());
      EXPECT_FALSE(r.FlowSecret.empty());
      // The code is the double's, so it must come out of the answer unchanged.
      EXPECT_EQ(r.ConfirmCode, "K7P2QX");
      EXPECT_FALSE(r.StartUrl.empty());
    }
    const auto sent = office_.RequestsTo("POST", "/api/auth/social/flows");
    // Checked for every case, the 418 included: a failure is reported after one request, with no
    // second try.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body, R"({"provider":"google","client":"pos"})");
    EXPECT_FALSE(sent[0].HasHeader("Authorization"));
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  }
  const TServerSocialFlowResult down = TServerApiClient::StartSocialFlow(Unreachable(), "kakao");
  EXPECT_EQ(down.HttpStatus, 0);
  EXPECT_FALSE(down.ErrorCode.empty());
}

// Polls one scripted flow to its end, then tries bad answers, a wrong secret, expiry and
// cancelling on that same flow. The scripted part has to come first, as each poll moves the flow
// on.
TEST_F(ServerCallsTest, SocialFlowPollAnswers) {
  TSocialFlowScript script;
  // One status per poll, in this order; the three polls below use them up.
  script.Statuses = {"pending", "awaiting_confirmation", "completed"};
  script.StoreId = kStoreId;
  script.Provider = "google";
  script.DisplayName = "Jin";
  script.AvatarUrl = "https://cdn.example/a.png";
  office_.ScriptSocialFlows(script);
  office_.SetStoreLogin(kStoreId, "0001", "pw", "Cafe One");
  const TServerSocialFlowResult flow = TServerApiClient::StartSocialFlow(Base(), "google");
  ASSERT_TRUE(flow.Success);
  ASSERT_NE(flow.FlowId.find(' '), std::string::npos) << "the double's ids need encoding";

  const TServerSocialPollResult p1 = TServerApiClient::PollSocialFlow(Base(), flow.FlowId, flow.FlowSecret);
  EXPECT_TRUE(p1.Success);
  EXPECT_EQ(p1.Status, "pending");
  // The token is empty until the flow is completed, although the poll itself succeeded.
  EXPECT_EQ(p1.Token, "");
  EXPECT_EQ(TServerApiClient::PollSocialFlow(Base(), flow.FlowId, flow.FlowSecret).Status, "awaiting_confirmation");
  const TServerSocialPollResult p3 = TServerApiClient::PollSocialFlow(Base(), flow.FlowId, flow.FlowSecret);
  EXPECT_TRUE(p3.Success);
  EXPECT_EQ(p3.Status, "completed");
  EXPECT_EQ(p3.Token, kToken);
  EXPECT_EQ(p3.StoreId, kStoreId);
  EXPECT_EQ(p3.StoreName, "Cafe One");
  EXPECT_EQ(p3.Provider, "google");
  EXPECT_EQ(p3.DisplayName, "Jin");
  EXPECT_EQ(p3.AvatarUrl, "https://cdn.example/a.png");
  // Held in a local copy because "last" below refers into it.
  auto polls = office_.Requests();
  ASSERT_FALSE(polls.empty());
  const TRecordedRequest& last = polls.back();
  EXPECT_EQ(last.Method, "GET");
  EXPECT_EQ(last.Target, "/api/auth/social/flows/" + PercentEncode(flow.FlowId) + "/poll");
  // The secret travels in a header and not in the target, which holds only the encoded flow id.
  EXPECT_EQ(last.Header("X-Social-Flow-Secret"), flow.FlowSecret);
  EXPECT_FALSE(last.HasHeader("Content-Type"));
  EXPECT_TRUE(last.Body.empty());

  // Built with the raw id, blank included, while the request carries it encoded: the double
  // matches faults against the decoded path.
  const std::string pollPath = "/api/auth/social/flows/" + flow.FlowId + "/poll";
  struct TCase {
    const char* Name;
    TRouteFault Fault;
    int Status;
    const char* ErrorCode;
  } cases[] = {
      {"no status", TRouteFault::Answer(200, "", R"({"data":{"token":"x"}})"), 200, "invalid_response"},
      {"data not an object", TRouteFault::Answer(200, "", R"({"data":"completed"})"), 200, "invalid_response"},
      {"410 without text", TRouteFault::Answer(410, "", "{}"), 410, "HTTP 410"},
      {"429", TRouteFault::Answer(429, "30", R"({"err":"rate_limited"})"), 429, "rate_limited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.SetFault("GET", pollPath, c.Fault);
    const TServerSocialPollResult r = TServerApiClient::PollSocialFlow(Base(), flow.FlowId, flow.FlowSecret);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.HttpStatus, c.Status);
    EXPECT_EQ(r.ErrorCode, c.ErrorCode);
  }
  // Lets the double answer for itself again, which the next two polls need.
  office_.ClearFaults();
  const TServerSocialPollResult wrong = TServerApiClient::PollSocialFlow(Base(), flow.FlowId, "guess");
  EXPECT_EQ(wrong.HttpStatus, 403);
  EXPECT_EQ(wrong.ErrorCode, "flow_secret_invalid");
  // The secret is right this time, so the 410 is due to the expiry alone.
  office_.ExpireSocialFlow(flow.FlowId);
  const TServerSocialPollResult expired = TServerApiClient::PollSocialFlow(Base(), flow.FlowId, flow.FlowSecret);
  EXPECT_FALSE(expired.Success);
  EXPECT_EQ(expired.HttpStatus, 410);
  EXPECT_EQ(expired.ErrorCode, "flow_expired");

  // Cancel: nothing without a secret; one POST of "{}" with it.
  office_.ClearRequests();
  // Either part missing, the secret or the flow id, makes the call return without sending.
  TServerApiClient::CancelSocialFlow(Base(), flow.FlowId, "");
  TServerApiClient::CancelSocialFlow(Base(), "", flow.FlowSecret);
  EXPECT_TRUE(office_.Requests().empty());
  TServerApiClient::CancelSocialFlow(Base(), flow.FlowId, flow.FlowSecret);
  ASSERT_EQ(office_.Requests().size(), 1u);
  EXPECT_EQ(office_.Requests()[0].Body, "{}");
  EXPECT_EQ(office_.Requests()[0].Target, "/api/auth/social/flows/" + PercentEncode(flow.FlowId) + "/cancel");
  // The double's own count shows that the request reached this flow.
  EXPECT_EQ(office_.SocialFlows()[0].Cancels, 1);
  // Has no result to check; the point is that a dead server raises nothing.
  TServerApiClient::CancelSocialFlow(Unreachable(), "f", "s");  // swallowed
  EXPECT_EQ(ReadLog().find(flow.FlowSecret), std::string::npos) << "the flow secret is never logged";
}

struct TUploadCase {
  const char* Name;
  TRouteFault Fault;
  bool Success;
  int Status;
  const char* ServerId;
  // 0 when the answer names no schema version, as with null.
  int Schema;
  const char* Message;
  // Set for 401 and 419, so the caller can tell a lapsed sign-in from a rejected sale.
  bool AuthExpired;
  bool RateLimited;
  // The delay the server asked for with its 429, in seconds; 0 in the other cases.
  int RetryAfter;
};

// A sale counts as uploaded only when the answer names a server id, given as a number or as text.
// A 201 without one is a failure that keeps its status. For refusals "errorMessage" is preferred
// to "message", and the status makes the text if neither can be used.
TEST_F(ServerCallsTest, SalesUploadAnswers) {
  const TUploadCase cases[] = {
      {"id as number", TRouteFault::Answer(201, "", R"({"data":{"id":123,"syncSchemaVersion":2}})"), true, 201,
       "123", 2, "", false, false, 0},
      {"id as text", TRouteFault::Answer(200, "", R"({"data":{"id":"s-1","syncSchemaVersion":"3"}})"), true, 200,
       "s-1", 3, "", false, false, 0},
      {"no schema", TRouteFault::Answer(201, "", R"({"data":{"id":"s-2","syncSchemaVersion":null}})"), true, 201,
       "s-2", 0, "", false, false, 0},
      {"empty data", TRouteFault::Answer(201, "", R"({"data":{}})"), false, 201, "", 0,
       "매출 업로드 응답에 서버 ID가 없습니다.", false, false, 0},
      {"data not an object", TRouteFault::Answer(201, "", R"({"data":[1]})"), false, 201, "", 0,
       "매출 업로드 응답에 서버 ID가 없습니다.", false, false, 0},
      {"blank body", TRouteFault::Answer(201, "", "  "), false, 201, "", 0, "매출 업로드 응답에 서버 ID가 없습니다.",
       false, false, 0},
      {"409 errorMessage", TRouteFault::Answer(409, "", R"({"errorMessage":"dup","message":"m"})"), false, 409, "",
       0, "dup", false, false, 0},
      {"400 message", TRouteFault::Answer(400, "", R"({"message":"bad"})"), false, 400, "", 0, "bad", false, false,
       0},
      {"500 no text", TRouteFault::Answer(500, "", "{}"), false, 500, "", 0, "업로드 실패 (HTTP 500)", false, false,
       0},
      {"422 errorMessage", TRouteFault::Answer(422, "", R"({"errorMessage":"totalAmount mismatch","message":"m"})"),
       false, 422, "", 0, "totalAmount mismatch", false, false, 0},
      {"422 message", TRouteFault::Answer(422, "", R"({"errorMessage":7,"message":"payments missing"})"), false,
       422, "", 0, "payments missing", false, false, 0},
      // The server's words as a screen may show them: no escape, no line break, no reordering mark.
      {"422 hostile words", TRouteFault::Answer(422, "", R"({"errorMessage":"bad\u001b[2J\r\nsale\u202e"})"),
       false, 422, "", 0, "bad[2J  sale", false, false, 0},
      {"422 words beyond the bound", TRouteFault::Answer(422, "", R"({"errorMessage":")" + std::string(4001, 'x') +
                                                                        R"("})"),
       false, 422, "", 0, "업로드 실패 (HTTP 422)", false, false, 0},
      {"422 no JSON", TRouteFault::Answer(422, "", "<html>unprocessable</html>"), false, 422, "", 0,
       "서버 응답 형식이 올바르지 않습니다.", false, false, 0},
      {"422 blank", TRouteFault::Answer(422, "", "  "), false, 422, "", 0, "서버 응답 형식이 올바르지 않습니다.", false,
       false, 0},
      {"401", TRouteFault::Answer(401), false, 401, "", 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요.",
       true, false, 0},
      {"419", TRouteFault::Answer(419), false, 419, "", 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요.",
       true, false, 0},
      {"429", TRouteFault::Answer(429, "7"), false, 429, "", 0, "서버가 혼잡합니다 (HTTP 429).", false, true, 7},
  };
  for (const TUploadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearRequests();
    // Every case brings its own answer for this route, so the faults needn't be cleared in
    // between.
    office_.SetFault("POST", "/posSales", c.Fault);
    const TServerUploadResult r = TServerApiClient::UploadPosSale(Base(), kToken, R"({"cartCode":"c"})");
    EXPECT_EQ(r.Success, c.Success);
    EXPECT_EQ(r.HttpStatus, c.Status);
    EXPECT_EQ(r.ServerId, c.ServerId);
    EXPECT_EQ(r.SyncSchemaVersion, c.Schema);
    EXPECT_EQ(r.ErrorMessage, c.Message);
    EXPECT_EQ(r.AuthExpired, c.AuthExpired);
    EXPECT_EQ(r.RateLimited, c.RateLimited);
    EXPECT_EQ(r.RetryAfterSec, c.RetryAfter);
    const auto sent = office_.RequestsTo("POST", "/posSales");
    // One request per call, also for 401, 429 and 500: trying again is left to the caller.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("Authorization"), kToken);
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    // The sale is passed as finished JSON text and must go out byte for byte.
    EXPECT_EQ(sent[0].Body, R"({"cartCode":"c"})");
  }
  // The sale may already be stored when this raises, since the status was 201; a caller must not
  // read the exception as "not uploaded".
  office_.SetFault("POST", "/posSales", TRouteFault::Answer(201, "", "<html>ok</html>"));
  EXPECT_ANY_THROW(TServerApiClient::UploadPosSale(Base(), kToken, "{}")) << "a 2xx that is not JSON raises";
  const TServerUploadResult down = TServerApiClient::UploadPosSale(Unreachable(), kToken, "{}");
  EXPECT_EQ(down.HttpStatus, 0);
  EXPECT_FALSE(down.ErrorMessage.empty());
  // The log line gives the status and the length of the body.
  EXPECT_NE(ReadLog().find("ServerApiClient.UploadPosSale: HTTP 201 body len="), std::string::npos);
}

// The id is trimmed, then encoded as one segment. Sent raw, "c 1/../void" would resolve to
// "/coupons/issued/void/redeem", a different coupon path.
TEST_F(ServerCallsTest, IssuedCouponIdsArePercentEncodedInThePath) {
  office_.ClearRequests();
  TServerApiClient::RedeemIssuedCoupon(Base(), kToken, "{}", " c 1/../void ");
  ASSERT_EQ(office_.Requests().size(), 1u);
  EXPECT_EQ(office_.Requests()[0].Target, "/coupons/issued/c%201%2F..%2Fvoid/redeem");
}

}  // namespace
}  // namespace varnel::test
