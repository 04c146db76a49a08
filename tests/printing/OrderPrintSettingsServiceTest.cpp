// Every print option with its default, its range and its stored form.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "printing/OrderPrintSettingsService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using S = TOrderPrintSettingsService;
using test::Exec;
using test::Text;

// Writes the row directly, past the service, so a test can plant text that a setter would refuse
// or tidy up. The row is replaced whole and its type becomes 'string', so a later StoredType of
// "boolean" or "integer" shows that the service's own setter wrote it.
void Store(const std::string& key, const std::string& value) {
  Exec(
      "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
      "VALUES (:k, :v, 'string', 'now')",
      {{"k", key}, {"v", value}});
}

// A missing row is a different input from a blank value: this gives the first, Store with an empty
// text gives the second.
void Forget(const std::string& key) { Exec("DELETE FROM app_settings WHERE setting_key = :k", {{"k", key}}); }

// Reads the raw text of the row, without the trimming and defaults a getter applies, so a test can
// tell what was written from what is read back.
std::string Stored(const std::string& key) {
  return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
}

std::string StoredType(const std::string& key) {
  return Text("SELECT value_type FROM app_settings WHERE setting_key = :k", {{"k", key}});
}

class OrderPrintSettingsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The service keeps some values in memory once read, as the product barcode test shows, so a
    // value from an earlier test could otherwise answer for this test's database.
    S::ResetForTests();
  }
};

// One switch under test. Key has to name the row that Get and Set work on: the loop plants values
// by Key and reads them through Get, then writes through Set and reads the row by Key.
struct TBoolOption {
  const char* Key;
  bool Default;
  std::function<bool()> Get;
  std::function<void(bool)> Set;
};

TEST_F(OrderPrintSettingsTest, SwitchesWithTheirDefaults) {
  const TBoolOption options[] = {
      {"receipt_barcode_enabled", false, S::GetReceiptBarcodeEnabled, S::SetReceiptBarcodeEnabled},
      {"printer_status_check_enabled", true, S::GetPrinterStatusCheckEnabled, S::SetPrinterStatusCheckEnabled},
      {"cash_drawer_auto_open", false, S::GetCashDrawerAutoOpen, S::SetCashDrawerAutoOpen},
      {"cash_drawer_open_on_card", false, S::GetCashDrawerOpenOnCard, S::SetCashDrawerOpenOnCard},
      {"kitchen_print_enabled", true, S::GetKitchenPrintEnabled, S::SetKitchenPrintEnabled},
      {"quick_report_enabled", true, S::GetQuickReportEnabled, S::SetQuickReportEnabled},
      {"quick_report_closing_story_qr", true, S::GetQuickReportClosingStoryQr, S::SetQuickReportClosingStoryQr},
      {"interim_bill_store_header_enabled", true, S::GetInterimBillStoreHeaderEnabled,
       S::SetInterimBillStoreHeaderEnabled},
      {"autofactura_enabled", false, S::GetAutofacturaEnabled, S::SetAutofacturaEnabled},
      {"mx_suggested_tip_enabled", false, S::GetMxSuggestedTipEnabled, S::SetMxSuggestedTipEnabled},
      {"pix_qr_enabled", false, S::GetPixQrEnabled, S::SetPixQrEnabled},
  };
  // Each switch goes through the same steps: no row, a blank row, the words for true, other words,
  // then its own setter. The key is part of every message because one loop covers all the options.
  for (const auto& o : options) {
    Forget(o.Key);
    EXPECT_EQ(o.Get(), o.Default) << o.Key << " unset";
    // Blank text counts as unset, so it gives the option's default and not false.
    Store(o.Key, "  ");
    EXPECT_EQ(o.Get(), o.Default) << o.Key << " blank";
    for (const char* yes : {"true", " TRUE ", "1"}) {
      Store(o.Key, yes);
      EXPECT_TRUE(o.Get()) << o.Key << " " << yes;
    }
    // Text that is neither blank nor a word for true reads as false, whatever the default:
    // kitchen_print_enabled defaults to true, yet "yes" turns it off.
    for (const char* no : {"false", "0", "yes", "on"}) {
      Store(o.Key, no);
      EXPECT_FALSE(o.Get()) << o.Key << " " << no;
    }
    // The opposite of the default is set, so the read at the end of the pass cannot succeed by
    // falling back to the default. The row still had the type 'string' from Store, so "boolean"
    // must come from the setter.
    o.Set(!o.Default);
    EXPECT_EQ(Stored(o.Key), o.Default ? "false" : "true") << o.Key;
    EXPECT_EQ(StoredType(o.Key), "boolean") << o.Key;
    EXPECT_EQ(o.Get(), !o.Default) << o.Key;
  }
}

