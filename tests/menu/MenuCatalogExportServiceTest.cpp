// The catalog as a package: codes made unique per file, money in the
// store's digits, the empty template, and an export that imports back as
// updates only.
#include <gtest/gtest.h>

#include "backoffice/BackgroundServices.h"
#include "core/AppId.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogCsvParser.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuCatalogService.h"
#include "menu/MenuCatalogTestTerminal.h"
#include "printing/PrinterProfileRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Covers the catalog export from its code helpers up to a full round trip. The first two tests
// call static code functions without a database; the others run on the fixture, which empties the
// catalog tables before a test seeds them by SQL or through the catalog service. ExportPackage
// writes the rows to a temporary folder, and the tests parse that folder or import it into the
// same store and compare the database text before and after. Seeding must come before the export,
// and the import matches rows by the codes that the export found or stored.
TEST(MenuCatalogExportCodes, CodesComeFromNamesAndAreMadeUnique) {
  struct {
    const char* Name;
    const char* Prefix;
    const char* Want;
  } names[] = {
      {"Hot Drinks", "CAT", "CATHOT_DRINKS"}, {"아메리카노", "MENU", "MENU"},   {" ice - cold__tea ", "", "ICE_COLD_TEA"},
      {"Café au lait!", "OPT", "OPTCAF_AU_LAIT"}, {"x_", "P", "PX"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "GRP", "GRPABCDEFGHIJKLMNOPQRSTUVWXYZ012"},
  };
  // The prefix is joined without a separator, and a run of blanks, hyphens and underscores gives
  // one underscore, with none left at the end. The last name shows the limit of 32: GRP, 26
  // letters and 012 are 3 + 26 + 3 characters. A name without Latin letters or digits leaves the
  // bare prefix.
  for (const auto& n : names)
    EXPECT_EQ(TMenuCatalogExportService::MakeCodeFromName(n.Name, n.Prefix), n.Want) << n.Name;

  // Each call adds its result to this set, so the calls below depend on their order: the second A1
  // becomes A1-2, and the third bare MENU finds -2 taken and gets -3.
  std::set<std::string> used;
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("A1", "x", used, "MENU"), "A1");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(" A1 ", "x", used, "MENU"), "A1-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "라떼", used, "MENU"), "MENU");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "커피", used, "MENU"), "MENU-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "차", used, "MENU"), "MENU-3");
  const std::string long32(32, 'L');
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(long32, "", used, "MENU"), long32);
  // The code already has 32 characters, so there is no room for a suffix: the base is cut to 24
  // first, which gives 26 with -2.
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(long32, "", used, "MENU"), std::string(24, 'L') + "-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("bad code!", "", used, "MENU"), "bad code!");  // as stored
}

