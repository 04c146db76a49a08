// The store panel of the "Store and POS" section in its host, offscreen:
// "Save Store Settings" validates the percentages, writes every key (read
// back with the sqlite3 shell), forces the start screen of the QR order
// desk, corrects the POS monitor chosen as customer display, cancels queued
// incident uploads when diagnostics are unticked; the store currency and
// foreign cash rows follow their rules.
#include "settings/screens/SettingsStoreSectionTest.h"

#include <string>
#include <vector>

#include "diagnostics/DiagIncidentUploadService.h"
#include "core/PathUtils.h"
#include "core/StoreContextService.h"
#include "payments/ForeignTenderRepository.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

// The cases run in this order on one open section, and what a refused case expects to find stored
// is what the last accepted case left there: 100 and 1000, from " 1 " and "10". An accepted case
// added or moved in the middle changes the numbers that the refused ones after it must name.
TEST_F(StoreSectionTest, PercentTextsAreValidatedBeforeAnythingIsStored) {
  Open();
  const std::string numberMessage = "Enter a number 0–100 for the point accrual rate (%). (e.g. 1 or 0.5)";
  const std::string rangeMessage = "Point accrual rate (%) must be between 0 and 100.";
  // PointBp and ServiceBp are basis points, hundredths of a percent. ServiceShown is read only in
  // the branch of the saved cases, which is why the refused ones can leave it null.
  struct TCase {
    const char* Point;
    const char* Service;
    std::string Message;  // empty: saved
    const char* PointBp;
    const char* ServiceBp;
    const char* ServiceShown;
  };
  // "0.5" is stored as 50, and "0,5" gives the same because a comma counts as the decimal point.
  // "12.346" is 1234.6 basis points, rounded to 1235 and shown as 12.35. A number out of range and
  // a text that is no number get different messages, and 100 itself is still accepted.
  const TCase cases[] = {
      {"0.5", "0", "", "50", "0", "0"},
      {"0,5", "5", "", "50", "500", "5"},
      {"100", "12.346", "", "10000", "1235", "12.35"},
      {" 1 ", "10", "", "100", "1000", "10"},
      {"100.01", "0", rangeMessage, "100", "1000", nullptr},
      {"-1", "0", rangeMessage, "100", "1000", nullptr},
      {"abc", "0", numberMessage, "100", "1000", nullptr},
      {"", "0", numberMessage, "100", "1000", nullptr},
      {"1", "100.5", "Service charge (%) must be between 0 and 100.", "100", "1000", nullptr},
      {"1", "ten", "Enter a number 0–100 for the service charge (%). (e.g. 5 or 10)", "100", "1000", nullptr},
  };
  for (const TCase& c : cases) {
    // The section is shown before the texts are typed, not after, since showing it can put the
    // stored values back into the fields.
    host_->ShowSection(TfrmSettings::kStoreSection);
    s_->edtPointRate->setText(QString::fromUtf8(c.Point));
    s_->edtServiceCharge->setText(QString::fromUtf8(c.Service));
    // Taken after typing and before the tap, so a difference found later can come only from the
    // save.
    const std::string before = AllSettings();
    // Drops boxes left from earlier steps, which makes the first box recorded below the first one
    // of this save.
    Messages();
    Tap(s_->btnSaveStoreSettings);
    // The icon has to be read before Messages(), which empties the list of shown boxes. The mask
    // leaves the icon bits and removes the button bits; with no box at all the value is 0.
    const unsigned refusedIcon = boxes_->Shown.empty() ? 0 : boxes_->Shown.front().Flags & MB_ICONMASK;
    const std::vector<std::string> shown = Messages();
    ASSERT_FALSE(shown.empty()) << c.Point;
    if (c.Message.empty()) {
      EXPECT_EQ(shown.back(), "Store settings have been saved.") << c.Point;
      EXPECT_EQ(Stored("point_accrual_rate_bp"), c.PointBp) << c.Point;
      EXPECT_EQ(Stored("service_charge_rate_bp"), c.ServiceBp) << c.Service;
      // Showing the section again checks the text made from the stored number: 500 reads "5",
      // without decimals, and 1235 reads "12.35".
      host_->ShowSection(TfrmSettings::kStoreSection);
      EXPECT_EQ(Text(s_->edtServiceCharge), c.ServiceShown);
    } else {
      EXPECT_EQ(shown.back(), c.Message) << c.Point << " / " << c.Service;
      EXPECT_EQ(refusedIcon, MB_ICONWARNING) << "a refused value is a warning";
      EXPECT_EQ(AllSettings(), before) << "a refusal stores nothing";
      // The comparison of the whole settings table above already covers the service charge, so the
      // point rate alone is read again by name.
      EXPECT_EQ(Stored("point_accrual_rate_bp"), c.PointBp);
    }
  }
}