// Columns run from 24 to 64 with 42 as default, copies from 1 to 9 with 1 as default. Getters and
// setters treat a bad value differently: a getter answers with the default, a setter throws.
TEST_F(OrderPrintSettingsTest, ReceiptColumnsAndCopiesKeepToTheirRanges) {
  struct {
    const char* Key;
    std::function<int()> Get;
    const char* Stored;
    int Read;
  } reads[] = {
      {"receipt_columns", S::GetReceiptColumns, "", 42},   {"receipt_columns", S::GetReceiptColumns, "abc", 42},
      {"receipt_columns", S::GetReceiptColumns, "23", 42}, {"receipt_columns", S::GetReceiptColumns, "65", 42},
      {"receipt_columns", S::GetReceiptColumns, "70", 42}, {"receipt_columns", S::GetReceiptColumns, " 24 ", 24},
      {"receipt_columns", S::GetReceiptColumns, "64", 64}, {"receipt_copies", S::GetReceiptCopies, "", 1},
      {"receipt_copies", S::GetReceiptCopies, "0", 1},     {"receipt_copies", S::GetReceiptCopies, "10", 1},
      {"receipt_copies", S::GetReceiptCopies, "9", 9},     {"receipt_copies", S::GetReceiptCopies, "x2", 1},
  };
  // A value out of range is replaced by the default, not moved to the nearest limit: "65" columns
  // reads as 42, not 64, and "10" copies as 1, not 9. Both column limits are accepted, and " 24 "
  // shows that blanks around a number are ignored.
  for (const auto& r : reads) {
    Store(r.Key, r.Stored);
    EXPECT_EQ(r.Get(), r.Read) << r.Key << "=" << r.Stored;
  }
  // A valid value other than the default, so that finding 48 again after the refused calls shows
  // the row was left alone, not reset to 42.
  Store("receipt_columns", "48");
  try {
    S::SetReceiptColumns(23);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Receipt columns must be between 24 and 64");
  }
  EXPECT_THROW(S::SetReceiptColumns(65), std::exception);
  EXPECT_EQ(Stored("receipt_columns"), "48") << "nothing written";
  try {
    // The limits are checked from both sides: 10 here, 0 below. The text is compared whole, so
    // rewording the service's message breaks this test.
    S::SetReceiptCopies(10);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Receipt copies must be between 1 and 9");
  }
  EXPECT_THROW(S::SetReceiptCopies(0), std::exception);
  S::SetReceiptColumns(32);
  S::SetReceiptCopies(3);
  EXPECT_EQ(Stored("receipt_columns"), "32");
  EXPECT_EQ(StoredType("receipt_columns"), "integer");
  EXPECT_EQ(S::GetReceiptCopies(), 3);
}

