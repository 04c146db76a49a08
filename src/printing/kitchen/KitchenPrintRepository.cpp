/*
 * Reads a menu's kitchen route and reads and writes the per-line route snapshots of an order.
 * TKitchenPrintService asks GetMenuRoute for new tickets and GetSnapshotProfile first for voids.
 * Rows are written by InsertSnapshot, after a direct print or through the print pool's writer
 * interface.
 */
#include "printing/kitchen/KitchenPrintRepository.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

bool TKitchenPrintRepository::GetMenuRoute(const std::string& menuId, std::string& mode, std::string& profileCode) {
  // Set before the query, so the defaults hold even when no menu row is found.
  mode = "legacy";
  profileCode.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT kitchen_route_mode, kitchen_printer_profile_code FROM menus WHERE menu_id = :id");
  q->ParamByName("id").SetAsString(menuId);
  q->Open();
  if (q->Eof()) return false;
  const std::string stored = TrimText(FieldText(*q, "kitchen_route_mode"));
  // A stored " Profile " is read as "profile"; an empty value keeps "legacy".
  if (!stored.empty()) mode = LowerAscii(stored);
  profileCode = TrimText(FieldText(*q, "kitchen_printer_profile_code"));
  return true;
}

bool TKitchenPrintRepository::GetSnapshotProfile(const std::string& orderId, const std::string& lineKey,
                                                 std::string& profileCode) {
  profileCode.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT profile_code FROM kitchen_route_snapshots WHERE order_id = :oid AND line_key = :key");
  q->ParamByName("oid").SetAsString(orderId);
  q->ParamByName("key").SetAsString(lineKey);
  q->Open();
  if (q->Eof()) return false;
  // Returned as stored, without trimming; ResolveRoute checks it for blank.
  profileCode = FieldText(*q, "profile_code");
  return true;
}

bool TKitchenPrintRepository::HasSnapshots(const std::string& orderId) {
  if (IsBlank(orderId)) return false;
  auto q = dmDatabase->NewQuery("SELECT 1 FROM kitchen_route_snapshots WHERE order_id = :oid LIMIT 1");
  q->ParamByName("oid").SetAsString(orderId);
  q->Open();
  return !q->Eof();
}

void TKitchenPrintRepository::InsertSnapshot(const std::string& orderId, const std::string& lineKey,
                                             const std::string& profileCode) {
  if (IsBlank(orderId) || IsBlank(lineKey) || IsBlank(profileCode)) return;
  DbWrite([&] {
    // OR IGNORE leaves a row that already has the key untouched, so printing a line again does not
    // move its later void to another printer.
    TAppDbUtils::ExecBound(
        "INSERT OR IGNORE INTO kitchen_route_snapshots (order_id, line_key, profile_code) VALUES (:oid, :key, :code)",
        [&](TSqlQuery& q) {
          q.ParamByName("oid").SetAsString(orderId);
          q.ParamByName("key").SetAsString(lineKey);
          q.ParamByName("code").SetAsString(profileCode);
        });
  });
}

}  // namespace varnel
