/*
 * Records the tax a refund returned, taking the order tax line record as input. A save removes the
 * refund's earlier rows and inserts the new ones, one per line, so repeating it does not add up
 * amounts. It begins no transaction, so the delete and the inserts are one unit only if the caller
 * holds one.
 */
#include "data/RefundTaxLineRepository.h"

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

void TRefundTaxLineRepository::DeleteForRefund(const std::string& refundTransactionId) {
  if (TrimText(refundTransactionId).empty()) return;
  auto q = dmDatabase->NewQuery();
  q->SetSql("DELETE FROM refund_tax_lines WHERE refund_transaction_id = :refund_transaction_id");
  q->ParamByName("refund_transaction_id").SetAsString(refundTransactionId);
  q->ExecSQL();
}

void TRefundTaxLineRepository::ReplaceForRefund(const std::string& refundTransactionId, const std::string& orderId,
                                                const std::vector<TOrderTaxLine>& lines) {
  // Both ids are tested before the delete: a blank order id leaves the refund's stored rows
  // untouched.
  if (TrimText(refundTransactionId).empty() || TrimText(orderId).empty()) return;
  // Goes by the refund id alone, so rows stored for it under another order id are removed too.
  DeleteForRefund(refundTransactionId);
  // With no lines the refund ends up without tax rows.
  if (lines.empty()) return;
  const std::string now = TAppClock::NowIso();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT INTO refund_tax_lines (refund_tax_line_id, refund_transaction_id, order_id, tax_definition_code, "
      "rate_bp, refunded_taxable_base_amount, refunded_tax_amount, created_at) VALUES (:refund_tax_line_id, "
      ":refund_transaction_id, :order_id, :tax_definition_code, :rate_bp, :refunded_taxable_base_amount, "
      ":refunded_tax_amount, :created_at)");
  for (const char* name : {"refund_tax_line_id", "refund_transaction_id", "order_id", "tax_definition_code",
                           "created_at"})
    SetParamDataType(q->ParamByName(name), TFieldType::ftString);
  SetParamDataType(q->ParamByName("rate_bp"), TFieldType::ftInteger);
  SetParamDataType(q->ParamByName("refunded_taxable_base_amount"), TFieldType::ftLargeint);
  SetParamDataType(q->ParamByName("refunded_tax_amount"), TFieldType::ftLargeint);
  for (const TOrderTaxLine& line : lines) {
    q->ParamByName("refund_tax_line_id").SetAsString(TAppId::NewId());
    q->ParamByName("refund_transaction_id").SetAsString(refundTransactionId);
    q->ParamByName("order_id").SetAsString(orderId);
    q->ParamByName("tax_definition_code").SetAsString(line.TaxCode);
    q->ParamByName("rate_bp").SetAsInteger(line.RateBp);
    // Amounts keep the sign they arrive with; a base of 1000 and a tax of 100 are written as 1000
    // and 100.
    q->ParamByName("refunded_taxable_base_amount").SetAsLargeInt(line.BaseAmount);
    q->ParamByName("refunded_tax_amount").SetAsLargeInt(line.TaxAmount);
    q->ParamByName("created_at").SetAsString(now);
    q->ExecSQL();
  }
}

}  // namespace varnel
