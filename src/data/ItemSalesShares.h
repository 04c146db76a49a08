#pragma once
// What the items sold took: each paid sale's total shared over its lines by
// what they are worth, whatever discount, service charge or split there was,
// so that the items of a day add up to its sales. The one rule of every list
// of items sold (the quick report's, the sales assistant's).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

class TSqlQuery;

struct TItemSalesRow {
  std::string StoreId;
  std::string MenuName;
  int64_t Quantity = 0;
  int64_t Amount = 0;
};

// A query with its SQL set, on the caller's connection (the UI thread's or a
// worker's own).
using TItemSalesNewQuery = std::function<std::unique_ptr<TSqlQuery>(const std::string& sql)>;

class TItemSalesShares {
 public:
  // The items sold by the counted (paid, neither cancelled nor refunded)
  // sales of the business days from start to end ("yyyymmdd", both
  // inclusive), one row per store and menu name in that order; an empty
  // storeId counts every store. Each day is shared on its own, so a period
  // gives the sum of its days. Database errors reach the caller.
  static std::vector<TItemSalesRow> Count(const TItemSalesNewQuery& newQuery, const std::string& start,
                                          const std::string& end, const std::string& storeId = "");
  // Best first: by amount, then quantity ("amount"), else by quantity, then
  // amount; equal ones by name.
  static void SortBest(std::vector<TItemSalesRow>& rows, const std::string& sortKey);
};

}  // namespace varnel