// The getter has a side effect: when the mode has no row, it works the mode out from
// receipt_print_enabled and stores it.
TEST_F(OrderPrintSettingsTest, AfterPaymentModeIsDerivedOnceFromTheOlderSwitch) {
  Forget("receipt_after_payment_mode");
  Forget("receipt_print_enabled");
  // With neither row present the answer is Preview, and this one read writes both rows.
  EXPECT_EQ(S::GetReceiptAfterPaymentMode(), TReceiptAfterPaymentMode::Preview);
  EXPECT_EQ(Stored("receipt_after_payment_mode"), "preview");
  EXPECT_EQ(Stored("receipt_print_enabled"), "true");

  // The older switch maps to two modes only, Off or Preview; Auto is never derived here. Blank
  // counts as on, and "no" counts as off like "0".
  struct {
    const char* Older;
    TReceiptAfterPaymentMode Mode;
    const char* Written;
  } derived[] = {{"0", TReceiptAfterPaymentMode::Off, "off"},
                 {"TRUE", TReceiptAfterPaymentMode::Preview, "preview"},
                 {"no", TReceiptAfterPaymentMode::Off, "off"},
                 {" ", TReceiptAfterPaymentMode::Preview, "preview"}};
  for (const auto& d : derived) {
    // The read of the previous pass stored a mode. Left in place it would be read back: after "0"
    // the row holds "off", and "TRUE" would then not give Preview.
    Forget("receipt_after_payment_mode");
    Store("receipt_print_enabled", d.Older);
    EXPECT_EQ(S::GetReceiptAfterPaymentMode(), d.Mode) << d.Older;
    EXPECT_EQ(Stored("receipt_after_payment_mode"), d.Written) << d.Older;
  }
  // Once a mode is stored, its text is read without regard to case or outer blanks, and an unknown
  // word such as "later" gives Preview.
  for (auto [text, mode] :
       {std::pair{" AUTO ", TReceiptAfterPaymentMode::Auto}, std::pair{"Off", TReceiptAfterPaymentMode::Off},
        std::pair{"later", TReceiptAfterPaymentMode::Preview}}) {
    Store("receipt_after_payment_mode", text);
    EXPECT_EQ(S::GetReceiptAfterPaymentMode(), mode) << text;
  }
  // The setter keeps the older switch in step with the mode: Off stores "false" there, Auto stores
  // "true".
  S::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
  EXPECT_EQ(Stored("receipt_print_enabled"), "false");
  S::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
  EXPECT_EQ(Stored("receipt_after_payment_mode"), "auto");
  EXPECT_EQ(StoredType("receipt_after_payment_mode"), "string");
  EXPECT_EQ(Stored("receipt_print_enabled"), "true");
}

