// The catalog facade: reads through the local catalog store, and writes in
// one guarded transaction that marks the web-order snapshot and the catalog
// sync only once the change stands.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "menu/MenuCatalogService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "support/NameRuleTexts.h"

namespace varnel::test {
namespace {

// Shared fixture: every case runs on the same small catalog in a test database. The helpers read
// through a service of their own, so a case can compare what it saved with what a later read
// returns.
class MenuCatalogServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Seed is separate from SetUp because the terminal matrix runs it again for each combination.
    // It must therefore work on a database that earlier writes have already changed.
    Seed();
  }
  // The catalog, the terminal and the marks as every case starts.
  void Seed() {
    TMultiPosSettingsService::ResetForTests();
    // With the role at standalone, a terminal that has no row in terminals may write. The matrix
    // case that sets sub relies on this starting value.
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::EnsureDefaults();
    // Starts clean at generation 1. The cases still compare against a generation they read
    // themselves, so only the step of one matters.
    TWebOrderSnapshotDirty::SetStateForTests(false, 1);
    TMenuCatalogSyncService::ClearLocalChangeForTests();
    store_ = TStoreContextService::GetStoreId();
    // Rows that refer to others go before the rows they name: links before groups and menus, items
    // before groups, menus before categories. Clearing the quantity events also makes Ledger()
    // start at 0.
    Exec("DELETE FROM terminals");
    Exec("DELETE FROM menu_remaining_qty_events");
    Exec("DELETE FROM menu_option_groups");
    Exec("DELETE FROM option_items");
    Exec("DELETE FROM option_groups");
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
    // Food is inserted first but sorts second, so a list returned in insertion order would fail
    // the check that Drinks comes first.
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
         "VALUES ('c-2', :s, 'Food', 2, 'x', 'x'), ('c-1', :s, 'Drinks', 1, 'x', 'x')",
         {{"s", store_}});
    // Each category holds one menu. Switching off c-2 therefore takes exactly m-2 off sale and
    // leaves m-1.
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
         "updated_at) VALUES ('m-1', :s, 'c-1', 'Latte', 4500, 1, 'x', 'x'), "
         "('m-2', :s, 'c-2', 'Bagel', 3000, 2, 'x', 'x')",
         {{"s", store_}});
    // Size needs at least one choice and Milk needs none, which gives one required and one
    // optional group.
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES ('g-1', :s, 'Size', 'single', 1, 1, 1, "
         "'x', 'x'), ('g-2', :s, 'Milk', 'single', 0, 1, 2, 'x', 'x')",
         {{"s", store_}});
    // Venti is the only hidden item. Group g-1 thus shows one item in a list that leaves hidden
    // items out and two in a list that keeps them.
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, is_hidden, sort_order, "
         "created_at, updated_at) VALUES ('i-1', 'g-1', 'Tall', 0, 0, 1, 'x', 'x'), "
         "('i-2', 'g-1', 'Venti', 1000, 1, 2, 'x', 'x'), ('i-3', 'g-2', 'Oat', 500, 0, 1, 'x', 'x')");
    // Both links belong to m-1. Menu m-2 has none, so it serves as the empty case for link reads.
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
         "updated_at) VALUES ('l-1', 'm-1', 'g-1', 1, 'x', 'x'), ('l-2', 'm-1', 'g-2', 2, 'x', 'x')");
  }
  void TearDown() override {
    // The settings are reset while the test database is still up, before the base class takes it
    // down.
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }

  // Returns the menu as the management list gives it, so a test edits a full copy with its
  // category, price and revision instead of building one by hand.
  TMenuCatalogItem Menu(const std::string& id) {
    std::vector<TMenuCatalogItem> menus;
    TMenuCatalogService().ListManagementMenus(store_, menus);
    for (const auto& m : menus)
      if (m.MenuId == id) return m;
    // ADD_FAILURE records the failure but does not stop the test; the caller goes on with a
    // default item that has an empty id.
    ADD_FAILURE() << "no menu " << id;
    return {};
  }
  // The links come back with their groups and all items, hidden ones included. Saving this list
  // back unchanged therefore does not drop an item.
  std::vector<TMenuOptionGroupLinkInfo> Links(const std::string& menuId) {
    std::vector<TMenuOptionGroupLinkInfo> links;
    TMenuCatalogService().ListMenuOptionGroups(menuId, links);
    return links;
  }
  // Takes the whole database as SQL text, so a change in any table shows up, not only in the
  // tables a test thinks of.
  std::string Dump() { return SqliteShell(DbPath(), ".dump"); }
  // The first line where the two dumps differ; empty when they are equal.
  static std::string DumpDiff(const std::string& a, const std::string& b) {
    // Moves to the first differing byte, or to the end of the shorter dump when one is a prefix of
    // the other.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return std::string();
    // The search for the line start begins one before the mismatch, so a newline at the mismatch
    // itself is not taken for it. For "x\nab" and "x\nac", i is 3, the newline is found at 1 and
    // the line starts at 2, giving "ab" and "ac".
    const size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    // When no newline follows, find returns npos; the count is then huge and substr cuts it at the
    // end of the string.
    return "before: " + a.substr(from, a.find('\n', i) - from) + "\nafter:  " + b.substr(from, b.find('\n', i) - from);
  }
  // Counts the rows for all menus. Cases that may run after other saves compare it with an earlier
  // reading, not with a fixed number.
  static int64_t Ledger() { return Count("SELECT COUNT(*) FROM menu_remaining_qty_events"); }

  std::string store_;
};

