/*
 * Keeps the store's print settings as text rows in the app_settings table and turns them into
 * typed values. The getters parse the stored text on each call and put a default in place of what
 * is missing or unusable; the one exception is the product barcode sale switch, which is held in
 * memory after its first use. The setters normalise, clamp or range-check a value, then replace
 * its row inside DbWrite. Without an open database reads yield defaults while writes throw, so a
 * caller that saves must be ready for an exception.
 */
#include "printing/OrderPrintSettingsService.h"

#include <algorithm>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Each key is shared by a getter and its setter. Changing the text leaves the stored row unread,
// and the setting falls back to its default.
constexpr const char* kReceiptColumns = "receipt_columns";
constexpr const char* kReceiptCopies = "receipt_copies";
constexpr const char* kAfterPaymentMode = "receipt_after_payment_mode";
constexpr const char* kReceiptPrintEnabled = "receipt_print_enabled";
constexpr const char* kLayoutPreset = "receipt_layout_preset";
constexpr const char* kTwoLineItems = "receipt_always_two_line_items";
constexpr const char* kHeaderText = "receipt_header_text";
constexpr const char* kFooterText = "receipt_footer_text";
constexpr const char* kProductBarcodeSale = "product_barcode_sale_enabled";
constexpr const char* kQuickReportPeriod = "quick_report_default_period";
constexpr const char* kFacturaUrl = "autofactura_portal_url";
constexpr const char* kFacturaDays = "autofactura_window_days";

// Kept for the life of the process after the first read.
bool gBarcodeSaleLoaded = false;
// Means something only while gBarcodeSaleLoaded is true.
bool gBarcodeSaleValue = false;

// A closed database, a missing row and a stored empty text all come back as an empty string, so
// callers treat the three alike as "not set".
std::string Read(const std::string& key) {
  if (!dmDatabase) return {};
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = :setting_key");
  q->ParamByName("setting_key").SetAsString(key);
  q->Open();
  std::string value = q->Eof() ? std::string() : q->Field(0).AsString();
  q->Close();
  return value;
}

// Binds all four parameters before running, so one prepared query can serve several rows in turn,
// as SetReceiptContentSettings does.
void WriteRow(TSqlQuery& q, const std::string& key, const std::string& value, const char* type,
              const std::string& now) {
  q.ParamByName("k").SetAsString(key);
  q.ParamByName("v").SetAsString(value);
  q.ParamByName("t").SetAsString(type);
  q.ParamByName("u").SetAsString(now);
  q.ExecSQL();
}

// The replace works by a conflict on setting_key, so that column has to be unique in the table.
// Without that each save would add a row, and Read, which takes the first row it gets, could
// return an old value.
constexpr const char* kInsertSetting =
    "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES (:k, :v, :t, :u)";

// A setting changed before the database exists would be lost without a word.
void RequireDatabase() {
  if (!dmDatabase) throw std::runtime_error("Print settings cannot be saved: the database is not open");
}

// Checks for the database before entering DbWrite, so the lambda can use dmDatabase without a test
// of its own.
void Write(const std::string& key, const std::string& value, const char* type) {
  RequireDatabase();
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(kInsertSetting);
    WriteRow(*q, key, value, type, now);
  });
}

// The fallback covers blank text only. Other text counts as false unless it is "true" or "1" after
// trimming and lowering: with fallback true, a stored "yes" or "0" still reads as false.
bool ReadBool(const std::string& key, bool fallback) {
  const std::string v = LowerAscii(TrimText(Read(key)));
  if (v.empty()) return fallback;
  return v == "true" || v == "1";
}

// The type name is stored beside the value as a label; the readers here parse setting_value alone,
// so a wrong label would not change what they return.
void WriteBool(const std::string& key, bool value) { Write(key, value ? "true" : "false", "boolean"); }
void WriteInt(const std::string& key, int value) { Write(key, std::to_string(value), "integer"); }
void WriteText(const std::string& key, const std::string& value) { Write(key, value, "string"); }

// A number outside the range gives the fallback, not the nearest bound: with lo 1, hi 5 and
// fallback 1, a stored 9 reads as 1. Text that is no integer does the same.
int ReadIntInRange(const std::string& key, int lo, int hi, int fallback) {
  const auto v = TryStrToInt(TrimText(Read(key)));
  return v && *v >= lo && *v <= hi ? *v : fallback;
}

