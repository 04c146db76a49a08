// A delivery account's stores and a delivery platform's menu read from the
// scraper's JSON: codes made from the names as the export makes them, the
// manifest of the local store, refused payloads with their error texts,
// and the package passing the catalog import's real validation and commit.
#include <gtest/gtest.h>

#include "support/HostileJson.h"

#include "channels/DeliveryMenuNormalizer.h"
#include "core/StoreContextService.h"
#include "menu/MenuCatalogImportService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

const char* const kMenu = R"js({
  "channel_code": "BAEMIN", "store_name": "Cafe Hana (Gangnam)", "captured_at": "2026-12-28T05:00:00+09:00",
  "categories": [{"id": 11, "name": "Coffee"}, {"id": "c2", "name": "커피"}, {"id": "c3", "name": "커피"}],
  "option_groups": [{"id": "g1", "name": "Size", "min_select": 1, "max_select": 1},
                    {"id": "g2", "name": "Extras", "min_select": 0, "max_select": 3}],
  "option_items": [{"id": "i1", "group_id": "g1", "name": "Large", "price": 500},
                   {"id": "i2", "group_id": "g1", "name": "Large", "price": 700},
                   {"id": "i3", "group_id": "g2", "name": "Shot", "price": 0, "is_sold_out": true},
                   {"id": "i4", "group_id": "nope", "name": "Lost", "price": 0}],
  "menus": [{"id": 1, "category_id": 11, "name": "Iced Americano", "price": 4500,
             "image_url": "https://img.example/a.jpg", "description": "Cold"},
            {"id": 2, "category_id": "c2", "name": "라떼", "price": 5000, "is_sold_out": true}],
  "menu_option_links": [{"menu_id": 1, "group_id": "g1"}, {"menu_id": 2, "group_id": "g2"},
                        {"menu_id": 9, "group_id": "g1"}]
})js";

TEST(DeliveryStoreListTest, StoresWithAnIdAreRead) {
  const auto stores = ParseDeliveryStoreList(
      R"({"stores": [{"store_id": 1001, "store_name": "Hana", "owner_id": "o-1"}, {"store_name": "no id"},
                     {"store_id": "s-2", "owner_id": 7}, 5]})");
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[0].store_id, "1001");
  EXPECT_EQ(stores[0].store_name, "Hana");
  EXPECT_EQ(stores[0].owner_id, "o-1");
  EXPECT_EQ(stores[1].store_name, "s-2") << "a nameless store shows its id";
  EXPECT_EQ(stores[1].owner_id, "7");
  for (const char* none : {"", "not json", "[]", R"({"stores": {}})", R"({"stores": []})", R"({"other": 1})"})
    EXPECT_TRUE(ParseDeliveryStoreList(none).empty()) << none;
}

class DeliveryMenuNormalizerTest : public DatabaseTest {};

TEST_F(DeliveryMenuNormalizerTest, TheMenuBecomesAPackageTheImportTakes) {
  TMenuCatalogImportPackage p;
  std::string storeName, error;
  ASSERT_TRUE(NormalizeDeliveryMenuJson(kMenu, p, storeName, -1, "", "", error)) << error;
  EXPECT_EQ(storeName, "Cafe Hana (Gangnam)");
  const std::string store = TStoreContextService::GetStoreId();
  EXPECT_EQ(p.Manifest.StoreProfileId, store);
  EXPECT_EQ(p.Manifest.CurrencyCode, TStoreContextService::GetCurrencyCode());
  EXPECT_EQ(p.Manifest.CurrencyMinorUnit, TStoreContextService::GetCurrencyMinorUnit());
  EXPECT_EQ(p.Manifest.ImportModeHint.rfind("delivery_", 0), 0u);
  EXPECT_EQ(p.Manifest.ExportedAt, "2026-12-28T05:00:00+09:00");

  ASSERT_EQ(p.CategoryRows.size(), 3u);
  EXPECT_EQ(p.CategoryRows[0].CategoryCode, "CATCOFFEE");
  EXPECT_EQ(p.CategoryRows[1].CategoryCode, "CAT");
  EXPECT_EQ(p.CategoryRows[2].CategoryCode, "CAT-2");
  ASSERT_EQ(p.OptionGroupRows.size(), 2u);
  EXPECT_EQ(p.OptionGroupRows[0].SelectionType, "single");
  EXPECT_EQ(p.OptionGroupRows[1].SelectionType, "multiple");
  ASSERT_EQ(p.OptionItemRows.size(), 3u) << "the item of an unknown group is left out";
  EXPECT_EQ(p.OptionItemRows[0].ItemCode, "OPTLARGE");
  EXPECT_EQ(p.OptionItemRows[1].ItemCode, "OPTLARGE-2") << "unique within the group";
  EXPECT_EQ(p.OptionItemRows[2].IsHidden, "true");
  ASSERT_EQ(p.MenuRows.size(), 2u);
  EXPECT_EQ(p.MenuRows[0].MenuCode, "MENUICED_AMERICANO");
  EXPECT_EQ(p.MenuRows[0].CategoryCode, "CATCOFFEE");
  EXPECT_EQ(p.MenuRows[0].ImageUrl, "https://img.example/a.jpg");
  EXPECT_EQ(p.MenuRows[1].MenuCode, "MENU");
  EXPECT_EQ(p.MenuRows[1].CategoryCode, "CAT");
  EXPECT_EQ(p.MenuRows[1].IsSoldOut, "true");
  ASSERT_EQ(p.LinkRows.size(), 2u) << "the link of an unknown menu is left out";

  TMenuCatalogImportService service;
  TMenuCatalogImportValidationResult v;
  service.ValidatePackage(p, store, v);
  EXPECT_FALSE(HasImportErrors(v)) << (v.Issues.empty() ? "" : v.Issues[0].Message);
  TMenuCatalogImportCommitResult result;
  service.CommitPackage(p, store, true, false, result);
  ASSERT_TRUE(result.Success) << result.Message;
  EXPECT_EQ(result.MenusInserted, 2);
  EXPECT_EQ(Text("SELECT base_price FROM menus WHERE name = 'Iced Americano'"), "4500") << "minor units as given";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups"), 2);
}

