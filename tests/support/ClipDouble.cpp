/*
 * Plays a pinpad payment service over HTTP, with one handler each for payments, devices and
 * refunds. A start request creates a payment that takes its own copy of the scripted statuses;
 * each poll moves it one status on until a final one, and a delete or a refund can change it
 * directly. The handlers share the payment map, so each holds lock_ for its whole run, as do the
 * setters a test calls from its own thread. Every handler settles the route name first, then
 * checks the API key, and returns that name to its server whatever the answer was.
 */
#include "support/ClipDouble.h"

#include "support/HttpLib.h"

#include <nlohmann/json.hpp>

#include "core/StrUtils.h"

namespace varnel::test {

namespace {

using ojson = nlohmann::ordered_json;

const auto Answer = &TLoopbackHttpServer::AnswerJson;

// Case does not matter. A status not listed here, the empty one included, counts as still open, so
// polls go on through the script and a delete can cancel the payment.
bool IsFinal(const std::string& status) {
  const std::string s = LowerAscii(status);
  return s == "approved" || s == "paid" || s == "completed" || s == "declined" || s == "canceled" || s == "refunded" ||
         s == "expired" || s == "failed";
}

}  // namespace

// The handlers capture this, so the double must stay at one address for as long as its servers can
// call them.
TClipDouble::TClipDouble(std::string apiKey, std::string bearerToken)
    : apiKey_(std::move(apiKey)),
      bearer_(std::move(bearerToken)),
      payments_([this](const httplib::Request& q, httplib::Response& r) { return HandlePayments(q, r); }),
      devices_([this](const httplib::Request& q, httplib::Response& r) { return HandleDevices(q, r); }),
      refunds_([this](const httplib::Request& q, httplib::Response& r) { return HandleRefunds(q, r); }) {}

void TClipDouble::SetIdMember(TIdMember member) {
  std::lock_guard<std::mutex> g(lock_);
  idMember_ = member;
}

void TClipDouble::SetRequestIdPrefix(std::string prefix) {
  std::lock_guard<std::mutex> g(lock_);
  idPrefix_ = std::move(prefix);
}

// Applies to payments started afterwards; those already open keep the copy they took.
void TClipDouble::ScriptStatuses(std::vector<std::string> statuses) {
  std::lock_guard<std::mutex> g(lock_);
  script_ = std::move(statuses);
}

void TClipDouble::SetDeviceStatusBody(std::string body) {
  std::lock_guard<std::mutex> g(lock_);
  deviceBody_ = std::move(body);
}

void TClipDouble::SetRefundStatusWhileOpen(int status) {
  std::lock_guard<std::mutex> g(lock_);
  refundWhileOpen_ = status;
}

int TClipDouble::PaymentCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(paymentsById_.size());
}

std::optional<TClipPaymentState> TClipDouble::Payment(const std::string& requestId) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = paymentsById_.find(requestId);
  if (it == paymentsById_.end()) return std::nullopt;
  return it->second;
}

std::optional<TClipPaymentState> TClipDouble::LastPayment() const { return Payment(lastId_); }

// Sends the 401 itself, so on false the caller has only to return.
bool TClipDouble::CheckApiKey(const httplib::Request& req, httplib::Response& res) const {
  if (req.get_header_value("x-api-key") == apiKey_) return true;
  Answer(res, 401, R"({"message":"Invalid API key"})");
  return false;
}

// Accepts the request id or the payment id. The pointer leads into the map, so the caller must
// hold lock_ for as long as it uses it.
TClipPaymentState* TClipDouble::FindByAnyId(const std::string& id) {
  for (auto& [key, p] : paymentsById_)
    if (p.RequestId == id || p.PaymentId == id) return &p;
  return nullptr;
}

std::string TClipDouble::PaymentJson(const TClipPaymentState& p) const {
  ojson o;
  o["pinpadRequestId"] = p.RequestId;
  // An empty scripted status leaves the member out, which lets a test produce an answer without
  // one.
  if (!p.Status.empty()) o["status"] = p.Status;
  o["payment_id"] = p.PaymentId;
  o["amount"] = ojson::parse(p.AmountJson);
  return o.dump();
}