// Refuses a value outside lo..hi before anything is written.
void WriteIntInRange(const std::string& key, int value, int lo, int hi, const char* message) {
  // The message needs two %d places, filled with the lower bound and then the upper.
  if (value < lo || value > hi) throw std::out_of_range(FormatSafe(message, {lo, hi}));
  WriteInt(key, value);
}

// Pulls a value to the nearest bound instead of refusing it: 0 becomes 1 and 400 becomes 365.
int ClampDays(int days) { return std::clamp(days, 1, 365); }

// Accepts any letter case and outer spaces, and turns everything unknown into "today": " Yesterday
// " gives "yesterday", "last_month" gives "today".
std::string NormalisePeriod(const std::string& period) {
  const std::string v = LowerAscii(TrimText(period));
  return v == "yesterday" || v == "this_week" ? v : "today";
}

std::string NormaliseLineBreaks(const std::string& text) {
  // The pair must be replaced before the single \r. The other way round "a\r\nb" would become
  // "a\n\nb", with a blank line nobody typed.
  return TrimText(ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\r", "\n"));
}

// Text that does not parse as a language gives an empty string, which the settings below use for
// "no language of its own".
std::string CanonicalLangCode(const std::string& text) {
  TAppLang lang;
  return TryParseAppLangCode(text, lang) ? AppLangCode(lang) : std::string();
}

// lang has no starting value, so it is returned only after the parse succeeded.
TAppLang LanguageOr(const std::string& key, TAppLang fallback) {
  TAppLang lang;
  return TryParseAppLangCode(Read(key), lang) ? lang : fallback;
}

// These texts must match the ones GetReceiptAfterPaymentMode compares. Preview goes through the
// default branch here, and there it is what any unrecognised text yields.
const char* ModeText(TReceiptAfterPaymentMode mode) {
  switch (mode) {
    case TReceiptAfterPaymentMode::Auto:
      return "auto";
    case TReceiptAfterPaymentMode::Off:
      return "off";
    default:
      return "preview";
  }
}

// The getter compares only "global_simple" and "minimal"; "standard_kr" reads back correctly
// because everything else means StandardKr.
const char* PresetText(TReceiptLayoutPreset preset) {
  switch (preset) {
    case TReceiptLayoutPreset::GlobalSimple:
      return "global_simple";
    case TReceiptLayoutPreset::Minimal:
      return "minimal";
    default:
      return "standard_kr";
  }
}

}  // namespace

// ---- receipt width and copies -----------------------------------------------

int TOrderPrintSettingsService::GetReceiptColumns() {
  return ReadIntInRange(kReceiptColumns, kMinReceiptColumns, kMaxReceiptColumns, kDefaultReceiptColumns);
}

// The range is checked first, so a bad width throws std::out_of_range and leaves the stored one as
// it was.
void TOrderPrintSettingsService::SetReceiptColumns(int value) {
  WriteIntInRange(kReceiptColumns, value, kMinReceiptColumns, kMaxReceiptColumns,
                  "Receipt columns must be between %d and %d");
}

int TOrderPrintSettingsService::GetReceiptCopies() {
  return ReadIntInRange(kReceiptCopies, kMinReceiptCopies, kMaxReceiptCopies, 1);
}

void TOrderPrintSettingsService::SetReceiptCopies(int value) {
  WriteIntInRange(kReceiptCopies, value, kMinReceiptCopies, kMaxReceiptCopies,
                  "Receipt copies must be between %d and %d");
}

// ---- after payment, layout, content -----------------------------------------

TReceiptAfterPaymentMode TOrderPrintSettingsService::GetReceiptAfterPaymentMode() {
  // A stored mode decides alone; the on/off switch is consulted only when the mode is blank.
  const std::string stored = TrimText(Read(kAfterPaymentMode));
  if (!stored.empty()) {
    const std::string v = LowerAscii(stored);
    if (v == "auto") return TReceiptAfterPaymentMode::Auto;
    if (v == "off") return TReceiptAfterPaymentMode::Off;
    return TReceiptAfterPaymentMode::Preview;
  }
  // Derives the mode from the switch: missing or "true" gives Preview, "false" gives Off. Auto
  // never comes from here, only from a stored mode.
  const TReceiptAfterPaymentMode mode =
      ReadBool(kReceiptPrintEnabled, true) ? TReceiptAfterPaymentMode::Preview : TReceiptAfterPaymentMode::Off;
  // This getter writes: storing the derived mode lets the next read take the short path above. The
  // write throws when no database is open, which must not fail a read.
  try {
    SetReceiptAfterPaymentMode(mode);
  } catch (const std::exception&) {
    // The derived mode still holds for this read; the next read derives it again.
  }
  return mode;
}

