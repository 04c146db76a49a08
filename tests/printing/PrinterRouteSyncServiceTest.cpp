// Printer routes written from an imported catalog, checked in the database
// file through the sqlite3 shell: one route per category and item across
// imports, codes that name no enabled kitchen printer removing the route, and
// a deleted printer taking its routes along.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterRouteSyncService.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

// Each import goes through Sync, which runs the service inside a database write; the service looks
// up an enabled kitchen printer by code and then writes or removes the route for that category or
// item. Results are read by a separate sqlite3 process, so only committed data is seen. The
// fixture's four printers cover the outcomes: hot and bar can be routed to, off is disabled and
// rcp has the wrong role. Time comes from a fake clock that moves only when a test moves it.
TPrinterProfile Printer(const std::string& id, const std::string& role, const std::string& code, bool enabled,
                        int sort) {
  TPrinterProfile p;
  p.PrinterId = id;
  p.PrinterRole = role;
  p.ProfileCode = code;
  p.DisplayName = id;
  p.IsEnabled = enabled;
  p.SortOrder = sort;
  // No connection: routing by code does not care whether it is set up.
  return p;
}

TMenuCategoryInfo Category(const std::string& id, const std::string& code) {
  TMenuCategoryInfo c;
  c.CategoryId = id;
  c.KitchenPrinterProfileCode = code;
  return c;
}

TMenuCatalogItem Item(const std::string& id, const std::string& code) {
  TMenuCatalogItem m;
  m.MenuId = id;
  m.KitchenPrinterProfileCode = code;
  return m;
}

class PrinterRouteSyncServiceTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Installed before the upserts, so that the fake time is already in force when the first rows
    // are written.
    SetAppClockSource(&clock_);
    clock_.SetUnixMs(1767225600000);  // 2026-01-01
    test::Exec("DELETE FROM printer_profiles");
    TPrinterProfileRepository::Upsert(Printer("hot", "kitchen", "HOT", true, 1));
    TPrinterProfileRepository::Upsert(Printer("bar", "kitchen", "BAR", true, 2));
    TPrinterProfileRepository::Upsert(Printer("off", "kitchen", "OFF", false, 3));
    TPrinterProfileRepository::Upsert(Printer("rcp", "receipt", "RCP", true, 0));
  }
  void TearDown() override {
    // The clock source points at a member of this fixture, so it must be unset before the fixture
    // is destroyed, or later code would use a dangling pointer.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  // A new service and repository are made for each call, so anything one import knows about an
  // earlier one has to come from the database. The count leaves the write callback through the
  // captured reference.
  int Sync(const std::vector<TMenuCategoryInfo>& categories, const std::vector<TMenuCatalogItem>& items) {
    TPrinterRouteSyncService service(std::make_shared<TPrinterRouteRuleRepository>());
    int count = 0;
    DbWrite([&] { count = service.SyncFromImport(categories, items); });
    return count;
  }

  // The shell ends its output with a newline; trimming lets the tests compare exact text.
  std::string Shell(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }

  test::TFakeClock clock_;
};

TEST_F(PrinterRouteSyncServiceTest, ImportWritesOneRoutePerCategoryAndItemAndSkipsEmptyIds) {
  // The code " bar " finds BAR after trimming and ignoring case. The blank category id and the
  // empty item id are dropped even though their codes name good printers.
  const int written = Sync({Category("c1", "HOT"), Category("c2", ""), Category("c3", " bar "), Category("  ", "HOT")},
                           {Item("m1", "hot"), Item("", "BAR"), Item("m2", "NONE")});
  EXPECT_EQ(written, 3) << "c1, c3 and m1; the others have no printer or no id";
  // Categories get priority 10 and menu items 20, and every new route starts enabled.
  EXPECT_EQ(Shell("SELECT route_type || '|' || route_key || '|' || printer_id || '|' || priority || '|' || is_enabled "
                  "FROM printer_route_rules ORDER BY route_type, route_key;"),
            "category|c1|hot|10|1\ncategory|c3|bar|10|1\nmenu|m1|hot|20|1");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules WHERE route_key IS NULL OR route_key = '';"), "0");
  // Three distinct ids of 36 characters, one generated for each route written.
  EXPECT_EQ(Shell("SELECT COUNT(DISTINCT route_id) FROM printer_route_rules WHERE length(route_id) = 36;"), "3");
}

TEST_F(PrinterRouteSyncServiceTest, SecondImportUpdatesInPlaceAndKeepsIdentity) {
  Sync({Category("c1", "HOT")}, {Item("m1", "HOT")});
  const std::string before = Shell("SELECT route_id || '|' || created_at FROM printer_route_rules ORDER BY route_key;");
  const std::string updatedBefore = Shell("SELECT updated_at FROM printer_route_rules WHERE route_key = 'c1';");
  // Someone switched the route off and lowered it; the import puts it back.
  Shell("UPDATE printer_route_rules SET is_enabled = 0, priority = 3;");
  // Without this step the second import would run at the same fake time, and the check on
  // updated_at at the end could not tell the two apart.
  clock_.AdvanceMs(60000);

  // The count covers both routes, although m1 keeps the printer it had: it is the number of routes
  // written, not of printers changed.
  EXPECT_EQ(Sync({Category("c1", "BAR")}, {Item("m1", "HOT")}), 2);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules;"), "2");
  EXPECT_EQ(Shell("SELECT route_id || '|' || created_at FROM printer_route_rules ORDER BY route_key;"), before);
  // Route c1 moves from hot to bar, and both rows return from priority 3 and disabled to their
  // import values.
  EXPECT_EQ(Shell("SELECT printer_id || '|' || priority || '|' || is_enabled FROM printer_route_rules "
                  "ORDER BY route_key;"),
            "bar|10|1\nhot|20|1");
  EXPECT_NE(Shell("SELECT updated_at FROM printer_route_rules WHERE route_key = 'c1';"), updatedBefore);
}