TEST_F(MenuCatalogServiceTest, WithoutARepositoryItReadsTheLocalCatalog) {
  TMenuCatalogService service;
  std::vector<TMenuCategoryInfo> categories;
  service.ListActiveCategories(store_, categories);
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].Name, "Drinks");
  Exec("UPDATE menu_categories SET is_active = 0 WHERE category_id = 'c-2'");
  // The same vector is filled again and goes from two entries to one, so the call must replace the
  // old content and not append to it.
  service.ListActiveCategories(store_, categories);
  EXPECT_EQ(categories.size(), 1u);
  service.ListCategories(store_, categories);
  EXPECT_EQ(categories.size(), 2u) << "the management list keeps inactive categories";
  std::vector<TMenuCatalogItem> menus;
  // The row of m-2 is untouched; it leaves the sale list only because its category c-2 is now
  // inactive.
  service.ListSaleMenus(store_, menus);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].MenuId, "m-1");
  EXPECT_EQ(menus[0].BasePrice, 4500);
  service.ListManagementMenus(store_, menus);
  EXPECT_EQ(menus.size(), 2u);
  // The option groups of one menu carry every item, hidden ones too.
  std::vector<TMenuOptionGroupLinkInfo> groups;
  service.ListMenuOptionGroups("m-1", groups);
  ASSERT_EQ(groups.size(), 2u);
  // Group g-1 was seeded with min_select_count 1, which the link reports as required.
  EXPECT_TRUE(groups[0].IsRequired);
  ASSERT_EQ(groups[0].Group.Items.size(), 2u);
  EXPECT_TRUE(groups[0].Group.Items[1].IsHidden);
  // The vector still holds the two groups of m-1 here, so an empty result also shows that a menu
  // without links clears it.
  service.ListMenuOptionGroups("m-2", groups);
  EXPECT_TRUE(groups.empty());
  std::vector<TOptionGroupInfo> all;
  service.ListOptionGroups(store_, all);
  ASSERT_EQ(all.size(), 2u);
  // The first group is Size. This list leaves out the hidden Venti, and the next call brings it
  // back, giving 1 and then 2 items.
  EXPECT_EQ(all[0].Items.size(), 1u);
  service.ListOptionGroupsWithHiddenItems(store_, all);
  EXPECT_EQ(all[0].Items.size(), 2u);
  std::vector<TMenuOptionGroupLinkInfo> links;
  service.ListOptionGroupLinks(store_, links);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].MenuId, "m-1");
  EXPECT_EQ(links[0].OptionGroupId, "g-1");
}

// A store that fails every read.
class TFailingCatalog : public TMenuCatalogRepository {
 public:
  // Only this read is replaced; the other calls keep the behaviour of the base repository.
  void ListSaleMenus(const std::string&, std::vector<TMenuCatalogItem>&) override {
    throw std::runtime_error("disk I/O error");
  }
};

