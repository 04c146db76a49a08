/*
 * Follows a till from its first start through later starts to the values read from its store,
 * terminal and settings rows. EnsureDefaultContext is the centre: it writes identity, settings,
 * starter catalog and hall as one unit, so a test finds the full set or nothing. Tests then alter
 * rows with direct SQL and call it again, or read them through the service's getters. Device name
 * and clock are pinned, so expected rows can be compared as literal text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "support/FakeClock.h"
#include "SettingsTestSupport.h"
#include "StoreContextTestSupport.h"

namespace varnel::test {
namespace {

using C = TStoreContextService;

class StoreContextTest : public SettingsDbTest {
 protected:
  void SetUp() override {
    ::setenv("COMPUTERNAME", "POS-COUNTER-7", 1);
    SettingsDbTest::SetUp();
    SetAppClockSource(&clock_);
    // This instant reappears in the expected rows as 2025-03-14T09:30:05, so stamps are written in
    // local time.
    clock_.SetLocal(2025, 3, 14, 9, 30, 5);
  }
  void TearDown() override {
    ::unsetenv("COMPUTERNAME");
    SettingsDbTest::TearDown();
  }
  // Gives the first column of the first row. Callers join columns with ||, and in SQL one NULL
  // makes the whole joined text NULL, so an unset column fails the comparison too.
  static std::string Text(const std::string& sql) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->Open();
    std::string v = q->Eof() ? std::string("<none>") : q->Field(0).AsString();
    q->Close();
    return v;
  }
  TFakeClock clock_;
};

TEST_F(StoreContextTest, AFirstStartCreatesTheDefaultContextAndStarterData) {
  C::EnsureDefaultContext();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM app_instance"), 1);
  EXPECT_EQ(Text("SELECT app_instance_id || '|' || device_id || '|' || device_name || '|' || installed_at || '|' || "
                 "last_started_at FROM app_instance"),
            "local-default-app|POS-COUNTER-7|POS-COUNTER-7|2025-03-14T09:30:05|2025-03-14T09:30:05");
  EXPECT_EQ(Text("SELECT store_profile_id || '|' || store_code || '|' || store_name || '|' || tax_mode || '|' || "
                 "currency_code || '|' || locale_code || '|' || is_guest_mode || '|' || sync_status FROM "
                 "store_profiles"),
            "local-default-store|00001|Local Store|tax_included|KRW|ko-KR|1|local_only");
  EXPECT_EQ(Text("SELECT terminal_id || '|' || terminal_code || '|' || terminal_name || '|' || terminal_role || '|' "
                 "|| is_master || '|' || device_id || '|' || is_active FROM terminals"),
            "local-default-terminal|01|Main POS|pos|1|POS-COUNTER-7|1");
  EXPECT_EQ(RawSetting("business_day_cutoff_hour"), "5");
  // The type differs from the "string" that SetAppSetting records, so this row is not written by
  // that route.
  EXPECT_EQ(RawColumn("business_day_cutoff_hour", "value_type"), "integer");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 7);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_groups"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM option_items"), 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups"), 8);
  // The won has no minor unit, so 4500 means 4,500 won and not 45.00.
  EXPECT_EQ(Text("SELECT name || '|' || base_price || '|' || is_recommended FROM menus WHERE menu_id = "
                 "'local-menu-americano'"),
            "Americano|4500|1");
  EXPECT_EQ(Text("SELECT name || '|' || selection_type || '|' || max_select_count FROM option_groups WHERE "
                 "option_group_id = 'local-option-group-extra-shot'"),
            "샷 추가|multiple|2");
  // This row is the marker that keeps later starts from writing the starter catalog again.
  EXPECT_EQ(RawSetting("starter_catalog_seeded"), "true");
  EXPECT_EQ(RawColumn("starter_catalog_seeded", "value_type"), "boolean");
  EXPECT_EQ(Text("SELECT name FROM table_layouts WHERE layout_id = 'local-layout-hall'"), "홀 (Hall)");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM restaurant_tables WHERE layout_id = 'local-layout-hall'"), 4);
  EXPECT_EQ(Text("SELECT value FROM schema_meta WHERE key = 'money_currency_model'"), "iso_minor_unit_v1");
  EXPECT_FALSE(dmDatabase->IsWriteActive());
}

TEST_F(StoreContextTest, LaterStartsRepairTheCodesAndKeepEverythingElse) {
  C::EnsureDefaultContext();
  // Code and name are changed together to show the difference: the start puts the code back to
  // 00001 and leaves the name to the store.
  Exec("UPDATE store_profiles SET store_code = '12345', store_name = 'Cafe Blue'");
  Exec("UPDATE terminals SET terminal_code = '77'");
  Exec("DELETE FROM menus WHERE menu_id = 'local-menu-cake'");
  Exec("UPDATE restaurant_tables SET name = 'Window' WHERE table_id = 'local-hall-table-1'");
  // 86,400,000 ms is 24 x 60 x 60 x 1000, one day. A repaired row therefore shows 15 March in
  // updated_at while created_at stays on the 14th.
  clock_.AdvanceMs(86400000);
  C::EnsureDefaultContext();
  EXPECT_EQ(Text("SELECT store_code || '|' || store_name || '|' || created_at || '|' || updated_at FROM "
                 "store_profiles"),
            "00001|Cafe Blue|2025-03-14T09:30:05|2025-03-15T09:30:05");
  EXPECT_EQ(Text("SELECT terminal_code || '|' || updated_at FROM terminals"), "01|2025-03-15T09:30:05");
  EXPECT_EQ(Text("SELECT last_started_at FROM app_instance"), "2025-03-14T09:30:05") << "left to the launch report";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 6) << "the starter catalog is written once";
  EXPECT_EQ(Text("SELECT name FROM restaurant_tables WHERE table_id = 'local-hall-table-1'"), "Window");

  // Without the marker the starter rows come again beside the store's own; existing rows stay.
  RawDelete("starter_catalog_seeded");
  // The deleted cake comes back, 6 + 1 = 7, while the other six menus already exist and are not
  // duplicated.
  C::EnsureDefaultContext();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 7);
  // Any text counts as the marker.
  RawWrite("starter_catalog_seeded", "false");
  Exec("DELETE FROM menus WHERE menu_id = 'local-menu-cake'");
  C::EnsureDefaultContext();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 6);
}

// The starter hall comes late in the start, so the tables checked below belong to steps before it,
// and their zero counts show that the failure takes those rows back as well.
TEST_F(StoreContextTest, AFailureInALateStepUndoesTheWholeStart) {
  TRecordingPeers peers;
  peers.FailSeedDefaultHall = true;
  SetStoreContextPeers(&peers);
  try {
    C::EnsureDefaultContext();
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "table layout store failed");
  }
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  for (const char* table : {"app_instance", "store_profiles", "terminals", "menus", "menu_categories"})
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(RawSetting("business_day_cutoff_hour"), "<none>");
  EXPECT_EQ(RawSetting("starter_catalog_seeded"), "<none>");
}

TEST_F(StoreContextTest, WithoutTheNeighbouringServicesTheStartFailsBeforeWriting) {
  SetStoreContextPeers(nullptr);
  // The missing neighbours are reported as a logic_error before a store row is written, which sets
  // this apart from the rollback in the test above.
  EXPECT_THROW(C::EnsureDefaultContext(), std::logic_error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_profiles"), 0);
}

TEST_F(StoreContextTest, TheDeviceNameFallsBackToTheHostName) {
  EXPECT_EQ(C::GetLocalDeviceName(), "POS-COUNTER-7");
  ::setenv("COMPUTERNAME", "", 1);
  // The buffer is zeroed and its last byte kept out of the call, because gethostname need not end
  // a shortened name with a zero.
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  // An empty COMPUTERNAME counts as unset. The host name comes next, and a fixed text stands in
  // when that is empty too.
  EXPECT_EQ(C::GetLocalDeviceName(), host[0] ? std::string(host) : std::string("LOCAL-DEVICE"));
}

TEST_F(StoreContextTest, IdentitiesAndTheMasterFlag) {
  // The ids and the code are fixed values, available before any row exists.
  EXPECT_EQ(C::GetStoreId(), "local-default-store");
  EXPECT_EQ(C::GetTerminalId(), "local-default-terminal");
  EXPECT_EQ(C::GetTerminalCode(), "01");
  EXPECT_TRUE(C::IsMasterTerminal()) << "no terminal row yet";
  C::EnsureDefaultContext();
  EXPECT_TRUE(C::IsMasterTerminal());
  // The flag is compared with 1 and not tested for non-zero, so 2 does not make a master. A
  // missing row does, as checked above.
  Exec("UPDATE terminals SET is_master = 2");
  EXPECT_FALSE(C::IsMasterTerminal());
  Exec("UPDATE terminals SET is_master = 0");
  EXPECT_FALSE(C::IsMasterTerminal());
}

TEST_F(StoreContextTest, StoreInformationReadsTrimmedAndIsSavedAsPassed) {
  EXPECT_EQ(C::GetStoreInfo().StoreName, "") << "no store row";
  C::EnsureDefaultContext();
  TStoreInfo info{"  Cafe Moon  ", "123-45-67890", " Kim ", "02-123-4567", " Seoul 1 "};
  // Moves the currency away from the KRW of a first start, so the saved row can show that updating
  // the store information leaves currency_code alone.
  Exec("UPDATE store_profiles SET currency_code = 'USD', currency_minor_unit = 2, currency_display_decimals = 2");
  EXPECT_EQ(C::UpdateStoreInfo(info), 2);
  // The row keeps the outer spaces; trimming happens when GetStoreInfo reads, which turns "  Cafe
  // Moon  " into "Cafe Moon".
  EXPECT_EQ(Text("SELECT store_name || '|' || owner_name || '|' || address_line1 || '|' || currency_code FROM "
                 "store_profiles"),
            "  Cafe Moon  | Kim | Seoul 1 |USD");
  TStoreInfo back = C::GetStoreInfo();
  EXPECT_EQ(back.StoreName, "Cafe Moon");
  EXPECT_EQ(back.BizNo, "123-45-67890");
  EXPECT_EQ(back.OwnerName, "Kim");
  EXPECT_EQ(back.Phone, "02-123-4567");
  EXPECT_EQ(back.AddressLine1, "Seoul 1");
  EXPECT_EQ(C::CountActiveTableOrders(), 0);
}

TEST_F(StoreContextTest, ReadSettingGivesTheStoredTextExactly) {
  RawWrite("shell_display_mode", "  Borderless ");
  EXPECT_EQ(C::ReadSetting("shell_display_mode"), "  Borderless ");
  EXPECT_EQ(C::ReadSetting("missing"), "");
  // Called inside a write opened by the caller. The row exists, so neither the new text nor the
  // trimmed form of the old one replaces it.
  DbWrite([] { C::InsertSettingIfMissing("shell_display_mode", "fixed", "string", "t"); });
  EXPECT_EQ(C::ReadSetting("shell_display_mode"), "  Borderless ");
}

// A local wall-clock time in a named zone, the stored cut-off hour and the business date that
// should result.
struct TBusinessDateCase {
  const char* Zone;
  int Y, Mo, D, H, Mi, S;
  const char* Cutoff;  // nullptr: no row
  const char* Expected;
};

// An hour before the cut-off belongs to the previous calendar day. With a cut-off of 5, 04:59:59
// on 1 March 2024 gives 20240229 and 05:00:00 gives 20240301.
TEST_F(StoreContextTest, TheBusinessDateFollowsTheCutOffHour) {
  // Without a usable number the cut-off is 5: with "abc", 04:00 on 10 June gives the 9th and 05:00
  // gives the 10th. Spaces around a number are ignored, and 0 moves nothing back. The clock-change
  // rows show that the hour is compared on the wall clock: in New York on 9 March, five elapsed
  // hours before 05:00 is 23:00 on the 8th, yet the date has to be the 9th.
  const TBusinessDateCase cases[] = {
      {"Asia/Seoul", 2024, 3, 1, 4, 59, 59, "5", "20240229"},  // leap day
      {"Asia/Seoul", 2024, 3, 1, 5, 0, 0, "5", "20240301"},
      {"Asia/Seoul", 2025, 1, 1, 0, 30, 0, nullptr, "20241231"},  // across midnight and the year
      {"Asia/Seoul", 2025, 1, 1, 23, 59, 59, nullptr, "20250101"},
      {"Asia/Seoul", 2025, 1, 1, 0, 0, 0, "0", "20250101"},
      {"Asia/Seoul", 2025, 6, 10, 6, 59, 0, " 7 ", "20250609"},
      {"Asia/Seoul", 2025, 6, 10, 4, 0, 0, "24", "20250609"},
      {"Asia/Seoul", 2025, 6, 10, 4, 0, 0, "-1", "20250609"},
      {"Asia/Seoul", 2025, 6, 10, 4, 0, 0, "abc", "20250609"},
      {"Asia/Seoul", 2025, 6, 10, 5, 0, 0, "abc", "20250610"},
      // The night the clocks go forward: 02:00 becomes 03:00.
      {"America/New_York", 2025, 3, 9, 3, 30, 0, "5", "20250308"},
      {"America/New_York", 2025, 3, 9, 5, 0, 0, "5", "20250309"},
      // The night they go back: 01:30 happens twice.
      {"America/New_York", 2025, 11, 2, 1, 30, 0, "2", "20251101"},
      {"America/New_York", 2025, 11, 2, 2, 0, 0, "2", "20251102"},
      {"Europe/Berlin", 2025, 3, 30, 3, 59, 59, "4", "20250329"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.H) + ":" + std::to_string(c.Mi) + " cut-off " +
                 (c.Cutoff ? c.Cutoff : "none"));
    // The zone is set before the clock, because SetLocal takes its numbers as local time and the
    // same numbers mean another instant elsewhere.
    TScopedTimeZone zone(c.Zone);
    clock_.SetLocal(c.Y, c.Mo, c.D, c.H, c.Mi, c.S);
    // The database is shared by the cases of this loop, so one without a cut-off has to delete the
    // row left by the case before.
    if (c.Cutoff)
      RawWrite("business_day_cutoff_hour", c.Cutoff);
    else
      RawDelete("business_day_cutoff_hour");
    EXPECT_EQ(C::GetBusinessDate(), c.Expected);
  }
}

}  // namespace
}  // namespace varnel::test
