#include "coupons/MenuBarcodeService.h"

#include <utility>

namespace varnel {

TMenuBarcodeService::TMenuBarcodeService(std::shared_ptr<IMenuBarcodeRepository> repository)
    : repository_(repository ? std::move(repository) : TMenuBarcodeRepository::Create()) {}

bool TMenuBarcodeService::FindMenuByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                            std::string& menuId) {
  return repository_->FindMenuIdByBarcode(storeProfileId, barcode, menuId);
}

}  // namespace varnel
