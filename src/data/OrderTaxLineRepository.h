#pragma once
// The tax lines of an order (order_tax_lines), one row per tax. Runs inside
// the caller's write transaction (the order store saves an order in one).
#include <string>
#include <vector>

#include "data/TaxTypes.h"

namespace varnel {

class TOrderTaxLineRepository {
 public:
  // Nothing for a blank order id.
  void DeleteForOrder(const std::string& orderId);
  // Deletes the order's rows and inserts the given lines in order; nothing
  // for a blank order id.
  void ReplaceForOrder(const std::string& orderId, const std::vector<TOrderTaxLine>& lines);
  // By sort order, then tax code; empty for a blank order id.
  void ListForOrder(const std::string& orderId, std::vector<TOrderTaxLine>& lines);
};

}  // namespace varnel
