#include "payments/VanProviderMercadoPagoPoint.h"

#include <cstdio>
#include <optional>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using S = TVanResultStatus;
using ojson = nlohmann::ordered_json;

constexpr const char* kOrdersPath = "/v1/orders";

std::string OrderPath(const std::string& orderId) { return std::string(kOrdersPath) + "/" + PercentEncode(orderId); }

// "transactions"."payments", or nothing.
const nlohmann::json* Payments(const nlohmann::json& order) {
  auto t = order.find("transactions");
  if (t == order.end() || !t->is_object()) return nullptr;
  auto p = t->find("payments");
  if (p == t->end() || !p->is_array()) return nullptr;
  return &*p;
}

// "transactions"."payments"[0]."id", trimmed.
std::string FirstPaymentId(const nlohmann::json& order) {
  const nlohmann::json* payments = Payments(order);
  if (!payments || payments->empty()) return std::string();
  return TrimText(VanJsonString((*payments)[0], "id"));
}

// After a first answer that may have been lost, a later failure of any kind
// (or a rate limit) still leaves the order's existence open.
bool OrderMayExistUnseen(const TMpHttpResponse& r, bool repeated) {
  if (r.OutcomeUnknown) return true;
  return repeated && (r.Failed() || r.StatusCode == 429);
}

}  // namespace

TVanProviderMercadoPagoPoint::TVanProviderMercadoPagoPoint() : BaseUrl(kDefaultBaseUrl) {}

std::string TVanProviderMercadoPagoPoint::GetProviderId() { return kProviderId; }
std::string TVanProviderMercadoPagoPoint::GetDisplayName() { return "Mercado Pago Point"; }

std::string TVanProviderMercadoPagoPoint::Token() const { return TrimText(Config.ConnectionValue1); }
std::string TVanProviderMercadoPagoPoint::TerminalId() const { return TrimText(Config.TerminalTid); }

TMpHttpResponse TVanProviderMercadoPagoPoint::Request(const std::string& method, const std::string& path,
                                                      const std::string& idempotencyKey, const std::string& body) {
  std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + Token()},
                                                              {"Accept", "application/json"}};
  if (!IsBlank(idempotencyKey)) headers.emplace_back("X-Idempotency-Key", idempotencyKey);
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return Send(method, BaseUrl + path, std::move(headers), body);
}

