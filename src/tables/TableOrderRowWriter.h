#pragma once
// Keeps a table order's order row equal to its lines after a move changed
// them (split, merge), as a save from the sales screen would write it: the
// amounts, taxes and lines of the row, and the table order's total.
#include <cstdint>
#include <string>

#include "data/OrderRepository.h"
#include "sales/TaxService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

class TTableOrderRowWriter {
 public:
  // Rewrites the table order's order row from its lines (a new row, bound
  // to the table order, when isNew) and sets the table order's total to the
  // row's. False when the row to rewrite or the table order is missing.
  bool SaveOrderRow(const std::string& tableOrderId, const std::string& storeProfileId, bool isNew);
  // The table order's total computed as its order row would be, for a
  // table order without one; false when the table order is not active.
  // Both leave the total of a table order without lines (closed) alone.
  bool SaveTotal(const std::string& tableOrderId, const std::string& storeProfileId);

 private:
  void ComputeTotals(TCartLineList& lines, const TOrderDiscountState& orderDiscount, const std::string& storeProfileId,
                     TCartTotals& totals);
  bool SetTotal(const std::string& tableOrderId, const TCartLineList& lines, int64_t total);

  TTableOrderRepository tableOrders_;
  TOrderRepository orders_;
  TTaxService tax_;
};

}  // namespace varnel
