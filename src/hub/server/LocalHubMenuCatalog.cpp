#include "hub/server/LocalHubMenuCatalog.h"

#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/MenuItemStyle.h"
#include "core/RowJson.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CatalogRowFields.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

using namespace row_json;
using namespace catalog_rows;

// Each row as the merger writes it back, so that a sub's own document of
// what it merged equals the main's.
constexpr TRowJsonField kMenuHeadFields[] = {
    {"posUid", "menu_id", kText},
    {"categoryPosUid", "category_id", kTextOrNull},
};
constexpr TRowJsonField kMenuPriceKindFields[] = {
    {"isOpenPrice", "is_open_price", kFlag},
};
constexpr TRowJsonField kLinkFields[] = {
    {"posUid", "menu_option_group_id", kText},
    {"menuPosUid", "menu_id", kText},
    {"optionGroupPosUid", "option_group_id", kText},
};

// A row's own posUid, the first of its members.
ojson Keyed(const TSqlQuery& q, const char* column) {
  ojson o;
  o["posUid"] = FieldText(q, column);
  return o;
}

std::string ColumnText(const TSqlQuery& q, const char* column) {
  const int i = q.FieldIndex(column);
  return i < 0 ? std::string() : SqlValueAsString(q.FieldValue(i));
}

// A colour as the merger stores it: normalised, or none.
ojson Colour(const TSqlQuery& q, const char* column) {
  const std::string c = NormalizeHexColor(ColumnText(q, column));
  return TrimText(c).empty() ? ojson(nullptr) : ojson(c);
}

ojson MenuJson(const TSqlQuery& q) {
  ojson o;
  PutRowFields(o, q, kMenuHeadFields);
  PutRowFields(o, q, kMenuNameFields);
  PutRowFields(o, q, kMenuPriceKindFields);
  const std::string tax = ColumnText(q, "tax_treatment");
  o["hasExplicitTaxTreatment"] = !TrimText(tax).empty();
  o["taxTreatment"] = TrimText(tax).empty() ? ojson(nullptr) : ojson(tax);
  // The merger stores a blank kind as "none".
  const std::string kind = ColumnText(q, "auto_discount_kind");
  o["autoDiscountKind"] = TrimText(kind).empty() ? std::string("none") : kind;
  PutRowFields(o, q, kMenuDiscountAndFlagFields);
  o["buttonColor"] = Colour(q, "button_color");
  o["fontColor"] = Colour(q, "font_color");
  return o;
}

class TRowCount {
 public:
  void Add() {
    if (++rows_ > TLocalHubMenuCatalog::kMaxRows)
      throw std::runtime_error(
          FormatSafe("the catalog holds more than %d rows", {static_cast<int64_t>(TLocalHubMenuCatalog::kMaxRows)}));
  }

 private:
  size_t rows_ = 0;
};

THubCatalogNewQuery UiDatabase() {
  return [](const std::string& sql) { return dmDatabase->NewQuery(sql); };
}

}  // namespace

nlohmann::ordered_json TLocalHubMenuCatalog::Document(const std::string& storeId, const THubCatalogNewQuery& given) {
  const THubCatalogNewQuery newQuery = given ? given : UiDatabase();
  TRowCount count;
  ojson categories = ojson::array(), groups = ojson::array(), menus = ojson::array(), links = ojson::array();
  auto each = [&](const std::string& sql, const std::string& bound, const std::function<void(TSqlQuery&)>& row) {
    auto q = newQuery(sql);
    q->ParamByName("s").SetAsString(bound);
    for (q->Open(); !q->Eof(); q->Next()) {
      count.Add();
      row(*q);
    }
    q->Close();
  };
  each("SELECT * FROM menu_categories WHERE store_profile_id = :s ORDER BY category_id", storeId, [&](TSqlQuery& q) {
    ojson o = Keyed(q, "category_id");
    PutRowFields(o, q, kCategoryFields);
    categories.push_back(std::move(o));
  });
  each("SELECT * FROM option_groups WHERE store_profile_id = :s ORDER BY option_group_id", storeId,
       [&](TSqlQuery& q) {
         ojson o = Keyed(q, "option_group_id");
         PutRowFields(o, q, kOptionGroupFields);
         o["items"] = ojson::array();
         groups.push_back(std::move(o));
       });
  for (ojson& group : groups)
    each("SELECT * FROM option_items WHERE option_group_id = :s ORDER BY option_item_id",
         group["posUid"].get<std::string>(), [&](TSqlQuery& q) {
           ojson o;
           PutRowFields(o, q, kOptionItemFields);
           group["items"].push_back(std::move(o));
         });
  each("SELECT * FROM menus WHERE store_profile_id = :s ORDER BY menu_id", storeId,
       [&](TSqlQuery& q) { menus.push_back(MenuJson(q)); });
  each("SELECT l.* FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id WHERE m.store_profile_id = :s "
       "ORDER BY l.menu_option_group_id",
       storeId, [&](TSqlQuery& q) {
         ojson o;
         PutRowFields(o, q, kLinkFields);
         PutRowFields(o, q, kLinkOverrideFields);
         links.push_back(std::move(o));
       });
  return ojson{{"categories", std::move(categories)},
               {"optionGroups", std::move(groups)},
               {"menus", std::move(menus)},
               {"menuOptionGroups", std::move(links)}};
}

