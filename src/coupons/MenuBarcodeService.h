#pragma once
// Product barcodes for the screens: a menu's list, the rules for saving it
// and the lookup of a scanned value. The lookup is not limited by terminal
// role (the sales screen refuses scans on a sub terminal itself); saving is
// main POS only.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "coupons/MenuBarcodeRepository.h"

namespace varnel {

// Their messages are fixed Korean texts in every UI language.
class EMenuBarcodeEditNotAllowed : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class EMenuBarcodeInvalid : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
class EMenuBarcodeDuplicate : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TMenuBarcodeService {
 public:
  static constexpr size_t kMaxBarcodeBytes = 64;

  // Keeps the given repository; without one it makes the local one.
  explicit TMenuBarcodeService(std::shared_ptr<IMenuBarcodeRepository> repository = nullptr);

  void ListByMenu(const std::string& menuId, std::vector<TMenuBarcodeInfo>& barcodes);
  bool FindMenuByBarcode(const std::string& storeProfileId, const std::string& barcode, std::string& menuId);
  // Checks the whole list first, then in one write (joining a running one)
  // keeps the rows whose value stays, adds the new values and marks the rest
  // deleted. Raises the three exceptions above; a refused list writes nothing.
  void SaveMenuBarcodes(const std::string& storeProfileId, const std::string& menuId,
                        const std::vector<std::string>& barcodes);

  static void EnsureMainPos();

 private:
  std::shared_ptr<IMenuBarcodeRepository> repository_;
};

}  // namespace varnel
