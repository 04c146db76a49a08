// The diagnostics and delivery-channel calls against the back-office double
// and, for the log file, the HTTPS storage double.
#include <gtest/gtest.h>

#include <fstream>

#include "core/NetworkThreadGuard.h"
#include "BackOfficeFixture.h"
#include "backoffice/ServerApiClient.h"
#include "core/StrUtils.h"
#include "support/HttpsDouble.h"

namespace varnel::test {
namespace {

using Api = TServerApiClient;

// Plants one POST answer at a time on the office double and keeps scratch files in a directory of
// its own. Base() ends in a slash on purpose: the calls must normalize it, or the paths would
// carry a double slash.
class ServerApiDiagnosticsTest : public BackOfficeTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  std::string Base() const { return office_.BaseUrl() + "/"; }
  std::string TempFile(const std::string& name) const { return files_.File(name); }
  TTempDir files_;
  // Clears first, so a fault planted for one path cannot answer a later row that uses another. It
  // covers POST alone, the method of the office calls tested here.
  void Fault(const std::string& path, int status, const std::string& body, const std::string& retryAfter = {}) {
    office_.ClearFaults();
    office_.SetFault("POST", path, TRouteFault::Answer(status, retryAfter, body));
  }
};

TEST_F(ServerApiDiagnosticsTest, IncidentAnswersAsATable) {
  const std::string path = "/api/pos/diag-incidents";
  // 513 characters in all. The message for a 500 keeps the first 200 of them, that is "<html>" and
  // 194 times h, so a long error page cannot flood the record.
  const std::string html = "<html>" + std::string(500, 'h') + "</html>";
  // 202 and 204 count as success even with an empty body. The message quotes the body in the 500
  // row; for 419 and 429 a fixed sentence replaces it.
  struct TCase {
    int status;
    std::string body, retryAfter;
    bool success, authExpired, rateLimited;
    int retry;
    std::string message;
  } cases[] = {
      {202, "", "", true, false, false, 0, ""},
      {204, "", "", true, false, false, 0, ""},
      {419, "{}", "", false, true, false, 0, "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {429, "{}", "7", false, false, true, 7, "서버가 혼잡합니다 (HTTP 429)."},
      {500, html, "", false, false, false, 0, "diag incident upload failed HTTP 500 " + html.substr(0, 200)},
  };
  for (const auto& c : cases) {
    Fault(path, c.status, c.body, c.retryAfter);
    const TServerUploadResult r = Api::UploadDiagIncident(Base(), kToken, R"({"incident":1})");
    EXPECT_EQ(r.HttpStatus, c.status);
    EXPECT_EQ(r.Success, c.success) << c.status;
    EXPECT_EQ(r.AuthExpired, c.authExpired) << c.status;
    EXPECT_EQ(r.RateLimited, c.rateLimited) << c.status;
    EXPECT_EQ(r.RetryAfterSec, c.retry) << c.status;
    EXPECT_EQ(r.ErrorMessage, c.message) << c.status;
  }
  // With the fault gone the double's own route answers, which shows that the request itself is
  // acceptable and not just the planted status.
  office_.ClearFaults();
  EXPECT_TRUE(Api::UploadDiagIncident(Base(), kToken, R"({"incident":1})").Success);
  const auto reqs = office_.RequestsTo("POST", path);
  EXPECT_EQ(reqs.back().Body, R"({"incident":1})");
  EXPECT_EQ(reqs.back().Header("Authorization"), kToken);

  // Once the double is stopped there is no HTTP answer at all: the status stays 0 and the reason
  // is in the message.
  office_.Stop();
  const TServerUploadResult down = Api::UploadDiagIncident(Base(), kToken, "{}");
  EXPECT_EQ(down.HttpStatus, 0);
  EXPECT_FALSE(down.ErrorMessage.empty());
}

TEST_F(ServerApiDiagnosticsTest, TheLogPackageIsRegisteredPutAndConfirmed) {
  THttpsDouble storage;
  // The storage double speaks HTTPS with its own certificate, so the client needs this CA file
  // before the first upload or the TLS handshake would fail.
  TServerHttpClient::SetCaFileForTests(storage.CaFile());
  storage.SetRoute("/bucket/log.zip", {200, "text/plain", ""});
  // The office double hands this address out in its registration answer, so it must be set before
  // RegisterDiagLogUpload runs.
  office_.SetDiagUploadUrl(storage.BaseUrl() + "/bucket/log.zip");

  // An empty token leaves the Authorization header out altogether instead of sending it empty, so
  // a terminal that is not logged in can still register a log.
  TDiagLogRegisterResult reg = Api::RegisterDiagLogUpload(Base(), "", R"({"files":1})");
  ASSERT_TRUE(reg.Success) << reg.ErrorMessage;
  EXPECT_FALSE(office_.RequestsTo("POST", "/api/pos/diag-incidents/log-uploads").back().HasHeader("Authorization"));
  EXPECT_EQ(reg.UploadUrl, storage.BaseUrl() + "/bucket/log.zip");
  EXPECT_EQ(reg.UploadContentType, "application/zip");
  EXPECT_EQ(reg.UploadContentLength, 0);
  EXPECT_EQ(reg.ExpiresAt, "2025-03-07T15:00:00Z");

  const std::string zip = TempFile("diag.zip");
  { std::ofstream(zip, std::ios::binary) << std::string("PK\x03\x04 log", 10); }
  TDiagLogFilePutResult put = Api::UploadDiagLogFile(reg.UploadUrl, "", 10, zip);
  ASSERT_TRUE(put.Success) << put.ErrorMessage;
  ASSERT_EQ(storage.Puts().size(), 1u);
  const THttpsPut p = storage.Puts()[0];
  EXPECT_EQ(p.Body, std::string("PK\x03\x04 log", 10));
  // The upload was given an empty content type and falls back to application/zip. A type that is
  // given goes out unchanged, as application/x-zip does further down.
  EXPECT_EQ(p.Header("Content-Type"), "application/zip");
  EXPECT_EQ(p.Header("Content-Length"), "10");
  EXPECT_FALSE(p.HasHeader("Authorization")) << "the storage service never sees the session";
  EXPECT_EQ(CountLog("ServerApiClient.UploadDiagLogFile: PUT (size=10)"), 1);

  // The refusal is told by its status; the "denied" of the storage answer does not reach the
  // message.
  storage.SetRoute("/bucket/log.zip", {403, "text/plain", "denied"});
  // A length of 0 means none was stated, so the upload goes ahead without comparing it to the
  // file. Any stated length has to match, which the next call shows with 11.
  put = Api::UploadDiagLogFile(reg.UploadUrl, "application/x-zip", 0, zip);
  EXPECT_FALSE(put.Success);
  EXPECT_EQ(put.ErrorMessage, "파일 업로드 실패 (HTTP 403)");
  EXPECT_EQ(storage.Puts().back().Header("Content-Type"), "application/x-zip");
  put = Api::UploadDiagLogFile(reg.UploadUrl, "", 11, zip);
  EXPECT_FALSE(put.Success) << "a length other than the file's is never sent";
  // Counted after the mismatch and before the missing file, so the comparison below covers the
  // second case alone.
  const size_t puts = storage.Puts().size();
  put = Api::UploadDiagLogFile(reg.UploadUrl, "", 0, TempFile("sub/missing.zip"));
  // The message names the file without its directory, so the local path is not shown.
  EXPECT_EQ(put.ErrorMessage, "업로드할 파일이 존재하지 않습니다: missing.zip");
  EXPECT_EQ(storage.Puts().size(), puts) << "nothing sent";

  // The incident id is one path step.
  TDiagLogCompleteResult done = Api::CompleteDiagLogUpload(Base(), kToken, "inc/1?x");
  EXPECT_TRUE(done.Success) << done.ErrorMessage;
  // The raw target is compared because a decoded path would hide the difference. The slash becomes
  // %2F and the question mark %3F; unencoded, the id would add a path step and cut the rest off as
  // a query. The body is "{}" although the caller passes none.
  const auto complete = office_.Requests().back();
  EXPECT_EQ(complete.Body, "{}");
  EXPECT_NE(complete.RawTarget.find("/api/pos/diag-incidents/inc%2F1%3Fx/log-uploads/complete"), std::string::npos)
      << complete.RawTarget;
}

TEST_F(ServerApiDiagnosticsTest, RegistrationAndCompletionFailures) {
  const std::string reg = "/api/pos/diag-incidents/log-uploads";
  // A 2xx status is not enough for success: the answer must parse, hold upload_url and have header
  // members of the right kind. Content-Length may come as text, so "42" gives 42, while "12abc" is
  // refused rather than read as 12. The last row is well-formed JSON nested 200 deep and is
  // refused as well. Among the error statuses 401, 429 and 503 have fixed sentences, 413 passes on
  // the body's message, and 500 with plain text falls back to the status.
  struct TRegCase {
    int status;
    std::string body;
    bool success;
    std::string message;
  } regs[] = {
      {200, R"({"upload_url":"https://s/x","upload_headers":{"Content-Type":"application/gzip","Content-Length":"42"}})",
       true, ""},
      {201, R"({"data":{"expires_at":"t"}})", false, "서버 응답에 업로드 URL이 없습니다."},
      {200, "<html>", false, "서버 응답이 올바른 JSON 형식이 아닙니다."},
      {401, "{}", false, "서버 로그인이 만료되었습니다."},
      {429, "{}", false, "전송 한도를 초과했습니다 (HTTP 429). 잠시 후 다시 시도하세요."},
      {503, "{}", false, "서버 진단 로그 저장소가 설정되지 않았습니다 (HTTP 503)."},
      {413, R"({"message":"too big"})", false, "too big"},
      {500, "oops", false, "서버 등록 실패 (HTTP 500)"},
      // Members of the wrong kind or out of range refuse the whole answer.
      {200, R"({"upload_url":7})", false, "서버 응답이 올바른 JSON 형식이 아닙니다."},
      {200, R"({"upload_url":"https://s/x","upload_headers":{"Content-Length":-5}})", false,
       "서버 응답이 올바른 JSON 형식이 아닙니다."},
      {200, R"({"upload_url":"https://s/x","upload_headers":{"Content-Length":"12abc"}})", false,
       "서버 응답이 올바른 JSON 형식이 아닙니다."},
      {200, R"({"upload_url":"https://s/x","upload_headers":{"Content-Type":["a"]}})", false,
       "서버 응답이 올바른 JSON 형식이 아닙니다."},
      {200, std::string(200, '[') + std::string(200, ']'), false, "서버 응답이 올바른 JSON 형식이 아닙니다."},
  };
  for (const auto& c : regs) {
    Fault(reg, c.status, c.body);
    const TDiagLogRegisterResult r = Api::RegisterDiagLogUpload(Base(), kToken, "{}");
    EXPECT_EQ(r.Success, c.success) << c.status << " " << c.body;
    EXPECT_EQ(r.ErrorMessage, c.message) << c.status << " " << c.body;
    if (c.success) {
      EXPECT_EQ(r.UploadContentType, "application/gzip");
      EXPECT_EQ(r.UploadContentLength, 42);
    }
  }
  // The counterpart of the registration without a login: a token that is given is sent as it
  // stands.
  EXPECT_EQ(office_.RequestsTo("POST", reg).back().Header("Authorization"), kToken);

  const std::string done = "/api/pos/diag-incidents/i-1/log-uploads/complete";
  // Retry-After is read for 503 as well as 429, but RateLimited is set for 429 alone, so a caller
  // that looks just at the flag would miss the wait of 5. The 410 row sends "9" and still yields
  // 0. The code is passed on even when the body has no message and the text falls back to the
  // status.
  struct TDoneCase {
    int status;
    std::string body, retryAfter;
    bool rateLimited;
    int retry;
    std::string code, message;
  } dones[] = {
      {503, R"({"code":"log_upload_disabled"})", "5", false, 5, "log_upload_disabled", "완료 확인 실패 (HTTP 503)"},
      {429, R"({"code":"slow","message":"later"})", "9", true, 9, "slow", "later"},
      {410, "{}", "9", false, 0, "", "완료 확인 실패 (HTTP 410)"},
      {419, "{}", "", false, 0, "", "서버 로그인이 만료되었습니다."},
  };
  for (const auto& c : dones) {
    Fault(done, c.status, c.body, c.retryAfter);
    const TDiagLogCompleteResult r = Api::CompleteDiagLogUpload(Base(), kToken, "i-1");
    EXPECT_FALSE(r.Success) << c.status;
    EXPECT_EQ(r.RateLimited, c.rateLimited) << c.status;
    EXPECT_EQ(r.RetryAfterSec, c.retry) << c.status;
    EXPECT_EQ(r.ErrorCode, c.code) << c.status;
    EXPECT_EQ(r.ErrorMessage, c.message) << c.status;
    // 419 is the one row of this table that means an expired login.
    EXPECT_EQ(r.AuthExpired, c.status == 419);
  }
}

TEST_F(ServerApiDiagnosticsTest, DeliveryCallsAsATable) {
  const std::string html = "<html>page</html>";
  using TCall = std::function<TServerDeliverySalesUploadResult()>;
  // The four calls are wrapped to share one signature, so the table can name them. They capture by
  // reference and call Base() when they run, which is fine as long as they stay inside this test.
  const TCall sales = [&] { return Api::UploadDeliverySalesOrders(Base(), kToken, R"({"orders":[]})"); };
  const TCall reviews = [&] { return Api::UploadDeliveryReviews(Base(), kToken, R"({"reviews":[]})"); };
  const TCall claim = [&] { return Api::ClaimDeliveryReviewReplyJob(Base(), kToken, R"({"n":1})"); };
  // The job id is passed with blanks and a slash: the blanks are trimmed and the slash is encoded,
  // so " job/7 " is sent as job%2F7. The fault paths in the table use the decoded form, which is
  // what the double matches.
  const TCall report = [&] { return Api::ReportDeliveryReviewReplyJob(Base(), kToken, " job/7 ", R"({"ok":1})"); };
  // The same status can read differently per call. A 429 is a busy server for the sales upload but
  // a plain failure for the claim, and a 404 on reviews gets its own sentence that hides the
  // body's message. For sales errors an empty err or a member of the wrong kind is passed over:
  // the object in err and the number 5 in errorMessage are skipped until message gives "m". HTML
  // with status 200 is a failure, because success needs a JSON body.
  struct TCase {
    const char* name;
    TCall call;
    std::string path;
    int status;
    std::string body, retryAfter;
    bool success;
    std::string message;
  } cases[] = {
      {"sales ok", sales, "/deliverySales/orders", 200, R"({"accepted":3})", "", true, ""},
      {"sales html", sales, "/deliverySales/orders", 200, html, "", false,
       "배달매출 업로드 응답이 JSON이 아닙니다 (HTML/빈 응답). API 경로를 확인하세요."},
      {"sales err", sales, "/deliverySales/orders", 400, R"({"err":"","errorMessage":"bad order"})", "", false, "bad order"},
      {"sales err kinds", sales, "/deliverySales/orders", 400, R"({"err":{"a":[1]},"errorMessage":5,"message":"m"})", "",
       false, "m"},
      {"sales plain", sales, "/deliverySales/orders", 500, "down", "", false, "배달매출 업로드 실패 (HTTP 500)"},
      {"sales busy", sales, "/deliverySales/orders", 429, "{}", "12", false, "서버가 혼잡합니다 (HTTP 429)."},
      {"reviews 404", reviews, "/deliveryReviews/reviews", 404, R"({"message":"x"})", "", false,
       "배달리뷰 API가 없습니다 (HTTP 404). 서버에 /deliveryReviews 배포와 migration 028 적용이 필요합니다."},
      {"reviews non-json", reviews, "/deliveryReviews/reviews", 500, "oops", "", false,
       "배달리뷰 업로드 실패 (HTTP 500, non-JSON body)"},
      {"reviews empty", reviews, "/deliveryReviews/reviews", 502, " ", "", false, "배달리뷰 업로드 실패 (HTTP 502)"},
      {"reviews expired", reviews, "/deliveryReviews/reviews", 401, "{}", "", false,
       "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {"claim ok", claim, "/deliveryReviews/replyJobs/claim", 200, R"({"job":null})", "", true, ""},
      {"claim html", claim, "/deliveryReviews/replyJobs/claim", 200, html, "", false, "reply claim 실패 (HTTP 200)"},
      {"claim busy", claim, "/deliveryReviews/replyJobs/claim", 429, "{}", "5", false, "reply claim 실패 (HTTP 429)"},
      {"report 409", report, "/deliveryReviews/replyJobs/job/7/report", 409, "{}", "", false,
       "leaseToken mismatch (409)"},
      {"report expired", report, "/deliveryReviews/replyJobs/job/7/report", 419, "{}", "", false,
       "서버 로그인이 만료되었습니다."},
      {"report ok", report, "/deliveryReviews/replyJobs/job/7/report", 200, "{}", "", true, ""},
  };
  for (const auto& c : cases) {
    Fault(c.path, c.status, c.body, c.retryAfter);
    const TServerDeliverySalesUploadResult r = c.call();
    EXPECT_EQ(r.HttpStatus, c.status) << c.name;
    EXPECT_EQ(r.Success, c.success) << c.name;
    EXPECT_EQ(r.ErrorMessage, c.message) << c.name;
    // The body is handed back unchanged in all rows, failures included, so a caller can still look
    // into an answer that was refused.
    EXPECT_EQ(r.Body, c.body) << c.name;
    // Only the uploads read Retry-After; the reply-job calls take 429 as a plain failure.
    EXPECT_EQ(r.RetryAfterSec, std::string(c.name) == "sales busy" ? 12 : 0) << c.name;
  }
  // Removes the last planted answer, so the double's own route has to accept the encoded job id.
  office_.ClearFaults();
  EXPECT_TRUE(report().Success);
  const auto sent = office_.Requests().back();
  // Checked on the raw target, since the decoded path would look the same whether or not the slash
  // had been encoded.
  EXPECT_NE(sent.RawTarget.find("/deliveryReviews/replyJobs/job%2F7/report"), std::string::npos) << sent.RawTarget;
  EXPECT_EQ(sent.Body, R"({"ok":1})");
  EXPECT_EQ(CountLog("ServerApiClient.ReportDeliveryReviewReplyJob: HTTP"), 0) << "the request line only";
}

}  // namespace
}  // namespace varnel::test
