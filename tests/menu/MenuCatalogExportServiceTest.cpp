// The catalog as a package: codes made unique per file, money in the
// store's digits, the empty template, and an export that imports back as
// updates only.
#include <gtest/gtest.h>

#include "backoffice/BackgroundServices.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogCsvParser.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogImportService.h"
#include "printing/PrinterProfileRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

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
  for (const auto& n : names)
    EXPECT_EQ(TMenuCatalogExportService::MakeCodeFromName(n.Name, n.Prefix), n.Want) << n.Name;

  std::set<std::string> used;
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("A1", "x", used, "MENU"), "A1");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(" A1 ", "x", used, "MENU"), "A1-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "라떼", used, "MENU"), "MENU");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "커피", used, "MENU"), "MENU-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("", "차", used, "MENU"), "MENU-3");
  const std::string long32(32, 'L');
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(long32, "", used, "MENU"), long32);
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode(long32, "", used, "MENU"), std::string(24, 'L') + "-2");
  EXPECT_EQ(TMenuCatalogExportService::MakeUniqueCode("bad code!", "", used, "MENU"), "bad code!");  // as stored
}

class MenuCatalogExportServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::EnsureDefaults();
    store_ = TStoreContextService::GetStoreId();
    Exec("DELETE FROM terminals");
    Exec("DELETE FROM printer_profiles");
    Exec("DELETE FROM menu_option_groups");
    Exec("DELETE FROM option_items");
    Exec("DELETE FROM option_groups");
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }
  void SeedCodedCatalog() {
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, is_active, "
         "created_at, updated_at) VALUES ('c-1', :s, 'HOT', 'Hot', 1, 1, 'x', 'x'), "
         "('c-2', :s, 'OLD', 'Old', 2, 0, 'x', 'x')",
         {{"s", store_}});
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
  std::string store_;
};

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
  TMenuCatalogImportService service;
  TMenuCatalogImportPackage p;
  service.LoadPackage(dir.Path(), p);
  TMenuCatalogImportCommitResult r;
  service.CommitPackage(p, store_, false, false, r);
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.CategoriesInserted + r.MenusInserted + r.OptionGroupsInserted + r.OptionItemsInserted +
                r.LinksInserted,
            0);
  EXPECT_EQ(r.CategoriesUpdated, 2);
  EXPECT_EQ(r.MenusUpdated, 2);
  EXPECT_EQ(r.OptionGroupsUpdated, 1);
  EXPECT_EQ(r.OptionItemsUpdated, 2);
  EXPECT_EQ(r.LinksUpdated, 1);
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT menu_code, base_price, is_hidden, description FROM menus "
                                           "ORDER BY menu_code")),
            "AME|12345|0|Strong, \"bold\"\nLAT|500|1|");
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT COUNT(*) FROM option_items")), "2");
}

}  // namespace
}  // namespace varnel::test
