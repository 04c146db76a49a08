#include "payments/VanProviderManual.h"

namespace varnel {

std::string TVanProviderManual::GetProviderId() { return kProviderId; }
std::string TVanProviderManual::GetDisplayName() { return "수동 (연동 없음)"; }
TVanConnectionKind TVanProviderManual::GetConnectionKind() { return TVanConnectionKind::vckManual; }

TVanCapabilities TVanProviderManual::GetCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanCheckTerminal = true;
  return caps;
}

bool TVanProviderManual::CheckReady(std::string& message) {
  message.clear();
  return true;
}

TVanApprovalResponse TVanProviderManual::DoExecute(const TVanApprovalRequest& request) {
  TVanApprovalResponse response = Answer(request);
  response.Manual = true;
  return response;
}

TVanApprovalResponse TVanProviderManual::Answer(const TVanApprovalRequest& request) {
  switch (request.Operation) {
    case TVanOperation::voCreditApprove:
    case TVanOperation::voCreditApproveSign:
    case TVanOperation::voCashReceiptApprove:
      if (request.Amount <= 0)
        return VanResponseFromResult(
            MakeVanResult(TVanResultStatus::vrsInvalidRequest, "Amount must be greater than zero."), request.Operation);
      return BuildResponse(request, VanResultOk(std::string()), "", "", "00", kApprovalMessage);
    case TVanOperation::voCreditVoid:
    case TVanOperation::voCreditNetworkCancel:
    case TVanOperation::voCashReceiptVoid:
    case TVanOperation::voCashReceiptNetworkCancel:
      return BuildResponse(request, VanResultOk(std::string()), "", "", "00", "Manual void/cancel bypass.");
    case TVanOperation::voCheckTerminal:
      return BuildResponse(request, VanResultOk(std::string()), "", "", "00", "Manual provider is always available.");
    default:
      return VanResponseFromResult(
          MakeVanResult(TVanResultStatus::vrsNotSupported, "Operation is not supported by manual provider."),
          request.Operation);
  }
}

}  // namespace varnel
