#include "payments/VanProviderKcpCat.h"

namespace varnel {

std::string TVanProviderKcpCat::GetProviderId() { return kProviderId; }
std::string TVanProviderKcpCat::GetDisplayName() { return "KCP (CAT)"; }
TVanConnectionKind TVanProviderKcpCat::GetConnectionKind() { return TVanConnectionKind::vckTcpAgent; }

TVanCapabilities TVanProviderKcpCat::GetCapabilities() {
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

bool TVanProviderKcpCat::CheckReady(std::string& message) {
  message = VanNotImplementedMessage(GetDisplayName());
  return false;
}

TVanApprovalResponse TVanProviderKcpCat::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, GetDisplayName());
}

}  // namespace varnel
