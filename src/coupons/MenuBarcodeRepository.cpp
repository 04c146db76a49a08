#include "coupons/MenuBarcodeRepository.h"

#include "core/Database.h"
#include "core/StrUtils.h"
#include "coupons/MenuBarcodeTypes.h"

namespace varnel {

std::shared_ptr<IMenuBarcodeRepository> TMenuBarcodeRepository::Create() {
  return std::make_shared<TMenuBarcodeRepository>();
}

bool TMenuBarcodeRepository::FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                                 std::string& menuId) {
  menuId.clear();
  const std::string value = NormalizeBarcodeValue(barcode);
  if (IsBlank(storeProfileId) || value.empty() || !dmDatabase) return false;
  auto q = dmDatabase->NewQuery(
      "SELECT b.menu_id FROM menu_barcodes b INNER JOIN menus m ON m.menu_id = b.menu_id "
      "WHERE b.store_profile_id = :store_profile_id   AND b.barcode_value = :barcode_value   "
      "AND b.is_deleted = 0   AND m.is_deleted = 0   AND m.is_hidden = 0 LIMIT 1");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("barcode_value").SetAsString(value);
  q->Open();
  const bool found = !q->Eof();
  if (found) menuId = q->FieldByName("menu_id").AsString();
  q->Close();
  return found;
}

}  // namespace varnel
