#include "payments/VanCloudProvider.h"

#include "core/AmountMath.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// The address without scheme and host: ids may appear, credentials never do.
std::string PathOf(const std::string& url) {
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? std::string("/") : url.substr(slash);
}

}  // namespace

TVanConnectionKind TVanCloudProvider::GetConnectionKind() { return TVanConnectionKind::vckTcpAgent; }

TVanCapabilities TVanCloudProvider::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanNetworkCancel = true;
  caps.CanCheckTerminal = true;
  return caps;
}

TVanApprovalResponse TVanCloudProvider::DoExecute(const TVanApprovalRequest& request) {
  switch (request.Operation) {
    case TVanOperation::voCreditApprove:
    case TVanOperation::voCreditApproveSign:
      return Approve(request);
    case TVanOperation::voCreditVoid:
    case TVanOperation::voCreditNetworkCancel:
      return RefundOrCancel(request);
    case TVanOperation::voCheckTerminal: {
      std::string message;
      if (CheckReady(message)) return Success(request, message, std::string());
      return Failure(request, TVanResultStatus::vrsUnavailable, message);
    }
    default:
      return Failure(request, TVanResultStatus::vrsNotSupported,
                     "Operation is not supported by " + ServiceName() + ".");
  }
}

TVanHttpResponse TVanCloudProvider::Send(const std::string& method, const std::string& url,
                                         std::vector<std::pair<std::string, std::string>> headers,
                                         const std::string& body) {
  TVanHttpCall call;
  call.Method = method;
  call.Url = url;
  call.Headers = std::move(headers);
  call.Body = body;
  call.ConnectTimeoutMs = ConnectTimeoutMs;
  call.IoTimeoutMs = IoTimeoutMs;
  TVanHttpResponse r = VanHttpSend(call);
  std::string outcome = r.Failed() ? "failed (" + r.Error + ")" : "HTTP " + std::to_string(r.StatusCode);
  if (r.OutcomeUnknown) outcome += ", outcome unknown";
  LogLine("[" + LogTag() + "] " + method + " " + PathOf(url) + " -> " + outcome);
  return r;
}

void TVanCloudProvider::PauseBetweenPolls() { AppClockSource().SleepMs(PollIntervalMs); }

bool TVanCloudProvider::HasTimedOut(uint64_t startTick) const {
  return GetTickCount64() - startTick >= static_cast<uint64_t>(TimeoutMs < 0 ? 0 : TimeoutMs);
}

int64_t TVanCloudProvider::AmountHundredths(int64_t amount, bool tiesToEven) const {
  const TWideAmount num = static_cast<TWideAmount>(amount) * 100;
  const TWideAmount den = UnitsPerMajor();
  TWideAmount q = num / den;
  TWideAmount r = num % den;
  if (r < 0) r = -r;
  const bool negative = num < 0;
  if (r * 2 > den || (r * 2 == den && (!tiesToEven || (q % 2) != 0))) q += negative ? -1 : 1;
  return static_cast<int64_t>(q);
}

bool TVanCloudProvider::IsAmountAsked(const nlohmann::json& value, int64_t amount) const {
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_number())
    text = value.dump();  // the shortest text that reads back as the same number
  else
    return false;
  // Whole digits within the largest amount, and a fraction short enough that
  // the products below fit 128 bits.
  constexpr size_t kMaxWholeDigits = 15;
  constexpr size_t kMaxFractionDigits = 9;
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (whole.empty() || whole.size() > kMaxWholeDigits || fraction.size() > kMaxFractionDigits) return false;
  if (point != std::string::npos && fraction.empty()) return false;
  TWideAmount digits = 0;
  TWideAmount scale = 1;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    digits = digits * 10 + (c - '0');
  }
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
    digits = digits * 10 + (c - '0');
    scale *= 10;
  }
  // digits / scale major units are amount / UnitsPerMajor major units.
  return digits * UnitsPerMajor() == static_cast<TWideAmount>(amount) * scale;
}

TVanApprovalResponse TVanCloudProvider::Failure(const TVanApprovalRequest& request, TVanResultStatus status,
                                                const std::string& message, const std::string& rawRequest,
                                                const std::string& rawResponse) {
  TVanApprovalResponse r = VanResponseFromResult(MakeVanResult(status, message), request.Operation);
  r.RawRequest = rawRequest;
  r.RawResponse = rawResponse;
  return r;
}

