#include "tables/DutchPayService.h"

#include "tables/TableOrderRepository.h"

namespace varnel {

TDutchPayService::TDutchPayService(TTableOrderRepository* repository) : repository_(repository) {
  if (!repository_) {
    owned_ = std::make_unique<TTableOrderRepository>();
    repository_ = owned_.get();
  }
}

TDutchPayService::~TDutchPayService() = default;

int64_t TDutchPayService::GetRemainingAmountForTable(const std::string& tableId) {
  return repository_->GetRemainingAmountForTable(tableId);
}

}  // namespace varnel
