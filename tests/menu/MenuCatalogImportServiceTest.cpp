// The import merge on a real database: packages written to disk and loaded
// back, counts of a first and a second import, and faults at the third
// menu, a link and the kitchen routes leaving the database file as it was
// (compared through the sqlite3 shell).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "menu/MenuCatalogCsvWriter.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuCatalogTestTerminal.h"
#include "printing/PrinterProfileRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "support/NameRuleTexts.h"

namespace varnel::test {
namespace {

// Runs the import merge against a test database, including imports made to fail midway. Two
// repository subclasses throw at a save; this one picks the save by counters that a new object
// starts at zero. The fixture builds one valid package, which the tests spoil or change and hand
// to the service directly or through CSV files on disk. Results are checked in the commit's counts
// and message, in the stored rows and in two change marks, which the setup clears so that a mark
// seen later comes from the import.
class TFailingCatalog : public TMenuCatalogRepository {
 public:
  // Saves are counted from 1, so a limit of 0 matches no save and turns the fault off.
  int failMenuAt_ = 0, failLinkAt_ = 0, menus_ = 0, links_ = 0;
  void SaveMenu(const TMenuCatalogItem& menu, const std::string& store) override {
    // Thrown before the base call: with a limit of 3, two menus have reached the real repository
    // and the third has not, which leaves a partial import to be undone.
    if (++menus_ == failMenuAt_) throw std::runtime_error("disk full at a menu");
    TMenuCatalogRepository::SaveMenu(menu, store);
  }
  void SaveMenuOptionGroupLink(TMenuOptionGroupLinkInfo& link) override {
    if (++links_ == failLinkAt_) throw std::runtime_error("disk full at a link");
    TMenuCatalogRepository::SaveMenuOptionGroupLink(link);
  }
};

// Fails at the first route the import tries to write, with no counter to set.
class TFailingRoutes : public TPrinterRouteRuleRepository {
 public:
  void Upsert(const TPrinterRouteRule&) override { throw std::runtime_error("disk full at a route"); }
};

class MenuCatalogImportServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    UseStandaloneMasterTerminal();
    TWebOrderSnapshotDirty::SetStateForTests(false, 1);
    TMenuCatalogSyncService::ClearLocalChangeForTests();
    store_ = TStoreContextService::GetStoreId();
    digits_ = TStoreContextService::GetCurrencyMinorUnit();
    // HOT becomes the one printer profile, so the enabled codes and the targets of the routes are
    // known.
    Exec("DELETE FROM printer_profiles");
    TPrinterProfile hot;
    hot.PrinterId = "p-hot";
    hot.PrinterRole = "kitchen";
    hot.ProfileCode = "HOT";
    hot.DisplayName = "Hot line";
    hot.IsEnabled = true;
    TPrinterProfileRepository::Upsert(hot);
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }

