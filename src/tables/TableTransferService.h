#pragma once
// Moves the active order of one table to an empty table, on the main
// terminal only, in one write transaction. The order keeps its id, guests,
// lines, settlements and order row; the order row names the new table.
#include <cstdint>
#include <string>

#include "tables/TableOrderRepository.h"

namespace varnel {

struct TTableTransferResult {
  bool Success = false;
  std::string TableOrderId;  // the table order that was moved
  std::string Message;       // the user's text of a refusal or failure
};

class TTableTransferService {
 public:
  TTableTransferResult TransferTable(const std::string& fromTableId, const std::string& toTableId);
  // The text of a check code; 7 is the failed write.
  static std::string CheckMessage(uint8_t code);

 private:
  TTableOrderRepository tableOrders_;
};

}  // namespace varnel