TEST_F(MenuCatalogServiceTest, AGivenRepositoryIsUsedAndItsFailurePassesUnchanged) {
  TMenuCatalogService service(std::make_shared<TFailingCatalog>());
  std::vector<TMenuCatalogItem> menus;
  try {
    service.ListSaleMenus(store_, menus);
    // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The exact text is compared because the facade must not wrap or reword an error from its
    // repository.
    EXPECT_STREQ(e.what(), "disk I/O error");
  }
}

// Every write of the facade, on the seeded catalog.
struct TWriteCase {
  const char* Name;
  // The service and the store are passed in, so the same case can run against a new service and a
  // new seed each time.
  std::function<void(TMenuCatalogService&, const std::string& store)> Run;
};

std::vector<TWriteCase> Writes() {
  return {
      {"SaveCategory",
       [](TMenuCatalogService& s, const std::string& store) {
         // No CategoryId is set, so this case adds a category instead of changing a seeded one.
         TMenuCategoryInfo c;
         c.Name = "Dessert";
         s.SaveCategory(c, store);
       }},
      {"DeleteCategory", [](TMenuCatalogService& s, const std::string&) { s.DeleteCategory("c-2"); }},
      {"SaveMenu",
       [](TMenuCatalogService& s, const std::string& store) {
         // The id m-3 is not seeded, so this is a new menu. It also carries a typed quantity,
         // which gives the ledger check on a refused terminal something to catch.
         TMenuCatalogItem m;
         m.MenuId = "m-3";
         m.Name = "Scone";
         m.CategoryId = "c-2";
         m.TrackRemainingQty = true;
         m.HasRemainingQty = true;
         m.RemainingQty = 4;
         m.RemainingQtyEdited = true;
         s.SaveMenu(m, store);
       }},
      {"SaveMenuWithOptionGroups",
       [](TMenuCatalogService& s, const std::string& store) {
         // Saves over the seeded m-2, which has no links, with an empty link list. The change to
         // the menu row alone must raise the marks.
         TMenuCatalogItem m;
         m.MenuId = "m-2";
         m.Name = "Bagel";
         m.CategoryId = "c-2";
         s.SaveMenuWithOptionGroups(m, store, {});
       }},
      {"DeleteMenu", [](TMenuCatalogService& s, const std::string&) { s.DeleteMenu("m-2"); }},
      {"DeleteMenuOptionGroupLink", [](TMenuCatalogService& s, const std::string&) { s.DeleteMenuOptionGroupLink("l-2"); }},
  };
}

TEST_F(MenuCatalogServiceTest, OnlyTheMasterTerminalWritesAndEachWriteMarksOnce) {
  // A row in terminals decides by its is_master value. Without a row the role setting decides:
  // standalone may write, sub may not.
  const struct {
    const char* Terminal;
    std::function<void()> Setup;
    bool Allowed;
  } terminals[] = {
      {"master row", [] { Exec("INSERT INTO terminals (terminal_id, is_master, created_at, updated_at) VALUES "
                               "('local-default-terminal', 1, 'x', 'x')"); },
       true},
      {"is_master 0", [] { Exec("INSERT INTO terminals (terminal_id, is_master, created_at, updated_at) VALUES "
                                "('local-default-terminal', 0, 'x', 'x')"); },
       false},
      {"no terminals row", [] {}, true},
      {"sub role without a row", [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }, false},
  };
  for (const auto& t : terminals) {
    for (const TWriteCase& w : Writes()) {
      SCOPED_TRACE(std::string(t.Terminal) + " / " + w.Name);
      // Each combination needs a new seed, since an earlier write may have deleted c-2, m-2 or l-2
      // and set the marks. Setup has to follow, because Seed empties terminals and puts the role
      // back to standalone.
      Seed();
      t.Setup();
      // Taken after Setup, so the terminal row or role it wrote does not count as a change made by
      // the service.
      const std::string before = Dump();
      const int64_t ledger = Ledger();
      const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
      TMenuCatalogService service;
      if (t.Allowed) {
        EXPECT_NO_THROW(w.Run(service, store_));
        EXPECT_FALSE(DumpDiff(before, Dump()).empty());
        // The generation moves by exactly one for a call to the facade, however many rows that
        // call touches.
        EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation + 1);
        EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
        EXPECT_FALSE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
        EXPECT_FALSE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
      } else {
        try {
          w.Run(service, store_);
          // ADD_FAILURE is used here instead of FAIL so the loop carries on and reports every
          // combination that goes wrong.
          ADD_FAILURE() << "the write was let through";
        } catch (const EMenuCatalogEditNotAllowed& e) {
          EXPECT_STREQ(e.what(), "상품정보는 메인포스에서만 수정할 수 있습니다.");
        }
        // A refusal must leave no trace: the same dump, the same ledger, no new generation and
        // neither mark set.
        EXPECT_EQ(DumpDiff(before, Dump()), "");
        EXPECT_EQ(Ledger(), ledger);
        EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation);
        EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
        EXPECT_TRUE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
        // Reads still work.
        std::vector<TMenuCatalogItem> menus;
        service.ListManagementMenus(store_, menus);
        EXPECT_EQ(menus.size(), 2u);
      }
    }
  }
}

