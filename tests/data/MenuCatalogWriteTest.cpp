// Writing the menu catalog: saves and soft deletes with their sync
// bookkeeping, read back through the catalog reader.
#include <gtest/gtest.h>

#include <functional>

#include "core/AppClock.h"
#include "core/Database.h"
#include "data/MenuCatalogRepository.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The SQL in this fixture writes the same store id as a literal, so the two have to stay equal.
constexpr const char* kStore = "s-1";

// Writes go through the repository, while the checks mostly read the columns by SQL. That way a
// mistake shared by the saving and the reading code cannot hide itself.
class MenuCatalogWriteTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Every stamp of one operation is the clock's one local time.
    clock_.SetLocal(2026, 3, 4, 10, 20, 30);
    // The application clock gets a pointer to a member of this fixture. Time stands still until a
    // test advances it, so stamps can be compared exactly.
    SetAppClockSource(&clock_);
    Exec("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('s-1', 'x', 'x')");
    repo = TMenuCatalogRepository::Create();
  }
  void TearDown() override {
    // The fake clock dies with the fixture, so the pointer is withdrawn here; a later test would
    // otherwise read a destroyed object.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  // The kind is 'menu' whatever row the id belongs to, even for a category or a link. The tests
  // below still expect such issues to be superseded, so the match cannot insist on the kind. The
  // stamp 'old' makes an untouched issue readable as "open@old".
  static void OpenIssue(const std::string& issueId, const std::string& localId) {
    Exec("INSERT INTO catalog_sync_issues (issue_id, store_profile_id, entity_type, local_id, status, created_at, "
         "updated_at) VALUES (:id, 's-1', 'menu', :local, 'open', 'old', 'old')",
         {{"id", issueId}, {"local", localId}});
  }
  static std::string IssueStatus(const std::string& issueId) {
    return Text("SELECT status || '@' || updated_at FROM catalog_sync_issues WHERE issue_id = :id", {{"id", issueId}});
  }
  // "<sync_status>/<local_change_seq>" of a row.
  static std::string Bookkeeping(const std::string& table, const std::string& idColumn, const std::string& id) {
    // Table and column names cannot be bound as parameters, so they are joined into the SQL text.
    // The callers pass constants of this file.
    return Text("SELECT sync_status || '/' || local_change_seq FROM " + table + " WHERE " + idColumn + " = :id",
                {{"id", id}});
  }
  // The column may be any SQL expression, such as two flags joined with "/". A single NULL comes
  // back as "<null>", but one NULL inside a joined expression makes the whole result NULL.
  static std::string Field(const std::string& table, const std::string& idColumn, const std::string& id,
                           const std::string& column) {
    return Text("SELECT " + column + " FROM " + table + " WHERE " + idColumn + " = :id", {{"id", id}});
  }

  static TMenuCatalogItem MenuRecord(const std::string& id, const std::string& name) {
    TMenuCatalogItem m;
    m.MenuId = id;
    m.Name = name;
    m.BasePrice = 4500;
    return m;
  }
  // An empty id asks the save to create one; a given id is kept.
  static TOptionItemInfo ItemRecord(const std::string& id, const std::string& name, int sort) {
    TOptionItemInfo it;
    it.OptionItemId = id;
    it.Name = name;
    it.SortOrder = sort;
    return it;
  }

  TFakeClock clock_;
  std::shared_ptr<IMenuCatalogRepository> repo;
};