std::string TClipDouble::HandlePayments(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  static const std::string kBase = "/f2f/pinpad/v1/payment";
  std::string route = req.method + " " + req.path;
  // Taken from the raw target because req.path is already decoded: an id sent as "a%2Fb" would
  // show a second slash there and fail the one-segment test below. Without a query, find gives
  // npos and the whole target is kept.
  const std::string targetPath = req.target.substr(0, req.target.find('?'));
  if (req.method == "POST" && req.path == kBase) route = kStartRoute;
  if (req.method == "GET" && req.path == kBase) route = kPollRoute;
  const bool deletePath =
      StartsWith(targetPath, kBase + "/") && targetPath.find('/', kBase.size() + 1) == std::string::npos;
  if (req.method == "DELETE" && deletePath) route = kDeleteRoute;
  if (!CheckApiKey(req, res)) return route;

  if (route == kStartRoute) {
    // The amount must be a JSON number; "150" in quotes gets 400, and no payment is created.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("serial_number") || !body.contains("amount") ||
        !body["amount"].is_number()) {
      Answer(res, 400, R"({"message":"amount and serial_number are required"})");
      return route;
    }
    TClipPaymentState p;
    // Counts from the payments held, which are not removed here, so numbers do not repeat. The
    // first payment gets the prefix plus 701 and CLP9001, the second 702 and CLP9002.
    const int n = static_cast<int>(paymentsById_.size()) + 1;
    p.RequestId = idPrefix_ + std::to_string(700 + n);
    p.PaymentId = "CLP" + std::to_string(9000 + n);
    p.Body = req.body;
    p.AmountJson = body["amount"].dump();
    // Without a script the payment stays pending until it is deleted.
    p.Script = script_.empty() ? std::vector<std::string>{"pending"} : script_;
    p.Status = p.Script[0];
    paymentsById_[p.RequestId] = p;
    lastId_ = p.RequestId;
    ojson answer;
    // Only this answer varies the name of the id member; polls and deletes use pinpadRequestId.
    const char* member = idMember_ == TIdMember::PinpadRequestId        ? "pinpadRequestId"
                         : idMember_ == TIdMember::PinpadRequestIdSnake ? "pinpad_request_id"
                                                                        : "id";
    answer[member] = p.RequestId;
    if (!p.Status.empty()) answer["status"] = p.Status;
    answer["amount"] = ojson::parse(p.AmountJson);
    Answer(res, 201, answer.dump());
    return route;
  }
  if (route == kPollRoute) {
    auto it = paymentsById_.find(req.get_param_value("pinpadRequestId"));
    if (it == paymentsById_.end()) {
      Answer(res, 404, R"({"message":"pinpad request not found"})");
      return route;
    }
    TClipPaymentState& p = it->second;
    ++p.Polls;
    // The start answer has already used step 0. With the script pending, approved the first poll
    // therefore gives approved. The last entry repeats, and a final status, such as canceled after
    // a delete, stops the script early.
    if (!IsFinal(p.Status) && p.Step + 1 < p.Script.size()) p.Status = p.Script[++p.Step];
    Answer(res, 200, PaymentJson(p));
    return route;
  }
  if (route == kDeleteRoute) {
    // Decoded only now, after the slashes were counted. The false keeps a plus sign in the id from
    // turning into a space.
    const std::string id = httplib::detail::decode_url(targetPath.substr(kBase.size() + 1), false);
    TClipPaymentState* p = FindByAnyId(id);
    if (!p) {
      Answer(res, 404, R"({"message":"payment not found"})");
      return route;
    }
    // Counts refused attempts too, so a test can see a delete that came after the final status.
    ++p->Deletes;
    if (IsFinal(p->Status)) {
      Answer(res, 409, R"({"error_message":"Payment can no longer be canceled"})");
    } else {
      p->Status = "canceled";
      Answer(res, 200, PaymentJson(*p));
    }
    return route;
  }
  Answer(res, 404, R"({"message":"not found"})");
  return route;
}

std::string TClipDouble::HandleDevices(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  std::string route = req.method + " " + req.path;
  if (req.method == "GET" && req.path == "/f2f/pinpad/v1/devices/status") route = kDeviceRoute;
  if (!CheckApiKey(req, res)) return route;
  // The device body is sent as the test set it, without being parsed.
  if (route == kDeviceRoute)
    Answer(res, 200, deviceBody_);
  else
    Answer(res, 404, R"({"message":"not found"})");
  return route;
}

std::string TClipDouble::HandleRefunds(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  std::string route = req.method + " " + req.path;
  if (req.method == "POST" && req.path == "/refunds") route = kRefundRoute;
  if (!CheckApiKey(req, res)) return route;
  if (route != kRefundRoute) {
    Answer(res, 404, R"({"message":"not found"})");
    return route;
  }
  // Needed on top of the API key header. With no bearer token set, the key serves as one: for the
  // key "k1" the header must read "Bearer k1".
  if (req.get_header_value("Authorization") != "Bearer " + (bearer_.empty() ? apiKey_ : bearer_)) {
    Answer(res, 401, R"({"detail":"Invalid bearer token"})");
    return route;
  }
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  std::string id;
  // Each member is tested before it is read. A body that fails one of these tests leaves the id
  // empty and ends in the same 404 as an unknown transaction.
  if (body.is_object() && body.contains("reference") && body["reference"].is_object() &&
      body["reference"].value("type", "") == "transaction" && body["reference"].contains("id") &&
      body["reference"]["id"].is_string())
    id = body["reference"]["id"].get<std::string>();
  TClipPaymentState* p = id.empty() ? nullptr : FindByAnyId(id);
  if (!p) {
    Answer(res, 404, R"({"message":"transaction not found"})");
    return route;
  }
  ++p->Refunds;
  // Only these three statuses can be refunded. The payment then becomes refunded, so a second
  // refund gets the refundWhileOpen_ status, as a pending, declined or canceled payment does.
  if (LowerAscii(p->Status) == "approved" || LowerAscii(p->Status) == "paid" || LowerAscii(p->Status) == "completed") {
    p->Status = "refunded";
    Answer(res, 200, R"({"status":"refunded"})");
  } else {
    Answer(res, refundWhileOpen_, R"({"message":"Transaction is not settled yet"})");
  }
  return route;
}

}  // namespace varnel::test
