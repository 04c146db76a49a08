/*
 * Passes each board request straight to the repository and keeps no rows itself. The two
 * current-day calls ask the store context for the business date on every call, so callers hold no
 * date of their own.
 */
#include "data/OrderBoardQueryService.h"

#include "core/StoreContextService.h"

namespace varnel {

// The header declares owned_ before repository_, so owned_ is already built when owned_.get() is
// read here; swapping the two members would read it too early. With a given repository owned_
// stays null and nothing is freed.
TOrderBoardQueryService::TOrderBoardQueryService(TOrderBoardRepository* repository)
    : owned_(repository ? nullptr : std::make_unique<TOrderBoardRepository>()),
      repository_(repository ? repository : owned_.get()) {}

void TOrderBoardQueryService::ListCurrentBusinessDay(std::vector<TOrderListItem>& items) {
  repository_->ListForBusinessDate(TStoreContextService::GetBusinessDate(), items);
}

void TOrderBoardQueryService::ListCurrentBusinessDayRows(std::vector<TOrderListItem>& items) {
  repository_->ListRowsForBusinessDate(TStoreContextService::GetBusinessDate(), items);
}

void TOrderBoardQueryService::FillItemSummaries(std::vector<TOrderListItem>& items, size_t first, size_t count) {
  repository_->FillItemSummaries(items, first, count);
}

void TOrderBoardQueryService::ListForBusinessDate(const std::string& businessDate,
                                                  std::vector<TOrderListItem>& items) {
  repository_->ListForBusinessDate(businessDate, items);
}

bool TOrderBoardQueryService::TryGetOrder(const std::string& orderId, TOrderListItem& item) {
  return repository_->TryGetOrder(orderId, item);
}

void TOrderBoardQueryService::GetOrderItems(const std::string& orderId, bool isTableOrder,
                                            std::vector<TOrderDetailItem>& items) {
  repository_->GetOrderItems(orderId, isTableOrder, items);
}

}  // namespace varnel
