#include "channels/DeliveryMenuNormalizer.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/JsonInput.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "menu/MenuCatalogCsvFiles.h"
#include "menu/MenuCatalogExportService.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using namespace menu_csv;

class EBadPayload : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A text member, or a whole number as its digits; anything else is empty.
std::string TextOf(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return {};
  if (it->is_string()) return TrimText(it->get<std::string>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return {};
}

int64_t WholeOf(const json& o, const char* key, int64_t fallback, const char* what) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  // A number beyond 64 signed bits is refused, not wrapped.
  if (!it->is_number_integer() ||
      (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
    throw EBadPayload(std::string("Invalid ") + what + " in delivery menu JSON");
  return it->get<int64_t>();
}

bool FlagOf(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

const json& ArrayOf(const json& root, const char* key) {
  static const json empty = json::array();
  const auto it = root.find(key);
  if (it == root.end() || it->is_null()) return empty;
  if (!it->is_array()) throw EBadPayload(std::string("Invalid ") + key + " in delivery menu JSON");
  return *it;
}

std::string BoolCell(bool v) { return v ? "true" : "false"; }

std::string PriceCell(const json& o, const char* what, int32_t digits) {
  const int64_t price = WholeOf(o, "price", 0, what);
  if (price < 0) throw EBadPayload(std::string("Invalid ") + what + " in delivery menu JSON");
  std::string text;
  FormatMinorAmountText(digits, text, price);
  return text;
}

TMenuCatalogCsvRowRef Ref(const char* file, size_t index) { return {file, static_cast<int32_t>(index) + 2}; }

void Build(const json& root, TMenuCatalogImportPackage& package, std::string& storeName, int32_t minorUnit,
           const std::string& currencyCode, const std::string& storeProfileId) {
  storeName = TextOf(root, "store_name");
  auto& m = package.Manifest;
  m.FormatVersion = 1;
  m.ExportedAt = TextOf(root, "captured_at");
  if (m.ExportedAt.empty()) m.ExportedAt = TAppClock::NowIso();
  m.StoreProfileId = IsBlank(storeProfileId) ? TStoreContextService::GetStoreId() : TrimText(storeProfileId);
  m.StoreName = TrimText(TStoreContextService::GetStoreInfo().StoreName);
  if (m.StoreName.empty()) m.StoreName = m.StoreProfileId;
  m.CurrencyCode = IsBlank(currencyCode) ? TStoreContextService::GetCurrencyCode() : TrimText(currencyCode);
  m.CurrencyMinorUnit = minorUnit < 0 ? TStoreContextService::GetCurrencyMinorUnit() : minorUnit;
  m.CurrencyDisplayDecimals = minorUnit < 0 ? TStoreContextService::GetCurrencyDisplayDecimals() : minorUnit;
  m.ImportModeHint = kDeliveryImportModeHint;
  const int32_t digits = m.CurrencyMinorUnit;

  std::map<std::string, std::string> categoryCodes, menuCodes, groupCodes;
  std::set<std::string> usedCategories, usedMenus, usedGroups;
  std::map<std::string, std::set<std::string>> usedItems;  // per group code

  const json& categories = ArrayOf(root, "categories");
  for (size_t i = 0; i < categories.size(); ++i) {
    const json& c = categories[i];
    if (!c.is_object()) throw EBadPayload("Invalid category in delivery menu JSON");
    const std::string name = TextOf(c, "name");
    TMenuCatalogImportCategoryRow row;
    row.Row = Ref(kCategoriesFile, i);
    row.CategoryCode = TMenuCatalogExportService::MakeUniqueCode("", name, usedCategories, "CAT");
    row.Name = name;
    row.SortOrder = std::to_string(WholeOf(c, "sort_order", static_cast<int64_t>(i + 1), "category sort order"));
    row.IsActive = "true";
    const std::string id = TextOf(c, "id");
    if (!id.empty()) categoryCodes[id] = row.CategoryCode;
    package.CategoryRows.push_back(std::move(row));
  }

  const json& groups = ArrayOf(root, "option_groups");
  for (size_t i = 0; i < groups.size(); ++i) {
    const json& g = groups[i];
    if (!g.is_object()) throw EBadPayload("Invalid option group in delivery menu JSON");
    const std::string name = TextOf(g, "name");
    const int64_t minSelect = WholeOf(g, "min_select", 0, "option group selection");
    const int64_t maxSelect = WholeOf(g, "max_select", 1, "option group selection");
    TMenuCatalogImportOptionGroupRow row;
    row.Row = Ref(kOptionGroupsFile, i);
    row.GroupCode = TMenuCatalogExportService::MakeUniqueCode("", name, usedGroups, "GRP");
    row.Name = name;
    row.SelectionType = maxSelect > 1 ? "multiple" : "single";
    row.MinSelectCount = std::to_string(minSelect);
    row.MaxSelectCount = std::to_string(maxSelect);
    row.AllowDuplicate = "false";
    row.SortOrder = std::to_string(WholeOf(g, "sort_order", static_cast<int64_t>(i + 1), "option group sort order"));
    row.IsActive = "true";
    const std::string id = TextOf(g, "id");
    if (!id.empty()) groupCodes[id] = row.GroupCode;
    package.OptionGroupRows.push_back(std::move(row));
  }

  const json& items = ArrayOf(root, "option_items");
  for (size_t i = 0; i < items.size(); ++i) {
    const json& it = items[i];
    if (!it.is_object()) throw EBadPayload("Invalid option item in delivery menu JSON");
    const auto group = groupCodes.find(TextOf(it, "group_id"));
    if (group == groupCodes.end()) continue;  // an item of a group the menu does not list
    const std::string name = TextOf(it, "name");
    TMenuCatalogImportOptionItemRow row;
    row.Row = Ref(kOptionItemsFile, package.OptionItemRows.size());
    row.GroupCode = group->second;
    row.ItemCode = TMenuCatalogExportService::MakeUniqueCode("", name, usedItems[group->second], "OPT");
    row.Name = name;
    row.PriceDelta = PriceCell(it, "option price", digits);
    row.IsDefault = "false";
    row.IsHidden = BoolCell(FlagOf(it, "is_sold_out"));
    row.SortOrder = std::to_string(WholeOf(it, "sort_order", static_cast<int64_t>(i + 1), "option sort order"));
    package.OptionItemRows.push_back(std::move(row));
  }

  const json& menus = ArrayOf(root, "menus");
  for (size_t i = 0; i < menus.size(); ++i) {
    const json& mm = menus[i];
    if (!mm.is_object()) throw EBadPayload("Invalid menu in delivery menu JSON");
    const std::string name = TextOf(mm, "name");
    TMenuCatalogImportMenuRow row;
    row.Row = Ref(kMenusFile, i);
    row.MenuCode = TMenuCatalogExportService::MakeUniqueCode("", name, usedMenus, "MENU");
    row.Name = name;
    const auto category = categoryCodes.find(TextOf(mm, "category_id"));
    row.CategoryCode = category == categoryCodes.end() ? std::string() : category->second;
    row.BasePrice = PriceCell(mm, "menu price", digits);
    row.Description = TextOf(mm, "description");
    row.SortOrder = std::to_string(WholeOf(mm, "sort_order", static_cast<int64_t>(i + 1), "menu sort order"));
    row.IsSoldOut = BoolCell(FlagOf(mm, "is_sold_out"));
    row.IsOpenPrice = "false";
    row.IsHidden = "false";
    row.IsRecommended = "false";
    row.AutoDiscountKind = "none";
    row.AutoDiscountValue = "0";
    row.AutoDiscountMinQuantity = "0";
    row.ImageUrl = TextOf(mm, "image_url");
    const std::string id = TextOf(mm, "id");
    if (!id.empty()) menuCodes[id] = row.MenuCode;
    package.MenuRows.push_back(std::move(row));
  }

  const json& links = ArrayOf(root, "menu_option_links");
  for (size_t i = 0; i < links.size(); ++i) {
    const json& l = links[i];
    if (!l.is_object()) throw EBadPayload("Invalid menu option link in delivery menu JSON");
    const auto menu = menuCodes.find(TextOf(l, "menu_id"));
    const auto group = groupCodes.find(TextOf(l, "group_id"));
    if (menu == menuCodes.end() || group == groupCodes.end()) continue;
    TMenuCatalogImportMenuOptionLinkRow row;
    row.Row = Ref(kLinksFile, package.LinkRows.size());
    row.MenuCode = menu->second;
    row.GroupCode = group->second;
    row.LinkSortOrder = std::to_string(WholeOf(l, "sort_order", static_cast<int64_t>(i + 1), "link sort order"));
    package.LinkRows.push_back(std::move(row));
  }
}

}  // namespace

std::vector<TDeliveryStoreInfo> ParseDeliveryStoreList(const std::string& payloadJson) {
  std::vector<TDeliveryStoreInfo> stores;
  json root;
  std::string error;
  if (!TryParseJsonInput(payloadJson, root, error, {kMaxDeliveryPayloadBytes, 64}) || !root.is_object())
    return stores;
  const auto list = root.find("stores");
  if (list == root.end() || !list->is_array()) return stores;
  for (const json& s : *list) {
    if (!s.is_object()) continue;
    TDeliveryStoreInfo info{TextOf(s, "store_id"), TextOf(s, "store_name"), TextOf(s, "owner_id")};
    if (info.store_id.empty()) continue;
    if (info.store_name.empty()) info.store_name = info.store_id;
    stores.push_back(std::move(info));
  }
  return stores;
}

bool NormalizeDeliveryMenuJson(const std::string& payloadJson, TMenuCatalogImportPackage& package,
                               std::string& storeName, int32_t minorUnit, const std::string& currencyCode,
                               const std::string& storeProfileId, std::string& errorText) {
  package = TMenuCatalogImportPackage();
  storeName.clear();
  errorText.clear();
  if (IsBlank(payloadJson)) {
    errorText = "Empty delivery menu JSON";
    return false;
  }
  if (payloadJson.size() > kMaxDeliveryPayloadBytes) {
    errorText = "Delivery menu JSON is too large";
    return false;
  }
  json root;
  std::string error;
  if (!TryParseJsonInput(payloadJson, root, error, {kMaxDeliveryPayloadBytes, 64}) || !root.is_object()) {
    errorText = "Invalid delivery menu JSON";
    return false;
  }
  try {
    Build(root, package, storeName, minorUnit, currencyCode, storeProfileId);
  } catch (const EBadPayload& e) {
    package = TMenuCatalogImportPackage();
    errorText = e.what();
    return false;
  }
  if (package.MenuRows.empty()) {
    package = TMenuCatalogImportPackage();
    errorText = "The delivery menu lists no menus";
    return false;
  }
  return true;
}

}  // namespace varnel