std::string TLocalHubMenuCatalog::Etag(const nlohmann::ordered_json& document) {
  return "\"" + Sha256Hex(document.dump()) + "\"";
}

nlohmann::ordered_json TLocalHubMenuCatalog::Answer(const std::string& heldEtag, int& status) {
  const uint64_t start = GetTickCount64();
  ojson document;
  std::string text;
  try {
    document = Document(TStoreContextService::GetStoreId());
    text = document.dump();
    if (text.size() > kMaxBytes) throw std::runtime_error("the catalog is larger than the hub serves");
  } catch (const std::exception& e) {
    LogDeviceLine("LocalHub.MenuCatalog refused", std::string("LocalHub.MenuCatalog refused: ") + e.what());
    status = 500;
    return ojson{{"ok", false}, {"err", "catalog_too_large"}};
  }
  const std::string etag = "\"" + Sha256Hex(text) + "\"";
  status = 200;
  if (!heldEtag.empty() && heldEtag == etag) {
    LogDeviceElapsed("LocalHub.MenuCatalog unchanged", "LocalHub.MenuCatalog unchanged", start);
    return ojson{{"ok", true}, {"unchanged", true}, {"etag", etag}};
  }
  ojson answer{{"ok", true}, {"etag", etag}};
  for (auto& [key, value] : document.items()) answer[key] = std::move(value);
  LogDeviceElapsed("LocalHub.MenuCatalog sent",
                   FormatSafe("LocalHub.MenuCatalog bytes=%d", {static_cast<int64_t>(text.size())}), start);
  return answer;
}

// ---- the judge -------------------------------------------------------------------

TMenuCatalogJudge::TMenuCatalogJudge(std::string storeId, THubCatalogNewQuery newQuery)
    : storeId_(std::move(storeId)), newQuery_(newQuery ? std::move(newQuery) : UiDatabase()) {}

void TMenuCatalogJudge::Load() {
  if (loaded_) return;
  loaded_ = true;
  // What the sales screen offers: not hidden (a deleted menu is hidden too),
  // outside any closed category, and not sold out.
  auto menus = newQuery_(
      "SELECT m.menu_id, m.base_price, IFNULL(m.is_open_price, 0), m.name FROM menus m LEFT JOIN menu_categories c ON "
      "c.category_id = m.category_id WHERE m.store_profile_id = :s AND IFNULL(m.is_hidden, 0) = 0 AND "
      "IFNULL(m.is_deleted, 0) = 0 AND IFNULL(m.is_sold_out, 0) = 0 AND (c.category_id IS NULL OR "
      "(IFNULL(c.is_deleted, 0) = 0 AND IFNULL(c.is_active, 0) = 1))");
  menus->ParamByName("s").SetAsString(storeId_);
  for (menus->Open(); !menus->Eof(); menus->Next()) {
    TMenu& m = menus_[menus->Field(0).AsString()];
    m.Sold = true;
    m.Price = menus->Field(1).AsLargeInt();
    m.OpenPrice = menus->Field(2).AsLargeInt() != 0;
    m.Name = menus->Field(3).AsString();
  }
  menus->Close();
  auto options = newQuery_(
      "SELECT i.option_item_id, i.option_group_id, i.price_delta FROM option_items i JOIN option_groups g ON "
      "g.option_group_id = i.option_group_id WHERE g.store_profile_id = :s AND IFNULL(i.is_deleted, 0) = 0 AND "
      "IFNULL(g.is_deleted, 0) = 0");
  options->ParamByName("s").SetAsString(storeId_);
  for (options->Open(); !options->Eof(); options->Next()) {
    TOption& o = options_[options->Field(0).AsString()];
    o.Offered = true;
    o.GroupId = options->Field(1).AsString();
    o.PriceDelta = options->Field(2).AsLargeInt();
  }
  options->Close();
}

const TMenuCatalogJudge::TMenu& TMenuCatalogJudge::Menu(const std::string& menuId) {
  Load();
  auto it = menus_.find(menuId);
  return it == menus_.end() ? notSold_ : it->second;
}

const TMenuCatalogJudge::TOption& TMenuCatalogJudge::Option(const std::string& optionItemId) {
  Load();
  auto it = options_.find(optionItemId);
  return it == options_.end() ? notOffered_ : it->second;
}

TMenuLineVerdict TMenuCatalogJudge::Judge(const std::string& menuId, int64_t unitPrice,
                                          const std::vector<TCartLineOption>& options) {
  const TMenu& menu = Menu(menuId);
  if (!menu.Sold) return TMenuLineVerdict::MenuNotSold;
  // A price typed at the sale is the cashier's.
  if (!menu.OpenPrice && unitPrice != menu.Price) return TMenuLineVerdict::PriceChanged;
  for (const TCartLineOption& o : options) {
    const TOption& known = Option(o.OptionItemId);
    if (!known.Offered || known.GroupId != o.OptionGroupId || known.PriceDelta != o.PriceDelta)
      return TMenuLineVerdict::OptionChanged;
  }
  return TMenuLineVerdict::Sold;
}

}  // namespace varnel
