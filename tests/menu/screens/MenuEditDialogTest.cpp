// The menu edit dialog offscreen, keys typed: each refusal with its focus,
// what Save writes back (remaining quantity, kitchen route, tax, discount,
// pictures and colours), and the option groups section with its nested
// group and item dialogs.
#include <QFile>
#include <QImage>

#include "core/Database.h"
#include "core/PlatformSeams.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "i18n/MoneyFormat.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionGroupSelectDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "printing/PrinterProfileRepository.h"
#include "sales/TaxDefinitionRepository.h"
#include "support/TestDb.h"
#include "ui/AppColorPicker.h"
#include "ui/AppMenuCustomImages.h"
#include "support/NameRuleTexts.h"

namespace varnel::test {
namespace {

// Answers the colour picker at once, with no window shown, and keeps the colour the dialog started
// it from. It reports a pick on each call, so a cancelled pick is not covered here.
class TFixedColorPicker : public IAppColorPicker {
 public:
  // The three bytes differ, so a swap of red and blue on the way to the record shows: the test
  // expects "#123456", and swapped it would read "#563412".
  TColor Answer = 0x123456;
  // Holds the latest start colour and no earlier one. A test that opens the picker twice has to
  // copy it between the two clicks.
  TColor Offered = 0;
  bool PickColor(QWidget*, TColor initial, TColor& chosen) override {
    Offered = initial;
    chosen = Answer;
    return true;
  }
};

// Runs the edit dialog for one store with two fixed categories, with the file and colour choosers
// answered from members of the fixture. The dialog changes the record and links passed to Edit, so
// the tests check those after it closed.
class MenuEditDialogTest : public MenuDialogTest {
 protected:
  // The base comes first because it sets English, which the message texts compared here depend on.
  void SetUp() override {
    MenuDialogTest::SetUp();
    store_ = TStoreContextService::GetStoreId();
    categories_.resize(2);
    categories_[0].CategoryId = "c-1";
    categories_[0].Name = "Coffee";
    categories_[1].CategoryId = "c-2";
    categories_[1].Name = "Tea";
    // Both setters take the address of a fixture member. The fixture dies after each test, so
    // TearDown has to take the pointers back.
    SetFileChooser(&files_);
    SetColorPicker(&colors_);
  }
  // The choosers are unhooked before the base hides leftover windows, so nothing can reach the
  // members once the fixture goes.
  void TearDown() override {
    SetFileChooser(nullptr);
    SetColorPicker(nullptr);
    MenuDialogTest::TearDown();
  }

  // A stored menu with 5 left at revision 3. Its category id is "C-2" while the list holds "c-2",
  // so each test that opens it also needs the lookup that ignores ASCII case.
  TMenuCatalogItem Tracked() {
    TMenuCatalogItem m;
    m.MenuId = "m-1";
    m.Name = "Latte";
    m.CategoryId = "C-2";
    m.BasePrice = 12000;
    m.TrackRemainingQty = true;
    m.HasRemainingQty = true;
    m.RemainingQty = 5;
    m.RemainingQtyRevision = 3;
    m.KitchenRouteMode = "legacy";
    return m;
  }

  // Opens the dialog on the menu, lets act drive it and returns Execute's answer.
  bool Edit(TMenuCatalogItem& menu, std::vector<TMenuOptionGroupLinkInfo>& links,
            const std::function<void(TfrmMenuEditDialog*)>& act, std::unique_ptr<TfrmMenuEditDialog>* keep = nullptr) {
    // The dialog has no parent and is owned here. Execute blocks until it closes, while Run calls
    // act from inside that wait. Unless keep takes the dialog over, it is destroyed on return, so
    // act has to copy out whatever the test compares later.
    auto dialog = std::make_unique<TfrmMenuEditDialog>(nullptr, store_, categories_);
    const bool saved = Run<TfrmMenuEditDialog>(act, [&] { return dialog->Execute(menu, links); });
    // Handing the dialog over lets a test ask for PendingDeleteImageFile after the close. A dialog
    // kept from an earlier Edit is destroyed by this assignment.
    if (keep) *keep = std::move(dialog);
    return saved;
  }

  // Writes a one-coloured square picture and returns its path. QImage picks the file format from
  // the suffix in name, and side decides whether the import keeps the picture or shrinks it: 64
  // stays a .png, 400 becomes a .bmp.
  std::string PicturePath(const std::string& name, int side) {
    const std::string path = DataDir() + "/" + name;
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is saved.
    image.fill(QColor(0x3B, 0x82, 0xF6));
    EXPECT_TRUE(image.save(ToQ(path)));
    return path;
  }

