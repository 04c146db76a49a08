/*
 * Stores the barcodes of menus in menu_barcodes and finds which menu a scanned value belongs to.
 * Lookups and saves put the value through the same normalization, so a scan matches what was
 * stored. Rows are marked deleted rather than removed, and the list and lookups skip marked rows.
 * To replace a menu's set of barcodes, the rows to keep are saved first, which gives new ones
 * their ids, and those ids are then passed to the soft delete.
 */
#include "coupons/MenuBarcodeRepository.h"

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Reads columns by name, so a query that feeds it has to select all eight of them.
TMenuBarcodeInfo ReadRecord(const TSqlQuery& q) {
  TMenuBarcodeInfo b;
  b.BarcodeId = FieldText(q, "barcode_id");
  b.StoreProfileId = FieldText(q, "store_profile_id");
  b.MenuId = FieldText(q, "menu_id");
  b.BarcodeValue = FieldText(q, "barcode_value");
  b.BarcodeKind = TextToMenuBarcodeKind(FieldText(q, "barcode_kind"));
  b.IsDeleted = FieldInt(q, "is_deleted") != 0;
  b.CreatedAt = FieldText(q, "created_at");
  b.UpdatedAt = FieldText(q, "updated_at");
  return b;
}

// The first menu_id of a statement bound with store and value; false
// without a row.
bool FirstMenuId(const char* sql, const std::string& storeProfileId, const std::string& value,
                 const std::string* excludeMenuId, std::string& menuId) {
  auto q = dmDatabase->NewQuery(sql);
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("barcode_value").SetAsString(value);
  // Bound only when given, since just one of the two statements passed in has this parameter; the
  // pointer and the SQL text must change together.
  if (excludeMenuId) q->ParamByName("exclude_menu_id").SetAsString(*excludeMenuId);
  q->Open();
  const bool found = !q->Eof();
  // Without a row menuId is left as it was, which is why both callers clear it beforehand.
  if (found) menuId = FieldText(*q, "menu_id");
  q->Close();
  return found;
}

}  // namespace

std::shared_ptr<IMenuBarcodeRepository> TMenuBarcodeRepository::Create() {
  return std::make_shared<TMenuBarcodeRepository>();
}

void TMenuBarcodeRepository::ListByMenu(const std::string& menuId, std::vector<TMenuBarcodeInfo>& barcodes) {
  barcodes.clear();
  // The list is emptied before this check, so a blank id or a missing database yields an empty
  // list and not the caller's old entries.
  if (IsBlank(menuId) || !dmDatabase) return;
  auto q = dmDatabase->NewQuery(
      "SELECT barcode_id, store_profile_id, menu_id, barcode_value, barcode_kind, is_deleted, created_at, "
      "updated_at FROM menu_barcodes WHERE menu_id = :menu_id AND is_deleted = 0 ORDER BY created_at, barcode_id");
  q->ParamByName("menu_id").SetAsString(menuId);
  q->Open();
  for (; !q->Eof(); q->Next()) barcodes.push_back(ReadRecord(*q));
  q->Close();
}

bool TMenuBarcodeRepository::FindMenuIdByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                                 std::string& menuId) {
  // Cleared before the inputs are read, so menuId must not be the same string object as
  // storeProfileId or barcode.
  menuId.clear();
  const std::string value = NormalizeBarcodeValue(barcode);
  if (IsBlank(storeProfileId) || value.empty() || !dmDatabase) return false;
  // The join makes a barcode resolve only while its menu is neither deleted nor hidden, even
  // though the barcode row itself is still live.
  return FirstMenuId(
      "SELECT b.menu_id FROM menu_barcodes b INNER JOIN menus m ON m.menu_id = b.menu_id "
      "WHERE b.store_profile_id = :store_profile_id   AND b.barcode_value = :barcode_value   "
      "AND b.is_deleted = 0   AND m.is_deleted = 0   AND m.is_hidden = 0 LIMIT 1",
      storeProfileId, value, nullptr, menuId);
}

