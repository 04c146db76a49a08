// Reading the menu catalog: what the sales screen is offered, option groups
// and their links, management lists, codes and the sync issues, whole and a
// page at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/Database.h"
#include "data/CatalogSyncIssueQuery.h"
#include "support/PagedReads.h"
#include "support/TestDb.h"
#include "data/MenuCatalogRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The helpers below write 's-1' straight into their SQL, so this constant and those literals must
// change together; otherwise every list for the store comes back empty.
constexpr const char* kStore = "s-1";

// Rows go in as plain SQL instead of through the repository's saves. That lets a test build states
// such as a menu whose category row does not exist, and keeps a reading test from depending on the
// writing code.
class MenuCatalogTest : public DatabaseTest {
 protected:
  // The base SetUp has to come first, because the insert after it already needs the test database.
  // Each test gets its own repository object.
  void SetUp() override {
    DatabaseTest::SetUp();
    Exec("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('s-1', 'x', 'x')");
    repo = TMenuCatalogRepository::Create();
  }

  static void Category(const std::string& id, const std::string& name, int sort, bool active = true,
                       bool deleted = false, const std::string& code = "") {
    // An empty code is stored as NULL through NULLIF, so that a category without a code does not
    // carry an empty one.
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, is_active, "
         "is_deleted, created_at, updated_at) VALUES (:id, 's-1', NULLIF(:code, ''), :name, :sort, :active, "
         ":deleted, 'x', 'x')",
         {{"id", id}, {"code", code}, {"name", name}, {"sort", std::to_string(sort)},
          {"active", active ? "1" : "0"}, {"deleted", deleted ? "1" : "0"}});
  }
  // The extra assignments are the test's own SQL constants.
  static void Menu(const std::string& id, const std::string& category, const std::string& name, int sort,
                   const std::string& extra = "") {
    // An empty category becomes NULL, meaning a menu without a category. A category id that has no
    // row is stored as given, which the orphan case relies on.
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, sort_order, created_at, updated_at) "
         "VALUES (:id, 's-1', NULLIF(:cat, ''), :name, :sort, 'x', 'x')",
         {{"id", id}, {"cat", category}, {"name", name}, {"sort", std::to_string(sort)}});
    // The insert leaves the other columns at their schema defaults and this second statement then
    // overrides some. With no assignments it must be skipped, since "SET" followed directly by
    // "WHERE" is not valid SQL.
    if (!extra.empty()) Exec("UPDATE menus SET " + extra + " WHERE menu_id = :id", {{"id", id}});
  }
  // The selection type starts as 'single'; a test that needs another one overrides it through the
  // extra assignments. The two counts are stored without comparing them.
  static void Group(const std::string& id, const std::string& name, int sort, int minSelect, int maxSelect,
                    const std::string& extra = "") {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES (:id, 's-1', :name, 'single', :min, :max, "
         ":sort, 'x', 'x')",
         {{"id", id}, {"name", name}, {"min", std::to_string(minSelect)}, {"max", std::to_string(maxSelect)},
          {"sort", std::to_string(sort)}});
    if (!extra.empty()) Exec("UPDATE option_groups SET " + extra + " WHERE option_group_id = :id", {{"id", id}});
  }
  static void Item(const std::string& id, const std::string& group, const std::string& name, int sort,
                   const std::string& extra = "") {
    // An item has no store column of its own and belongs to a store only through its group.
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, sort_order, created_at, updated_at) "
         "VALUES (:id, :group, :name, :sort, 'x', 'x')",
         {{"id", id}, {"group", group}, {"name", name}, {"sort", std::to_string(sort)}});
    if (!extra.empty()) Exec("UPDATE option_items SET " + extra + " WHERE option_item_id = :id", {{"id", id}});
  }
  static void Link(const std::string& id, const std::string& menu, const std::string& group, int sort,
                   const std::string& extra = "") {
    // The three override columns are not named here, so a link overrides nothing unless the extra
    // assignments say so.
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
         "updated_at) VALUES (:id, :menu, :group, :sort, 'x', 'x')",
         {{"id", id}, {"menu", menu}, {"group", group}, {"sort", std::to_string(sort)}});
    if (!extra.empty()) Exec("UPDATE menu_option_groups SET " + extra + " WHERE menu_option_group_id = :id", {{"id", id}});
  }

  // Keeps the order of the list, so one comparison checks which menus are present and how they are
  // sorted.
  static std::vector<std::string> Ids(const std::vector<TMenuCatalogItem>& menus) {
    std::vector<std::string> ids;
    for (const auto& m : menus) ids.push_back(m.MenuId);
    return ids;
  }
  // The pointer leads into the caller's vector and is dead once that vector is filled again. An id
  // that is not in the list gives null.
  static const TMenuCatalogItem* Find(const std::vector<TMenuCatalogItem>& menus, const std::string& id) {
    for (const auto& m : menus)
      if (m.MenuId == id) return &m;
    return nullptr;
  }

  std::shared_ptr<IMenuCatalogRepository> repo;
};

