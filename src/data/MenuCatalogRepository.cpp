/*
 * Reads and writes a store's menu catalog: categories, menus, option groups with their items, and
 * the links between menus and groups. Lists are built in a local vector by the row readers and
 * moved to the caller at the end, so an exception on the way leaves the caller's list empty. Each
 * save or delete runs in one DbWrite block, raises the row's change number, marks it as pending
 * for the sync and supersedes its open sync issues. Categories, menus, groups and items are
 * deleted by flag; links are removed for good, and the menu they belonged to is marked as changed
 * instead. The reads made here share the connection of dmDatabase.
 */
#include "data/MenuCatalogRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/MenuItemStyle.h"
#include "core/StrUtils.h"
#include "data/CatalogSyncIssueQuery.h"
#include "data/StoreTaxSettingsRepository.h"

namespace varnel {

namespace {

// Gives the caller a query of its own, released when the pointer goes out of scope. Several
// readers rely on this and put the query in an inner block, so that it is gone before the next one
// starts.
std::unique_ptr<TSqlQuery> Query(const std::string& sql) { return dmDatabase->NewQuery(sql); }

// Text of an optional column: empty when NULL or absent.
bool IsNullOrAbsent(const TSqlQuery& q, const char* field) {
  // A column that the result lacks has a negative index and counts as NULL. This lets one row
  // reader serve selects with different columns.
  const int i = q.FieldIndex(field);
  return i < 0 || std::holds_alternative<std::monostate>(q.FieldValue(i));
}

// Expects all columns of menu_categories. HasDefaultTaxTreatment tells a stored treatment from
// none; without one, ttTaxable is only a filler, and SaveCategory writes NULL again as long as the
// flag stays false.
TMenuCategoryInfo ReadCategoryRow(const TSqlQuery& q) {
  TMenuCategoryInfo c;
  c.CategoryId = q.FieldByName("category_id").AsString();
  c.CategoryCode = FieldText(q, "category_code");
  c.Name = q.FieldByName("name").AsString();
  c.SortOrder = q.FieldByName("sort_order").AsInteger();
  c.IsActive = FieldFlag(q, "is_active", true);
  c.HasDefaultTaxTreatment = !IsNullOrAbsent(q, "default_tax_treatment");
  c.DefaultTaxTreatment =
      c.HasDefaultTaxTreatment ? TaxTreatmentFromText(FieldText(q, "default_tax_treatment")) : TTaxTreatment::ttTaxable;
  c.KitchenPrinterProfileCode = FieldText(q, "kitchen_printer_profile_code");
  return c;
}

// The parts of a menu record that only some lists fill. A field that was not asked for keeps its
// default, which does not mean that the column is empty.
struct TMenuReadOptions {
  bool TaxDefinition = false;
  bool Sync = false;
};

// Builds a menu from a row of menus joined with its category, whose treatment must come under the
// alias category_tax_treatment. The store's tax settings are passed in, so that a list loads them
// once and not for each row.
TMenuCatalogItem ReadMenuRow(const TSqlQuery& q, const TStoreTaxSettings& settings, TMenuReadOptions opts) {
  TMenuCatalogItem m;
  m.MenuId = q.FieldByName("menu_id").AsString();
  m.MenuCode = FieldText(q, "menu_code");
  m.CategoryId = FieldText(q, "category_id");
  m.Name = q.FieldByName("name").AsString();
  m.Description = FieldText(q, "description");
  // Prices are 64-bit minor units; a 32-bit read would wrap large amounts.
  m.BasePrice = q.FieldByName("base_price").AsLargeInt();
  m.SortOrder = q.FieldByName("sort_order").AsInteger();
  m.IsSoldOut = q.FieldByName("is_sold_out").AsLargeInt() != 0;
  m.IsOpenPrice = FieldFlag(q, "is_open_price");
  m.IsHidden = FieldFlag(q, "is_hidden");
  m.IsRecommended = FieldFlag(q, "is_recommended");
  m.TrackRemainingQty = FieldFlag(q, "track_remaining_qty");
  m.HasRemainingQty = !IsNullOrAbsent(q, "remaining_qty");
  // 0 stands both for none left and for no quantity stored; HasRemainingQty tells the two apart.
  m.RemainingQty = m.HasRemainingQty ? static_cast<int32_t>(FieldInt(q, "remaining_qty")) : 0;
  m.RemainingQtyRevision = static_cast<int32_t>(FieldInt(q, "remaining_qty_revision"));
  // Kept as text, because ResolveTaxTreatment takes the menu's own text, the category's text and
  // the store's settings, while TaxTreatment holds only the menu's own choice.
  // EffectiveTaxTreatment is derived and is not written back by SaveMenu.
  const std::string ownTreatment = FieldText(q, "tax_treatment");
  m.HasTaxTreatment = !IsNullOrAbsent(q, "tax_treatment");
  m.TaxTreatment = m.HasTaxTreatment ? TaxTreatmentFromText(ownTreatment) : TTaxTreatment::ttTaxable;
  m.EffectiveTaxTreatment = ResolveTaxTreatment(ownTreatment, FieldText(q, "category_tax_treatment"), settings);
  // SaveMenu writes TaxDefinitionId. A record read without this option must get it from
  // FindMenuTaxDefinitionId before it is saved, if the stored definition is to stay.
  if (opts.TaxDefinition) m.TaxDefinitionId = FieldText(q, "tax_definition_id");
  m.AutoDiscountKind = TextToDiscountKind(FieldText(q, "auto_discount_kind"));
  m.AutoDiscountValue = FieldInt(q, "auto_discount_value");
  m.AutoDiscountMinQuantity = static_cast<int32_t>(FieldInt(q, "auto_discount_min_quantity"));
  m.AutoDiscountReason = FieldText(q, "auto_discount_reason");
  // Brought to one spelling here and again in SaveMenu, so " Legacy " and an empty mode both reach
  // the callers as "legacy".
  m.KitchenRouteMode = LowerAscii(TrimText(FieldText(q, "kitchen_route_mode")));
  if (m.KitchenRouteMode.empty()) m.KitchenRouteMode = "legacy";
  m.KitchenPrinterProfileCode = FieldText(q, "kitchen_printer_profile_code");
  m.ImagePresetKey = FieldText(q, "image_preset_key");
  m.ButtonColor = FieldText(q, "button_color");
  m.FontColor = FieldText(q, "font_color");
  m.ImageCustomFile = FieldText(q, "image_custom_file");
  // The issue columns exist only in the select of ListManagementMenus, which joins the sync
  // issues.
  if (opts.Sync) {
    m.SyncStatus = FieldText(q, "sync_status");
    m.IssueErrorCode = FieldText(q, "issue_error_code");
    m.IssueErrorMessage = FieldText(q, "issue_error_message");
  }
  return m;
}

// Leaves Items unfilled: they are in another table, and each caller that needs them loads them
// after its own query is closed. The select must give the group's columns under their own names,
// which is why ListMenuOptionGroups renames the link's columns.
TOptionGroupInfo ReadGroupRow(const TSqlQuery& q) {
  TOptionGroupInfo g;
  g.OptionGroupId = q.FieldByName("option_group_id").AsString();
  g.StoreProfileId = FieldText(q, "store_profile_id");
  g.GroupCode = FieldText(q, "group_code");
  g.Name = q.FieldByName("name").AsString();
  g.SelectionType = TMenuCatalogRepository::SelectionTypeFromText(FieldText(q, "selection_type"));
  g.MinSelectCount = static_cast<int32_t>(FieldInt(q, "min_select_count"));
  g.MaxSelectCount = static_cast<int32_t>(FieldInt(q, "max_select_count"));
  g.AllowDuplicate = FieldFlag(q, "allow_duplicate");
  g.SortOrder = static_cast<int32_t>(FieldInt(q, "sort_order"));
  g.IsActive = FieldFlag(q, "is_active");
  return g;
}

// Called before the menu query is made, so the two reads do not overlap.
TStoreTaxSettings LoadTaxSettings(const std::string& storeProfileId) {
  TStoreTaxSettings settings;
  TStoreTaxSettingsRepository().Load(storeProfileId, settings);
  return settings;
}

// The three category lists differ only in activeOnly; deleted categories are left out in either
// case.
void ListCategories(const std::string& storeProfileId, bool activeOnly, std::vector<TMenuCategoryInfo>& out) {
  out.clear();
  std::vector<TMenuCategoryInfo> rows;
  auto q = Query(std::string("SELECT * FROM menu_categories WHERE store_profile_id = :store_profile_id AND ") +
                 (activeOnly ? "is_active = 1 AND " : "") + "is_deleted = 0 ORDER BY sort_order, name");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadCategoryRow(*q));
  q->Close();
  // Handed over only when every row was read; an error before this point leaves out empty and not
  // half filled.
  out = std::move(rows);
}

// Inactive groups are listed too, since only is_deleted is tested. includeHidden is about the
// items of a group and not about the group itself.
void ListGroups(const std::string& storeProfileId, bool includeHidden, std::vector<TOptionGroupInfo>& out) {
  out.clear();
  std::vector<TOptionGroupInfo> rows;
  {
    auto q = Query(
        "SELECT * FROM option_groups WHERE store_profile_id = :store_profile_id AND is_deleted = 0 ORDER BY "
        "sort_order, name");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadGroupRow(*q));
    q->Close();
  }
  // One more query per group, run after the group query has been closed and released by the block
  // above.
  for (TOptionGroupInfo& g : rows) g.Items = TMenuCatalogRepository::ListOptionItems(g.OptionGroupId, includeHidden);
  out = std::move(rows);
}