TEST_F(MenuCatalogServiceTest, AWriteInsideAnOuterTransactionJoinsIt) {
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  // The test owns this transaction. If started were false, the later rollback would have nothing
  // of its own to undo and the case would prove nothing.
  const bool started = DbBeginWrite();
  ASSERT_TRUE(started);
  TMenuCategoryInfo c;
  c.CategoryId = "c-9";
  c.Name = "Joined";
  TMenuCatalogService().SaveCategory(c, store_);
  // The service may commit only a transaction it opened itself. If it closed this one, the
  // rollback below could not remove c-9.
  EXPECT_TRUE(dmDatabase->SqliteInTransaction()) << "the service committed the caller's transaction";
  DbRollbackIfStarted(started);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories WHERE category_id = 'c-9'"), 0);
  // The marks are still set: the caller owns the outcome.
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation + 1);
  EXPECT_FALSE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
}

// Fails the given call of the link save.
class TLinkFailingCatalog : public TMenuCatalogRepository {
 public:
  explicit TLinkFailingCatalog(int failAt) : failAt_(failAt) {}
  void SaveMenuOptionGroupLink(TMenuOptionGroupLinkInfo& link) override {
    // Calls are counted from 1 and the throw comes before the base save. With failAt 3, two links
    // are already written inside the transaction when the fault strikes.
    if (++calls_ == failAt_) throw std::runtime_error("disk full");
    TMenuCatalogRepository::SaveMenuOptionGroupLink(link);
  }
  // Public so the test can check how far the save got.
  int calls_ = 0;

 private:
  int failAt_;
};

TEST_F(MenuCatalogServiceTest, AFailureAtTheThirdLinkRollsMenuLedgerAndLinksBack) {
  const std::string before = Dump();
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  auto repo = std::make_shared<TLinkFailingCatalog>(3);
  TMenuCatalogService service(repo);
  // Starts from the stored menu, then changes both the name and the quantity, so the failed save
  // has more than links to undo.
  TMenuCatalogItem m = Menu("m-1");
  m.Name = "Latte (big)";
  m.TrackRemainingQty = true;
  m.HasRemainingQty = true;
  m.RemainingQty = 7;
  m.RemainingQtyEdited = true;
  std::vector<TMenuOptionGroupLinkInfo> links = Links("m-1");
  ASSERT_EQ(links.size(), 2u);
  links.erase(links.begin() + 1);  // l-2 goes
  TMenuOptionGroupLinkInfo fresh;
  fresh.Group.Name = "Syrup";
  TOptionItemInfo vanilla;
  vanilla.Name = "Vanilla";
  fresh.Group.Items.push_back(vanilla);
  // The list is now l-1, Syrup, Shots. The third link save is therefore the one for Shots, after a
  // kept link and a new group with an item.
  links.push_back(fresh);
  TMenuOptionGroupLinkInfo third;
  third.Group.Name = "Shots";
  links.push_back(third);
  try {
    service.SaveMenuWithOptionGroups(m, store_, links);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  // Exactly three saves were tried: the removed l-2 does not pass through the link save, and
  // nothing is tried again after the fault.
  EXPECT_EQ(repo->calls_, 3);
  EXPECT_EQ(DumpDiff(before, Dump()), "");
  // The marks come only after a save that stands, so the rollback leaves the generation and the
  // sync mark as they were.
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation);
  EXPECT_TRUE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());

  // The same save without the fault stands whole.
  TMenuCatalogService().SaveMenuWithOptionGroups(m, store_, links);
  EXPECT_EQ(Text("SELECT name FROM menus WHERE menu_id = 'm-1'"), "Latte (big)");
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus WHERE menu_id = 'm-1'"), "7");
  // One row, from the second save alone; the failed attempt left none behind.
  EXPECT_EQ(Ledger(), 1);
  // Milk is gone from the menu's links while Size stays and the two new groups are joined. The
  // names are sorted so the result does not depend on row order.
  EXPECT_EQ(Column("SELECT og.name FROM menu_option_groups mog JOIN option_groups og "
                   "ON og.option_group_id = mog.option_group_id WHERE mog.menu_id = 'm-1' ORDER BY og.name"),
            "Shots;Size;Syrup");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_groups WHERE option_group_id = 'g-2' AND is_deleted = 0"), 1)
      << "an unlinked group is not deleted";
}

