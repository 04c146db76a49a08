// The "Orders and printing" settings section in its host, offscreen: each
// control stores its key the moment it changes (read back with the sqlite3
// shell), loading and a language change store nothing, and a sub terminal
// hides the kitchen and barcode rows. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsOrderPrintSection.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;

// The reset follows the write so that the next role lookup starts from the role just stored, not
// from one looked up earlier in the test.
void SetRole(const char* role) {
  TServerSessionService::SetAppSetting("multi_pos_role", role);
  TMultiPosSettingsService::ResetForTests();
}

// Each test runs against its own database and calls Open() after seeding the settings it needs,
// because the section reads them when it is shown. Role and language are put in a known state
// first: standalone, so that the kitchen and barcode rows are present, and English for the text
// checks.
class OrderPrintSectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    test::UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    SetRole("standalone");
    SetAppLang(TAppLang::English);
  }
  void TearDown() override {
    // The host goes before the base class tears down the database the section works on. A test
    // that never opened one deletes null, which does nothing.
    delete host_;
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }
  // Replaces host_ without deleting the old one, so a caller that opens twice must delete the
  // first host itself. The section frame is fetched only after ShowSection, and the cast gives
  // null if the frame is missing or of another type.
  void Open(int width = 1024, int height = 768) {
    host_ = new TfrmSettings(nullptr);
    host_->resize(width, height);
    host_->show();
    host_->ShowSection(TfrmSettings::kOrderPrintSection);
    section_ =
        qobject_cast<TfraSettingsOrderPrintSection*>(host_->CreatedSectionFrame(TfrmSettings::kOrderPrintSection));
    ASSERT_NE(section_, nullptr);
    Pump();
  }
  // Reads the database file through the shell instead of the program's own services, so a value
  // counts only once it is really stored. Trimming drops the newline the shell prints after a
  // result.
  std::string Sql(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }
  // A missing row and an empty value both come back as "", so an expected "" proves something only
  // if the key held a value before.
  std::string Stored(const std::string& key) {
    return Sql("SELECT setting_value FROM app_settings WHERE setting_key = '" + key + "'");
  }
  // In SQL, joining text with NULL gives NULL, which would lose the key name as well, hence
  // IFNULL. The fixed order lets two dumps be compared as plain strings.
  std::string AllSettings() {
    return Sql("SELECT setting_key || '=' || IFNULL(setting_value, '') FROM app_settings ORDER BY setting_key");
  }

  // Owned by the fixture. section_ comes from this host and must not be used once the host is
  // deleted.
  TfrmSettings* host_ = nullptr;
  TfraSettingsOrderPrintSection* section_ = nullptr;
};

TEST_F(OrderPrintSectionTest, LoadingAndALanguageChangeStoreNothing) {
  // Padding and capitals are deliberate: the section has to read this as "auto", yet the final
  // comparison fails if loading writes the tidied value back.
  TServerSessionService::SetAppSetting("receipt_after_payment_mode", "  AUTO ");
  TServerSessionService::SetAppSetting("receipt_language", "xx");
  TServerSessionService::SetAppSetting("kitchen_language", "ja");
  TServerSessionService::SetAppSetting("quick_report_default_period", "this_week");
  TServerSessionService::SetAppSetting("receipt_copies", "3");
  TMultiPosSettingsService::EnsureDefaults();  // the role lookup seeds its own keys once
  const std::string before = AllSettings();
  Open();
  EXPECT_TRUE(section_->rbReceiptAuto->isChecked());
  EXPECT_FALSE(section_->rbReceiptPreview->isChecked());
  EXPECT_EQ(section_->edtReceiptCopies->value(), 3);
  EXPECT_EQ(section_->cboReceiptLanguage->currentIndex(), 0) << "an unknown code selects the first entry";
  EXPECT_EQ(FromQ(section_->cboReceiptLanguage->currentText()), "Same as the POS language");
  EXPECT_EQ(FromQ(section_->cboGuestQrLanguage->itemText(0)), "Same as the receipt language");
  EXPECT_EQ(FromQ(section_->cboKitchenLanguage->currentText()), "日本語");
  EXPECT_EQ(section_->cboKitchenLanguage->count(), 8);
  EXPECT_EQ(section_->cboQuickReportPeriod->currentIndex(), 2);
  // Retranslating changes the combo texts while the stored choices must stay selected. The kitchen
  // language keeps reading 日本語 because a language is listed under its own name.
  SetAppLang(TAppLang::Korean);
  host_->ApplyLanguageStrings();
  host_->ShowSection(TfrmSettings::kOrderPrintSection);
  EXPECT_EQ(FromQ(section_->cboReceiptLanguage->itemText(0)), "포스 언어와 같게");
  EXPECT_EQ(FromQ(section_->cboQuickReportPeriod->currentText()), "이번 주");
  EXPECT_EQ(FromQ(section_->cboKitchenLanguage->currentText()), "日本語");
  EXPECT_EQ(AllSettings(), before);
}

