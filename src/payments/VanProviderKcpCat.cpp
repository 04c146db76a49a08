#include "payments/VanProviderKcpCat.h"

#include "core/StrUtils.h"
#include "payments/KcpCatCodec.h"
#include "payments/VanLocalTerminal.h"

namespace varnel {

namespace {

using O = TVanOperation;
using S = TVanResultStatus;

constexpr const char* kNotSupported = "Operation is not supported by KCP CAT.";

// Closes the library's transaction on every way out once it is open.
class TTransactionScope {
 public:
  explicit TTransactionScope(TKcpCatDll& dll) : dll_(dll) {}
  ~TTransactionScope() { dll_.ReleaseLibrary(); }
  TTransactionScope(const TTransactionScope&) = delete;
  TTransactionScope& operator=(const TTransactionScope&) = delete;

 private:
  TKcpCatDll& dll_;
};

}  // namespace

TVanProviderKcpCat::~TVanProviderKcpCat() { Dll.Unload(); }

std::string TVanProviderKcpCat::GetProviderId() { return kProviderId; }
std::string TVanProviderKcpCat::GetDisplayName() { return "KCP (CAT)"; }
TVanConnectionKind TVanProviderKcpCat::GetConnectionKind() { return TVanConnectionKind::vckTcpAgent; }

TVanCapabilities TVanProviderKcpCat::GetCapabilities() { return VanLocalTerminalCapabilities(); }

bool TVanProviderKcpCat::CheckReady(std::string& message) {
  message.clear();
  return Dll.Load(message);
}

TVanApprovalResponse TVanProviderKcpCat::DoExecute(const TVanApprovalRequest& request) {
  if (request.Operation == O::voCheckTerminal) {
    std::string message;
    if (!CheckReady(message)) return VanFailureResponse(request, S::vrsUnavailable, message);
    return BuildResponse(request, VanResultOk(std::string()), "", "", "0000", "KCP CAT DLL is available.");
  }
  switch (VanTransactionKindOf(request.Operation)) {
    case TVanTransactionKind::CreditApproval:
    case TVanTransactionKind::CashReceiptApproval:
      if (request.Amount <= 0)
        return VanFailureResponse(request, S::vrsInvalidRequest, "Amount must be greater than zero.");
      return ExecuteTransaction(request);
    case TVanTransactionKind::CreditCancel:
    case TVanTransactionKind::CashReceiptCancel:
      return ExecuteTransaction(request);
    default:
      return VanFailureResponse(request, S::vrsNotSupported, kNotSupported);
  }
}

TVanApprovalResponse TVanProviderKcpCat::ExecuteTransaction(const TVanApprovalRequest& request) {
  std::string message;
  if (!Dll.Load(message)) return VanFailureResponse(request, S::vrsUnavailable, message);
  const std::string txCode = TKcpCatCodec::TxCode(request.Operation);
  const std::string transCode = TKcpCatCodec::TransCode(request.Operation);
  if (txCode.empty() || transCode.empty()) return VanFailureResponse(request, S::vrsNotSupported, kNotSupported);
  if (IsBlank(Config.ConnectionValue1))
    return VanFailureResponse(request, S::vrsInvalidRequest,
                              "COM port or LAN address (connection value 1) is required for KCP CAT.");

  int opened = Dll.InitLibrary(txCode, transCode);
  if (opened != 1)
    return VanFailureResponse(request, S::vrsUnavailable, "KcpCatInitLibrary failed (" + std::to_string(opened) + ").");
  TTransactionScope transaction(Dll);

  if (!TKcpCatCodec::WriteRequest(request, Config, Dll, message))
    return VanFailureResponse(request, S::vrsInvalidRequest, message);

  int ran = Dll.Trans(TKcpCatCodec::CommType(Config));
  // The terminal may have charged the card before the call failed: the
  // outcome is open and left for recovery, never taken as a decline.
  if (ran != 1)
    return VanFailureResponse(request, S::vrsNoResponse, "KcpCatTrans failed (" + std::to_string(ran) + ").");

  std::string approvalNo, transactionNo, code;
  if (TKcpCatCodec::ReadResult(Dll, transCode, approvalNo, transactionNo, code, message)) {
    TVanApprovalResponse response =
        BuildResponse(request, VanResultOk(std::string()), approvalNo, transactionNo, code, message);
    response.PaymentMetaJson = VanPaymentMetaJson(kProviderId, request.Operation);
    return response;
  }
  if (!IsBlank(code))
    return VanFailureResponse(request, S::vrsDeclined,
                              IsBlank(message) ? std::string("KCP CAT approval declined.") : message);
  return VanFailureResponse(request, S::vrsNoResponse,
                            IsBlank(message) ? std::string("KCP CAT returned no response code.") : message);
}

}  // namespace varnel
