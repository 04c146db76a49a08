#pragma once
// What the orders board holds: the board of the current business day and
// the lines of a row, through a repository it is given or owns.
#include <memory>
#include <string>
#include <vector>

#include "data/OrderBoardRepository.h"

namespace varnel {

class TOrderBoardQueryService {
 public:
  // A given repository stays the caller's; without one the service makes its own.
  explicit TOrderBoardQueryService(TOrderBoardRepository* repository = nullptr);

  // The board of the store context's business date.
  void ListCurrentBusinessDay(std::vector<TOrderListItem>& items);
  // The same rows with empty item summaries: a list fills those of the rows
  // it shows first and the rest after it has painted.
  void ListCurrentBusinessDayRows(std::vector<TOrderListItem>& items);
  void FillItemSummaries(std::vector<TOrderListItem>& items, size_t first, size_t count);
  void ListForBusinessDate(const std::string& businessDate, std::vector<TOrderListItem>& items);
  bool TryGetOrder(const std::string& orderId, TOrderListItem& item);
  void GetOrderItems(const std::string& orderId, bool isTableOrder, std::vector<TOrderDetailItem>& items);

 private:
  std::unique_ptr<TOrderBoardRepository> owned_;
  TOrderBoardRepository* repository_;
};

}  // namespace varnel
