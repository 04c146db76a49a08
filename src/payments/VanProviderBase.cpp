#include "payments/VanProviderBase.h"

#include <stdexcept>

#include "core/AppLog.h"
#include "core/ValueLimits.h"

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

bool VanResponseTextsPrintable(const TVanApprovalResponse& response, std::string& field) {
  const struct {
    const char* Name;
    const std::string& Text;
    size_t MaxChars;
    bool LineBreaks;  // the KCP library's message lines come joined by them
  } fields[] = {{"approval number", response.ApprovalNo, kMaxVanNumberChars, false},
                {"transaction number", response.VanTransactionNo, kMaxVanNumberChars, false},
                {"response code", response.ResponseCode, kMaxVanCodeChars, false},
                {"response message", response.ResponseMessage, kMaxVanMessageChars, true},
                {"result message", response.Result.Message, kMaxVanMessageChars, true}};
  for (const auto& f : fields) {
    if (IsPrintableText(f.Text, f.MaxChars, f.LineBreaks)) continue;
    field = f.Name;
    return false;
  }
  field.clear();
  return true;
}

TVanApprovalResponse TVanProviderBase::Execute(const TVanApprovalRequest& request) {
  if (!Initialized) throw std::runtime_error("VAN provider not initialized: " + GetProviderId());
  TVanApprovalResponse response = DoExecute(request);
  std::string field;
  if (VanResponseTextsPrintable(response, field)) return response;
  // The card may have been charged: the outcome is left open for recovery.
  // The text itself stays out of the log as well.
  LogLine("[VAN] " + GetProviderId() + " answered " + VanOperationToText(request.Operation) + " with an unprintable " +
          field + " (" + std::to_string(static_cast<int>(response.Result.Status)) + "); outcome left open");
  return VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsBadResponse, kVanUnreadableAnswerMessage),
                               request.Operation);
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
