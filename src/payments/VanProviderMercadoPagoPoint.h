#pragma once
// Mercado Pago Point: card payments on a Point terminal through the
// processor's REST API. A payment creates an order for the terminal and
// polls it until the terminal reports it processed, failed or expired, or the
// time-out cancels it. Voids refund the order, or cancel it while it is open.
// The access token (ConnectionValue1) is sent as a bearer token and never
// logged; TerminalTid is the terminal id of the account.
#include <cstdint>
#include <string>
#include <vector>

#include "payments/VanCloudProvider.h"

namespace varnel {

using TMpHttpResponse = TVanHttpResponse;

struct TMpTerminalInfo {
  std::string Id;
  std::string PosId;
  std::string StoreId;
  std::string OperatingMode;
  std::string ExternalPosId;
};

class TVanProviderMercadoPagoPoint : public TVanCloudProvider {
 public:
  static constexpr const char* kProviderId = "mx_mercadopago_point";
  static constexpr const char* kDefaultBaseUrl = "https://api.mercadopago.com";

  TVanProviderMercadoPagoPoint();

  // Tests point it at a local double.
  std::string BaseUrl;

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  // The terminal check through the terminal list.
  bool CheckReady(std::string& message) override;

  TMpHttpResponse Request(const std::string& method, const std::string& path, const std::string& idempotencyKey,
                          const std::string& body);
  bool ListTerminals(std::vector<TMpTerminalInfo>& terminals, std::string& message);
  bool CancelOrder(const std::string& orderId);
  TVanApprovalResponse Approve(const TVanApprovalRequest& request) override;
  TVanApprovalResponse RefundOrCancel(const TVanApprovalRequest& request) override;

  // "%.2f" of the amount in major units: 12345 gives "123.45".
  std::string FormatAmount(int64_t amount) const;
  std::string BuildOrderBody(const TVanApprovalRequest& request) const;
  static std::string ApiErrorMessage(const std::string& body, int statusCode);
  // Prefix, "-" and a new upper-case GUID.
  static std::string NewReference(const std::string& prefix);

 protected:
  std::string ServiceName() override { return "Mercado Pago Point"; }
  std::string LogTag() override { return "MercadoPago"; }
  std::string ApiError(const std::string& body, int statusCode) override { return ApiErrorMessage(body, statusCode); }

 private:
  std::string Token() const;
  std::string TerminalId() const;
  // The order's one payment is processed, has its id and is for the amount asked.
  bool IsPaidAsAsked(const nlohmann::json& order, int64_t amount) const;
  // Polls the order from its creation answer until it ends or the time-out cancels it.
  TVanApprovalResponse PollOrder(const TVanApprovalRequest& request, const std::string& orderBody,
                                 const std::string& orderId, TMpHttpResponse current, uint64_t startTick);
};

}  // namespace varnel
