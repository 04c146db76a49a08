#pragma once
// The refund ledger: one refund_transactions row for a refunded whole order,
// with the order's tax lines written as the refund's tax lines. It starts no
// transaction; a caller that needs the row and its taxes together holds one.
#include <cstdint>
#include <string>

namespace varnel {

class TRefundTaxLedgerService {
 public:
  // Nothing for a blank order id (the out id stays empty). A blank method is
  // "other"; blank payment and attempt ids are stored as NULL.
  static void RecordRefund(const std::string& orderId, const std::string& refundMethod,
                           const std::string& refundReason, int64_t refundAmount, const std::string& orderPaymentId,
                           const std::string& paymentAttemptId, const std::string& approvalNo,
                           std::string& refundTransactionId);
};

}  // namespace varnel