TEST(MenuCatalogExportCodes, StoredCodesStayAndTheOthersGetFreeOnes) {
  using TRows = std::vector<std::pair<std::string, std::string>>;
  // AssignCodes sees the whole list at once and returns one code per row, in row order. Stored
  // codes are reserved before any is made: in the second case y loses A1 to x, finds A1-2 held by
  // the later row z and gets A1-3.
  struct {
    const char* What;
    TRows Rows;  // stored code, name
    std::vector<std::string> Want;
  } cases[] = {
      {"a made code never takes a stored one", {{"", "Hot"}, {"CATHOT", "Other"}}, {"CATHOT-2", "CATHOT"}},
      {"the first holder keeps a shared code", {{"A1", "x"}, {"A1", "y"}, {"A1-2", "z"}}, {"A1", "A1-3", "A1-2"}},
      {"rows without codes, in order", {{"", "라떼"}, {" ", "커피"}, {"", "차"}}, {"CAT", "CAT-2", "CAT-3"}},
      {"blanks around a stored code", {{" B2 ", "x"}}, {"B2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TMenuCatalogExportService::AssignCodes(c.Rows, "CAT"), c.Want) << c.What;
}

class MenuCatalogExportServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    UseStandaloneMasterTerminal();
    store_ = TStoreContextService::GetStoreId();
    Exec("DELETE FROM printer_profiles");
    // Rows that point at others go first: links before groups and menus, items before groups,
    // menus before categories. No step then leaves a reference to a deleted row.
    Exec("DELETE FROM menu_option_groups");
    Exec("DELETE FROM option_items");
    Exec("DELETE FROM option_groups");
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
  }
  void TearDown() override {
    // The sub-terminal test switches the role, so the settings state is reset here and does not
    // carry over into the next test.
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Every row that has a code column carries a code, so an import can match it and insert nothing.
  // The inactive category, the hidden menu and item, and the description with a comma and quotes
  // would be lost or mangled if the export filtered rows or quoted cells badly.
  void SeedCodedCatalog() {
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, is_active, "
         "created_at, updated_at) VALUES ('c-1', :s, 'HOT', 'Hot', 1, 1, 'x', 'x'), "
         "('c-2', :s, 'OLD', 'Old', 2, 0, 'x', 'x')",
         {{"s", store_}});
    // base_price is in minor units: 12345 is 123.45 in a store with two digits and plain 12345 in
    // one with none.
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, menu_code, name, base_price, sort_order, "
         "is_hidden, description, created_at, updated_at) VALUES "
         "('m-1', :s, 'c-1', 'AME', 'Americano', 12345, 1, 0, 'Strong, \"bold\"', 'x', 'x'), "
         "('m-2', :s, 'c-2', 'LAT', 'Latte', 500, 2, 1, '', 'x', 'x')",
         {{"s", store_}});
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, group_code, name, selection_type, "
         "min_select_count, max_select_count, sort_order, is_active, created_at, updated_at) VALUES "
         "('g-1', :s, 'SIZE', 'Size', 'single', 0, 1, 1, 1, 'x', 'x')",
         {{"s", store_}});
    Exec("INSERT INTO option_items (option_item_id, option_group_id, item_code, name, price_delta, is_hidden, "
         "sort_order, created_at, updated_at) VALUES ('i-1', 'g-1', 'T', 'Tall', 0, 0, 1, 'x', 'x'), "
         "('i-2', 'g-1', 'V', 'Venti', 50, 1, 2, 'x', 'x')");
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
         "updated_at) VALUES ('l-1', 'm-1', 'g-1', 1, 'x', 'x')");
  }
  // Reads the database file through the shell, apart from the services under test. Trimming drops
  // the final line break, so results compare with plain literals.
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  // The package in the folder imported back as the preview does; what was
  // inserted (+) and updated (~) of categories, menus, groups, items, links.
  std::string ImportBack(const std::string& folder) {
    TMenuCatalogImportService service;
    TMenuCatalogImportPackage p;
    service.LoadPackage(folder, p);
    TMenuCatalogImportCommitResult r;
    // The flag after the store would leave existing menus alone; false lets them be updated. A
    // failed commit is reported below but still returns its counts.
    service.CommitPackage(p, store_, false, false, r);
    EXPECT_TRUE(r.Success) << r.Message;
    auto pair = [](int32_t inserted, int32_t updated) {
      return "+" + std::to_string(inserted) + "~" + std::to_string(updated) + " ";
    };
    return pair(r.CategoriesInserted, r.CategoriesUpdated) + pair(r.MenusInserted, r.MenusUpdated) +
           pair(r.OptionGroupsInserted, r.OptionGroupsUpdated) + pair(r.OptionItemsInserted, r.OptionItemsUpdated) +
           pair(r.LinksInserted, r.LinksUpdated);
  }
  std::string store_;
};

