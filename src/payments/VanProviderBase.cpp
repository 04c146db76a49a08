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

bool VanNumberNamesApproval(const std::string& number) {
  for (unsigned char c : number)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

namespace {

bool IsApproval(TVanOperation operation) {
  return operation == TVanOperation::voCreditApprove || operation == TVanOperation::voCreditApproveSign ||
         operation == TVanOperation::voCashReceiptApprove;
}

}  // namespace

TVanApprovalResponse TVanProviderBase::Execute(const TVanApprovalRequest& request) {
  if (!Initialized) throw std::runtime_error("VAN provider not initialized: " + GetProviderId());
  TVanApprovalResponse response = DoExecute(request);
  std::string field;
  if (!VanResponseTextsPrintable(response, field)) {
    // The card may have been charged: the outcome is left open for recovery.
    // The text itself stays out of the log as well.
    LogLine("[VAN] " + GetProviderId() + " answered " + VanOperationToText(request.Operation) +
            " with an unprintable " + field + " (" + std::to_string(static_cast<int>(response.Result.Status)) +
            "); outcome left open");
    return VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsBadResponse, kVanUnreadableAnswerMessage),
                                 request.Operation);
  }
  if (ApprovalsCarryNumbers() && IsApproval(request.Operation) && VanResponseSucceeded(response) &&
      !(VanNumberNamesApproval(response.ApprovalNo) && VanNumberNamesApproval(response.VanTransactionNo))) {
    // Charged, perhaps, but beyond any void: recovery has to look at the terminal.
    LogLine("[VAN] " + GetProviderId() + " approved " + VanOperationToText(request.Operation) + " with code " +
            response.ResponseCode + " and no usable approval or transaction number; outcome left open");
    return VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsBadResponse, kVanApprovalWithoutNumbersMessage),
                                 request.Operation);
  }
  return response;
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