// The LEFT JOIN keeps menus that have no category or whose category row is gone; their category
// treatment is then NULL. Callers append their WHERE directly, so the blank at the end is needed.
constexpr const char* kMenuWithCategory =
    "SELECT m.*, c.default_tax_treatment AS category_tax_treatment FROM menus m LEFT JOIN menu_categories c ON "
    "c.category_id = m.category_id ";

}  // namespace

std::shared_ptr<IMenuCatalogRepository> TMenuCatalogRepository::Create() {
  return std::make_shared<TMenuCatalogRepository>();
}

// The text stored in selection_type; SelectionTypeFromText reads it back, so the two must change
// together.
std::string TMenuCatalogRepository::SelectionTypeToText(TOptionSelectionType type) {
  return type == TOptionSelectionType::ostMultiple ? "multiple" : "single";
}

// Any text not matched as "multiple", an empty one included, reads as single.
TOptionSelectionType TMenuCatalogRepository::SelectionTypeFromText(const std::string& text) {
  return SameTextAscii(text, "multiple") ? TOptionSelectionType::ostMultiple : TOptionSelectionType::ostSingle;
}

// Counts hidden and deleted menus as well, so the result can be above 0 while ListManagementMenus
// gives an empty list.
int32_t TMenuCatalogRepository::CountMenus(const std::string& storeProfileId) {
  auto q = Query("SELECT COUNT(*) AS cnt FROM menus WHERE store_profile_id = :store_profile_id");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->Open();
  int32_t count = q->Eof() ? 0 : q->FieldByName("cnt").AsInteger();
  q->Close();
  return count;
}

void TMenuCatalogRepository::ListActiveCategories(const std::string& storeProfileId,
                                                  std::vector<TMenuCategoryInfo>& out) {
  ListCategories(storeProfileId, true, out);
}

// Inactive categories are included, deleted ones are not.
void TMenuCatalogRepository::ListAllCategories(const std::string& storeProfileId,
                                               std::vector<TMenuCategoryInfo>& out) {
  ListCategories(storeProfileId, false, out);
}

// Runs the same query as ListAllCategories.
void TMenuCatalogRepository::ListManagementCategories(const std::string& storeProfileId,
                                                      std::vector<TMenuCategoryInfo>& out) {
  ListCategories(storeProfileId, false, out);
}

// The menus that can be offered for sale. A menu without a category is kept, while one whose
// category is deleted or inactive is dropped, although its own row is unchanged. Sold-out menus
// stay in the list, with IsSoldOut set.
void TMenuCatalogRepository::ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) {
  out.clear();
  const TStoreTaxSettings settings = LoadTaxSettings(storeProfileId);
  std::vector<TMenuCatalogItem> rows;
  // A deleted menu is also hidden, so testing is_hidden is enough.
  auto q = Query(std::string(kMenuWithCategory) +
                 "WHERE m.store_profile_id = :store_profile_id AND m.is_hidden = 0 AND (c.category_id IS NULL OR "
                 "(IFNULL(c.is_deleted, 0) = 0 AND IFNULL(c.is_active, 0) = 1)) ORDER BY m.sort_order, m.name");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  // Reads the tax definition, which the other menu lists do not, and leaves the sync fields out.
  for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadMenuRow(*q, settings, {true, false}));
  q->Close();
  out = std::move(rows);
}