  // Three menus in two categories, a group with two items and two links.
  TMenuCatalogImportPackage Package() {
    TMenuCatalogImportPackage p;
    // The package declares two digits more than the store has. In a store with two digits it
    // claims four, and 4500.00 must be stored as 450000 minor units, not as 45000000.
    p.Manifest = {1, "2026-01-01T00:00:00", store_, "Main", TStoreContextService::GetCurrencyCode(), digits_ + 2,
                  digits_, "merge_upsert"};
    auto price = [&](const std::string& whole) { return whole + ".00"; };  // two extra, exact digits
    // The row positions stay empty here; they are filled in when the package is loaded from its
    // files.
    p.CategoryRows.push_back({{}, "HOTD", "Hot drinks", "1", "", "taxable", "HOT"});
    p.CategoryRows.push_back({{}, "FOOD", "Food", "2", "false", "", ""});
    TMenuCatalogImportMenuRow m;
    m.MenuCode = "AME";
    m.Name = "Americano";
    m.CategoryCode = "HOTD";
    m.BasePrice = price("4500");
    // Lower case, while the profile is stored as HOT: the match has to ignore case for this menu
    // to get its route.
    m.KitchenPrinterProfileCode = "hot";
    p.MenuRows.push_back(m);
    // The same row object is changed and pushed again, so Latte keeps the category of Americano.
    // The printer code has to be cleared below, or Latte would bring a third route.
    m.MenuCode = "LAT";
    m.Name = "Latte";
    m.BasePrice = price("5000");
    m.AutoDiscountKind = "percent";
    m.AutoDiscountValue = "10";
    m.KitchenPrinterProfileCode = "";
    p.MenuRows.push_back(m);
    // Starts from a fresh row, or Bagel would inherit the percent discount of Latte.
    m = TMenuCatalogImportMenuRow();
    m.MenuCode = "BAG";
    m.Name = "Bagel";
    m.CategoryCode = "FOOD";
    m.BasePrice = price("3000");
    m.IsSoldOut = "yes";
    p.MenuRows.push_back(m);
    p.OptionGroupRows.push_back({{}, "SIZE", "Size", "single", "1", "1", "", "", ""});
    p.OptionItemRows.push_back({{}, "SIZE", "T", "Tall", "", "true", "", "1"});
    p.OptionItemRows.push_back({{}, "SIZE", "V", "Venti", price("500"), "", "", "2"});
    p.LinkRows.push_back({{}, "AME", "SIZE", "1", "true", "", ""});
    p.LinkRows.push_back({{}, "LAT", "SIZE", "2", "", "", "1"});
    return p;
  }
  // Through the files, as the screen does it.
  TMenuCatalogImportPackage OnDisk(const TMenuCatalogImportPackage& p, TMenuCatalogImportService& service) {
    // The folder can go at the end of this method because the loaded package holds its rows in
    // memory.
    TTempDir dir;
    TMenuCatalogCsvWriter::WritePackage(dir.Path(), p);
    TMenuCatalogImportPackage loaded;
    service.LoadPackage(dir.Path(), loaded);
    return loaded;
  }
  static std::string Counts(const TMenuCatalogImportCommitResult& r) {
    return "c+" + std::to_string(r.CategoriesInserted) + "~" + std::to_string(r.CategoriesUpdated) + " m+" +
           std::to_string(r.MenusInserted) + "~" + std::to_string(r.MenusUpdated) + " g+" +
           std::to_string(r.OptionGroupsInserted) + "~" + std::to_string(r.OptionGroupsUpdated) + " i+" +
           std::to_string(r.OptionItemsInserted) + "~" + std::to_string(r.OptionItemsUpdated) + " l+" +
           std::to_string(r.LinksInserted) + "~" + std::to_string(r.LinksUpdated) + " r" +
           std::to_string(r.KitchenRoutesChanged);
  }
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }

  std::string store_;
  int digits_ = 0;
};