  std::string store_;
  std::vector<TMenuCategoryInfo> categories_;
  // With File left empty the chooser reports a cancel, so a test that taps the file button sets
  // File first.
  TFixedFileChooser files_;
  TFixedColorPicker colors_;
};

// Each row spoils one field of a fresh record and taps Save. The dialog must stay open, show one
// message and put the focus on the field to mend. Run then cancels it, which is why Edit answers
// false.
TEST_F(MenuEditDialogTest, EachRefusalNamesItsFieldAndKeepsTheDialogOpen) {
  // A money refusal goes on with what a catalog price field takes.
  const std::string rule =
      "\nEnter the amount in digits only; \",\" may separate thousands, no decimal point. At most 2,147,483,647.";
  // Ties the written text to the rule the program builds from its own bound. If
  // kMaxCatalogPriceMinor moves, this stops the test at once instead of failing the money rows one
  // by one.
  ASSERT_EQ(rule, "\n" + MoneyEntryRuleTextUpTo(kMaxCatalogPriceMinor));
  const std::string nameRule = kNameRule;
  // Focus is the object name of the widget, not its label. Case goes into the trace, so a failure
  // tells which row it came from.
  const struct {
    const char* Case;
    std::function<void(TfrmMenuEditDialog*)> Enter;
    std::string Message;
    const char* Focus;
  } cases[] = {
      {"blank name", [](TfrmMenuEditDialog* d) { Type(d->edtName, "   "); }, "Please enter a menu name.", "edtName"},
      {"a name no receipt line holds", [](TfrmMenuEditDialog* d) { Type(d->edtName, std::string(81, 'L')); },
       nameRule, "edtName"},
      {"a pasted tab", [](TfrmMenuEditDialog* d) { d->edtName->setText("Lat\tte"); }, nameRule, "edtName"},
      {"a name that is a Hangul filler", [](TfrmMenuEditDialog* d) { Type(d->edtName, "\u3164"); }, nameRule,
       "edtName"},
      {"a pasted soft hyphen", [](TfrmMenuEditDialog* d) { d->edtName->setText("Cof\u00ADfee"); }, nameRule,
       "edtName"},
      {"no category", [](TfrmMenuEditDialog* d) { d->cboCategory->setCurrentIndex(-1); }, "Please select a category.",
       "cboCategory"},
      {"price text", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "abc"); }, "Please enter a valid price." + rule,
       "edtPrice"},
      {"price beyond the store range", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "1,000,000,000,000,001"); },
       "Please enter a valid price." + rule, "edtPrice"},
      // A catalog price is 32 bits, though the column holds more.
      {"price of 10^15", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "1,000,000,000,000,000"); },
       "Please enter a valid price." + rule, "edtPrice"},
      {"price one past 32 bits", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "2,147,483,648"); },
       "Please enter a valid price." + rule, "edtPrice"},
      // The store's won has no decimals: once read as 15 and 1000.
      {"a decimal point", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "1.5"); },
       "Please enter a valid price." + rule, "edtPrice"},
      {"letters among the digits", [](TfrmMenuEditDialog* d) { Type(d->edtPrice, "1USD000"); },
       "Please enter a valid price." + rule, "edtPrice"},
      {"amount not money",
       [](TfrmMenuEditDialog* d) {
         // Index 0 is no discount, 1 an amount and 2 a percentage. The kind is set before the
         // value because it decides whether the value field shows and which check it meets. An
         // amount is money, so its refusal carries the money rule; a percentage does not.
         d->cboAutoDiscountKind->setCurrentIndex(1);
         Type(d->edtAutoDiscountValue, "x5");
       },
       "Enter the auto-discount value as a number greater than or equal to 0." + rule, "edtAutoDiscountValue"},
      {"amount past 32 bits",
       [](TfrmMenuEditDialog* d) {
         // 2147483648 is 2^31, one past the bound. It is typed without separators here, while the
         // price row types the same number with them.
         d->cboAutoDiscountKind->setCurrentIndex(1);
         Type(d->edtAutoDiscountValue, "2147483648");
       },
       "Enter the auto-discount value as a number greater than or equal to 0." + rule, "edtAutoDiscountValue"},
      {"percent negative",
       [](TfrmMenuEditDialog* d) {
         // A negative percentage fails the number check, so it gets the general message and not
         // the one naming 0 to 100.
         d->cboAutoDiscountKind->setCurrentIndex(2);
         Type(d->edtAutoDiscountValue, "-1");
       },
       "Enter the auto-discount value as a number greater than or equal to 0.", "edtAutoDiscountValue"},
      {"percent 101",
       [](TfrmMenuEditDialog* d) {
         // 101 is a valid number and passes the first check, so the upper bound of 100 has to
         // refuse it with its own message.
         d->cboAutoDiscountKind->setCurrentIndex(2);
         Type(d->edtAutoDiscountValue, "101");
       },
       "Enter a percentage discount between 0 and 100.", "edtAutoDiscountValue"},
      {"min quantity",
       [](TfrmMenuEditDialog* d) {
         // The value is made valid, leaving the quantity as the one wrong field. It also shows
         // that 100 itself passes the percentage check.
         d->cboAutoDiscountKind->setCurrentIndex(2);
         Type(d->edtAutoDiscountValue, "100");
         Type(d->edtAutoDiscountMinQuantity, "two");
       },
       "Enter auto-discount minimum quantity as a number greater than or equal to 0.", "edtAutoDiscountMinQuantity"},
      {"remaining", [](TfrmMenuEditDialog* d) { Type(d->edtRemaining, "-3"); },
       "Remaining qty must be a non-negative integer.", "edtRemaining"},
  };
  // Record and links are new for each row, so what one row typed cannot reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TMenuCatalogItem menu = Tracked();
    std::vector<TMenuOptionGroupLinkInfo> links;
    // Focus and visibility are copied while act runs. Afterwards the dialog is cancelled and
    // destroyed, and neither could be asked for.
    std::string focus;
    bool stayed = false;
    EXPECT_FALSE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
      c.Enter(d);
      Tap(d->OkButton());
      // Read straight after the tap on Save, before Run cancels a dialog left open.
      stayed = d->isVisible();
      // With no focused widget the text stays empty, and the comparison with c.Focus fails instead
      // of the test crashing.
      if (d->focusWidget()) focus = FromQ(d->focusWidget()->objectName());
    }));
    EXPECT_TRUE(stayed);
    // Exactly one box may have shown. Taking the messages also empties the list for the next row.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Message});
    EXPECT_EQ(focus, c.Focus);
    // A refused Save must not write to the caller's record, not even in the rows that typed
    // another name.
    EXPECT_EQ(menu.Name, "Latte");
  }
}