// The menus for editing, hidden ones included, each with its newest open sync issue. Category
// state plays no part, so a menu that ListSaleMenus drops because of its category can still be
// found here.
void TMenuCatalogRepository::ListManagementMenus(const std::string& storeProfileId,
                                                 std::vector<TMenuCatalogItem>& out) {
  out.clear();
  const TStoreTaxSettings settings = LoadTaxSettings(storeProfileId);
  std::vector<TMenuCatalogItem> rows;
  // The subquery picks one issue at most, so a menu with three open issues still gives one row. An
  // issue must carry the menu's current change number: one raised for change 4 is no longer shown
  // once the menu is at 5, and NULL counts as 0 on both sides.
  auto q = Query(
      "SELECT m.*, c.default_tax_treatment AS category_tax_treatment, i.error_code AS issue_error_code, "
      "i.error_message AS issue_error_message FROM menus m LEFT JOIN menu_categories c ON c.category_id = "
      "m.category_id LEFT JOIN catalog_sync_issues i ON i.issue_id = (SELECT x.issue_id FROM catalog_sync_issues x "
      "WHERE x.store_profile_id = :store_profile_id AND x.local_id = m.menu_id AND x.entity_type IN ('menu', "
      "'menus') AND x.status = 'open' AND IFNULL(x.local_change_seq, 0) = IFNULL(m.local_change_seq, 0) ORDER BY "
      "x.updated_at DESC, x.issue_id DESC LIMIT 1) WHERE m.store_profile_id = :store_profile_id AND "
      "IFNULL(m.is_deleted, 0) = 0 ORDER BY c.sort_order, m.sort_order, m.name");
  // The name stands twice in the SQL, in the subquery and in the outer condition, and is bound
  // once for both.
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadMenuRow(*q, settings, {false, true}));
  q->Close();
  out = std::move(rows);
}

// The same list as for management: hidden menus are in it, deleted ones are not.
void TMenuCatalogRepository::ListAllMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) {
  ListManagementMenus(storeProfileId, out);
}

// The items of one group that are not deleted, in display order. The group itself is not looked
// at, so an unknown or deleted one causes no error here and an unknown one simply gives an empty
// list.
std::vector<TOptionItemInfo> TMenuCatalogRepository::ListOptionItems(const std::string& optionGroupId,
                                                                     bool includeHidden) {
  std::vector<TOptionItemInfo> items;
  auto q = Query(std::string("SELECT * FROM option_items WHERE option_group_id = :option_group_id AND is_deleted = 0") +
                 (includeHidden ? "" : " AND is_hidden = 0") + " ORDER BY sort_order, name");
  q->ParamByName("option_group_id").SetAsString(optionGroupId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TOptionItemInfo it;
    it.OptionItemId = q->FieldByName("option_item_id").AsString();
    it.OptionGroupId = q->FieldByName("option_group_id").AsString();
    it.ItemCode = FieldText(*q, "item_code");
    it.Name = q->FieldByName("name").AsString();
    // Read as 64 bits, like the base price, because both are amounts in minor units.
    it.PriceDelta = q->FieldByName("price_delta").AsLargeInt();
    it.IsDefault = FieldFlag(*q, "is_default");
    it.IsHidden = FieldFlag(*q, "is_hidden");
    it.SortOrder = static_cast<int32_t>(FieldInt(*q, "sort_order"));
    items.push_back(std::move(it));
  }
  q->Close();
  return items;
}

// Leaves hidden items out, but still lists a group that has no visible item. Such a record must
// not go to SaveOptionGroup, which marks items missing from the record as deleted; the lists with
// all items are the ones for editing.
void TMenuCatalogRepository::ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) {
  ListGroups(storeProfileId, false, out);
}

// Hidden items are included, so a group from this list can be changed and saved without losing
// them.
void TMenuCatalogRepository::ListOptionGroupsWithAllItems(const std::string& storeProfileId,
                                                          std::vector<TOptionGroupInfo>& out) {
  ListGroups(storeProfileId, true, out);
}

// Gives the same result as ListOptionGroupsWithAllItems.
void TMenuCatalogRepository::ListManagementOptionGroups(const std::string& storeProfileId,
                                                        std::vector<TOptionGroupInfo>& out) {
  ListGroups(storeProfileId, true, out);
}

// The groups of one menu with the values that apply there: the link's override where there is one,
// else the group's own. The Has flags keep the difference, so that SaveMenuOptionGroupLink does
// not turn a group's value into an override. Links to deleted groups are left out by the join.
void TMenuCatalogRepository::ListMenuOptionGroups(const std::string& menuId,
                                                  std::vector<TMenuOptionGroupLinkInfo>& out) {
  out.clear();
  std::vector<TMenuOptionGroupLinkInfo> rows;
  {
    auto q = Query(
        "SELECT g.*, l.menu_option_group_id AS link_id, l.menu_id AS link_menu_id, l.sort_order AS "
        "link_sort_order, l.is_required_override AS link_required, l.min_select_override AS link_min, "
        "l.max_select_override AS link_max FROM menu_option_groups l INNER JOIN option_groups g ON "
        "g.option_group_id = l.option_group_id WHERE l.menu_id = :menu_id AND g.is_deleted = 0 ORDER BY "
        "l.sort_order, g.sort_order, g.name");
    q->ParamByName("menu_id").SetAsString(menuId);
    for (q->Open(); !q->Eof(); q->Next()) {
      TMenuOptionGroupLinkInfo link;
      // Takes the g.* columns. The link's own sort_order and overrides come as link_ columns, so
      // the two sort orders cannot be confused.
      link.Group = ReadGroupRow(*q);
      link.MenuOptionGroupId = q->FieldByName("link_id").AsString();
      link.MenuId = q->FieldByName("link_menu_id").AsString();
      link.OptionGroupId = link.Group.OptionGroupId;
      link.SortOrder = q->FieldByName("link_sort_order").AsInteger();
      link.HasRequiredOverride = !q->FieldByName("link_required").IsNull();
      // Each override stands alone. With a group minimum of 1 and no override, the link is
      // required with MinSelect 1; a stored required override of 0 makes IsRequired false but
      // leaves MinSelect at 1.
      link.IsRequired = link.HasRequiredOverride ? q->FieldByName("link_required").AsLargeInt() != 0
                                                 : link.Group.MinSelectCount > 0;
      link.HasMinSelectOverride = !q->FieldByName("link_min").IsNull();
      link.MinSelect = link.HasMinSelectOverride ? q->FieldByName("link_min").AsInteger() : link.Group.MinSelectCount;
      link.HasMaxSelectOverride = !q->FieldByName("link_max").IsNull();
      link.MaxSelect = link.HasMaxSelectOverride ? q->FieldByName("link_max").AsInteger() : link.Group.MaxSelectCount;
      rows.push_back(std::move(link));
    }
    q->Close();
  }
  // Hidden items are loaded too, so callers that show the items must look at IsHidden.
  for (TMenuOptionGroupLinkInfo& link : rows) link.Group.Items = ListOptionItems(link.OptionGroupId, true);
  out = std::move(rows);
}