std::string TVanProviderMercadoPagoPoint::FormatAmount(int64_t amount) const {
  const int64_t hundredths = AmountHundredths(amount, false);
  const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  char cents[3];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
  return std::string(hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}

std::string TVanProviderMercadoPagoPoint::NewReference(const std::string& prefix) {
  std::string guid = UpperAscii(TAppId::NewId());
  if (guid.empty()) return prefix + "-" + std::to_string(GetTickCount64());
  return prefix + "-" + guid;
}

std::string TVanProviderMercadoPagoPoint::BuildOrderBody(const TVanApprovalRequest& request) const {
  std::string reference = TrimText(request.OrderId);
  if (reference.empty()) reference = TrimText(request.AttemptId);
  if (reference.empty()) reference = NewReference("varnel");
  ojson body;
  body["type"] = "point";
  body["external_reference"] = reference;
  body["expiration_time"] = "PT5M";
  ojson payment;
  payment["amount"] = FormatAmount(request.Amount);
  body["transactions"]["payments"] = ojson::array({payment});
  body["config"]["point"]["terminal_id"] = TerminalId();
  body["config"]["point"]["print_on_terminal"] = "no_ticket";
  return VanJsonText(body);
}

std::string TVanProviderMercadoPagoPoint::ApiErrorMessage(const std::string& body, int statusCode) {
  if (auto obj = VanParseJsonObject(body)) {
    std::string text = TrimText(VanJsonString(*obj, "message"));
    if (text.empty()) {
      auto errors = obj->find("errors");
      if (errors != obj->end() && errors->is_array() && !errors->empty() && (*errors)[0].is_object())
        text = VanJsonFirstText((*errors)[0], {"message", "code"});
    }
    if (text.empty()) text = TrimText(VanJsonString(*obj, "error"));
    if (!text.empty()) return text;
  }
  return FormatSafe("Mercado Pago API error (HTTP %d)", {statusCode});
}

bool TVanProviderMercadoPagoPoint::ListTerminals(std::vector<TMpTerminalInfo>& terminals, std::string& message) {
  terminals.clear();
  if (Token().empty()) {
    message = "Mercado Pago Access Token is required.";
    return false;
  }
  TMpHttpResponse r = Request("GET", "/terminals/v1/list", std::string(), std::string());
  if (!AnswerSucceeded(r, message)) return false;
  auto obj = VanParseJsonObject(r.Body);
  if (!obj) {
    message = "Invalid JSON response from Mercado Pago.";
    return false;
  }
  const nlohmann::json* list = nullptr;
  auto data = obj->find("data");
  const nlohmann::json& holder = (data != obj->end() && data->is_object()) ? *data : *obj;
  auto found = holder.find("terminals");
  if (found != holder.end() && found->is_array()) list = &*found;
  if (list) {
    for (const auto& item : *list) {
      TMpTerminalInfo info;
      if (item.is_object()) {
        info.Id = VanJsonString(item, "id");
        info.PosId = VanJsonString(item, "pos_id");
        info.StoreId = VanJsonString(item, "store_id");
        info.OperatingMode = VanJsonString(item, "operating_mode");
        info.ExternalPosId = VanJsonString(item, "external_pos_id");
      }
      terminals.push_back(info);
    }
  }
  message = FormatSafe("%d terminal(s) found", {static_cast<int64_t>(terminals.size())});
  return true;
}

bool TVanProviderMercadoPagoPoint::CheckReady(std::string& message) {
  std::vector<TMpTerminalInfo> terminals;
  if (!ListTerminals(terminals, message)) return false;
  const int64_t count = static_cast<int64_t>(terminals.size());
  const std::string configured = TerminalId();
  if (configured.empty()) {
    message = FormatSafe("API connected (%d terminal(s)); enter Terminal ID.", {count});
    return true;
  }
  for (const auto& t : terminals) {
    if (SameTextAscii(t.Id, configured)) {
      message = FormatSafe("Terminal %s ready (%s)", {t.Id, t.OperatingMode});
      return true;
    }
  }
  message = FormatSafe("Terminal \"%s\" not found in account (%d terminal(s) listed).", {configured, count});
  return false;
}

bool TVanProviderMercadoPagoPoint::IsPaidAsAsked(const nlohmann::json& order, int64_t amount) const {
  // The order carries the one payment it was made with: processed, with its
  // id, for the amount asked, and paid in full when the paid amount is given.
  const nlohmann::json* payments = Payments(order);
  if (!payments || payments->size() != 1 || !(*payments)[0].is_object()) return false;
  const nlohmann::json& payment = (*payments)[0];
  if (LowerAscii(TrimText(VanJsonString(payment, "status"))) != "processed") return false;
  if (TrimText(VanJsonString(payment, "id")).empty()) return false;
  auto asked = payment.find("amount");
  if (asked == payment.end() || !IsAmountAsked(*asked, amount)) return false;
  auto paid = payment.find("paid_amount");
  return paid == payment.end() || paid->is_null() || IsAmountAsked(*paid, amount);
}

bool TVanProviderMercadoPagoPoint::CancelOrder(const std::string& orderId) {
  if (IsBlank(orderId)) return false;
  TMpHttpResponse r = Request("POST", OrderPath(orderId) + "/cancel", NewReference("cancel-" + orderId), std::string());
  return r.IsSuccessStatus();
}

TVanApprovalResponse TVanProviderMercadoPagoPoint::Approve(const TVanApprovalRequest& request) {
  if (Token().empty()) return Failure(request, S::vrsInvalidRequest, "Mercado Pago Access Token is not configured.");
  if (TerminalId().empty())
    return Failure(request, S::vrsInvalidRequest, "Mercado Pago Terminal ID is not configured.");
  if (request.Amount <= 0) return Failure(request, S::vrsInvalidRequest, "Payment amount must be greater than zero.");

  const std::string body = BuildOrderBody(request);
  const std::string attemptId = TrimText(request.AttemptId);
  const std::string key = attemptId.empty() ? NewReference("order") : "order-" + attemptId;

  // The answer to the order request can be lost after the order was made.
  // The same idempotency key gives back the same order, so the request is
  // repeated until an answer arrives; a terminal never gets two orders.
  const uint64_t firstTick = GetTickCount64();
  TMpHttpResponse created = Request("POST", kOrdersPath, key, body);
  bool repeated = false;
  while (OrderMayExistUnseen(created, repeated)) {
    if (HasTimedOut(firstTick))
      return TimedOut(request, "No answer from Mercado Pago to the payment order. Check terminal before retrying.",
                      std::string(), body, created.Body);
    PauseBetweenPolls();
    created = Request("POST", kOrdersPath, key, body);
    repeated = true;
  }

  if (created.Failed()) return Failure(request, S::vrsUnavailable, created.FailureText(), body, created.Body);
  if (!created.IsSuccessStatus()) return Refused(request, created, body);
  auto order = VanParseJsonObject(created.Body);
  if (!order)
    return Failure(request, S::vrsBadResponse, "Invalid JSON response creating Mercado Pago order.", body,
                   created.Body);
  const std::string orderId = TrimText(VanJsonString(*order, "id"));
  if (orderId.empty())
    return Failure(request, S::vrsBadResponse, "Mercado Pago order response missing order id.", body, created.Body);
  return PollOrder(request, body, orderId, created, repeated ? firstTick : GetTickCount64());
}

TVanApprovalResponse TVanProviderMercadoPagoPoint::PollOrder(const TVanApprovalRequest& request,
                                                             const std::string& orderBody, const std::string& orderId,
                                                             TMpHttpResponse current, uint64_t startTick) {
  std::string status;
  for (;;) {
    std::string detail;
    std::string paymentId;
    const std::optional<nlohmann::json> obj = VanParseJsonObject(current.Body);
    if (obj) {
      status = LowerAscii(TrimText(VanJsonString(*obj, "status")));
      detail = TrimText(VanJsonString(*obj, "status_detail"));
      paymentId = FirstPaymentId(*obj);
    }
    if (status == "processed") {
      // "processed" alone says nothing of what was paid.
      if (!obj || !IsPaidAsAsked(*obj, request.Amount))
        return NotAsAsked(request,
                          "Mercado Pago reported the order processed without a payment of the amount asked. "
                          "Check terminal before retrying.",
                          orderId, paymentId, orderBody, current.Body);
      TVanApprovalResponse r = Success(request, "Approved", orderId, paymentId);
      ojson meta;
      meta["provider"] = kProviderId;
      meta["mp_order_id"] = orderId;
      if (!paymentId.empty()) meta["mp_payment_id"] = paymentId;
      meta["status"] = status;
      if (!detail.empty()) meta["status_detail"] = detail;
      r.PaymentMetaJson = VanJsonText(meta);
      r.RawRequest = orderBody;
      r.RawResponse = current.Body;
      return r;
    }
    if (status == "canceled" || status == "cancelled" || status == "expired" || status == "failed")
      return Ended(request, status, detail, orderId, paymentId, orderBody, current.Body);
    if (HasTimedOut(startTick)) {
      CancelOrder(orderId);
      return TimedOut(request, "Terminal confirmation timed out. Check terminal before retrying.", orderId, orderBody,
                      current.Body);
    }
    PauseBetweenPolls();
    current = Request("GET", OrderPath(orderId), std::string(), std::string());
  }
}

TVanApprovalResponse TVanProviderMercadoPagoPoint::RefundOrCancel(const TVanApprovalRequest& request) {
  if (Token().empty()) return Failure(request, S::vrsInvalidRequest, "Mercado Pago Access Token is not configured.");
  // An order still open on the terminal cannot be refunded, only cancelled.
  return VoidPayment(
      request, "Mercado Pago order ID is required for refund/cancel.",
      [this](const std::string& orderId) { return CancelOrder(orderId); },
      [&](const std::string& orderId) {
        std::string key = "refund-" + orderId;
        if (!IsBlank(request.AttemptId)) key += "-" + request.AttemptId;
        return Request("POST", OrderPath(orderId) + "/refund", key, std::string());
      },
      {400, 409, 422});
}

}  // namespace varnel
