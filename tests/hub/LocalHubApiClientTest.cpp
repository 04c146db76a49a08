// The sub terminal's hub client against a loopback double: addresses,
// headers, statuses read as answers and the Korean failure texts.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "core/NetworkThreadGuard.h"
#include "core/ServerSessionService.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// One request as the double received it. The strings are copies, so they outlive the request. A
// header the client did not send reads as an empty string, just like one sent empty.
struct TSeen {
  std::string Method, Path, Body, Authorization, TerminalId, TerminalName, ContentType;
};

// Each test talks to a real HTTP server on the loopback whose answer it sets through status_,
// answer_ and dropBody_ between calls. The handler files every request in seen_ under lock_,
// because it runs on a server thread while the test reads from its own.
class HubApiClientTest : public DatabaseTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    // Started last, after the services are reset, and set to answer from the members below through
    // the captured this.
    hub_ = std::make_unique<TLoopbackHttpServer>([this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> g(lock_);
        // req.target is the request line's target with its escapes intact, whereas httplib decodes
        // req.path. The checks on %2F and %3F depend on that difference.
        seen_.push_back({req.method, req.target, req.body, req.get_header_value("Authorization"),
                         req.get_header_value("X-Hub-Terminal-Id"), req.get_header_value("X-Hub-Terminal-Name"),
                         req.get_header_value("Content-Type")});
      }
      // The request is already recorded here, so one whose answer is dropped still counts as a
      // call.
      if (dropBody_) return TLoopbackHttpServer::DropBody(res);
      TLoopbackHttpServer::AnswerJson(res, status_, answer_);
    });
  }
  void TearDown() override {
    // The server has to go before the members its handler uses. hub_ is declared ahead of lock_
    // and seen_, so left to the destructor it would be destroyed after them.
    hub_.reset();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Returns a copy made under the lock, or an empty TSeen when nothing has arrived yet.
  TSeen Last() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_.empty() ? TSeen{} : seen_.back();
  }
  size_t Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_.size();
  }
  std::unique_ptr<TLoopbackHttpServer> hub_;
  std::mutex lock_;
  std::vector<TSeen> seen_;
  int status_ = 200;
  std::string answer_ = R"({"ok":true})";
  bool dropBody_ = false;
};

TEST_F(HubApiClientTest, RoutesGoRightAfterThePortWithTheTokenAndThisTerminal) {
  std::string error, answer;
  int status = 0;
  // The slashes after the port and the blanks around the token must both disappear: the path below
  // starts with a single slash and the header reads "Bearer tok-1".
  ASSERT_TRUE(TLocalHubApiClient::GetTables(hub_->BaseUrl() + "///", " tok-1 ", error, status, answer)) << error;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer, R"({"ok":true})");
  TSeen s = Last();
  EXPECT_EQ(s.Method, "GET");
  EXPECT_EQ(s.Path, "/hub/v1/tables");
  EXPECT_EQ(s.Authorization, "Bearer tok-1");
  EXPECT_EQ(s.TerminalId, TMultiPosSettingsService::GetTerminalId());
  EXPECT_EQ(s.TerminalName, "POS") << "no device name: the role word";
  EXPECT_EQ(s.ContentType, "application/json");
  EXPECT_EQ(s.Body, "");

  // Ids are one path segment each, however they are written.
  status_ = 201;
  // " a/b?c " is trimmed and then escaped to a%2Fb%3Fc. Unescaped, the slash would add a path
  // segment and the question mark would start a query. The call also shows that 201 counts as
  // success, not 200 alone.
  ASSERT_TRUE(TLocalHubApiClient::AppendTableOrder(hub_->BaseUrl(), "tok-1", " a/b?c ", R"({"items":[]})", error,
                                                   status, answer));
  s = Last();
  EXPECT_EQ(s.Method, "POST");
  EXPECT_EQ(s.Path, "/hub/v1/table-orders/a%2Fb%3Fc/append");
  EXPECT_EQ(s.Body, R"({"items":[]})");
  // The result is not looked at here; what matters is that giving a lock back is a DELETE on the
  // same kind of path, although the call takes a body.
  TLocalHubApiClient::ReleaseTableEditLock(hub_->BaseUrl(), "tok-1", "t-1", "{}", error, status, answer);
  EXPECT_EQ(Last().Method, "DELETE");
  EXPECT_EQ(Last().Path, "/hub/v1/tables/t-1/edit-lock");
  TLocalHubApiClient::RequestInterimBill(hub_->BaseUrl(), "tok-1", "o-1", "{}", error, status, answer);
  EXPECT_EQ(Last().Path, "/hub/v1/table-orders/o-1/interim-bill");
}

