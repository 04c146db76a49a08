#include "printing/ReceiptTableContextService.h"

#include "printing/ReceiptTableContextRepository.h"

namespace varnel {

void TReceiptTableContextService::FillTableContext(TOrderDraft& order, const std::string& tableId) {
  TReceiptTableContextRepository::FillTableContext(order, tableId);
}

}  // namespace varnel