TEST_F(MenuCatalogTest, TheSaleListOffersVisibleMenusOfLiveCategories) {
  Category("c-live", "Drinks", 1);
  Category("c-off", "Seasonal", 2, false);
  Category("c-gone", "Old", 3, true, true);
  Menu("m-b", "c-live", "Beta", 2);
  Menu("m-a", "c-live", "Alpha", 2, "is_sold_out = 1");
  Menu("m-first", "c-live", "Zulu", 1);
  Menu("m-orphan", "c-missing", "Orphan", 5);
  Menu("m-nocat", "", "No category", 6);
  Menu("m-inactive-cat", "c-off", "Inactive", 0);
  Menu("m-deleted-cat", "c-gone", "Deleted category", 0);
  Menu("m-hidden", "c-live", "Hidden", 0, "is_hidden = 1");
  Menu("m-deleted", "c-live", "Deleted", 0, "is_deleted = 1, is_hidden = 1");
  // A menu of another store: it must show up neither in the list nor in the count for 's-1'.
  Exec("INSERT INTO menus (menu_id, store_profile_id, name, created_at, updated_at) VALUES ('m-other', 's-2', "
       "'Other store', 'x', 'x')");

  std::vector<TMenuCatalogItem> menus;
  repo->ListSaleMenus(kStore, menus);
  // Sort order comes first and the name breaks ties: Alpha and Beta both have 2, and Alpha leads
  // although it was inserted later. A menu with no category, or with one that has no row, stays on
  // sale; only an inactive or deleted category takes its menus off. Four rows that must be missing
  // have sort 0, so they would lead the list if they slipped in.
  EXPECT_EQ(Ids(menus), (std::vector<std::string>{"m-first", "m-a", "m-b", "m-orphan", "m-nocat"}));
  EXPECT_TRUE(Find(menus, "m-a")->IsSoldOut) << "sold-out menus are listed as such";
  // Nine rows belong to 's-1': the five on sale, the hidden one, the deleted one and the two in
  // closed categories.
  EXPECT_EQ(repo->CountMenus(kStore), 9) << "the count takes deleted and hidden menus too";

  std::vector<TMenuCategoryInfo> categories;
  repo->ListActiveCategories(kStore, categories);
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].CategoryId, "c-live");
  // The same vector is passed again and ends with two rows, not three, so a list call replaces
  // what its output held. This list adds the inactive category but still leaves out the deleted
  // one.
  repo->ListAllCategories(kStore, categories);
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_FALSE(categories[1].IsActive);
}

