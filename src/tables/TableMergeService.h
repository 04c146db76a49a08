#pragma once
// Folds the active order of a second table into the active order of a first
// table, on the main terminal only, in one write transaction: its lines,
// settlements and paid orders move over, the guests and totals add up, and
// its table order closes with its unpaid order row settled. The first
// table's order row is rewritten from the merged lines.
#include <cstdint>
#include <string>

#include "data/OrderRepository.h"
#include "tables/TableOrderRepository.h"
#include "tables/TableOrderRowWriter.h"

namespace varnel {

struct TTableMergeResult {
  bool Success = false;
  std::string TableOrderId;  // the first table's table order, which survives
  std::string Message;
};

class TTableMergeService {
 public:
  TTableMergeResult MergeTables(const std::string& primaryTableId, const std::string& secondaryTableId);
  // The text of a check code; 9 is the failed write.
  static std::string CheckMessage(uint8_t code);

 private:
  TTableOrderRepository tableOrders_;
  TOrderRepository orders_;
  TTableOrderRowWriter rows_;
};

}  // namespace varnel
