// Product barcodes: the value rules, and the lookup of a scanned value over
// menu_barcodes, which finds only live barcodes of live, visible menus of
// the store, exactly as stored.
#include <gtest/gtest.h>

#include "coupons/MenuBarcodeService.h"
#include "coupons/MenuBarcodeTypes.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

TEST(MenuBarcodeTypesTest, ValuesLoseBlanksAndControlsAtTheEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"8801234567890", "8801234567890"}, {"  8801234567890\r\n", "8801234567890"},
      {"\t\x7f" "AB-12 c\x1b", "AB-12 c"}, {"a b", "a b"},
      {"Ab", "Ab"},                         {" \r\n", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeBarcodeValue(in), out) << in;
}

TEST(MenuBarcodeTypesTest, GtinLikeValuesAreEightTwelveThirteenOrFourteenDigits) {
  const std::pair<const char*, bool> cases[] = {
      {"12345678", true},  {"123456789012", true}, {"8801234567890", true}, {"12345678901234", true},
      {"1234567", false},  {"1234567890", false},  {"880123456789X", false}, {"8801-23456789", false},
      {"", false},
  };
  for (const auto& [value, gtin] : cases) EXPECT_EQ(IsGtinLikeBarcode(value), gtin) << value;
  EXPECT_EQ(MenuBarcodeKindToText(TMenuBarcodeKind::mbkGtin), "gtin");
  EXPECT_EQ(MenuBarcodeKindToText(TMenuBarcodeKind::mbkInternal), "internal");
  EXPECT_EQ(TextToMenuBarcodeKind(" GTIN "), TMenuBarcodeKind::mbkGtin);
  EXPECT_EQ(TextToMenuBarcodeKind("ean"), TMenuBarcodeKind::mbkInternal);
}

class MenuBarcodeLookupTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Menu("m-live");
    Menu("m-hidden", "is_hidden = 1");
    Menu("m-gone", "is_deleted = 1");
    Barcode("b-1", "s-1", "m-live", "8801234567890");
    Barcode("b-2", "s-1", "m-live", "Shop-7");
    Barcode("b-3", "s-1", "m-live", "OLD-1", true);
    Barcode("b-4", "s-1", "m-hidden", "HID-1");
    Barcode("b-5", "s-1", "m-gone", "GONE-1");
    Barcode("b-6", "s-2", "m-live", "OTHER-STORE");
  }
  static void Menu(const std::string& id, const std::string& extra = "") {
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, created_at, updated_at) VALUES (:id, 's-1', :id, "
         "'x', 'x')",
         {{"id", id}});
    if (!extra.empty()) Exec("UPDATE menus SET " + extra + " WHERE menu_id = :id", {{"id", id}});
  }
  static void Barcode(const std::string& id, const std::string& store, const std::string& menu,
                      const std::string& value, bool deleted = false) {
    Exec("INSERT INTO menu_barcodes (barcode_id, store_profile_id, menu_id, barcode_value, is_deleted, created_at, "
         "updated_at) VALUES (:id, :store, :menu, :value, :deleted, 'x', 'x')",
         {{"id", id}, {"store", store}, {"menu", menu}, {"value", value}, {"deleted", deleted ? "1" : "0"}});
  }
};

TEST_F(MenuBarcodeLookupTest, OnlyLiveBarcodesOfVisibleMenusOfTheStoreAreFound) {
  TMenuBarcodeService service;
  struct TCase {
    const char* Store;
    const char* Scanned;
    const char* Menu;  // empty: not found
  };
  const TCase cases[] = {
      {"s-1", "8801234567890", "m-live"}, {"s-1", " 8801234567890\r", "m-live"},
      {"s-1", "Shop-7", "m-live"},        {"s-1", "shop-7", ""},
      {"s-1", "OLD-1", ""},               {"s-1", "HID-1", ""},
      {"s-1", "GONE-1", ""},              {"s-1", "OTHER-STORE", ""},
      {"s-2", "OTHER-STORE", "m-live"},   {"s-1", "  ", ""},
      {" ", "8801234567890", ""},         {"s-1", "' OR 1=1 --", ""},
  };
  for (const TCase& c : cases) {
    std::string menu = "left over";
    const bool found = service.FindMenuByBarcode(c.Store, c.Scanned, menu);
    EXPECT_EQ(found, *c.Menu != 0) << c.Store << " " << c.Scanned;
    EXPECT_EQ(menu, c.Menu) << c.Store << " " << c.Scanned;
  }
}

}  // namespace
}  // namespace varnel::test
