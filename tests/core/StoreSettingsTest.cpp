/*
 * Pins how single store settings are read from stored text and how they are written back. The read
 * tests put raw text in the settings table and ask the service for the value; the setter tests go
 * the other way and look at the raw row. Trimming, letter case, accepted words, defaults and
 * ranges differ from key to key, so they are spelled out as tables of cases. The last test also
 * covers the settings cache, which a direct write does not refresh.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "core/StoreContextService.h"
#include "SettingsTestSupport.h"

namespace varnel::test {
namespace {

using C = TStoreContextService;

class StoreSettingsTest : public SettingsDbTest {
 protected:
  // A null value means no row at all, which is a different case from an empty string.
  void Stored(const std::string& key, const char* value) {
    if (value)
      RawWrite(key, value);
    else
      RawDelete(key);
  }
};

struct TBoolRule {
  const char* Key;
  std::function<bool()> Get;
  std::vector<std::pair<const char*, bool>> Cases;  // stored text (nullptr: no row) -> value
};

TEST_F(StoreSettingsTest, EachSwitchReadsByTheRuleOfItsKey) {
  // Rule for switches that are on by default: off, no, false and 0 turn them off, after trimming
  // and in any letter case. Blank or unknown text, such as maybe, leaves them on.
  const std::vector<std::pair<const char*, bool>> offWords = {
      {nullptr, true}, {"", true},     {"off", false}, {" NO ", false}, {"False", false},
      {"0", false},    {"maybe", true}, {"1", true},   {"  ", true}};
  // The mirror rule for switches that are off by default: on, yes, true or 1 is needed, so 2 and
  // enabled leave them off.
  const std::vector<std::pair<const char*, bool>> onWords = {
      {nullptr, false}, {"", false},   {" ON ", true}, {"Yes", true},   {"true", true},
      {"1", true},      {"2", false},  {"off", false}, {"enabled", false}};
  // Two keys have rules of their own. sales_menu_images_enabled takes true or 1 to the letter, so
  // TRUE and a 1 with a space before it are off. web_order_hall_snapshot_published trims and
  // ignores case, but does not accept the word on.
  const TBoolRule rules[] = {
      {"sales_menu_images_enabled",
       C::IsSalesMenuImagesEnabled,
       {{"true", true}, {"1", true}, {"TRUE", false}, {" 1", false}, {"yes", false}, {nullptr, false}}},
      {"point_accrual_enabled", C::IsPointAccrualEnabled, offWords},
      {"diag_auto_incident_enabled", C::IsDiagAutoIncidentEnabled, offWords},
      {"employee_feature_enabled", C::IsEmployeeFeatureEnabled, offWords},
      {"receipt_tax_branch_enabled", C::IsReceiptTaxBranchEnabled, onWords},
      {"guest_count_prompt_enabled", C::IsGuestCountPromptEnabled, onWords},
      {"guest_count_required", C::IsGuestCountRequired, onWords},
      {"web_order_hall_snapshot_published",
       C::IsWebOrderHallSnapshotPublished,
       {{"on", false}, {"YES", true}, {" true ", true}, {"1", true}, {nullptr, false}}},
  };
  for (const auto& rule : rules)
    for (const auto& [stored, expected] : rule.Cases) {
      // No cache has to be cleared between cases, because these getters see a direct write at
      // once; sales_keypad_enabled does not and is tested apart.
      Stored(rule.Key, stored);
      EXPECT_EQ(rule.Get(), expected) << rule.Key << " = " << (stored ? stored : "<none>");
    }
}

struct TIntRule {
  const char* Key;
  std::function<int64_t()> Get;
  std::vector<std::pair<const char*, int64_t>> Cases;
};

TEST_F(StoreSettingsTest, EachNumberReadsInItsRangeOrGivesItsDefault) {
  // Out of range means the default, not the nearest limit: a stored rate of 10001 reads as 100,
  // not 10000. The monitor keys differ, as 17 gives 0 for the customer display but is read as 17
  // for the main one. Rounding takes 10, 100 or 1000, and 50 gives 0.
  const TIntRule rules[] = {
      {"point_accrual_rate_bp",
       C::GetPointAccrualRateBp,
       {{nullptr, 100}, {"10000", 10000}, {" 250 ", 250}, {"10001", 100}, {"-1", 100}, {"10000000000", 100},
        {"1.5", 100}}},
      {"service_charge_rate_bp", [] { return int64_t{C::GetServiceChargeRateBp()}; },
       {{nullptr, 0}, {"10001", 0}, {"1000", 1000}}},
      {"customer_display_monitor", [] { return int64_t{C::GetCustomerDisplayMonitor()}; },
       {{"17", 0}, {"16", 16}, {"x", 0}}},
      {"main_pos_monitor", [] { return int64_t{C::GetMainPosMonitor()}; }, {{"17", 17}, {"-2", 0}, {nullptr, 0}}},
      {"total_rounding_unit", [] { return int64_t{C::GetTotalRoundingUnit()}; },
       {{"50", 0}, {"10", 10}, {"100", 100}, {"1000", 1000}, {"10000", 0}, {nullptr, 0}}},
  };
  for (const auto& rule : rules)
    for (const auto& [stored, expected] : rule.Cases) {
      Stored(rule.Key, stored);
      EXPECT_EQ(rule.Get(), expected) << rule.Key << " = " << (stored ? stored : "<none>");
    }
}

TEST_F(StoreSettingsTest, SettersNormaliseAndClampWhatTheyWrite) {
  // Setters clamp where readers fall back to a default: 20000 is stored as 10000 and -5 as 0.
  C::SetPointAccrualRateBp(20000);
  EXPECT_EQ(RawSetting("point_accrual_rate_bp"), "10000");
  C::SetPointAccrualRateBp(-5);
  EXPECT_EQ(RawSetting("point_accrual_rate_bp"), "0");
  C::SetServiceChargeRateBp(20000);
  EXPECT_EQ(RawSetting("service_charge_rate_bp"), "10000");
  C::SetCustomerDisplayMonitor(20);
  EXPECT_EQ(RawSetting("customer_display_monitor"), "16");
  C::SetMainPosMonitor(20);
  EXPECT_EQ(RawSetting("main_pos_monitor"), "16");
  // The units form a short list, not a range, so 50 is not moved to 10 or 100 but stored as 0.
  C::SetTotalRoundingUnit(50);
  EXPECT_EQ(RawSetting("total_rounding_unit"), "0");
  C::SetTotalRoundingUnit(1000);
  EXPECT_EQ(RawSetting("total_rounding_unit"), "1000");
  EXPECT_EQ(RawColumn("total_rounding_unit", "value_type"), "integer");

  // The stored spelling depends on the setter: false here, 1 or 0 below. It has to be one that the
  // key's own reader understands.
  C::SetPointAccrualEnabled(false);
  EXPECT_EQ(RawSetting("point_accrual_enabled"), "false");
  C::SetSalesMenuImagesEnabled(true);
  EXPECT_EQ(RawSetting("sales_menu_images_enabled"), "1");
  C::SetWebOrderHallSnapshotPublished(true);
  EXPECT_EQ(RawSetting("web_order_hall_snapshot_published"), "1");
  EXPECT_EQ(RawColumn("web_order_hall_snapshot_published", "value_type"), "string");
  C::SetGuestCountRequired(false);
  EXPECT_EQ(RawSetting("guest_count_required"), "0");

  C::SetStartupScreen("");
  EXPECT_EQ(RawSetting("startup_screen"), "sales");
  C::SetStartupScreen(" TABLE ");
  EXPECT_EQ(RawSetting("startup_screen"), "tables");
  C::SetUiShellMode("QrDesk");
  EXPECT_EQ(RawSetting("ui_shell_mode"), "qr_desk");
  C::SetShellDisplayMode(" Borderless ");
  EXPECT_EQ(RawSetting("shell_display_mode"), "borderless");
  C::SetShellDisplayMode("  ");
  EXPECT_EQ(RawSetting("shell_display_mode"), "fixed");
}

TEST_F(StoreSettingsTest, TextSettingsReadNormalised) {
  const std::pair<const char*, const char*> screens[] = {
      {" Table ", "tables"}, {"TABLES", "tables"}, {"ORDER", "orders"}, {"orders", "orders"},
      {"kitchen", "sales"},  {"", "sales"}};
  for (const auto& [stored, expected] : screens) {
    RawWrite("startup_screen", stored);
    EXPECT_EQ(C::GetStartupScreen(), expected) << stored;
  }
  // Letter case, hyphen and underscore make no difference, but part of the name is not enough:
  // desk falls back to full.
  const std::pair<const char*, const char*> shells[] = {
      {"Qr-Desk", "qr_desk"}, {"QRDESK", "qr_desk"}, {" qr_desk ", "qr_desk"}, {"desk", "full"}};
  for (const auto& [stored, expected] : shells) {
    RawWrite("ui_shell_mode", stored);
    EXPECT_EQ(C::GetUiShellMode(), expected) << stored;
    EXPECT_EQ(C::IsQrDeskShellMode(), std::string(expected) == "qr_desk");
  }
  // This reader trims and keeps the capital letter; it is the setter that lowers the case and
  // turns blank text into fixed.
  RawWrite("shell_display_mode", "  Borderless ");
  EXPECT_EQ(C::GetShellDisplayMode(), "Borderless");
}

// One writer marks the row boolean and puts a T between date and time, the other marks it string
// and uses a space. Compared as plain text, stamps of the same day therefore sort by writer first,
// since a space comes before a T.
TEST_F(StoreSettingsTest, TheTwoWritersLeaveTheirOwnStamps) {
  C::SetDiagAutoIncidentEnabled(false);
  EXPECT_EQ(RawSetting("diag_auto_incident_enabled"), "0");
  EXPECT_EQ(RawColumn("diag_auto_incident_enabled", "value_type"), "boolean");
  // regex_match has to match the whole text, so a fraction of a second or a zone suffix would fail
  // here.
  EXPECT_TRUE(std::regex_match(RawColumn("diag_auto_incident_enabled", "updated_at"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));

  C::SetSalesKeypadEnabled(true);
  EXPECT_TRUE(C::IsSalesKeypadEnabled());
  EXPECT_EQ(RawColumn("sales_keypad_enabled", "value_type"), "string");
  EXPECT_TRUE(std::regex_match(RawColumn("sales_keypad_enabled", "updated_at"),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // The value is cached by now. The leading space matters only once the cache is cleared: this
  // reader does not trim, so the switch then reads as off.
  RawWrite("sales_keypad_enabled", " 1");
  EXPECT_TRUE(C::IsSalesKeypadEnabled()) << "through the cache: the direct write is not seen yet";
  TServerSessionService::ClearSettingsCache();
  EXPECT_FALSE(C::IsSalesKeypadEnabled()) << "exactly \"1\"";
}

}  // namespace
}  // namespace varnel::test