// The first half saves the largest price and amount discount, 2^31 - 1. The second half makes the
// store show fewer decimals than it keeps and checks that a save without edits loses nothing.
TEST_F(MenuEditDialogTest, APriceKeepsEveryDigitUpToTheCatalogBound) {
  // The bound the package and the back office's catalog meet too: 32 bits.
  TMenuCatalogItem menu = Tracked();
  std::vector<TMenuOptionGroupLinkInfo> links;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    Type(d->edtPrice, "2,147,483,647");
    d->cboAutoDiscountKind->setCurrentIndex(1);
    Type(d->edtAutoDiscountValue, "2,147,483,647");
    Tap(d->OkButton());
  }));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(menu.BasePrice, 2147483647);
  EXPECT_EQ(menu.AutoDiscountValue, 2147483647);

  // Cents shown with no decimals: the field still holds them, so saving
  // the dialog unchanged keeps the price.
  Exec("INSERT OR REPLACE INTO store_profiles (store_profile_id, currency_code, currency_minor_unit, "
       "currency_display_decimals, created_at, updated_at) VALUES (:s, 'USD', 2, 0, 'x', 'x')",
       {{"s", store_}});
  // Proves the profile took effect: 123456 cents are 1,234.56 and show rounded as 1,235. If the
  // field were filled from that shown text, Save would store 123500.
  ASSERT_EQ(FormatMoney(123456), "1,235");
  menu = Tracked();
  menu.BasePrice = 123456;
  menu.AutoDiscountKind = dkAmount;
  // 199 cents must load as "1.99". Rounded to the shown decimals it would be 2 and come back as
  // 200.
  menu.AutoDiscountValue = 199;
  std::string price, discount;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    price = FromQ(d->edtPrice->text());
    discount = FromQ(d->edtAutoDiscountValue->text());
    SaveScreenshot(d, "menu-edit-dialog-cents-en");
    Tap(d->OkButton());
  }));
  EXPECT_TRUE(TakeMessages().empty());
  // The fields hold the exact amounts although FormatMoney rounds them for this store.
  EXPECT_EQ(price, "1,234.56");
  EXPECT_EQ(discount, "1.99");
  EXPECT_EQ(menu.BasePrice, 123456);
  EXPECT_EQ(menu.AutoDiscountValue, 199);
}

// Three saves and a cancel run on the same record, so each dialog opens on what the one before
// wrote back.
TEST_F(MenuEditDialogTest, SaveWritesTheFieldsBack) {
  TMenuCatalogItem menu = Tracked();
  std::vector<TMenuOptionGroupLinkInfo> links;
  std::string caption, price, category;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    caption = FromQ(d->Caption());
    price = FromQ(d->edtPrice->text());
    category = FromQ(d->cboCategory->currentText());
    // The loaded price goes back as it shows ("12,000").
    Type(d->edtName, "  Flat White ");
    d->chkSoldOut->setChecked(true);
    // The box says the reverse of the field: unticking it must give IsHidden true.
    d->chkShowOnSales->setChecked(false);
    d->cboAutoDiscountKind->setCurrentIndex(1);
    Type(d->edtAutoDiscountValue, "1,000");
    Type(d->edtAutoDiscountMinQuantity, "2");
    Type(d->edtAutoDiscountReason, " lunch ");
    // Index 2 is the exempt treatment, and picking it must also set HasTaxTreatment, which the
    // record did not have.
    d->cboTaxTreatment->setCurrentIndex(2);
    // Index 0 is "Do not print", saved as the route mode "none" in place of the loaded "legacy".
    d->cboKitchenPrinter->setCurrentIndex(0);
    SaveScreenshot(d, "menu-edit-dialog-en");
    Tap(d->OkButton());
  }));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(caption, "Edit Menu");
  EXPECT_EQ(price, "12,000");
  EXPECT_EQ(category, "Tea") << "the category id compares ignoring ASCII case";
  EXPECT_EQ(menu.Name, "Flat White");
  // The saved id has the spelling of the category list, "c-2", not the "C-2" the record came with.
  EXPECT_EQ(menu.CategoryId, "c-2");
  EXPECT_EQ(menu.BasePrice, 12000);
  EXPECT_TRUE(menu.IsSoldOut);
  EXPECT_TRUE(menu.IsHidden);
  EXPECT_EQ(menu.AutoDiscountKind, dkAmount);
  EXPECT_EQ(menu.AutoDiscountValue, 1000);
  EXPECT_EQ(menu.AutoDiscountMinQuantity, 2);
  EXPECT_EQ(menu.AutoDiscountReason, "lunch");
  EXPECT_TRUE(menu.HasTaxTreatment);
  EXPECT_EQ(menu.TaxTreatment, TTaxTreatment::ttExempt);
  EXPECT_EQ(menu.KitchenRouteMode, "none");
  // The record is tracked, but the quantity was left alone, so Save must not mark it as edited.
  EXPECT_FALSE(menu.RemainingQtyEdited);

  // Percent 100 is the top; kind none clears value, quantity and reason.
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    // The amount saved as 1000 comes back with its separator, and Save has to read that form
    // again.
    EXPECT_EQ(FromQ(d->edtAutoDiscountValue->text()), "1,000");
    d->cboAutoDiscountKind->setCurrentIndex(2);
    Type(d->edtAutoDiscountValue, "100");
    Tap(d->OkButton());
  }));
  EXPECT_EQ(menu.AutoDiscountKind, dkPercent);
  EXPECT_EQ(menu.AutoDiscountValue, 100);
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    EXPECT_FALSE(d->edtAutoDiscountValue->isVisible() && d->cboAutoDiscountKind->currentIndex() == 0);
    d->cboAutoDiscountKind->setCurrentIndex(0);
    // isVisibleTo asks whether the field would show if the dialog did, so the answer does not
    // depend on the host window.
    EXPECT_FALSE(d->edtAutoDiscountValue->isVisibleTo(d));
    Tap(d->OkButton());
  }));
  // The fields still held 100, 2 and "lunch" from the earlier saves. Choosing no discount must
  // drop them, not keep them hidden in the record.
  EXPECT_EQ(menu.AutoDiscountKind, dkNone);
  EXPECT_EQ(menu.AutoDiscountValue, 0);
  EXPECT_EQ(menu.AutoDiscountMinQuantity, 0);
  EXPECT_TRUE(menu.AutoDiscountReason.empty());

  // Cancel leaves the record and gives no links.
  const TMenuCatalogItem before = menu;
  // One entry is put in so that the clearing can be seen. An empty list is also what a save
  // without groups gives, so a caller has to go by Execute's answer and not by the list.
  links.resize(1);
  // act neither saves nor cancels; Run taps Cancel for it.
  EXPECT_FALSE(Edit(menu, links, [](TfrmMenuEditDialog* d) { Type(d->edtName, "Other"); }));
  EXPECT_EQ(menu.Name, before.Name);
  EXPECT_TRUE(links.empty());
}