TEST_F(MenuCatalogServiceTest, TheTypedRemainingQuantityIsSetByRevision) {
  TMenuCatalogService service;
  // A menu as read never touches the ledger, even when it tracks a count.
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 3 WHERE menu_id = 'm-1'");
  // Saving the menu as it was read leaves RemainingQtyEdited unset, and that flag, not the
  // presence of a quantity, is what asks for a ledger entry.
  service.SaveMenu(Menu("m-1"), store_);
  EXPECT_EQ(Ledger(), 0);

  // Revision 0: set without a check.
  TMenuCatalogItem m = Menu("m-1");
  EXPECT_EQ(m.RemainingQtyRevision, 0);
  m.RemainingQty = 5;
  m.RemainingQtyEdited = true;
  service.SaveMenu(m, store_);
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus WHERE menu_id = 'm-1'"), "5");
  EXPECT_EQ(Ledger(), 1);

  // Revision 5 against a stored 6: refused, and the menu row stays.
  Exec("UPDATE menus SET remaining_qty_revision = 6 WHERE menu_id = 'm-1'");
  // Reads the current row and then sets the revision back to 5, like an editor that loaded the
  // menu before another change raised it to 6.
  m = Menu("m-1");
  m.Name = "Renamed";
  m.RemainingQty = 9;
  m.RemainingQtyRevision = 5;
  m.RemainingQtyEdited = true;
  try {
    service.SaveMenuWithOptionGroups(m, store_, Links("m-1"));
    FAIL() << "no conflict";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Remaining qty revision conflict");
  }
  // The new name was part of the same save, so the conflict must undo it too: the name stays Latte
  // and the count stays 5.
  EXPECT_EQ(Text("SELECT name FROM menus WHERE menu_id = 'm-1'"), "Latte");
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus WHERE menu_id = 'm-1'"), "5");
  EXPECT_EQ(Ledger(), 1);
  // The matching revision goes through.
  m.RemainingQtyRevision = 6;
  // The item still holds the quantity 9 from the refused save; only the revision was corrected.
  service.SaveMenu(m, store_);
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus WHERE menu_id = 'm-1'"), "9");

  // Not tracked, no count or a blank id: nothing to set.
  const struct {
    bool Track, Has;
    const char* Id;
  } idle[] = {{false, true, "m-2"}, {true, false, "m-2"}, {true, true, "  "}};
  // Earlier saves in this case have already added entries, so the check is that the number does
  // not move.
  const int64_t ledger = Ledger();
  // Each row breaks one condition and keeps the others met, so each condition is shown to be
  // enough by itself to skip the change.
  for (const auto& c : idle) {
    TMenuCatalogItem x = Menu("m-2");
    x.MenuId = c.Id;
    x.TrackRemainingQty = c.Track;
    x.HasRemainingQty = c.Has;
    x.RemainingQty = 2;
    x.RemainingQtyEdited = true;
    // Called directly, without saving the menu, so only the quantity rule is under test and the
    // blank id never reaches a menu save.
    service.ApplyRemainingQty(x);
  }
  EXPECT_EQ(Ledger(), ledger);
}

