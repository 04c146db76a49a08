#pragma once
// The refund ledger: one refund_transactions row for a refunded whole order,
// with the order's tax lines written as the refund's tax lines. It starts no
// transaction; a caller that needs the row and its taxes together holds one.
#include <cstdint>
#include <string>
#include <vector>

#include "data/SalesTypes.h"

namespace varnel {

class TRefundTaxLedgerService {
 public:
  // Nothing for a blank order id (the out id stays empty). A blank method is
  // "other"; blank payment and attempt ids are stored as NULL.
  static void RecordRefund(const std::string& orderId, const std::string& refundMethod,
                           const std::string& refundReason, int64_t refundAmount, const std::string& orderPaymentId,
                           const std::string& paymentAttemptId, const std::string& approvalNo,
                           std::string& refundTransactionId);

  // The method a whole order's refund is recorded under, from its payment
  // rows: "card" when any was a card; else the one kind it was paid in
  // ("cash", "points", a store method's "custom:<id>"); "mixed" for several
  // kinds; "cash" for an order without payments.
  static std::string RefundMethodOf(const std::vector<TOrderPaymentEntry>& payments);
};

}  // namespace varnel
