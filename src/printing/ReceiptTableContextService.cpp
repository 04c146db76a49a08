/*
 * Hands each call unchanged to the receipt table context repository and returns its answer; the
 * rules on blank ids, finished orders and guest counts are kept there, with no check or state
 * added here.
 */
#include "printing/ReceiptTableContextService.h"

#include "printing/ReceiptTableContextRepository.h"

namespace varnel {

void TReceiptTableContextService::FillTableContext(TOrderDraft& order, const std::string& tableId) {
  TReceiptTableContextRepository::FillTableContext(order, tableId);
}

bool TReceiptTableContextService::FillTableContextFromTableOrder(TOrderDraft& order, const std::string& tableOrderId) {
  return TReceiptTableContextRepository::FillTableContextFromTableOrder(order, tableOrderId);
}

void TReceiptTableContextService::RefreshOrderTableSnapshot(const std::string& tableOrderId) {
  TReceiptTableContextRepository::RefreshOrderTableSnapshot(tableOrderId);
}

}  // namespace varnel