bool TMenuBarcodeRepository::FindOtherMenuWithBarcode(const std::string& storeProfileId,
                                                      const std::string& barcode, std::string& menuId,
                                                      const std::string& excludeMenuId) {
  // The caller needs separate strings for menuId and excludeMenuId: sharing one would blank the
  // excluded id here, before it is bound.
  menuId.clear();
  const std::string value = NormalizeBarcodeValue(barcode);
  if (IsBlank(storeProfileId) || value.empty() || !dmDatabase) return false;
  // Unlike the scan lookup this does not join menus, so a value held by a hidden menu still counts
  // as taken.
  return FirstMenuId(
      "SELECT menu_id FROM menu_barcodes WHERE store_profile_id = :store_profile_id   AND barcode_value = "
      ":barcode_value   AND is_deleted = 0   AND menu_id <> :exclude_menu_id LIMIT 1",
      storeProfileId, value, &excludeMenuId, menuId);
}

// Inserts or updates by BarcodeId and writes the id, normalized value and timestamps back into
// info, so the caller holds what was stored.
void TMenuBarcodeRepository::Save(TMenuBarcodeInfo& info) {
  const std::string now = TAppClock::NowIso();
  if (IsBlank(info.BarcodeId)) info.BarcodeId = TAppId::NewId();
  info.BarcodeValue = NormalizeBarcodeValue(info.BarcodeValue);
  if (info.CreatedAt.empty()) info.CreatedAt = now;
  info.UpdatedAt = now;
  // The check ignores is_deleted, so a soft-deleted row with this id is updated rather than
  // inserted again, and it becomes live once more if info.IsDeleted is false.
  const bool exists = TAppDbUtils::ScalarInt("SELECT 1 FROM menu_barcodes WHERE barcode_id = :barcode_id LIMIT 1",
                                             [&](TSqlQuery& q) {
                                               q.ParamByName("barcode_id").SetAsString(info.BarcodeId);
                                             }) != 0;
  const char* sql = exists
                        ? "UPDATE menu_barcodes SET   store_profile_id = :store_profile_id,   menu_id = :menu_id,   "
                          "barcode_value = :barcode_value,   barcode_kind = :barcode_kind,   is_deleted = "
                          ":is_deleted,   updated_at = :updated_at WHERE barcode_id = :barcode_id"
                        : "INSERT INTO menu_barcodes (  barcode_id, store_profile_id, menu_id, barcode_value, "
                          "barcode_kind,   is_deleted, created_at, updated_at) VALUES (  :barcode_id, "
                          ":store_profile_id, :menu_id, :barcode_value, :barcode_kind,   :is_deleted, :created_at, "
                          ":updated_at)";
  TAppDbUtils::ExecBound(sql, [&](TSqlQuery& q) {
    q.ParamByName("barcode_id").SetAsString(info.BarcodeId);
    q.ParamByName("store_profile_id").SetAsString(info.StoreProfileId);
    q.ParamByName("menu_id").SetAsString(info.MenuId);
    q.ParamByName("barcode_value").SetAsString(info.BarcodeValue);
    q.ParamByName("barcode_kind").SetAsString(MenuBarcodeKindToText(info.BarcodeKind));
    q.ParamByName("is_deleted").SetAsInteger(info.IsDeleted ? 1 : 0);
    q.ParamByName("updated_at").SetAsString(info.UpdatedAt);
    // The UPDATE has no created_at parameter, so the stored creation time survives every later
    // save.
    if (!exists) q.ParamByName("created_at").SetAsString(info.CreatedAt);
  });
}

void TMenuBarcodeRepository::SoftDeleteMenuExcept(const std::string& menuId,
                                                  const std::vector<std::string>& keepIds) {
  // A blank menu id changes nothing.
  if (IsBlank(menuId)) return;
  // The kept ids travel as one bound JSON array, never pasted into the SQL.
  nlohmann::json keep = nlohmann::json::array();
  // If no id remains the array is "[]", NOT IN holds for every row, and all live barcodes of the
  // menu are marked deleted. With live rows a and b and a keep list of a, only b is marked.
  for (const auto& id : keepIds)
    if (!IsBlank(id)) keep.push_back(TrimText(id));
  TAppDbUtils::ExecBound(
      "UPDATE menu_barcodes SET is_deleted = 1, updated_at = :updated_at WHERE menu_id = :menu_id AND is_deleted = "
      "0   AND barcode_id NOT IN (SELECT value FROM json_each(:ids))",
      [&](TSqlQuery& q) {
        // Rows that were already deleted fall outside the WHERE clause and keep their earlier
        // updated_at.
        q.ParamByName("updated_at").SetAsString(TAppClock::NowIso());
        q.ParamByName("menu_id").SetAsString(menuId);
        q.ParamByName("ids").SetAsString(keep.dump());
      });
}

}  // namespace varnel