// The edited mark compares the result with what was loaded, not whether a key was pressed: 5 typed
// over 5 is no edit, 8 over 5 is one, and so is switching tracking on or off.
TEST_F(MenuEditDialogTest, TheRemainingQuantityIsMarkedEditedOnlyWhenItChanged) {
  const struct {
    const char* Case;
    bool Track;
    std::function<void(TfrmMenuEditDialog*)> Enter;
    bool Edited;
    bool Has;
    int32_t Qty;
  } cases[] = {
      {"untick a tracked menu", true, [](TfrmMenuEditDialog* d) { d->chkTrackRemaining->setChecked(false); }, true,
       false, 0},
      {"retype the same count", true, [](TfrmMenuEditDialog* d) { Type(d->edtRemaining, "5"); }, false, true, 5},
      {"type a new count", true, [](TfrmMenuEditDialog* d) { Type(d->edtRemaining, "8"); }, true, true, 8},
      {"tick an untracked menu", false,
       [](TfrmMenuEditDialog* d) {
         // Ticking the box offers 0, and saving that unchanged is an edit, because the menu goes
         // from having no quantity to having 0.
         d->chkTrackRemaining->setChecked(true);
         EXPECT_EQ(FromQ(d->edtRemaining->text()), "0");
         EXPECT_TRUE(d->edtRemaining->isVisibleTo(d));
       },
       true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TMenuCatalogItem menu = Tracked();
    // RemainingQty still holds 5 here with both flags off. The dialog must go by the flags and
    // offer 0, not the leftover 5.
    if (!c.Track) {
      menu.TrackRemainingQty = false;
      menu.HasRemainingQty = false;
    }
    std::vector<TMenuOptionGroupLinkInfo> links;
    ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
      c.Enter(d);
      Tap(d->OkButton());
    }));
    EXPECT_EQ(menu.RemainingQtyEdited, c.Edited);
    EXPECT_EQ(menu.HasRemainingQty, c.Has);
    // Without a quantity the number means nothing, so the row's 0 is not compared.
    if (c.Has) {
      EXPECT_EQ(menu.RemainingQty, c.Qty);
    }
    // The revision passes through as loaded, even when the quantity was edited; the dialog does
    // not count it up.
    EXPECT_EQ(menu.RemainingQtyRevision, 3);
  }
}

