#include "payments/VanProviderBase.h"

#include <stdexcept>

namespace varnel {

TVanResult TVanProviderBase::Initialize(const TVanTerminalConfig& config) {
  Config = config;
  Initialized = true;
  return VanResultOk(std::string());
}

bool TVanProviderBase::CheckReady(std::string& message) {
  if (Initialized) {
    message.clear();
    return true;
  }
  message = "Provider is not initialized.";
  return false;
}

TVanApprovalResponse TVanProviderBase::Execute(const TVanApprovalRequest& request) {
  if (!Initialized) throw std::runtime_error("VAN provider not initialized: " + GetProviderId());
  return DoExecute(request);
}

TVanApprovalResponse TVanProviderBase::BuildResponse(const TVanApprovalRequest& request, const TVanResult& result,
                                                     const std::string& approvalNo, const std::string& vanTransactionNo,
                                                     const std::string& responseCode,
                                                     const std::string& responseMessage) {
  TVanApprovalResponse response = VanResponseFromResult(result, request.Operation);
  response.ApprovalNo = approvalNo;
  response.VanTransactionNo = vanTransactionNo;
  response.ResponseCode = responseCode;
  response.ResponseMessage = responseMessage;
  return response;
}

std::string VanNotImplementedMessage(const std::string& displayName) {
  return displayName + " provider is registered but not implemented yet.";
}

TVanApprovalResponse VanNotImplementedResponse(const TVanApprovalRequest& request, const std::string& displayName) {
  return VanResponseFromResult(
      MakeVanResult(TVanResultStatus::vrsNotImplemented, VanNotImplementedMessage(displayName)), request.Operation);
}

}  // namespace varnel
