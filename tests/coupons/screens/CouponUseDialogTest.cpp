// The coupon use dialog offscreen as a cashier uses it: typed on a keyboard,
// tapped on its keypad, read by a hand scanner that types the code and Enter
// at once; blanks, cancel, the layout and the three looks in both languages.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

#include "coupons/CouponTypes.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "i18n/AppLanguage.h"
#include "support/CardDialogTest.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCouponUseDialog;

// The dialog is modal, so every test hands its steps over beforehand and judges the outcome from
// variables the act captured, once Execute has returned.
class CouponUseDialogTest : public CardDialogTest {
 protected:
  // Runs the dialog through Execute with the act on it.
  static bool Run(const std::function<void(TDialog*)>& act, std::string& code) {
    // The act is registered first because Execute returns only after the dialog has closed. For
    // the same reason each act ends with Apply, Enter or Cancel.
    WhenModalShows<TDialog>(act);
    return TDialog::Execute(code);
  }
  static std::string Text(TDialog* d) { return FromQ(d->CodeEdit()->text()); }
  // The keypad's key for one symbol of the coupon alphabet.
  static TAppTileButton* Key(TDialog* d, char symbol) {
    // A key's index is its symbol's position in the alphabet, so callers must pass a symbol that
    // the alphabet holds; find gives no usable index for another one.
    const std::string alphabet = CouponCodeAlphabet;
    return d->Keypad()->LetterKey(static_cast<int>(alphabet.find(symbol)));
  }
};

TEST_F(CouponUseDialogTest, KeyboardLettersTurnUpperCaseAndANinthIsRefused) {
  std::string code;
  std::string shown;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        QTest::keyClicks(d->CodeEdit(), "ab12cd34x");
        // Read before Apply, so the upper case and the dropped ninth character are proved for the
        // field itself and not for the code handed back.
        shown = Text(d);
        Tap(d->ApplyButton());
      },
      code));
  EXPECT_EQ(shown, "AB12CD34");
  EXPECT_EQ(code, "AB12CD34");
}

TEST_F(CouponUseDialogTest, AScannerBurstEndedByEnterAppliesTheCode) {
  std::string code;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        // What a keyboard-wedge scanner sends: every key at once, then Enter.
        QTest::keyClicks(d->CodeEdit(), "zx9k2m4q", Qt::NoModifier, 0);
        // Enter in the field has to do the work of the Apply button, as nothing else in this act
        // closes the dialog.
        QTest::keyClick(d->CodeEdit(), Qt::Key_Return);
      },
      code));
  EXPECT_EQ(code, "ZX9K2M4Q");
}

TEST_F(CouponUseDialogTest, TheKeypadHoldsExactlyTheCouponAlphabetAndTypesIntoTheField) {
  std::string code;
  std::string afterFirstKey, afterDelete, afterClear;
  bool alphabetMatches = true;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        const std::string alphabet = CouponCodeAlphabet;
        ASSERT_TRUE(d->Keypad()->LettersBuilt());
        for (int i = 0; i < 32; ++i)
          alphabetMatches &= FromQ(d->Keypad()->LetterKey(i)->Caption()) == alphabet.substr(i, 1);
        // The old text is set by code, not typed, so the first tap shows whether the keypad starts
        // in its replacing state.
        d->CodeEdit()->setText("OLD");
        Tap(Key(d, 'K'));
        afterFirstKey = Text(d);  // replace on next key: the old text goes
        for (char c : std::string("7PQ2"))
          Tap(Key(d, c));
        // By now the field holds K7PQ2: K replaced the old text and the next four taps were
        // appended. Delete takes off the last symbol only, while Clear empties the field.
        Tap(d->Keypad()->DeleteKey());
        afterDelete = Text(d);
        Tap(d->Keypad()->ClearKey());
        afterClear = Text(d);
        for (char c : std::string("H3N8W5Y0Z")) Tap(Key(d, c));  // nine taps, eight fit
        Tap(d->ApplyButton());
      },
      code));
  EXPECT_TRUE(alphabetMatches);
  EXPECT_EQ(afterFirstKey, "K");
  EXPECT_EQ(afterDelete, "K7PQ");
  EXPECT_EQ(afterClear, "");
  EXPECT_EQ(code, "H3N8W5Y0");
}

TEST_F(CouponUseDialogTest, BlanksAreRefusedCancelReturnsNothingAndACodeComesBackTrimmed) {
  // The old value shows that a cancelled dialog empties the caller's string instead of leaving it
  // alone.
  std::string code = "stale";
  int resultAfterBlanks = -1;
  EXPECT_FALSE(Run(
      [&](TDialog* d) {
        d->CodeEdit()->setText("   ");
        Tap(d->ApplyButton());
        // Events run before the result is read, so that a close still waiting in the queue would
        // not be missed.
        Pump();
        resultAfterBlanks = d->ModalResult();
        // After the refusal the next keypad tap replaces the blanks, so the cashier need not
        // delete them first.
        EXPECT_TRUE(d->Keypad()->ReplaceOnNextKey());
        Tap(d->CancelButton());
      },
      code));
  EXPECT_EQ(LastMessage(), "Enter a coupon code.");
  EXPECT_EQ(resultAfterBlanks, mrNone) << "the dialog stays open";
  EXPECT_EQ(code, "");

  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        // Blanks at both ends go and the letters turn upper case even when the text did not come
        // from key presses. Six symbols are accepted although a full field holds eight.
        d->CodeEdit()->setText(" ab12cd ");
        Tap(d->ApplyButton());
      },
      code));
  EXPECT_EQ(code, "AB12CD") << "the dialog does not check the format";
}

TEST_F(CouponUseDialogTest, LayoutFollowsTheCompactKeypadInEveryLookAndLanguage) {
  // The expected geometry is worked out from the keypad's size. The keypad starts 16 below the
  // field (132 + 40 + 16 = 188) and the buttons 16 below the keypad. The two buttons share the
  // width with a gap of 12: for a w of 400 each is 194 wide, Cancel starts at 24 and Apply at 230,
  // and both sides keep a margin of 24.
  const TAppKeypadMetrics m = CompactKeypadMetrics();
  const int w = KeypadAlphaWidth(m);
  const int y = 188 + KeypadAlphaHeight(m) + 16;
  for (const TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
      SetUiTheme(theme, false);
      // Built after the language and the theme are set, and anew for each of the six combinations,
      // so no text or look carries over from the one before.
      TDialog d;
      d.show();
      Pump();
      EXPECT_EQ(d.width(), w + 48);
      EXPECT_EQ(d.height(), y + 68);
      EXPECT_EQ(d.CodeEdit()->geometry(), QRect(24, 132, w, 40));
      EXPECT_EQ(d.CancelButton()->geometry(), QRect(24, y, (w - 12) / 2, 48));
      EXPECT_EQ(d.ApplyButton()->geometry(), QRect((w - 12) / 2 + 36, y, (w - 12) / 2, 48));
      EXPECT_EQ(d.Keypad()->LetterKey(0)->geometry().topLeft(), QPoint(24, 188));
      EXPECT_EQ(FromQ(d.TitleLabel()->text()), lang == TAppLang::English ? "Use coupon" : "쿠폰 사용");
      QTest::keyClicks(d.CodeEdit(), "tw3nty22");
      Pump();
      SaveScreenshot(&d, "coupon-use-dialog-" + UiThemeToText(theme) + (lang == TAppLang::English ? "-en" : "-ko"));
    }
  }
}

}  // namespace
}  // namespace varnel::test
