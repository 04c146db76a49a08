#pragma once
// The tenders of an order (cash, card, points, custom methods, foreign cash).
#include <string>
#include <vector>

#include "data/SalesTypes.h"

namespace varnel {

class TOrderPaymentRepository {
 public:
  // Replaces every payment row of the order; runs inside the caller's write.
  void SavePayments(const std::string& orderId, const std::vector<TOrderPaymentEntry>& entries);
  // Ordered by paid_at, then by the order the rows were saved in.
  void LoadPayments(const std::string& orderId, std::vector<TOrderPaymentEntry>& entries);

  static bool HasTenderMeta(const TOrderPaymentEntry& entry);
  static std::string BuildTenderMetaJson(const TOrderPaymentEntry& entry);
  // Leaves the entry untouched unless the whole tender is valid.
  static bool TryParseTenderMeta(const std::string& metaJson, TOrderPaymentEntry& entry);
};

}  // namespace varnel