// The four kinds run through the same steps: save, check, raise an issue, wait a minute, save
// again, check. A new kind only needs a row with its own save and read-back.
TEST_F(MenuCatalogWriteTest, EverySaveKeepsTheSyncBookkeeping) {
  // A menu and a group the links point at.
  repo->SaveMenu(MenuRecord("m-host", "Host"), kStore);
  TOptionGroupInfo host;
  host.OptionGroupId = "g-host";
  host.Name = "Host group";
  repo->SaveOptionGroup(host, kStore);

  struct TCase {
    const char* Kind;
    const char* Table;
    const char* IdColumn;
    const char* Id;
    // Each call builds its record afresh, so the second save sends the same values as the first.
    std::function<void(IMenuCatalogRepository&)> Save;
    // Reads the saved row back through the reader: true when it is there as saved.
    std::function<bool(IMenuCatalogRepository&)> ReadBack;
  } cases[] = {
      {"category", "menu_categories", "category_id", "c-1",
       [](IMenuCatalogRepository& r) {
         TMenuCategoryInfo c;
         c.CategoryId = "c-1";
         // The blanks must be gone from the stored code, since the code lookup compares exactly
         // and asks for "DRINK".
         c.CategoryCode = " DRINK ";
         c.Name = "Drinks";
         r.SaveCategory(c, kStore);
       },
       [](IMenuCatalogRepository& r) {
         TMenuCategoryInfo c;
         return r.FindCategoryByCode(kStore, "DRINK", c) && c.CategoryId == "c-1";
       }},
      {"menu", "menus", "menu_id", "m-1",
       [](IMenuCatalogRepository& r) { r.SaveMenu(MenuRecord("m-1", "Latte"), kStore); },
       [](IMenuCatalogRepository& r) {
         std::vector<TMenuCatalogItem> menus;
         r.ListManagementMenus(kStore, menus);
         for (const auto& m : menus)
           if (m.MenuId == "m-1") return m.SyncStatus == "pending_sync" && m.Name == "Latte";
         return false;
       }},
      {"option group", "option_groups", "option_group_id", "g-1",
       [](IMenuCatalogRepository& r) {
         TOptionGroupInfo g;
         g.OptionGroupId = "g-1";
         g.GroupCode = " SIZE ";
         g.Name = " Size ";
         r.SaveOptionGroup(g, kStore);
       },
       [](IMenuCatalogRepository& r) {
         TOptionGroupInfo g;
         return r.FindOptionGroupByCode(kStore, "SIZE", g) && g.Name == "Size";
       }},
      {"link", "menu_option_groups", "menu_option_group_id", "l-1",
       [](IMenuCatalogRepository& r) {
         TMenuOptionGroupLinkInfo l;
         // The id is chosen by the caller here and must be kept. Without one the save creates it.
         l.MenuOptionGroupId = "l-1";
         l.MenuId = "m-host";
         l.OptionGroupId = "g-host";
         r.SaveMenuOptionGroupLink(l);
       },
       [](IMenuCatalogRepository& r) {
         TMenuOptionGroupLinkInfo l;
         return r.FindMenuOptionGroupLink("m-host", "g-host", l) && l.MenuOptionGroupId == "l-1";
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Taken before the save and still equal to its stamp, because the clock does not move by
    // itself.
    const std::string created = TAppClock::NowIso();
    c.Save(*repo);
    EXPECT_EQ(Bookkeeping(c.Table, c.IdColumn, c.Id), "pending_sync/1");
    EXPECT_EQ(Field(c.Table, c.IdColumn, c.Id, "created_at"), created);
    EXPECT_TRUE(c.ReadBack(*repo));

    // An issue raised before the user saves again, also without a change.
    const std::string issue = std::string("issue-") + c.Id;
    OpenIssue(issue, c.Id);
    // Moves the clock by a minute, so created_at and updated_at can no longer agree by accident.
    clock_.AdvanceMs(60000);
    const std::string updated = TAppClock::NowIso();
    c.Save(*repo);
    // The change number rises even though no value changed. Each save counts as a new change to
    // push, which also leaves issues raised for the earlier number behind.
    EXPECT_EQ(Bookkeeping(c.Table, c.IdColumn, c.Id), "pending_sync/2");
    EXPECT_EQ(Field(c.Table, c.IdColumn, c.Id, "updated_at"), updated);
    EXPECT_EQ(Field(c.Table, c.IdColumn, c.Id, "created_at"), created) << "an update keeps created_at";
    EXPECT_EQ(IssueStatus(issue), "superseded@" + updated);
    EXPECT_TRUE(c.ReadBack(*repo));
  }
  // Nothing has been synced yet, so both columns must still be NULL after two saves.
  EXPECT_EQ(Field("option_groups", "option_group_id", "g-1", "server_id"), "<null>");
  EXPECT_EQ(Field("menu_option_groups", "menu_option_group_id", "l-1", "last_synced_at"), "<null>");
  // Saving the link twice pushed its menu twice more.
  EXPECT_EQ(Bookkeeping("menus", "menu_id", "m-host"), "pending_sync/3");
}

TEST_F(MenuCatalogWriteTest, SoftDeletesKeepTheRowsAndDropThemFromTheLists) {
  TMenuCategoryInfo cat;
  cat.CategoryId = "c-1";
  cat.Name = "Drinks";
  repo->SaveCategory(cat, kStore);
  // One menu inside the category and one outside it. This shows that deleting a category closes
  // its menus for sale without changing their rows.
  TMenuCatalogItem inCat = MenuRecord("m-cat", "In category");
  inCat.CategoryId = "c-1";
  repo->SaveMenu(inCat, kStore);
  repo->SaveMenu(MenuRecord("m-1", "Latte"), kStore);
  TOptionGroupInfo group;
  group.OptionGroupId = "g-1";
  group.Name = "Size";
  repo->SaveOptionGroup(group, kStore);
  TMenuOptionGroupLinkInfo link;
  link.MenuId = "m-1";
  link.OptionGroupId = "g-1";
  repo->SaveMenuOptionGroupLink(link);
  // One live barcode of the menu, one already deleted and one of another menu. Only the first may
  // change when 'm-1' is deleted.
  Exec("INSERT INTO menu_barcodes (barcode_id, store_profile_id, menu_id, barcode_value, is_deleted, created_at, "
       "updated_at) VALUES ('b-live', 's-1', 'm-1', '880001', 0, 'x', 'x'), ('b-old', 's-1', 'm-1', '880002', 1, "
       "'x', 'x'), ('b-other', 's-1', 'm-cat', '880003', 0, 'x', 'x')");
  OpenIssue("i-cat", "c-1");
  OpenIssue("i-menu", "m-1");
  Exec("INSERT INTO catalog_sync_issues (issue_id, store_profile_id, entity_type, local_id, status, created_at, "
       "updated_at) VALUES ('i-menu-old', 's-1', 'menu', 'm-1', 'resolved', 'old', 'old')");
  // One second turns the stamp 10:20:30 into 10:20:31, so whatever the deletes touch can be told
  // from what the saves wrote.
  clock_.AdvanceMs(1000);

  struct TCase {
    const char* Kind;
    std::function<void()> Delete;
    const char* Table;
    const char* IdColumn;
    const char* Id;
    const char* Flags;  // the row's flags after the delete
    // Categories are checked for is_deleted alone. A deleted menu must be hidden as well, so its
    // two flags are read together as "1/1".
    const char* FlagsSql;
    const char* Bookkeeping;
  } cases[] = {
      {"category", [&] { repo->DeleteCategory("c-1"); }, "menu_categories", "category_id", "c-1", "1",
       "is_deleted", "pending_sync/2"},
      // Saved, pushed again by its link, then deleted.
      {"menu", [&] { repo->DeleteMenu("m-1"); }, "menus", "menu_id", "m-1", "1/1", "is_deleted || '/' || is_hidden",
       "pending_sync/3"},
  };
  // The category goes first and the menu second. Both happen at the same clock time and so share
  // one stamp.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    c.Delete();
    EXPECT_EQ(Bookkeeping(c.Table, c.IdColumn, c.Id), c.Bookkeeping);
    EXPECT_EQ(Field(c.Table, c.IdColumn, c.Id, c.FlagsSql), c.Flags);
    EXPECT_EQ(Field(c.Table, c.IdColumn, c.Id, "updated_at"), "2026-03-04T10:20:31");
  }
  EXPECT_EQ(IssueStatus("i-cat"), "superseded@2026-03-04T10:20:31");
  EXPECT_EQ(IssueStatus("i-menu"), "superseded@2026-03-04T10:20:31");
  EXPECT_EQ(IssueStatus("i-menu-old"), "resolved@old") << "only open issues are superseded";

  // The menu's live barcodes are deleted; others keep their rows as they were.
  EXPECT_EQ(Column("SELECT barcode_id || ':' || is_deleted || ':' || updated_at FROM menu_barcodes ORDER BY "
                         "barcode_id"),
            "b-live:1:2026-03-04T10:20:31;b-old:1:x;b-other:0:x");
  // The menus of a deleted category stay as they are, but are no longer sold.
  EXPECT_EQ(Bookkeeping("menus", "menu_id", "m-cat"), "pending_sync/1");
  std::vector<TMenuCatalogItem> menus;
  repo->ListSaleMenus(kStore, menus);
  // 'm-1' is deleted itself, and 'm-cat' is off sale only because of its category. The management
  // list that follows still shows the latter, so it can be moved to another category.
  EXPECT_TRUE(menus.empty());
  repo->ListManagementMenus(kStore, menus);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].MenuId, "m-cat");
  std::vector<TMenuCategoryInfo> categories;
  repo->ListAllCategories(kStore, categories);
  EXPECT_TRUE(categories.empty());
  // The deleted menu keeps its link.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_id = 'm-1'"), 1);
}