TEST_F(MenuCatalogImportServiceTest, ImportingTwiceInsertsThenUpdatesAndStoresTheStoresUnits) {
  TMenuCatalogImportService service;
  TMenuCatalogImportCommitResult r;
  service.CommitPackage(OnDisk(Package(), service), store_, false, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.Message, "");
  // The two routes come from the printer codes on category HOTD and menu AME.
  EXPECT_EQ(Counts(r), "c+2~0 m+3~0 g+1~0 i+2~0 l+2~0 r2");
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
  EXPECT_FALSE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
  // Two more digits in the package than the store has: rescaled, not scaled up.
  std::string one = "1";
  // Builds ten to the power of the store's digits as text: 100 for two digits, 1 for none.
  for (int i = 0; i < digits_; ++i) one += "0";
  EXPECT_EQ(Shell("SELECT menu_code, base_price, is_sold_out, auto_discount_kind, auto_discount_value FROM menus "
                  "ORDER BY menu_code"),
            "AME|" + std::to_string(4500 * std::stoll(one)) + "|0|none|0\nBAG|" +
                std::to_string(3000 * std::stoll(one)) + "|1|none|0\nLAT|" +
                std::to_string(5000 * std::stoll(one)) + "|0|percent|10");
  // The is_active cell of HOTD is blank, and blank is stored as active.
  EXPECT_EQ(Shell("SELECT category_code, is_active FROM menu_categories ORDER BY category_code"), "FOOD|0\nHOTD|1");
  EXPECT_EQ(Shell("SELECT item_code, price_delta, is_default FROM option_items ORDER BY item_code"),
            "T|0|1\nV|" + std::to_string(500 * std::stoll(one)) + "|0");
  EXPECT_EQ(Shell("SELECT route_type, printer_id FROM printer_route_rules ORDER BY route_type"),
            "category|p-hot\nmenu|p-hot");

  // A stored item the package does not name survives the second import.
  Exec("INSERT INTO option_items (option_item_id, option_group_id, item_code, name, price_delta, is_hidden, "
       "sort_order, created_at, updated_at) SELECT 'extra', option_group_id, 'X', 'Extra', 0, 0, 9, 'x', 'x' "
       "FROM option_groups WHERE group_code = 'SIZE'");
  // What the package does not carry stays as stored: a blank open-price
  // cell keeps the flag, the colour is not the package's to change.
  Exec("UPDATE menus SET is_open_price = 1, button_color = '#FF0000' WHERE menu_code = 'AME'");
  auto p = Package();
  p.MenuRows[0].Name = "Americano (new)";
  p.OptionItemRows[0].ItemCode = "t";  // matched without regard to case
  TMenuCatalogImportService again;
  // r still holds the counts of the first import; the commit has to start them over for the
  // numbers below to match.
  again.CommitPackage(OnDisk(p, again), store_, false, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  // The same codes now update rows in place. The routes are counted again although their printer
  // has not changed.
  EXPECT_EQ(Counts(r), "c+0~2 m+0~3 g+0~1 i+0~2 l+0~2 r2");
  EXPECT_EQ(Shell("SELECT name, is_open_price, button_color FROM menus WHERE menu_code = 'AME'"),
            "Americano (new)|1|#FF0000");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus"), "3");
  EXPECT_EQ(Shell("SELECT name FROM option_items WHERE is_deleted = 0 ORDER BY sort_order"), "Tall\nVenti\nExtra");

  // Keeping existing menus leaves them alone and counts nothing for them.
  p.MenuRows[0].Name = "Not applied";
  // The first true is the flag that keeps existing menus. All three menus are stored by now, so
  // neither menu count may rise.
  again.CommitPackage(OnDisk(p, again), store_, true, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.MenusUpdated + r.MenusInserted, 0);
  EXPECT_EQ(Shell("SELECT name FROM menus WHERE menu_code = 'AME'"), "Americano (new)");
}

TEST_F(MenuCatalogImportServiceTest, AFaultAnywhereLeavesTheDatabaseAndTheMarksAsTheyWere) {
  {
    // Stores AME and LAT first, so that each failing import has menus to update and, with BAG, one
    // to insert.
    TMenuCatalogImportService first;
    TMenuCatalogImportCommitResult r;
    auto p = Package();
    p.MenuRows.pop_back();  // BAG is new in the failing imports
    first.CommitPackage(p, store_, false, false, r);
    ASSERT_TRUE(r.Success) << r.Message;
  }
  // The import above succeeded and set both marks, so they are cleared again before the faults are
  // tried.
  TWebOrderSnapshotDirty::SetStateForTests(false, 1);
  TMenuCatalogSyncService::ClearLocalChangeForTests();
  auto p = Package();
  // Both edits differ from what is stored, so a write that outlived the fault would show in the
  // dump.
  p.MenuRows[0].Name = "Changed";
  p.CategoryRows[0].KitchenPrinterProfileCode = "";
  const std::string before = SqliteShell(DbPath(), ".dump");
  struct {
    const char* What;
    // Position of the failing save, 0 for none. Menu 3 is BAG, the new row, reached after AME and
    // LAT were saved; link 2 is the one of LAT.
    int MenuAt, LinkAt;
    bool Routes;
    const char* Message;
  } faults[] = {
      {"third menu", 3, 0, false, "disk full at a menu"},
      {"a link", 0, 2, false, "disk full at a link"},
      {"the route sync", 0, 0, true, "disk full at a route"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.What);
    auto repo = std::make_shared<TFailingCatalog>();
    repo->failMenuAt_ = f.MenuAt;
    repo->failLinkAt_ = f.LinkAt;
    TPrinterRouteRuleRepositoryRef routes;
    if (f.Routes) routes = std::make_shared<TFailingRoutes>();
    TMenuCatalogImportService service(repo, routes);
    TMenuCatalogImportCommitResult r;
    service.CommitPackage(p, store_, false, false, r);
    EXPECT_FALSE(r.Success);
    // The service catches the exception and hands its text on as the message.
    EXPECT_EQ(r.Message, f.Message);
    // Rows saved before the fault must not be reported: at the third menu, two updates had already
    // gone through the repository.
    EXPECT_EQ(Counts(r), "c+0~0 m+0~0 g+0~0 i+0~0 l+0~0 r0");
    EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
    EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
    EXPECT_TRUE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
  }
}

TEST_F(MenuCatalogImportServiceTest, RefusesASubTerminalAndAPackageWithErrorsWithoutWriting) {
  const std::string before = SqliteShell(DbPath(), ".dump");
  TMenuCatalogImportCommitResult r;
  auto bad = Package();
  // A blank price and, on another row, a category that the package does not define: the message
  // has to count both.
  bad.MenuRows[0].BasePrice = "";
  bad.MenuRows[1].CategoryCode = "NOPE";
  TMenuCatalogImportService().CommitPackage(bad, store_, false, true, r);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Message, "Import validation failed with 2 error(s).");
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);

  // Two ways for a terminal to be barred: the sub role alone, or a standalone role with a terminal
  // row that is not master.
  struct {
    const char* What;
    const char* Sql;
    const char* Role;
  } terminals[] = {
      {"sub role", nullptr, "sub"},
      {"not the master terminal",
       "INSERT INTO terminals (terminal_id, is_master, created_at, updated_at) VALUES ('local-default-terminal', 0, "
       "'x', 'x')",
       "standalone"},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.What);
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", t.Role);
    TMultiPosSettingsService::EnsureDefaults();
    if (t.Sql) Exec(t.Sql);
    // Taken after the role, the defaults and the terminal row are written; otherwise those writes
    // would look like the import's.
    const std::string start = SqliteShell(DbPath(), ".dump");
    TMenuCatalogImportService().CommitPackage(Package(), store_, false, true, r);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, "상품정보는 메인포스에서만 가져오기할 수 있습니다.");
    EXPECT_EQ(SqliteShell(DbPath(), ".dump"), start);
    // Leaves the next case without terminal rows, so its insert cannot meet an id that is already
    // there.
    Exec("DELETE FROM terminals");
  }
}

