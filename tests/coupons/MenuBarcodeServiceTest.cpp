// Product barcodes: the value rules, and the lookup of a scanned value over
// menu_barcodes, which finds only live barcodes of live, visible menus of
// the store, exactly as stored; saving a menu's list checks everything
// before it writes, keeps rows whose value stays and binds the kept ids.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "coupons/MenuBarcodeService.h"
#include "coupons/MenuBarcodeTypes.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

TEST(MenuBarcodeTypesTest, ValuesLoseBlanksAndControlsAtTheEndsOnly) {
  // Blanks inside the value and its letter case survive. The literal is split after \x7f because a
  // hex escape takes in every hex digit that follows, and A and B are hex digits.
  const std::pair<std::string, std::string> cases[] = {
      {"8801234567890", "8801234567890"}, {"  8801234567890\r\n", "8801234567890"},
      {"\t\x7f" "AB-12 c\x1b", "AB-12 c"}, {"a b", "a b"},
      {"Ab", "Ab"},                         {" \r\n", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeBarcodeValue(in), out) << in;
}

TEST(MenuBarcodeTypesTest, GtinLikeValuesAreEightTwelveThirteenOrFourteenDigits) {
  // Only the length and the digits count; the check digit is not verified. 12345678 passes
  // although the check digit for 1234567 would be 0.
  const std::pair<const char*, bool> cases[] = {
      {"12345678", true},  {"123456789012", true}, {"8801234567890", true}, {"12345678901234", true},
      {"1234567", false},  {"1234567890", false},  {"880123456789X", false}, {"8801-23456789", false},
      {"", false},
  };
  for (const auto& [value, gtin] : cases) EXPECT_EQ(IsGtinLikeBarcode(value), gtin) << value;
  EXPECT_EQ(MenuBarcodeKindToText(TMenuBarcodeKind::mbkGtin), "gtin");
  EXPECT_EQ(MenuBarcodeKindToText(TMenuBarcodeKind::mbkInternal), "internal");
  EXPECT_EQ(TextToMenuBarcodeKind(" GTIN "), TMenuBarcodeKind::mbkGtin);
  // A kind text that is not known reads as internal, with no error.
  EXPECT_EQ(TextToMenuBarcodeKind("ean"), TMenuBarcodeKind::mbkInternal);
}

// Seeds two barcodes that store s-1 can find and one row for each reason a scan must miss: deleted
// barcode, hidden menu, deleted menu, other store. MenuBarcodeSaveTest builds on the same rows, so
// a change here shifts its expected lists and counts.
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
  // The extra text is a SET clause joined into the statement, since column names cannot be bound;
  // pass only fixed text from the tests. It runs after the insert and so overrides the column
  // defaults.
  static void Menu(const std::string& id, const std::string& extra = "") {
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, created_at, updated_at) VALUES (:id, 's-1', :id, "
         "'x', 'x')",
         {{"id", id}});
    if (!extra.empty()) Exec("UPDATE menus SET " + extra + " WHERE menu_id = :id", {{"id", id}});
  }
  // Leaves barcode_kind to the column default. That is why Live() later shows the 13-digit value
  // of b-1 as internal, although a newly saved value of that length would be gtin.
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
  // The value is trimmed before the search but its case must match: " 8801234567890\r" is found
  // and "shop-7" is not. OTHER-STORE is found under s-2 although its menu was created for s-1, so
  // the barcode row's own store decides. A blank store or a blank scan finds nothing.
  const TCase cases[] = {
      {"s-1", "8801234567890", "m-live"}, {"s-1", " 8801234567890\r", "m-live"},
      {"s-1", "Shop-7", "m-live"},        {"s-1", "shop-7", ""},
      {"s-1", "OLD-1", ""},               {"s-1", "HID-1", ""},
      {"s-1", "GONE-1", ""},              {"s-1", "OTHER-STORE", ""},
      {"s-2", "OTHER-STORE", "m-live"},   {"s-1", "  ", ""},
      {" ", "8801234567890", ""},         {"s-1", "' OR 1=1 --", ""},
  };
  for (const TCase& c : cases) {
    // Starts filled, so a miss must also clear the output.
    std::string menu = "left over";
    const bool found = service.FindMenuByBarcode(c.Store, c.Scanned, menu);
    EXPECT_EQ(found, *c.Menu != 0) << c.Store << " " << c.Scanned;
    EXPECT_EQ(menu, c.Menu) << c.Store << " " << c.Scanned;
  }
}


