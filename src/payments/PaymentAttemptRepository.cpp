/*
 * Keeps the payment_attempts rows that record how far each payment got, from the first draft to
 * finalization, recovery or a later refund lookup. SaveAttempt writes the draft,
 * UpdateAttemptStatus records what became of it, and FinalizeApprovedAttempts closes it within the
 * checkout's own write. Attempts left open in between are found by the recovery lists and can be
 * closed by MarkOperatorResolved. Three status columns carry this state, and the queries compare
 * their exact lower-case texts. The database must be open before these methods are used.
 */
#include "payments/PaymentAttemptRepository.h"

#include <stdexcept>

#include "core/AppDbUtils.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// The same rule as NeedsRecovery, over the columns of payment_attempts; its
// partial index serves every query that has it as written.
const std::string kNeedsRecoverySql = std::string("(") + kPaymentAttemptNeedsRecovery + ")";

}  // namespace

// An attempt is open when it is approved but not finalized, when its approval is unknown, or when
// approval and finalization are both pending. So "approved" with "pending" needs recovery and
// "approved" with "finalized" does not. The status operator_resolved overrides all three cases. A
// change here must also be made in kPaymentAttemptNeedsRecovery, or the lists will disagree with
// this test.
bool TPaymentAttemptRepository::NeedsRecovery(const std::string& approvalStatus, const std::string& finalizationStatus,
                                              const std::string& recoveryStatus) {
  bool open = (approvalStatus == "approved" && finalizationStatus != "finalized") || approvalStatus == "unknown" ||
              (approvalStatus == "pending" && finalizationStatus == "pending");
  return open && recoveryStatus != "operator_resolved";
}

// On a unique-key conflict INSERT OR REPLACE removes the old row and writes a new one. Approval
// number, response and time stamps then fall back to NULL and created_at starts again, so later
// changes belong in UpdateAttemptStatus.
void TPaymentAttemptRepository::SaveAttempt(const TPaymentAttemptDraft& draft) {
  DbWrite([&] {
    std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR REPLACE INTO payment_attempts (payment_attempt_id, order_id, terminal_id, server_id, "
        "payment_method, amount, approval_status, finalization_status, recovery_status, approval_no, "
        "van_transaction_no, response_code, response_message, approved_at, finalized_at, recovery_checked_at, "
        "payment_meta_json, last_synced_at, sync_status, created_at, updated_at) VALUES (:id, :order_id, "
        ":terminal_id, NULL, :payment_method, :amount, :approval_status, :finalization_status, :recovery_status, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'local_only', :now, :now)");
    q->ParamByName("id").SetAsString(draft.PaymentAttemptId);
    q->ParamByName("order_id").SetAsString(draft.OrderId);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("terminal_id"), draft.TerminalId);
    q->ParamByName("payment_method").SetAsString(draft.PaymentMethod);
    q->ParamByName("amount").SetAsLargeInt(draft.Amount);
    q->ParamByName("approval_status").SetAsString(draft.ApprovalStatus);
    q->ParamByName("finalization_status").SetAsString(draft.FinalizationStatus);
    q->ParamByName("recovery_status").SetAsString(draft.RecoveryStatus);
    q->ParamByName("now").SetAsString(now);
    q->ExecSQL();
  });
}

// The three statuses are overwritten on each call, so the caller must pass all of them, including
// those that stay the same. An id that matches no row changes nothing and raises no error.
void TPaymentAttemptRepository::UpdateAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                                                    const std::string& finalizationStatus,
                                                    const std::string& recoveryStatus, const std::string& approvalNo,
                                                    const std::string& responseCode, const std::string& responseMessage,
                                                    const std::string& vanTransactionNo) {
  DbWrite([&] {
    std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery();
    // COALESCE keeps the stored value when a parameter is bound as NULL, so a later call without
    // an approval number does not wipe out the one already recorded. It also means these four
    // columns cannot be cleared here. The approved_at stamp is set on each call that passes
    // 'approved', not just on the first.
    q->SetSql(
        "UPDATE payment_attempts SET approval_status = :approval_status, finalization_status = "
        ":finalization_status, recovery_status = :recovery_status, "
        "approval_no = COALESCE(:approval_no, approval_no), "
        "response_code = COALESCE(:response_code, response_code), "
        "response_message = COALESCE(:response_message, response_message), "
        "van_transaction_no = COALESCE(:van_transaction_no, van_transaction_no), "
        "approved_at = CASE WHEN :approval_status = 'approved' THEN :now ELSE approved_at END, "
        "finalized_at = CASE WHEN :finalization_status = 'finalized' THEN :now ELSE finalized_at END, "
        "recovery_checked_at = :now, updated_at = :now WHERE payment_attempt_id = :id");
    q->ParamByName("approval_status").SetAsString(approvalStatus);
    q->ParamByName("finalization_status").SetAsString(finalizationStatus);
    q->ParamByName("recovery_status").SetAsString(recoveryStatus);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("approval_no"), approvalNo);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("response_code"), responseCode);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("response_message"), responseMessage);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("van_transaction_no"), vanTransactionNo);
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("id").SetAsString(attemptId);
    q->ExecSQL();
  });
}