TEST_F(OrderPrintSettingsTest, LayoutPeriodAndTexts) {
  // Blank and unknown names both fall back to StandardKr; a known name matches in any case and
  // with blanks around it.
  for (auto [text, preset] :
       {std::pair{"", TReceiptLayoutPreset::StandardKr},
        std::pair{" Global_Simple ", TReceiptLayoutPreset::GlobalSimple},
        std::pair{"minimal", TReceiptLayoutPreset::Minimal}, std::pair{"fancy", TReceiptLayoutPreset::StandardKr}}) {
    Store("receipt_layout_preset", text);
    EXPECT_EQ(S::GetReceiptLayoutPreset(), preset) << text;
  }
  S::SetReceiptLayoutPreset(TReceiptLayoutPreset::GlobalSimple);
  EXPECT_EQ(Stored("receipt_layout_preset"), "global_simple");

  for (auto [text, period] : {std::pair{"", "today"}, std::pair{"This_Week", "this_week"},
                              std::pair{"yesterday", "yesterday"}, std::pair{"month", "today"}}) {
    Store("quick_report_default_period", text);
    EXPECT_EQ(S::GetQuickReportDefaultPeriod(), period) << text;
  }
  // This setter tidies instead of refusing: " YESTERDAY " is stored as "yesterday", and the
  // unknown "month" is stored as "today" without an exception.
  S::SetQuickReportDefaultPeriod(" YESTERDAY ");
  EXPECT_EQ(Stored("quick_report_default_period"), "yesterday");
  S::SetQuickReportDefaultPeriod("month");
  EXPECT_EQ(Stored("quick_report_default_period"), "today");

  // Unlike the receipt columns, the window is moved to the nearest limit of 1 to 365 days: 0 reads
  // as 1 and 400 as 365. Only a blank value gives the default of 30.
  Store("autofactura_window_days", "0");
  EXPECT_EQ(S::GetAutofacturaWindowDays(), 1);
  Store("autofactura_window_days", "400");
  EXPECT_EQ(S::GetAutofacturaWindowDays(), 365);
  Store("autofactura_window_days", "");
  EXPECT_EQ(S::GetAutofacturaWindowDays(), 30);
  Store("autofactura_window_days", " 45 ");
  EXPECT_EQ(S::GetAutofacturaWindowDays(), 45);
  // The setter limits the number before writing, so the row itself holds 365 and not 1000.
  S::SetAutofacturaWindowDays(1000);
  EXPECT_EQ(Stored("autofactura_window_days"), "365");

  // The default address is built from the backoffice address at run time, so the test builds it
  // the same way instead of spelling it out.
  const std::string factura = TServerSessionService::GetBackofficeWebUrl() + "/factura";
  Forget("autofactura_portal_url");
  EXPECT_EQ(S::GetAutofacturaPortalUrl(), factura);
  S::SetAutofacturaPortalUrl("  https://facturas.example.mx/pos  ");
  EXPECT_EQ(Stored("autofactura_portal_url"), "https://facturas.example.mx/pos");
  // Setting a blank address stores the default address itself, not an empty text.
  S::SetAutofacturaPortalUrl("   ");
  EXPECT_EQ(Stored("autofactura_portal_url"), factura);

  S::SetPixKey("  +5511999990000 ");
  S::SetPixMerchantName(" Café Varnel ");
  S::SetPixMerchantCity(" SAO PAULO");
  EXPECT_EQ(Stored("pix_key"), "+5511999990000");
  // The setters above trim before they store. This row is planted with its blanks to show that the
  // getter trims as well.
  Store("pix_merchant_name", "  Café Varnel  ");
  EXPECT_EQ(S::GetPixMerchantName(), "Café Varnel");
  EXPECT_EQ(S::GetPixMerchantCity(), "SAO PAULO");
  Forget("pix_key");
  EXPECT_EQ(S::GetPixKey(), "");
}

TEST_F(OrderPrintSettingsTest, HeaderAndFooterKeepSingleLineBreaks) {
  TReceiptContentSettings c;
  // No row has been stored yet, so this reads the defaults.
  S::GetReceiptContentSettings(c);
  EXPECT_FALSE(c.AlwaysTwoLineItems);
  EXPECT_EQ(c.ReceiptHeaderText, "");
  c.AlwaysTwoLineItems = true;
  // The breaks at both ends are dropped and the inner "\r\n" becomes one "\n", leaving two lines.
  // The footer uses a lone "\r" as its break.
  c.ReceiptHeaderText = "\r\n카페 바르넬\r\n서울시 강남구\r\r\n";
  c.ReceiptFooterText = "감사합니다\rThank you\n\n";
  S::SetReceiptContentSettings(c);
  EXPECT_EQ(Stored("receipt_header_text"), "카페 바르넬\n서울시 강남구");
  EXPECT_EQ(Stored("receipt_always_two_line_items"), "true");
  EXPECT_EQ(StoredType("receipt_always_two_line_items"), "boolean");
  // Planted directly, so the getter has to tidy the breaks by itself: "\r\n" and the lone "\r"
  // each become "\n", and the last break goes.
  Store("receipt_footer_text", "a\r\nb\rc\n");
  Store("receipt_always_two_line_items", " True ");
  TReceiptContentSettings r;
  S::GetReceiptContentSettings(r);
  EXPECT_TRUE(r.AlwaysTwoLineItems);
  EXPECT_EQ(r.ReceiptHeaderText, "카페 바르넬\n서울시 강남구");
  EXPECT_EQ(r.ReceiptFooterText, "a\nb\nc");
  // r still holds true from the read before, so false here also shows that the getter overwrites
  // the field.
  Store("receipt_always_two_line_items", "yes");
  S::GetReceiptContentSettings(r);
  EXPECT_FALSE(r.AlwaysTwoLineItems);
}