// Keeps the switch in step with the mode, so code that reads only receipt_print_enabled sees it on
// for both Auto and Preview.
void TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode mode) {
  WriteText(kAfterPaymentMode, ModeText(mode));
  WriteBool(kReceiptPrintEnabled, mode != TReceiptAfterPaymentMode::Off);
}

TReceiptLayoutPreset TOrderPrintSettingsService::GetReceiptLayoutPreset() {
  const std::string v = LowerAscii(TrimText(Read(kLayoutPreset)));
  if (v == "global_simple") return TReceiptLayoutPreset::GlobalSimple;
  if (v == "minimal") return TReceiptLayoutPreset::Minimal;
  return TReceiptLayoutPreset::StandardKr;
}

void TOrderPrintSettingsService::SetReceiptLayoutPreset(TReceiptLayoutPreset preset) {
  WriteText(kLayoutPreset, PresetText(preset));
}

void TOrderPrintSettingsService::GetReceiptContentSettings(TReceiptContentSettings& settings) {
  // Clears whatever the caller passed in, so a missing row or a closed database leaves the
  // struct's own defaults.
  settings = TReceiptContentSettings{};
  if (!dmDatabase) return;
  auto q = dmDatabase->NewQuery(
      "SELECT setting_key, setting_value FROM app_settings WHERE setting_key IN (:two_line, :header, :footer)");
  q->ParamByName("two_line").SetAsString(kTwoLineItems);
  q->ParamByName("header").SetAsString(kHeaderText);
  q->ParamByName("footer").SetAsString(kFooterText);
  q->Open();
  // The query sets no order and may return fewer than three rows, so each is matched by its key
  // and not by position.
  for (; !q->Eof(); q->Next()) {
    const std::string key = q->Field(0).AsString();
    const std::string value = q->Field(1).AsString();
    if (key == kTwoLineItems) {
      // A row that exists but is blank gives false here; the struct's default stands only when the
      // row is missing.
      const std::string v = TrimText(value);
      settings.AlwaysTwoLineItems = SameTextAscii(v, "true") || v == "1";
    } else if (key == kHeaderText) {
      settings.ReceiptHeaderText = NormaliseLineBreaks(value);
    } else if (key == kFooterText) {
      settings.ReceiptFooterText = NormaliseLineBreaks(value);
    }
  }
  q->Close();
}

// Writes all three rows through one query in a single DbWrite call, with one shared time. Line
// breaks are normalised here and again on reading, so rows stored in another form come out the
// same.
void TOrderPrintSettingsService::SetReceiptContentSettings(const TReceiptContentSettings& settings) {
  RequireDatabase();
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(kInsertSetting);
    WriteRow(*q, kTwoLineItems, settings.AlwaysTwoLineItems ? "true" : "false", "boolean", now);
    WriteRow(*q, kHeaderText, NormaliseLineBreaks(settings.ReceiptHeaderText), "string", now);
    WriteRow(*q, kFooterText, NormaliseLineBreaks(settings.ReceiptFooterText), "string", now);
  });
}

// ---- switches ----------------------------------------------------------------