// One save with nearly the whole panel changed. It follows the values from the controls to the
// tables, including those the save alters itself, and then back into the controls.
TEST_F(StoreSectionTest, SaveWritesEveryKeyAndTheStoreProfile) {
  // One upload for each of three states, so that the end of the test can tell which ones the
  // opt-out touches: i1 and i2 become cancelled, i3 was already sent and stays as it is.
  Exec(
      "INSERT INTO diag_incident_uploads (incident_id, domain, severity, payload_json, status, created_at) VALUES "
      "('i1', 'print', 'error', '{}', 'pending', 'x'), ('i2', 'print', 'error', '{}', 'failed', 'x'), ('i3', "
      "'print', 'error', '{}', 'sent', 'x')");
  Open();
  // The spaces around the name are there to be trimmed: "Cafe Varnel" is what must be stored.
  s_->edtStoreName->setText("  Cafe Varnel ");
  s_->edtBizNo->setText("123-45-67890");
  s_->edtOwnerName->setText("Kim");
  s_->edtStorePhone->setText("02-1234-5678");
  // Trimming may take the space at the end of the address but not the line break inside it.
  s_->memAddress->setPlainText("Line one\nLine two ");
  s_->chkSalesMenuImages->setChecked(true);
  s_->chkSalesKeypad->setChecked(true);
  s_->chkPointAccrual->setChecked(false);
  // Unless the box starts ticked, clearing it below would be no change, and the test could not
  // speak of an opt-out.
  ASSERT_TRUE(s_->chkDiagAutoUpload->isChecked()) << "on by default";
  s_->chkDiagAutoUpload->setChecked(false);
  s_->cboDisplayMode->setCurrentIndex(2);
  // Index 0 is chosen so that it conflicts with the screen mode on the next line. The QR order
  // desk overrules it, so the save stores "tables" and moves this combo to index 1.
  s_->cboStartScreen->setCurrentIndex(0);
  s_->cboScreenMode->setCurrentIndex(1);
  s_->cboTheme->setCurrentIndex(1);
  // Theme index 1 is stored as "scoreboard", a styled theme, so the menu colours can be chosen.
  // The last lines of the test go back to index 0 and see the combo disabled again.
  EXPECT_TRUE(s_->cboMenuButtonColor->isEnabled());
  s_->cboMenuButtonColor->setCurrentIndex(1);
  s_->chkReceiptTaxBranch->setChecked(true);
  s_->chkGuestCountPrompt->setChecked(true);
  s_->chkGuestCountRequired->setChecked(true);
  // Index 2 stands for a rounding unit of 100; the stored value is the unit and not the index.
  s_->cboTotalRounding->setCurrentIndex(2);
  // One monitor, and it shows the POS: the list marks it, choosing it is corrected.
  ASSERT_EQ(s_->cboCustomerDisplay->count(), 2);
  // The list has "Off" at index 0 and the monitor from SetUp() at index 1. That monitor shows the
  // host, which Open() made the main form, hence the "POS" mark.
  EXPECT_EQ(FromQ(s_->cboCustomerDisplay->itemText(1)), "Monitor 1 (POS, 1920x1080)");
  s_->cboCustomerDisplay->setCurrentIndex(1);
  Tap(s_->btnSaveStoreSettings);
  const std::vector<std::string> shown = Messages();
  // The correction of the monitor comes first and does not stop the save, so exactly two boxes are
  // expected, in this order.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0],
            "The monitor hosting the POS main window cannot be used as the customer display; switched to Off.");
  EXPECT_EQ(shown[1], "Store settings have been saved.");
  EXPECT_EQ(s_->cboCustomerDisplay->currentIndex(), 0);
  // Joining the columns into one text lets a single query check the four fields together.
  EXPECT_EQ(Profile("store_name || '|' || biz_no || '|' || owner_name || '|' || phone"),
            "Cafe Varnel|123-45-67890|Kim|02-1234-5678");
  // The line break is turned into a slash so that the expected text stays on one line; a lost or
  // doubled break would still show.
  EXPECT_EQ(Profile("replace(address_line1, char(10), '/')"), "Line one/Line two");
  // The stored forms are not uniform: most switches are "1" or "0", while point_accrual_enabled is
  // the word "false", and the combos store words or units. The customer display is "0", the
  // corrected choice, not the "1" that was selected above.
  const std::pair<const char*, const char*> keys[] = {
      {"sales_menu_images_enabled", "1"}, {"sales_keypad_enabled", "1"},   {"point_accrual_enabled", "false"},
      {"diag_auto_incident_enabled", "0"}, {"shell_display_mode", "borderless"}, {"ui_shell_mode", "qr_desk"},
      {"startup_screen", "tables"},       {"ui_theme", "scoreboard"},      {"ui_theme_menu_colors", "menu"},
      {"receipt_tax_branch_enabled", "1"}, {"guest_count_prompt_enabled", "1"}, {"guest_count_required", "1"},
      {"customer_display_monitor", "0"},  {"main_pos_monitor", "1"},       {"total_rounding_unit", "100"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(Stored(key), value) << key;
  EXPECT_EQ(s_->cboStartScreen->currentIndex(), 1) << "the QR order desk starts on the tables";
  // In SQLite, joining a text with NULL gives NULL. Without IFNULL, the row of i3, which has no
  // last_error, would lose its id and status too.
  EXPECT_EQ(Sql("SELECT incident_id || ':' || status || ':' || IFNULL(last_error, '') FROM diag_incident_uploads "
                "ORDER BY incident_id"),
            "i1:cancelled:opt-out\ni2:cancelled:opt-out\ni3:sent:");
  // Shown again, the section reads what was stored.
  host_->ShowSection(TfrmSettings::kReceiptSection);
  // The receipt section shown just before makes this a real return to the store section. The
  // values checked next then come from the database and not from what was typed.
  host_->ShowSection(TfrmSettings::kStoreSection);
  EXPECT_EQ(Text(s_->edtStoreName), "Cafe Varnel");
  EXPECT_EQ(FromQ(s_->memAddress->toPlainText()), "Line one\nLine two");
  EXPECT_FALSE(s_->chkPointAccrual->isChecked());
  EXPECT_EQ(s_->cboDisplayMode->currentIndex(), 2);
  EXPECT_EQ(s_->cboScreenMode->currentIndex(), 1);
  EXPECT_EQ(s_->cboTheme->currentIndex(), 1);
  EXPECT_EQ(s_->cboMenuButtonColor->currentIndex(), 1);
  EXPECT_EQ(s_->cboTotalRounding->currentIndex(), 2);
  // Selecting the plain theme must switch off the menu colours at once, without a save.
  s_->cboTheme->setCurrentIndex(0);
  EXPECT_FALSE(s_->cboMenuButtonColor->isEnabled()) << "menu colours need a styled theme";
}

// A trigger makes one late write of the save fail. The settings and the store profile must then
// both be as before, which holds only if the save undoes the writes it had already made.
TEST_F(StoreSectionTest, ASettingTheDatabaseRefusesStoresNothingOfTheSave) {
  Open();
  // The save writes to two tables, so each one needs its own snapshot.
  const std::string settingsBefore = AllSettings();
  const std::string profileBefore = Profile("store_name || '|' || biz_no");
  // The last settings of the Save are refused: the earlier ones and the store's name must not stay.
  SqliteShellWrite(DbPath(), "CREATE TRIGGER refuse_rounding BEFORE INSERT ON app_settings WHEN NEW.setting_key = "
                             "'total_rounding_unit' BEGIN SELECT RAISE(ABORT, 'rounding refused'); END;");
  // Each of these edits would leave a trace in one of the snapshots if an early write stayed
  // behind.
  s_->edtStoreName->setText("Cafe Varnel");
  // Inverting the box makes a difference whatever its stored value is; a fixed value might equal
  // it.
  s_->chkSalesKeypad->setChecked(!s_->chkSalesKeypad->isChecked());
  s_->cboTheme->setCurrentIndex(1);
  s_->cboTotalRounding->setCurrentIndex(2);
  Tap(s_->btnSaveStoreSettings);
  // LastBox() is used here instead of LastMessage() because the icon is checked as well as the
  // text.
  const TShownDialog refused = LastBox();
  EXPECT_EQ(refused.Text, "An error occurred while saving store information: A database rule refused this change.");
  EXPECT_EQ(refused.Flags & MB_ICONMASK, MB_ICONWARNING) << "a failed save is a warning, not news";
  // The database's own words, with the action, go to the log.
  EXPECT_TRUE(ContainsText(ReadLog(), "SettingsStore.Save: failed: rounding refused"));
  EXPECT_EQ(Profile("store_name || '|' || biz_no"), profileBefore);
  EXPECT_EQ(AllSettings(), settingsBefore);

  // Nothing is typed again before the second tap. It can succeed with the same values only if the
  // failed save left the edits in the controls.
  SqliteShellWrite(DbPath(), "DROP TRIGGER refuse_rounding;");
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  EXPECT_EQ(Profile("store_name"), "Cafe Varnel");
  EXPECT_EQ(Stored("total_rounding_unit"), "100");
}

TEST_F(StoreSectionTest, ASecondMonitorCanShowTheCustomerDisplay) {
  // The second monitor stands to the right of the first, starting at x 1920. It is added before
  // Open(), so the list is filled with "Off" and two monitors, three entries in all.
  screens_->Add(1920, 0, 1280, 1024, 0, false);
  // The stored number counts monitors from 1, with 0 for "Off", so it equals the index in the
  // combo: "2" selects the third entry.
  TServerSessionService::SetAppSetting("customer_display_monitor", "2");
  Open();
  ASSERT_EQ(s_->cboCustomerDisplay->count(), 3);
  EXPECT_EQ(FromQ(s_->cboCustomerDisplay->itemText(0)), "Off");
  EXPECT_EQ(FromQ(s_->cboCustomerDisplay->itemText(2)), "Monitor 2 (1280x1024)");
  EXPECT_EQ(s_->cboCustomerDisplay->currentIndex(), 2);
  // This monitor does not show the main form, so the save keeps the choice instead of switching it
  // to "Off".
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  EXPECT_EQ(Stored("customer_display_monitor"), "2");
}

// Selections are changed but not saved, then the language is switched. The new texts must replace
// the old ones while the indexes stay, apart from the currency, and neither table may change.
TEST_F(StoreSectionTest, LoadingAndALanguageChangeStoreNothingAndKeepTheSelections) {
  // Written in capitals to check that loading ignores case: it must still select index 2.
  TServerSessionService::SetAppSetting("startup_screen", "ORDERS");
  TServerSessionService::SetAppSetting("ui_theme", "storybook");
  TServerSessionService::SetAppSetting("total_rounding_unit", "1000");
  // Run before the snapshot, so that settings it may add do not count as a change made by the
  // section.
  TMultiPosSettingsService::EnsureDefaults();
  Open();
  // Taken when the section is open but before the selections, so the comparison at the end covers
  // the unsaved choices and the language switch.
  const std::string before = AllSettings();
  const std::string profile = Profile("*");
  EXPECT_EQ(s_->cboStartScreen->currentIndex(), 2);
  EXPECT_EQ(s_->cboTheme->currentIndex(), 2);
  s_->cboDisplayMode->setCurrentIndex(1);
  s_->cboTaxMode->setCurrentIndex(0);
  s_->cboCurrency->setCurrentIndex(1);  // USD, not saved
  SetAppLang(TAppLang::Korean);
  // Changing the language and renewing the texts on screen are two steps; the checks on the Korean
  // texts need both.
  host_->ApplyLanguageStrings();
  EXPECT_EQ(Text(s_->lblSectionTitle), "매장·POS");
  EXPECT_EQ(Text(s_->btnSaveStoreSettings), "매장 설정 저장");
  EXPECT_EQ(s_->cboDisplayMode->currentIndex(), 1);
  EXPECT_EQ(s_->cboStartScreen->currentIndex(), 2);
  EXPECT_EQ(Text(s_->cboStartScreen), "주문");
  EXPECT_EQ(s_->cboTheme->currentIndex(), 2);
  // The unit 1000 set above is index 3, and refilling the translated list must not move it.
  EXPECT_EQ(s_->cboTotalRounding->currentIndex(), 3);
  EXPECT_EQ(Text(s_->cboCurrency), "KRW — 원화 (정수)") << "the currency goes back to the stored profile";
  EXPECT_EQ(AllSettings(), before);
  EXPECT_EQ(Profile("*"), profile);
  // Refilling the combos must not raise a question either, such as the one that a change of the
  // tax mode asks.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(StoreSectionTest, TheLocalTimeLineNamesTheSystemsTimeZone) {
  // The zone is set before Open(), so the line is written under it. Seoul keeps no summer time, so
  // the offset +09:00 holds on whatever day the test runs.
  TScopedTimeZone tz("Asia/Seoul");
  Open();
  const std::string english = Text(s_->lblLocalTime);
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(english.rfind("Local time on this PC: ", 0), 0u) << english;
  // The clock time stands before this part and changes with each run, so only the offset and the
  // name of the zone are compared.
  EXPECT_NE(english.find("(UTC+09:00) — Business day and receipts follow this PC's time zone (Asia/Seoul)."),
            std::string::npos)
      << english;
  SetAppLang(TAppLang::Korean);
  host_->ApplyLanguageStrings();
  const std::string korean = Text(s_->lblLocalTime);
  EXPECT_NE(korean.find("영업일과 영수증 시간은 이 PC의 시간대(Asia/Seoul)를 따릅니다."), std::string::npos) << korean;
  EXPECT_EQ(korean.find("Windows"), std::string::npos);
}

// ---- store currency and foreign cash ----

TEST_F(StoreSectionTest, DecimalsFollowTheSelectedCurrency) {
  // The 3 is written straight into the table, since the combo offers no such choice for a currency
  // with two decimals. Loading must bring it down to 2.
  Exec("UPDATE store_profiles SET currency_code = 'USD', currency_minor_unit = 2, currency_display_decimals = 3");
  Open();
  EXPECT_EQ(Text(s_->cboCurrency), "USD — US Dollar");
  EXPECT_EQ(Text(s_->cboDisplayDecimals), "2") << "3 is beyond a 2-digit currency";
  // The codes are in the same order as the entries of the combo, so the position in this list
  // serves as its index.
  const std::vector<std::string> codes = TStoreContextService::GetSupportedCurrencies();
  for (size_t i = 0; i < codes.size(); ++i) {
    s_->cboCurrency->setCurrentIndex(static_cast<int>(i));
    // These four have no decimals: one choice, "0", in a disabled combo. The others offer three
    // choices and start at 2. A further currency without decimals must be named here when it joins
    // the supported list.
    const bool whole = codes[i] == "KRW" || codes[i] == "JPY" || codes[i] == "VND" || codes[i] == "MMK";
    EXPECT_EQ(s_->cboDisplayDecimals->count(), whole ? 1 : 3) << codes[i];
    EXPECT_EQ(Text(s_->cboDisplayDecimals), whole ? "0" : "2") << codes[i];
    EXPECT_EQ(s_->cboDisplayDecimals->isEnabled(), !whole) << codes[i];
  }
}

TEST_F(StoreSectionTest, OpenTableOrdersRefuseACurrencyChangeAndNothingIsStored) {
  // Two orders, because the message states how many are open. Both sit on the same table, the one
  // that LIMIT 1 returns.
  for (const char* id : {"to-1", "to-2"})
    Exec(std::string("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, "
                     "created_at, updated_at) SELECT '") +
         id + "', table_id, 'local-default-store', 'active', 0, 'x', 'x' FROM restaurant_tables LIMIT 1");
  Open();
  const std::string before = AllSettings();
  const std::string profile = Profile("*");
  // The name and the keypad are changed along with the currency to show that the refusal holds
  // back the whole save and not just the currency.
  s_->cboCurrency->setCurrentIndex(1);  // USD
  s_->edtStoreName->setText("Changed");
  s_->chkSalesKeypad->setChecked(true);
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(),
            "The store currency cannot be changed while 2 table orders are open. Pay or cancel all table orders, then "
            "save again.");
  EXPECT_EQ(AllSettings(), before);
  EXPECT_EQ(Profile("*"), profile);
  // Without open orders the change asks first; No stores nothing, Yes stores it.
  Exec("UPDATE table_orders SET status = 'closed'");
  // The answer must be waiting before the tap, as the question is shown while the save is running.
  boxes_->Answers = {mrNo};
  Tap(s_->btnSaveStoreSettings);
  EXPECT_NE(LastMessage().find("You are changing the store currency."), std::string::npos);
  EXPECT_EQ(Profile("currency_code"), "KRW");
  boxes_->Answers = {mrYes};
  // The currency and the name are still in the controls after the refusal and the "No", so
  // answering "Yes" is all that is left to do.
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  EXPECT_EQ(Profile("currency_code || ':' || currency_minor_unit || ':' || currency_display_decimals"), "USD:2:2");
  // The section's own record of the currency must follow the save without the section being shown
  // again.
  EXPECT_EQ(s_->LoadedCurrencyCode(), "USD");
  EXPECT_EQ(s_->ForeignCandidateCodes().front(), "KRW") << "the foreign list follows the new store currency";
}