TVanApprovalResponse TVanCloudProvider::Success(const TVanApprovalRequest& request, const std::string& message,
                                                const std::string& approvalNo, const std::string& vanTransactionNo) {
  return BuildResponse(request, VanResultOk(message), approvalNo, vanTransactionNo, "0000", message);
}

TVanApprovalResponse TVanCloudProvider::Ended(const TVanApprovalRequest& request, const std::string& status,
                                              const std::string& detail, const std::string& approvalNo,
                                              const std::string& vanTransactionNo, const std::string& rawRequest,
                                              const std::string& rawResponse) {
  TVanApprovalResponse r =
      Failure(request, TVanResultStatus::vrsDeclined, TrimText(status + " " + detail), rawRequest, rawResponse);
  r.ApprovalNo = approvalNo;
  r.VanTransactionNo = vanTransactionNo;
  r.ResponseCode = status;
  return r;
}

TVanApprovalResponse TVanCloudProvider::NotAsAsked(const TVanApprovalRequest& request, const std::string& message,
                                                   const std::string& approvalNo, const std::string& vanTransactionNo,
                                                   const std::string& rawRequest, const std::string& rawResponse) {
  TVanApprovalResponse r = Failure(request, TVanResultStatus::vrsBadResponse, message, rawRequest, rawResponse);
  r.ApprovalNo = approvalNo;
  r.VanTransactionNo = vanTransactionNo;
  return r;
}

TVanApprovalResponse TVanCloudProvider::TimedOut(const TVanApprovalRequest& request, const std::string& message,
                                                 const std::string& approvalNo, const std::string& rawRequest,
                                                 const std::string& rawResponse) {
  TVanApprovalResponse r = Failure(request, TVanResultStatus::vrsNoResponse, message, rawRequest, rawResponse);
  r.ApprovalNo = approvalNo;
  r.ResponseCode = "TIMEOUT";
  return r;
}

TVanApprovalResponse TVanCloudProvider::Refused(const TVanApprovalRequest& request, const TVanHttpResponse& answer,
                                                const std::string& rawRequest) {
  const std::string message = answer.Failed() ? answer.FailureText() : ApiError(answer.Body, answer.StatusCode);
  TVanApprovalResponse r = Failure(request, TVanResultStatus::vrsDeclined, message, rawRequest, answer.Body);
  r.ResponseCode = std::to_string(answer.StatusCode);
  return r;
}

bool TVanCloudProvider::AnswerSucceeded(const TVanHttpResponse& answer, std::string& message) {
  if (answer.IsSuccessStatus()) return true;
  message = answer.Failed() ? answer.FailureText() : ApiError(answer.Body, answer.StatusCode);
  return false;
}

TVanApprovalResponse TVanCloudProvider::VoidPayment(const TVanApprovalRequest& request,
                                                    const std::string& missingIdMessage,
                                                    const std::function<bool(const std::string&)>& cancel,
                                                    const std::function<TVanHttpResponse(const std::string&)>& refund,
                                                    std::initializer_list<int> openStatuses) {
  std::string id = TrimText(request.OriginalApprovalNo);
  if (id.empty()) id = TrimText(request.OriginalTransactionNo);
  if (id.empty()) return Failure(request, TVanResultStatus::vrsInvalidRequest, missingIdMessage);

  if (request.Operation == TVanOperation::voCreditNetworkCancel && cancel(id)) return Success(request, "Cancelled", id);

  TVanHttpResponse r = refund(id);
  if (r.IsSuccessStatus()) {
    TVanApprovalResponse ok = Success(request, "Refunded", id);
    ok.RawResponse = r.Body;
    return ok;
  }
  bool open = false;
  for (int status : openStatuses) open = open || (!r.Failed() && r.StatusCode == status);
  if (open && cancel(id)) return Success(request, "Cancelled", id);

  TVanApprovalResponse failed = Refused(request, r, std::string());
  failed.ApprovalNo = id;
  return failed;
}

}  // namespace varnel
