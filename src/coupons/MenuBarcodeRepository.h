#pragma once
// The only code that reads and writes menu_barcodes. One statement per
// call, no transaction of its own; rows are never removed, only marked
// deleted.
#include <memory>
#include <string>
#include <vector>

#include "coupons/MenuBarcodeTypes.h"

namespace varnel {

class IMenuBarcodeRepository {
 public:
  virtual ~IMenuBarcodeRepository() = default;
  // The menu's live barcodes, oldest first; none for a blank menu id.
  virtual void ListByMenu(const std::string& menuId, std::vector<TMenuBarcodeInfo>& barcodes) = 0;
  // The menu of a live barcode whose menu is neither deleted nor hidden;
  // values compare exactly after normalising. Empties menuId first.
  virtual bool FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                   std::string& menuId) = 0;
  // Any live row of another menu carrying the value, whatever that menu's state.
  virtual bool FindOtherMenuWithBarcode(const std::string& storeProfileId, const std::string& barcode,
                                        std::string& menuId, const std::string& excludeMenuId) = 0;
  // Inserts or updates by id; a blank id gets a new one, kept in the record.
  virtual void Save(TMenuBarcodeInfo& info) = 0;
  // Marks every live row of the menu deleted except the kept ids.
  virtual void SoftDeleteMenuExcept(const std::string& menuId, const std::vector<std::string>& keepIds) = 0;
};

class TMenuBarcodeRepository : public IMenuBarcodeRepository {
 public:
  static std::shared_ptr<IMenuBarcodeRepository> Create();
  void ListByMenu(const std::string& menuId, std::vector<TMenuBarcodeInfo>& barcodes) override;
  bool FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                           std::string& menuId) override;
  bool FindOtherMenuWithBarcode(const std::string& storeProfileId, const std::string& barcode,
                                std::string& menuId, const std::string& excludeMenuId) override;
  void Save(TMenuBarcodeInfo& info) override;
  void SoftDeleteMenuExcept(const std::string& menuId, const std::vector<std::string>& keepIds) override;
};

}  // namespace varnel