// Names read back from the package's files that no card shows: each row is
// refused with the name rule in the staff's language, by its file, line and
// column, and nothing is written.
TEST_F(MenuCatalogImportServiceTest, ANameNoCardShowsIsRefusedWithTheNameRule) {
  const struct {
    const char* What;
    std::function<void(TMenuCatalogImportPackage&)> Spoil;
    const char* File;
    int32_t Line;
  } cases[] = {
      {"a menu name that is a Hangul filler", [](TMenuCatalogImportPackage& p) { p.MenuRows[1].Name = "\u3164"; },
       "menus.csv", 3},
      {"an item name with a soft hyphen",
       [](TMenuCatalogImportPackage& p) { p.OptionItemRows[0].Name = "Ta\u00ADll"; }, "option_items.csv", 2},
  };
  const struct {
    TAppLang Lang;
    const char* Rule;
  } languages[] = {
      {TAppLang::Korean, kNameRuleKorean},
      {TAppLang::English, kNameRule},
  };
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const auto& c : cases) {
    for (const auto& l : languages) {
      SCOPED_TRACE(std::string(c.What) + " in " + AppLangCode(l.Lang));
      // Set before the check runs, because the finding's text follows the language of the thread,
      // and undone at the end of each pass.
      const TThreadAppLangScope language(l.Lang);
      TMenuCatalogImportService service;
      auto p = Package();
      c.Spoil(p);
      const TMenuCatalogImportPackage loaded = OnDisk(p, service);
      TMenuCatalogImportValidationResult v;
      service.ValidatePackage(loaded, store_, v);
      ASSERT_EQ(v.Issues.size(), 1u);
      EXPECT_EQ(v.Issues[0].FileName, c.File);
      EXPECT_EQ(v.Issues[0].LineNo, c.Line);
      EXPECT_EQ(v.Issues[0].FieldName, "name");
      EXPECT_EQ(v.Issues[0].Message, l.Rule);
      TMenuCatalogImportCommitResult r;
      // The commit gets the package but not the findings above, so it has to check the package
      // again itself to refuse it.
      service.CommitPackage(loaded, store_, false, false, r);
      EXPECT_FALSE(r.Success);
    }
  }
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
}

TEST_F(MenuCatalogImportServiceTest, ValidationUsesTheStoreAndItsEnabledKitchenPrinters) {
  TPrinterProfile off;
  off.PrinterId = "p-off";
  off.PrinterRole = "kitchen";
  off.ProfileCode = "OFF";
  // A disabled printer is missing from the list of codes, and a menu that names it gets the
  // finding of an unknown code.
  off.IsEnabled = false;
  TPrinterProfileRepository::Upsert(off);
  std::vector<std::string> codes;
  TMenuCatalogImportService::ListEnabledKitchenPrinterCodes(codes);
  EXPECT_EQ(codes, std::vector<std::string>{"HOT"});
  auto p = Package();
  p.MenuRows[1].KitchenPrinterProfileCode = "OFF";
  // A package of another store raises a flag and not a finding, so the single issue below is the
  // printer's.
  p.Manifest.StoreProfileId = "another-store";
  TMenuCatalogImportValidationResult v;
  TMenuCatalogImportService().ValidatePackage(p, store_, v);
  EXPECT_TRUE(v.StoreMismatch);
  EXPECT_TRUE(v.CurrencyMismatch);  // the package has two more digits
  ASSERT_EQ(v.Issues.size(), 1u);
  EXPECT_EQ(v.Issues[0].Message, "unknown kitchen printer 'OFF'");
}

}  // namespace
}  // namespace varnel::test
