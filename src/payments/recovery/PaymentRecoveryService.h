#pragma once
// Card approvals that the terminal gave but no sale recorded, or whose
// outcome is open, must not be forgotten. This lists the payment attempts
// that need recovery, explains them to the operator, and carries out the
// operator's two decisions: the card was approved (with the number from the
// terminal's paper receipt), or the attempt was checked and nothing more is
// needed. Each decision is one write transaction, joining the caller's.
#include <cstdint>
#include <string>
#include <vector>

#include "payments/PaymentAttemptRepository.h"

namespace varnel {

class TPaymentRecoveryService {
 public:
  // The badge's count and the recovery list hold the same attempts: those
  // that need recovery, less the attempts of a payment still open on this
  // terminal (its popup is up, or its sale is being stored).
  static void ListAttemptIdsNeedingRecovery(std::vector<std::string>& ids);
  // Newest change first.
  static void ListAttemptsNeedingRecovery(std::vector<TRecoveryAttemptSummary>& summaries);
  // An open payment's attempt is not yet a recovery case: the sales screen
  // notes each attempt it prepares and lets them all go when the payment
  // ends, however it ends; from then on an attempt left open is listed.
  static void NoteAttemptInProgress(const std::string& attemptId);
  static void EndAttemptsInProgress();
  static bool HasAttemptsNeedingRecovery(int& count);
  static void BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries, std::string& text);
  // Empty without ids; otherwise the notice of a fresh list and the hint to
  // mark what was checked.
  static void BuildStartupNotice(const std::vector<std::string>& ids, std::string& text);
  // The needs-recovery rule, ignoring ASCII case.
  static bool CanOperatorResolve(const std::string& approvalStatus, const std::string& finalizationStatus,
                                 const std::string& recoveryStatus);
  // False, changing nothing, when the attempt no longer needs recovery or
  // changed since it was listed. A held sale restored on this terminal for
  // the order goes back to held.
  static bool MarkChecked(const TRecoveryAttemptSummary& summary);
  // The card was approved: the attempt takes the number and the order is
  // completed as paid by card with everything its checkout would have done
  // (stock of its payment guard, its coupon, the member's points, the held
  // sale it came from, the table it paid in full). An order that cannot be
  // completed so (a part payment of a table, or a total other than the
  // confirmed amount) stays unpaid and its attempt keeps the number for a
  // manual review; the result is then false. False without an attempt id or
  // approval number, with nothing changed.
  static bool ConfirmApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo);
};

}  // namespace varnel