// All links of a store in one query, for callers that need only which group belongs to which menu,
// in what order, and whether it is required. The link's id, the Has flags, the select limits and
// the group record are not read, so these records are not meant for SaveMenuOptionGroupLink.
void TMenuCatalogRepository::ListOptionGroupLinks(const std::string& storeProfileId,
                                                  std::vector<TMenuOptionGroupLinkInfo>& out) {
  out.clear();
  std::vector<TMenuOptionGroupLinkInfo> rows;
  auto q = Query(
      "SELECT l.menu_id, l.option_group_id, l.sort_order, l.is_required_override, g.min_select_count FROM "
      "menu_option_groups l INNER JOIN option_groups g ON g.option_group_id = l.option_group_id WHERE "
      "g.store_profile_id = :store_profile_id AND g.is_deleted = 0 ORDER BY l.menu_id, l.sort_order, "
      "g.sort_order, g.name");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  // Each link is made in its place: it carries a whole group record.
  for (q->Open(); !q->Eof(); q->Next()) {
    // The reference holds only until the next emplace_back, which may move the vector's storage;
    // it is not used beyond one pass.
    TMenuOptionGroupLinkInfo& link = rows.emplace_back();
    link.MenuId = q->FieldByName("menu_id").AsString();
    link.OptionGroupId = q->FieldByName("option_group_id").AsString();
    link.SortOrder = q->FieldByName("sort_order").AsInteger();
    // The same rule as in ListMenuOptionGroups: without an override a group minimum of 2 makes the
    // link required, while an override of 0 makes it optional whatever the minimum.
    TSqlField required = q->FieldByName("is_required_override");
    link.IsRequired =
        required.IsNull() ? q->FieldByName("min_select_count").AsLargeInt() > 0 : required.AsLargeInt() != 0;
  }
  q->Close();
  out = std::move(rows);
}

// Looks for a category that is not deleted, active or not. out is reset first, so a false result
// does not leave an earlier category in it.
bool TMenuCatalogRepository::FindCategoryByCode(const std::string& storeProfileId, const std::string& code,
                                                TMenuCategoryInfo& out) {
  out = TMenuCategoryInfo();
  // SaveCategory trims the code before storing it, so the searched code must be trimmed as well to
  // match.
  const std::string trimmed = TrimText(code);
  if (trimmed.empty()) return false;
  auto q = Query(
      // The partial index's own terms, spelled out so that the search uses it.
      "SELECT * FROM menu_categories WHERE store_profile_id = :store_profile_id AND category_code = :code AND "
      "category_code IS NOT NULL AND category_code <> '' AND is_deleted = 0 LIMIT 1");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("code").SetAsString(trimmed);
  q->Open();
  bool found = !q->Eof();
  if (found) out = ReadCategoryRow(*q);
  q->Close();
  return found;
}

// Finds hidden menus too, but no deleted ones. As in FindCategoryByCode, out is reset first and a
// blank code finds nothing.
bool TMenuCatalogRepository::FindMenuByCode(const std::string& storeProfileId, const std::string& code,
                                            TMenuCatalogItem& out) {
  out = TMenuCatalogItem();
  const std::string trimmed = TrimText(code);
  if (trimmed.empty()) return false;
  // Loaded after the check for a blank code, so such a call costs no query.
  const TStoreTaxSettings settings = LoadTaxSettings(storeProfileId);
  auto q = Query(std::string(kMenuWithCategory) +
                 // The partial index's own terms, spelled out so that the search uses it.
                 "WHERE m.store_profile_id = :store_profile_id AND m.menu_code = :code AND m.menu_code IS NOT NULL "
                 "AND m.menu_code <> '' AND m.is_deleted = 0 LIMIT 1");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("code").SetAsString(trimmed);
  q->Open();
  bool found = !q->Eof();
  // Read without the tax definition and the sync fields; see ReadMenuRow for what this means when
  // the record is saved.
  if (found) out = ReadMenuRow(*q, settings, {false, false});
  q->Close();
  return found;
}

// Gives the group with all its items, the hidden ones included, so the result can be changed and
// handed to SaveOptionGroup.
bool TMenuCatalogRepository::FindOptionGroupByCode(const std::string& storeProfileId, const std::string& code,
                                                   TOptionGroupInfo& out) {
  out = TOptionGroupInfo();
  const std::string trimmed = TrimText(code);
  // Needed for the result and not only for speed: SaveOptionGroup stores a missing group code as
  // empty text, so an empty code would match some group that has none.
  if (trimmed.empty()) return false;
  bool found = false;
  {
    auto q = Query(
        "SELECT * FROM option_groups WHERE store_profile_id = :store_profile_id AND group_code = :code AND "
        "is_deleted = 0 LIMIT 1");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ParamByName("code").SetAsString(trimmed);
    q->Open();
    found = !q->Eof();
    if (found) out = ReadGroupRow(*q);
    q->Close();
  }
  // Run outside the block above, when the group query is already closed.
  if (found) out.Items = ListOptionItems(out.OptionGroupId, true);
  return found;
}

// Returns whether the menu exists, not whether it has a definition: true with an empty
// taxDefinitionId means that the menu was found without one. Hidden and deleted menus are found
// too.
bool TMenuCatalogRepository::FindMenuTaxDefinitionId(const std::string& menuId, std::string& taxDefinitionId) {
  taxDefinitionId.clear();
  if (TrimText(menuId).empty()) return false;
  auto q = Query("SELECT * FROM menus WHERE menu_id = :menu_id LIMIT 1");
  q->ParamByName("menu_id").SetAsString(menuId);
  q->Open();
  const bool found = !q->Eof();
  if (found) taxDefinitionId = FieldText(*q, "tax_definition_id");
  q->Close();
  return found;
}