// The first case selects a new currency while an order is open, so two refusals are possible. The
// message about the row must win, which proves that the rows are checked first.
TEST_F(StoreSectionTest, ForeignRowsAreRefusedInRowOrderBeforeTheTableCheck) {
  Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
       "updated_at) SELECT 'to-1', table_id, 'local-default-store', 'active', 0, 'x', 'x' FROM restaurant_tables LIMIT 1");
  // Without an open order the first case would say nothing about which check comes first.
  ASSERT_EQ(TStoreContextService::CountActiveTableOrders(), 1);
  Open();
  // Index 0 of a row's combo is "Not used", so a currency stands one place after its position
  // among the candidates: the first code is index 1. The code must be in that list. The list
  // follows the loaded currency, KRW, which is why a row can still pick USD while USD is just
  // selected as the store currency.
  auto row = [this](int r, const std::string& code, const char* rate) {
    const auto& codes = s_->ForeignCandidateCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    s_->cboForeignCurrency[r]->setCurrentIndex(code.empty() ? 0 : static_cast<int>(it - codes.begin()) + 1);
    s_->edtForeignRate[r]->setText(rate);
  };
  struct TCase {
    int Currency;  // cboCurrency index
    std::vector<std::pair<std::string, const char*>> Rows;
    std::string Message;
  };
  // The second case leaves an empty line between the two USD rows, and the repeat is still found.
  // The last case has two bad rates, and EUR is reported because its row comes first; its rate has
  // seven decimals, one too many.
  const TCase cases[] = {
      {1, {{"", ""}, {"USD", "1"}, {"", ""}}, "USD is the store currency. Remove it from the foreign currencies."},
      {0, {{"USD", "17.5"}, {"", ""}, {"USD", "18"}}, "USD is chosen twice. Use one line for each currency."},
      {0, {{"EUR", "0"}, {"", ""}, {"", ""}},
       "Check the rate of EUR. It must be greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
      {0, {{"EUR", "1.1234567"}, {"USD", "x"}, {"", ""}},
       "Check the rate of EUR. It must be greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
  };
  const std::string before = AllSettings();
  for (const TCase& c : cases) {
    s_->cboCurrency->setCurrentIndex(c.Currency);
    // All three rows are set for each case, empty ones included, so nothing typed for the case
    // before is left over.
    for (int r = 0; r < 3; ++r) row(r, c.Rows[r].first, c.Rows[r].second);
    Messages();
    Tap(s_->btnSaveStoreSettings);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_EQ(AllSettings(), before);
    // Valid rows next to a bad one, such as USD at 17.5, must not be stored either.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM foreign_tender_currencies"), "0");
  }
}

TEST_F(StoreSectionTest, AFilledSecondRowReloadsAsTheFirst) {
  Open();
  const auto& codes = s_->ForeignCandidateCodes();
  ASSERT_EQ(codes.size(), 10u);
  // One is added to step over the "Not used" entry at index 0.
  const int eur = static_cast<int>(std::find(codes.begin(), codes.end(), "EUR") - codes.begin()) + 1;
  s_->cboForeignCurrency[1]->setCurrentIndex(eur);
  s_->edtForeignRate[1]->setText("1,08");
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  // The rate is kept as a reduced fraction: "1,08" is 108/100, and dividing both by 4 gives 27/25.
  EXPECT_EQ(Sql("SELECT currency_code || ':' || rate_num || '/' || rate_den FROM foreign_tender_currencies"),
            "EUR:27/25");
  // The save itself closes the gap: the currency typed in the second row moves to the first before
  // the section is shown again, and the second row is emptied.
  EXPECT_EQ(Text(s_->cboForeignCurrency[0]), "EUR");
  EXPECT_EQ(Text(s_->edtForeignRate[0]), "1.08");
  EXPECT_EQ(Text(s_->cboForeignCurrency[1]), "Not used");
  EXPECT_EQ(Text(s_->edtForeignRate[1]), "");
  host_->ShowSection(TfrmSettings::kReceiptSection);
  host_->ShowSection(TfrmSettings::kStoreSection);
  EXPECT_EQ(Text(s_->cboForeignCurrency[0]), "EUR");
}

// The foreign list and the rounding must survive a save made on a sub terminal, although their
// controls still exist there and hold other values.
TEST_F(StoreSectionTest, ASubTerminalIgnoresTheForeignRows) {
  Exec("INSERT INTO foreign_tender_currencies (currency_code, minor_unit, rate_num, rate_den, sort_order, "
       "created_at, updated_at) VALUES ('USD', 2, 35, 2, 0, 'x', 'x')");
  // The role is set before Open(), so the section is shown for a sub terminal from the start.
  SetRole("sub");
  Open();
  EXPECT_TRUE(IsHiddenOnPurpose(s_->cboScreenMode));
  EXPECT_TRUE(IsHiddenOnPurpose(s_->cboTotalRounding));
  EXPECT_TRUE(IsHiddenOnPurpose(s_->btnLegacyImport));
  // No check of a rate could accept this text. That the save succeeds and 35/2 stays in the table
  // shows that the row is not read.
  s_->edtForeignRate[0]->setText("not a rate");
  // The hidden combo can still be set by code. Index 3 is the unit 1000 on a standalone POS, but
  // here no rounding may be written.
  s_->cboTotalRounding->setCurrentIndex(3);
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  EXPECT_EQ(Sql("SELECT currency_code || ':' || rate_num || '/' || rate_den FROM foreign_tender_currencies"),
            "USD:35/2");
  EXPECT_EQ(Stored("total_rounding_unit"), "") << "a sub terminal does not write the rounding";
  // A currency change there still clears the foreign list.
  s_->cboCurrency->setCurrentIndex(5);  // EUR
  // A change of currency asks on a sub terminal too, so the answer is put in place before the tap.
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveStoreSettings);
  EXPECT_EQ(LastMessage(), "Store settings have been saved.");
  EXPECT_EQ(Profile("currency_code"), "EUR");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM foreign_tender_currencies"), "0");
}

