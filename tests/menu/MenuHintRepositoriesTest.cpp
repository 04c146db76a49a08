// The hint repositories over their tables: preferences read as flags (any
// value but 0 is on), group names with the id standing in, and co-purchase
// statistics filed per anchor by descending lift, the "name:" keys keeping
// their own text as the name.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "menu/MenuCopurchaseStatsRepository.h"
#include "menu/MenuHintPrefsRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Checks what the hint loaders return for rows written into the tables with plain SQL. The fixture
// clears menus and option groups and keeps the store id, which the tests use both in their inserts
// and as the loaders' argument. Preferences are loaded into a vector the caller hands in, while
// group names and statistics come back as maps keyed by id. Rows of another store or another
// bucket sit among the wanted ones to show which loaders filter. The closing case runs outside the
// fixture, with no database open.
class MenuHintRepositoriesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    store_ = TStoreContextService::GetStoreId();
    // Rows left in these tables would upset the exact counts below, such as the two group names
    // expected.
    Exec("DELETE FROM menu_option_groups");
    Exec("DELETE FROM option_items");
    Exec("DELETE FROM option_groups");
    Exec("DELETE FROM menus");
  }
  // Lift is the one measure the caller picks. The counts and the 2500 are the same in every row,
  // so the tests tell rows apart by lift and check the fixed numbers on a single row.
  void Stat(const std::string& store, int bucket, const std::string& a, const std::string& b, int lift) {
    Exec("INSERT INTO menu_copurchase_stats (store_profile_id, hour_bucket, menu_id_a, menu_id_b, pair_count, "
         "a_count, b_count, total_orders, confidence_bp, lift_bp, computed_at, lookback_days) VALUES (:s, :h, :a, "
         ":b, 7, 40, 20, 100, 2500, :l, 'x', 28)",
         {{"s", store}, {"h", std::to_string(bucket)}, {"a", a}, {"b", b}, {"l", std::to_string(lift)}});
  }
  std::string store_;
};

TEST_F(MenuHintRepositoriesTest, PreferencesAndGroupNames) {
  // The stale entry shows that loading replaces the list: over an empty table it must come back
  // with no elements, not with this one.
  std::vector<TMenuHintPref> menus{{"stale"}};
  TMenuHintPrefsRepository::LoadMenuHintPrefs(menus);
  EXPECT_TRUE(menus.empty()) << "no rows: no entries";

  Exec("INSERT INTO menu_hint_prefs (menu_id, hint_disabled, recommend_disabled, is_low_margin, updated_at) VALUES "
       "('m-1', 2, 0, 1, 'x'), ('m-2', 0, 1, 0, 'x')");
  Exec("INSERT INTO option_group_hint_prefs (option_group_id, hint_when_empty, updated_at) VALUES ('g-1', 1, 'x'), "
       "('g-2', 0, 'x')");
  Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
       "max_select_count, sort_order, created_at, updated_at) VALUES ('g-1', :s, 'Size', 'single', 0, 1, 1, 'x', "
       "'x'), ('g-2', 'other-store', 'Milk', 'single', 0, 1, 2, 'x', 'x')",
       {{"s", store_}});
  TMenuHintPrefsRepository::LoadMenuHintPrefs(menus);
  ASSERT_EQ(menus.size(), 2u);
  // No row order is assumed, so the list is sorted by id before it is indexed: m-1 becomes 0 and
  // m-2 becomes 1.
  std::sort(menus.begin(), menus.end(), [](auto& a, auto& b) { return a.MenuId < b.MenuId; });
  EXPECT_TRUE(menus[0].HintDisabled) << "2 reads as on";
  EXPECT_FALSE(menus[0].RecommendDisabled);
  EXPECT_TRUE(menus[0].IsLowMargin);
  EXPECT_FALSE(menus[1].HintDisabled);
  EXPECT_TRUE(menus[1].RecommendDisabled);

  std::vector<TOptionGroupHintPref> groups;
  TMenuHintPrefsRepository::LoadOptionGroupHintPrefs(groups);
  ASSERT_EQ(groups.size(), 2u);
  for (const auto& g : groups) EXPECT_EQ(g.HintWhenEmpty, g.OptionGroupId == "g-1") << g.OptionGroupId;

  const auto names = TMenuHintPrefsRepository::LoadOptionGroupNames(store_);
  ASSERT_EQ(names.size(), 2u) << "no store filter";
  EXPECT_EQ(names.at("g-1"), "Size");
  EXPECT_EQ(names.at("g-2"), "Milk");
}