// Reads the link as it is stored, without the group. Where there is no override the values are
// false and 0, not the group's: for a group minimum of 1 and no overrides IsRequired is false
// here, but true in ListMenuOptionGroups. Group is left at its default.
bool TMenuCatalogRepository::FindMenuOptionGroupLink(const std::string& menuId, const std::string& optionGroupId,
                                                     TMenuOptionGroupLinkInfo& out) {
  out = TMenuOptionGroupLinkInfo();
  if (TrimText(menuId).empty() || TrimText(optionGroupId).empty()) return false;
  auto q = Query(
      "SELECT * FROM menu_option_groups WHERE menu_id = :menu_id AND option_group_id = :option_group_id LIMIT 1");
  q->ParamByName("menu_id").SetAsString(menuId);
  q->ParamByName("option_group_id").SetAsString(optionGroupId);
  q->Open();
  bool found = !q->Eof();
  if (found) {
    out.MenuOptionGroupId = q->FieldByName("menu_option_group_id").AsString();
    out.MenuId = q->FieldByName("menu_id").AsString();
    out.OptionGroupId = q->FieldByName("option_group_id").AsString();
    out.SortOrder = q->FieldByName("sort_order").AsInteger();
    out.HasRequiredOverride = !q->FieldByName("is_required_override").IsNull();
    // The flag is tested first, so a NULL column is not read as a number.
    out.IsRequired = out.HasRequiredOverride && q->FieldByName("is_required_override").AsLargeInt() != 0;
    out.HasMinSelectOverride = !q->FieldByName("min_select_override").IsNull();
    out.MinSelect = out.HasMinSelectOverride ? q->FieldByName("min_select_override").AsInteger() : 0;
    out.HasMaxSelectOverride = !q->FieldByName("max_select_override").IsNull();
    out.MaxSelect = out.HasMaxSelectOverride ? q->FieldByName("max_select_override").AsInteger() : 0;
  }
  q->Close();
  return found;
}

// Uses a cursor of its own that ends with the call, so the list cannot be continued from here;
// ListCatalogSyncIssuePage is for that.
void TMenuCatalogRepository::ListCatalogSyncIssues(const std::string& storeProfileId,
                                                   std::vector<TCatalogSyncErrorInfo>& out) {
  out.clear();
  TCatalogSyncIssueCursor cursor;
  TCatalogSyncIssueQuery::LoadPage(storeProfileId, cursor, 0, out);
}

// The cursor belongs to the caller and carries the position from one page to the next, so the same
// object must be passed again. Neither it nor out is reset here.
void TMenuCatalogRepository::ListCatalogSyncIssuePage(const std::string& storeProfileId,
                                                      TCatalogSyncIssueCursor& cursor, int32_t limit,
                                                      std::vector<TCatalogSyncErrorInfo>& out) {
  TCatalogSyncIssueQuery::LoadPage(storeProfileId, cursor, limit, out);
}

bool TMenuCatalogRepository::HasRefusedCatalogRows(const std::string& storeProfileId) {
  return TCatalogSyncIssueQuery::HasRefusedRows(storeProfileId);
}

void TMenuCatalogRepository::ListHeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                                                  std::vector<TCatalogSyncErrorInfo>& out) {
  out.clear();
  TCatalogSyncIssueQuery::HeldLinksOfGroup(storeProfileId, optionGroupId, out);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Carries its own SQL quotes, because it is joined into the statement's text and not bound as a
// parameter.
constexpr const char* kPendingSync = "'pending_sync'";

// The way each write here is carried out: the text of the statement, and a callback that sets its
// parameters.
void Run(const std::string& sql, const TAppDbUtils::TBind& bind) { TAppDbUtils::ExecBound(sql, bind); }

// Decides between update and insert in the save methods. Deleted rows count as existing, so saving
// under the id of a deleted row updates that row. The parameter is named after the column.
bool RowExists(const std::string& table, const std::string& idColumn, const std::string& id) {
  // Table and column are this file's constants; the id is bound.
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM " + table + " WHERE " + idColumn + " = :" + idColumn,
                                [&](TSqlQuery& q) { q.ParamByName(idColumn).SetAsString(id); }) > 0;
}

// An id that the caller brings is kept even if no row has it yet; the save methods then insert the
// row under that id.
std::string IdOrNew(const std::string& id) { return IsBlank(id) ? TAppId::NewId() : id; }

// The bookkeeping every update of a catalog row carries.
std::string Bump() {
  // Raises the change number by one, from 4 to 5 or from NULL to 1; inserts start at 1 themselves.
  // The statement that uses it must bind :now, and must put its WHERE after it with a blank, as
  // the text ends without one.
  return std::string("local_change_seq = IFNULL(local_change_seq, 0) + 1, updated_at = :now, sync_status = ") +
         kPendingSync;
}

void SetText(TSqlQuery& q, const char* name, const std::string& value) { q.ParamByName(name).SetAsString(value); }
// For amounts and other values that may need 64 bits; a 32-bit parameter would cut large prices.
void SetInt(TSqlQuery& q, const char* name, int64_t value) { q.ParamByName(name).SetAsLargeInt(value); }
void SetFlag(TSqlQuery& q, const char* name, bool value) { q.ParamByName(name).SetAsInteger(value ? 1 : 0); }
// Trimmed first, so that a text of blanks alone is treated like an empty one.
void SetTrimmedOrNull(TSqlQuery& q, const char* name, const std::string& value) {
  TAppDbUtils::SetParamTextOrNull(q.ParamByName(name), TrimText(value));
}

// The user changed the row since the sync raised these issues.
void SupersedeIssues(const std::string& localId, const std::string& now) {
  // Matches by local id alone, whatever kind of row it is, and touches only open issues, so those
  // already closed keep their state and time.
  Run("UPDATE catalog_sync_issues SET status = 'superseded', updated_at = :now WHERE local_id = :local_id AND "
      "status = 'open'",
      [&](TSqlQuery& q) {
        SetText(q, "now", now);
        SetText(q, "local_id", localId);
      });
}

// A menu whose links changed is pushed again.
void TouchMenu(const std::string& menuId, const std::string& now) {
  // Links have no part in the menu's own columns, so without this the menu's change number and
  // sync status would not show that its groups have changed.
  Run("UPDATE menus SET " + Bump() + " WHERE menu_id = :menu_id", [&](TSqlQuery& q) {
    SetText(q, "now", now);
    SetText(q, "menu_id", menuId);
  });
}

void MarkGroupItemsDeleted(const std::string& groupId, const std::string& now) {
  // Marks every item of the group, also those already deleted, and raises each change number. The
  // rows stay, so SaveOptionItem can bring them back and DeleteOptionGroup can still find their
  // ids.
  Run("UPDATE option_items SET is_hidden = 1, is_deleted = 1, " + Bump() + " WHERE option_group_id = :group_id",
      [&](TSqlQuery& q) {
        SetText(q, "now", now);
        SetText(q, "group_id", groupId);
      });
}

