#pragma once
// Clip PinPad: card payments on a Clip pin pad, identified by its serial
// number, through the processor's REST API on three hosts (payments, device
// status, refunds). A payment is started and polled by its pinpad request id
// until it is approved, fails or the time-out cancels it. The API key
// (ConnectionValue1) goes with every call; refunds also carry a bearer token
// (ConnectionValue2, else the API key). Neither is ever logged.
#include <cstdint>
#include <string>

#include "payments/VanCloudProvider.h"

namespace varnel {

using TClipHttpResponse = TVanHttpResponse;

class TVanProviderClipPinPad : public TVanCloudProvider {
 public:
  static constexpr const char* kProviderId = "mx_clip_pinpad";
  static constexpr const char* kDefaultPaymentBaseUrl = "https://api.payclip.com";
  static constexpr const char* kDefaultDeviceBaseUrl = "https://api-gw.payclip.com";
  static constexpr const char* kDefaultRefundBaseUrl = "https://api.payclip.io";

  TVanProviderClipPinPad();

  // Tests point them at a local double.
  std::string PaymentBaseUrl;
  std::string DeviceBaseUrl;
  std::string RefundBaseUrl;

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  // The device status check.
  bool CheckReady(std::string& message) override;

  TClipHttpResponse Request(const std::string& method, const std::string& url, const std::string& body, bool useBearer);
  bool CancelPayment(const std::string& id);
  TVanApprovalResponse Approve(const TVanApprovalRequest& request) override;
  TVanApprovalResponse RefundOrCancel(const TVanApprovalRequest& request) override;

  // Major units rounded to 2 decimals, ties to even: 1005 gives 10.05.
  double AmountValue(int64_t amount) const;
  std::string BuildPaymentBody(const TVanApprovalRequest& request) const;
  std::string BuildRefundBody(const std::string& paymentId, int64_t amount) const;
  static std::string ApiErrorMessage(const std::string& body, int statusCode);
  static bool IsApprovedStatus(const std::string& status);
  static bool IsFailedStatus(const std::string& status);

 protected:
  std::string ServiceName() override { return "Clip PinPad"; }
  std::string LogTag() override { return "ClipPinPad"; }
  std::string ApiError(const std::string& body, int statusCode) override { return ApiErrorMessage(body, statusCode); }

 private:
  std::string ApiKey() const;
  std::string BearerToken() const;
  std::string SerialNumber() const;
  std::string PaymentUrl() const;
  TVanApprovalResponse PollPayment(const TVanApprovalRequest& request, const std::string& paymentBody,
                                   const std::string& requestId, TClipHttpResponse current);
};

}  // namespace varnel
