// The category and option dialogs offscreen, keys typed into their fields:
// each refusal with its message and focus, and what Save writes back.
#include <QComboBox>

#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionGroupSelectDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "i18n/MoneyFormat.h"
#include "support/NameRuleTexts.h"

namespace varnel::test {
namespace {

using CategoryOptionDialogsTest = MenuDialogTest;


// Opens the dialog on a tax-exempt category once per case, with one bad field at a time so that a
// single rule can refuse it. A name of spaces counts as missing, while an invisible character
// counts as a bad name and gets the other message. The long name has 86 characters, over the limit
// of 80 that the rule's text gives. The last case passes and shows the write-back.
TEST_F(CategoryOptionDialogsTest, CategoryRefusesBadFieldsAndWritesTheTaxTreatment) {
  const struct {
    const char* Name;
    const char* Sort;
    const char* Message;  // empty: saved
    const char* Focus;
  } cases[] = {
      {"  ", "10", "Please enter a category name.", "edtName"},
      {"This category name is longer than any product card or receipt line can show it, by far",
       "10", kNameRule, "edtName"},
      {"\u3164", "10", kNameRule, "edtName"},  // a Hangul filler: blank on the card
      {"Dri\u00ADnks", "10", kNameRule, "edtName"},
      {"Drinks", "5a", "Please enter a valid sort order.", "edtSortOrder"},
      {"Drinks", "", "Please enter a valid sort order.", "edtSortOrder"},
      {" Drinks ", "-5", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "|" + c.Sort);
    TMenuCategoryInfo category;
    category.CategoryId = "c-1";
    category.CategoryCode = "DRK";
    // Starts with its own tax treatment, so choosing Store Default has something to clear and a
    // refusal has something to keep.
    category.HasDefaultTaxTreatment = true;
    category.DefaultTaxTreatment = TTaxTreatment::ttExempt;
    std::string focus, caption, taxShown;
    // A new dialog for each case keeps typed text and focus from reaching the next one.
    TfrmCategoryEditDialog dialog(nullptr);
    const bool saved = Run<TfrmCategoryEditDialog>(
        [&](TfrmCategoryEditDialog* d) {
          // Read before typing, to show what the dialog made of the record. This one has an id and
          // is captioned as an edit; the next test passes none and gets the caption for adding.
          caption = FromQ(d->Caption());
          taxShown = FromQ(d->cboTaxTreatment->currentText());
          Type(d->edtName, c.Name);
          Type(d->edtSortOrder, c.Sort);
          d->cboTaxTreatment->setCurrentIndex(0);  // Store Default
          d->chkActive->setChecked(false);
          Tap(d->OkButton());
          // Taken inside the callback, while the dialog still has a focus to ask for. After a
          // refusal it must be on the field at fault.
          if (d->focusWidget()) focus = FromQ(d->focusWidget()->objectName());
          if (*c.Message == 0) SaveScreenshot(d, "menu-category-dialog-en");
        },
        [&] { return dialog.Execute(category); });
    EXPECT_EQ(caption, "Edit Category");
    EXPECT_EQ(taxShown, "Tax Exempt");
    if (*c.Message) {
      EXPECT_FALSE(saved);
      // Comparing the whole list also proves that one refusal gives one message and that checking
      // stops there.
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Message});
      EXPECT_EQ(focus, c.Focus);
      EXPECT_TRUE(category.HasDefaultTaxTreatment) << "a refused dialog leaves the record";
    } else {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(TakeMessages().empty());
      // " Drinks " is stored without its spaces.
      EXPECT_EQ(category.Name, "Drinks");
      // A category's sort order may be negative, so a check for digits alone would be too strict.
      EXPECT_EQ(category.SortOrder, -5);
      EXPECT_FALSE(category.IsActive);
      EXPECT_FALSE(category.HasDefaultTaxTreatment);
      // The id and the code are not edited here and must come through the write-back unchanged, or
      // the save would miss its record.
      EXPECT_EQ(category.CategoryId, "c-1");
      EXPECT_EQ(category.CategoryCode, "DRK");
    }
  }
}