// The effective tax treatment is looked for on the menu, then on its category, then on the store.
// The route mode is trimmed and lower-cased, and a blank one becomes "legacy".
TEST_F(MenuCatalogTest, MenuRowsFollowTheColumnRules) {
  // The store default is the last fallback. 'm-store' reaches it, because neither that menu nor
  // the category 'c-plain' has a value.
  Exec("UPDATE store_profiles SET default_tax_treatment = 'exempt' WHERE store_profile_id = 's-1'");
  Category("c-exempt", "Exempt", 1);
  Exec("UPDATE menu_categories SET default_tax_treatment = 'exempt', kitchen_printer_profile_code = 'kp' WHERE "
       "category_id = 'c-exempt'");
  Category("c-plain", "Plain", 2);
  struct TCase {
    const char* Id;
    const char* Category;
    const char* Extra;
    TTaxTreatment Effective;
    // Tells whether the menu's own column is filled at all. A single blank is not NULL and counts
    // as filled, yet it names no treatment, so the effective value still comes from further up.
    bool HasOwn;
    const char* RouteMode;
  } cases[] = {
      {"m-inherit", "c-exempt", "kitchen_route_mode = ' Direct '", TTaxTreatment::ttExempt, false, "direct"},
      {"m-own", "c-exempt", "tax_treatment = 'taxable', kitchen_route_mode = ''", TTaxTreatment::ttTaxable, true,
       "legacy"},
      {"m-store", "c-plain", "kitchen_route_mode = '   '", TTaxTreatment::ttExempt, false, "legacy"},
      {"m-blank-own", "c-exempt", "tax_treatment = ' '", TTaxTreatment::ttExempt, true, "legacy"},
  };
  // The id doubles as the name. All cases share sort 0, which does no harm because they are looked
  // up by id.
  for (const TCase& c : cases) Menu(c.Id, c.Category, c.Id, 0, c.Extra);
  // Money beyond 32 bits must come back whole.
  Menu("m-money", "c-plain", "Money", 9,
       "base_price = 5000000000, auto_discount_kind = 'PERCENT', auto_discount_value = 4294967306, "
       "auto_discount_min_quantity = 2, auto_discount_reason = 'happy hour', track_remaining_qty = 1, remaining_qty "
       "= 7, remaining_qty_revision = 3, tax_definition_id = 'td-1', description = 'big', menu_code = 'MONEY', "
       "button_color = '#112233', is_open_price = 1, is_recommended = 1");

  std::vector<TMenuCatalogItem> menus;
  repo->ListSaleMenus(kStore, menus);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    const TMenuCatalogItem* m = Find(menus, c.Id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->EffectiveTaxTreatment, c.Effective);
    EXPECT_EQ(m->HasTaxTreatment, c.HasOwn);
    EXPECT_EQ(m->KitchenRouteMode, c.RouteMode);
    // A menu without a stored quantity reads as 0 with the flag off. A caller has to look at the
    // flag first, or "not recorded" looks like "none left".
    EXPECT_FALSE(m->HasRemainingQty);
    EXPECT_EQ(m->RemainingQty, 0);
  }
  const TMenuCatalogItem* m = Find(menus, "m-money");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->BasePrice, 5000000000LL);
  // The stored kind is 'PERCENT' in capitals, so reading it must not depend on case.
  EXPECT_EQ(m->AutoDiscountKind, dkPercent);
  // 4294967306 is 2^32 + 10. Cut to 32 bits it would be 10, a believable percentage that nobody
  // would notice, so the exact value is compared.
  EXPECT_EQ(m->AutoDiscountValue, 4294967306LL);
  EXPECT_EQ(m->AutoDiscountMinQuantity, 2);
  EXPECT_EQ(m->AutoDiscountReason, "happy hour");
  EXPECT_TRUE(m->TrackRemainingQty);
  EXPECT_TRUE(m->HasRemainingQty);
  EXPECT_EQ(m->RemainingQty, 7);
  EXPECT_EQ(m->RemainingQtyRevision, 3);
  EXPECT_EQ(m->TaxDefinitionId, "td-1");
  EXPECT_EQ(m->Description, "big");
  EXPECT_EQ(m->ButtonColor, "#112233");
  EXPECT_TRUE(m->IsOpenPrice);
  EXPECT_TRUE(m->IsRecommended);
  EXPECT_TRUE(m->SyncStatus.empty()) << "the sale list carries no sync columns";

  TMenuCatalogItem found;
  // The asked code is trimmed before the search but keeps its case: "  MONEY " finds the menu and
  // "money" does not. A code of blanks finds nothing.
  EXPECT_TRUE(repo->FindMenuByCode(kStore, "  MONEY ", found));
  EXPECT_EQ(found.BasePrice, 5000000000LL);
  EXPECT_TRUE(found.TaxDefinitionId.empty()) << "the code lookup does not read the tax group";
  EXPECT_FALSE(repo->FindMenuByCode(kStore, "money", found)) << "codes compare exactly";
  EXPECT_FALSE(repo->FindMenuByCode(kStore, "  ", found));

  std::vector<TMenuCategoryInfo> categories;
  repo->ListActiveCategories(kStore, categories);
  // The categories come by sort order, so index 0 is 'c-exempt' and index 1 is 'c-plain', whose
  // empty column must read as having no default.
  EXPECT_TRUE(categories[0].HasDefaultTaxTreatment);
  EXPECT_EQ(categories[0].DefaultTaxTreatment, TTaxTreatment::ttExempt);
  EXPECT_EQ(categories[0].KitchenPrinterProfileCode, "kp");
  EXPECT_FALSE(categories[1].HasDefaultTaxTreatment);
}

