// The web-order API client against a loopback server that answers each
// request from a script: the outcome of every kind of answer, the request
// frame (address, credentials, bodies) and the log lines.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/NetworkThreadGuard.h"
#include "support/BackOfficeDouble.h"
#include "support/HostileJson.h"
#include "support/JsonSplice.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderApiClient.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using C = TWebOrderApiClient;

// Answers every request with the scripted status and body and records it.
class TScriptedServer {
 public:
  // The handler and Script take the same lock, so a request is answered from one whole script and
  // never gets the status of one script with the body of the next. The request is recorded before
  // the answer is filled in, so once a client call has returned with an answer, Last finds that
  // call's request.
  TScriptedServer()
      : server_([this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard<std::mutex> g(lock_);
          TRecordedRequest r;
          r.Method = req.method;
          r.Path = req.path;
          r.Target = req.target;
          r.Body = req.body;
          // httplib keeps headers in a multimap; a list of pairs keeps a repeated header name as
          // separate entries.
          for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
          requests_.push_back(r);
          res.status = status_;
          // An empty body sets no content and no content type, which is what the cases "without a
          // body" and "an empty body" need.
          if (!body_.empty()) res.set_content(body_, contentType_);
        }) {}
  // A script stays in force for all later requests until the next call replaces it, so a test that
  // makes several calls needs to script only once.
  void Script(int status, std::string body, std::string contentType = "application/json") {
    std::lock_guard<std::mutex> g(lock_);
    status_ = status;
    body_ = std::move(body);
    contentType_ = std::move(contentType);
  }
  // Needs at least one recorded request, since back() on an empty vector is undefined. It returns
  // a copy, so the caller can read it after the lock is released and later requests do not change
  // it.
  TRecordedRequest Last() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_.back();
  }
  std::string BaseUrl() const { return server_.BaseUrl(); }

 private:
  std::mutex lock_;
  int status_ = 200;
  std::string body_;
  std::string contentType_;
  std::vector<TRecordedRequest> requests_;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the lock,
  // the script and the request list exist before the server can call the handler and outlive it at
  // the end.
  TLoopbackHttpServer server_;
};

// Long and of one letter, so the log test can search for it as a whole and the frame test can
// compare the trimmed header with it exactly.
const std::string kToken(64, 'a');

// GoogleTest builds a new fixture object for each test, so each test has its own server, script
// and request list.
class WebOrderApiClientTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  TScriptedServer server_;
};

