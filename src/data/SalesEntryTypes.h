#pragma once
// How the sales screen is entered: a new counter sale, a table's order, a
// held order or a read-only review of a stored order. The main window (and
// the sales screen, when it returns to a fresh sale) fills one and hands it
// over; the screen copies it and sets itself up from it.
#include <cstdint>
#include <string>

#include "data/TableLayoutTypes.h"

namespace varnel {

enum : uint8_t {
  kSalesEntryCounter = 0,
  kSalesEntryTable = 1,
  kSalesEntryHeldOrder = 2,
  kSalesEntryOrderReview = 3,
};

struct TSalesEntryContext {
  uint8_t Kind = kSalesEntryCounter;
  std::string TableId;     // table order: the table
  std::string TableName;   // table order: its name
  std::string OrderId;     // table order: its active table order (empty when none); review: the stored order
  std::string HeldSaleId;  // held order: the held sale to load
  int32_t GuestCount = 0;  // table order: guests of the active order
  bool HasExistingOrder = false;  // table order: the table already has an active order
  bool IsTableOrder = false;      // review: the stored order is a table order
};

// Empty texts, no guests, no flags, a counter sale.
void InitSalesEntryContext(TSalesEntryContext& context);
// A table picked on the table board, with its active order when it has one.
void BuildTableEntryContext(const TTableInfo& table, TSalesEntryContext& context);
// A stored order picked on the order board, for review only.
void BuildOrderReviewEntryContext(const std::string& orderId, bool isTableOrder, TSalesEntryContext& context);

}  // namespace varnel
