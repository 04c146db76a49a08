#pragma once
// Reads the table name and guest count an order prints with: from the
// order's stored snapshot once it is paid, else from the table's active order.
#include <string>

#include "data/SalesTypes.h"

namespace varnel {

class TReceiptTableContextRepository {
 public:
  // Take-out and delivery orders keep empty table snapshots.
  static void FillTableContext(TOrderDraft& order, const std::string& tableId);
};

}  // namespace varnel
