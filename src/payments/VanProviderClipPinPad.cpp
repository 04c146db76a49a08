#include "payments/VanProviderClipPinPad.h"

#include "core/AppClock.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using S = TVanResultStatus;
using ojson = nlohmann::ordered_json;

constexpr const char* kPaymentPath = "/f2f/pinpad/v1/payment";

bool IsOneOf(const std::string& status, std::initializer_list<const char*> words) {
  const std::string s = TrimText(status);
  for (const char* w : words)
    if (SameTextAscii(s, w)) return true;
  return false;
}

}  // namespace

TVanProviderClipPinPad::TVanProviderClipPinPad()
    : PaymentBaseUrl(kDefaultPaymentBaseUrl),
      DeviceBaseUrl(kDefaultDeviceBaseUrl),
      RefundBaseUrl(kDefaultRefundBaseUrl) {}

std::string TVanProviderClipPinPad::GetProviderId() { return kProviderId; }
std::string TVanProviderClipPinPad::GetDisplayName() { return "Clip PinPad (MX)"; }

std::string TVanProviderClipPinPad::ApiKey() const { return TrimText(Config.ConnectionValue1); }
std::string TVanProviderClipPinPad::BearerToken() const {
  std::string token = TrimText(Config.ConnectionValue2);
  return token.empty() ? ApiKey() : token;
}
std::string TVanProviderClipPinPad::SerialNumber() const { return TrimText(Config.TerminalTid); }
std::string TVanProviderClipPinPad::PaymentUrl() const { return PaymentBaseUrl + kPaymentPath; }

TClipHttpResponse TVanProviderClipPinPad::Request(const std::string& method, const std::string& url,
                                                  const std::string& body, bool useBearer) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!ApiKey().empty()) headers.emplace_back("x-api-key", ApiKey());
  if (useBearer && !BearerToken().empty()) headers.emplace_back("Authorization", "Bearer " + BearerToken());
  headers.emplace_back("Accept", "application/json");
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return Send(method, url, std::move(headers), body);
}

double TVanProviderClipPinPad::AmountValue(int64_t amount) const {
  return static_cast<double>(AmountHundredths(amount, true)) / 100.0;
}

std::string TVanProviderClipPinPad::BuildPaymentBody(const TVanApprovalRequest& request) const {
  ojson body;
  body["amount"] = AmountValue(request.Amount);
  body["currency"] = "MXN";
  body["serial_number"] = SerialNumber();
  std::string ticket = TrimText(request.OrderId);
  if (ticket.empty()) ticket = TrimText(request.AttemptId);
  if (!ticket.empty()) body["ticket_id"] = ticket;
  return VanJsonText(body);
}

std::string TVanProviderClipPinPad::BuildRefundBody(const std::string& paymentId, int64_t amount) const {
  ojson body;
  body["reference"]["type"] = "transaction";
  body["reference"]["id"] = paymentId;
  if (amount > 0) body["amount"] = AmountValue(amount);
  body["reason"] = "POS refund";
  return VanJsonText(body);
}

std::string TVanProviderClipPinPad::ApiErrorMessage(const std::string& body, int statusCode) {
  if (auto obj = VanParseJsonObject(body)) {
    std::string text = VanJsonFirstText(*obj, {"message", "error_message", "error", "detail"});
    if (!text.empty()) return text;
  }
  return FormatSafe("Clip API error (HTTP %d)", {statusCode});
}

bool TVanProviderClipPinPad::IsApprovedStatus(const std::string& status) {
  return IsOneOf(status, {"approved", "paid", "completed", "succeeded"});
}

bool TVanProviderClipPinPad::IsFailedStatus(const std::string& status) {
  return IsOneOf(status, {"declined", "rejected", "canceled", "cancelled", "expired", "failed", "error"});
}

bool TVanProviderClipPinPad::CheckReady(std::string& message) {
  if (ApiKey().empty()) {
    message = "Clip API Key (x-api-key) is required.";
    return false;
  }
  TClipHttpResponse r = Request("GET", DeviceBaseUrl + "/f2f/pinpad/v1/devices/status", std::string(), false);
  if (!AnswerSucceeded(r, message)) return false;
  const std::string serial = SerialNumber();
  if (serial.empty()) {
    message = "Clip API connected; enter terminal serial number.";
    return true;
  }
  auto parsed = VanParseJson(r.Body);
  if (!parsed) {
    message = "Clip API connected (status check returned non-JSON).";
    return true;
  }
  const nlohmann::json* devices = nullptr;
  if (parsed->is_array()) {
    devices = &*parsed;
  } else if (parsed->is_object()) {
    for (const char* name : {"devices", "data"}) {
      auto it = parsed->find(name);
      if (it != parsed->end() && it->is_array()) {
        devices = &*it;
        break;
      }
    }
  }
  if (!devices) {
    message = FormatSafe("Clip API connected (%s)", {serial});
    return true;
  }
  for (const auto& device : *devices) {
    if (!device.is_object()) continue;
    std::string listed = VanJsonString(device, "serial_number");
    if (listed.empty()) listed = VanJsonString(device, "serialNumber");
    if (SameTextAscii(TrimText(listed), serial)) {
      std::string status = VanJsonString(device, "status");
      message = FormatSafe("Clip terminal %s (%s)", {serial, status.empty() ? std::string("connected") : status});
      return true;
    }
  }
  message =
      FormatSafe("Clip serial \"%s\" not found in %d device(s).", {serial, static_cast<int64_t>(devices->size())});
  return false;
}