TEST_F(MenuCatalogServiceTest, LinksAreReconciledByTheirIds) {
  TMenuCatalogService service;
  const TMenuCatalogItem m = Menu("m-1");
  // A stored link left out goes even when a given new link points to its
  // group; the new link is a new row.
  std::vector<TMenuOptionGroupLinkInfo> links = Links("m-1");
  TMenuOptionGroupLinkInfo again = links[1];
  // Without an id the copy counts as a new link, although it names the same group g-2 as the
  // stored l-2.
  again.MenuOptionGroupId.clear();
  // Puts the new row after l-1, whose order is 1, so the query below returns g-1 and then g-2.
  again.SortOrder = 30;
  links[0].MenuOptionGroupId = "L-1";  // ids compare ignoring ASCII case
  links.erase(links.begin() + 1);
  links.push_back(again);
  service.SaveMenuWithOptionGroups(m, store_, links);
  EXPECT_EQ(Column("SELECT option_group_id FROM menu_option_groups WHERE menu_id = 'm-1' ORDER BY sort_order"),
            "g-1;g-2");
  // The link sent as L-1 was matched to the stored l-1; had it not been, that row would have been
  // removed as left out.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l-1'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l-2'"), 0);
  // The group's items are saved as edited: the hidden Venti stays because the
  // editor's copy carried it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_items WHERE option_group_id = 'g-1' AND is_deleted = 0"), 2);

  // An empty list removes every link and saves no group.
  const std::string groups = Column("SELECT updated_at FROM option_groups ORDER BY option_group_id");
  service.SaveMenuWithOptionGroups(m, store_, {});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_id = 'm-1'"), 0);
  // Unchanged stamps on all groups show that removing links does not write to the groups they
  // pointed to.
  EXPECT_EQ(Column("SELECT updated_at FROM option_groups ORDER BY option_group_id"), groups);
}

TEST_F(MenuCatalogServiceTest, ANameNoCardOrReceiptCanShowIsRefusedBeforeAnyWrite) {
  const std::string tooLong(10000, 'N');
  std::string korean80;
  // Each of these letters takes three bytes in UTF-8, so the name has 80 letters but 240 bytes. It
  // passes only if the limit counts letters.
  for (int i = 0; i < 80; ++i) korean80 += "가";
  TMenuCatalogService catalog;
  struct {
    const char* What;
    std::function<void()> Save;
  } refused[] = {
      {"category", [&] {
         TMenuCategoryInfo c;
         c.CategoryId = "c-1";
         c.Name = tooLong;
         catalog.SaveCategory(c, store_);
       }},
      {"menu", [&] {
         TMenuCatalogItem m = Menu("m-1");
         // The length 6 is given so the zero byte and the letters after it stay in the string;
         // without it the name would end at "Lat".
         m.Name = std::string("Lat\0te", 6);
         catalog.SaveMenu(m, store_);
       }},
      {"option group", [&] {
         auto links = Links("m-1");
         links[0].Group.Name = tooLong;
         catalog.SaveMenuWithOptionGroups(Menu("m-1"), store_, links);
       }},
      {"option item", [&] {
         auto links = Links("m-1");
         links[1].Group.Items[0].Name = "Oat\nmilk";
         catalog.SaveMenuWithOptionGroups(Menu("m-1"), store_, links);
       }},
      {"category that is a Hangul filler", [&] {
         TMenuCategoryInfo c;
         c.CategoryId = "c-1";
         // This character is drawn as blank but is not an ordinary space, so trimming spaces alone
         // would not find the name empty.
         c.Name = "\u3164";
         catalog.SaveCategory(c, store_);
       }},
      {"menu with a soft hyphen", [&] {
         TMenuCatalogItem m = Menu("m-1");
         m.Name = "Cof\u00ADfee";
         catalog.SaveMenu(m, store_);
       }},
  };
  // The refusal is the name rule in the language of the thread that saved.
  const struct {
    TAppLang Lang;
    const char* Rule;
  } languages[] = {
      {TAppLang::Korean, kNameRuleKorean},
      {TAppLang::English, kNameRule},
  };
  // One dump serves the whole loop: as every save is refused, the database must still equal it
  // after each of the twelve passes.
  const std::string before = Dump();
  for (const auto& r : refused) {
    for (const auto& l : languages) {
      SCOPED_TRACE(std::string(r.What) + " in " + AppLangCode(l.Lang));
      // Lives for one pass of the loop, so each save runs under its own language and the message
      // can be compared with that language's rule.
      const TThreadAppLangScope language(l.Lang);
      try {
        r.Save();
        ADD_FAILURE() << "saved";
      } catch (const EMenuCatalogNameRefused& e) {
        EXPECT_STREQ(e.what(), l.Rule);
      }
      EXPECT_EQ(DumpDiff(before, Dump()), "");
      EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
    }
  }
  // Eighty letters of any script fit; blanks around a name do not count.
  TMenuCatalogItem m = Menu("m-1");
  // Two blanks on each side make 84 characters. The stored length of 84 shows that the blanks are
  // kept in the name but not counted against the limit.
  m.Name = "  " + korean80 + "  ";
  catalog.SaveMenu(m, store_);
  EXPECT_EQ(Text("SELECT length(name) FROM menus WHERE menu_id = 'm-1'"), "84");
}

