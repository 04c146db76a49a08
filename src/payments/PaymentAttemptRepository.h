#pragma once
// payment_attempts: one row per card-terminal approval attempt (and one
// finalised row for every sale completed without a terminal), with three
// independent states: approval (what the terminal said), finalization
// (whether the sale was completed with it) and recovery (whether an operator
// has to look at it). This is the only code that reads and writes the table.
//
// Every change is committed before the call returns: a write joins the
// caller's write transaction when one is open, and otherwise runs as its own.
#include <cstdint>
#include <string>
#include <vector>

#include "data/SalesTypes.h"

namespace varnel {

namespace PaymentAttemptStatus {
// approval_status
inline constexpr const char* kPending = "pending";
inline constexpr const char* kApproved = "approved";
inline constexpr const char* kDeclined = "declined";
inline constexpr const char* kUnknown = "unknown";
inline constexpr const char* kCancelled = "cancelled";
// finalization_status
inline constexpr const char* kFinalizationPending = "pending";
inline constexpr const char* kFinalized = "finalized";
inline constexpr const char* kFailed = "failed";
// recovery_status
inline constexpr const char* kRecoveryNone = "none";
inline constexpr const char* kManualReview = "manual_review";
inline constexpr const char* kRequired = "required";
inline constexpr const char* kCancelRequested = "cancel_requested";
inline constexpr const char* kOperatorResolved = "operator_resolved";
inline constexpr const char* kRecovered = "recovered";
}  // namespace PaymentAttemptStatus

struct TRecoveryAttemptSummary {
  std::string PaymentAttemptId;
  std::string OrderId;
  std::string DisplayOrderNo;
  std::string PaymentMethod;
  int64_t Amount = 0;
  std::string ApprovalStatus;
  std::string FinalizationStatus;
  std::string RecoveryStatus;
  bool IsManualBypass = false;
  std::string OrderPaymentStatus;
};

struct TRefundAttemptRef {
  // 0 found, 1 not approved, 2 not found, 3 unmatched
  uint8_t Status = 2;
  std::string PaymentAttemptId;
  std::string ApprovedAt;
};

class TPaymentAttemptRepository {
 public:
  static constexpr const char* kManualBypassMessage = "Manual card payment bypass.";
  static constexpr const char* kCheckoutRequiredMessage =
      "Checkout transaction is required to finalize approved attempts.";
  static constexpr const char* kCheckoutMismatchMessage =
      "Approved payment attempt does not match the active checkout.";

  // Approved but not finalized, of unknown outcome, or still waiting for the
  // terminal, and not resolved by an operator.
  static bool NeedsRecovery(const std::string& approvalStatus, const std::string& finalizationStatus,
                            const std::string& recoveryStatus);

  // INSERT OR REPLACE of the whole row; terminal NULL when blank.
  static void SaveAttempt(const TPaymentAttemptDraft& draft);
  // The three statuses always; a text whose trimmed form is empty keeps the
  // stored value. Stamps approved_at / finalized_at when those states are
  // given. An unknown id changes nothing.
  static void UpdateAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                                  const std::string& finalizationStatus, const std::string& recoveryStatus,
                                  const std::string& approvalNo, const std::string& responseCode,
                                  const std::string& responseMessage, const std::string& vanTransactionNo);
  // Inside the checkout's open write only; each id must be an approved, not
  // cancel-requested attempt of the order, else it raises and the caller
  // rolls back.
  static void FinalizeApprovedAttempts(const std::string& orderId, const std::vector<std::string>& attemptIds);
  static std::vector<std::string> ListRecoveryAttemptIds();
  // Newest change first.
  static std::vector<TRecoveryAttemptSummary> ListRecoveryAttempts();
  // True when the row still had the summary's statuses and was marked.
  static bool MarkOperatorResolved(const TRecoveryAttemptSummary& summary);
  static TRefundAttemptRef FindApprovedCardAttempt(const std::string& orderId, const std::string& approvalNo);
  static bool HasApprovedCardAttempt(const std::string& orderId);
  static bool IsManualBypassAttempt(const std::string& attemptId);
};

}  // namespace varnel