void TPaymentAttemptRepository::FinalizeApprovedAttempts(const std::string& orderId,
                                                         const std::vector<std::string>& attemptIds) {
  // Comes before the transaction check, so a checkout without attempts may call this outside a
  // write.
  if (attemptIds.empty()) return;
  // The loop can throw after some attempts have been updated, and only a rollback of the caller's
  // surrounding write undoes those. That is why it opens no write of its own and insists on an
  // active one.
  if (!dmDatabase || !dmDatabase->IsWriteActive()) throw std::runtime_error(kCheckoutRequiredMessage);
  std::string now = TAppClock::NowIso();
  for (const std::string& id : attemptIds) {
    auto q = dmDatabase->NewQuery();
    // The conditions tie the attempt to this order and leave out one that is not approved or is
    // waiting for a cancel. A NULL recovery_status does not satisfy the <> test either.
    // Finalization is not tested, so an attempt finalized before matches again and gets a new
    // finalized_at.
    q->SetSql(
        "UPDATE payment_attempts SET finalization_status = 'finalized', recovery_status = 'none', "
        "finalized_at = :now, updated_at = :now WHERE payment_attempt_id = :id AND order_id = :order_id "
        "AND approval_status = 'approved' AND recovery_status <> 'cancel_requested'");
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("id").SetAsString(id);
    q->ParamByName("order_id").SetAsString(orderId);
    q->ExecSQL();
    // No row changed means that the id is absent, belongs to another order or fails a status
    // condition. Any of these stops the checkout.
    if (q->RowsAffected() != 1) throw std::runtime_error(kCheckoutMismatchMessage);
  }
}

// Gives the ids in no particular order; ListRecoveryAttempts is the one that sorts.
std::vector<std::string> TPaymentAttemptRepository::ListRecoveryAttemptIds() {
  std::vector<std::string> ids;
  auto q = dmDatabase->NewQuery();
  q->SetSql(std::string("SELECT pa.payment_attempt_id FROM payment_attempts pa WHERE ") + kNeedsRecoverySql);
  q->Open();
  for (; !q->Eof(); q->Next()) ids.push_back(FieldText(*q, "payment_attempt_id"));
  q->Close();
  return ids;
}

std::vector<TRecoveryAttemptSummary> TPaymentAttemptRepository::ListRecoveryAttempts() {
  std::vector<TRecoveryAttemptSummary> list;
  auto q = dmDatabase->NewQuery();
  // The LEFT JOIN keeps an attempt whose order row does not exist, with NULL order columns; an
  // inner join would hide it from recovery. The most recently changed attempts come first.
  q->SetSql(std::string("SELECT pa.payment_attempt_id, pa.order_id, o.display_order_no, pa.payment_method, pa.amount, "
                        "pa.approval_status, pa.finalization_status, pa.recovery_status, pa.response_message, "
                        "o.payment_status AS order_payment_status FROM payment_attempts pa "
                        "LEFT JOIN orders o ON o.order_id = pa.order_id WHERE ") +
            kNeedsRecoverySql + " ORDER BY pa.updated_at DESC, pa.created_at DESC");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TRecoveryAttemptSummary s;
    s.PaymentAttemptId = FieldText(*q, "payment_attempt_id");
    s.OrderId = FieldText(*q, "order_id");
    s.DisplayOrderNo = FieldText(*q, "display_order_no");
    s.PaymentMethod = FieldText(*q, "payment_method");
    s.Amount = q->FieldByName("amount").IsNull() ? 0 : q->FieldByName("amount").AsLargeInt();
    s.ApprovalStatus = FieldText(*q, "approval_status");
    s.FinalizationStatus = FieldText(*q, "finalization_status");
    s.RecoveryStatus = FieldText(*q, "recovery_status");
    // The bypass mark is nothing but this text in response_message, so an UpdateAttemptStatus call
    // with another message removes it.
    s.IsManualBypass = SameTextAscii(TrimText(FieldText(*q, "response_message")), kManualBypassMessage);
    s.OrderPaymentStatus = FieldText(*q, "order_payment_status");
    list.push_back(std::move(s));
  }
  q->Close();
  return list;
}

