#include "payments/VanProviderMercadoPagoPoint.h"

namespace varnel {

std::string TVanProviderMercadoPagoPoint::GetProviderId() { return kProviderId; }
std::string TVanProviderMercadoPagoPoint::GetDisplayName() { return "Mercado Pago Point"; }
TVanConnectionKind TVanProviderMercadoPagoPoint::GetConnectionKind() { return TVanConnectionKind::vckTcpAgent; }

TVanCapabilities TVanProviderMercadoPagoPoint::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanNetworkCancel = true;
  caps.CanCheckTerminal = true;
  return caps;
}

bool TVanProviderMercadoPagoPoint::CheckReady(std::string& message) {
  message = VanNotImplementedMessage(GetDisplayName());
  return false;
}

TVanApprovalResponse TVanProviderMercadoPagoPoint::DoExecute(const TVanApprovalRequest& request) {
  return VanNotImplementedResponse(request, GetDisplayName());
}

}  // namespace varnel