// The seeded catalog proves that the template flag drops existing rows; with an empty database the
// checks would pass without it. Printers are the exception, and even a disabled one is listed.
TEST_F(MenuCatalogExportServiceTest, TheEmptyTemplateHoldsHeadersAndEveryKitchenPrinter) {
  TPrinterProfile off;
  off.PrinterId = "p-off";
  off.PrinterRole = "kitchen";
  off.ProfileCode = "K9";
  off.DisplayName = "Grill";
  off.StationCode = "G";
  off.IsEnabled = false;
  TPrinterProfileRepository::Upsert(off);
  SeedCodedCatalog();
  TTempDir dir;
  TMenuCatalogExportService().ExportPackage(store_, dir.File("pkg"), true);
  TMenuCatalogImportPackage p;
  TMenuCatalogCsvParser::ParsePackage(dir.File("pkg"), p);
  EXPECT_EQ(p.Manifest.StoreProfileId, store_);
  EXPECT_EQ(p.Manifest.CurrencyCode, TStoreContextService::GetCurrencyCode());
  EXPECT_EQ(p.Manifest.CurrencyMinorUnit, TStoreContextService::GetCurrencyMinorUnit());
  EXPECT_EQ(p.Manifest.ImportModeHint, "merge_upsert");
  EXPECT_FALSE(p.Manifest.ExportedAt.empty());
  EXPECT_TRUE(p.CategoryRows.empty() && p.MenuRows.empty() && p.OptionGroupRows.empty() &&
              p.OptionItemRows.empty() && p.LinkRows.empty());
  ASSERT_EQ(p.KitchenPrinterRows.size(), 1u);
  EXPECT_EQ(p.KitchenPrinterRows[0].ProfileCode, "K9");
  EXPECT_EQ(p.KitchenPrinterRows[0].IsEnabled, "false");
  EXPECT_TRUE(FileExists(dir.File("pkg/README.txt")));
}

TEST_F(MenuCatalogExportServiceTest, AnExportedCodedCatalogImportsBackAsUpdatesOnly) {
  SeedCodedCatalog();
  TMenuCatalogImportPackage built;
  TMenuCatalogExportService().BuildPackage(store_, false, built);
  const int digits = TStoreContextService::GetCurrencyMinorUnit();
  std::string want;
  // The expected price is formatted with the store's own digits, so the test does not depend on
  // the currency of the test store.
  FormatMinorAmountText(digits, want, 12345);
  ASSERT_EQ(built.MenuRows.size(), 2u);
  EXPECT_EQ(built.MenuRows[0].BasePrice, want);
  EXPECT_EQ(built.MenuRows[1].IsHidden, "true");    // hidden menus go too
  EXPECT_EQ(built.CategoryRows[1].IsActive, "false");  // and inactive categories
  ASSERT_EQ(built.LinkRows.size(), 1u);
  EXPECT_EQ(built.LinkRows[0].RequiredOverride, "");  // no override: blank cells
  EXPECT_EQ(built.OptionItemRows.size(), 2u);

  TTempDir dir;
  TMenuCatalogExportService().ExportPackage(store_, dir.Path(), false);
  // The seed has two categories, two menus, one group, two items and one link. A plus count above
  // zero would mean a row duplicated instead of matched by its code. Each pair ends in a blank,
  // the last one too.
  EXPECT_EQ(ImportBack(dir.Path()), "+0~2 +0~2 +0~1 +0~2 +0~1 ");
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT menu_code, base_price, is_hidden, description FROM menus "
                                           "ORDER BY menu_code")),
            "AME|12345|0|Strong, \"bold\"\nLAT|500|1|");
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT COUNT(*) FROM option_items")), "2");
}

// The catalog as the screens leave it: rows saved through the catalog
// service the way the dialogs hand them over, without any code.
void SaveAsTheScreensDo(const std::string& store) {
  TMenuCatalogService catalog;
  // Two equal names and one without Latin letters: the export has to make CATCOFFEE, CATCOFFEE-2
  // and the bare CAT of them.
  for (const char* name : {"Coffee", "커피", "Coffee"}) {
    TMenuCategoryInfo c;
    c.Name = name;
    c.SortOrder = 10;
    c.IsActive = true;
    catalog.SaveCategory(c, store);
  }
  std::vector<TMenuCategoryInfo> categories;
  catalog.ListCategories(store, categories);
  for (int i = 0; i < 3; ++i) {
    TMenuCatalogItem m;
    m.MenuId = TAppId::NewId();  // as the menu screen gives a new menu
    m.Name = i == 2 ? "아메리카노" : "Latte";
    m.CategoryId = categories[static_cast<size_t>(i)].CategoryId;
    m.BasePrice = 4500;
    TMenuOptionGroupLinkInfo link;
    // The first menu creates the group and the later two link the stored one, which gives one
    // group with three links.
    if (i == 0) {
      link.Group.Name = "Shots";
      link.Group.StoreProfileId = store;
      link.Group.IsActive = true;
      link.Group.MaxSelectCount = 2;
      TOptionItemInfo item;
      item.Name = "Extra";
      link.Group.Items = {item, item};  // two items of one name
    } else {
      // The shared group, linked again as the group choice hands it over.
      std::vector<TOptionGroupInfo> groups;
      catalog.ListOptionGroupsWithHiddenItems(store, groups);
      link.Group = groups.at(0);
    }
    // The second and third links hold an explicit false, which must survive the round trip and not
    // turn into a blank cell, since blank means no override.
    link.HasRequiredOverride = true;
    link.IsRequired = i == 0;
    catalog.SaveMenuWithOptionGroups(m, store, {link});
  }
}

