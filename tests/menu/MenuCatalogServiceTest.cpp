// The catalog facade reads through the local catalog store when it is given
// none, and hands a store's failure on unchanged.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/StoreContextService.h"
#include "menu/MenuCatalogService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class MenuCatalogServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    store_ = TStoreContextService::GetStoreId();
    Exec("DELETE FROM menu_option_groups");
    Exec("DELETE FROM option_items");
    Exec("DELETE FROM option_groups");
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
         "VALUES ('c-2', :s, 'Food', 2, 'x', 'x'), ('c-1', :s, 'Drinks', 1, 'x', 'x')",
         {{"s", store_}});
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
         "updated_at) VALUES ('m-1', :s, 'c-1', 'Latte', 4500, 1, 'x', 'x'), "
         "('m-2', :s, 'c-2', 'Bagel', 3000, 2, 'x', 'x')",
         {{"s", store_}});
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES ('g-1', :s, 'Size', 'single', 1, 1, 1, "
         "'x', 'x')",
         {{"s", store_}});
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, is_hidden, sort_order, "
         "created_at, updated_at) VALUES ('i-1', 'g-1', 'Tall', 0, 0, 1, 'x', 'x'), "
         "('i-2', 'g-1', 'Venti', 1000, 1, 2, 'x', 'x')");
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
         "updated_at) VALUES ('l-1', 'm-1', 'g-1', 1, 'x', 'x')");
  }
  std::string store_;
};

TEST_F(MenuCatalogServiceTest, WithoutARepositoryItReadsTheLocalCatalog) {
  TMenuCatalogService service;
  std::vector<TMenuCategoryInfo> categories;
  service.ListActiveCategories(store_, categories);
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].Name, "Drinks");
  std::vector<TMenuCatalogItem> menus;
  service.ListSaleMenus(store_, menus);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].MenuId, "m-1");
  EXPECT_EQ(menus[0].BasePrice, 4500);
  // The option groups of one menu carry every item, hidden ones too.
  std::vector<TMenuOptionGroupLinkInfo> groups;
  service.ListMenuOptionGroups("m-1", groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0].IsRequired);
  ASSERT_EQ(groups[0].Group.Items.size(), 2u);
  EXPECT_TRUE(groups[0].Group.Items[1].IsHidden);
  service.ListMenuOptionGroups("m-2", groups);
  EXPECT_TRUE(groups.empty());
  std::vector<TMenuOptionGroupLinkInfo> links;
  service.ListOptionGroupLinks(store_, links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].MenuId, "m-1");
  EXPECT_EQ(links[0].OptionGroupId, "g-1");
}

// A store that fails every read.
class TFailingCatalog : public TMenuCatalogRepository {
 public:
  void ListSaleMenus(const std::string&, std::vector<TMenuCatalogItem>&) override {
    throw std::runtime_error("disk I/O error");
  }
};

TEST_F(MenuCatalogServiceTest, AGivenRepositoryIsUsedAndItsFailurePassesUnchanged) {
  TMenuCatalogService service(std::make_shared<TFailingCatalog>());
  std::vector<TMenuCatalogItem> menus;
  try {
    service.ListSaleMenus(store_, menus);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk I/O error");
  }
}

}  // namespace
}  // namespace varnel::test