TEST_F(DeliveryMenuNormalizerTest, UnreadablePayloadsAreRefusedWithTheirText) {
  const struct {
    std::string Payload;
    const char* Error;
  } cases[] = {
      {"", "Empty delivery menu JSON"},
      {"  ", "Empty delivery menu JSON"},
      {"{broken", "Invalid delivery menu JSON"},
      {"[1]", "Invalid delivery menu JSON"},
      {R"({"menus": []})", "The delivery menu lists no menus"},
      {R"({"menus": [{"name": "A", "price": "4500"}]})", "Invalid menu price in delivery menu JSON"},
      {R"({"menus": [{"name": "A", "price": -1}]})", "Invalid menu price in delivery menu JSON"},
      {R"({"menus": [{"name": "A", "price": 1.5}]})", "Invalid menu price in delivery menu JSON"},
      {R"({"menus": {"name": "A"}})", "Invalid menus in delivery menu JSON"},
      {R"({"menus": [{"name": "A"}], "option_groups": [{"name": "G", "max_select": "x"}]})",
       "Invalid option group selection in delivery menu JSON"},
      {std::string(kMaxDeliveryPayloadBytes + 1, ' ') + "{}", "Delivery menu JSON is too large"},
      {R"({"menus": [{"name": "A", "sort_order": 18446744073709551615}]})",
       "Invalid menu sort order in delivery menu JSON"},
      {R"({"menus": [{"name": "A", "note": )" + NestedArrays(kHostileDepth) + "}]}", "Invalid delivery menu JSON"},
  };
  for (const auto& c : cases) {
    TMenuCatalogImportPackage p;
    p.MenuRows.resize(1);
    std::string storeName = "left", error;
    EXPECT_FALSE(NormalizeDeliveryMenuJson(c.Payload, p, storeName, -1, "", "", error)) << c.Error;
    EXPECT_EQ(error, c.Error);
    EXPECT_TRUE(p.MenuRows.empty()) << c.Error;
  }
  {
    // An id beyond 64 signed bits is its own id, not another one's.
    TMenuCatalogImportPackage p;
    std::string storeName, error;
    ASSERT_TRUE(NormalizeDeliveryMenuJson(
        R"({"menus": [{"id": -1, "name": "A"}, {"id": 18446744073709551615, "name": "B"}],)"
        R"("option_groups": [{"id": 1, "name": "G"}], "menu_option_links": [{"menu_id": -1, "group_id": 1}]})",
        p, storeName, -1, "", "", error))
        << error;
    ASSERT_EQ(p.LinkRows.size(), 1u);
    EXPECT_EQ(p.LinkRows[0].MenuCode, p.MenuRows[0].MenuCode);
  }
  // Given store, currency and unit are used as they are.
  TMenuCatalogImportPackage p;
  std::string storeName, error;
  ASSERT_TRUE(NormalizeDeliveryMenuJson(R"({"menus": [{"name": "A", "price": 12345}]})", p, storeName, 2, "USD",
                                        "store-x", error));
  EXPECT_EQ(p.Manifest.StoreProfileId, "store-x");
  EXPECT_EQ(p.Manifest.CurrencyCode, "USD");
  EXPECT_EQ(p.MenuRows[0].BasePrice, "123.45");
}

}  // namespace
}  // namespace varnel::test