bool TOrderPrintSettingsService::GetReceiptBarcodeEnabled() { return ReadBool("receipt_barcode_enabled", false); }
void TOrderPrintSettingsService::SetReceiptBarcodeEnabled(bool v) { WriteBool("receipt_barcode_enabled", v); }
// In these switches the second argument of ReadBool is the state that holds until a value is
// stored: the status check and kitchen printing start on, the two drawer switches start off.
bool TOrderPrintSettingsService::GetPrinterStatusCheckEnabled() {
  return ReadBool("printer_status_check_enabled", true);
}
void TOrderPrintSettingsService::SetPrinterStatusCheckEnabled(bool v) { WriteBool("printer_status_check_enabled", v); }
bool TOrderPrintSettingsService::GetCashDrawerAutoOpen() { return ReadBool("cash_drawer_auto_open", false); }
void TOrderPrintSettingsService::SetCashDrawerAutoOpen(bool v) { WriteBool("cash_drawer_auto_open", v); }
bool TOrderPrintSettingsService::GetCashDrawerOpenOnCard() { return ReadBool("cash_drawer_open_on_card", false); }
void TOrderPrintSettingsService::SetCashDrawerOpenOnCard(bool v) { WriteBool("cash_drawer_open_on_card", v); }
bool TOrderPrintSettingsService::GetKitchenPrintEnabled() { return ReadBool("kitchen_print_enabled", true); }
void TOrderPrintSettingsService::SetKitchenPrintEnabled(bool v) { WriteBool("kitchen_print_enabled", v); }

bool TOrderPrintSettingsService::GetProductBarcodeSaleEnabled() {
  // Only the first call reads the table. A row changed other than through the setter goes
  // unnoticed until the process restarts or ResetForTests runs.
  if (!gBarcodeSaleLoaded) {
    gBarcodeSaleValue = ReadBool(kProductBarcodeSale, false);
    gBarcodeSaleLoaded = true;
  }
  return gBarcodeSaleValue;
}

// The row is written before the memory copy changes, so a write that throws leaves the getter
// returning the old value.
void TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(bool v) {
  WriteBool(kProductBarcodeSale, v);
  gBarcodeSaleValue = v;
  gBarcodeSaleLoaded = true;
}

bool TOrderPrintSettingsService::GetQuickReportEnabled() { return ReadBool("quick_report_enabled", true); }
void TOrderPrintSettingsService::SetQuickReportEnabled(bool v) { WriteBool("quick_report_enabled", v); }
bool TOrderPrintSettingsService::GetQuickReportClosingStoryQr() {
  return ReadBool("quick_report_closing_story_qr", true);
}
void TOrderPrintSettingsService::SetQuickReportClosingStoryQr(bool v) { WriteBool("quick_report_closing_story_qr", v); }

std::string TOrderPrintSettingsService::GetQuickReportDefaultPeriod() {
  return NormalisePeriod(Read(kQuickReportPeriod));
}
// An unknown period is stored as "today" without an error.
void TOrderPrintSettingsService::SetQuickReportDefaultPeriod(const std::string& period) {
  WriteText(kQuickReportPeriod, NormalisePeriod(period));
}

bool TOrderPrintSettingsService::GetInterimBillStoreHeaderEnabled() {
  return ReadBool("interim_bill_store_header_enabled", true);
}
void TOrderPrintSettingsService::SetInterimBillStoreHeaderEnabled(bool v) {
  WriteBool("interim_bill_store_header_enabled", v);
}

// ---- print languages -----------------------------------------------------------

std::string TOrderPrintSettingsService::GetReceiptLanguageCode() { return CanonicalLangCode(Read("receipt_language")); }
// An unknown code is stored as an empty string, not refused, which removes the language chosen
// before. The code getters then return that empty string, while the TAppLang getters below put a
// real language in its place.
void TOrderPrintSettingsService::SetReceiptLanguageCode(const std::string& code) {
  WriteText("receipt_language", CanonicalLangCode(code));
}
std::string TOrderPrintSettingsService::GetKitchenLanguageCode() { return CanonicalLangCode(Read("kitchen_language")); }
void TOrderPrintSettingsService::SetKitchenLanguageCode(const std::string& code) {
  WriteText("kitchen_language", CanonicalLangCode(code));
}
std::string TOrderPrintSettingsService::GetQuickReportLanguageCode() {
  return CanonicalLangCode(Read("quick_report_language"));
}
void TOrderPrintSettingsService::SetQuickReportLanguageCode(const std::string& code) {
  WriteText("quick_report_language", CanonicalLangCode(code));
}
std::string TOrderPrintSettingsService::GetGuestQrSlipLanguageCode() {
  return CanonicalLangCode(Read("guest_qr_slip_language"));
}
void TOrderPrintSettingsService::SetGuestQrSlipLanguageCode(const std::string& code) {
  WriteText("guest_qr_slip_language", CanonicalLangCode(code));
}