TEST_F(StoreSectionTest, TheSmallButtonsOpenTheirTargets) {
  // Records the folders that the section asks to open, so the taps below can be checked by path.
  TRecordingOpener opener;
  Open();
  int receiptOpened = 0;
  Tap(s_->btnReceiptTextSettings);
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kReceiptSection) << "the host shows the receipt section";
  host_->ShowSection(TfrmSettings::kStoreSection);
  // Takes the place of the handler that switched the host's section a moment ago, so the next tap
  // counts here and the store section stays in view. The counter is a local held by reference, so
  // the handler must not be called after this test body ends.
  s_->OnOpenReceiptTextSettings = [&](QObject* sender) {
    EXPECT_EQ(sender, s_);
    ++receiptOpened;
  };
  Tap(s_->btnReceiptTextSettings);
  EXPECT_EQ(receiptOpened, 1);
  Tap(s_->btnOpenAdFolder);
  Tap(s_->btnOpenLogFolder);
  // The folders are recorded in the order of the taps: the advertising folder first, then the log
  // folder.
  ASSERT_EQ(opener.Folders.size(), 2u);
  EXPECT_NE(opener.Folders[0].find("customer-display-ads"), std::string::npos) << opener.Folders[0];
  // The test creates neither folder, so both must exist by the time they are handed over for
  // opening.
  EXPECT_TRUE(DirectoryExists(opener.Folders[0]));
  EXPECT_TRUE(DirectoryExists(opener.Folders[1]));
  EXPECT_TRUE(Messages().empty());
  Tap(s_->btnLegacyImport);
  EXPECT_NE(LastMessage().find("not included in this version"), std::string::npos);
  // The role changes while the section stays open. The other message on the next tap shows that
  // the button looks up the role when it is pressed.
  SetRole("sub");
  Tap(s_->btnLegacyImport);
  EXPECT_EQ(LastMessage(), "Legacy DB import is available only on the main POS.");
}

}  // namespace
}  // namespace varnel::test
