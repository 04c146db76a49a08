#pragma once
// Cash-receipt attempts: one cash_receipts row per issue or cancel sent to
// the card terminal, written before the terminal is asked and completed with
// its answer, so an answer lost in a crash or time-out can be settled by
// hand. Writers join the caller's write transaction or run their own.
#include <cstdint>
#include <string>

namespace varnel {

struct TCashReceiptRecord {
  std::string CashReceiptId;
  std::string OrderId;
  std::string Kind;     // "ISSUE" or "CANCEL"
  std::string Purpose;  // "INCOME", "EXPENSE" or "SELF"
  std::string IdentityMasked;
  int64_t Amount = 0;
  int64_t TaxAmount = 0;
  std::string VanProvider;
  std::string Status;  // "IN_PROGRESS", "APPROVED", "FAILED", "CHECK_REQUIRED", "RESOLVED"
  std::string ApprovalNo;
  std::string ApprovalDate;  // yyyymmdd
  std::string VanTransactionNo;
  std::string ResultCode;
  std::string ResultMessage;
  std::string OriginalCashReceiptId;
  std::string CancelledAt;
  std::string Resolution;  // "APPROVED_MANUAL" or "NOT_APPROVED_MANUAL"
  std::string ResolvedAt;
  std::string CreatedAt;
  std::string EndedAt;
};

class TCashReceiptRepository {
 public:
  static constexpr const char* kRestartMessage = "App restarted while a cash receipt request was in progress.";

  // A new row, always "IN_PROGRESS", created now.
  static void Insert(const TCashReceiptRecord& record);
  // The terminal's answer, stored only while the row is "IN_PROGRESS".
  static bool UpdateResult(const std::string& id, const std::string& status, const std::string& resultCode,
                           const std::string& resultMessage, const std::string& approvalNo,
                           const std::string& approvalDate, const std::string& vanTransactionNo);
  // Sets cancelled_at once on an issue row.
  static bool MarkIssueCancelled(const std::string& issueId);
  // A manual settlement of a row still awaiting one; empty approval texts
  // keep what the terminal reported.
  static bool Resolve(const std::string& id, const std::string& status, const std::string& resolution,
                      const std::string& approvalNo, const std::string& approvalDate);
  // The order's live issue (issued, resolved or unresolved, not cancelled).
  static bool TryGetActiveIssueByOrder(const std::string& orderId, TCashReceiptRecord& record);
  // The newest cancel of the issue that awaits resolution.
  static bool TryGetPendingCancel(const std::string& issueId, TCashReceiptRecord& record);
  static bool TryGetById(const std::string& id, TCashReceiptRecord& record);
  // Start-up: every "IN_PROGRESS" row becomes "CHECK_REQUIRED" with the
  // message; returns how many changed.
  static int MarkInterruptedAsCheckRequired(const std::string& message);
  // Rows of every order still "IN_PROGRESS" or "CHECK_REQUIRED".
  static int CountPending();
  // The identifier for storing and logging: up to 4 characters all "*";
  // 5 to 7 keep 2 at each end; 8 or more keep the first 3 and the last 4.
  static std::string MaskIdentity(const std::string& text);
};

}  // namespace varnel