// Works on the rows of the lookup fixture without b-6. That row hangs on m-live under another
// store, and both ListByMenu and Live() go by menu id alone, so it would appear in their results.
class MenuBarcodeSaveTest : public MenuBarcodeLookupTest {
 protected:
  void SetUp() override {
    MenuBarcodeLookupTest::SetUp();
    Exec("DELETE FROM menu_barcodes WHERE barcode_id = 'b-6'");  // menu ids are unique across stores
  }
  // Gives the live rows of a menu as value:kind, joined with semicolons. The order is by value,
  // with digits before capitals and capitals before small letters, and the expected texts must
  // follow it.
  static std::string Live(const std::string& menu) {
    return Column("SELECT barcode_value || ':' || barcode_kind FROM menu_barcodes WHERE menu_id = :m AND "
                  "is_deleted = 0 ORDER BY barcode_value",
                  {{"m", menu}});
  }
  // Snapshot of all rows, deleted ones too. It includes updated_at, so a row rewritten with the
  // same value but a new time still shows as a change.
  static std::string Rows() {
    return Column("SELECT barcode_id || '|' || menu_id || '|' || barcode_value || '|' || is_deleted || '|' || "
                  "updated_at FROM menu_barcodes ORDER BY barcode_id");
  }
  TMenuBarcodeService service_;
};

TEST_F(MenuBarcodeSaveTest, ListReplacesLiveRowsKeepingThoseThatStay) {
  std::vector<TMenuBarcodeInfo> list;
  service_.ListByMenu("m-live", list);
  ASSERT_EQ(list.size(), 2u) << "the deleted row is not listed";
  EXPECT_EQ(list[0].BarcodeId, "b-1");
  EXPECT_EQ(list[1].BarcodeValue, "Shop-7");

  // Trimmed, the first value equals that of b-1, so this row stays. Shop-7 is not in the list, so
  // b-2 is marked deleted. The other three are inserted: 12345678 has 8 digits and becomes gtin,
  // 1234567890 has 10 and becomes internal.
  service_.SaveMenuBarcodes("s-1", "m-live", {" 8801234567890 ", "ABC-1", "1234567890", "12345678"});
  EXPECT_EQ(Live("m-live"), "12345678:gtin;1234567890:internal;8801234567890:internal;ABC-1:internal")
      << "b-1 was stored as internal and is kept as it was";
  EXPECT_EQ(Text("SELECT updated_at FROM menu_barcodes WHERE barcode_id = 'b-1'"), "x") << "kept, not rewritten";
  EXPECT_EQ(Text("SELECT is_deleted FROM menu_barcodes WHERE barcode_id = 'b-2'"), "1");
  EXPECT_EQ(Text("SELECT barcode_kind FROM menu_barcodes WHERE barcode_value = '12345678'"), "gtin");

  const std::string once = Rows();
  service_.SaveMenuBarcodes("s-1", "m-live", {"8801234567890", "ABC-1", "1234567890", "12345678"});
  EXPECT_EQ(Rows(), once) << "the same list again changes nothing";

  service_.SaveMenuBarcodes("s-1", "m-live", {});
  EXPECT_EQ(Live("m-live"), "");
  // The six are b-1, b-2 and b-3 from the fixture and the three values inserted above.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_barcodes WHERE menu_id = 'm-live'"), 6) << "rows are never removed";
}

