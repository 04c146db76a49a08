#pragma once
// A card network whose terminal link is not in this build: every operation
// answers "not implemented" and nothing is sent anywhere. A provider given
// its capabilities announces them for the settings screen but is never ready.
#include <optional>
#include <string>

#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderStub : public TVanProviderBase {
 public:
  TVanProviderStub(std::string providerId, std::string displayName, TVanConnectionKind connectionKind,
                   std::optional<TVanCapabilities> announced = std::nullopt);

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  bool CheckReady(std::string& message) override;

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;

 private:
  std::string ProviderId;
  std::string DisplayName;
  TVanConnectionKind ConnectionKind;
  std::optional<TVanCapabilities> Announced;
};

}  // namespace varnel