// A catalog price beyond 32 bits, or below 0, is refused before any write,
// as the editors, the package and the back office's catalog refuse it; the
// bound itself is taken.
TEST_F(MenuCatalogServiceTest, APriceBeyondACatalogPricesBoundIsRefusedBeforeAnyWrite) {
  TMenuCatalogService catalog;
  struct {
    const char* What;
    // Receives both the menu and its links, so one table can spoil either; each case changes one
    // amount and leaves the rest as stored.
    std::function<void(TMenuCatalogItem&, std::vector<TMenuOptionGroupLinkInfo>&)> Spoil;
  } refused[] = {
      {"base price of 10^15", [](TMenuCatalogItem& m, auto&) { m.BasePrice = 1000000000000000; }},
      {"base price one past 32 bits", [](TMenuCatalogItem& m, auto&) { m.BasePrice = 2147483648; }},
      {"negative base price", [](TMenuCatalogItem& m, auto&) { m.BasePrice = -1; }},
      {"amount discount past 32 bits",
       [](TMenuCatalogItem& m, auto&) {
         // The kind is set along with the value because the number is a money amount only for an
         // amount discount.
         m.AutoDiscountKind = dkAmount;
         m.AutoDiscountValue = 2147483648;
       }},
      {"option price past 32 bits", [](TMenuCatalogItem&, auto& links) { links[1].Group.Items[0].PriceDelta = 2147483648; }},
  };
  const std::string before = Dump();
  for (const auto& r : refused) {
    SCOPED_TRACE(r.What);
    // New copies for each case, so the value spoiled in one cannot cause the refusal in the next.
    TMenuCatalogItem m = Menu("m-1");
    auto links = Links("m-1");
    r.Spoil(m, links);
    EXPECT_THROW(catalog.SaveMenuWithOptionGroups(m, store_, links), EMenuCatalogPriceRefused);
    EXPECT_EQ(DumpDiff(before, Dump()), "");
  }
  TMenuCatalogItem m = Menu("m-1");
  // The bound is tried on the menu and on an option in one save, so both checks must accept it.
  m.BasePrice = kMaxCatalogPriceMinor;
  auto links = Links("m-1");
  links[1].Group.Items[0].PriceDelta = kMaxCatalogPriceMinor;
  catalog.SaveMenuWithOptionGroups(m, store_, links);
  EXPECT_EQ(Text("SELECT base_price FROM menus WHERE menu_id = 'm-1'"), "2147483647");
  // The other items cost 0 and 1000, so the maximum can only be the option just saved.
  EXPECT_EQ(Text("SELECT MAX(price_delta) FROM option_items"), "2147483647");
}

}  // namespace
}  // namespace varnel::test