// Follows one dialog through a refusal, a correction and a save, then cancels a second one on the
// same record.
TEST_F(CategoryOptionDialogsTest, ANewCategoryInKorean) {
  SetAppLang(TAppLang::Korean);
  TMenuCategoryInfo category;
  category.Name = "";
  category.SortOrder = 10;
  std::string caption;
  TfrmCategoryEditDialog dialog(nullptr);
  const bool saved = Run<TfrmCategoryEditDialog>(
      [&](TfrmCategoryEditDialog* d) {
        caption = FromQ(d->Caption());
        // A category without its own tax treatment shows the store default, the entry at index 0.
        EXPECT_EQ(FromQ(d->cboTaxTreatment->currentText()), "매장 기본");
        EXPECT_TRUE(d->chkActive->isChecked());
        // A Hangul filler typed alone looks like a name and shows as nothing.
        Type(d->edtName, "\u3164");
        Tap(d->OkButton());
        // Fatal, because the next lines read the first box and there must be one.
        ASSERT_EQ(boxes_->Shown.size(), 1u);
        EXPECT_EQ(boxes_->Shown[0].Caption, "알림");
        EXPECT_EQ(boxes_->Shown[0].Text,
                  "이름은 80자 이내로, 보이는 글자나 기호로 입력해 주세요. 보이지 않는 문자, 제어 문자, 사용자 "
                  "정의 문자는 쓸 수 없고, 한 글자에 부호를 많이 겹쳐 쓸 수도 없습니다.");
        boxes_->Shown.clear();
        // The refused dialog is still open, so the name is corrected in place rather than in a new
        // run.
        Type(d->edtName, "디저트");
        // Index 1 is Taxable, as the saved treatment below shows; choosing it must also set the
        // flag that says the category has its own.
        d->cboTaxTreatment->setCurrentIndex(1);
        SaveScreenshot(d, "menu-category-dialog-ko");
        Tap(d->OkButton());
      },
      [&] { return dialog.Execute(category); });
  EXPECT_EQ(caption, "분류 추가");
  ASSERT_TRUE(saved);
  EXPECT_EQ(category.Name, "디저트");
  EXPECT_TRUE(category.HasDefaultTaxTreatment);
  EXPECT_EQ(category.DefaultTaxTreatment, TTaxTreatment::ttTaxable);

  // Cancel keeps the record.
  TMenuCategoryInfo untouched = category;
  // Typing without OK must change nothing, so the name is compared with a copy taken before the
  // dialog opened.
  TfrmCategoryEditDialog again(nullptr);
  EXPECT_FALSE(Run<TfrmCategoryEditDialog>([](TfrmCategoryEditDialog* d) { Type(d->edtName, "X"); },
                                           [&] { return again.Execute(category); }));
  EXPECT_EQ(category.Name, untouched.Name);
}

// Runs the group dialog through its rules for name, mode, minimum, maximum, their relation and
// sort order. The minimum may be 0 but the maximum must be at least 1. A minimum of 2 with a
// maximum of 1 passes both single checks and fails only when they are compared. The two accepted
// cases differ in mode alone, and a maximum of 3 is stored in both.
TEST_F(CategoryOptionDialogsTest, OptionGroupRulesAreCheckedInOrder) {
  const struct {
    const char* Name;
    int Mode;
    const char* Min;
    const char* Max;
    const char* Sort;
    const char* Message;
    const char* Focus;
  } cases[] = {
      {"", 0, "1", "1", "10", "Please enter an option group name.", "edtName"},
      {"This option group name is longer than any option row or receipt line can show it, by far", 0, "1", "1",
       "10", kNameRule, "edtName"},
      {"\u3164", 0, "1", "1", "10", kNameRule, "edtName"},
      {"Si\u00ADze", 0, "1", "1", "10", kNameRule, "edtName"},
      {"Size", -1, "1", "1", "10", "Please choose a selection mode before saving.", "cboSelectionType"},
      {"Size", 0, "x", "1", "10", "Please enter a valid minimum selection count.", "edtMinSelect"},
      {"Size", 0, "-1", "1", "10", "Please enter a valid minimum selection count.", "edtMinSelect"},
      {"Size", 0, "0", "0", "10", "Please enter a valid maximum selection count.", "edtMaxSelect"},
      {"Size", 0, "2", "1", "10", "Minimum selections cannot exceed maximum selections.", "edtMinSelect"},
      {"Size", 0, "0", "1", "1.5", "Please enter a valid sort order.", "edtSortOrder"},
      {"Size", 0, "0", "3", "20", "", ""},
      {"Size", 1, "0", "3", "20", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "|" + c.Min + "|" + c.Max + "|" + c.Sort);
    TMenuOptionGroupLinkInfo link;
    link.MenuOptionGroupId = "l-1";
    link.OptionGroupId = "g-1";
    // The link starts out required with limits 1 and 1, all different from what the accepted cases
    // enter, so an unwritten field is noticed.
    link.IsRequired = true;
    link.MinSelect = 1;
    link.MaxSelect = 1;
    link.SortOrder = 10;
    link.Group.OptionGroupId = "g-1";
    link.Group.Name = "Old";
    std::string focus;
    TfrmOptionGroupEditDialog dialog(nullptr);
    const bool saved = Run<TfrmOptionGroupEditDialog>(
        [&](TfrmOptionGroupEditDialog* d) {
          // Confirms that the dialog loaded the link before the typing below replaces its values.
          EXPECT_EQ(FromQ(d->edtName->text()), "Old");
          EXPECT_TRUE(d->chkRequired->isChecked());
          Type(d->edtName, c.Name);
          // An index of -1 leaves the combo box without a choice, which is how the missing mode is
          // made.
          d->cboSelectionType->setCurrentIndex(c.Mode);
          d->chkRequired->setChecked(false);
          Type(d->edtMinSelect, c.Min);
          Type(d->edtMaxSelect, c.Max);
          Type(d->edtSortOrder, c.Sort);
          Tap(d->OkButton());
          if (d->focusWidget()) focus = FromQ(d->focusWidget()->objectName());
          if (*c.Message == 0 && c.Mode == 1) SaveScreenshot(d, "menu-option-group-dialog-en");
        },
        [&] { return dialog.Execute(link); });
    if (*c.Message) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Message});
      EXPECT_EQ(focus, c.Focus);
      // A refusal must leave the record alone, including the group nested in the link.
      EXPECT_EQ(link.Group.Name, "Old");
      continue;
    }
    // Fatal: without a save, each check below would fail for the same reason.
    ASSERT_TRUE(saved);
    EXPECT_EQ(link.Group.Name, "Size");
    // Index 0 of the combo box is the single mode and index 1 the multiple one.
    EXPECT_EQ(link.Group.SelectionType,
              c.Mode == 1 ? TOptionSelectionType::ostMultiple : TOptionSelectionType::ostSingle);
    // All three overrides are stored, and the group takes the same rules.
    EXPECT_TRUE(link.HasRequiredOverride && link.HasMinSelectOverride && link.HasMaxSelectOverride);
    EXPECT_FALSE(link.IsRequired);
    EXPECT_EQ(link.MinSelect, 0);
    EXPECT_EQ(link.MaxSelect, 3);
    EXPECT_EQ(link.SortOrder, 20);
    // Both copies are checked, since the values are kept on the link and again on its group and
    // must not drift apart.
    EXPECT_EQ(link.Group.MinSelectCount, 0);
    EXPECT_EQ(link.Group.MaxSelectCount, 3);
    EXPECT_EQ(link.Group.SortOrder, 20);
    EXPECT_TRUE(link.Group.IsActive);
    // The keys of the link and of the group stay, so the save changes the existing records instead
    // of making new ones.
    EXPECT_EQ(link.MenuOptionGroupId, "l-1");
    EXPECT_EQ(link.Group.OptionGroupId, "g-1");
  }
}