// Texts are trimmed and blank ones become NULL. The route mode falls back to "legacy", and the
// picture keeps only its file name.
TEST_F(MenuCatalogWriteTest, MenuValuesAreStoredInTheirCatalogForm) {
  TMenuCatalogItem m = MenuRecord("m-1", "Latte");
  m.MenuCode = "  LATTE ";
  m.Description = "   ";
  m.BasePrice = 5000000000LL;  // beyond 32 bits
  m.AutoDiscountKind = dkPercent;
  m.AutoDiscountValue = 4294967306LL;
  m.AutoDiscountReason = "  ";
  m.KitchenRouteMode = "  ";
  // Stored as "#12AB34": trimmed, the "#" added and the digits in capitals. The font color below
  // ends in G, which is no hexadecimal digit, so it is stored as NULL rather than as typed.
  m.ButtonColor = " 12ab34 ";
  m.FontColor = "#12345G";
  m.ImageCustomFile = "C:\\pictures\\latte_01.png";
  m.TaxDefinitionId = " td-1 ";
  m.IsOpenPrice = true;
  repo->SaveMenu(m, kStore);
  // Joining with a NULL gives NULL in SQL, so each column that may be empty is wrapped in IFNULL.
  // The last one is NULL because the record does not say that it has a tax treatment of its own.
  EXPECT_EQ(Text("SELECT menu_code || '|' || IFNULL(description, '<null>') || '|' || base_price || '|' || "
                 "auto_discount_kind || '|' || auto_discount_value || '|' || IFNULL(auto_discount_reason, '<null>') "
                 "|| '|' || kitchen_route_mode || '|' || button_color || '|' || IFNULL(font_color, '<null>') || '|' "
                 "|| image_custom_file || '|' || tax_definition_id || '|' || IFNULL(tax_treatment, '<null>') FROM "
                 "menus WHERE menu_id = 'm-1'"),
            "LATTE|<null>|5000000000|percent|4294967306|<null>|legacy|#12AB34|<null>|latte_01.png|td-1|<null>");
  EXPECT_EQ(Field("menus", "menu_id", "m-1", "is_deleted"), "0") << "the column's default";

  TMenuCatalogItem back;
  ASSERT_TRUE(repo->FindMenuByCode(kStore, "LATTE", back));
  EXPECT_EQ(back.BasePrice, 5000000000LL);
  EXPECT_EQ(back.AutoDiscountValue, 4294967306LL);
  EXPECT_EQ(back.ButtonColor, "#12AB34");
  EXPECT_TRUE(back.IsOpenPrice);

  // Names the picture folder must never take, and route modes.
  struct TCase {
    // The folder part is cut off first and only the rest is checked: "../../etc/passwd" ends as
    // "passwd", while "a..b.png" is refused for the dots in the name itself. A drive colon counts
    // as a separator. Blanks, letters outside ASCII and a name of 129 characters are refused, and
    // a refused name is stored as NULL instead of failing the save.
    std::string File;
    const char* StoredFile;
    const char* Route;
    const char* StoredRoute;
  } cases[] = {
      {"a..b.png", "<null>", " Direct ", "direct"},
      {"my latte.png", "<null>", "KITCHEN", "kitchen"},
      {"../../etc/passwd", "passwd", "", "legacy"},
      {"D:latte.jpg", "latte.jpg", "legacy", "legacy"},
      {"사진.png", "<null>", "x", "x"},
      {std::string(129, 'a'), "<null>", "x", "x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // The remaining quantity belongs to its own store and survives a save.
    Exec("UPDATE menus SET remaining_qty = 7, remaining_qty_revision = 4 WHERE menu_id = 'm-1'");
    m.ImageCustomFile = c.File;
    m.KitchenRouteMode = c.Route;
    // The treatment is written only when this flag is set. The first save left it off and stored
    // NULL; now the column holds 'exempt'.
    m.HasTaxTreatment = true;
    m.TaxTreatment = TTaxTreatment::ttExempt;
    repo->SaveMenu(m, kStore);
    EXPECT_EQ(Field("menus", "menu_id", "m-1", "image_custom_file"), c.StoredFile);
    EXPECT_EQ(Field("menus", "menu_id", "m-1", "kitchen_route_mode"), c.StoredRoute);
    EXPECT_EQ(Field("menus", "menu_id", "m-1", "remaining_qty || '/' || remaining_qty_revision"), "7/4");
    EXPECT_EQ(Field("menus", "menu_id", "m-1", "tax_treatment"), "exempt");
  }
}

TEST_F(MenuCatalogWriteTest, SavingAGroupLeavesExactlyItsItemsLive) {
  TOptionGroupInfo g;
  g.Name = "Size";
  g.GroupCode = "SIZE";
  g.SelectionType = TOptionSelectionType::ostMultiple;
  g.MaxSelectCount = 2;
  g.IsActive = true;
  // One item without an id and one with, to cover both ways in a single save.
  g.Items = {ItemRecord("", "Small", 1), ItemRecord("i-large", "Large", 2)};
  g.Items[1].PriceDelta = 3000000000LL;  // beyond 32 bits
  repo->SaveOptionGroup(g, kStore);
  // The id is generated, so only its length can be checked.
  ASSERT_EQ(g.OptionGroupId.size(), 36u) << "a new id is handed back";
  ASSERT_EQ(g.Items[0].OptionItemId.size(), 36u);
  EXPECT_EQ(g.Items[0].OptionGroupId, g.OptionGroupId);
  EXPECT_EQ(g.Items[1].OptionGroupId, g.OptionGroupId);
  // Copied now, because the item list of the group is replaced below and the id would be lost with
  // it.
  const std::string small = g.Items[0].OptionItemId;
  EXPECT_EQ(Bookkeeping("option_items", "option_item_id", small), "pending_sync/1");

  // Save again without Small, with a new item; Large was hidden by the user meanwhile.
  OpenIssue("i-small", small);
  OpenIssue("i-large", "i-large");
  Exec("UPDATE option_items SET is_hidden = 1 WHERE option_item_id = 'i-large'");
  // The group still carries the id from the first save, so this is an update. The list is taken as
  // complete: Small is missing from it and must therefore disappear, Extra is added, and Large is
  // kept.
  g.Items = {ItemRecord("i-large", "Large", 2), ItemRecord("i-new", " Extra ", 3)};
  g.Items[0].PriceDelta = 3000000000LL;
  repo->SaveOptionGroup(g, kStore);

  TOptionGroupInfo back;
  ASSERT_TRUE(repo->FindOptionGroupByCode(kStore, "SIZE", back));
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[0].OptionItemId, "i-large");
  EXPECT_FALSE(back.Items[0].IsHidden) << "a saved item is live again";
  EXPECT_EQ(back.Items[0].PriceDelta, 3000000000LL);
  EXPECT_EQ(back.Items[1].Name, "Extra");
  EXPECT_EQ(back.SelectionType, TOptionSelectionType::ostMultiple);
  // The dropped item stays as a row, deleted and hidden. Its change number goes from 1 to 2, since
  // the removal also has to be pushed.
  EXPECT_EQ(Field("option_items", "option_item_id", small, "is_deleted || '/' || is_hidden"), "1/1");
  EXPECT_EQ(Bookkeeping("option_items", "option_item_id", small), "pending_sync/2");
  EXPECT_EQ(IssueStatus("i-small"), "open@old") << "a dropped item is only marked deleted";
  // Large was saved again, so its old issue is closed; compare Small above, whose issue stays
  // open.
  EXPECT_EQ(IssueStatus("i-large").substr(0, 10), "superseded");
  std::vector<TOptionGroupInfo> groups;
  repo->ListOptionGroupsWithAllItems(kStore, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Items.size(), 2u);
}

