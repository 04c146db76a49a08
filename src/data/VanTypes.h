#pragma once
// The records every card-terminal operation passes through: the request the
// payment services fill, the response a provider fills, the status-and-text
// result inside it, this terminal's card-terminal set-up and the provider's
// capability flags. No state, no storage. Amounts are int64 minor units.
#include <cstdint>
#include <string>

namespace varnel {

enum class TVanResultStatus : uint8_t {
  vrsSuccess = 0,
  vrsDeclined = 1,
  vrsNoResponse = 2,  // outcome open
  vrsUnavailable = 3,
  vrsInvalidRequest = 4,
  vrsNotSupported = 5,
  vrsNotImplemented = 6,
  vrsBadResponse = 7,  // outcome open
};

enum class TVanOperation : uint8_t {
  voCreditApprove = 0,
  voCreditVoid = 1,
  voCreditNetworkCancel = 2,
  voCreditApproveSign = 3,
  voCashReceiptApprove = 4,
  voCashReceiptVoid = 5,
  voCashReceiptNetworkCancel = 6,
  voCheckTerminal = 7,
  voKeyDownload = 8,
  voCheckCard = 9,
  voInquiryByApproval = 10,
};

enum class TVanConnectionKind : uint8_t {
  vckManual = 0,
  vckTcpAgent = 1,
  vckComDll = 2,
  vckComPort = 3,
  vckComOcx = 4,
  vckCloudApi = 5,
};

struct TVanResult {
  TVanResultStatus Status = TVanResultStatus::vrsSuccess;
  std::string Message;
};

struct TVanApprovalRequest {
  TVanOperation Operation = TVanOperation::voCreditApprove;
  int64_t Amount = 0;
  int64_t TaxAmount = 0;
  int64_t ExtraAmount = 0;
  int32_t InstallmentMonths = 0;
  std::string CustomerIdentity;
  std::string OriginalApprovalNo;
  std::string OriginalApprovalDate;  // "yyyymmdd"
  std::string OriginalTransactionNo;
  int32_t CashReceiptPurpose = 0;  // 0 income deduction, 1 expense proof, 2 self-issued
  std::string AttemptId;
  std::string OrderId;
};

struct TVanApprovalResponse {
  TVanResult Result;
  TVanOperation Operation = TVanOperation::voCreditApprove;
  std::string ApprovalNo;
  std::string VanTransactionNo;
  std::string ResponseCode;
  std::string ResponseMessage;
  std::string PaymentMetaJson;
  std::string RawRequest;
  std::string RawResponse;
  // Answered by the manual provider: no terminal or processor was asked, so
  // a success only records; staff do the operation on their own terminal.
  bool Manual = false;
};

// This terminal's card-terminal set-up (one van_terminals row).
struct TVanTerminalConfig {
  std::string VanTerminalId;
  std::string TerminalId;
  std::string ProviderId;
  std::string DisplayName;
  std::string TerminalTid;
  TVanConnectionKind ConnectionKind = TVanConnectionKind::vckManual;
  std::string ConnectionValue1;
  std::string ConnectionValue2;
};

// What the cashier is told about a card payment that went wrong: the incident
// code and kind, what happened, what to do next and what to tell the customer.
struct TPaymentIncidentGuide {
  std::string Code;
  uint8_t Kind = 0;
  std::string OperatorMessage;
  std::string NextAction;
  std::string CustomerScript;
};

struct TVanCapabilities {
  bool CanApprove = false;
  bool CanVoid = false;
  bool CanNetworkCancel = false;
  bool CanApproveWithSignature = false;
  bool CanIssueCashReceipt = false;
  bool CanVoidCashReceipt = false;
  bool CanCheckTerminal = false;
  bool CanDownloadKeys = false;
  bool CanCheckCard = false;
  bool CanInquireByApproval = false;
};

void InitVanCapabilities(TVanCapabilities& caps);
TVanResult VanResultOk(const std::string& message);
TVanResult MakeVanResult(TVanResultStatus status, const std::string& message);
bool VanResultSucceeded(const TVanResult& result);
// "manual" for any value outside 1..5.
std::string VanConnectionKindToText(TVanConnectionKind kind);
// Exact texts ignoring ASCII letter case; anything else is manual.
TVanConnectionKind VanConnectionKindFromText(const std::string& text);
// "unknown" outside 0..10.
std::string VanOperationToText(TVanOperation operation);
// Every text empty but ResponseMessage, which is the result's message.
TVanApprovalResponse VanResponseFromResult(const TVanResult& result, TVanOperation operation);
bool VanResponseSucceeded(const TVanApprovalResponse& response);

}  // namespace varnel