// Opens and saves without touching the printer box. An unknown code survives unchanged, a known
// one is matched ignoring case and saved as the profile spells it, an empty mode becomes "legacy",
// and "profile" without a code becomes "none".
TEST_F(MenuEditDialogTest, AnUnavailablePrinterIsShownAndKept) {
  TPrinterProfile kitchen;
  kitchen.PrinterId = "p-1";
  kitchen.ProfileCode = "KITCHEN-1";
  kitchen.DisplayName = "Grill";
  kitchen.PrinterRole = "kitchen";
  // Stores KITCHEN-1 alone, which makes KITCHEN-9 the printer that cannot be found.
  TPrinterProfileRepository::Upsert(kitchen);
  const struct {
    const char* Mode;
    const char* Code;
    const char* Shown;
    const char* SavedMode;
    const char* SavedCode;
  } cases[] = {
      {"profile", "KITCHEN-9", "Unavailable printer (KITCHEN-9)", "profile", "KITCHEN-9"},
      {"PROFILE", "kitchen-1", "Grill", "profile", "KITCHEN-1"},
      {"", "", "Current print method", "legacy", ""},
      {"none", "", "Do not print", "none", ""},
      {"profile", "", "Do not print", "none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mode) + "/" + c.Code);
    TMenuCatalogItem menu = Tracked();
    menu.KitchenRouteMode = c.Mode;
    menu.KitchenPrinterProfileCode = c.Code;
    std::vector<TMenuOptionGroupLinkInfo> links;
    std::string shown;
    ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
      // Read before Save, as the dialog is gone once Edit returns.
      shown = FromQ(d->cboKitchenPrinter->currentText());
      Tap(d->OkButton());
    }));
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(menu.KitchenRouteMode, c.SavedMode);
    EXPECT_EQ(menu.KitchenPrinterProfileCode, c.SavedCode);
  }
}

// In this tax mode the dialog shows the tax group in place of the treatment. The record given
// lacks the group, so the dialog has to find it by the menu's id, or a plain open and save would
// wipe it.
TEST_F(MenuEditDialogTest, AnItemExclusiveStoreEditsTheStoredTaxGroup) {
  Exec("INSERT OR IGNORE INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "(:s, 'Cafe', 'x', 'x')",
       {{"s", store_}});
  TTaxDefinitionRepository taxes;
  // UpsertDefinition fills these with the ids of the new definitions. Rates are in hundredths of a
  // percent: 1000 shows as 10%, so 500 is 5%.
  std::string reduced, standard;
  taxes.UpsertDefinition("REDUCED", "Reduced", 500, "standard", "2000-01-01", "", TTaxCalcMode::tcmAdditive, reduced);
  taxes.UpsertDefinition("STD", "Standard", 1000, "standard", "2000-01-01", "", TTaxCalcMode::tcmAdditive, standard);
  // Both groups must belong to the store to be offered. The box then has three entries: no group
  // at 0, Reduced at 1 and Standard at 2.
  taxes.AssignToStore(store_, reduced, 1);
  taxes.AssignToStore(store_, standard, 2);
  // Runs after the insert so that a profile row is there to change.
  Exec("UPDATE store_profiles SET tax_mode = 'item_exclusive'");
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, tax_definition_id, created_at, "
       "updated_at) VALUES ('m-1', :s, 'c-2', 'Latte', 12000, :t, 'x', 'x')",
       {{"s", store_}, {"t", standard}});
  // The record as the management list gives it: no tax group.
  TMenuCatalogItem menu = Tracked();
  menu.HasTaxTreatment = true;
  menu.TaxTreatment = TTaxTreatment::ttExempt;
  std::vector<TMenuOptionGroupLinkInfo> links;
  std::string shown;
  // Starts as true, so the check for a hidden treatment cannot pass without act having read it.
  bool treatmentShown = true;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    shown = FromQ(d->cboTaxGroup->currentText());
    treatmentShown = d->cboTaxTreatment->isVisibleTo(d);
    EXPECT_TRUE(d->cboTaxGroup->isVisibleTo(d));
    EXPECT_EQ(d->cboTaxGroup->count(), 3);
    Tap(d->OkButton());
  }));
  EXPECT_EQ(shown, "Standard (10%)");
  EXPECT_FALSE(treatmentShown);
  EXPECT_EQ(menu.TaxDefinitionId, standard) << "opening and saving keeps the tax group";
  EXPECT_TRUE(menu.HasTaxTreatment);
  EXPECT_EQ(menu.TaxTreatment, TTaxTreatment::ttExempt) << "the treatment is left as loaded";

  // Picking an entry changes the record's id, and entry 0 empties it.
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    d->cboTaxGroup->setCurrentIndex(1);
    Tap(d->OkButton());
  }));
  EXPECT_EQ(menu.TaxDefinitionId, reduced);
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    d->cboTaxGroup->setCurrentIndex(0);
    Tap(d->OkButton());
  }));
  EXPECT_TRUE(menu.TaxDefinitionId.empty());
}