TEST_F(OrderPrintSectionTest, EachControlStoresItsKeyAtOnce) {
  // Starting from "preview" makes the first case a real change, since clicking a radio button that
  // is already checked does not toggle it.
  TServerSessionService::SetAppSetting("receipt_after_payment_mode", "preview");
  Open();
  struct TCase {
    const char* Name;
    std::function<void(TfraSettingsOrderPrintSection*)> Act;
    const char* Key;
    const char* Value;
  };
  // The cases run in order on one section and build on each other. "off" comes after "auto", so
  // off is what remains at the end, and the QR language is stored as "es" before index 0 has to
  // empty it. A click flips a check box, so an expected "false" also shows that the box started
  // checked.
  const TCase cases[] = {
      {"auto", [](auto* s) { s->rbReceiptAuto->click(); }, "receipt_after_payment_mode", "auto"},
      {"off", [](auto* s) { s->rbReceiptOff->click(); }, "receipt_after_payment_mode", "off"},
      {"copies", [](auto* s) { s->edtReceiptCopies->setValue(4); }, "receipt_copies", "4"},
      {"kitchen", [](auto* s) { s->chkKitchenAutoPrint->click(); }, "kitchen_print_enabled", "false"},
      {"barcode", [](auto* s) { s->chkReceiptBarcode->click(); }, "receipt_barcode_enabled", "true"},
      {"interim", [](auto* s) { s->chkInterimBillHeader->click(); }, "interim_bill_store_header_enabled", "false"},
      {"layout", [](auto* s) { s->cboReceiptLayout->setCurrentIndex(2); }, "receipt_layout_preset", "minimal"},
      {"receipt language", [](auto* s) { s->cboReceiptLanguage->setCurrentIndex(3); }, "receipt_language", "ja"},
      {"qr language", [](auto* s) { s->cboGuestQrLanguage->setCurrentIndex(6); }, "guest_qr_slip_language", "es"},
      {"qr follows receipt", [](auto* s) { s->cboGuestQrLanguage->setCurrentIndex(0); }, "guest_qr_slip_language",
       ""},
      {"kitchen language", [](auto* s) { s->cboKitchenLanguage->setCurrentIndex(1); }, "kitchen_language", "ko"},
      {"product barcode", [](auto* s) { s->chkProductBarcodeSale->click(); }, "product_barcode_sale_enabled",
       "true"},
      {"quick report", [](auto* s) { s->chkQuickReportEnabled->click(); }, "quick_report_enabled", "false"},
      {"closing qr", [](auto* s) { s->chkQuickReportClosingQr->click(); }, "quick_report_closing_story_qr", "false"},
      {"period", [](auto* s) { s->cboQuickReportPeriod->setCurrentIndex(1); }, "quick_report_default_period",
       "yesterday"},
      {"report language", [](auto* s) { s->cboQuickReportLanguage->setCurrentIndex(7); }, "quick_report_language",
       "pt"},
  };
  for (const TCase& c : cases) {
    c.Act(section_);
    EXPECT_EQ(Stored(c.Key), c.Value) << c.Name;
  }
  // No case names this key: it is written as a side effect of choosing "off".
  EXPECT_EQ(Stored("receipt_print_enabled"), "false") << "receipt off stops printing";
  // The QR language is stored empty by now, so its getter has to fall back to the receipt
  // language, which an earlier case set to "ja".
  EXPECT_EQ(TOrderPrintSettingsService::GetGuestQrSlipLanguage(), TOrderPrintSettingsService::GetReceiptLanguage());
  // Shown again, the section reads what was stored.
  host_->ShowSection(TfrmSettings::kSecuritySection);
  host_->ShowSection(TfrmSettings::kOrderPrintSection);
  EXPECT_TRUE(section_->rbReceiptOff->isChecked());
  EXPECT_EQ(section_->edtReceiptCopies->value(), 4);
  EXPECT_EQ(section_->cboReceiptLayout->currentIndex(), 2);
  EXPECT_EQ(section_->cboQuickReportLanguage->currentIndex(), 7);
  EXPECT_FALSE(section_->chkKitchenAutoPrint->isChecked());
}

