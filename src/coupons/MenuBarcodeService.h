#pragma once
// Product barcodes for the screens: the lookup of a scanned value. Not
// limited by terminal role; the sales screen refuses scans on a sub
// terminal itself.
#include <memory>
#include <string>

#include "coupons/MenuBarcodeRepository.h"

namespace varnel {

class TMenuBarcodeService {
 public:
  // Keeps the given repository; without one it makes the local one.
  explicit TMenuBarcodeService(std::shared_ptr<IMenuBarcodeRepository> repository = nullptr);

  bool FindMenuByBarcode(const std::string& storeProfileId, const std::string& barcode, std::string& menuId);

 private:
  std::shared_ptr<IMenuBarcodeRepository> repository_;
};

}  // namespace varnel