// The app language is asked for on each call, so a printout without a language of its own follows
// a change of it at once.
TAppLang TOrderPrintSettingsService::GetReceiptLanguage() { return LanguageOr("receipt_language", GetAppLang()); }
TAppLang TOrderPrintSettingsService::GetKitchenLanguage() { return LanguageOr("kitchen_language", GetAppLang()); }
TAppLang TOrderPrintSettingsService::GetQuickReportLanguage() {
  return LanguageOr("quick_report_language", GetAppLang());
}
// Falls back in two steps: the slip's own language, then the receipt's, then the app's. With only
// a receipt language stored, the slip prints in that one.
TAppLang TOrderPrintSettingsService::GetGuestQrSlipLanguage() {
  return LanguageOr("guest_qr_slip_language", GetReceiptLanguage());
}

// ---- factura, tips, Pix --------------------------------------------------------

bool TOrderPrintSettingsService::GetAutofacturaEnabled() { return ReadBool("autofactura_enabled", false); }
void TOrderPrintSettingsService::SetAutofacturaEnabled(bool v) { WriteBool("autofactura_enabled", v); }

std::string TOrderPrintSettingsService::DefaultAutofacturaPortalUrl() {
  return TServerSessionService::GetBackofficeWebUrl() + "/factura";
}

// The default is built anew while nothing is stored, so it follows the back-office address.
std::string TOrderPrintSettingsService::GetAutofacturaPortalUrl() {
  const std::string url = TrimText(Read(kFacturaUrl));
  return url.empty() ? DefaultAutofacturaPortalUrl() : url;
}

// Blank input stores the default address as it is at that moment; from then on the getter returns
// that text and no longer follows the back-office address.
void TOrderPrintSettingsService::SetAutofacturaPortalUrl(const std::string& url) {
  const std::string trimmed = TrimText(url);
  WriteText(kFacturaUrl, trimmed.empty() ? DefaultAutofacturaPortalUrl() : trimmed);
}

// Unlike the receipt width, a number out of range is clamped and not replaced by the default: a
// stored 900 reads as 365, while "abc" gives kDefaultAutofacturaWindowDays.
int TOrderPrintSettingsService::GetAutofacturaWindowDays() {
  const auto v = TryStrToInt(TrimText(Read(kFacturaDays)));
  return ClampDays(v ? *v : kDefaultAutofacturaWindowDays);
}

// Stores the nearest allowed number of days without an error, so what is read back can differ from
// what was passed.
void TOrderPrintSettingsService::SetAutofacturaWindowDays(int days) { WriteInt(kFacturaDays, ClampDays(days)); }

bool TOrderPrintSettingsService::GetMxSuggestedTipEnabled() { return ReadBool("mx_suggested_tip_enabled", false); }
void TOrderPrintSettingsService::SetMxSuggestedTipEnabled(bool v) { WriteBool("mx_suggested_tip_enabled", v); }
bool TOrderPrintSettingsService::GetPixQrEnabled() { return ReadBool("pix_qr_enabled", false); }
void TOrderPrintSettingsService::SetPixQrEnabled(bool v) { WriteBool("pix_qr_enabled", v); }
// Trimmed on reading as well as on writing, so spaces in a row stored by other means do not reach
// the caller.
std::string TOrderPrintSettingsService::GetPixKey() { return TrimText(Read("pix_key")); }
void TOrderPrintSettingsService::SetPixKey(const std::string& v) { WriteText("pix_key", TrimText(v)); }
std::string TOrderPrintSettingsService::GetPixMerchantName() { return TrimText(Read("pix_merchant_name")); }
void TOrderPrintSettingsService::SetPixMerchantName(const std::string& v) {
  WriteText("pix_merchant_name", TrimText(v));
}
std::string TOrderPrintSettingsService::GetPixMerchantCity() { return TrimText(Read("pix_merchant_city")); }
void TOrderPrintSettingsService::SetPixMerchantCity(const std::string& v) {
  WriteText("pix_merchant_city", TrimText(v));
}

// Forgets the value held in memory only; the stored rows stay, and the next
// GetProductBarcodeSaleEnabled reads the table again.
void TOrderPrintSettingsService::ResetForTests() {
  gBarcodeSaleLoaded = false;
  gBarcodeSaleValue = false;
}

}  // namespace varnel