// Concentrates on the price field: which spellings are read as whole amounts, and where the upper
// limit lies. It also checks that the default mark is dropped where it is not allowed.
TEST_F(CategoryOptionDialogsTest, OptionItemPriceAndDefault) {
  // One text serves each refused price, whether it is negative, not a number, wrongly grouped or
  // too large.
  const std::string price =
      "Enter additional price as a number greater than or equal to 0.\nEnter the amount in digits only; \",\" may "
      "separate thousands, no decimal point. At most 2,147,483,647.";
  // A comma is accepted only between groups of three digits: "1,000" gives 1000, but "1,5" is
  // refused and not read as 15. The limit is tried from both sides, with 2,147,483,647 saved and
  // 2,147,483,648 refused.
  const struct {
    const char* Name;
    const char* Price;
    const char* Sort;
    bool AllowDefault;
    std::string Message;
    const char* Focus;
    // Compared only for accepted cases; the 0 in refused ones is a filler.
    int64_t Saved;
  } cases[] = {
      {" ", "0", "10", true, "Please enter an option item name.", "edtName", 0},
      {"This option item name is longer than any option row or receipt line can show it, by far", "0", "10", true,
       kNameRule, "edtName", 0},
      {"\u3164", "0", "10", true, kNameRule, "edtName", 0},
      {"Sh\u00ADot", "0", "10", true, kNameRule, "edtName", 0},
      {"Shot", "-100", "10", true, price, "edtPriceDelta", 0},
      {"Shot", "abc", "10", true, price, "edtPriceDelta", 0},
      {"Shot", "1.5", "10", true, price, "edtPriceDelta", 0},  // no decimals in won; once read as 15
      {"Shot", "1,5", "10", true, price, "edtPriceDelta", 0},
      {"Shot", "1,000,000,000,000,001", "10", true, price, "edtPriceDelta", 0},
      {"Shot", "500", "x", true, "Please enter a valid sort order.", "edtSortOrder", 0},
      {"Shot", "1,000", "30", true, "", "", 1000},
      // A catalog price is 32 bits, though the column holds more.
      {"Shot", "3000000000", "30", true, price, "edtPriceDelta", 0},
      {"Shot", "2,147,483,648", "30", true, price, "edtPriceDelta", 0},
      {"Shot", "2,147,483,647", "30", true, "", "", 2147483647},
      {"Shot", "500", "30", false, "", "", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "|" + c.Price);
    TOptionItemInfo item;
    item.OptionItemId = "i-1";
    item.Name = "Old";
    // Shown as "2,500", so the field must accept its own format when the text is left as it is.
    item.PriceDelta = 2500;
    item.IsDefault = false;
    item.IsHidden = true;
    std::string focus, priceShown;
    bool defaultEnabled = false;
    TfrmOptionItemEditDialog dialog(nullptr);
    const bool saved = Run<TfrmOptionItemEditDialog>(
        [&](TfrmOptionItemEditDialog* d) {
          priceShown = FromQ(d->edtPriceDelta->text());
          defaultEnabled = d->chkDefault->isEnabled();
          Type(d->edtName, c.Name);
          Type(d->edtPriceDelta, c.Price);
          Type(d->edtSortOrder, c.Sort);
          // setChecked works on a disabled box too, so with AllowDefault false the box ends up
          // ticked. The item must still be saved as not default, which means the dialog cannot
          // rely on the tick alone.
          d->chkDefault->setChecked(true);
          Tap(d->OkButton());
          if (d->focusWidget()) focus = FromQ(d->focusWidget()->objectName());
          if (c.Message.empty() && c.AllowDefault) SaveScreenshot(d, "menu-option-item-dialog-en");
        },
        [&] { return dialog.Execute(item, c.AllowDefault); });
    EXPECT_EQ(priceShown, "2,500");
    EXPECT_EQ(defaultEnabled, c.AllowDefault);
    if (!c.Message.empty()) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Message});
      EXPECT_EQ(focus, c.Focus);
      continue;
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(item.PriceDelta, c.Saved);
    // The accepted cases all enter 30, so one fixed value is enough here.
    EXPECT_EQ(item.SortOrder, 30);
    EXPECT_EQ(item.IsDefault, c.AllowDefault) << "a multiple-selection item is never default";
    // Set before the dialog opened and not touched by the test, so a save that rebuilt the item
    // from the fields would lose it.
    EXPECT_TRUE(item.IsHidden);
    EXPECT_EQ(item.OptionItemId, "i-1");
  }
}

