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
#include "tables/TableOrderRepository.h"
#include "tables/TableOrderRowWriter.h"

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
  // The text of a check code; 13 (and any code not listed) is the failed write.
  static std::string CheckMessage(uint8_t code);

 private:
  TTableOrderRepository tableOrders_;
  TOrderRepository orders_;
  TTableOrderRowWriter rows_;
};

}  // namespace varnel
