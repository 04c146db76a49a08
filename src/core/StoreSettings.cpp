// Typed store and terminal settings of TStoreContextService. They read and
// write app_settings directly on every call (not through the settings cache);
// each key has its own reading rule and its own default.
#include <algorithm>
#include <cstdint>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Makes the word tests below blind to letter case and outer blanks: " TRUE " becomes "true". A
// setting without a row gives an empty string, which each test judges in its own way.
std::string Norm(const std::string& key) { return LowerAscii(TrimText(TStoreContextService::ReadSetting(key))); }

// Compares the stored text as it is, so "TRUE" or " 1" counts as off, and so does a missing row.
bool ExactTrueOrOne(const std::string& key) {
  const std::string v = TStoreContextService::ReadSetting(key);
  return v == "true" || v == "1";
}

// Off by default: a missing row or an unknown word gives false.
bool OnWords(const std::string& key) {
  const std::string v = Norm(key);
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

// True unless the setting holds one of the off words. A missing row, an empty value or an unknown
// word therefore counts as on, the reverse of OnWords.
bool OffWords(const std::string& key) {
  const std::string v = Norm(key);
  return !(v == "false" || v == "0" || v == "no" || v == "off");
}

// Like OnWords but without "on", which reads as false here.
bool Published(const std::string& key) {
  const std::string v = Norm(key);
  return v == "1" || v == "true" || v == "yes";
}

// A value outside the range gives the fallback, not the nearest bound. With 0 to 10000 and
// fallback 100, a stored "10001" gives 100, as do "abc" and a missing row.
int64_t IntegerInRange(const std::string& key, int64_t lo, int64_t hi, int64_t fallback) {
  auto v = TryStrToInt64(TrimText(TStoreContextService::ReadSetting(key)));
  return v && *v >= lo && *v <= hi ? *v : fallback;
}

// The single path for writes made directly to app_settings in these setters. REPLACE rewrites the
// whole row, so value type and time are renewed together with the value.
void Write(const std::string& key, const std::string& value, const char* valueType) {
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    // valueType is joined into the SQL text rather than bound, so it must stay a fixed word from
    // the code and never come from input.
    q->SetSql(std::string("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
                          "VALUES (:k, :v, '") +
              valueType + "', :t)");
    q->ParamByName("k").SetAsString(key);
    q->ParamByName("v").SetAsString(SealSettingValue(key, value));
    q->ParamByName("t").SetAsString(now);
    q->ExecSQL();
  });
}

// "1" and "0" are understood by all four yes/no readers above, so a setter using this works with
// whichever reader its getter uses.
void WriteBool(const std::string& key, bool value) { Write(key, value ? "1" : "0", "boolean"); }
void WriteInt(const std::string& key, int64_t value) { Write(key, std::to_string(value), "integer"); }

// Used for reading and for writing, so stored variants and setter input end up as the same three
// names: " Table " gives "tables", and empty or unknown text gives "sales".
std::string StartupScreenOf(const std::string& text) {
  const std::string v = LowerAscii(TrimText(text));
  if (v == "tables" || v == "table") return "tables";
  if (v == "orders" || v == "order") return "orders";
  return "sales";
}

// Accepts three spellings and returns one, which IsQrDeskShellMode relies on for its plain
// comparison. Anything else, empty text included, means "full".
std::string UiShellModeOf(const std::string& text) {
  const std::string v = LowerAscii(TrimText(text));
  return v == "qr_desk" || v == "qr-desk" || v == "qrdesk" ? "qr_desk" : "full";
}

}  // namespace

bool TStoreContextService::IsSalesMenuImagesEnabled() { return ExactTrueOrOne("sales_menu_images_enabled"); }
void TStoreContextService::SetSalesMenuImagesEnabled(bool value) { WriteBool("sales_menu_images_enabled", value); }

// On until switched off, since OffWords takes a missing row as on.
bool TStoreContextService::IsPointAccrualEnabled() { return OffWords("point_accrual_enabled"); }
void TStoreContextService::SetPointAccrualEnabled(bool value) {
  // Stores the words "true" and "false" where the other boolean setters store digits; OffWords
  // understands both.
  Write("point_accrual_enabled", value ? "true" : "false", "boolean");
}

// Reader and setter treat excess differently. Passing 12000 to the setter stores 10000, while a
// 12000 already in the table reads as the default 100.
int64_t TStoreContextService::GetPointAccrualRateBp() { return IntegerInRange("point_accrual_rate_bp", 0, 10000, 100); }
void TStoreContextService::SetPointAccrualRateBp(int64_t value) {
  WriteInt("point_accrual_rate_bp", std::clamp<int64_t>(value, 0, 10000));
}

