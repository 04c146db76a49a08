#pragma once
// The taxes a refund gave back (refund_tax_lines). Name, calc mode and sort
// order of a tax line are not kept for refunds.
#include <string>
#include <vector>

#include "data/TaxTypes.h"

namespace varnel {

class TRefundTaxLineRepository {
 public:
  // Nothing for a blank refund id.
  void DeleteForRefund(const std::string& refundTransactionId);
  // Nothing unless both ids are non-blank; otherwise replaces the refund's rows.
  void ReplaceForRefund(const std::string& refundTransactionId, const std::string& orderId,
                        const std::vector<TOrderTaxLine>& lines);
};

}  // namespace varnel
