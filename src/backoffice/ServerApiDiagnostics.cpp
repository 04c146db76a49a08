// The diagnostics uploads (an incident record; a log package registered, put
// into storage and confirmed) and the delivery-channel uploads. Bodies are
// the callers' JSON texts, sent unchanged.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "diagnostics/DiagLogUploadService.h"

namespace varnel {

namespace {

constexpr int kLongConnectMs = 10000, kLongIoMs = 30000;
constexpr int kBulkConnectMs = 10000, kBulkIoMs = 180000;
constexpr int kStorageConnectMs = 15000, kStorageIoMs = 60000;
constexpr const char* kSessionExpiredShortText = "서버 로그인이 만료되었습니다.";

const std::set<int> kIncidentStatuses = {200, 201, 202, 204, 400, 401, 403, 404, 409, 413, 419, 429, 500, 502, 503};
const std::set<int> kRegisterStatuses = {200, 201, 400, 401, 403, 404, 409, 413, 419, 429, 500, 502, 503};
const std::set<int> kFileStatuses = {200, 201, 204, 400, 403, 404, 500, 502, 503};
const std::set<int> kCompleteStatuses = {200, 201, 400, 401, 403, 404, 408, 409, 410, 419, 429, 500, 502, 503, 504};

bool Is2xx(int status) { return status >= 200 && status <= 299; }
std::string Status(int status) { return std::to_string(status); }

// Bounds of what the answers' members may hold.
constexpr size_t kMaxErrorTextChars = 1000;
constexpr size_t kMaxUploadUrlChars = 8192;
constexpr size_t kMaxExpiresAtChars = 64;
constexpr size_t kMaxContentTypeChars = 255;

bool ParseRoot(const std::string& body, nlohmann::json& root, std::string* error = nullptr) {
  std::string reason;
  if (TryParseJsonInput(body, root, reason)) return true;
  if (error) *error = reason;
  return false;
}

// A storage header's length: a whole number, as JSON or as decimal text.
bool ReadContentLength(const nlohmann::json& headers, int64_t& out, std::string& error) {
  const auto it = headers.find("Content-Length");
  if (it == headers.end() || it->is_null()) return true;
  if (!it->is_string()) return ReadJsonInt64(headers, "Content-Length", 0, INT64_MAX, out, error, TJsonNeed::Optional);
  const std::string text = TrimText(it->get<std::string>());
  const auto value = TryStrToInt64(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !value || *value < 0) {
    error = "Content-Length is not a length";
    return false;
  }
  out = *value;
  return true;
}

// The frame of every call here: the POST sent, a transport failure put in
// the result (false), otherwise the answer's status. Then an expired
// sign-in (401, 419) and a busy server (429) answer the same way for every
// call that reads them.
template <typename TResult>
bool PostFrame(TResult& r, TServerFrameAnswer& a, const char* logName, const std::string& url,
               const std::string& token, const std::string& body, int connectMs, int ioMs,
               const std::set<int>& accepted, TServerFrameLog log = TServerFrameLog::WithLength,
               bool authorizationWhenEmpty = true) {
  if (!SendServerFrame(logName, "POST", url, token, body, connectMs, ioMs, accepted, a, log,
                       authorizationWhenEmpty)) {
    r.ErrorMessage = a.ErrorMessage;
    return false;
  }
  r.HttpStatus = a.Status;
  return true;
}

template <typename TResult>
bool SignInExpired(TResult& r, const TServerFrameAnswer& a, const char* text) {
  if (a.Status != 401 && a.Status != 419) return false;
  r.AuthExpired = true;
  r.ErrorMessage = text;
  return true;
}

template <typename TResult>
bool ServerBusy(TResult& r, const TServerFrameAnswer& a) {
  if (a.Status != 429) return false;
  r.RateLimited = true;
  r.RetryAfterSec = ParseRetryAfter(FindResponseHeader(a.Headers, "Retry-After"));
  r.ErrorMessage = kServerBusyText;
  return true;
}

// Delivery sales and reviews share every step but their texts.
TServerDeliverySalesUploadResult DeliveryUpload(const char* logName, const std::string& url, const std::string& token,
                                                const std::string& body, bool reviews) {
  TServerDeliverySalesUploadResult r;
  TServerFrameAnswer a;
  if (!PostFrame(r, a, logName, url, token, body, kBulkConnectMs, kBulkIoMs, AcceptedStatusSet2())) return r;
  r.Body = a.Body;
  if (SignInExpired(r, a, kSessionExpiredText) || ServerBusy(r, a)) return r;
  if (reviews && a.Status == 404) {
    r.ErrorMessage =
        "배달리뷰 API가 없습니다 (HTTP 404). 서버에 /deliveryReviews 배포와 migration 028 적용이 필요합니다.";
  } else if (!Is2xx(a.Status)) {
    r.ErrorMessage.clear();
    if (LooksLikeJson(a.Body)) {
      nlohmann::json root;
      std::string parseError;
      if (ParseRoot(a.Body, root, &parseError)) {
        for (const char* key : {"err", "errorMessage", "message"}) {
          std::string v, ignored;
          if (root.is_object())
            ReadJsonString(root, key, kMaxErrorTextChars, v, ignored, TJsonNeed::Optional);
          if (!TrimText(v).empty()) {
            r.ErrorMessage = v;
            break;
          }
        }
      } else {
        r.ErrorMessage = parseError;
      }
    } else if (reviews && !TrimText(a.Body).empty()) {
      r.ErrorMessage = "배달리뷰 업로드 실패 (HTTP " + Status(a.Status) + ", non-JSON body)";
    }
    if (r.ErrorMessage.empty())
      r.ErrorMessage = std::string(reviews ? "배달리뷰" : "배달매출") + " 업로드 실패 (HTTP " + Status(a.Status) + ")";
  } else if (LooksLikeJson(a.Body)) {
    r.Success = true;
  } else {
    r.ErrorMessage = reviews ? "배달리뷰 업로드 응답이 JSON이 아닙니다 (HTML/빈 응답). /deliveryReviews "
                               "API·마이그레이션(028) 배포를 확인하세요."
                             : "배달매출 업로드 응답이 JSON이 아닙니다 (HTML/빈 응답). API 경로를 확인하세요.";
  }
  return r;
}

// The two review-reply job calls: a JSON 2xx answer succeeds.
TServerDeliverySalesUploadResult ReplyJobCall(const char* logName, const std::string& url, const std::string& token,
                                              const std::string& body, const std::string& failure, bool report) {
  TServerDeliverySalesUploadResult r;
  TServerFrameAnswer a;
  if (!PostFrame(r, a, logName, url, token, body, kLongConnectMs, kLongIoMs, AcceptedStatusSet2(),
                 TServerFrameLog::RequestOnly))
    return r;
  r.Body = a.Body;
  if (SignInExpired(r, a, kSessionExpiredShortText)) return r;
  if (report && a.Status == 409) {
    r.ErrorMessage = "leaseToken mismatch (409)";
  } else if (Is2xx(a.Status) && LooksLikeJson(a.Body)) {
    r.Success = true;
  } else {
    r.ErrorMessage = failure + " (HTTP " + Status(a.Status) + ")";
  }
  return r;
}

}  // namespace

TServerUploadResult TServerApiClient::UploadDiagIncident(const std::string& baseUrl, const std::string& token,
                                                         const std::string& body) {
  TServerUploadResult r;
  TServerFrameAnswer a;
  if (!PostFrame(r, a, "UploadDiagIncident", NormalizeBaseUrl(baseUrl) + "/api/pos/diag-incidents", token, body,
                 kLongConnectMs, kLongIoMs, kIncidentStatuses))
    return r;
  if (SignInExpired(r, a, kSessionExpiredText) || ServerBusy(r, a)) return r;
  if (Is2xx(a.Status)) {
    r.Success = true;
  } else {
    r.ErrorMessage = "diag incident upload failed HTTP " + Status(a.Status) + " " + a.Body.substr(0, 200);
  }
  return r;
}

TDiagLogRegisterResult TServerApiClient::RegisterDiagLogUpload(const std::string& baseUrl, const std::string& token,
                                                               const std::string& body) {
  TDiagLogRegisterResult r;
  TServerFrameAnswer a;
  if (!PostFrame(r, a, "RegisterDiagLogUpload", NormalizeBaseUrl(baseUrl) + "/api/pos/diag-incidents/log-uploads",
                 token, body, kLongConnectMs, kLongIoMs, kRegisterStatuses, TServerFrameLog::StatusOnly, false))
    return r;
  if (SignInExpired(r, a, kSessionExpiredShortText)) return r;
  if (a.Status == 429) {
    r.RateLimited = true;
    r.ErrorMessage = "전송 한도를 초과했습니다 (HTTP 429). 잠시 후 다시 시도하세요.";
  } else if (a.Status == 503) {
    r.ErrorMessage = "서버 진단 로그 저장소가 설정되지 않았습니다 (HTTP 503).";
  } else if (a.Status == 200 || a.Status == 201) {
    nlohmann::json root;
    if (!LooksLikeJson(a.Body) || !ParseRoot(a.Body, root)) {
      r.ErrorMessage = "서버 응답이 올바른 JSON 형식이 아닙니다.";
      return r;
    }
    const auto data = root.is_object() ? root.find("data") : root.end();
    const nlohmann::json& d = root.is_object() && data != root.end() && data->is_object() ? *data : root;
    std::string error;
    bool read = d.is_object() &&
                ReadJsonString(d, "upload_url", kMaxUploadUrlChars, r.UploadUrl, error, TJsonNeed::Optional, true) &&
                ReadJsonString(d, "expires_at", kMaxExpiresAtChars, r.ExpiresAt, error, TJsonNeed::Optional, true);
    const auto headers = d.is_object() ? d.find("upload_headers") : d.end();
    if (read && d.is_object() && headers != d.end() && headers->is_object())
      read = ReadJsonString(*headers, "Content-Type", kMaxContentTypeChars, r.UploadContentType, error,
                            TJsonNeed::Optional, true) &&
             ReadContentLength(*headers, r.UploadContentLength, error);
    if (!read) {
      // A member of the wrong kind or size: nothing of the answer is used.
      LogLine("ServerApiClient.RegisterDiagLogUpload: answer refused: " + error);
      const int status = r.HttpStatus;
      r = TDiagLogRegisterResult();
      r.HttpStatus = status;
      r.ErrorMessage = "서버 응답이 올바른 JSON 형식이 아닙니다.";
      return r;
    }
    if (r.UploadContentType.empty()) r.UploadContentType = "application/zip";
    r.Success = !r.UploadUrl.empty();
    if (!r.Success) r.ErrorMessage = "서버 응답에 업로드 URL이 없습니다.";
  } else {
    r.ErrorMessage = ErrorTextFromBody(a.Body, a.Status, "서버 등록 실패 (HTTP " + Status(a.Status) + ")");
  }
  return r;
}

TDiagLogFilePutResult TServerApiClient::UploadDiagLogFile(const std::string& uploadUrl, const std::string& contentType,
                                                          int64_t contentLength, const std::string& filePath) {
  TDiagLogFilePutResult r;
  struct stat st{};
  if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    r.ErrorMessage = "업로드할 파일이 존재하지 않습니다: " + ExtractFileName(filePath);
    return r;
  }
  std::string bytes;
  {
    std::ifstream f(filePath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
  }
  LogLine("ServerApiClient.UploadDiagLogFile: PUT (size=" + std::to_string(bytes.size()) + ")");
  TServerHttpClient client;
  client.UseFailover = false;
  client.ConnectTimeoutMs = kStorageConnectMs;
  client.IoTimeoutMs = kStorageIoMs;
  client.SetRequestHeader("Content-Type", TrimText(contentType).empty() ? "application/zip" : contentType);
  // The storage address was signed for this length: another one is never sent.
  if (contentLength > 0 && contentLength != static_cast<int64_t>(bytes.size())) {
    r.ErrorMessage = "업로드할 파일 크기가 등록된 크기와 다릅니다: " + ExtractFileName(filePath);
    return r;
  }
  if (contentLength > 0) client.SetRequestHeader("Content-Length", std::to_string(contentLength));
  try {
    client.Send("PUT", uploadUrl, bytes, kFileStatuses);
  } catch (const std::exception& e) {
    r.ErrorMessage = LoggedRequestFailureText("ServerApiClient.UploadDiagLogFile", e);
  }
  r.HttpStatus = client.ResponseCode();
  LogLine("ServerApiClient.UploadDiagLogFile: HTTP " + Status(r.HttpStatus));
  r.Success = r.HttpStatus == 200 || r.HttpStatus == 201 || r.HttpStatus == 204;
  if (r.Success)
    r.ErrorMessage.clear();
  else if (r.ErrorMessage.empty())
    r.ErrorMessage = "파일 업로드 실패 (HTTP " + Status(r.HttpStatus) + ")";
  return r;
}

TDiagLogCompleteResult TServerApiClient::CompleteDiagLogUpload(const std::string& baseUrl, const std::string& token,
                                                               const std::string& incidentId) {
  TDiagLogCompleteResult r;
  TServerFrameAnswer a;
  // The id is one path step, whatever it holds.
  const std::string url =
      NormalizeBaseUrl(baseUrl) + "/api/pos/diag-incidents/" + PercentEncode(incidentId) + "/log-uploads/complete";
  if (!PostFrame(r, a, "CompleteDiagLogUpload", url, token, "{}", kLongConnectMs, kLongIoMs, kCompleteStatuses,
                 TServerFrameLog::StatusOnly, false))
    return r;
  if (SignInExpired(r, a, kSessionExpiredShortText)) return r;
  if (a.Status == 200 || a.Status == 201) {
    r.Success = true;
  } else {
    r.ErrorCode = ErrorCodeFromBody(a.Body);
    r.RateLimited = a.Status == 429;
    if (a.Status == 429 || a.Status == 503)
      r.RetryAfterSec = ParseRetryAfter(FindResponseHeader(a.Headers, "Retry-After"));
    r.ErrorMessage = ErrorTextFromBody(a.Body, a.Status, "완료 확인 실패 (HTTP " + Status(a.Status) + ")");
  }
  return r;
}

TServerDeliverySalesUploadResult TServerApiClient::UploadDeliverySalesOrders(const std::string& baseUrl,
                                                                             const std::string& token,
                                                                             const std::string& body) {
  return DeliveryUpload("UploadDeliverySalesOrders", NormalizeBaseUrl(baseUrl) + "/deliverySales/orders", token, body,
                        false);
}

TServerDeliverySalesUploadResult TServerApiClient::UploadDeliveryReviews(const std::string& baseUrl,
                                                                         const std::string& token,
                                                                         const std::string& body) {
  return DeliveryUpload("UploadDeliveryReviews", NormalizeBaseUrl(baseUrl) + "/deliveryReviews/reviews", token, body,
                        true);
}

TServerDeliverySalesUploadResult TServerApiClient::ClaimDeliveryReviewReplyJob(const std::string& baseUrl,
                                                                               const std::string& token,
                                                                               const std::string& body) {
  return ReplyJobCall("ClaimDeliveryReviewReplyJob", NormalizeBaseUrl(baseUrl) + "/deliveryReviews/replyJobs/claim",
                      token, body, "reply claim 실패", false);
}

TServerDeliverySalesUploadResult TServerApiClient::ReportDeliveryReviewReplyJob(const std::string& baseUrl,
                                                                                const std::string& token,
                                                                                const std::string& jobId,
                                                                                const std::string& body) {
  const std::string url =
      NormalizeBaseUrl(baseUrl) + "/deliveryReviews/replyJobs/" + PercentEncode(TrimText(jobId)) + "/report";
  return ReplyJobCall("ReportDeliveryReviewReplyJob", url, token, body, "reply report 실패", true);
}

namespace {

// What every answer the diagnostics library reads carries: the outcome,
// the status and the message.
template <typename TAnswer, typename TResult>
TAnswer AnswerOf(const TResult& r) {
  TAnswer a;
  a.Success = r.Success;
  a.HttpStatus = r.HttpStatus;
  a.ErrorMessage = r.ErrorMessage;
  return a;
}

// The log-package calls as the diagnostics library asks for them.
class TServerDiagLogUploadApi : public IDiagLogUploadApi {
 public:
  TDiagLogRegisterAnswer Register(const std::string& baseUrl, const std::string& token,
                                  const std::string& body) override {
    const TDiagLogRegisterResult r = TServerApiClient::RegisterDiagLogUpload(baseUrl, token, body);
    auto a = AnswerOf<TDiagLogRegisterAnswer>(r);
    a.UploadUrl = r.UploadUrl;
    a.UploadContentType = r.UploadContentType;
    a.UploadContentLength = r.UploadContentLength;
    a.RateLimited = r.RateLimited;
    return a;
  }
  TDiagLogPutAnswer PutFile(const std::string& uploadUrl, const std::string& contentType, int64_t contentLength,
                            const std::string& filePath) override {
    return AnswerOf<TDiagLogPutAnswer>(
        TServerApiClient::UploadDiagLogFile(uploadUrl, contentType, contentLength, filePath));
  }
  TDiagLogCompleteAnswer Complete(const std::string& baseUrl, const std::string& token,
                                  const std::string& incidentId) override {
    const TDiagLogCompleteResult r = TServerApiClient::CompleteDiagLogUpload(baseUrl, token, incidentId);
    auto a = AnswerOf<TDiagLogCompleteAnswer>(r);
    a.RateLimited = r.RateLimited;
    a.RetryAfterSec = r.RetryAfterSec;
    a.ErrorCode = r.ErrorCode;
    return a;
  }
};

// The incident record as the diagnostics library sends it.
class TServerDiagIncidentUploadApi : public IDiagIncidentUploadApi {
 public:
  TDiagIncidentSendAnswer Send(const std::string& baseUrl, const std::string& token,
                               const std::string& body) override {
    const TServerUploadResult r = TServerApiClient::UploadDiagIncident(baseUrl, token, body);
    auto a = AnswerOf<TDiagIncidentSendAnswer>(r);
    a.AuthExpired = r.AuthExpired;
    a.RateLimited = r.RateLimited;
    a.RetryAfterSec = r.RetryAfterSec;
    return a;
  }
};

}  // namespace

void InstallServerDiagLogUploadApi() {
  static TServerDiagLogUploadApi logs;
  static TServerDiagIncidentUploadApi incidents;
  SetDiagLogUploadApi(&logs);
  SetDiagIncidentUploadApi(&incidents);
}

}  // namespace varnel