TEST_F(MenuCatalogExportServiceTest, AnExportOfScreenMadeRowsImportsBackChangingNothing) {
  SaveAsTheScreensDo(store_);
  // Each row starts with a letter for its table and its id, so the order is stable and a changed
  // id shows. Parent ids are joined to the names to catch a row that moved. Codes are left out
  // because the export stores the ones it makes.
  const char* const kCatalog =
      "SELECT 'c', category_id, name, sort_order, is_active FROM menu_categories UNION ALL "
      "SELECT 'm', menu_id, name || category_id, base_price, is_hidden FROM menus UNION ALL "
      "SELECT 'g', option_group_id, name, max_select_count, is_active FROM option_groups UNION ALL "
      "SELECT 'i', option_item_id, name || option_group_id, price_delta, is_deleted FROM option_items UNION ALL "
      "SELECT 'l', menu_option_group_id, menu_id || option_group_id, sort_order, is_required_override "
      "FROM menu_option_groups ORDER BY 1, 2";
  const std::string before = Shell(kCatalog);
  TTempDir dir;
  TMenuCatalogExportService().ExportPackage(store_, dir.Path(), false);
  // The codes the package names are the rows' own now, and nothing else changed.
  EXPECT_EQ(Shell(kCatalog), before);
  EXPECT_EQ(Shell("SELECT group_concat(category_code, ' ') FROM (SELECT category_code FROM menu_categories "
                  "ORDER BY category_code)"),
            "CAT CATCOFFEE CATCOFFEE-2");
  EXPECT_EQ(Shell("SELECT group_concat(item_code, ' ') FROM (SELECT item_code FROM option_items ORDER BY 1)"),
            "OPTEXTRA OPTEXTRA-2");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus WHERE menu_code IS NULL OR menu_code = '' OR sync_status <> "
                  "'pending_sync'"),
            "0");

  EXPECT_EQ(ImportBack(dir.Path()), "+0~3 +0~3 +0~1 +0~2 +0~3 ");
  EXPECT_EQ(Shell(kCatalog), before);

  // A second export finds every code stored and writes the same package.
  TTempDir again;
  TMenuCatalogExportService().ExportPackage(store_, again.Path(), false);
  // The manifest is not compared, as it carries the time of the export.
  for (const char* f : {"categories.csv", "menus.csv", "option_groups.csv", "option_items.csv",
                        "menu_option_links.csv"})
    EXPECT_EQ(ReadFileBytes(again.File(f)), ReadFileBytes(dir.File(f))) << f;
}

TEST_F(MenuCatalogExportServiceTest, ASubTerminalExportsWithoutChangingTheCatalog) {
  SaveAsTheScreensDo(store_);
  // The rows are saved before this switch, while the terminal is still a master. The reset after
  // it lets the new role take effect.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TMultiPosSettingsService::ResetForTests();
  // A full dump with the codes in it, unlike the narrower query of the test before: on a sub
  // terminal even a newly stored code would be a change.
  const std::string before = Shell(".dump");
  TTempDir dir;
  TMenuCatalogExportService().ExportPackage(store_, dir.Path(), false);
  EXPECT_EQ(Shell(".dump"), before);
  TMenuCatalogImportPackage p;
  TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
  ASSERT_EQ(p.CategoryRows.size(), 3u);
  EXPECT_EQ(p.CategoryRows[0].CategoryCode, "CATCOFFEE");  // made for the package alone
}

}  // namespace
}  // namespace varnel::test
