// The coupon type dialog offscreen as a manager uses it: the keypad's rules,
// the kind switch, every refusal and what a save hands back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "support/CardDialogTest.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCouponDefinitionDialog;

// The tests drive the dialog in two ways. Some run it modally through Run and tap its buttons; the
// others build a TDialog on the stack, call Load and then the key handlers or ReadAndValidate
// directly, so nothing blocks and no button has to close it.
class CouponDefinitionDialogTest : public CardDialogTest {
 protected:
  // The act is registered before Execute because Execute does not return until the dialog closes.
  // For the same reason an act has to end with a tap on Save or Cancel. d goes in as the form's
  // starting values and comes back changed on a save; the result is true for Save and false for
  // Cancel.
  static bool Run(TCouponDefinition& d, bool isEdit, const std::function<void(TDialog*)>& act) {
    WhenModalShows<TDialog>(act);
    return TDialog::Execute(d, isEdit);
  }
  static std::string Text(QLineEdit* e) { return FromQ(e->text()); }
};

TEST_F(CouponDefinitionDialogTest, AddingInAWonStoreReplacesTheSelectedAmountAndSavesAnAmountType) {
  TCouponDefinition d;
  d.valid_days = 30;
  std::string amountShown;
  bool dotVisible = true;
  const bool saved = Run(d, false, [&](TDialog* dlg) {
    // Read before the first key, which overwrites the preset amount.
    amountShown = Text(dlg->edtValue);
    dotVisible = dlg->btnDot->isVisible();
    EXPECT_EQ(dlg->ActiveEdit(), dlg->edtValue);
    EXPECT_EQ(FromQ(dlg->lblTitle->text()), "Add coupon type");
    EXPECT_EQ(Text(dlg->edtName), "Discount coupon");
    EXPECT_TRUE(dlg->chkActive->Checked());
    EXPECT_TRUE(dlg->edtMax->isHidden());
    // The preset is still selected, so the 2 replaces it and the rest append: 2, 25, 250, 2500. If
    // the first key appended instead, the text would start with the preset's 1000.
    Tap(dlg->btnDigits[2]);
    Tap(dlg->btnDigits[5]);
    Tap(dlg->btnDigits[0]);
    Tap(dlg->btnDigits[0]);
    EXPECT_EQ(Text(dlg->edtValue), "2500") << "the first key replaced 1,000";
    SaveScreenshot(dlg, "coupon-definition-add");
    Tap(dlg->btnSave);
  });
  EXPECT_EQ(amountShown, "1,000");
  EXPECT_FALSE(dotVisible) << "a won store shows no decimals";
  ASSERT_TRUE(saved);
  // The name was never typed, so this is the dialog's own preset coming back, while valid_days is
  // the caller's 30 passed through unchanged.
  EXPECT_EQ(d.name, "Discount coupon");
  EXPECT_EQ(d.discount_kind, dkAmount);
  EXPECT_EQ(d.discount_amount_minor, 2500);
  EXPECT_EQ(d.discount_percent, 0);
  EXPECT_EQ(d.max_discount_amount_minor, 0);
  EXPECT_EQ(d.valid_days, 30);
  EXPECT_TRUE(d.is_active);
  EXPECT_EQ(d.store_profile_id, TStoreContextService::GetStoreId());
  EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
}