// Four dialogs run on one record: a first picture, a replacement, a file that is no picture, and
// Clear. Together they show that the dialog leaves the stored files in place and only names the
// one that became unneeded.
TEST_F(MenuEditDialogTest, PicturesAndColours) {
  // A new menu whose own picture is picked gets its id here; the stored
  // name carries it and a random part.
  files_.File = PicturePath("latte.png", 64);
  // The empty MenuId makes this a new menu, hence the caption "Add Menu" and the id of 36
  // characters that Save must fill in.
  TMenuCatalogItem menu;
  menu.Name = "Latte";
  menu.CategoryId = "c-1";
  std::vector<TMenuOptionGroupLinkInfo> links;
  std::string caption;
  TColor offered = 0;
  std::unique_ptr<TfrmMenuEditDialog> kept;
  ASSERT_TRUE(Edit(
      menu, links,
      [&](TfrmMenuEditDialog* d) {
        caption = FromQ(d->Caption());
        Tap(d->btnSelectFile);
        EXPECT_EQ(FromQ(d->lblImageCaption->text()), "Custom file");
        // Colours: a plain click asks the picker, Ctrl+click resets.
        QTest::mouseClick(d->pnlButtonColor, Qt::LeftButton);
        // Copied now, since the next click on a colour panel overwrites Offered.
        offered = colors_.Offered;
        // This click gives the text a colour, so the Ctrl+click that follows has something to
        // reset.
        QTest::mouseClick(d->pnlFontColor, Qt::LeftButton);
        EXPECT_EQ(colors_.Offered, 0x1F2F37u) << "a text without colour starts from the dark slate";
        QTest::mouseClick(d->pnlFontColor, Qt::LeftButton, Qt::ControlModifier);
        Tap(d->OkButton());
      },
      &kept));
  EXPECT_EQ(caption, "Add Menu");
  ASSERT_EQ(menu.MenuId.size(), 36u);
  // rfind with position 0 tests for a prefix: the name must begin with the menu id and a dash.
  EXPECT_EQ(menu.ImageCustomFile.rfind(menu.MenuId + "-", 0), 0u) << menu.ImageCustomFile;
  // 36 for the id, 1 for the dash, 16 for the random part and 4 for ".png", 57 in all.
  EXPECT_EQ(menu.ImageCustomFile.size(), menu.MenuId.size() + 1 + 16 + 4);
  EXPECT_FALSE(TAppMenuCustomImages::GetImagePath(menu.ImageCustomFile).empty());
  EXPECT_TRUE(QFile::exists(ToQ(TAppMenuCustomImages::GetImagePath(menu.ImageCustomFile))));
  // There was no stored picture before, so there is none to give up.
  EXPECT_TRUE(kept->PendingDeleteImageFile().empty());
  EXPECT_EQ(menu.ButtonColor, "#123456");
  EXPECT_EQ(offered, 0xFFFFFFu) << "a button without colour starts from white";
  EXPECT_TRUE(menu.FontColor.empty());

  // Another picture is imported beside the stored one; the old one is only
  // reported, for the caller to delete once the save stood.
  const std::string first = menu.ImageCustomFile;
  files_.File = PicturePath("latte2.png", 400);
  ASSERT_TRUE(Edit(
      menu, links,
      [&](TfrmMenuEditDialog* d) {
        EXPECT_EQ(FromQ(d->lblImageCaption->text()), "Custom file");
        Tap(d->btnSelectFile);
        Tap(d->OkButton());
      },
      &kept));
  // The menu id is the same both times, so the random part has to tell the files apart. A shared
  // name would overwrite the old picture before the caller's save stood.
  EXPECT_NE(menu.ImageCustomFile, first);
  EXPECT_EQ(kept->PendingDeleteImageFile(), first);
  // The replaced file must still be on disk after the dialog closed, because deleting it is left
  // to the caller.
  EXPECT_TRUE(QFile::exists(ToQ(TAppMenuCustomImages::GetImagePath(first))));
  EXPECT_EQ(menu.ImageCustomFile.substr(menu.ImageCustomFile.size() - 4), ".bmp") << "a large picture is shrunk";

  // A file that is no picture: the message, and nothing changes.
  const std::string second = menu.ImageCustomFile;
  files_.File = DataDir() + "/notes.png";
  // The name ends in .png but the bytes are text, so the refusal has to come from the content.
  WriteFileBytes(files_.File, "not a picture");
  TMenuCatalogItem untouched = menu;
  // A failed import stops the save: Edit answers false although Save was tapped, and the record
  // keeps its earlier picture.
  EXPECT_FALSE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    Tap(d->btnSelectFile);
    Tap(d->OkButton());
  }));
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{"Could not import the image. Check format and size (max 5MB)."});
  EXPECT_EQ(menu.ImageCustomFile, second);

  // Clear gives the stored file up.
  ASSERT_TRUE(Edit(
      menu, links,
      [&](TfrmMenuEditDialog* d) {
        Tap(d->btnClearImage);
        EXPECT_EQ(FromQ(d->lblImageCaption->text()), "Click to select");
        Tap(d->OkButton());
      },
      &kept));
  EXPECT_TRUE(menu.ImageCustomFile.empty());
  // Clear empties the record's field and reports the file in the same way a replacement does.
  EXPECT_EQ(kept->PendingDeleteImageFile(), second);
}

