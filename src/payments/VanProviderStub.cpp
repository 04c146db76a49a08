#include "payments/VanProviderStub.h"

#include <utility>

namespace varnel {

TVanProviderStub::TVanProviderStub(std::string providerId, std::string displayName, TVanConnectionKind connectionKind)
    : ProviderId(std::move(providerId)), DisplayName(std::move(displayName)), ConnectionKind(connectionKind) {}

std::string TVanProviderStub::GetProviderId() { return ProviderId; }
std::string TVanProviderStub::GetDisplayName() { return DisplayName; }
TVanConnectionKind TVanProviderStub::GetConnectionKind() { return ConnectionKind; }

TVanCapabilities TVanProviderStub::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  return caps;
}

TVanApprovalResponse TVanProviderStub::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, DisplayName);
}

}  // namespace varnel
