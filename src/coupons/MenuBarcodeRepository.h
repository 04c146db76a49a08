#pragma once
// The only code that reads menu_barcodes. One statement per call, no
// transaction of its own. So far the lookup of a scanned value; the menu
// editor's list and saves come with the barcode screens.
#include <memory>
#include <string>

namespace varnel {

class IMenuBarcodeRepository {
 public:
  virtual ~IMenuBarcodeRepository() = default;
  // The menu of a live barcode whose menu is neither deleted nor hidden;
  // values compare exactly after normalising. Empties menuId first.
  virtual bool FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                   std::string& menuId) = 0;
};

class TMenuBarcodeRepository : public IMenuBarcodeRepository {
 public:
  static std::shared_ptr<IMenuBarcodeRepository> Create();
  bool FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                           std::string& menuId) override;
};

}  // namespace varnel