TEST_F(CouponDefinitionDialogTest, TheKeypadAppendsUpToTwelveCharactersAndDeletesAndClears) {
  TDialog dlg;
  TCouponDefinition d;
  dlg.Load(d, false);
  ASSERT_EQ(dlg.ActiveEdit(), dlg.edtValue);
  // Load leaves the preset amount selected, so this first delete acts on the selection and not on
  // the last character.
  dlg.DeleteKey();
  EXPECT_EQ(Text(dlg.edtValue), "") << "delete on a selected text empties it";
  // The keys run 1 to 9 and then 1 to 6. The first twelve give 123456789123; the last three, 4, 5
  // and 6, meet a full field and are dropped.
  for (int i = 0; i < 15; ++i) dlg.DigitKey((i % 9) + 1);
  EXPECT_EQ(Text(dlg.edtValue), "123456789123") << "12 characters at most";
  dlg.DeleteKey();
  EXPECT_EQ(Text(dlg.edtValue), "12345678912");
  // Text put in by code carries a thousands separator, as a formatted preset would. The 5 goes
  // onto the bare digits: 1,234 becomes 1234 and then 12345.
  dlg.edtValue->setText("1,234");
  dlg.DigitKey(5);
  EXPECT_EQ(Text(dlg.edtValue), "12345") << "separators dropped before appending";
  dlg.DotKey();
  EXPECT_EQ(Text(dlg.edtValue), "12345") << "no decimals in a won store";
  dlg.ClearKey();
  EXPECT_EQ(Text(dlg.edtValue), "");
  // An empty field has nothing left to replace, so the 7 simply becomes the text.
  dlg.DigitKey(7);
  EXPECT_EQ(Text(dlg.edtValue), "7") << "after Clear keys append";
}

TEST_F(CouponDefinitionDialogTest, TheDotWorksOnlyWhereDecimalsAreAllowed) {
  // The store's row is overwritten with a currency of two decimals before the dialog is built, so
  // that Load already finds decimals allowed. The id must be the current store's, or the service
  // would go on reading another row.
  ExecSql("INSERT OR REPLACE INTO store_profiles (store_profile_id, store_name, currency_code, currency_minor_unit, "
          "currency_display_decimals, created_at, updated_at) VALUES ('" + TStoreContextService::GetStoreId() +
          "', 'Cafe One', 'USD', 2, 2, '2025-01-01T00:00:00', '2025-01-01T00:00:00')");
  // Without this guard a store still on won would make the checks below fail for a reason that has
  // nothing to do with the dot key.
  ASSERT_GT(TStoreContextService::GetCurrencyDisplayDecimals(), 0);
  TDialog dlg;
  TCouponDefinition d;
  dlg.Load(d, false);
  EXPECT_FALSE(dlg.btnDot->isHidden());
  EXPECT_TRUE(dlg.AllowDecimal());
  // The dot meets the selected preset, replaces it and puts a 0 in front, so the text never starts
  // with a bare point.
  dlg.DotKey();
  EXPECT_EQ(Text(dlg.edtValue), "0.") << "replace on next key gives 0.";
  // The 5 turns 0. into 0.5, and the second dot finds one already there and changes nothing.
  dlg.DigitKey(5);
  dlg.DotKey();
  EXPECT_EQ(Text(dlg.edtValue), "0.5") << "one dot only";
  // Decimals depend on the kind as well as on the currency: the store still allows two, yet the
  // rate does not.
  dlg.SetDiscountKind(dkPercent);
  EXPECT_FALSE(dlg.AllowDecimal()) << "a percent is whole";
  EXPECT_FALSE(dlg.btnDot->isEnabled());
}

TEST_F(CouponDefinitionDialogTest, SwitchingKindsShowsTheCapAndASavedPercentTypeKeepsIt) {
  TCouponDefinition d;
  bool capShown = false, capHiddenAgain = false;
  const bool saved = Run(d, false, [&](TDialog* dlg) {
    // Percent, amount and percent again: the cap field has to appear, go away and come back, and
    // the label has to follow. The two flags record what was seen along the way.
    Tap(dlg->btnPercentOff);
    capShown = dlg->edtMax->isVisible();
    EXPECT_EQ(FromQ(dlg->lblValue->text()), "Discount rate (%)");
    Tap(dlg->btnAmountOff);
    capHiddenAgain = dlg->edtMax->isHidden();
    Tap(dlg->btnPercentOff);
    // After the switch the first key replaces whatever the value field shows, so 1 and 5 give
    // exactly 15.
    Tap(dlg->btnDigits[1]);
    Tap(dlg->btnDigits[5]);
    // The cap is given with its separator and must be read as 3000, which in won is also the
    // amount in minor units.
    dlg->edtMax->setText("3,000");
    SaveScreenshot(dlg, "coupon-definition-percent");
    Tap(dlg->btnSave);
  });
  EXPECT_TRUE(capShown);
  EXPECT_TRUE(capHiddenAgain);
  ASSERT_TRUE(saved);
  EXPECT_EQ(d.discount_kind, dkPercent);
  EXPECT_EQ(d.discount_percent, 15);
  // The amount kind was chosen for a moment, but a percent type is saved with no amount: just the
  // fields of the final kind are filled.
  EXPECT_EQ(d.discount_amount_minor, 0);
  EXPECT_EQ(d.max_discount_amount_minor, 3000);
}