TEST_F(MenuCatalogWriteTest, GroupWritesJoinTheCallersTransactionOrRollBackTheirOwn) {
  // Inside the caller's write: neither committed nor rolled back here.
  const bool started = DbBeginWrite();
  ASSERT_TRUE(started);
  TOptionGroupInfo g;
  g.OptionGroupId = "g-joined";
  g.Name = "Joined";
  g.Items = {ItemRecord("i-1", "One", 1)};
  repo->SaveOptionGroup(g, kStore);
  // The save found a write already open and must leave it open. Had it committed by itself, the
  // rollback that follows could no longer remove the group and its item.
  EXPECT_TRUE(dmDatabase->IsWriteActive());
  DbRollbackIfStarted(started);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_groups"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_items"), 0);

  // Its own write leaves nothing behind when an item fails, and hands back no id.
  Exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON option_items WHEN NEW.name = 'boom' BEGIN SELECT "
       "RAISE(ABORT, 'refused'); END");
  TOptionGroupInfo failing;
  failing.Name = "Failing";
  // The failing item comes second on purpose: the group and "fine" are handled before it, so there
  // is something to roll back.
  failing.Items = {ItemRecord("", "fine", 1), ItemRecord("", "boom", 2)};
  EXPECT_ANY_THROW(repo->SaveOptionGroup(failing, kStore));
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_groups"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_items"), 0);
  // New ids reach the caller's record only after success. Otherwise the record would name rows
  // that do not exist, and a second try would look like an update.
  EXPECT_TRUE(failing.OptionGroupId.empty());
  EXPECT_TRUE(failing.Items[0].OptionItemId.empty());
}