// A preset and a stored picture exclude each other: choosing the preset sets its key, empties the
// file name and reports the file for deletion.
TEST_F(MenuEditDialogTest, ChoosingAPresetGivesTheStoredFileUp) {
  const auto presets = TAppMenuPresetAssets::GetPresets();
  // The picker's first tile is clicked later, so an empty preset list ends the test here.
  ASSERT_FALSE(presets.empty());
  files_.File = PicturePath("latte.png", 64);
  TMenuCatalogItem menu = Tracked();
  // The first argument is the stored name without its suffix; the import adds ".png", giving the
  // "m-1-abc.png" expected at the end.
  menu.ImageCustomFile = TAppMenuCustomImages::ImportImage("m-1-abc", files_.File);
  ASSERT_FALSE(menu.ImageCustomFile.empty());
  std::vector<TMenuOptionGroupLinkInfo> links;
  std::unique_ptr<TfrmMenuEditDialog> kept;
  size_t tiles = 0;
  ASSERT_TRUE(Edit(
      menu, links,
      [&](TfrmMenuEditDialog* d) {
        // Set up before the click, because the click opens the picker and returns once it has
        // closed. The outer act is still running then, so capturing its variables by reference
        // holds.
        WhenDialogShows<TfrmMenuPresetPicker>([&](TfrmMenuPresetPicker* p) {
          tiles = p->Tiles().size();
          SaveScreenshot(p, "menu-preset-picker-en");
          // No Save is tapped in the picker. The click on the tile must choose and close by
          // itself, or WhenDialogShows cancels the picker.
          QTest::mouseClick(p->Tiles().at(0), Qt::LeftButton);
        });
        QTest::mouseClick(d->pnlImageTile, Qt::LeftButton);
        EXPECT_EQ(FromQ(d->lblImageCaption->text()), "Click to change");
        Tap(d->OkButton());
      },
      &kept));
  EXPECT_EQ(tiles, presets.size());
  EXPECT_EQ(menu.ImagePresetKey, presets[0].Key);
  EXPECT_TRUE(menu.ImageCustomFile.empty());
  EXPECT_EQ(kept->PendingDeleteImageFile(), "m-1-abc.png");
}

// The option groups section, through the nested dialogs.
class MenuOptionSectionTest : public MenuEditDialogTest {
 protected:
  // Stores one group, Milk, with two items, of which Soy is hidden. Its minimum of 2 and maximum
  // of 0 show where the dialog adjusts the stored limits and where it leaves them.
  void SetUp() override {
    MenuEditDialogTest::SetUp();
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES ('g-1', :s, 'Milk', 'single', 2, 0, 1, 'x', "
         "'x')",
         {{"s", store_}});
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, is_hidden, sort_order, "
         "created_at, updated_at) VALUES ('i-1', 'g-1', 'Oat', 500, 0, 1, 'x', 'x'), "
         "('i-2', 'g-1', 'Soy', 300, 1, 2, 'x', 'x')");
  }
  // Returns the texts in list order, so one comparison covers the order, the prices and the
  // default mark.
  static std::vector<std::string> Rows(QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(FromQ(list->item(i)->text()));
    return rows;
  }
  // Answers the group dialog with a name, then Save.
  static void AnswerGroup(const std::string& name, int mode) {
    // Captures by value, since the callback runs after AnswerGroup has returned and its arguments
    // are gone. Call it before the action that opens the dialog, which blocks until the dialog
    // closes.
    WhenDialogShows<TfrmOptionGroupEditDialog>([name, mode](TfrmOptionGroupEditDialog* g) {
      Type(g->edtName, name);
      g->cboSelectionType->setCurrentIndex(mode);
      Tap(g->OkButton());
    });
  }
  static void AnswerItem(const std::string& name, const std::string& price, bool isDefault) {
    WhenDialogShows<TfrmOptionItemEditDialog>([=](TfrmOptionItemEditDialog* i) {
      Type(i->edtName, name);
      Type(i->edtPriceDelta, price);
      // setChecked works on a disabled box too, so the test asks first and does not tick what a
      // cashier could not.
      if (i->chkDefault->isEnabled()) i->chkDefault->setChecked(isDefault);
      Tap(i->OkButton());
    });
  }
};