TEST_F(PrinterRouteSyncServiceTest, CodesWithoutAnEnabledKitchenPrinterRemoveTheRoute) {
  // All four start with a working route, so a missing row later means it was removed, not that it
  // was never written.
  Sync({Category("c1", "HOT"), Category("c2", "HOT"), Category("c3", "HOT"), Category("c4", "HOT")}, {});
  ASSERT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules;"), "4");
  struct {
    const char* Key;
    const char* Code;
  } cases[] = {{"c1", "OFF"}, {"c2", "RCP"}, {"c3", ""}, {"c4", "nobody"}};
  std::vector<TMenuCategoryInfo> again;
  for (const auto& c : cases) again.push_back(Category(c.Key, c.Code));
  again.push_back(Category("c5", "Hot"));  // letter case does not matter
  // Four routes go and one is written; removals do not count, so the result is 1.
  EXPECT_EQ(Sync(again, {}), 1);
  EXPECT_EQ(Shell("SELECT route_key || '|' || printer_id FROM printer_route_rules;"), "c5|hot");
}

TEST_F(PrinterRouteSyncServiceTest, ResolvingFollowsPrinterOrderAndTrimsTheCode) {
  TPrinterProfileRepository::Upsert(Printer("hot2", "kitchen", "hot", true, 0));  // sorts first
  // Resolving a code works without a route repository, since it only reads printer profiles.
  TPrinterRouteSyncService service(nullptr);
  std::string id = "stale";
  // Both hot2 and hot match once blanks and case are ignored; sort order 0 comes before 1, so hot2
  // wins. The old value in id is replaced on success and emptied on failure.
  EXPECT_TRUE(service.ResolvePrinterIdByCode("  HOT ", id));
  EXPECT_EQ(id, "hot2");
  EXPECT_FALSE(service.ResolvePrinterIdByCode("   ", id));
  EXPECT_EQ(id, "");
  EXPECT_FALSE(service.ResolvePrinterIdByCode("OFF", id));
  EXPECT_EQ(id, "");
}

TEST_F(PrinterRouteSyncServiceTest, RepositoryFindsTrimmedAndKeepsAGivenId) {
  TPrinterRouteRuleRepository repo;
  TPrinterRouteRule rule;
  // A route id that is given is kept, apart from the blanks around it, instead of a new one being
  // generated.
  rule.RouteId = "  fixed-id ";
  rule.PrinterId = "hot";
  rule.RouteType = " menu ";
  rule.RouteKey = " m9 ";
  rule.Priority = 20;
  rule.IsEnabled = false;
  DbWrite([&] { repo.Upsert(rule); });
  EXPECT_EQ(Shell("SELECT route_id || '|' || route_type || '|' || route_key || '|' || is_enabled "
                  "FROM printer_route_rules;"),
            "fixed-id|menu|m9|0");
  TPrinterRouteRule found;
  found.PrinterId = "junk";
  // The blanks differ from those used when storing, so this matches only if type and key are
  // trimmed on both paths.
  ASSERT_TRUE(repo.Find("menu ", "  m9", found));
  EXPECT_EQ(found.RouteId, "fixed-id");
  EXPECT_EQ(found.PrinterId, "hot");
  EXPECT_FALSE(found.IsEnabled);
  EXPECT_FALSE(repo.Find("menu", "m10", found));
  EXPECT_EQ(found.PrinterId, "") << "a miss clears the rule";
  DbWrite([&] { repo.Delete("menu", "missing"); });  // no error
  // Deleting trims its arguments too; otherwise the row would still be there for the count below.
  DbWrite([&] { repo.Delete(" menu", "m9 "); });
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules;"), "0");
}

TEST_F(PrinterRouteSyncServiceTest, DeletedPrinterTakesItsRoutes) {
  Sync({Category("c1", "HOT"), Category("c2", "BAR")}, {Item("m1", "HOT")});
  ASSERT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules;"), "3");
  // Both routes to hot go, the category c1 and the menu item m1 alike, while the one to bar stays.
  TPrinterProfileRepository::Delete("hot");
  EXPECT_EQ(Shell("SELECT route_key || '|' || printer_id FROM printer_route_rules;"), "c2|bar");
}

TEST_F(PrinterRouteSyncServiceTest, AFailedImportLeavesNoRoutes) {
  TPrinterRouteSyncService service(nullptr);
  // The exception comes after the sync has finished its work, so the empty table shows that the
  // surrounding write rolls everything back. The service must not commit by itself, or the route
  // for c1 would survive. The exception also has to reach the caller.
  EXPECT_THROW(DbWrite([&] {
                 service.SyncFromImport({Category("c1", "HOT")}, {});
                 throw std::runtime_error("import failed");
               }),
               std::runtime_error);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_route_rules;"), "0");
}

}  // namespace
}  // namespace varnel