// Stores one item of a group and writes its id and group back into the record. It must run after
// MarkGroupItemsDeleted, since its update sets is_deleted to 0 and so keeps the item.
void SaveOptionItem(TOptionItemInfo& item, const std::string& groupId, const std::string& now) {
  item.OptionItemId = IdOrNew(item.OptionItemId);
  item.OptionGroupId = groupId;
  const bool exists = RowExists("option_items", "option_item_id", item.OptionItemId);
  const std::string sql =
      exists ? "UPDATE option_items SET item_code = :item_code, name = :name, price_delta = :price_delta, is_default "
               "= :is_default, is_hidden = :is_hidden, is_deleted = 0, sort_order = :sort_order, " +
                   Bump() + " WHERE option_item_id = :option_item_id"
             : std::string("INSERT INTO option_items (option_item_id, server_id, option_group_id, item_code, name, "
                           "price_delta, is_default, is_hidden, is_deleted, sort_order, local_change_seq, "
                           "last_synced_at, sync_status, created_at, updated_at) VALUES (:option_item_id, NULL, "
                           ":option_group_id, :item_code, :name, :price_delta, :is_default, :is_hidden, 0, "
                           ":sort_order, 1, NULL, ") +
                   kPendingSync + ", :now, :now)";
  Run(sql, [&](TSqlQuery& q) {
    SetText(q, "option_item_id", item.OptionItemId);
    // Only the insert names the group: the update has no such parameter and leaves the group of an
    // existing item as it is.
    if (q.HasParam("option_group_id")) SetText(q, "option_group_id", groupId);
    SetText(q, "item_code", TrimText(item.ItemCode));
    SetText(q, "name", TrimText(item.Name));
    // 64-bit, as the reader reads it.
    SetInt(q, "price_delta", item.PriceDelta);
    SetFlag(q, "is_default", item.IsDefault);
    SetFlag(q, "is_hidden", item.IsHidden);
    q.ParamByName("sort_order").SetAsInteger(item.SortOrder);
    SetText(q, "now", now);
  });
  SupersedeIssues(item.OptionItemId, now);
}

}  // namespace

// Inserts or updates by id. The category is const, so an id made here is not handed back; the
// caller finds the new row by its code or in a list. An update leaves the store and is_deleted
// alone, so it does not bring a deleted category back.
void TMenuCatalogRepository::SaveCategory(const TMenuCategoryInfo& category, const std::string& storeProfileId) {
  const std::string id = IdOrNew(category.CategoryId);
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // Asked inside the block that also writes, so the choice of statement and the statement itself
    // belong together.
    const bool exists = RowExists("menu_categories", "category_id", id);
    const std::string sql =
        exists ? "UPDATE menu_categories SET category_code = :category_code, name = :name, sort_order = :sort_order, "
                 "is_active = :is_active, default_tax_treatment = :default_tax_treatment, "
                 "kitchen_printer_profile_code = :kitchen_printer_profile_code, " +
                     Bump() + " WHERE category_id = :category_id"
               : std::string("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, "
                             "sort_order, is_active, is_deleted, default_tax_treatment, "
                             "kitchen_printer_profile_code, local_change_seq, sync_status, created_at, updated_at) "
                             "VALUES (:category_id, :store_profile_id, :category_code, :name, :sort_order, "
                             ":is_active, 0, :default_tax_treatment, :kitchen_printer_profile_code, 1, ") +
                     kPendingSync + ", :now, :now)";
    Run(sql, [&](TSqlQuery& q) {
      SetText(q, "category_id", id);
      // The parameter exists only in the insert text; setting it for an update would name one that
      // the statement does not have.
      if (q.HasParam("store_profile_id")) SetText(q, "store_profile_id", storeProfileId);
      SetTrimmedOrNull(q, "category_code", category.CategoryCode);
      SetText(q, "name", category.Name);
      q.ParamByName("sort_order").SetAsInteger(category.SortOrder);
      SetFlag(q, "is_active", category.IsActive);
      // NULL means that the category sets no default, which is how ReadCategoryRow recognises it.
      // Storing ttTaxable instead would turn the filler into a real choice.
      if (category.HasDefaultTaxTreatment)
        SetText(q, "default_tax_treatment", TaxTreatmentToText(category.DefaultTaxTreatment));
      else
        TAppDbUtils::SetParamNull(q.ParamByName("default_tax_treatment"), TFieldType::ftString);
      SetTrimmedOrNull(q, "kitchen_printer_profile_code", category.KitchenPrinterProfileCode);
      SetText(q, "now", now);
    });
    SupersedeIssues(id, now);
  });
}

// Deletes by flag and marks the row as pending, so the deletion is a change for the sync like any
// other.
void TMenuCatalogRepository::DeleteCategory(const std::string& categoryId) {
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // Its menus stay as they are; the sale list drops them with their category.
    Run("UPDATE menu_categories SET is_deleted = 1, " + Bump() + " WHERE category_id = :category_id",
        [&](TSqlQuery& q) {
          SetText(q, "now", now);
          SetText(q, "category_id", categoryId);
        });
    SupersedeIssues(categoryId, now);
  });
}