// A sub's request from a worker thread names this terminal as the UI thread
// last loaded or set it, though the settings cache has gone cold for the
// worker (which may not read the table).
TEST_F(HubApiClientTest, AWorkersRequestCarriesTheIdentityTheUiThreadKeeps) {
  // Read on the test's own thread, which plays the UI thread in this test, so the id is known
  // before any worker asks for it.
  const std::string id = TMultiPosSettingsService::GetTerminalId();
  ASSERT_FALSE(id.empty());
  struct TCase {
    const char* Name;
    std::function<void()> Change;  // on the UI thread
    const char* Sent;
  };
  // The rows run in order and build on one another. "name cleared" comes after "Terrace" was set,
  // so "POS" there shows that the stored name is really gone and not remembered from an earlier
  // load.
  const TCase cases[] = {
      {"loaded", [] { TMultiPosSettingsService::GetTerminalDisplayName(); }, "POS"},
      {"named", [] { TMultiPosSettingsService::SetDeviceName(" Bar 2 "); }, "Bar 2"},
      {"renamed", [] { TMultiPosSettingsService::SetDeviceName("Terrace"); }, "Terrace"},
      {"name cleared", [] { TMultiPosSettingsService::ClearDeviceFields(); }, "POS"},
  };
  for (const TCase& c : cases) {
    c.Change();
    TServerSessionService::ResetForTests();  // cold, as 30 s after the load
    std::string error, answer;
    int status = 0;
    bool ok = false;
    std::thread worker([&] { ok = TLocalHubApiClient::GetTables(hub_->BaseUrl(), "tok-1", error, status, answer); });
    // The join comes before ok, error and the headers are read, so the worker's writes to them are
    // finished and need no lock.
    worker.join();
    ASSERT_TRUE(ok) << c.Name << ": " << error;
    EXPECT_EQ(Last().TerminalId, id) << c.Name;
    EXPECT_EQ(Last().TerminalName, c.Sent) << c.Name;
  }
  // Right headers are not enough: the log must also be free of the line about a blocked table read
  // from a background thread.
  EXPECT_EQ(ReadLog().find("in background thread; DB fallback blocked"), std::string::npos) << ReadLog();
}

TEST_F(HubApiClientTest, FailuresCarryTheStatusAndTheTextTheScreenShows) {
  std::string error, answer;
  // No call here should leave a 7, so the 0 checked below has to be written by the client itself.
  int status = 7;
  EXPECT_FALSE(TLocalHubApiClient::GetTables(" ", "tok", error, status, answer));
  EXPECT_EQ(error, "메인 POS 주소가 비어 있습니다.");
  EXPECT_FALSE(TLocalHubApiClient::GetTables(hub_->BaseUrl(), "  ", error, status, answer));
  EXPECT_EQ(error, "페어링 토큰이 없습니다.");
  EXPECT_EQ(status, 0);
  // Both refusals happen before anything is sent: the double saw no request.
  EXPECT_EQ(Calls(), 0u);

  status_ = 409;
  answer_ = R"({"ok":false,"err":"revision_conflict"})";
  // The call fails, yet the body is handed over, so a caller can tell a revision_conflict from
  // other refusals by reading err.
  EXPECT_FALSE(TLocalHubApiClient::UpdateTableOrder(hub_->BaseUrl(), "tok", "o-1", "{}", error, status, answer));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(error, "Hub 호출 실패 HTTP 409");
  EXPECT_EQ(answer, answer_) << "a status the hub answers with comes with its answer";

  // A status outside the routes' set is told by its status; the HTTP
  // client's own words go to the log.
  status_ = 423;
  EXPECT_FALSE(TLocalHubApiClient::CreateTableOrder(hub_->BaseUrl(), "tok", "{}", error, status, answer));
  EXPECT_EQ(status, 423);
  EXPECT_EQ(error, "Hub 호출 실패 HTTP 423");
  // The double still sends the revision_conflict body, so the empty answer is the client's doing:
  // with 409 the body comes through, with 423 it does not.
  EXPECT_EQ(answer, "");
  EXPECT_NE(ReadLog().find("LocalHubApiClient: POST failed: HTTP/1.1 423 (status not expected)"), std::string::npos);

  // The main terminal is off: the terminal's own sentence, the transport's words in the log.
  const std::string off = hub_->BaseUrl();
  // Kept before the stop, so the calls below go to an address where the double no longer listens.
  hub_->Stop();
  EXPECT_FALSE(TLocalHubApiClient::CreateTableOrder(off, "tok", "{}", error, status, answer));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(error, "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.");
  EXPECT_NE(ReadLog().find("LocalHubApiClient: POST failed: Failed to connect"), std::string::npos);
  TLocalHubHealthResult health;
  TLocalHubApiClient::Health(off, health);
  // Health and Session give the same sentence as the order routes when the hub cannot be reached,
  // so the screen shows one text for one cause.
  EXPECT_EQ(health.ErrorMessage, error);
  TLocalHubApiClient::Session(off, "tok", health, 500, 500, "POS", "t-1");
  EXPECT_EQ(health.ErrorMessage, error);
  EXPECT_NE(ReadLog().find("LocalHubApiClient.Session: Failed to connect"), std::string::npos);
}

