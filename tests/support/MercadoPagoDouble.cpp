/*
 * Answers terminal list, order, poll, cancel and refund requests from in-memory maps, so a test
 * can drive a payment through its life without the real service. The HTTP host calls Handle for a
 * request; Handle names the route, checks the token, changes the order's state and returns the
 * route name to the host. Tests set scripts, terminals and id prefixes first and read copies of
 * the orders afterwards. Both sides share the state under lock_, which Handle holds for the whole
 * request.
 */
#include "support/MercadoPagoDouble.h"

#include "support/HttpLib.h"

#include <nlohmann/json.hpp>

#include "core/StrUtils.h"

namespace varnel::test {

namespace {

using ojson = nlohmann::ordered_json;

const auto Answer = &TLoopbackHttpServer::AnswerJson;

// The segments of the target's path, each percent-decoded.
std::vector<std::string> Segments(const std::string& target) {
  // The query goes first and decoding comes after the split, so an encoded slash stays inside its
  // segment: "/v1/orders/A%2FB/cancel?x=1" gives v1, orders, A/B, cancel.
  std::string path = target.substr(0, target.find('?'));
  std::vector<std::string> out;
  for (const auto& s : SplitString(path, '/'))
    if (!s.empty()) out.push_back(httplib::detail::decode_url(s, false));
  return out;
}

// Tells by exclusion, so a scripted status not named here, such as "at_terminal", counts as open:
// polls move it on and a cancel succeeds.
bool IsOpen(const std::string& status) {
  return status != "processed" && status != "canceled" && status != "refunded" && status != "expired" &&
         status != "failed";
}

}  // namespace

TMercadoPagoDouble::TMercadoPagoDouble(std::string token)
    : token_(std::move(token)),
      host_([this](const httplib::Request& req, httplib::Response& res) { return Handle(req, res); }) {}

// Keeps the order of the calls and does not look for duplicates: an id added twice is listed
// twice.
void TMercadoPagoDouble::AddTerminal(const std::string& id, const std::string& operatingMode) {
  std::lock_guard<std::mutex> g(lock_);
  terminals_.emplace_back(id, operatingMode);
}

void TMercadoPagoDouble::SetFlatTerminalList(bool flat) {
  std::lock_guard<std::mutex> g(lock_);
  flatList_ = flat;
}

// Orders copy the script when they are created, so earlier orders keep their own. An empty list
// leaves new orders at "created".
void TMercadoPagoDouble::ScriptStatuses(std::vector<std::string> statuses, std::string detail) {
  std::lock_guard<std::mutex> g(lock_);
  script_ = std::move(statuses);
  detail_ = std::move(detail);
}

void TMercadoPagoDouble::SetOrderIdPrefix(std::string prefix) {
  std::lock_guard<std::mutex> g(lock_);
  idPrefix_ = std::move(prefix);
}

int TMercadoPagoDouble::OrderCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(orders_.size());
}

// Returns a copy, a snapshot that later polls or cancels do not change.
std::optional<TMpOrderState> TMercadoPagoDouble::Order(const std::string& id) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = orders_.find(id);
  if (it == orders_.end()) return std::nullopt;
  return it->second;
}

// nullopt until an order exists. Repeating a known idempotency key creates nothing and so does not
// change which order is last.
std::optional<TMpOrderState> TMercadoPagoDouble::LastOrder() const { return Order(lastId_); }

// Takes no lock itself: Handle calls it while holding lock_, and locking that mutex again would
// deadlock.
std::string TMercadoPagoDouble::OrderJson(const TMpOrderState& order) const {
  ojson o;
  o["id"] = order.Id;
  o["type"] = "point";
  o["status"] = order.Status;
  if (!order.Detail.empty()) o["status_detail"] = order.Detail;
  ojson payment;
  payment["id"] = order.PaymentId;
  payment["amount"] = order.Amount;
  if (order.Status == "processed" || order.Status == "refunded") payment["paid_amount"] = order.Amount;
  payment["status"] = order.Status;
  o["transactions"]["payments"] = ojson::array({payment});
  return o.dump();
}