// Inserts or updates by id from one list of columns. The whole record is written, so fields that
// the caller did not load overwrite what is stored; a new id is not handed back.
void TMenuCatalogRepository::SaveMenu(const TMenuCatalogItem& menu, const std::string& storeProfileId) {
  const std::string id = IdOrNew(menu.MenuId);
  const std::string now = TAppClock::NowIso();
  // remaining_qty, its revision and is_deleted belong to other writers.
  static const char* const kColumns[] = {
      "menu_code",          "category_id",        "name",           "description",
      "base_price",         "sort_order",         "is_open_price",  "is_sold_out",
      "is_hidden",          "is_recommended",     "track_remaining_qty", "auto_discount_kind",
      "auto_discount_value", "auto_discount_min_quantity", "auto_discount_reason", "tax_treatment",
      "kitchen_route_mode", "kitchen_printer_profile_code", "image_preset_key", "button_color",
      "font_color",         "image_custom_file",  "tax_definition_id"};
  // The three texts come from the same list, so names and values of the insert cannot get out of
  // step. A column added to the list also needs a parameter set in the callback below.
  std::string sets, names, values;
  for (const char* c : kColumns) {
    // For "name" this adds "name = :name, ", "name, " and ":name, ". The comma at the end is
    // wanted, since each text is followed by the bookkeeping columns or their values.
    sets += std::string(c) + " = :" + c + ", ";
    names += std::string(c) + ", ";
    values += std::string(":") + c + ", ";
  }
  DbWrite([&] {
    const bool exists = RowExists("menus", "menu_id", id);
    const std::string sql =
        exists ? "UPDATE menus SET " + sets + Bump() + " WHERE menu_id = :menu_id"
               : "INSERT INTO menus (menu_id, store_profile_id, " + names +
                     "local_change_seq, sync_status, created_at, updated_at) VALUES (:menu_id, :store_profile_id, " +
                     values + "1, " + kPendingSync + ", :now, :now)";
    Run(sql, [&](TSqlQuery& q) {
      SetText(q, "menu_id", id);
      if (q.HasParam("store_profile_id")) SetText(q, "store_profile_id", storeProfileId);
      SetTrimmedOrNull(q, "menu_code", menu.MenuCode);
      // Stored as given, also when empty; the joins then find no category, and ListSaleMenus
      // treats the menu as one without a category.
      SetText(q, "category_id", menu.CategoryId);
      SetText(q, "name", menu.Name);
      SetTrimmedOrNull(q, "description", menu.Description);
      // Money is 64-bit minor units, as the reader reads it.
      SetInt(q, "base_price", menu.BasePrice);
      q.ParamByName("sort_order").SetAsInteger(menu.SortOrder);
      SetFlag(q, "is_open_price", menu.IsOpenPrice);
      SetFlag(q, "is_sold_out", menu.IsSoldOut);
      SetFlag(q, "is_hidden", menu.IsHidden);
      SetFlag(q, "is_recommended", menu.IsRecommended);
      SetFlag(q, "track_remaining_qty", menu.TrackRemainingQty);
      SetText(q, "auto_discount_kind", DiscountKindToText(menu.AutoDiscountKind));
      SetInt(q, "auto_discount_value", menu.AutoDiscountValue);
      q.ParamByName("auto_discount_min_quantity").SetAsInteger(menu.AutoDiscountMinQuantity);
      TAppDbUtils::SetParamTextOrNull(q.ParamByName("auto_discount_reason"), menu.AutoDiscountReason);
      // NULL leaves the choice to the category and the store's settings when ReadMenuRow resolves
      // the treatment, so a menu without one of its own must not store ttTaxable.
      if (menu.HasTaxTreatment)
        SetText(q, "tax_treatment", TaxTreatmentToText(menu.TaxTreatment));
      else
        TAppDbUtils::SetParamNull(q.ParamByName("tax_treatment"), TFieldType::ftString);
      // The same normalising as in ReadMenuRow: " Legacy " and an empty mode are both stored as
      // "legacy".
      const std::string route = LowerAscii(TrimText(menu.KitchenRouteMode));
      SetText(q, "kitchen_route_mode", route.empty() ? "legacy" : route);
      SetTrimmedOrNull(q, "kitchen_printer_profile_code", menu.KitchenPrinterProfileCode);
      SetTrimmedOrNull(q, "image_preset_key", menu.ImagePresetKey);
      // Colors and the image file name go through their helpers first, so the stored text may
      // differ from the one in the record.
      TAppDbUtils::SetParamTextOrNull(q.ParamByName("button_color"), NormalizeHexColor(menu.ButtonColor));
      TAppDbUtils::SetParamTextOrNull(q.ParamByName("font_color"), NormalizeHexColor(menu.FontColor));
      TAppDbUtils::SetParamTextOrNull(q.ParamByName("image_custom_file"), SanitizeImageFileName(menu.ImageCustomFile));
      // Empty in records from ListManagementMenus and FindMenuByCode, which do not read it;
      // FindMenuTaxDefinitionId gives the stored one to put in first.
      SetTrimmedOrNull(q, "tax_definition_id", menu.TaxDefinitionId);
      SetText(q, "now", now);
    });
    SupersedeIssues(id, now);
  });
}

// Deletes the menu and its barcodes by flag. The links to option groups are not touched.
void TMenuCatalogRepository::DeleteMenu(const std::string& menuId) {
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // Hidden as well, so every list that filters only on is_hidden drops it.
    Run("UPDATE menus SET is_deleted = 1, is_hidden = 1, " + Bump() + " WHERE menu_id = :menu_id",
        [&](TSqlQuery& q) {
          SetText(q, "now", now);
          SetText(q, "menu_id", menuId);
        });
    // Only barcodes still live are changed, so those deleted earlier keep the time of their own
    // deletion.
    Run("UPDATE menu_barcodes SET is_deleted = 1, updated_at = :now WHERE menu_id = :menu_id AND is_deleted = 0",
        [&](TSqlQuery& q) {
          SetText(q, "now", now);
          SetText(q, "menu_id", menuId);
        });
    SupersedeIssues(menuId, now);
  });
}

// Stores a group and makes its items match the record exactly. With items A and B stored and a
// record holding A and C, A is updated, C is inserted and B ends hidden and deleted. The record
// must therefore hold every item that is to stay, hidden ones included.
void TMenuCatalogRepository::SaveOptionGroup(TOptionGroupInfo& group, const std::string& storeProfileId) {
  const std::string now = TAppClock::NowIso();
  // All changes are made to a copy; if the write throws, the caller's group keeps its old ids and
  // can be saved again.
  TOptionGroupInfo work = group;
  DbWrite([&] {
    work.OptionGroupId = IdOrNew(work.OptionGroupId);
    const bool exists = RowExists("option_groups", "option_group_id", work.OptionGroupId);
    const std::string sql =
        exists ? "UPDATE option_groups SET group_code = :group_code, name = :name, selection_type = :selection_type, "
                 "min_select_count = :min_select_count, max_select_count = :max_select_count, allow_duplicate = "
                 ":allow_duplicate, sort_order = :sort_order, is_active = :is_active, " +
                     Bump() + " WHERE option_group_id = :option_group_id"
               : std::string("INSERT INTO option_groups (option_group_id, server_id, store_profile_id, group_code, "
                             "name, selection_type, min_select_count, max_select_count, allow_duplicate, "
                             "sort_order, is_active, is_deleted, local_change_seq, last_synced_at, sync_status, "
                             "created_at, updated_at) VALUES (:option_group_id, NULL, :store_profile_id, "
                             ":group_code, :name, :selection_type, :min_select_count, :max_select_count, "
                             ":allow_duplicate, :sort_order, :is_active, 0, 1, NULL, ") +
                     kPendingSync + ", :now, :now)";
    Run(sql, [&](TSqlQuery& q) {
      SetText(q, "option_group_id", work.OptionGroupId);
      // Set for an insert only; an existing group stays in its store.
      if (q.HasParam("store_profile_id")) SetText(q, "store_profile_id", storeProfileId);
      // Trimmed, but written as text even when empty, unlike the codes of categories and menus.
      SetText(q, "group_code", TrimText(work.GroupCode));
      SetText(q, "name", TrimText(work.Name));
      SetText(q, "selection_type", SelectionTypeToText(work.SelectionType));
      q.ParamByName("min_select_count").SetAsInteger(work.MinSelectCount);
      q.ParamByName("max_select_count").SetAsInteger(work.MaxSelectCount);
      SetFlag(q, "allow_duplicate", work.AllowDuplicate);
      q.ParamByName("sort_order").SetAsInteger(work.SortOrder);
      SetFlag(q, "is_active", work.IsActive);
      SetText(q, "now", now);
    });
    SupersedeIssues(work.OptionGroupId, now);
    // Items left out of the record end deleted; the saved ones come back live.
    MarkGroupItemsDeleted(work.OptionGroupId, now);
    // Must come after the marking, or the items just saved would be deleted again. A kept item is
    // changed twice, so its change number goes from 3 to 5, while a new one starts at 1.
    for (TOptionItemInfo& item : work.Items) SaveOptionItem(item, work.OptionGroupId, now);
  });
  // The new ids reach the caller only once they are stored.
  group = std::move(work);
}