// Goes through the session service in both directions, not through ReadSetting and Write. Keep the
// pair on the same route. Only the exact text "1" counts as on.
bool TStoreContextService::IsSalesKeypadEnabled() {
  return TServerSessionService::GetAppSetting("sales_keypad_enabled") == "1";
}
void TStoreContextService::SetSalesKeypadEnabled(bool value) {
  TServerSessionService::SetAppSetting("sales_keypad_enabled", value ? "1" : "0");
}

bool TStoreContextService::IsDiagAutoIncidentEnabled() { return OffWords("diag_auto_incident_enabled"); }
void TStoreContextService::SetDiagAutoIncidentEnabled(bool value) { WriteBool("diag_auto_incident_enabled", value); }

// Returns the stored text trimmed but otherwise unchanged, so callers get an empty string when
// there is no row. The "fixed" default is applied only by the setter.
std::string TStoreContextService::GetShellDisplayMode() { return TrimText(ReadSetting("shell_display_mode")); }
void TStoreContextService::SetShellDisplayMode(const std::string& value) {
  std::string v = LowerAscii(TrimText(value));
  Write("shell_display_mode", v.empty() ? "fixed" : v, "string");
}

std::string TStoreContextService::GetStartupScreen() { return StartupScreenOf(ReadSetting("startup_screen")); }
void TStoreContextService::SetStartupScreen(const std::string& value) {
  Write("startup_screen", StartupScreenOf(value), "string");
}

std::string TStoreContextService::GetUiShellMode() { return UiShellModeOf(ReadSetting("ui_shell_mode")); }
bool TStoreContextService::IsQrDeskShellMode() { return GetUiShellMode() == "qr_desk"; }
void TStoreContextService::SetUiShellMode(const std::string& value) {
  Write("ui_shell_mode", UiShellModeOf(value), "string");
}

bool TStoreContextService::IsWebOrderHallSnapshotPublished() {
  return Published("web_order_hall_snapshot_published");
}
// The value type is "string" although the text is "1" or "0", so WriteBool, which records
// "boolean", is not interchangeable here.
void TStoreContextService::SetWebOrderHallSnapshotPublished(bool value) {
  Write("web_order_hall_snapshot_published", value ? "1" : "0", "string");
}

// The range limit of 10000 also makes the cast to int lossless.
int TStoreContextService::GetServiceChargeRateBp() {
  return static_cast<int>(IntegerInRange("service_charge_rate_bp", 0, 10000, 0));
}
void TStoreContextService::SetServiceChargeRateBp(int value) {
  WriteInt("service_charge_rate_bp", std::clamp(value, 0, 10000));
}

bool TStoreContextService::IsReceiptTaxBranchEnabled() { return OnWords("receipt_tax_branch_enabled"); }
void TStoreContextService::SetReceiptTaxBranchEnabled(bool value) { WriteBool("receipt_tax_branch_enabled", value); }

bool TStoreContextService::IsGuestCountPromptEnabled() { return OnWords("guest_count_prompt_enabled"); }
void TStoreContextService::SetGuestCountPromptEnabled(bool value) { WriteBool("guest_count_prompt_enabled", value); }

bool TStoreContextService::IsGuestCountRequired() { return OnWords("guest_count_required"); }
void TStoreContextService::SetGuestCountRequired(bool value) { WriteBool("guest_count_required", value); }

// On by default, unlike the two guest count settings above, which need an explicit yes.
bool TStoreContextService::IsEmployeeFeatureEnabled() { return OffWords("employee_feature_enabled"); }
void TStoreContextService::SetEmployeeFeatureEnabled(bool value) { WriteBool("employee_feature_enabled", value); }

int TStoreContextService::GetCustomerDisplayMonitor() {
  return static_cast<int>(IntegerInRange("customer_display_monitor", 0, 16, 0));
}
void TStoreContextService::SetCustomerDisplayMonitor(int value) {
  WriteInt("customer_display_monitor", std::clamp(value, 0, 16));
}

// INT32_MAX as upper bound keeps the cast to int exact; a larger stored number gives 0.
int TStoreContextService::GetMainPosMonitor() {
  return static_cast<int>(IntegerInRange("main_pos_monitor", 0, INT32_MAX, 0));
}
void TStoreContextService::SetMainPosMonitor(int value) { WriteInt("main_pos_monitor", std::clamp(value, 0, 16)); }

// The range test alone would let through values such as 50, so the second test keeps only the
// three units; the rest becomes 0.
int TStoreContextService::GetTotalRoundingUnit() {
  int64_t v = IntegerInRange("total_rounding_unit", 0, 1000, 0);
  return v == 10 || v == 100 || v == 1000 ? static_cast<int>(v) : 0;
}
// Does not move to the nearest unit: 500 is stored as 0, not as 100 or 1000.
void TStoreContextService::SetTotalRoundingUnit(int value) {
  WriteInt("total_rounding_unit", value == 10 || value == 100 || value == 1000 ? value : 0);
}

}  // namespace varnel
