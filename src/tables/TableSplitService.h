#pragma once
// Moves chosen quantities of chosen lines of a table's active order onto an
// empty table, which gets a new table order, on the main terminal only, in
// one write transaction. When the table's order has an order row, the new
// table order gets one of its own and the old row is rewritten from the
// lines that stayed; both table orders then carry their rows' totals.
#include <cstdint>
#include <string>
#include <vector>

#include "data/OrderRepository.h"
#include "data/TableLayoutTypes.h"
#include "sales/TaxService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

struct TTableSplitResult {
  bool Success = false;
  std::string SourceTableOrderId;  // the table order the items left
  std::string NewTableOrderId;     // the table order created on the receiving table
  std::string Message;
};

class TTableSplitService {
 public:
  TTableSplitResult SplitTable(const std::string& fromTableId, const std::string& toTableId,
                               const std::vector<TSplitItemInput>& items);
  // Keeps the table order's order row equal to its lines (a new row, bound
  // to the table order, when isNew) and sets the table order's total to the
  // row's. False when the row to rewrite or the table order is missing.
  bool SaveSplitOrder(const std::string& tableOrderId, const std::string& storeProfileId, bool isNew);
  // The table order's total computed as its order row would be, for a
  // table order without one; false when the table order is not active.
  // Both leave the total of a table order without lines (closed) alone.
  bool SaveSplitTotal(const std::string& tableOrderId, const std::string& storeProfileId);
  // The text of a check code; 13 (and any code not listed) is the failed write.
  static std::string CheckMessage(uint8_t code);

 private:
  void ComputeTotals(TCartLineList& lines, const TOrderDiscountState& orderDiscount, const std::string& storeProfileId,
                     TCartTotals& totals);
  bool SetTotal(const std::string& tableOrderId, const TCartLineList& lines, int64_t total);

  TTableOrderRepository tableOrders_;
  TOrderRepository orders_;
  TTaxService tax_;
};

}  // namespace varnel