TEST_F(CouponDefinitionDialogTest, EveryBadFieldIsNamedAndGetsTheKeypad) {
  // A money refusal goes on with what a money field takes.
  const std::string rule = "\n" + MoneyEntryRuleText();
  // Change spoils one field of a freshly loaded form, Message is the full text expected, and Field
  // finds the edit that should then receive the keypad. Field takes the dialog as an argument
  // because a new one is built for every case.
  struct TCase {
    const char* Name;
    std::function<void(TDialog&)> Change;
    std::string Message;
    std::function<QLineEdit*(TDialog&)> Field;  // nullptr: the name (no keypad target)
  };
  const TCase cases[] = {
      {"blank name", [](TDialog& d) { d.edtName->setText("   "); }, "Enter the coupon name.", nullptr},
      {"percent 101",
       [](TDialog& d) {
         // 101 here and 0 in the next case are the nearest whole numbers outside the range of 1 to
         // 100.
         d.SetDiscountKind(dkPercent);
         d.edtValue->setText("101");
       },
       "Enter a discount rate between 1 and 100.", [](TDialog& d) { return d.edtValue; }},
      {"percent 0",
       [](TDialog& d) {
         d.SetDiscountKind(dkPercent);
         d.edtValue->setText("0");
       },
       "Enter a discount rate between 1 and 100.", [](TDialog& d) { return d.edtValue; }},
      {"empty cap",
       [](TDialog& d) {
         // The rate is a valid 100, so the refusal can come from the cap alone. An empty cap is
         // refused and not read as 0.
         d.SetDiscountKind(dkPercent);
         d.edtValue->setText("100");
         d.edtMax->setText("");
       },
       "Check the maximum discount amount." + rule, [](TDialog& d) { return d.edtMax; }},
      {"amount 0", [](TDialog& d) { d.edtValue->setText("0"); }, "Check the discount amount." + rule,
       [](TDialog& d) { return d.edtValue; }},
      {"minimum text", [](TDialog& d) { d.edtMin->setText("abc"); }, "Check the minimum order amount." + rule,
       [](TDialog& d) { return d.edtMin; }},
      // The store's won has no decimals: once read as 15 and 1000.
      {"minimum with a point", [](TDialog& d) { d.edtMin->setText("1.5"); }, "Check the minimum order amount." + rule,
       [](TDialog& d) { return d.edtMin; }},
      {"amount with letters", [](TDialog& d) { d.edtValue->setText("1USD000"); }, "Check the discount amount." + rule,
       [](TDialog& d) { return d.edtValue; }},
      {"no valid days", [](TDialog& d) { d.edtValidDays->setText("0"); }, "Valid days must be at least 1.",
       [](TDialog& d) { return d.edtValidDays; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new dialog for every case keeps one case's bad text out of the next.
    TDialog dlg;
    TCouponDefinition d;
    dlg.Load(d, false);
    c.Change(dlg);
    // The list of shown boxes grows over the whole loop, so the count is taken anew; exactly one
    // more means that a single message was shown.
    const size_t before = boxes_->Shown.size();
    TCouponDefinition out;
    EXPECT_FALSE(dlg.ReadAndValidate(out));
    ASSERT_EQ(boxes_->Shown.size(), before + 1);
    EXPECT_EQ(LastMessage(), c.Message);
    // An empty Field expects no active edit at all: after a blank name the keypad must not go on
    // typing into a number field.
    EXPECT_EQ(dlg.ActiveEdit(), c.Field ? c.Field(dlg) : nullptr);
  }
  // 100 % is fine.
  TDialog dlg;
  // The upper end of the range is accepted. It also shows that the name, minimum, cap and valid
  // days which Load fills in for an empty definition pass the checks by themselves.
  TCouponDefinition d;
  dlg.Load(d, false);
  dlg.SetDiscountKind(dkPercent);
  dlg.edtValue->setText("100");
  EXPECT_TRUE(dlg.ReadAndValidate(d));
  EXPECT_EQ(d.discount_percent, 100);
}

TEST_F(CouponDefinitionDialogTest, AMoneyRefusalReadsWhollyInTheScreensLanguage) {
  // The sentence and the money rule are looked up one by one: a sentence
  // with the rule stuck to it is in no dictionary and stayed English.
  SetAppLang(TAppLang::Japanese);
  const std::string rule = MoneyEntryRuleText();
  // The expected messages below are built from this rule. If it had stayed English they would
  // contain the same English text and still match, so the translation is checked first.
  ASSERT_EQ(rule.find("Enter the amount"), std::string::npos) << rule;
  TDialog dlg;
  TCouponDefinition d;
  dlg.Load(d, false);
  dlg.edtValue->setText("0");
  TCouponDefinition out;
  EXPECT_FALSE(dlg.ReadAndValidate(out));
  EXPECT_EQ(LastMessage(), "割引額を確認してください。\n" + rule);
  // With the amount put right, the same dialog gets past that check and is stopped by the minimum.
  dlg.edtValue->setText("1000");
  dlg.edtMin->setText("abc");
  EXPECT_FALSE(dlg.ReadAndValidate(out));
  EXPECT_EQ(LastMessage(), "最低注文金額を確認してください。\n" + rule);
}

TEST_F(CouponDefinitionDialogTest, EditingAnInactiveTypeOpensUncheckedAndKeepsItsId) {
  TCouponDefinition d;
  // An id set by the caller must survive the edit, since it is what ties the saved values to the
  // existing type.
  d.definition_id = "def-7";
  d.name = "Old regulars";
  d.discount_kind = dkPercent;
  d.discount_percent = 20;
  d.max_discount_amount_minor = 5000;
  d.min_order_amount_minor = 10000;
  d.valid_days = 14;
  d.is_active = false;
  // Set before the dialog is built, so its title comes up in Korean.
  SetAppLang(TAppLang::Korean);
  const bool saved = Run(d, true, [&](TDialog* dlg) {
    EXPECT_FALSE(dlg->chkActive->Checked());
    EXPECT_EQ(FromQ(dlg->lblTitle->text()), "쿠폰 종류 수정");
    EXPECT_EQ(Text(dlg->edtValue), "20");
    EXPECT_EQ(Text(dlg->edtMax), "5,000");
    EXPECT_EQ(Text(dlg->edtMin), "10,000");
    EXPECT_EQ(Text(dlg->edtValidDays), "14");
    EXPECT_EQ(dlg->edtName->maxLength(), 80);
    // One tap turns the inactive type active; the save below has to carry that back.
    Tap(dlg->chkActive);
    EXPECT_TRUE(dlg->chkActive->Checked());
    SaveScreenshot(dlg, "coupon-definition-edit-ko");
    Tap(dlg->btnSave);
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(d.definition_id, "def-7");
  EXPECT_TRUE(d.is_active);
  EXPECT_EQ(d.valid_days, 14);

  // Cancel hands nothing back.
  TCouponDefinition untouched = d;
  EXPECT_FALSE(Run(untouched, true, [](TDialog* dlg) {
    // The new name lives in the dialog's field alone. Cancel leaves the caller's definition with
    // the name it came with.
    dlg->edtName->setText("Changed");
    Tap(dlg->btnCancel);
  }));
  EXPECT_EQ(untouched.name, d.name);
}

}  // namespace
}  // namespace varnel::test
