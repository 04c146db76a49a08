#include "payments/VanProviderClipPinPad.h"

namespace varnel {

std::string TVanProviderClipPinPad::GetProviderId() { return kProviderId; }
std::string TVanProviderClipPinPad::GetDisplayName() { return "Clip PinPad (MX)"; }
TVanConnectionKind TVanProviderClipPinPad::GetConnectionKind() { return TVanConnectionKind::vckTcpAgent; }

TVanCapabilities TVanProviderClipPinPad::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanNetworkCancel = true;
  caps.CanCheckTerminal = true;
  return caps;
}

bool TVanProviderClipPinPad::CheckReady(std::string& message) {
  message = VanNotImplementedMessage(GetDisplayName());
  return false;
}

TVanApprovalResponse TVanProviderClipPinPad::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, GetDisplayName());
}

}  // namespace varnel
