#include "payments/VanProviderDaouVC.h"

namespace varnel {

std::string TVanProviderDaouVC::GetProviderId() { return kProviderId; }
std::string TVanProviderDaouVC::GetDisplayName() { return "DAOU (IC)"; }
TVanConnectionKind TVanProviderDaouVC::GetConnectionKind() { return TVanConnectionKind::vckComDll; }

TVanCapabilities TVanProviderDaouVC::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanNetworkCancel = true;
  caps.CanApproveWithSignature = true;
  caps.CanIssueCashReceipt = true;
  caps.CanVoidCashReceipt = true;
  caps.CanCheckTerminal = true;
  return caps;
}

bool TVanProviderDaouVC::CheckReady(std::string& message) {
  message = VanNotImplementedMessage(GetDisplayName());
  return false;
}

TVanApprovalResponse TVanProviderDaouVC::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, GetDisplayName());
}

}  // namespace varnel
