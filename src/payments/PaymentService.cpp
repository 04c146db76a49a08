/*
 * Fills in the starting record of a payment attempt in memory; storing it is left to
 * TPaymentAttemptRepository::SaveAttempt.
 */
#include "payments/PaymentService.h"

#include "core/AppId.h"
#include "payments/PaymentAttemptRepository.h"

namespace varnel {

TPaymentAttemptDraft TPaymentService::NewAttemptDraft(const std::string& orderId, const std::string& terminalId,
                                                      const std::string& paymentMethod, int64_t amount) {
  TPaymentAttemptDraft draft;
  draft.PaymentAttemptId = TAppId::NewId();
  draft.OrderId = orderId;
  draft.TerminalId = terminalId;
  draft.PaymentMethod = paymentMethod;
  draft.Amount = amount;
  // ClassifyAttemptState reads these three starting states together as kind 8, an attempt with no
  // recorded approval result.
  draft.ApprovalStatus = PaymentAttemptStatus::kPending;
  draft.FinalizationStatus = PaymentAttemptStatus::kFinalizationPending;
  draft.RecoveryStatus = PaymentAttemptStatus::kRecoveryNone;
  return draft;
}

}  // namespace varnel