TEST_F(MenuHintRepositoriesTest, StatisticsPerAnchorByDescendingLift) {
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
       "updated_at) VALUES ('m-2', :s, 'c', 'Bagel', 3000, 1, 'x', 'x')",
       {{"s", store_}});
  // The lower lift goes in first. Plain insertion order would give 13000 before 18000, so finding
  // the Scone row at index 0 proves the sort.
  Stat(store_, 4, "m-1", "m-2", 13000);
  Stat(store_, 4, "m-1", "name:Scone", 18000);
  Stat(store_, 4, "m-3", "m-2", 12500);
  // This row and the next would head the list of m-1 if the bucket or the store were ignored. The
  // three rows that do match leave m-1 with two partners and m-3 with one.
  Stat(store_, -1, "m-1", "m-2", 99000);
  Stat("other", 4, "m-1", "m-9", 99000);

  const auto stats = TMenuCopurchaseStatsRepository::LoadForHourBucket(store_, 4);
  ASSERT_EQ(stats.size(), 2u);
  const auto& m1 = stats.at("m-1");
  ASSERT_EQ(m1.size(), 2u);
  EXPECT_EQ(m1[0].MenuIdB, "name:Scone");
  EXPECT_EQ(m1[0].MenuNameB, "name:Scone");
  EXPECT_EQ(m1[0].LiftBp, 18000);
  EXPECT_EQ(m1[1].MenuNameB, "Bagel");
  EXPECT_EQ(m1[1].PairCount, 7);
  EXPECT_EQ(m1[1].ACount, 40);
  EXPECT_EQ(m1[1].ConfidenceBp, 2500);
  EXPECT_EQ(stats.at("m-3").size(), 1u);
  EXPECT_EQ(TMenuCopurchaseStatsRepository::LoadForHourBucket(store_, -1).at("m-1")[0].LiftBp, 99000);
  EXPECT_TRUE(TMenuCopurchaseStatsRepository::LoadForHourBucket(store_, 7).empty());
}

TEST_F(MenuHintRepositoriesTest, DeletedGroupsAreNamedAndMissingTablesRaise) {
  Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
       "max_select_count, sort_order, is_deleted, created_at, updated_at) VALUES ('g-old', :s, 'Old', 'single', 0, "
       "1, 1, 1, 'x', 'x')",
       {{"s", store_}});
  EXPECT_EQ(TMenuHintPrefsRepository::LoadOptionGroupNames(store_).at("g-old"), "Old");

  // A missing table must surface as an exception. That differs from having no database at all,
  // where the same loaders quietly give empty results.
  Exec("DROP TABLE menu_hint_prefs");
  Exec("DROP TABLE menu_copurchase_stats");
  std::vector<TMenuHintPref> menus;
  EXPECT_ANY_THROW(TMenuHintPrefsRepository::LoadMenuHintPrefs(menus));
  EXPECT_ANY_THROW(TMenuCopurchaseStatsRepository::LoadForHourBucket(store_, 0));
}

TEST(MenuHintRepositoriesNoDatabase, EverythingIsEmpty) {
  // The case means nothing with a connection open, so it stops here unless the global is null.
  ASSERT_EQ(dmDatabase, nullptr);
  std::vector<TMenuHintPref> menus{{"x"}};
  TMenuHintPrefsRepository::LoadMenuHintPrefs(menus);
  EXPECT_TRUE(menus.empty());
  std::vector<TOptionGroupHintPref> groups{{"x"}};
  TMenuHintPrefsRepository::LoadOptionGroupHintPrefs(groups);
  EXPECT_TRUE(groups.empty());
  EXPECT_TRUE(TMenuHintPrefsRepository::LoadOptionGroupNames("s").empty());
  EXPECT_TRUE(TMenuCopurchaseStatsRepository::LoadForHourBucket("s", 0).empty());
}

}  // namespace
}  // namespace varnel::test
