#pragma once
// Mercado Pago's Point API on 127.0.0.1 for tests: the terminal list in both
// of its shapes, payment orders keyed by X-Idempotency-Key (one key, one
// order), orders that walk through a scripted status sequence one poll at a
// time, cancel, and a refund that answers 409 while the order is open. The
// payment carries the amount asked, and once processed the same amount paid.
// Every
// call must carry "Authorization: Bearer <token>". Faults per route
// (THttpDoubleHost) come after the route's work: the order exists, its
// answer is lost.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/HttpDoubleHost.h"

namespace varnel::test {

struct TMpOrderState {
  std::string Id;
  std::string IdempotencyKey;
  std::string Body;  // the creation request's body
  std::string PaymentId;
  std::string Amount;  // the payment's amount text, as the creation request asked
  std::vector<std::string> Script;  // statuses; the first answers the creation, each poll moves one on
  size_t Step = 0;
  std::string Status;
  std::string Detail;
  int Creations = 0;  // POSTs that answered with this order
  int Polls = 0;
  int Cancels = 0;
  int Refunds = 0;
};

class TMercadoPagoDouble {
 public:
  static constexpr const char* kListRoute = "GET /terminals/v1/list";
  static constexpr const char* kCreateRoute = "POST /v1/orders";
  static constexpr const char* kPollRoute = "GET /v1/orders/{id}";
  static constexpr const char* kCancelRoute = "POST /v1/orders/{id}/cancel";
  static constexpr const char* kRefundRoute = "POST /v1/orders/{id}/refund";

  explicit TMercadoPagoDouble(std::string token);

  std::string BaseUrl() const { return host_.BaseUrl(); }
  THttpDoubleHost& Host() { return host_; }

  // The list answers {"data":{"terminals":[...]}} or, flat, {"terminals":[...]}.
  void AddTerminal(const std::string& id, const std::string& operatingMode);
  void SetFlatTerminalList(bool flat);
  // Statuses of the orders created from now on, and their status_detail.
  void ScriptStatuses(std::vector<std::string> statuses, std::string detail = {});
  // Ids of new orders begin with this text (default "ORD").
  void SetOrderIdPrefix(std::string prefix);

  int OrderCount() const;
  std::optional<TMpOrderState> Order(const std::string& id) const;
  std::optional<TMpOrderState> LastOrder() const;

 private:
  std::string Handle(const httplib::Request& req, httplib::Response& res);
  std::string OrderJson(const TMpOrderState& order) const;

  mutable std::mutex lock_;
  std::string token_;
  std::vector<std::pair<std::string, std::string>> terminals_;
  bool flatList_ = false;
  std::vector<std::string> script_ = {"created", "at_terminal", "processed"};
  std::string detail_;
  std::string idPrefix_ = "ORD";
  std::map<std::string, TMpOrderState> orders_;  // by id
  std::map<std::string, std::string> byKey_;     // idempotency key -> id
  std::string lastId_;
  THttpDoubleHost host_;  // last: it calls Handle once running
};

}  // namespace varnel::test
