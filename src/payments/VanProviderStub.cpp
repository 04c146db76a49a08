#include "payments/VanProviderStub.h"

#include <utility>

namespace varnel {

TVanProviderStub::TVanProviderStub(std::string providerId, std::string displayName, TVanConnectionKind connectionKind,
                                   std::optional<TVanCapabilities> announced)
    : ProviderId(std::move(providerId)),
      DisplayName(std::move(displayName)),
      ConnectionKind(connectionKind),
      Announced(std::move(announced)) {}

std::string TVanProviderStub::GetProviderId() { return ProviderId; }
std::string TVanProviderStub::GetDisplayName() { return DisplayName; }
TVanConnectionKind TVanProviderStub::GetConnectionKind() { return ConnectionKind; }

TVanCapabilities TVanProviderStub::GetCapabilities() {
  if (Announced) return *Announced;
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  return caps;
}

bool TVanProviderStub::CheckReady(std::string& message) {
  if (!Announced) return TVanProviderBase::CheckReady(message);
  message = VanNotImplementedMessage(DisplayName);
  return false;
}

TVanApprovalResponse TVanProviderStub::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, DisplayName);
}

}  // namespace varnel
