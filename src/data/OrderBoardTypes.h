#pragma once
// Rows of the orders board: open table sessions, the day's orders and the
// day's delivery-platform orders in one list, and the lines of any of them.
// Amounts are 64-bit minor units.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TOrderListItem {
  bool IsTableSession = false;
  bool IsChannelOrder = false;  // a delivery-platform order
  std::string UniqueId;       // table order id, order id or delivery order id
  std::string LinkedOrderId;  // the order the row stands for
  std::string DisplayId;      // the number shown on the board
  std::string TableId;
  std::string TableName;  // table name, "Table", "Takeout" or the delivery channel's short name
  std::string OrderTime;  // as stored
  int64_t TotalAmount = 0;
  int64_t DiscountAmount = 0;
  std::string ItemSummary;  // menu names of the lines joined with ", "
  std::string OrderStatus;
  int32_t GuestCount = 0;
  std::string OrderType;
  std::string SalesChannel;
  bool IsPaid = false;
  std::string CustomerName;
  std::string CustomerPhone;
  std::string RequestNote;
};

struct TOrderDetailOption {
  std::string Name;
  int64_t PriceDelta = 0;
};

struct TOrderDetailItem {
  std::string MenuName;
  int32_t Quantity = 0;
  int64_t Price = 0;  // unit price
  std::vector<TOrderDetailOption> Options;
};

}  // namespace varnel
