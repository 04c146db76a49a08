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
  // Table id, name and guest count from the table order with that id; true when found.
  static bool FillTableContextFromTableOrder(TOrderDraft& order, const std::string& tableOrderId);
  // Writes the table's current id and name into the table order's order
  // while that order is still open (after a table move).
  static void RefreshOrderTableSnapshot(const std::string& tableOrderId);
};

}  // namespace varnel
