#pragma once
// A store with a long sales history, for the tests and the benchmark of the
// sales history: counter orders of three lines each, paid in cash, a given
// number a day going back from the newest business day, and a tenth as many
// table-order settlements among them (every twentieth with a refund that did
// not finish). Written with bound statements in one transaction.
#include <cstdint>
#include <string>

namespace varnel::test {

struct TSalesHistorySeed {
  std::string StoreId;
  std::string NewestBusinessDate;  // "yyyymmdd"
  int CounterOrders = 1000;
  int PerDay = 274;
  // Table-order settlements need the table tables (the tables module makes them).
  bool TableOrders = true;
};

struct TSeededSales {
  int64_t Orders = 0;            // counter orders and table settlements
  std::string NewestOrderId;     // the first row of the history
  std::string OldestOrderId;     // its last row
  std::string OldestBusinessDate;
  int64_t PendingRefunds = 0;    // settlements whose refund did not finish
};

TSeededSales SeedSalesHistory(const TSalesHistorySeed& seed);

}  // namespace varnel::test