TEST_F(MenuCatalogTest, AnOlderDatabaseWithFewerColumnsStillReads) {
  Menu("m-1", "", "Old", 0);
  // SQLite refuses to drop a column that an index still uses, so the index has to go before the
  // loop.
  Exec("DROP INDEX IF EXISTS idx_menus_tax_definition_id");
  // The repository was created in SetUp while these columns still existed, so it must not settle
  // at creation which columns it can read. A query that names a dropped column would fail instead
  // of returning the menu.
  for (const char* column : {"kitchen_route_mode", "button_color", "is_open_price", "remaining_qty", "tax_definition_id"})
    Exec(std::string("ALTER TABLE menus DROP COLUMN ") + column);
  std::vector<TMenuCatalogItem> menus;
  repo->ListSaleMenus(kStore, menus);
  ASSERT_EQ(menus.size(), 1u);
  // A missing column reads like an unset one: route mode "legacy", flags off, texts empty.
  EXPECT_EQ(menus[0].KitchenRouteMode, "legacy");
  EXPECT_FALSE(menus[0].IsOpenPrice);
  EXPECT_FALSE(menus[0].HasRemainingQty);
  EXPECT_TRUE(menus[0].ButtonColor.empty());
}

TEST_F(MenuCatalogTest, OptionGroupsItemsAndLinks) {
  Menu("m-1", "", "Latte", 0);
  // The group's own sort puts 'g-extra' before 'g-size', and the links below repeat that order
  // with numbers of their own. The minimum of 1 is what later makes the link to 'g-size' required.
  Group("g-size", "Size", 1, 1, 1, "group_code = 'SIZE', selection_type = 'MULTIPLE', allow_duplicate = 1");
  Group("g-extra", "Extras", 0, 0, 3, "is_active = 0");
  Group("g-gone", "Gone", 2, 0, 1, "is_deleted = 1");
  Item("i-l", "g-size", "Large", 2, "price_delta = 3000000000, is_default = 1");
  Item("i-s", "g-size", "Small", 1);
  Item("i-secret", "g-size", "Secret", 0, "is_hidden = 1");
  Item("i-dead", "g-size", "Dead", 0, "is_deleted = 1");
  Link("l-size", "m-1", "g-size", 2);
  Link("l-extra", "m-1", "g-extra", 1, "is_required_override = 1, max_select_override = 2");
  // Sorts first among the links, so it would be the first row of the menu if links to deleted
  // groups were not left out.
  Link("l-gone", "m-1", "g-gone", 0);

  std::vector<TOptionGroupInfo> groups;
  repo->ListOptionGroups(kStore, groups);
  ASSERT_EQ(groups.size(), 2u) << "inactive groups are listed, deleted ones not";
  EXPECT_EQ(groups[0].OptionGroupId, "g-extra");
  // Stored as 'MULTIPLE', so the selection type is also read without regard to case.
  EXPECT_EQ(groups[1].SelectionType, TOptionSelectionType::ostMultiple);
  EXPECT_TRUE(groups[1].AllowDuplicate);
  // Of the four items in 'g-size' the sale gets Small and Large, by sort order. The full list
  // below adds the hidden Secret and makes three; the deleted Dead is in neither.
  ASSERT_EQ(groups[1].Items.size(), 2u) << "no hidden item for the sale";
  EXPECT_EQ(groups[1].Items[0].OptionItemId, "i-s");
  EXPECT_EQ(groups[1].Items[1].PriceDelta, 3000000000LL);
  EXPECT_TRUE(groups[1].Items[1].IsDefault);
  repo->ListOptionGroupsWithAllItems(kStore, groups);
  EXPECT_EQ(groups[1].Items.size(), 3u);

  TOptionGroupInfo byCode;
  ASSERT_TRUE(repo->FindOptionGroupByCode(kStore, " SIZE ", byCode));
  EXPECT_EQ(byCode.Items.size(), 3u) << "the code lookup brings every item";

  std::vector<TMenuOptionGroupLinkInfo> links;
  repo->ListMenuOptionGroups("m-1", links);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].MenuOptionGroupId, "l-extra");
  EXPECT_TRUE(links[0].HasRequiredOverride);
  EXPECT_TRUE(links[0].IsRequired);
  EXPECT_FALSE(links[0].HasMinSelectOverride);
  // Without an override the group's own value shows through, here its minimum of 0. The maximum
  // does have one, so 2 replaces the group's 3.
  EXPECT_EQ(links[0].MinSelect, 0);
  EXPECT_TRUE(links[0].HasMaxSelectOverride);
  EXPECT_EQ(links[0].MaxSelect, 2);
  EXPECT_EQ(links[1].MenuOptionGroupId, "l-size");
  EXPECT_FALSE(links[1].HasRequiredOverride);
  // There is no override here, so the flag is derived from the group: a minimum of 1 means the
  // customer has to choose.
  EXPECT_TRUE(links[1].IsRequired) << "a group with a minimum is required";
  EXPECT_EQ(links[1].MaxSelect, 1);
  EXPECT_EQ(links[1].Group.Items.size(), 3u) << "hidden items come with the menu's groups";

  TMenuOptionGroupLinkInfo stored;
  // This lookup returns the link as stored, not merged with its group: the required flag stays
  // false although the menu's list above shows the same link as required, and the group part stays
  // empty. Code that edits a link can thus tell a stored override from an inherited value.
  ASSERT_TRUE(repo->FindMenuOptionGroupLink("m-1", "g-size", stored));
  EXPECT_FALSE(stored.IsRequired) << "the stored link has no override";
  EXPECT_FALSE(stored.HasRequiredOverride);
  EXPECT_TRUE(stored.Group.OptionGroupId.empty());
  // A blank menu id finds nothing.
  EXPECT_FALSE(repo->FindMenuOptionGroupLink(" ", "g-size", stored));

  // The store-wide list gives rows without a link id. Overrides still count: 'g-extra' has a
  // minimum of 0 and is required only through its link's override.
  repo->ListOptionGroupLinks(kStore, links);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].OptionGroupId, "g-extra");
  EXPECT_TRUE(links[0].IsRequired);
  EXPECT_TRUE(links[0].MenuOptionGroupId.empty());
  EXPECT_EQ(links[1].OptionGroupId, "g-size");
  EXPECT_TRUE(links[1].IsRequired);
}