// Creates, edits, connects and unlinks groups in one open dialog. The caller's links are compared
// after Save, and the three expected warnings at the end in the order they were caused.
TEST_F(MenuOptionSectionTest, GroupsAndItemsAreEditedInMemory) {
  TMenuCatalogItem menu;
  menu.Name = "Latte";
  menu.CategoryId = "c-1";
  std::vector<TMenuOptionGroupLinkInfo> links;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    // Nothing linked: the hint and only the add-group button.
    EXPECT_EQ(FromQ(d->lblOptionSummary->text()), "No option groups are connected. Use [Group] to create one.");
    EXPECT_TRUE(d->btnAddOptionGroup->isEnabled());
    for (TAppTileButton* b : {d->btnEditOptionGroup, d->btnUnlinkOptionGroup, d->btnAddOptionItem,
                              d->btnEditOptionItem, d->btnDeleteOptionItem})
      EXPECT_FALSE(b->isEnabled());
    // A double-click without a selection warns.
    d->btnEditOptionGroupClick();
    // Both handlers are called directly because their buttons are disabled and a tap would not
    // reach them.
    d->btnDeleteOptionItemClick();
    // A new group through the popup's first entry.
    Tap(d->btnAddOptionGroup);
    // Opening the popup must not block, or the steps after the tap would not run while it shows.
    ASSERT_TRUE(d->AddGroupMenu()->isVisible());
    EXPECT_EQ(FromQ(d->AddGroupMenu()->actions().at(0)->text()), "Create New Group");
    AnswerGroup("Size", 0);
    d->AddGroupMenu()->actions().at(0)->trigger();
    // Triggering an entry from code does not close the popup as a real pick does, and an open
    // popup would catch the next taps.
    d->AddGroupMenu()->hide();
    ASSERT_EQ(d->EditedLinks().size(), 1u);
    // Positions go up in tens: the first group gets 10, the second 20, and the items of a group
    // count the same way.
    EXPECT_EQ(d->EditedLinks()[0].SortOrder, 10);
    EXPECT_EQ(FromQ(d->lblOptionSummary->text()),
              "Size: Required · Single · Min:1 / Max:1: No items yet. Use [Item] to add one.");
    // Two items; the second default makes it the only default.
    AnswerItem("Small", "0", true);
    Tap(d->btnAddOptionItem);
    AnswerItem("Large", "1,000", true);
    Tap(d->btnAddOptionItem);
    // Small was added as the default and lost the mark when Large took it.
    EXPECT_EQ(Rows(d->lstOptionItems), (std::vector<std::string>{"Small (0)", "[Default] Large (1,000)"}));
    EXPECT_EQ(d->EditedLinks()[0].Group.Items[1].SortOrder, 20);
    // The item just added is selected, which is why the edit that follows opens Large without a
    // click in the list.
    EXPECT_TRUE(d->btnDeleteOptionItem->isEnabled());
    // Editing the default and saving it as not default leaves none.
    AnswerItem("Large", "1,500", false);
    Tap(d->btnEditOptionItem);
    // The default mark does not fall back to Small.
    EXPECT_EQ(Rows(d->lstOptionItems), (std::vector<std::string>{"Small (0)", "Large (1,500)"}));
    // Connect the stored group: required with min 2, max at least 1, and its hidden item comes too.
    WhenDialogShows<TfrmOptionGroupSelectDialog>([](TfrmOptionGroupSelectDialog* s) {
      // One entry, Milk: the new group Size lives in the dialog's memory and is not offered for
      // connecting.
      EXPECT_EQ(s->cboGroups->count(), 1);
      s->cboGroups->setCurrentIndex(0);
      Tap(s->OkButton());
    });
    d->miLinkExistingGroupClick();
    ASSERT_EQ(d->EditedLinks().size(), 2u);
    const TMenuOptionGroupLinkInfo& milk = d->EditedLinks()[1];
    EXPECT_EQ(milk.SortOrder, 20);
    EXPECT_TRUE(milk.IsRequired);
    EXPECT_EQ(milk.MinSelect, 2);
    // The stored maximum of 0 is raised to 1 on connecting, while the minimum of 2 is taken as
    // stored.
    EXPECT_EQ(milk.MaxSelect, 1);
    EXPECT_EQ(milk.Group.Items.size(), 2u);
    EXPECT_EQ(Rows(d->lstOptionGroups), (std::vector<std::string>{"Size", "Milk"}));
    // Nothing else to connect.
    d->miLinkExistingGroupClick();
    SaveScreenshot(d, "menu-edit-dialog-options-en");
    // Unlink the last; the first stays selected.
    Tap(d->btnUnlinkOptionGroup);
    // Milk was selected by being connected, so the unlink removes it and not Size.
    EXPECT_EQ(Rows(d->lstOptionGroups), std::vector<std::string>{"Size"});
    Tap(d->OkButton());
  }));
  // Exactly these three warnings may have shown, so the group and item dialogs in between were
  // saved without a refusal.
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please select an option group to edit.",
                                                      "Please select an option item to delete.",
                                                      "No option group is available to connect."}));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].Group.Name, "Size");
  ASSERT_EQ(links[0].Group.Items.size(), 2u);
  EXPECT_EQ(links[0].Group.Items[1].PriceDelta, 1500);
  EXPECT_FALSE(links[0].Group.Items[0].IsDefault || links[0].Group.Items[1].IsDefault);
}

// Here the group is already linked in the database. The list passed in is empty, so the dialog has
// to load the link itself by the menu's id.
TEST_F(MenuOptionSectionTest, UnlinkingTheLastGroupLeavesNothingSelected) {
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, created_at, updated_at) "
       "VALUES ('m-1', :s, 'c-1', 'Latte', 4500, 'x', 'x')",
       {{"s", store_}});
  Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
       "updated_at) VALUES ('l-1', 'm-1', 'g-1', 1, 'x', 'x')");
  // Set before the dialog is built, so its texts come out in Korean. The fixture's SetUp puts
  // English back for the next test.
  SetAppLang(TAppLang::Korean);
  TMenuCatalogItem menu = Tracked();
  std::vector<TMenuOptionGroupLinkInfo> links;
  ASSERT_TRUE(Edit(menu, links, [&](TfrmMenuEditDialog* d) {
    EXPECT_EQ(Rows(d->lstOptionGroups), std::vector<std::string>{"Milk"});
    // The hidden item Soy is listed as well, so it can still be edited here.
    EXPECT_EQ(Rows(d->lstOptionItems), (std::vector<std::string>{"Oat (500)", "Soy (300)"}));
    // A link that is loaded shows its maximum of 0 as stored; it is raised on connecting, not on
    // loading.
    EXPECT_EQ(FromQ(d->lblOptionSummary->text()), "Milk: 필수 · 단일 · 최소:2 / 최대:0");
    SaveScreenshot(d, "menu-edit-dialog-ko");
    Tap(d->btnUnlinkOptionGroup);
    EXPECT_EQ(d->lstOptionGroups->count(), 0);
    // Adding an item needs a selected group, so that button goes off together with the group
    // buttons.
    for (TAppTileButton* b : {d->btnEditOptionGroup, d->btnUnlinkOptionGroup, d->btnAddOptionItem})
      EXPECT_FALSE(b->isEnabled());
    Tap(d->OkButton());
  }));
  // After a save the empty list is the answer: the menu has no groups any more.
  EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace varnel::test
