#pragma once
// A card network that is listed for the settings screen but has no provider:
// every operation answers "not implemented".
#include <string>

#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderStub : public TVanProviderBase {
 public:
  TVanProviderStub(std::string providerId, std::string displayName, TVanConnectionKind connectionKind);

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;

 private:
  std::string ProviderId;
  std::string DisplayName;
  TVanConnectionKind ConnectionKind;
};

}  // namespace varnel