TEST_F(MenuCatalogWriteTest, LinksCarryTheirOverridesAndPushTheirMenu) {
  repo->SaveMenu(MenuRecord("m-1", "Latte"), kStore);
  TOptionGroupInfo g;
  g.OptionGroupId = "g-1";
  g.Name = "Size";
  // A minimum of 1 makes the group required by itself, so the override to false below has
  // something to overrule.
  g.MinSelectCount = 1;
  repo->SaveOptionGroup(g, kStore);

  TMenuOptionGroupLinkInfo link;
  link.MenuId = "m-1";
  link.OptionGroupId = "g-1";
  link.SortOrder = 3;
  // Each override is a pair of flag and value, and the flag decides whether the column is written
  // or left NULL. Here "not required" is stored as 0, the maximum as 2, and the minimum stays NULL
  // and follows the group.
  link.HasRequiredOverride = true;
  link.IsRequired = false;
  link.HasMaxSelectOverride = true;
  link.MaxSelect = 2;
  repo->SaveMenuOptionGroupLink(link);
  ASSERT_EQ(link.MenuOptionGroupId.size(), 36u);
  EXPECT_EQ(Text("SELECT is_required_override || '/' || IFNULL(min_select_override, 'null') || '/' || "
                 "max_select_override || '/' || sort_order FROM menu_option_groups"),
            "0/null/2/3");
  // One for saving the menu and one for its new link: a link is part of what is pushed with the
  // menu.
  EXPECT_EQ(Bookkeeping("menus", "menu_id", "m-1"), "pending_sync/2");
  std::vector<TMenuOptionGroupLinkInfo> links;
  repo->ListMenuOptionGroups("m-1", links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_FALSE(links[0].IsRequired) << "the override wins over the group's minimum";
  EXPECT_EQ(links[0].MinSelect, 1);
  EXPECT_EQ(links[0].MaxSelect, 2);

  // An update never moves the link to another menu.
  link.MenuId = "m-other";
  // Clearing the flag brings the column back to NULL. It must not become 0, which would mean
  // "explicitly not required".
  link.HasRequiredOverride = false;
  repo->SaveMenuOptionGroupLink(link);
  EXPECT_EQ(Text("SELECT menu_id || '/' || IFNULL(is_required_override, 'null') FROM menu_option_groups"),
            "m-1/null");

  OpenIssue("i-link", link.MenuOptionGroupId);
  // A link's row is really removed, not marked as deleted. The menu therefore has to carry the
  // change, and its number goes from 2 to 3.
  repo->DeleteMenuOptionGroupLink(link.MenuOptionGroupId);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups"), 0);
  EXPECT_EQ(Bookkeeping("menus", "menu_id", "m-1"), "pending_sync/3");
  EXPECT_EQ(IssueStatus("i-link").substr(0, 10), "superseded");
  // An unknown id is accepted silently and must not push any menu.
  repo->DeleteMenuOptionGroupLink("no-such-link");
  EXPECT_EQ(Bookkeeping("menus", "menu_id", "m-1"), "pending_sync/3");
}

// The group's items and links go with it, and the menus that used it are pushed. They have to be
// found while the links still exist, because afterwards nothing tells which menus were affected.
TEST_F(MenuCatalogWriteTest, DeletingAGroupUnlinksItAndTouchesEachMenuOnce) {
  for (const char* id : {"m-1", "m-2", "m-3"}) repo->SaveMenu(MenuRecord(id, id), kStore);
  TOptionGroupInfo g;
  g.OptionGroupId = "g-1";
  g.Name = "Size";
  g.IsActive = true;
  g.Items = {ItemRecord("i-1", "Small", 1), ItemRecord("i-2", "Large", 2)};
  repo->SaveOptionGroup(g, kStore);
  TOptionGroupInfo other;
  other.OptionGroupId = "g-2";
  other.Name = "Milk";
  repo->SaveOptionGroup(other, kStore);
  // The first pair is written out so that the braces after it take its type. 'm-2' gets both
  // groups, 'm-3' only the one that stays.
  for (auto [menu, group] : {std::pair{"m-1", "g-1"}, {"m-2", "g-1"}, {"m-2", "g-2"}, {"m-3", "g-2"}}) {
    TMenuOptionGroupLinkInfo l;
    l.MenuId = menu;
    l.OptionGroupId = group;
    repo->SaveMenuOptionGroupLink(l);
  }
  OpenIssue("i-group", "g-1");
  OpenIssue("i-item", "i-2");
  OpenIssue("i-other", "g-2");
  const std::string before = Column("SELECT menu_id || '=' || local_change_seq FROM menus ORDER BY menu_id");
  // One for each menu's own save plus one per link: 1 + 1, 1 + 2 and 1 + 1.
  EXPECT_EQ(before, "m-1=2;m-2=3;m-3=2");

  repo->DeleteOptionGroup("g-1");
  // The menus 'm-1' and 'm-2' rise by exactly one and 'm-3' does not move, since it never used the
  // deleted group.
  EXPECT_EQ(Column("SELECT menu_id || '=' || local_change_seq FROM menus ORDER BY menu_id"), "m-1=3;m-2=4;m-3=2");
  EXPECT_EQ(Column("SELECT menu_id || '>' || option_group_id FROM menu_option_groups ORDER BY menu_id"),
            "m-2>g-2;m-3>g-2");
  // Both items end deleted and hidden, shown as "11", and wait to be pushed like the group itself.
  EXPECT_EQ(Column("SELECT option_item_id || ':' || is_deleted || is_hidden || ':' || sync_status FROM "
                         "option_items ORDER BY option_item_id"),
            "i-1:11:pending_sync;i-2:11:pending_sync");
  // The group is made inactive as well as deleted, although it was saved as active.
  EXPECT_EQ(Field("option_groups", "option_group_id", "g-1", "is_deleted || '/' || is_active"), "1/0");
  EXPECT_EQ(Bookkeeping("option_groups", "option_group_id", "g-1"), "pending_sync/2");
  EXPECT_EQ(IssueStatus("i-group").substr(0, 10), "superseded");
  // Deleting the whole group closes the issues of its items too, unlike an item dropped by saving
  // the group without it.
  EXPECT_EQ(IssueStatus("i-item").substr(0, 10), "superseded");
  EXPECT_EQ(IssueStatus("i-other"), "open@old");

  std::vector<TOptionGroupInfo> groups;
  repo->ListOptionGroups(kStore, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].OptionGroupId, "g-2");
  std::vector<TMenuOptionGroupLinkInfo> links;
  repo->ListMenuOptionGroups("m-1", links);
  // No link is left for the first menu, so its list comes back empty rather than showing a deleted
  // group.
  EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace varnel::test