// Each case scripts one answer, makes one call and checks the whole record: success, status, code,
// message and both data members. The code is the server's own word or empty; the message falls
// back to a fixed text or "HTTP <status>" when there is no code.
TEST_F(WebOrderApiClientTest, EveryKindOfAnswerComesBackAsOneResult) {
  struct TCase {
    const char* name;
    int status;
    std::string body;
    bool pending;  // GetMainPending, else GetMode
    bool ok;
    std::string code, message;
    // nullptr means the optional must be empty, which is not the same as holding JSON null: the
    // answer {"data":null} leaves both members empty.
    const char* data;       // the expected Data as JSON text, or nullptr
    const char* dataArray;  // the expected DataArray, or nullptr
  };
  const TCase cases[] = {
      {"a data object", 200, R"({"ok":true,"data":{"mode":"web_order"}})", false, true, "", "",
       R"({"mode":"web_order"})", nullptr},
      {"a data array on the pending call", 200, R"({"data":[{"request_id":"r1"}]})", true, true, "", "", nullptr,
       R"([{"request_id":"r1"}])"},
      {"a data array where none is taken", 200, R"({"data":[{"request_id":"r1"}]})", false, true, "", "", nullptr,
       nullptr},
      {"no data member: the whole answer", 202, R"({"ok":true,"queued":3})", false, true, "", "",
       R"({"ok":true,"queued":3})", nullptr},
      {"data null", 200, R"({"data":null})", true, true, "", "", nullptr, nullptr},
      {"an empty body", 200, "", false, true, "", "", nullptr, nullptr},
      {"an HTML page on success", 200, "<html><body>proxy</body></html>", false, false, "endpoint_not_found",
       "endpoint_not_found", nullptr, nullptr},
      {"a JSON array as the answer", 200, "[1,2]", false, false, "", "invalid_json_object", nullptr, nullptr},
      {"an error code", 409, R"({"ok":false,"err":"  revision_conflict "})", false, false, "revision_conflict",
       "revision_conflict", nullptr, nullptr},
      {"err null counts as absent", 409, R"({"ok":false,"err":null})", false, false, "", "HTTP 409", nullptr,
       nullptr},
      {"401 without a body", 401, "", false, false, "", "HTTP 401", nullptr, nullptr},
      {"404 without a body", 404, "", false, false, "", "endpoint_not_found", nullptr, nullptr},
      {"an HTML error page", 502, "<html>bad gateway</html>", false, false, "", "endpoint_not_found", nullptr,
       nullptr},
      {"a status outside the list still reads its code", 504, R"({"err":"gateway_timeout"})", false, false,
       "gateway_timeout", "gateway_timeout", nullptr, nullptr},
      {"a status outside the list without a code", 418, "", false, false, "", "HTTP 418", nullptr, nullptr},
      {"the credential rejection", 401, R"({"err":"main_credential_invalid"})", true, false,
       "main_credential_invalid", "main_credential_invalid", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The content type stays application/json even for the HTML cases, so the client has to tell a
    // page from JSON by the body's text and not by the header.
    server_.Script(c.status, c.body);
    TWebOrderApiResult r;
    // Only the pending call takes an array. The same answer {"data":[{"request_id":"r1"}]} fills
    // DataArray there, while GetMode reports success with neither member set.
    if (c.pending)
      C::GetMainPending(server_.BaseUrl(), "auth", r, kToken);
    else
      C::GetMode(server_.BaseUrl(), "auth", r);
    EXPECT_EQ(r.Ok, c.ok);
    // The HTTP status is kept even when the call fails because of its body: the HTML page sent
    // with 200 gives Ok false and HttpStatus 200.
    EXPECT_EQ(r.HttpStatus, c.status);
    EXPECT_EQ(r.ErrorCode, c.code);
    EXPECT_EQ(r.ErrorMessage, c.message);
    // ASSERT and not EXPECT, because the next line reads through the optional when data is
    // expected. A mismatch ends the test at this case.
    ASSERT_EQ(r.Data.has_value(), c.data != nullptr);
    if (c.data) EXPECT_EQ(*r.Data, json::parse(c.data));
    ASSERT_EQ(r.DataArray.has_value(), c.dataArray != nullptr);
    if (c.dataArray) EXPECT_EQ(*r.DataArray, json::parse(c.dataArray));
    // Releasing must empty both members, whichever of them the answer had filled.
    C::ReleaseResult(r);
    EXPECT_FALSE(r.Data || r.DataArray);
  }
}

// The JSON breaks off inside an object. That is neither an HTML page nor a JSON value of the wrong
// kind, so the message is the parser's own; the check looks only for "parse" because the rest of
// the wording belongs to the JSON library.
TEST_F(WebOrderApiClientTest, ABodyThatDoesNotParseGivesTheParsersText) {
  server_.Script(200, R"({"data": not json)");
  TWebOrderApiResult r;
  C::GetMode(server_.BaseUrl(), "auth", r);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.ErrorCode, "");
  EXPECT_NE(r.ErrorMessage.find("parse"), std::string::npos) << r.ErrorMessage;
}