TEST_F(OrderPrintSectionTest, ASubTerminalHidesTheKitchenAndBarcodeRows) {
  Open();
  // Measured while the role is still standalone, as the reference for the distance after the rows
  // between the two headings are hidden.
  const int gap = section_->lblQuickReportHeading->y() - section_->lblPrintLanguageHeading->y();
  SetRole("sub");
  host_->RefreshSectionAvailability();
  host_->ShowSection(TfrmSettings::kOrderPrintSection);
  for (QWidget* w : std::initializer_list<QWidget*>{section_->chkKitchenAutoPrint, section_->lblKitchenLanguage,
                                                    section_->cboKitchenLanguage, section_->lblProductBarcodeHeading,
                                                    section_->chkProductBarcodeSale, section_->lblProductBarcodeNote})
    EXPECT_FALSE(w->isVisible()) << FromQ(w->objectName());
  // isVisible() is also false for a child of a hidden parent, so this check shows that the section
  // itself is on screen and only those rows are gone.
  EXPECT_TRUE(section_->cboReceiptLanguage->isVisible());
  EXPECT_LT(section_->lblQuickReportHeading->y() - section_->lblPrintLanguageHeading->y(), gap)
      << "the layout closes the gaps";
  // The details heading sits one 44 pixel step below the copies edit, leaving no empty row where
  // the kitchen check box is hidden.
  EXPECT_EQ(section_->lblReceiptDetailsHeading->y(), section_->edtReceiptCopies->y() + 44);
  SaveScreenshot(host_, "settings-order-print-sub-terminal");
}

TEST_F(OrderPrintSectionTest, ScreenshotsInBothLanguagesAndSizes) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    // Set before the host is built, so the section is created in this language and not switched to
    // it later.
    SetAppLang(lang);
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      // Null on the first pass, then the host of the previous size. TearDown deletes the last one.
      delete host_;
      Open(size.width(), size.height());
      EXPECT_EQ(FromQ(section_->lblOrderPrintTitle->text()),
                lang == TAppLang::Korean ? "주문·인쇄" : "Orders and printing");
      // The edit keeps its width at both window sizes instead of stretching with the host.
      EXPECT_EQ(section_->edtReceiptCopies->width(), 90);
      // Language and size go into the name, as in settings-order-print-ko-1024x768, so the four
      // pictures do not overwrite each other.
      SaveScreenshot(host_, std::string("settings-order-print-") + (lang == TAppLang::Korean ? "ko-" : "en-") +
                                std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
  }
}

}  // namespace
}  // namespace varnel
