#pragma once
// Clip's PinPad API on three loopback hosts for tests, as the processor
// splits it: payments (start, poll by pinpadRequestId, DELETE to cancel),
// device status, and refunds. Every call must carry the "x-api-key";
// refunds also "Authorization: Bearer" with the refund token, or the API key
// when the double has no token of its own. The start answer names its
// request id in one of the three ways Clip does; payments walk through a
// scripted status sequence; a refund of a payment still open answers with a
// chosen status (409 unless told). Faults per route come after the route's
// work (THttpDoubleHost). Start and poll answers carry the amount asked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/HttpDoubleHost.h"

namespace varnel::test {

struct TClipPaymentState {
  std::string RequestId;
  std::string PaymentId;
  std::string Body;
  std::string AmountJson;  // the amount asked, as the start request wrote it
  std::vector<std::string> Script;  // "" leaves the status member out
  size_t Step = 0;
  std::string Status;
  int Polls = 0;
  int Deletes = 0;
  int Refunds = 0;
};

class TClipDouble {
 public:
  static constexpr const char* kStartRoute = "POST /f2f/pinpad/v1/payment";
  static constexpr const char* kPollRoute = "GET /f2f/pinpad/v1/payment";
  static constexpr const char* kDeleteRoute = "DELETE /f2f/pinpad/v1/payment/{id}";
  static constexpr const char* kDeviceRoute = "GET /f2f/pinpad/v1/devices/status";
  static constexpr const char* kRefundRoute = "POST /refunds";

  enum class TIdMember { PinpadRequestId, PinpadRequestIdSnake, Id };

  // An empty bearer token: refunds take the API key as bearer token.
  TClipDouble(std::string apiKey, std::string bearerToken);

  std::string PaymentBaseUrl() const { return payments_.BaseUrl(); }
  std::string DeviceBaseUrl() const { return devices_.BaseUrl(); }
  std::string RefundBaseUrl() const { return refunds_.BaseUrl(); }
  THttpDoubleHost& PaymentHost() { return payments_; }
  THttpDoubleHost& DeviceHost() { return devices_; }
  THttpDoubleHost& RefundHost() { return refunds_; }

  void SetIdMember(TIdMember member);
  void SetRequestIdPrefix(std::string prefix);  // default "PRQ-"
  // Statuses of payments started from now on: the first answers the start.
  void ScriptStatuses(std::vector<std::string> statuses);
  // The device status body as given (JSON array, object or anything else).
  void SetDeviceStatusBody(std::string body);
  void SetRefundStatusWhileOpen(int status);

  int PaymentCount() const;
  std::optional<TClipPaymentState> Payment(const std::string& requestId) const;
  std::optional<TClipPaymentState> LastPayment() const;

 private:
  std::string HandlePayments(const httplib::Request& req, httplib::Response& res);
  std::string HandleDevices(const httplib::Request& req, httplib::Response& res);
  std::string HandleRefunds(const httplib::Request& req, httplib::Response& res);
  bool CheckApiKey(const httplib::Request& req, httplib::Response& res) const;
  std::string PaymentJson(const TClipPaymentState& p) const;
  TClipPaymentState* FindByAnyId(const std::string& id);

  mutable std::mutex lock_;
  std::string apiKey_;
  std::string bearer_;
  TIdMember idMember_ = TIdMember::PinpadRequestId;
  std::string idPrefix_ = "PRQ-";
  std::vector<std::string> script_ = {"pending", "processing", "approved"};
  std::string deviceBody_ = "[]";
  int refundWhileOpen_ = 409;
  std::map<std::string, TClipPaymentState> paymentsById_;
  std::string lastId_;
  THttpDoubleHost payments_;
  THttpDoubleHost devices_;
  THttpDoubleHost refunds_;
};

}  // namespace varnel::test