bool TVanProviderClipPinPad::CancelPayment(const std::string& id) {
  if (IsBlank(id)) return false;
  return Request("DELETE", PaymentUrl() + "/" + PercentEncode(id), std::string(), false).IsSuccessStatus();
}

TVanApprovalResponse TVanProviderClipPinPad::Approve(const TVanApprovalRequest& request) {
  if (ApiKey().empty()) return Failure(request, S::vrsInvalidRequest, "Clip API Key (x-api-key) is not configured.");
  if (SerialNumber().empty())
    return Failure(request, S::vrsInvalidRequest, "Clip Terminal Serial Number is not configured.");
  if (request.Amount <= 0) return Failure(request, S::vrsInvalidRequest, "Payment amount must be greater than zero.");

  const std::string body = BuildPaymentBody(request);
  TClipHttpResponse started = Request("POST", PaymentUrl(), body, false);
  // Clip takes no idempotency key and is polled by the request id of the lost
  // answer: a payment that may have started is left to the operator to check.
  if (started.OutcomeUnknown)
    return TimedOut(request, "No answer from Clip to the payment request. Check terminal before retrying.",
                    std::string(), body, started.Body);
  if (started.Failed()) return Failure(request, S::vrsUnavailable, started.FailureText(), body, started.Body);
  if (!started.IsSuccessStatus()) return Refused(request, started, body);
  auto answer = VanParseJsonObject(started.Body);
  if (!answer)
    return Failure(request, S::vrsBadResponse, "Invalid JSON response from Clip PinPad API.", body, started.Body);
  const std::string requestId = VanJsonFirstText(*answer, {"pinpadRequestId", "pinpad_request_id", "id"});
  if (requestId.empty())
    return Failure(request, S::vrsBadResponse, "Clip response missing pinpadRequestId.", body, started.Body);
  return PollPayment(request, body, requestId, started);
}

TVanApprovalResponse TVanProviderClipPinPad::PollPayment(const TVanApprovalRequest& request,
                                                         const std::string& paymentBody, const std::string& requestId,
                                                         TClipHttpResponse current) {
  const uint64_t startTick = GetTickCount64();
  for (;;) {
    std::string status;
    std::string detail;
    std::string paymentId;
    bool amountAsked = false;
    if (auto obj = VanParseJsonObject(current.Body)) {
      status = TrimText(VanJsonString(*obj, "status"));
      detail = VanJsonFirstText(*obj, {"status_detail", "message"});
      paymentId = VanJsonFirstText(*obj, {"payment_id", "transaction_id"});
      auto amount = obj->find("amount");
      amountAsked = amount != obj->end() && IsAmountAsked(*amount, request.Amount);
    }
    // An approved word alone says nothing of what was paid.
    if (IsApprovedStatus(status) && !amountAsked)
      return NotAsAsked(request,
                        "Clip reported the payment approved without the amount asked. Check terminal before retrying.",
                        requestId, paymentId, paymentBody, current.Body);
    if (IsApprovedStatus(status)) {
      TVanApprovalResponse r = Success(request, "Approved", paymentId.empty() ? requestId : paymentId, requestId);
      ojson meta;
      meta["provider"] = kProviderId;
      meta["pinpad_request_id"] = requestId;
      if (!paymentId.empty()) meta["clip_payment_id"] = paymentId;
      meta["status"] = status;
      r.PaymentMetaJson = VanJsonText(meta);
      r.RawRequest = paymentBody;
      r.RawResponse = current.Body;
      return r;
    }
    if (IsFailedStatus(status)) return Ended(request, status, detail, requestId, paymentId, paymentBody, current.Body);
    if (HasTimedOut(startTick)) {
      CancelPayment(requestId);
      return TimedOut(request, "Clip terminal confirmation timed out. Check terminal before retrying.", requestId,
                      paymentBody, current.Body);
    }
    PauseBetweenPolls();
    current = Request("GET", PaymentUrl() + "?pinpadRequestId=" + PercentEncode(requestId), std::string(), false);
  }
}

TVanApprovalResponse TVanProviderClipPinPad::RefundOrCancel(const TVanApprovalRequest& request) {
  if (ApiKey().empty()) return Failure(request, S::vrsInvalidRequest, "Clip API Key (x-api-key) is not configured.");
  // A payment still open on the pin pad is cancelled instead.
  return VoidPayment(
      request, "Clip payment or request ID is required for refund/cancel.",
      [this](const std::string& id) { return CancelPayment(id); },
      [&](const std::string& id) {
        return Request("POST", RefundBaseUrl + "/refunds", BuildRefundBody(id, request.Amount), true);
      },
      {400, 404, 409, 422});
}

}  // namespace varnel
