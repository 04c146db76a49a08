/*
 * Translates a payment request into the named text fields of the KCP library and its result fields
 * back into approval data. TxCode and TransCode give the texts that TKcpCatDll::InitLibrary takes,
 * and CommType the one for Trans. WriteRequest belongs before the transaction and ReadResult after
 * it, both on the same loaded TKcpCatDll. The codec keeps no state of its own.
 */
#include "payments/KcpCatCodec.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/StrUtils.h"
#include "payments/KcpCatDll.h"
#include "payments/VanLocalTerminal.h"

namespace varnel {

namespace {

using K = TVanTransactionKind;

// Pads to two digits: 3 gives "03" and 12 gives "12", while 0 and negative counts give "00".
std::string InstallmentText(int32_t months) {
  if (months <= 0) return "00";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2d", months);
  return buf;
}

// The return code is dropped on purpose of the result: GetData empties the value first, so a field
// that cannot be read comes back as an empty text.
std::string Field(TKcpCatDll& dll, const char* name) {
  std::string value;
  dll.GetData(name, value);
  // Its padding goes as any text's ends do; a control character left inside
  // is the printable check's to refuse.
  return TrimText(value);
}

}  // namespace

std::string TKcpCatCodec::TxCode(TVanOperation operation) {
  switch (VanTransactionKindOf(operation)) {
    case K::CreditApproval:
    case K::CashReceiptApproval:
      return "0100";
    case K::CreditCancel:
    case K::CashReceiptCancel:
      return "0420";
    default:
      return std::string();
  }
}

std::string TKcpCatCodec::TransCode(TVanOperation operation) {
  switch (VanTransactionKindOf(operation)) {
    case K::CreditApproval:
    case K::CreditCancel:
      return "E00002";
    case K::CashReceiptApproval:
    case K::CashReceiptCancel:
      return "E00005";
    default:
      return std::string();
  }
}

// Looks at the same trimmed value that WriteRequest sends as con_info1, so the connection type and
// its address or port text agree.
std::string TKcpCatCodec::CommType(const TVanTerminalConfig& config) {
  return TrimText(config.ConnectionValue1).find('.') != std::string::npos ? "LAN" : "3";
}

std::string TKcpCatCodec::NormalizeOrigDate(const std::string& text) {
  std::string t = TrimText(text);
  // This test must come before the general cut, which would keep yyyymm of an eight-digit date
  // where yymmdd is wanted.
  if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos) return t.substr(2);
  if (t.size() > 6) return t.substr(0, 6);
  return t;
}

bool TKcpCatCodec::WriteRequest(const TVanApprovalRequest& request, const TVanTerminalConfig& config, TKcpCatDll& dll,
                                std::string& message) {
  const K kind = VanTransactionKindOf(request.Operation);
  const std::string amount = std::to_string(request.Amount);
  // The order of this list is the order in which the library gets the fields; the amount goes out
  // twice, as org_amt and tot_amt.
  std::vector<std::pair<const char*, std::string>> fields{
      {"signpad_yn", "N"}, {"cpx_flag", "N"}, {"org_amt", amount}, {"tot_amt", amount}};
  if (kind == K::CreditApproval) fields.emplace_back("ins_mon", InstallmentText(request.InstallmentMonths));
  if (kind == K::CreditCancel || kind == K::CashReceiptCancel) {
    fields.emplace_back("otx_dt", NormalizeOrigDate(request.OriginalApprovalDate));
    fields.emplace_back("app_no", TrimText(request.OriginalApprovalNo));
  }
  const bool expenseProof = request.CashReceiptPurpose == 1;
  if (kind == K::CashReceiptApproval) {
    fields.emplace_back("tx_type", "10");
    // Purpose 1 sets the first digit of pass_wd and a cancel sets the second: "10" and "00" for
    // approvals, "11" and "01" for cancels.
    fields.emplace_back("pass_wd", expenseProof ? "10" : "00");
  }
  if (kind == K::CashReceiptCancel) fields.emplace_back("pass_wd", expenseProof ? "11" : "01");
  std::string speed = TrimText(config.ConnectionValue2);
  fields.emplace_back("prt_cd", "1");
  fields.emplace_back("con_info1", TrimText(config.ConnectionValue1));
  fields.emplace_back("con_info2", speed.empty() ? std::string("115200") : speed);

  for (const auto& [name, value] : fields) {
    // With the library not loaded SetData returns -1, so the very first field fails and the
    // message names signpad_yn. Fields set before a refusal are not taken back.
    if (dll.SetData(name, value) < 0) {
      message = std::string("KcpCatSetData(") + name + ") failed.";
      return false;
    }
  }
  return true;
}

bool TKcpCatCodec::ReadResult(TKcpCatDll& dll, const std::string& transCode, std::string& approvalNo,
                              std::string& transactionNo, std::string& responseCode, std::string& message) {
  // Cleared before anything is read, so a refused transaction cannot hand back numbers from an
  // earlier one.
  approvalNo.clear();
  transactionNo.clear();
  responseCode = Field(dll, "res_cd");
  message = Field(dll, "resmsg1");
  // An unreadable res_cd arrives here as an empty text and therefore counts as a refusal.
  if (responseCode != "0000") {
    for (const char* line : {"resmsg2", "resmsg3", "resmsg4"}) {
      std::string text = Field(dll, line);
      if (!IsBlank(text)) message += "\r\n" + text;
    }
    // When resmsg1 is empty the joined text starts with a line break, which this removes.
    message = TrimText(message);
    return false;
  }
  approvalNo = Field(dll, "app_no");
  transactionNo = Field(dll, "tx_no");
  // transCode matters only here, to choose a text when the library sent none.
  if (IsBlank(message))
    message =
        SameTextAscii(transCode, "E00002") ? "KCP credit approval completed." : "KCP cash receipt approval completed.";
  return true;
}

}  // namespace varnel
