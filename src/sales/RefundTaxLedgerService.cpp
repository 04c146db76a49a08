/*
 * Writes an order's refund into the ledger and works out the method such a refund is booked under.
 * RecordRefund inserts a completed refund row under a new id, then reads the order's tax lines and
 * stores them under that same id. RefundMethodOf touches no database: it reduces payment rows to
 * one method text of the kind RecordRefund takes.
 */
#include "sales/RefundTaxLedgerService.h"

#include <algorithm>
#include <vector>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/OrderTaxLineRepository.h"
#include "data/RefundTaxLineRepository.h"

namespace varnel {

void TRefundTaxLedgerService::RecordRefund(const std::string& orderId, const std::string& refundMethod,
                                           const std::string& refundReason, int64_t refundAmount,
                                           const std::string& orderPaymentId, const std::string& paymentAttemptId,
                                           const std::string& approvalNo, std::string& refundTransactionId) {
  // Cleared here and set again only after the tax lines are written, so an early return or an
  // exception leaves the caller with an empty id.
  refundTransactionId.clear();
  if (IsBlank(orderId)) return;
  std::string method = TrimText(refundMethod);
  if (method.empty()) method = "other";
  const std::string id = TAppId::NewId();
  // Bound once as :now, so refunded_at, created_at and updated_at of the new row are equal.
  const std::string now = TAppClock::NowIso();

  auto q = dmDatabase->NewQuery(
      "INSERT INTO refund_transactions (refund_transaction_id, order_id, order_payment_id, payment_attempt_id, "
      "refund_status, refund_method, refund_amount, refund_reason, approval_no, refunded_at, sync_status, "
      "created_at, updated_at) VALUES (:id, :order_id, :order_payment_id, :payment_attempt_id, 'completed', "
      ":method, :amount, :reason, :approval_no, :now, 'local_only', :now, :now)");
  q->ParamByName("id").SetAsString(id);
  q->ParamByName("order_id").SetAsString(orderId);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("order_payment_id"), orderPaymentId);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("payment_attempt_id"), paymentAttemptId);
  q->ParamByName("method").SetAsString(method);
  q->ParamByName("amount").SetAsLargeInt(refundAmount);
  q->ParamByName("reason").SetAsString(refundReason);
  q->ParamByName("approval_no").SetAsString(approvalNo);
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();

  std::vector<TOrderTaxLine> lines;
  TOrderTaxLineRepository().ListForOrder(orderId, lines);
  TRefundTaxLineRepository().ReplaceForRefund(id, orderId, lines);
  refundTransactionId = id;
}

// Collects the distinct kinds after trimming and lower-casing: "Cash" and " cash" together give
// "cash", while "cash" and "points" give "mixed".
std::string TRefundTaxLedgerService::RefundMethodOf(const std::vector<TOrderPaymentEntry>& payments) {
  std::vector<std::string> kinds;
  for (const TOrderPaymentEntry& p : payments) {
    std::string kind = LowerAscii(TrimText(p.PaymentMethod));
    // A store method's id is kept as it was stored: its name is found by it.
    std::string id;
    if (IsCustomPaymentMethodCode(p.PaymentMethod) && TryParseCustomPaymentMethodCode(p.PaymentMethod, id))
      kind = CustomPaymentMethodCode(id);
    // A card row ends the search at once, so card plus cash is "card" and not "mixed".
    if (kind == "card") return "card";
    // Blank methods are skipped, so rows that are all blank end as "cash", like an empty list.
    if (!kind.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  if (kinds.empty()) return "cash";
  return kinds.size() == 1 ? kinds.front() : "mixed";
}

}  // namespace varnel
