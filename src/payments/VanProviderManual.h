#pragma once
// The provider without a device: every card operation succeeds at once, so
// card payments are recorded without a terminal and without approval numbers.
// Its answers carry Manual, so a screen never tells them as the terminal's.
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderManual : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "manual";
  // Marks manual approvals in payment_attempts.
  static constexpr const char* kApprovalMessage = "Manual card payment bypass.";

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  // Always ready, also before Initialize.
  bool CheckReady(std::string& message) override;

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;

 private:
  TVanApprovalResponse Answer(const TVanApprovalRequest& request);
};

}  // namespace varnel