// Taps OK first without and then with a choice in the same run, then leaves a second dialog
// without choosing.
TEST_F(CategoryOptionDialogsTest, SelectDialogNeedsAChoice) {
  std::vector<TOptionGroupInfo> groups(2);
  groups[0].OptionGroupId = "g-1";
  groups[0].Name = "Size";
  groups[1].OptionGroupId = "g-2";
  groups[1].Name = "Milk";
  // Three items on the second group alone let the size check at the end show that the whole group
  // is handed out, not just its id.
  groups[1].Items.resize(3);
  TOptionGroupInfo chosen;
  TfrmOptionGroupSelectDialog dialog(nullptr, groups);
  std::string okCaption;
  const bool saved = Run<TfrmOptionGroupSelectDialog>(
      [&](TfrmOptionGroupSelectDialog* d) {
        okCaption = FromQ(d->OkButton()->Caption());
        EXPECT_EQ(d->cboGroups->count(), 2);
        // Nothing is chosen beforehand, so OK cannot connect the first group by accident.
        EXPECT_EQ(d->cboGroups->currentIndex(), -1);
        Tap(d->OkButton());
        EXPECT_TRUE(d->isVisible()) << "OK without a choice keeps the dialog open";
        // The focus goes to the list the user has to choose from.
        EXPECT_EQ(FromQ(d->focusWidget()->objectName()), "cboGroups");
        d->cboGroups->setCurrentIndex(1);
        SaveScreenshot(d, "menu-option-group-select-en");
        Tap(d->OkButton());
      },
      [&] { return dialog.Execute(chosen); });
  EXPECT_EQ(okCaption, "Connect");
  // Two taps on OK but one message: the second one, with a choice made, raised none.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please select an option group to connect."});
  ASSERT_TRUE(saved);
  EXPECT_EQ(chosen.OptionGroupId, "g-2");
  EXPECT_EQ(chosen.Items.size(), 3u);

  TfrmOptionGroupSelectDialog again(nullptr, groups);
  TOptionGroupInfo none;
  EXPECT_FALSE(Run<TfrmOptionGroupSelectDialog>([](TfrmOptionGroupSelectDialog*) {},
                                                [&] { return again.Execute(none); }));
  // Without OK the caller's group must stay empty, so an id in it can be taken as a choice.
  EXPECT_TRUE(none.OptionGroupId.empty());
}

}  // namespace
}  // namespace varnel::test
