/*
 * Issues, cancels and settles cash receipts, keeping one database row for each terminal request.
 * IssueReceipt and CancelReceipt follow the same path: look up the order's live issue, insert a
 * row, send a request carrying that row's id through AskTerminal, then store the answer on the
 * row. A cancel is a row of its own that points back at the issue. ResolveManually closes rows
 * whose answer never became certain. The functions share no state in memory, so what one call
 * knows about an earlier one comes from the stored rows.
 */
#include "payments/CashReceiptService.h"

#include <exception>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "data/VanTypes.h"
#include "i18n/UiText.h"
#include "payments/CashReceiptRepository.h"
#include "payments/VanPaymentService.h"

namespace varnel {

namespace {

const std::string kTag = "[CashReceipt] ";

// Folds a value outside the enum into income deduction. A purpose cast from the integer 7, for
// example, gives "INCOME" from PurposeText and 0 from PurposeCode, so row and request cannot
// disagree.
TCashReceiptPurpose Known(TCashReceiptPurpose purpose) {
  switch (purpose) {
    case TCashReceiptPurpose::ExpenseProof:
    case TCashReceiptPurpose::SelfIssue:
      return purpose;
    default:
      return TCashReceiptPurpose::IncomeDeduction;
  }
}

// The local date in eight digits. It is stored as the approval date of an approved row, and a
// later cancel sends it back as OriginalApprovalDate.
std::string Today() { return FormatDateTime("yyyymmdd", NowLocal()); }

// Tells a missing or unreadable answer from a plain refusal. With these two statuses the terminal
// may have acted already, so the row must stay open for an operator.
bool IsOutcomeOpen(const TVanApprovalResponse& r) {
  return r.Result.Status == TVanResultStatus::vrsNoResponse || r.Result.Status == TVanResultStatus::vrsBadResponse;
}

// Runs the request through the card payment service and stores its answer
// on the row; the answer, or nothing when the terminal path raised (the
// text is then in message).
bool AskTerminal(const std::string& rowId, const TVanApprovalRequest& request, TVanApprovalResponse& response,
                 std::string& message) {
  try {
    response = TVanPaymentService().Execute(request);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
  }
  // Placed after the try block, so a database error raised here reaches the caller instead of
  // being taken for a terminal failure.
  TCashReceiptRepository::UpdateResult(rowId, "FAILED", "EXCEPTION", message, "", "", "");
  LogLine(kTag + rowId + " -> FAILED (exception: " + message + ")");
  return false;
}

// A failed or open answer stored on the row; the message for the operator.
std::string StoreFailure(const std::string& rowId, const TVanApprovalResponse& r, const std::string& fallback) {
  // The choice decides what the operator can do next: a "CHECK_REQUIRED" issue still counts as
  // live and blocks another one, while a "FAILED" issue leaves the order free for a new attempt.
  const char* status = IsOutcomeOpen(r) ? "CHECK_REQUIRED" : "FAILED";
  // An approval number that came with the answer is kept for the later settlement; the date stays
  // empty because nothing was approved.
  TCashReceiptRepository::UpdateResult(rowId, status, r.ResponseCode, r.ResponseMessage, r.ApprovalNo, "",
                                       r.VanTransactionNo);
  LogLine(kTag + rowId + " -> " + status + " (code " + r.ResponseCode + ")");
  return r.ResponseMessage.empty() ? fallback : r.ResponseMessage;
}

std::string ManualCancelText() {
  return UiText("현금영수증 취소가 POS에만 기록되었습니다. 수동 모드라 단말기에 취소 요청을 보내지 않았으니 카드 "
                "단말기에서 직접 취소하세요.",
                "The cash receipt cancel is recorded here only. In manual mode no request went to a terminal: cancel "
                "it on the card terminal itself.");
}

}  // namespace

std::string TCashReceiptService::PurposeText(TCashReceiptPurpose purpose) {
  switch (Known(purpose)) {
    case TCashReceiptPurpose::ExpenseProof:
      return "EXPENSE";
    case TCashReceiptPurpose::SelfIssue:
      return "SELF";
    default:
      return "INCOME";
  }
}

// The cast makes the enum's numeric values part of the terminal request, so renumbering the enum
// would change what is sent.
int32_t TCashReceiptService::PurposeCode(TCashReceiptPurpose purpose) { return static_cast<int32_t>(Known(purpose)); }

bool TCashReceiptService::IssueReceipt(const std::string& orderId, TCashReceiptPurpose purpose, int64_t amount,
                                       int64_t taxAmount, const std::string& identity, std::string& message) {
  message.clear();
  if (IsBlank(orderId) || amount <= 0) {
    message = UiText("발급 대상 주문 또는 금액이 올바르지 않습니다.", "Invalid order or amount.");
    return false;
  }
  TCashReceiptRecord live;
  // Approved, hand-settled and unresolved issues all stop here, before a row is written, so an
  // order cannot collect a second receipt while the first may exist.
  if (TCashReceiptRepository::TryGetActiveIssueByOrder(orderId, live)) {
    message = UiText("이미 발급되었거나 확인이 필요한 현금영수증이 있습니다.",
                     "A cash receipt already exists or needs review for this order.");
    return false;
  }
  // Normalised once, before the identifier, the stored text and the terminal code are derived from
  // it.
  purpose = Known(purpose);
  const std::string identifier =
      purpose == TCashReceiptPurpose::SelfIssue ? std::string(kSelfIssueIdentity) : TrimText(identity);

  TCashReceiptRecord row;
  row.CashReceiptId = TAppId::NewId();
  row.OrderId = orderId;
  row.Kind = "ISSUE";
  row.Purpose = PurposeText(purpose);
  // The row and the log get the masked form; the full identifier goes into the request alone. For
  // the self-issue number the mask keeps "010" and "1234".
  row.IdentityMasked = TCashReceiptRepository::MaskIdentity(identifier);
  row.Amount = amount;
  row.TaxAmount = taxAmount;
  row.VanProvider = TVanPaymentService().GetActiveProviderId();
  // Has to be committed before AskTerminal runs. Inside a caller's write transaction the insert
  // would join it, and a crash during the request would take the row away too.
  TCashReceiptRepository::Insert(row);
  LogLine(std::string(kTag) + "issue " + row.CashReceiptId + " order=" + orderId + " purpose=" + row.Purpose +
          " identity=" + row.IdentityMasked + " amount=" + std::to_string(amount) + " via " + row.VanProvider);

  TVanApprovalRequest request;
  request.Operation = TVanOperation::voCashReceiptApprove;
  request.Amount = amount;
  request.TaxAmount = taxAmount;
  request.CustomerIdentity = identifier;
  request.CashReceiptPurpose = PurposeCode(purpose);
  request.AttemptId = row.CashReceiptId;
  request.OrderId = orderId;
  TVanApprovalResponse r;
  if (!AskTerminal(row.CashReceiptId, request, r, message)) return false;

  if (VanResponseSucceeded(r)) {
    TCashReceiptRepository::UpdateResult(row.CashReceiptId, "APPROVED", r.ResponseCode, r.ResponseMessage, r.ApprovalNo,
                                         Today(), r.VanTransactionNo);
    LogLine(kTag + row.CashReceiptId + " -> APPROVED" + (r.Manual ? " (manual mode, no terminal)" : ""));
    // Manual mode is tested first, since its response also counts as a success although no
    // terminal issued anything.
    if (r.Manual)
      message = UiText("현금영수증이 POS에만 기록되었습니다. 수동 모드라 단말기에 발급 요청을 보내지 않았으니 카드 "
                       "단말기에서 직접 발급하세요.",
                       "The cash receipt is recorded here only. In manual mode no request went to a terminal: issue "
                       "it on the card terminal itself.");
    else if (IsBlank(r.ApprovalNo))
      message = UiText("현금영수증이 발급되었습니다.", "Cash receipt issued.");
    else
      message = UiTextFormat("현금영수증이 발급되었습니다. (승인번호: %s)", "Cash receipt issued. (Approval: %s)",
                             {TrimText(r.ApprovalNo)});
    return true;
  }
  message = StoreFailure(row.CashReceiptId, r, UiText("현금영수증 발급에 실패했습니다.", "Cash receipt issue failed."));
  return false;
}

bool TCashReceiptService::CancelReceipt(const std::string& orderId, std::string& message) {
  bool manual = false;
  return CancelReceipt(orderId, message, manual);
}

bool TCashReceiptService::CancelReceipt(const std::string& orderId, std::string& message, bool& manual) {
  message.clear();
  manual = false;
  TCashReceiptRecord issue;
  if (!TCashReceiptRepository::TryGetActiveIssueByOrder(orderId, issue)) {
    message = UiText("취소할 현금영수증 발급 내역이 없습니다.", "No live cash receipt to cancel.");
    return false;
  }
  // Only an issue known to exist can be cancelled; "APPROVED" and "RESOLVED" pass this check.
  if (issue.Status == "IN_PROGRESS" || issue.Status == "CHECK_REQUIRED") {
    message = UiText("발급 결과가 미확정입니다. 먼저 발급 여부를 확인하세요.",
                     "Issue outcome is unknown. Resolve the issue first.");
    return false;
  }
  TCashReceiptRecord pending;
  // An open cancel may already have taken effect at the terminal, so a second request waits until
  // the first is settled. A cancel closed as "FAILED" does not block.
  if (TCashReceiptRepository::TryGetPendingCancel(issue.CashReceiptId, pending)) {
    message = UiText("이미 취소 확인이 필요한 시도가 있습니다.", "A cancel attempt is already pending review.");
    return false;
  }

  TCashReceiptRecord row;
  row.CashReceiptId = TAppId::NewId();
  row.OrderId = orderId;
  row.Kind = "CANCEL";
  // Purpose, masked identity and amounts come from the issue, so the cancel always covers the
  // whole receipt.
  row.Purpose = issue.Purpose;
  row.IdentityMasked = issue.IdentityMasked;
  row.Amount = issue.Amount;
  row.TaxAmount = issue.TaxAmount;
  row.VanProvider = TVanPaymentService().GetActiveProviderId();
  // This link lets ResolveManually find the issue to mark once the cancel is settled by hand.
  row.OriginalCashReceiptId = issue.CashReceiptId;
  TCashReceiptRepository::Insert(row);
  LogLine(std::string(kTag) + "cancel " + row.CashReceiptId + " of " + issue.CashReceiptId + " order=" + orderId +
          " via " + row.VanProvider);

  TVanApprovalRequest request;
  request.Operation = TVanOperation::voCashReceiptVoid;
  request.Amount = issue.Amount;
  request.TaxAmount = issue.TaxAmount;
  // These three values identify the receipt to void. For a hand-settled issue they include the
  // approval texts stored at settlement.
  request.OriginalApprovalNo = issue.ApprovalNo;
  request.OriginalApprovalDate = issue.ApprovalDate;
  request.OriginalTransactionNo = issue.VanTransactionNo;
  request.AttemptId = row.CashReceiptId;
  request.OrderId = orderId;
  TVanApprovalResponse r;
  if (!AskTerminal(row.CashReceiptId, request, r, message)) return false;

  if (VanResponseSucceeded(r)) {
    // Both updates share one transaction. Otherwise a crash between them could leave an approved
    // cancel beside an issue that still looks live, and another cancel would be sent.
    DbWrite([&] {
      TCashReceiptRepository::UpdateResult(row.CashReceiptId, "APPROVED", r.ResponseCode, r.ResponseMessage,
                                           r.ApprovalNo, Today(), r.VanTransactionNo);
      TCashReceiptRepository::MarkIssueCancelled(issue.CashReceiptId);
    });
    LogLine(kTag + row.CashReceiptId + " -> APPROVED; " + issue.CashReceiptId + " cancelled" +
            (r.Manual ? " (manual mode, no terminal)" : ""));
    manual = r.Manual;
    message = r.Manual ? ManualCancelText() : UiText("현금영수증이 취소되었습니다.", "Cash receipt cancelled.");
    return true;
  }
  // The issue row is left untouched, so it stays live and can be cancelled later.
  message =
      StoreFailure(row.CashReceiptId, r, UiText("현금영수증 취소에 실패했습니다.", "Cash receipt cancel failed."));
  return false;
}

bool TCashReceiptService::ResolveManually(const std::string& id, bool approved, const std::string& approvalNo,
                                          const std::string& approvalDate) {
  TCashReceiptRecord row;
  if (!TCashReceiptRepository::TryGetById(id, row)) return false;
  bool changed = false;
  DbWrite([&] {
    if (approved) {
      changed = TCashReceiptRepository::Resolve(id, "RESOLVED", "APPROVED_MANUAL", approvalNo, approvalDate);
      // The issue is marked only when this call changed the cancel row, so settling the same row
      // twice has no further effect.
      if (changed && row.Kind == "CANCEL" && !row.OriginalCashReceiptId.empty())
        TCashReceiptRepository::MarkIssueCancelled(row.OriginalCashReceiptId);
    } else {
      // For an issue this frees the order for a new receipt; for a cancel it leaves the issue live
      // and allows another attempt.
      changed = TCashReceiptRepository::Resolve(id, "FAILED", "NOT_APPROVED_MANUAL", "", "");
    }
  });
  if (changed) LogLine(kTag + id + " resolved by hand as " + (approved ? "approved" : "not approved"));
  return changed;
}

}  // namespace varnel