// Works only on the state the operator saw: the statuses in the summary must still be the stored
// ones. If an attempt was listed as "unknown" and has since become "approved", no row matches, the
// result is false and the newer state stays.
bool TPaymentAttemptRepository::MarkOperatorResolved(const TRecoveryAttemptSummary& summary) {
  int64_t changed = 0;
  DbWrite([&] {
    std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery();
    // IFNULL lets a row without a recovery status match a summary that holds an empty text, as a
    // plain comparison with NULL would not be true.
    q->SetSql(
        "UPDATE payment_attempts SET recovery_status = 'operator_resolved', recovery_checked_at = :now, "
        "updated_at = :now WHERE payment_attempt_id = :id AND approval_status = :approval_status "
        "AND finalization_status = :finalization_status AND IFNULL(recovery_status, '') = :recovery_status");
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("id").SetAsString(summary.PaymentAttemptId);
    q->ParamByName("approval_status").SetAsString(summary.ApprovalStatus);
    q->ParamByName("finalization_status").SetAsString(summary.FinalizationStatus);
    q->ParamByName("recovery_status").SetAsString(summary.RecoveryStatus);
    q->ExecSQL();
    changed = q->RowsAffected();
  });
  return changed == 1;
}

// Looks for the attempt a refund should refer to, first by approval number and then by an approved
// card attempt that has no number. Status 0 means found, with id and approval time filled in; 1
// means the number belongs only to attempts that are not approved; 3 means the order has an
// approved card attempt that could not be matched. In all other cases Status keeps its initial
// value.
TRefundAttemptRef TPaymentAttemptRepository::FindApprovedCardAttempt(const std::string& orderId,
                                                                     const std::string& approvalNo) {
  TRefundAttemptRef ref;
  if (TrimText(orderId).empty()) return ref;

  struct TRow {
    std::string Id, ApprovalStatus, ApprovedAt, ApprovalNo, PaymentMethod;
  };
  std::vector<TRow> rows;  // oldest first, ties by id
  {
    // The rows are copied out and the query is closed within this block, before
    // HasApprovedCardAttempt may open another.
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT payment_attempt_id, approval_status, approved_at, approval_no, payment_method FROM payment_attempts "
        "WHERE order_id = :order_id ORDER BY created_at, payment_attempt_id");
    q->ParamByName("order_id").SetAsString(orderId);
    q->Open();
    for (; !q->Eof(); q->Next())
      rows.push_back({FieldText(*q, "payment_attempt_id"), FieldText(*q, "approval_status"),
                      FieldText(*q, "approved_at"), TrimText(FieldText(*q, "approval_no")),
                      FieldText(*q, "payment_method")});
    q->Close();
  }

  std::string wanted = TrimText(approvalNo);
  if (!wanted.empty()) {
    // Points into rows, which must not change while it is in use.
    const TRow* match = nullptr;
    for (const TRow& r : rows) {
      if (r.ApprovalNo != wanted) continue;
      // An approved row ends the search at once, while others are only remembered. If a declined
      // attempt and a later approved one share a number, the approved one is taken.
      if (SameTextAscii(r.ApprovalStatus, "approved")) {
        match = &r;
        break;
      }
      if (!match) match = &r;
    }
    if (match) {
      if (!SameTextAscii(match->ApprovalStatus, "approved")) {
        // A number that is known but not approved ends the lookup here, so the fallback cannot put
        // a different attempt in its place.
        ref.Status = 1;
        return ref;
      }
      ref.Status = 0;
      ref.PaymentAttemptId = match->Id;
      ref.ApprovedAt = match->ApprovedAt;
      return ref;
    }
  }

  // Reached when no number was given or none matched. Only attempts without a number of their own
  // qualify, and the oldest is taken; one with a different number is never passed off as the
  // wanted one.
  for (const TRow& r : rows) {
    if (r.ApprovalStatus == "approved" && UpperAscii(r.PaymentMethod) == "CARD" && r.ApprovalNo.empty()) {
      ref.Status = 0;
      ref.PaymentAttemptId = r.Id;
      ref.ApprovedAt = r.ApprovedAt;
      return ref;
    }
  }
  // An approved card attempt still found here carries a number, and it is not the wanted one or
  // none was given.
  if (HasApprovedCardAttempt(orderId)) ref.Status = 3;
  return ref;
}

// A blank order id answers false without a query, and the method name is compared without regard
// to case.
bool TPaymentAttemptRepository::HasApprovedCardAttempt(const std::string& orderId) {
  if (TrimText(orderId).empty()) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT 1 FROM payment_attempts WHERE order_id = :order_id AND approval_status = 'approved' "
      "AND UPPER(payment_method) = 'CARD' LIMIT 1");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  bool found = !q->Eof();
  q->Close();
  return found;
}

// Requires the approved status as well as the bypass text, so the message alone is not enough.
// IFNULL turns a missing message into an empty text for the comparison.
bool TPaymentAttemptRepository::IsManualBypassAttempt(const std::string& attemptId) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT 1 FROM payment_attempts WHERE payment_attempt_id = :id AND approval_status = 'approved' "
      "AND TRIM(IFNULL(response_message, '')) = :message LIMIT 1");
  q->ParamByName("id").SetAsString(attemptId);
  q->ParamByName("message").SetAsString(kManualBypassMessage);
  q->Open();
  bool found = !q->Eof();
  q->Close();
  return found;
}

}  // namespace varnel