TEST_F(HubApiClientTest, SessionAnswersAreReadByTheirOkMemberAndRole) {
  struct TCase {
    int Status;
    const char* Answer;
    bool Ok;
    const char* Error;
  };
  // "MAIN" passes, so the role is compared without case. A wrong role fails even with 200, while
  // an answer with neither ok nor role passes. An ok of false fails with 200 too, and the text
  // then quotes that 200. 401 has a text of its own; a body that is not JSON falls back to the
  // status text.
  const TCase cases[] = {
      {200, R"({"ok":true,"role":"MAIN","storeId":"s-1","hubPort":12021,"writeAllowed":false})", true, ""},
      {200, R"({"role":"sub"})", false, "Hub 역할이 main이 아닙니다."},
      {200, R"({"storeId":"s-1"})", true, ""},
      {200, R"({"ok" : false, "role":"main"})", false, "Hub session 실패 HTTP 200"},
      {401, R"({"ok":false,"err":"unauthorized"})", false, "페어링 토큰이 올바르지 않습니다."},
      {503, R"(not json)", false, "Hub session 실패 HTTP 503"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answer);
    status_ = c.Status;
    answer_ = c.Answer;
    // A fresh result for each row, so no field can carry over from the row before.
    TLocalHubHealthResult r;
    TLocalHubApiClient::Session(hub_->BaseUrl(), "tok", r, 50, 50, "", "sub-7");
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_EQ(r.ErrorMessage, c.Error);
    EXPECT_EQ(r.HttpStatus, c.Status);
    // The body is kept as received, even when it cannot be parsed or the session is refused.
    EXPECT_EQ(r.RawBody, c.Answer);
  }
  // Looks at the last row's request; the rows all send the same empty name and terminal id.
  EXPECT_EQ(Last().TerminalId, "sub-7");
  EXPECT_EQ(Last().TerminalName, "sub-7") << "an empty name sends the terminal id in both headers";
  EXPECT_EQ(Last().Path, "/hub/v1/session");

  status_ = 200;
  // The first row's answer again, this time for the fields the loop does not check.
  answer_ = cases[0].Answer;
  TLocalHubHealthResult r;
  TLocalHubApiClient::Session(hub_->BaseUrl(), "tok", r, 1000, 1000, "Bar", "sub-7");
  EXPECT_EQ(r.StoreId, "s-1");
  EXPECT_EQ(r.HubPort, 12021);
  EXPECT_FALSE(r.WriteAllowed);
}

TEST_F(HubApiClientTest, HealthIsOkOnlyWithStatus200AndNamesAnUnreadableAnswer) {
  status_ = 500;
  answer_ = R"({"ok":true,"role":"main"})";
  // One result object serves all the calls below. Ok goes from false to true and back to false, so
  // every call has to overwrite what the last one left.
  TLocalHubHealthResult r;
  TLocalHubApiClient::Health(hub_->BaseUrl(), r);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.ErrorMessage, "Hub health 실패 HTTP 500");
  // The body is still read with a 500, so the role is filled in although Ok is false.
  EXPECT_EQ(r.Role, "main");
  EXPECT_EQ(Last().Authorization, "") << "health goes without headers";
  EXPECT_EQ(Last().TerminalId, "");

  status_ = 200;
  answer_ = R"({"ok":true,"role":"main","hubPort":12021})";
  TLocalHubApiClient::Health(hub_->BaseUrl() + "/", r);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.HubPort, 12021);
  EXPECT_TRUE(r.WriteAllowed);

  dropBody_ = true;
  TLocalHubApiClient::Health(hub_->BaseUrl(), r);
  EXPECT_FALSE(r.Ok);
  // Not the sentence for a hub that cannot be reached: here the hub took the request, but its
  // answer could not be read.
  EXPECT_EQ(r.ErrorMessage, "로컬 Hub 응답을 읽지 못했습니다. 앱을 다시 시작한 뒤 메인 설정을 재시도하세요.");
  // dropBody_ is still on, so getting the address text instead shows that an empty address is
  // caught before a request is made.
  TLocalHubApiClient::Health("", r);
  EXPECT_EQ(r.ErrorMessage, "메인 POS 주소가 비어 있습니다.");
}

}  // namespace
}  // namespace varnel::test
