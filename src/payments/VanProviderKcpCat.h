#pragma once
// The card-terminal provider registered as "kcp_cat": a CAT terminal through the KCP terminal library.
// Registered by id with its identity and capabilities; talking to the
// terminal is not part of this build yet, so every operation answers
// "not implemented" and nothing is sent anywhere.
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderKcpCat : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "kcp_cat";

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