TEST_F(MenuCatalogTest, ManagementListsAndSyncIssues) {
  Category("c-2", "Second", 2, true, false, "C2");
  Category("c-1", "First", 1, false, false, "C1");
  // The change number 4 matters: an issue describes this menu only if it was raised for the same
  // number.
  Menu("m-x", "c-2", "X", 0, "sync_status = 'sync_error', local_change_seq = 4, menu_code = 'MX', tax_definition_id = 'td'");
  Menu("m-y", "c-1", "Y", 5, "is_hidden = 1");
  Menu("m-z", "c-1", "Z", 9, "is_deleted = 1, is_hidden = 1");
  // The code is repeated inside the message, so a test can see that both came from the same issue
  // row.
  auto issue = [](const std::string& id, const std::string& local, const std::string& entity, const std::string& status,
                  int seq, const std::string& updated, const std::string& code) {
    Exec("INSERT INTO catalog_sync_issues (issue_id, store_profile_id, entity_type, local_id, local_change_seq, "
         "error_code, field_name, error_message, conflict_code, status, created_at, updated_at) VALUES (:id, 's-1', "
         ":entity, :local, :seq, :code, 'name', 'msg ' || :code, 'cf', :status, 'x', :updated)",
         {{"id", id}, {"local", local}, {"entity", entity}, {"status", status}, {"seq", std::to_string(seq)},
          {"updated", updated}, {"code", code}});
  };
  // Four candidates for one menu, of which only 'i-2' may win. 'i-1' is open but older, 'i-3' is
  // newer but belongs to change 3, and 'i-4' is the newest but no longer open. 'i-2' also uses the
  // plural "menus", so both spellings of the kind have to match.
  issue("i-1", "m-x", "menu", "open", 4, "2025-01-01", "OLD");
  issue("i-2", "m-x", "menus", "open", 4, "2025-02-01", "NEW");
  issue("i-3", "m-x", "menu", "open", 3, "2025-03-01", "STALE_SEQ");
  issue("i-4", "m-x", "menu", "superseded", 4, "2025-04-01", "CLOSED");

  std::vector<TMenuCatalogItem> menus;
  repo->ListManagementMenus(kStore, menus);
  // The category's sort order outranks the menu's own: Y has 5 and X has 0, yet Y leads because
  // its category comes first.
  EXPECT_EQ(Ids(menus), (std::vector<std::string>{"m-y", "m-x"})) << "by category order; hidden in, deleted out";
  EXPECT_EQ(menus[1].SyncStatus, "sync_error");
  EXPECT_EQ(menus[1].IssueErrorCode, "NEW");
  EXPECT_EQ(menus[1].IssueErrorMessage, "msg NEW");
  EXPECT_TRUE(menus[1].TaxDefinitionId.empty());
  EXPECT_TRUE(menus[0].IssueErrorCode.empty());

  TMenuCategoryInfo category;
  EXPECT_TRUE(repo->FindCategoryByCode(kStore, " C1", category)) << "inactive categories are found by code";
  EXPECT_EQ(category.CategoryId, "c-1");
  EXPECT_FALSE(repo->FindCategoryByCode(kStore, "c1", category));

  Group("g-1", "Milk", 0, 0, 1, "sync_status = 'sync_error', group_code = 'MILK'");
  Item("oi-1", "g-1", "Oat", 0, "sync_status = 'sync_error', item_code = 'OAT'");
  // The item keeps its own row live while its group is deleted. Both are still listed as issues,
  // and the item reports the deleted parent.
  Exec("UPDATE option_groups SET is_deleted = 1 WHERE option_group_id = 'g-1'");
  Link("lk-1", "m-x", "g-1", 0, "sync_status = 'sync_hold'");
  // Points at a group that has no row, so the display name falls back to the group's id: "Y /
  // g-missing".
  Link("lk-2", "m-y", "g-missing", 0, "sync_status = 'sync_error'");
  // This category is refused but has no issue row. It must be listed all the same, with an empty
  // error code, because the list starts from the status of the catalog rows and not from the
  // issues.
  Exec("UPDATE menu_categories SET sync_status = 'sync_error' WHERE category_id = 'c-2'");
  // Raised for change 0, which goes with a link whose change number was never set.
  issue("i-5", "lk-1", "menu_option_groups", "open", 0, "2025-01-01", "HOLD");

  std::vector<TCatalogSyncErrorInfo> issues;
  repo->ListCatalogSyncIssues(kStore, issues);
  std::vector<std::string> seen;
  for (const auto& e : issues) seen.push_back(e.EntityType + "|" + e.DisplayName + "|" + e.ErrorCode);
  // Kinds are ordered by name, then rows by display name. A link shows its menu and group as "X /
  // Milk", and below it also carries the menu's code.
  EXPECT_EQ(seen, (std::vector<std::string>{"category|Second|", "menu|X|NEW", "menu_option_group|X / Milk|HOLD",
                                            "menu_option_group|Y / g-missing|", "option_group|Milk|",
                                            "option_item|Oat|"}));
  EXPECT_TRUE(issues[2].IsHold);
  EXPECT_EQ(issues[2].Code, "MX");
  EXPECT_EQ(issues[2].MenuId, "m-x");
  EXPECT_EQ(issues[2].OptionGroupId, "g-1");
  EXPECT_EQ(issues[2].FieldName, "name");
  EXPECT_EQ(issues[2].ConflictCode, "cf");
  EXPECT_FALSE(issues[3].IsHold);
  EXPECT_EQ(issues[1].LocalChangeSeq, 4);
  EXPECT_TRUE(issues[4].IsDeleted);
  EXPECT_TRUE(issues[5].ParentDeleted) << "the item's group is deleted";
  EXPECT_EQ(issues[5].Code, "OAT");
}

