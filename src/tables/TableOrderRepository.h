#pragma once
// The active table order store. This part holds the count the store settings
// need before a currency change; saving and settling come with the tables subsystem.
#include <cstdint>

namespace varnel {

class TTableOrderRepository {
 public:
  // Table orders in status "active", over all tables and stores.
  static int CountAllActiveTableOrders();
};

}  // namespace varnel
