#pragma once
// Table context of an order for printing (table id, table name, guest count).
#include <string>

#include "data/SalesTypes.h"

namespace varnel {

class TReceiptTableContextService {
 public:
  static void FillTableContext(TOrderDraft& order, const std::string& tableId);
  static bool FillTableContextFromTableOrder(TOrderDraft& order, const std::string& tableOrderId);
  static void RefreshOrderTableSnapshot(const std::string& tableOrderId);
};

}  // namespace varnel