TEST_F(MenuCatalogTest, SyncIssuePagesKeepTheListOrderThroughIndexesToTheLastIssue) {
  // Names that sort differently whole than by their parts ("Latte (Hot) /"
  // before "Latte /"), equal names, every kind, held and refused links, and
  // rows that are no issue.
  DbWrite([] {
    for (int i = 0; i < 40; ++i) {
      // Counting from 100 keeps all numbers at three digits, so the ids sort as text in the same
      // order as by number.
      const std::string n = std::to_string(100 + i);
      // Every third category is called "Same", which leaves only the id to decide the order among
      // them.
      Category("c-" + n, i % 3 ? "Cat " + n : "Same", i, true, false, "C" + n);
      // Both Latte names share the text "Latte ". In a link's full name the next character is then
      // "(" or "/", and "(" is the smaller byte, so "Latte (Hot) / ..." comes first. Sorted by
      // menu name alone, the shorter "Latte" would lead.
      Menu("m-" + n, "", i % 4 == 0 ? "Latte" : i % 4 == 1 ? "Latte (Hot)" : "Menu " + n, i,
           i % 5 == 4 ? "" : "sync_status = 'sync_error', menu_code = 'M" + n + "'");
      Group("g-" + n, i % 2 ? "Size" : "Milk " + n, i, 0, 1, i % 3 == 0 ? "sync_status = 'sync_error'" : "");
      Item("oi-" + n, "g-" + n, "Item", i, "sync_status = 'sync_error'");
      // Every seventh link names a group that has no row. Odd numbers are held and even ones
      // refused, so each link is an issue of one sort or the other.
      Link("lk-" + n, "m-" + n, i % 7 == 0 ? "g-gone" : "g-" + n, i,
           std::string("sync_status = '") + (i % 2 ? "sync_hold" : "sync_error") + "'");
      if (i % 3 != 1) Exec("UPDATE menu_categories SET sync_status = 'sync_error' WHERE category_id = 'c-" + n + "'");
    }
  });
  std::vector<TCatalogSyncErrorInfo> all;
  repo->ListCatalogSyncIssues(kStore, all);
  // The rules above give 27 categories, 32 menus, 14 groups, 40 items and 40 links, 153 rows in
  // all. That is enough for even the page size of 100 to need a second page.
  ASSERT_GT(all.size(), 150u);
  // The list's order: kind, display name, id, byte for byte.
  std::vector<TCatalogSyncErrorInfo> sorted = all;
  // std::string compares bytes, so a query that sorted by a case-blind collation would differ from
  // this. The id comes last and makes the order complete, which a cursor needs in order to
  // continue between rows of equal name.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return std::tie(a.EntityType, a.DisplayName, a.LocalId) < std::tie(b.EntityType, b.DisplayName, b.LocalId);
  });
  auto keys = [](const std::vector<TCatalogSyncErrorInfo>& rows) {
    std::vector<std::string> k;
    for (const auto& r : rows) k.push_back(r.EntityType + "|" + r.DisplayName + "|" + r.LocalId);
    return k;
  };
  EXPECT_EQ(keys(all), keys(sorted));
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& r) { return r.EntityType == "option_item"; }), 40);

  // A page of one row puts a cursor after each issue, including the last of each kind. The middle
  // sizes end at uneven places, and 1000 holds the whole list at once.
  for (const int page : {1, 3, 7, 40, 100, 1000}) {
    SCOPED_TRACE(page);
    const auto paged = ReadAllPages<TCatalogSyncIssueCursor, TCatalogSyncErrorInfo>(
        page, [&](auto& cursor, int limit, auto& rows) { repo->ListCatalogSyncIssuePage(kStore, cursor, limit, rows); },
        1000);
    ASSERT_FALSE(paged.empty());
    EXPECT_EQ(keys(paged), keys(all));
    EXPECT_EQ(paged.back().LocalId, all.back().LocalId);
    EXPECT_EQ(paged.back().ErrorCode, all.back().ErrorCode);
  }

  // A group's held links in list order; whether anything but held links is listed.
  std::vector<TCatalogSyncErrorInfo> held;
  repo->ListHeldLinksOfGroup(kStore, "g-101", held);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].LocalId, "lk-101");
  EXPECT_TRUE(held[0].IsHold);
  // Three held links name this group: 107, 121 and 135. Their menus are "Menu 107", "Latte (Hot)"
  // and "Menu 135", so list order puts lk-121 first. Comparing with the rows filtered from the
  // full list checks that order too.
  repo->ListHeldLinksOfGroup(kStore, "g-gone", held);
  std::vector<std::string> gone;
  for (const auto& r : all)
    if (r.IsHold && r.OptionGroupId == "g-gone") gone.push_back(r.LocalId);
  std::vector<std::string> heldIds;
  for (const auto& r : held) heldIds.push_back(r.LocalId);
  EXPECT_EQ(heldIds, gone);
  EXPECT_FALSE(gone.empty());
  EXPECT_TRUE(repo->HasRefusedCatalogRows(kStore));
  Exec("UPDATE menu_categories SET sync_status = 'synced'");
  Exec("UPDATE menus SET sync_status = 'synced'");
  Exec("UPDATE option_groups SET sync_status = 'synced'");
  Exec("UPDATE option_items SET sync_status = 'synced'");
  // Only refused links are reset here. The held ones keep their status, so the check below can
  // show that a held link alone does not count as refused.
  Exec("UPDATE menu_option_groups SET sync_status = 'synced' WHERE sync_status = 'sync_error'");
  EXPECT_FALSE(repo->HasRefusedCatalogRows(kStore)) << "only held links are left";
  repo->ListCatalogSyncIssues(kStore, all);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const auto& r) { return r.IsHold; }));
  EXPECT_FALSE(repo->HasRefusedCatalogRows("another-store"));

  // Each kind's page after a cursor is found through an index; only the
  // links, whose name spans two tables, are ordered among themselves.
  const std::string plan = TCatalogSyncIssueQuery::ExplainPage(kStore);
  // These are the index names in the schema; renaming one there has to be followed here.
  for (const char* index : {"idx_menu_categories_sync_name", "idx_menus_sync_name", "idx_menu_option_groups_sync",
                            "idx_option_groups_sync_name", "idx_option_items_sync_name"})
    EXPECT_NE(plan.find(index), std::string::npos) << index << "\n" << plan;
  const size_t links = plan.find("menu_option_group:");
  // The leading line break is needed because "option_group:" is also the end of
  // "menu_option_group:". Without it the search would stop at the links' own heading.
  const size_t groups = plan.find("\noption_group:");
  ASSERT_NE(links, std::string::npos);
  ASSERT_NE(groups, std::string::npos);
  // The kind's own steps are not indented; a row's newest issue is a subquery.
  const std::string unsorted = plan.substr(0, links) + plan.substr(groups);
  // Only a sort step at the very start of a line counts; an indented one belongs to a subquery.
  EXPECT_EQ(unsorted.find("\nUSE TEMP B-TREE"), std::string::npos) << plan;
  // SQLite writes SCAN for walking through a table or index and SEARCH for seeking in it. A scan
  // would make each page slower as the catalog grows.
  EXPECT_EQ(plan.find("SCAN r"), std::string::npos) << "no kind reads its whole table\n" << plan;
  EXPECT_EQ(plan.find("SCAN m"), std::string::npos) << plan;
}

}  // namespace
}  // namespace varnel::test