// An err that is nested or an object gives no code, and the message falls back to "HTTP 409", even
// where a known code sits inside the object. An err of 100,000 letters is cut: the code comes back
// as exactly its first 200.
TEST_F(WebOrderApiClientTest, HostileAnswersAreNeverWrittenBackOutAndKeepTheClientUp) {
  struct TCase {
    const char* name;
    int status;
    std::string body;
    bool ok;
    std::string code;
    std::string message;  // a piece of it
  } cases[] = {
      {"409 with a deep err", 409, SpliceJson(R"({"err":"@D@"})", "@D@", NestedArrays(kHostileDepth, "")), false, "", "HTTP 409"},
      {"409 with an err that is an object", 409, R"({"err":{"code":"main_credential_invalid"}})", false, "",
       "HTTP 409"},
      {"409 with an err of 100,000 letters", 409, R"({"err":)" + LongJsonText(100000) + "}", false,
       std::string(200, 'x'), std::string(200, 'x')},
      {"200 nested past every bound", 200, SpliceJson(R"({"data":"@D@"})", "@D@", NestedArrays(kHostileDepth, "")), false, "",
       "JSON nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Script(c.status, c.body);
    TWebOrderApiResult r;
    // The pending call takes objects and arrays alike, so the two empty members checked below show
    // that the answer was refused and not merely of a shape the call ignores.
    C::GetMainPending(server_.BaseUrl(), "auth", r, kToken);
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_EQ(r.ErrorCode, c.code);
    // The message is matched by a piece, the code above in full. The printed text is cut to 100
    // characters so that a failing long-text case does not flood the test output.
    EXPECT_NE(r.ErrorMessage.find(c.message), std::string::npos) << r.ErrorMessage.substr(0, 100);
    EXPECT_FALSE(r.Data.has_value());
    EXPECT_FALSE(r.DataArray.has_value());
  }
}

// The settings screen shows the record's text: the program's sentence; the
// transport's words go to the log.
TEST_F(WebOrderApiClientTest, AServerThatCannotBeReachedGivesStatusZeroAndTheProgramsSentence) {
  // Nothing may listen on the chosen port: the connect itself has to fail, so that no HTTP status
  // exists and HttpStatus stays 0.
  TWebOrderApiResult r;
  r.Data = json::object();  // a record is emptied before each call
  C::GetMainPending("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()), "auth", r, kToken);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 0);
  EXPECT_EQ(r.ErrorCode, "");
  EXPECT_EQ(r.ErrorMessage, "서버에 연결할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.");
  EXPECT_FALSE(r.Data.has_value());
  // The log is matched without the port, which differs from run to run.
  EXPECT_NE(ReadLog().find("WebOrderApiClient: GET http://127.0.0.1:"), std::string::npos);
  EXPECT_NE(ReadLog().find(": HTTP error Failed to connect"), std::string::npos) << "the transport's words, in the log";
}

// Two calls show both sides of each rule: a GET with a main token and no body, then a PUT with a
// body and no main token.
TEST_F(WebOrderApiClientTest, TheFrameCarriesBothCredentialsAndOnlyRealBodies) {
  server_.Script(200, R"({"data":{}})");
  TWebOrderApiResult r;
  // Three trailing slashes on the address and blanks around the main token: both are taken off
  // before the request is built. The session token goes out unchanged.
  C::GetMainPending(server_.BaseUrl() + "///", "session-token", r, "  " + kToken + " ");
  TRecordedRequest q = server_.Last();
  EXPECT_EQ(q.Method, "GET");
  EXPECT_EQ(q.Target, "/api/pos/web-orders/main/pending") << "no double slash after a trailing one";
  EXPECT_EQ(q.Header("Authorization"), "session-token") << "the token as stored, no scheme word";
  EXPECT_EQ(q.Header("X-Web-Order-Main-Token"), kToken) << "trimmed";
  EXPECT_FALSE(q.HasHeader("Content-Type")) << "no body, no content type";

  // The same record is used again for the second call, and an empty main token is passed to show
  // that the header is left out and not sent empty.
  C::PutMainSnapshot(server_.BaseUrl(), "session-token", r, R"({"tables":[]})", "");
  q = server_.Last();
  EXPECT_EQ(q.Method, "PUT");
  EXPECT_EQ(q.Target, "/api/pos/web-orders/main/snapshots");
  EXPECT_FALSE(q.HasHeader("X-Web-Order-Main-Token")) << "an empty main token sends no header at all";
  EXPECT_EQ(q.Header("Content-Type"), "application/json");
  EXPECT_EQ(q.Body, R"({"tables":[]})");
}

// One scripted success serves all the endpoints, so what differs between the cases is the request
// alone. Ids are trimmed and then percent-encoded, so " req/1?x=2#f " becomes req%2F1%3Fx%3D2%23f
// and "../c1" becomes ..%2Fc1: an id stays one segment of the path and cannot start a query.
TEST_F(WebOrderApiClientTest, EachEndpointHasItsPathAndItsBody) {
  server_.Script(200, R"({"data":{}})");
  // The lambdas in the table capture this string by reference, so it has to live as long as the
  // table does.
  const std::string base = server_.BaseUrl();
  struct TCase {
    const char* name;
    // The endpoints take different arguments; wrapping each call leaves the result record as the
    // only parameter, so one loop can run them all.
    std::function<void(TWebOrderApiResult&)> call;
    const char* method;
    const char* target;
    // Text is compared, not parsed JSON, so the order of the members counts: a guest link must
    // give table_id before order_id, though the call takes the order first. Blank table ids and
    // link ids are left out: revoking with "  " sends {}, and the batch {" l1 ", "", "  ", "l2"}
    // sends two ids.
    const char* body;  // exact text; "" for none
    bool token;
  };
  const TCase cases[] = {
      {"mode", [&](auto& r) { C::GetMode(base, "a", r); }, "GET", "/api/pos/web-orders/mode", "", false},
      {"transition", [&](auto& r) { C::PostModeTransition(base, "a", r, R"({"x":1})", kToken); }, "POST",
       "/api/pos/web-orders/mode/transition", R"({"x":1})", true},
      {"ack", [&](auto& r) { C::PostModeAck(base, "a", r, "{}", kToken); }, "POST", "/api/pos/web-orders/mode/ack",
       "{}", true},
      {"bootstrap", [&](auto& r) { C::PostMainBootstrap(base, "a", r, " term-1 "); }, "POST",
       "/api/pos/web-orders/main/bootstrap", R"({"terminal_id":"term-1"})", false},
      {"realtime token", [&](auto& r) { C::RequestRealtimeToken(base, "a", r, kToken); }, "POST",
       "/api/pos/web-orders/realtime-token", "{}", true},
      {"command result, the id encoded", [&](auto& r) { C::PostCommandResult(base, "a", r, " req/1?x=2#f ", "{}", kToken); },
       "POST", "/api/pos/web-orders/main/commands/req%2F1%3Fx%3D2%23f/result", "{}", true},
      {"guest link", [&](auto& r) { C::CreateGuestLink(base, "a", r, " o-1 ", " t-1 ", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links", R"({"table_id":"t-1","order_id":"o-1"})", true},
      {"fixed guest link", [&](auto& r) { C::CreateFixedGuestLink(base, "a", r, false, "t-1", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links", R"({"table_id":"t-1","kind":"fixed"})", true},
      {"fixed guest link again", [&](auto& r) { C::CreateFixedGuestLink(base, "a", r, true, "t-1", kToken); },
       "POST", "/api/pos/web-orders/main/guest-links", R"({"table_id":"t-1","kind":"fixed","regenerate":true})",
       true},
      {"revoke one table", [&](auto& r) { C::RevokeGuestLinks(base, "a", r, "t-1", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links/revoke", R"({"table_id":"t-1"})", true},
      {"revoke all", [&](auto& r) { C::RevokeGuestLinks(base, "a", r, "  ", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links/revoke", "{}", true},
      {"approve one", [&](auto& r) { C::ApproveGuestLink(base, "a", r, "link 1", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links/link%201/approve", "{}", true},
      {"approve a batch",
       [&](auto& r) { C::ApproveGuestLinks(base, "a", r, {" l1 ", "", "  ", "l2"}, kToken); }, "POST",
       "/api/pos/web-orders/main/guest-links/approve-batch", R"({"link_ids":["l1","l2"]})", true},
      {"first-order approval", [&](auto& r) { C::SetGuestFirstOrderApproval(base, "a", r, true, kToken); }, "POST",
       "/api/pos/web-orders/main/guest-settings", R"({"first_order_approval":true})", true},
      {"guest settings", [&](auto& r) { C::GetGuestSettings(base, "a", r, kToken); }, "GET",
       "/api/pos/web-orders/main/guest-settings", "", true},
      {"guest calls", [&](auto& r) { C::ListGuestCalls(base, "a", r, kToken); }, "GET",
       "/api/pos/web-orders/main/guest-calls", "", true},
      {"ack a call", [&](auto& r) { C::AckGuestCall(base, "a", r, "../c1", kToken); }, "POST",
       "/api/pos/web-orders/main/guest-calls/..%2Fc1/ack", "{}", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWebOrderApiResult r;
    c.call(r);
    EXPECT_TRUE(r.Ok) << r.ErrorMessage;
    const TRecordedRequest q = server_.Last();
    EXPECT_EQ(q.Method, c.method);
    EXPECT_EQ(q.Target, c.target);
    // A POST that has nothing to say still sends "{}", so it carries a JSON content type; only the
    // GET cases expect an empty body and no such header.
    EXPECT_EQ(q.Body, c.body);
    EXPECT_EQ(q.HasHeader("X-Web-Order-Main-Token"), c.token);
    EXPECT_EQ(q.HasHeader("Content-Type"), std::string(c.body).size() > 0);
  }
}

TEST_F(WebOrderApiClientTest, LogLinesNameTheRequestShortenBodiesAndNeverTheTokens) {
  // Has a CR LF near the start and runs past the log limit, so one body shows both the replaced
  // line ends and the cut.
  const std::string longBody = "<html>\r\n" + std::string(100, 'x') + "\n</html>";
  server_.Script(200, longBody, "text/html");
  TWebOrderApiResult r;
  C::GetMainPending(server_.BaseUrl(), "session-secret", r, kToken);
  EXPECT_EQ(r.ErrorMessage, "endpoint_not_found");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("WebOrderApiClient: GET " + server_.BaseUrl() + "/api/pos/web-orders/main/pending"),
            std::string::npos);
  // CR and LF each become one blank, so the kept part is 6 characters of "<html>", 2 blanks and 72
  // letters: 80 in all, followed by three dots.
  const std::string shortened = "<html>  " + std::string(72, 'x') + "...";
  EXPECT_EQ(C::ShortenForLog(longBody), shortened);
  EXPECT_NE(log.find("WebOrderApiClient non-JSON success body: " + shortened), std::string::npos) << log;
  // Both credentials were sent with this request, so their absence here means that the client
  // leaves its headers out of the log.
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_EQ(log.find("session-secret"), std::string::npos);

  // A body that is neither JSON nor HTML on an error status gives no code, so the message is "HTTP
  // 500", where an HTML page would have given endpoint_not_found. The text itself goes only to the
  // log.
  server_.Script(500, "boom");
  C::PutMainSnapshot(server_.BaseUrl(), "a", r, "{}", kToken);
  EXPECT_EQ(r.ErrorMessage, "HTTP 500");
  EXPECT_NE(ReadLog().find("WebOrderApiClient body: boom"), std::string::npos);
  // Blanks at both ends are trimmed, and the line end between the words becomes a blank.
  EXPECT_EQ(C::ShortenForLog("  short\nbody "), "short body");
  // The limit includes its last character: exactly 80 come back whole and without dots.
  EXPECT_EQ(C::ShortenForLog(std::string(80, 'y')), std::string(80, 'y'));
}

}  // namespace
}  // namespace varnel::test