std::string TMercadoPagoDouble::Handle(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  const std::vector<std::string> seg = Segments(req.target);
  // The fallback name for a request that matches no route below; known routes replace it with a
  // constant free of the order's id, so one name covers all orders.
  std::string route = req.method + " " + req.path;
  if (req.method == "GET" && seg == std::vector<std::string>{"terminals", "v1", "list"}) route = kListRoute;
  if (seg.size() >= 2 && seg[0] == "v1" && seg[1] == "orders") {
    if (req.method == "POST" && seg.size() == 2) route = kCreateRoute;
    if (req.method == "GET" && seg.size() == 3) route = kPollRoute;
    if (req.method == "POST" && seg.size() == 4 && seg[3] == "cancel") route = kCancelRoute;
    if (req.method == "POST" && seg.size() == 4 && seg[3] == "refund") route = kRefundRoute;
  }
  // Checked after the route is named, so a refused call still reports its route, and before any
  // state changes.
  if (req.get_header_value("Authorization") != "Bearer " + token_) {
    Answer(res, 401, R"({"message":"invalid access token","error":"unauthorized"})");
    return route;
  }

  if (route == kListRoute) {
    ojson list = ojson::array();
    for (const auto& [id, mode] : terminals_) {
      ojson t;
      t["id"] = id;
      // The size is read before the push: the first terminal gets 1000 and POS-1, the second 1001
      // and POS-2.
      t["pos_id"] = 1000 + static_cast<int>(list.size());
      t["store_id"] = "STORE-1";
      t["external_pos_id"] = "POS-" + std::to_string(list.size() + 1);
      t["operating_mode"] = mode;
      list.push_back(t);
    }
    ojson body;
    if (flatList_)
      body["terminals"] = list;
    else
      body["data"]["terminals"] = list;
    Answer(res, 200, body.dump());
    return route;
  }

  if (route == kCreateRoute) {
    const std::string key = req.get_header_value("X-Idempotency-Key");
    if (key.empty()) {
      Answer(res, 400, R"({"message":"X-Idempotency-Key header is required"})");
      return route;
    }
    auto known = byKey_.find(key);
    // A repeat gets 200 with the order's present status, not the one it was created with, and its
    // new body is ignored.
    if (known != byKey_.end()) {
      TMpOrderState& order = orders_[known->second];
      ++order.Creations;
      Answer(res, 200, OrderJson(order));  // the same key gives the same order
      return route;
    }
    TMpOrderState order;
    // Orders are never removed, so the number grows: with the default prefix the first is ORD1001
    // with payment PAY5001.
    const int n = static_cast<int>(orders_.size()) + 1;
    order.Id = idPrefix_ + std::to_string(1000 + n);
    order.PaymentId = "PAY" + std::to_string(5000 + n);
    order.IdempotencyKey = key;
    order.Body = req.body;
    // Parsing without exceptions turns a malformed body into a value that is not an object; the
    // order is still created, with an empty Amount.
    auto asked = nlohmann::json::parse(req.body, nullptr, false);
    if (asked.is_object() && asked.contains("transactions") && asked["transactions"].is_object() &&
        asked["transactions"].contains("payments") && asked["transactions"]["payments"].is_array() &&
        !asked["transactions"]["payments"].empty() && asked["transactions"]["payments"][0].is_object())
      order.Amount = asked["transactions"]["payments"][0].value("amount", "");
    order.Script = script_.empty() ? std::vector<std::string>{"created"} : script_;
    order.Status = order.Script[0];
    order.Detail = detail_;
    order.Creations = 1;
    orders_[order.Id] = order;
    byKey_[key] = order.Id;
    lastId_ = order.Id;
    Answer(res, 201, OrderJson(order));
    return route;
  }

  if (route == kPollRoute || route == kCancelRoute || route == kRefundRoute) {
    // These three routes matched at least three segments, so seg[2] exists.
    auto it = orders_.find(seg[2]);
    if (it == orders_.end()) {
      Answer(res, 404, R"({"message":"order not found"})");
      return route;
    }
    TMpOrderState& order = it->second;
    if (route == kPollRoute) {
      ++order.Polls;
      // With created, at_terminal, processed the first poll answers at_terminal, the second
      // processed, and later ones stay there. A closed status stops the walk even when the script
      // has more entries.
      if (IsOpen(order.Status) && order.Step + 1 < order.Script.size()) order.Status = order.Script[++order.Step];
      Answer(res, 200, OrderJson(order));
    } else if (route == kCancelRoute) {
      ++order.Cancels;
      if (!IsOpen(order.Status)) {
        Answer(res, 409, R"({"errors":[{"code":"order_not_cancelable","message":"Order cannot be canceled"}]})");
      } else {
        order.Status = "canceled";
        Answer(res, 200, OrderJson(order));
      }
    } else {
      ++order.Refunds;
      // Only "processed" can be refunded, so a second refund gets 409 too, as the first left
      // "refunded".
      if (order.Status != "processed") {
        Answer(res, 409, R"({"errors":[{"code":"order_not_processed","message":"Order is not processed yet"}]})");
      } else {
        order.Status = "refunded";
        Answer(res, 200, OrderJson(order));
      }
    }
    return route;
  }
  Answer(res, 404, R"({"message":"not found"})");
  return route;
}

}  // namespace varnel::test