TEST_F(OrderPrintSettingsTest, PrintLanguages) {
  // Fixes the screen language, which is the last fallback for the print languages below.
  SetAppLang(TAppLang::Korean);
  Store("receipt_language", "EN");
  EXPECT_EQ(S::GetReceiptLanguageCode(), "en");
  EXPECT_EQ(S::GetReceiptLanguage(), TAppLang::English);
  // An unknown code reads as an empty code, which then stands for the screen language.
  Store("receipt_language", "klingon");
  EXPECT_EQ(S::GetReceiptLanguageCode(), "");
  EXPECT_EQ(S::GetReceiptLanguage(), TAppLang::Korean) << "the screen language";

  S::SetReceiptLanguageCode(" JA ");
  EXPECT_EQ(Stored("receipt_language"), "ja");
  Forget("guest_qr_slip_language");
  // The slip without its own language takes the receipt's, stored as "ja" just above, before the
  // screen language is considered.
  EXPECT_EQ(S::GetGuestQrSlipLanguage(), TAppLang::Japanese) << "falls back to the receipt language";
  S::SetGuestQrSlipLanguageCode("pt");
  EXPECT_EQ(S::GetGuestQrSlipLanguage(), TAppLang::Portuguese);
  // An unknown code is not refused: the setter stores an empty text, and the kitchen then follows
  // the screen.
  S::SetKitchenLanguageCode("nope");
  EXPECT_EQ(Stored("kitchen_language"), "");
  EXPECT_EQ(S::GetKitchenLanguage(), TAppLang::Korean);
  S::SetQuickReportLanguageCode("Vi");
  EXPECT_EQ(S::GetQuickReportLanguageCode(), "vi");
  EXPECT_EQ(S::GetQuickReportLanguage(), TAppLang::Vietnamese);
  // The fallback is looked up at each read: the kitchen row is unchanged, yet its language moves
  // from Korean to English with the screen.
  SetAppLang(TAppLang::English);
  EXPECT_EQ(S::GetKitchenLanguage(), TAppLang::English);
  SetAppLang(TAppLang::Korean);
}

TEST_F(OrderPrintSettingsTest, ProductBarcodeSwitchIsReadOncePerProcess) {
  // Has to be stored before the first read, because that read fixes the answer for the calls that
  // follow.
  Store("product_barcode_sale_enabled", "true");
  EXPECT_TRUE(S::GetProductBarcodeSaleEnabled());
  Store("product_barcode_sale_enabled", "false");
  EXPECT_TRUE(S::GetProductBarcodeSaleEnabled()) << "a change behind the service's back waits for a restart";
  // The setter changes both the kept value and the row, so a change made through the service
  // counts at once.
  S::SetProductBarcodeSaleEnabled(false);
  EXPECT_FALSE(S::GetProductBarcodeSaleEnabled());
  EXPECT_EQ(Stored("product_barcode_sale_enabled"), "false");
}

// A plain TEST without the database fixture, so no database is opened for it. Getters still answer
// with their defaults, while a setter throws, so the caller learns that nothing was saved.
TEST(OrderPrintSettingsWithoutDatabase, ReadsDefaultsAndRefusesToWrite) {
  // Checked first, since an open database would make the expectations below meaningless.
  ASSERT_EQ(dmDatabase, nullptr);
  EXPECT_EQ(S::GetReceiptColumns(), 42);
  EXPECT_TRUE(S::GetKitchenPrintEnabled());
  EXPECT_THROW(S::SetKitchenPrintEnabled(false), std::runtime_error);
}

}  // namespace
}  // namespace varnel
