#pragma once
// The one query behind the orders board and its line queries. Read only;
// every call makes its queries on the database module and frees them.
#include <string>
#include <vector>

#include "data/OrderBoardTypes.h"

namespace varnel {

class TOrderBoardRepository {
 public:
  virtual ~TOrderBoardRepository() = default;

  // The board of a business date ("yyyymmdd"): open table sessions, orders
  // and delivery orders, highest display id first, at most 100 rows, their
  // item summaries left empty. A non-empty target keeps only the row of
  // that order (any date).
  virtual void QueryBoard(const std::string& businessDate, const std::string& targetOrderId,
                          std::vector<TOrderListItem>& items);
  void ListForBusinessDate(const std::string& businessDate, std::vector<TOrderListItem>& items);
  // The same rows with their item summaries left empty, for a list that
  // fills the summaries of the rows it shows first.
  void ListRowsForBusinessDate(const std::string& businessDate, std::vector<TOrderListItem>& items);
  // Fills the item summaries of count rows from first (fewer at the end).
  virtual void FillItemSummaries(std::vector<TOrderListItem>& items, size_t first, size_t count);
  // The row of one order, table order or delivery order of any date; false for a blank id.
  bool TryGetOrder(const std::string& orderId, TOrderListItem& item);
  // The lines of a table order, or of an order, or else of a delivery order
  // (by its id or its channel order number), with their options.
  virtual void GetOrderItems(const std::string& orderId, bool isTableOrder, std::vector<TOrderDetailItem>& items);

  // SQLite's plan for the board of a day, one step a line: each source of
  // rows should be searched by an index, not scanned whole.
  static std::string ExplainBoard(const std::string& businessDate);

  static constexpr int kMaxRows = 100;
};

}  // namespace varnel
