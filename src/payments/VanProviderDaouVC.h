#pragma once
// The card-terminal provider registered as "daou_vc": an IC card reader behind the Daou agent on local TCP.
// Registered by id with its identity and capabilities; talking to the
// terminal is not part of this build yet, so every operation answers
// "not implemented" and nothing is sent anywhere.
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderDaouVC : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "daou_vc";

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  // Not ready until its connection exists.
  bool CheckReady(std::string& message) override;

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;
};

}  // namespace varnel
