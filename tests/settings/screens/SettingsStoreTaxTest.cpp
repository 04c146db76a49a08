// Custom payments and the tax panel of the "Store and POS" section, driven
// as a cashier would: tenders are added, switched and given a QR image at
// once; each tax mode is saved through the tax service and read back (the
// settings and the definitions checked with the sqlite3 shell), with the
// row limits and the refusals of bad rates.
#include <filesystem>
#include <string>
#include <vector>

#include "core/PathUtils.h"
#include "screens/display/CustomerDisplayService.h"
#include "settings/screens/SettingsStoreSectionTest.h"

namespace varnel::test {
namespace {

// The texts in row order, with the marks that the list adds, such as " [Off]" and " [QR]".
std::vector<std::string> Items(QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(FromQ(list->item(i)->text()));
  return items;
}

// ---- custom payments ----

TEST_F(StoreSectionTest, CustomPaymentsAreAddedAndSwitchedAtOnce) {
  Open();
  // A name of spaces counts as no name, and no row may be written for it.
  s_->edtCustomPaymentName->setText("   ");
  Tap(s_->btnAddCustomPayment);
  EXPECT_EQ(LastMessage(), "Enter a custom payment name.");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM custom_payment_methods"), "0");
  // Nothing is selected yet, so the three buttons that work on a selected payment must each ask
  // for one.
  for (TAppBaseButton* b : {s_->btnToggleCustomPayment, s_->btnSetPaymentQr, s_->btnRemovePaymentQr}) {
    Tap(b);
    EXPECT_EQ(LastMessage(), "Select a custom payment in the list.") << FromQ(b->Caption());
  }
  // The name is trimmed, and the second "Wave" is accepted as a payment of its own: names need not
  // be unique. The field is emptied after each one, ready for the next.
  for (const char* name : {" Wave ", "KBZPay", "Wave"}) {
    s_->edtCustomPaymentName->setText(name);
    Tap(s_->btnAddCustomPayment);
    EXPECT_EQ(Text(s_->edtCustomPaymentName), "");
  }
  EXPECT_TRUE(Messages().empty());
  // "Wave:0:1:0" reads as the first in order, active, and not opening the cash drawer. The
  // position counts up from 0 as payments are added.
  EXPECT_EQ(Sql("SELECT name || ':' || sort_order || ':' || is_active || ':' || opens_cash_drawer FROM "
                "custom_payment_methods ORDER BY sort_order"),
            "Wave:0:1:0\nKBZPay:1:1:0\nWave:2:1:0");
  EXPECT_EQ(Items(s_->lstCustomPayments), (std::vector<std::string>{"Wave", "KBZPay", "Wave"}));
  s_->lstCustomPayments->setCurrentRow(1);
  Tap(s_->btnToggleCustomPayment);
  EXPECT_EQ(Items(s_->lstCustomPayments)[1], "KBZPay [Off]");
  // The selection has to survive the change of the text, otherwise the second tap below would find
  // no payment to switch back.
  EXPECT_EQ(s_->lstCustomPayments->currentRow(), 1);
  EXPECT_EQ(Sql("SELECT is_active FROM custom_payment_methods WHERE name = 'KBZPay'"), "0");
  Tap(s_->btnToggleCustomPayment);
  EXPECT_EQ(Items(s_->lstCustomPayments)[1], "KBZPay");
  EXPECT_EQ(s_->lstCustomPayments->currentRow(), 1) << "two toggles keep the selection";
  EXPECT_EQ(Sql("SELECT is_active FROM custom_payment_methods WHERE name = 'KBZPay'"), "1");
}

TEST_F(StoreSectionTest, AQrImageIsSetReplacedAndRemoved) {
  TScriptedFileChooser chooser;
  Open();
  s_->edtCustomPaymentName->setText("Wave");
  Tap(s_->btnAddCustomPayment);
  // The id is also the name of the image file, so the file checks below are built from it.
  const std::string id = s_->CustomPaymentIds().at(0);
  const std::string png = temp_->File("wave.png");
  // The ending is in capitals and in its long form to check that it is still accepted and stored
  // as ".jpg".
  const std::string jpeg = temp_->File("wave.JPEG");
  const std::string gif = temp_->File("wave.gif");
  WriteFileBytes(png, "\x89PNG\r\n\x1a\n-png");
  // The dash ends the hex escape before it; a letter from a to f in that place would be read as
  // part of the number.
  WriteFileBytes(jpeg, "\xff\xd8\xff-jpeg");
  WriteFileBytes(gif, "GIF89a");
  const std::string folder = TCustomerDisplayService::GetPaymentQrDirectory();
  // The folder need not exist before the first image is set, and then the list is empty. The names
  // are sorted because the order in which a directory is read is not fixed.
  auto files = [&] {
    std::vector<std::string> names;
    if (!DirectoryExists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  s_->lstCustomPayments->setCurrentRow(0);
  chooser.AnswerFile.clear();  // cancelled
  Tap(s_->btnSetPaymentQr);
  EXPECT_EQ(chooser.AskedCaption, "Select QR image");
  EXPECT_NE(chooser.AskedFilter.find("*.png"), std::string::npos);
  EXPECT_TRUE(files().empty());
  chooser.AnswerFile = jpeg;
  Tap(s_->btnSetPaymentQr);
  EXPECT_EQ(files(), (std::vector<std::string>{id + ".jpg"})) << "JPEG in capitals is stored as .jpg";
  // The path is joined without a separator, so the directory must come back with one at its end.
  // The content must be copied byte for byte.
  EXPECT_EQ(ReadFileBytes(folder + id + ".jpg"), "\xff\xd8\xff-jpeg");
  EXPECT_EQ(Items(s_->lstCustomPayments), (std::vector<std::string>{"Wave [QR]"}));
  EXPECT_EQ(s_->lstCustomPayments->currentRow(), 0);
  chooser.AnswerFile = png;
  Tap(s_->btnSetPaymentQr);
  // The new file has another ending and so does not overwrite the old one; the .jpg must be
  // removed for the list to hold a single name.
  EXPECT_EQ(files(), (std::vector<std::string>{id + ".png"})) << "a new image replaces the old one";
  EXPECT_EQ(Items(s_->lstCustomPayments), (std::vector<std::string>{"Wave [QR]"}));
  // The refusal must leave the image already set in place, which the file list checks after the
  // message.
  chooser.AnswerFile = gif;
  Tap(s_->btnSetPaymentQr);
  EXPECT_EQ(LastMessage(), "Cannot save the QR image: Use a PNG or JPG file.");
  EXPECT_EQ(files(), (std::vector<std::string>{id + ".png"}));
  Tap(s_->btnRemovePaymentQr);
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(Items(s_->lstCustomPayments), (std::vector<std::string>{"Wave"}));
  EXPECT_EQ(s_->lstCustomPayments->currentRow(), 0);
  EXPECT_TRUE(Messages().empty());
}

// ---- tax settings ----

class TaxPanelTest : public StoreSectionTest {
 protected:
  std::string StoreTax() {
    // The columns are joined in a fixed order: mode, treatment, rate in basis points, then the two
    // receipt switches. "tax_included:exempt:700:0:1" is 7 %, with the supply line off and the tax
    // detail on.
    return Profile("tax_mode || ':' || default_tax_treatment || ':' || vat_rate_bp || ':' || receipt_show_supply || "
                   "':' || receipt_show_tax_detail");
  }
  // The store's active taxes: code, name, rate, calc mode and classification.
  std::string Definitions() {
    // A tax counts only if both its definition and its assignment to the store are active, so rows
    // that were switched off do not show up here.
    return Sql(
        "SELECT d.tax_code || ':' || d.display_name || ':' || d.rate_bp || ':' || d.calc_mode || ':' || "
        "d.vat_classification FROM tax_definitions d JOIN store_tax_assignments a ON a.tax_definition_id = "
        "d.tax_definition_id WHERE a.store_profile_id = 'local-default-store' AND a.is_active = 1 AND d.is_active "
        "= 1 ORDER BY a.sort_order");
  }
  // The answer is set first because changing the index raises the question at once, inside
  // setCurrentIndex().
  void ChooseMode(int index, bool confirm) {
    boxes_->Answers = {confirm ? mrYes : mrNo};
    s_->cboTaxMode->setCurrentIndex(index);
    Pump();
  }
};

TEST_F(TaxPanelTest, KoreaStyleTakesAWholeVatRateOfAtLeastOne) {
  Open();
  EXPECT_EQ(s_->cboTaxMode->currentIndex(), 0);
  EXPECT_EQ(Text(s_->edtVatRate), "10");
  EXPECT_FALSE(IsHiddenOnPurpose(s_->edtVatRate));
  EXPECT_TRUE(IsHiddenOnPurpose(s_->pnlTaxItems));
  EXPECT_TRUE(IsHiddenOnPurpose(s_->pnlTaxGroups));
  const std::string refused = "Please enter a valid number for the VAT rate.";
  const std::string before = StoreTax();
  // "0" is below the smallest rate, "10.5" is not whole, and the last number does not fit into 32
  // bits. They share one message, and the stored tax must stay the same.
  for (const char* text : {"0", "10.5", "-1", "ten", "", "99999999999"}) {
    s_->edtVatRate->setText(text);
    Tap(s_->btnSaveTaxSettings);
    EXPECT_EQ(LastMessage(), refused) << text;
    EXPECT_EQ(StoreTax(), before) << text;
  }
  // Spaces around the number are allowed: 7 % is stored as 700. Treatment index 1 is stored as
  // "exempt".
  s_->edtVatRate->setText(" 7 ");
  s_->cboDefaultTaxTreatment->setCurrentIndex(1);
  s_->chkReceiptShowSupply->setChecked(false);
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  EXPECT_EQ(StoreTax(), "tax_included:exempt:700:0:1");
  EXPECT_EQ(Definitions(), "KR_VAT:부가세:700:included:standard");
}

TEST_F(TaxPanelTest, EveryRateIsAShareOfThePriceFromZeroToAHundred) {
  // Typed as a manager would, each mode: a rate beyond 100 % is refused by
  // name and nothing is stored; 100 % itself is a rate.
  Open();
  const std::string before = StoreTax();
  // These are whole numbers, so the refusal is about the range and not about the form. Even the
  // largest, times 100, is 2147483600 and still fits into a signed 32-bit integer, so the limit of
  // 100 must catch it, not an overflow.
  for (const char* text : {"101", "150", "4500", "21474836"}) {
    TypeInto(s_->edtVatRate, text);
    Tap(s_->btnSaveTaxSettings);
    const TShownDialog box = LastBox();
    EXPECT_EQ(box.Text, "The VAT rate must be between 1 and 100.") << text;
    EXPECT_EQ(box.Flags & MB_ICONMASK, MB_ICONWARNING) << "a refused rate is a warning";
    // The cursor must be back in the refused field, ready for correction.
    EXPECT_EQ(s_->focusWidget(), s_->edtVatRate) << text;
    EXPECT_EQ(StoreTax(), before) << text;
  }
  TypeInto(s_->edtVatRate, "100");
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  EXPECT_EQ(StoreTax(), "tax_included:taxable:10000:1:1");

  ChooseMode(1, true);
  // The pointer stays in use across the refused saves below, so a refusal must leave the row
  // itself in place.
  auto* item = s_->TaxItemRows()[0].get();
  for (const char* text : {"100.01", "4500", "21474836"}) {
    TypeInto(item->RateEdit, text);
    // Saving a mode other than the Korean one asks again while the stored mode is still the Korean
    // one, so a "Yes" is set for each tap.
    boxes_->Answers = {mrYes};
    Tap(s_->btnSaveTaxSettings);
    EXPECT_EQ(LastMessage(), "The rate of tax item 1 must be between 0 and 100.") << text;
    // Choosing a mode in the combo stores nothing; the old mode stays until a save is accepted.
    EXPECT_EQ(Profile("tax_mode"), "tax_included") << text;
  }
  SaveScreenshot(host_, "settings-tax-rate-refused-en");
  TypeInto(item->RateEdit, "100");
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  EXPECT_EQ(Definitions(), "TAX_1:Tax:10000:additive:standard");

  ChooseMode(2, true);
  // The mode with tax groups starts without any, so one is added before its fields can be used.
  Tap(s_->btnAddTaxGroup);
  auto* group = s_->TaxGroupRows()[0].get();
  TypeInto(group->CodeEdit, "VN_VAT");
  TypeInto(group->RateEdit, "4500");
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "The rate of tax group 1 must be between 0 and 100.");
  // The mode still stored is the one from the save in the middle of this test, not the group mode
  // now selected.
  EXPECT_EQ(Profile("tax_mode"), "tax_additive");
}

TEST_F(TaxPanelTest, LeavingKoreaStyleAsksAndNoRevertsTheCombo) {
  Open();
  // After "No" the combo goes back to index 0, the panel for tax items stays hidden and no row is
  // left behind.
  ChooseMode(1, false);
  EXPECT_NE(LastMessage().find("You selected a tax mode other than the Korea default"), std::string::npos);
  EXPECT_EQ(s_->cboTaxMode->currentIndex(), 0);
  EXPECT_TRUE(IsHiddenOnPurpose(s_->pnlTaxItems));
  EXPECT_TRUE(s_->TaxItemRows().empty());
  ChooseMode(1, true);
  EXPECT_FALSE(IsHiddenOnPurpose(s_->pnlTaxItems));
  EXPECT_TRUE(IsHiddenOnPurpose(s_->edtVatRate));
  // After "Yes" a first row is there at once, named "Tax" with rate 0, so the list of items is
  // never shown empty here.
  ASSERT_EQ(s_->TaxItemRows().size(), 1u);
  EXPECT_EQ(FromQ(s_->TaxItemRows()[0]->NameEdit->text()), "Tax");
  EXPECT_EQ(FromQ(s_->TaxItemRows()[0]->RateEdit->text()), "0");
  EXPECT_EQ(s_->TaxItemRows()[0]->TaxCode, "TAX_1");
  EXPECT_TRUE(IsHiddenOnPurpose(s_->TaxItemRows()[0]->DeleteButton)) << "the only row cannot go";
}

TEST_F(TaxPanelTest, InternationalTaxesAreSavedAndReadBack) {
  Open();
  ChooseMode(1, true);
  Tap(s_->btnAddTaxItem);
  Tap(s_->btnAddTaxItem);
  ASSERT_EQ(s_->TaxItemRows().size(), 3u);
  EXPECT_FALSE(s_->btnAddTaxItem->isEnabled()) << "three at most";
  // With one row from the start and two added, the limit of three is reached; a tap on the
  // disabled button must add nothing.
  Tap(s_->btnAddTaxItem);
  EXPECT_EQ(s_->TaxItemRows().size(), 3u);
  EXPECT_FALSE(IsHiddenOnPurpose(s_->TaxItemRows()[0]->DeleteButton));
  Tap(s_->TaxItemRows()[2]->DeleteButton);
  // Lets the events of the removal run before the rows are counted.
  Pump();
  ASSERT_EQ(s_->TaxItemRows().size(), 2u);
  EXPECT_TRUE(s_->btnAddTaxItem->isEnabled());
  s_->TaxItemRows()[0]->NameEdit->setText("State");
  s_->TaxItemRows()[0]->RateEdit->setText("6,25");
  // A blank name is not an error: it is saved as "Tax". The rate is the one thing in this row that
  // gets refused.
  s_->TaxItemRows()[1]->NameEdit->setText("  ");
  s_->TaxItemRows()[1]->RateEdit->setText("abc");
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Please enter a valid rate for tax item 2. (e.g. 6.25)");
  EXPECT_EQ(Profile("tax_mode"), "tax_included");
  s_->TaxItemRows()[1]->RateEdit->setText("1.5");
  // The values are valid now, so the answer alone decides that nothing is stored.
  boxes_->Answers = {mrNo};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(Profile("tax_mode"), "tax_included") << "No on the warning saves nothing";
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  // The 1000 is the VAT rate of 10 % from before; saving this mode leaves it in the profile.
  EXPECT_EQ(StoreTax(), "tax_additive:taxable:1000:1:1");
  // The codes follow the order of the rows. "6,25" with a comma is stored as 625 and is shown as
  // "6.25" after the reload.
  EXPECT_EQ(Definitions(), "TAX_1:State:625:additive:standard\nTAX_2:Tax:150:additive:standard");
  EXPECT_EQ(s_->PrevTaxModeIndex(), 1);
  // Shown again: the rows come from the definitions; no warning once the mode is saved.
  host_->ShowSection(TfrmSettings::kReceiptSection);
  host_->ShowSection(TfrmSettings::kStoreSection);
  ASSERT_EQ(s_->TaxItemRows().size(), 2u);
  EXPECT_EQ(FromQ(s_->TaxItemRows()[0]->RateEdit->text()), "6.25");
  EXPECT_EQ(FromQ(s_->TaxItemRows()[1]->NameEdit->text()), "Tax");
  Messages();
  // No answer is prepared, because the warning belongs to leaving the Korean mode and the saved
  // mode is now another one.
  s_->cboTaxMode->setCurrentIndex(2);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TaxPanelTest, TaxExcludedLoadsAsInternationalAndSavesTaxAdditive) {
  // Written past the section, to load a stored mode that the save does not write in that form. It
  // is shown as index 1, and the next save turns it into tax_additive.
  Exec("UPDATE store_profiles SET tax_mode = 'tax_excluded'");
  Open();
  EXPECT_EQ(s_->cboTaxMode->currentIndex(), 1);
  ASSERT_EQ(s_->TaxItemRows().size(), 1u);
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  EXPECT_EQ(Profile("tax_mode"), "tax_additive");
}

TEST_F(TaxPanelTest, ItemTaxGroupsStopAtEightAndCheckTheirRates) {
  Open();
  ChooseMode(2, true);
  EXPECT_TRUE(IsHiddenOnPurpose(s_->cboDefaultTaxTreatment));
  EXPECT_TRUE(s_->TaxGroupRows().empty());
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Please enter at least one tax group.");
  // Nine taps for eight groups: the last one meets a disabled button and must have no effect.
  for (int i = 0; i < 9; ++i) Tap(s_->btnAddTaxGroup);
  ASSERT_EQ(s_->TaxGroupRows().size(), 8u);
  EXPECT_FALSE(s_->btnAddTaxGroup->isEnabled());
  // Pump() lets each removal finish before the size is read again for the next round.
  while (s_->TaxGroupRows().size() > 2) {
    Tap(s_->TaxGroupRows().back()->DeleteButton);
    Pump();
  }
  // The pointers are taken after the removals, for the two rows that stay until the end of the
  // saves below.
  auto* first = s_->TaxGroupRows()[0].get();
  auto* second = s_->TaxGroupRows()[1].get();
  first->CodeEdit->setText("VN_VAT_10");
  first->RateEdit->setText("10");
  // A rate of 8 on a zero-rated group is a contradiction put here on purpose; it comes to light in
  // the second step, once the missing code is filled in.
  second->RateEdit->setText("8");
  // The classification is given in capitals and must read back in small letters, the form in which
  // it is stored.
  second->SetClassification("ZERO_RATED");
  EXPECT_EQ(second->GetClassification(), "zero_rated");
  struct TStep {
    std::function<void()> Edit;
    std::string Message;
    QLineEdit* Focus;
  };
  // The steps build on one another. First the missing code is reported, then, with the code filled
  // in, the 8 % that does not fit a zero-rated group, then the "x" that is no number. In another
  // order they would give other messages.
  const TStep steps[] = {
      {[] {}, "Please enter a code for tax group 2.", second->CodeEdit},
      {[&] { second->CodeEdit->setText("VN_ZERO"); }, "Tax group 2 is classified as zero-rated/exempt, so its rate must be 0.",
       second->RateEdit},
      {[&] { second->RateEdit->setText("x"); }, "Please enter a valid rate for tax group 2. (e.g. 10)", second->RateEdit},
  };
  for (const TStep& step : steps) {
    step.Edit();
    boxes_->Answers = {mrYes};
    Tap(s_->btnSaveTaxSettings);
    EXPECT_EQ(LastMessage(), step.Message);
    // No refused step may store even the mode, though the first group is already complete.
    EXPECT_EQ(Profile("tax_mode"), "tax_included");
  }
  second->RateEdit->setText("0");
  boxes_->Answers = {mrYes};
  Tap(s_->btnSaveTaxSettings);
  EXPECT_EQ(LastMessage(), "Tax settings have been saved.");
  EXPECT_EQ(Profile("tax_mode"), "item_exclusive");
  // The code serves as the displayed name too. The second group is kept with rate 0 and its
  // classification, which the reload must bring back.
  EXPECT_EQ(Definitions(), "VN_VAT_10:VN_VAT_10:1000:additive:standard\nVN_ZERO:VN_ZERO:0:additive:zero_rated");
  host_->ShowSection(TfrmSettings::kReceiptSection);
  host_->ShowSection(TfrmSettings::kStoreSection);
  EXPECT_EQ(s_->cboTaxMode->currentIndex(), 2);
  ASSERT_EQ(s_->TaxGroupRows().size(), 2u);
  EXPECT_EQ(s_->TaxGroupRows()[1]->GetClassification(), "zero_rated");
  // Every group can go, the last one too.
  Tap(s_->TaxGroupRows()[0]->DeleteButton);
  Pump();
  // After the first removal the remaining group has moved to index 0, so the same index is used
  // twice, with Pump() in between.
  Tap(s_->TaxGroupRows()[0]->DeleteButton);
  Pump();
  EXPECT_TRUE(s_->TaxGroupRows().empty());
}

}  // namespace
}  // namespace varnel::test