// Stores the link between a menu and a group, and marks the menu as changed. The link's id is
// written back after the block, so a failed write leaves the caller's record as it was.
void TMenuCatalogRepository::SaveMenuOptionGroupLink(TMenuOptionGroupLinkInfo& link) {
  const std::string now = TAppClock::NowIso();
  const std::string id = IdOrNew(link.MenuOptionGroupId);
  DbWrite([&] {
    const bool exists = RowExists("menu_option_groups", "menu_option_group_id", id);
    // The menu of an existing link is never moved.
    const std::string sql =
        exists ? "UPDATE menu_option_groups SET option_group_id = :option_group_id, sort_order = :sort_order, "
                 "is_required_override = :is_required_override, min_select_override = :min_select_override, "
                 "max_select_override = :max_select_override, " +
                     Bump() + " WHERE menu_option_group_id = :menu_option_group_id"
               : std::string("INSERT INTO menu_option_groups (menu_option_group_id, server_id, menu_id, "
                             "option_group_id, sort_order, is_required_override, min_select_override, "
                             "max_select_override, local_change_seq, last_synced_at, sync_status, created_at, "
                             "updated_at) VALUES (:menu_option_group_id, NULL, :menu_id, :option_group_id, "
                             ":sort_order, :is_required_override, :min_select_override, :max_select_override, 1, "
                             "NULL, ") +
                     kPendingSync + ", :now, :now)";
    Run(sql, [&](TSqlQuery& q) {
      SetText(q, "menu_option_group_id", id);
      // Named by the insert only, which is what keeps an existing link at its menu.
      if (q.HasParam("menu_id")) SetText(q, "menu_id", link.MenuId);
      SetText(q, "option_group_id", link.OptionGroupId);
      q.ParamByName("sort_order").SetAsInteger(link.SortOrder);
      // Writes NULL where there is no override, whatever the value field holds.
      // ListMenuOptionGroups fills these fields from the group, and storing them would freeze the
      // group's present values in the link.
      auto optional = [&](const char* name, bool has, int64_t value) {
        if (has)
          SetInt(q, name, value);
        else
          TAppDbUtils::SetParamNull(q.ParamByName(name), TFieldType::ftInteger);
      };
      optional("is_required_override", link.HasRequiredOverride, link.IsRequired ? 1 : 0);
      optional("min_select_override", link.HasMinSelectOverride, link.MinSelect);
      optional("max_select_override", link.HasMaxSelectOverride, link.MaxSelect);
      SetText(q, "now", now);
    });
    // Uses the menu named in the record, so the caller should fill MenuId for an existing link
    // too; with an empty one no menu is marked.
    if (!link.MenuId.empty()) TouchMenu(link.MenuId, now);
    SupersedeIssues(id, now);
  });
  link.MenuOptionGroupId = id;
}

// Removes the row itself, as a link has no deleted flag set anywhere here; the change is carried
// by the menu.
void TMenuCatalogRepository::DeleteMenuOptionGroupLink(const std::string& linkId) {
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // Read before the delete, because afterwards nothing tells which menu the link belonged to. It
    // stays empty for an unknown link, and then no menu is marked.
    std::string menuId;
    {
      auto q = Query("SELECT menu_id FROM menu_option_groups WHERE menu_option_group_id = :id");
      q->ParamByName("id").SetAsString(linkId);
      q->Open();
      if (!q->Eof()) menuId = FieldText(*q, "menu_id");
      q->Close();
    }
    Run("DELETE FROM menu_option_groups WHERE menu_option_group_id = :id",
        [&](TSqlQuery& q) { SetText(q, "id", linkId); });
    if (!menuId.empty()) TouchMenu(menuId, now);
    SupersedeIssues(linkId, now);
  });
}

// Removes the group's links and marks the group and its items as deleted. The ids of the menus are
// collected first, since the links that name them go next.
void TMenuCatalogRepository::DeleteOptionGroup(const std::string& optionGroupId) {
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    std::vector<std::string> menuIds;
    {
      // DISTINCT, so a menu linked twice to the group has its change number raised once and not
      // twice.
      auto q = Query(
          "SELECT DISTINCT menu_id FROM menu_option_groups WHERE option_group_id = :group_id AND menu_id IS NOT NULL "
          "AND menu_id <> '' ORDER BY menu_id");
      q->ParamByName("group_id").SetAsString(optionGroupId);
      for (q->Open(); !q->Eof(); q->Next()) menuIds.push_back(q->FieldByName("menu_id").AsString());
      q->Close();
    }
    Run("DELETE FROM menu_option_groups WHERE option_group_id = :group_id",
        [&](TSqlQuery& q) { SetText(q, "group_id", optionGroupId); });
    // Each menu that loses the group is marked as changed, as when a single link is deleted.
    for (const std::string& menuId : menuIds) TouchMenu(menuId, now);
    MarkGroupItemsDeleted(optionGroupId, now);
    // Set inactive as well as deleted, so the row does not count as active where only is_active is
    // read.
    Run("UPDATE option_groups SET is_deleted = 1, is_active = 0, " + Bump() + " WHERE option_group_id = :group_id",
        [&](TSqlQuery& q) {
          SetText(q, "now", now);
          SetText(q, "group_id", optionGroupId);
        });
    // Closes the issues of the group and of its items in one statement, in place of one
    // SupersedeIssues call per item. The subquery still finds the items because they are only
    // marked as deleted.
    Run("UPDATE catalog_sync_issues SET status = 'superseded', updated_at = :now WHERE status = 'open' AND "
        "(local_id = :group_id OR local_id IN (SELECT option_item_id FROM option_items WHERE option_group_id = "
        ":group_id))",
        [&](TSqlQuery& q) {
          SetText(q, "now", now);
          SetText(q, "group_id", optionGroupId);
        });
  });
}

}  // namespace varnel