TEST_F(MenuBarcodeSaveTest, RefusedListsWriteNothing) {
  // With the main role set, each refusal in the table comes from the list rules and not from the
  // role.
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  const std::string before = Rows();
  struct TCase {
    std::string Store, Menu;
    std::vector<std::string> Values;
    std::string Message;
  };
  const std::string b64(64, 'A');
  // NEW-1 stands before the bad value in two lists, so a save that wrote while it was still
  // checking would leave a row behind. The duplicate is found after trimming. HID-1 and GONE-1
  // belong to menus the lookup skips, yet their barcodes are live and still block the value.
  const TCase cases[] = {
      {" ", "m-live", {"X"}, "매장 정보가 없습니다."},
      {"s-1", "", {"X"}, "메뉴가 없습니다."},
      {"s-1", "m-live", {"NEW-1", b64 + "B"}, "바코드가 너무 깁니다."},
      {"s-1", "m-live", {"8801234567890", " 8801234567890\t"}, "같은 바코드가 목록에 두 번 있습니다."},
      {"s-1", "m-live", {"NEW-1", "HID-1"}, "이미 다른 상품에 등록된 바코드입니다."},
      {"s-1", "m-live", {"GONE-1"}, "이미 다른 상품에 등록된 바코드입니다."},
  };
  for (const TCase& c : cases) {
    try {
      service_.SaveMenuBarcodes(c.Store, c.Menu, c.Values);
      // Records the failure without leaving the test, so the remaining lists are still tried.
      ADD_FAILURE() << c.Message;
    } catch (const EMenuBarcodeInvalid& e) {
      EXPECT_EQ(e.what(), c.Message);
    } catch (const EMenuBarcodeDuplicate& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
    EXPECT_EQ(Rows(), before) << c.Message;
  }

  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  EXPECT_THROW(service_.SaveMenuBarcodes("s-1", "m-live", {"NEW-1"}), EMenuBarcodeEditNotAllowed);
  EXPECT_EQ(Rows(), before);
  std::string menu;
  EXPECT_TRUE(service_.FindMenuByBarcode("s-1", "Shop-7", menu)) << "the lookup is not limited by role";
}

TEST_F(MenuBarcodeSaveTest, EdgesOfTheRulesAreAccepted) {
  const std::string b64(64, 'A');
  // OLD-1 is held only by the deleted b-3. Leaving out Shop-7 marks b-2 deleted, and shop-7 comes
  // in as a value of its own.
  service_.SaveMenuBarcodes("s-1", "m-live", {b64, "OLD-1", "shop-7"});
  EXPECT_EQ(Live("m-live"), b64 + ":internal;OLD-1:internal;shop-7:internal")
      << "64 characters fit; a deleted row's value and another case are new values";
  // A value only a deleted row of another menu carries is free.
  Barcode("b-9", "s-1", "m-hidden", "FREED", true);
  service_.SaveMenuBarcodes("s-1", "m-live", {"FREED"});
  EXPECT_EQ(Live("m-live"), "FREED:internal");
}

TEST_F(MenuBarcodeSaveTest, KeptIdsAreBoundNotPastedIntoTheStatement) {
  // Joined into the SQL as text, this id would end its quoted string and change the condition.
  // Bound, it equals only its own row, so Q-1 stays.
  Barcode("x') OR ('1'='1", "s-1", "m-live", "Q-1");
  TMenuBarcodeRepository repository;
  // Called on the repository directly, so the service's checks play no part. Of the live rows only
  // Shop-7 has an id outside the list, and it is the one marked deleted.
  DbWrite([&] { repository.SoftDeleteMenuExcept("m-live", {"x') OR ('1'='1", "b-1", "  "}); });
  EXPECT_EQ(Live("m-live"), "8801234567890:internal;Q-1:internal");
  DbWrite([&] { repository.SoftDeleteMenuExcept(" ", {}); });
  EXPECT_EQ(Live("m-live"), "8801234567890:internal;Q-1:internal") << "a blank menu id touches nothing";
}

TEST_F(MenuBarcodeSaveTest, AFailingWriteRollsTheWholeListBack) {
  const std::string before = Rows();
  // Fires only for updates of is_deleted, so inserts pass. The new list leaves out b-1 and b-2, so
  // the save has to mark them deleted and runs into the trigger.
  Exec("CREATE TRIGGER refuse_delete BEFORE UPDATE OF is_deleted ON menu_barcodes BEGIN SELECT RAISE(ABORT, "
       "'refused'); END");
  EXPECT_ANY_THROW(service_.SaveMenuBarcodes("s-1", "m-live", {"NEW-1", "NEW-2"}));
  EXPECT_EQ(Rows(), before) << "the two inserts went with the refused delete";
}

}  // namespace
}  // namespace varnel::test
