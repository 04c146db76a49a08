// The touch input dialog: its geometry at two DPIs, the number pad's rules,
// the physical-keyboard filter, Enter and Escape, and its themed looks.
#include <gtest/gtest.h>

#include <QTest>

#include "support/UiTestSupport.h"
#include "i18n/AppLanguage.h"
#include "ui/AppTheme.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Drives the touch input dialog both as a bare, built form whose geometry and colours are read
// directly, and as a running modal dialog that is tapped and typed into. Run hands the script to
// WhenModalShows and then enters Execute, so the script works on the open dialog and has to end by
// closing it. The caller's QString goes in as the opening text and is compared afterwards, which
// shows whether the way of closing wrote the edit's text back. TapKeys presses the dialog's own
// pad, while QTest key events reach the edit as a physical keyboard would.
class TouchInputTest : public test::UiTest {
 protected:
  void TearDown() override {
    FreeUiAssets();
    UiTest::TearDown();
  }
  // Opens the dialog, lets act drive it, and returns what Execute returned.
  static bool Run(QString& value, bool numeric, std::function<void(TfrmTouchInputDialog*)> act) {
    // The script must be registered first: Execute returns only after the dialog has closed, so
    // nothing placed after it could operate the open dialog.
    test::WhenModalShows<TfrmTouchInputDialog>(std::move(act));
    return TfrmTouchInputDialog::Execute(QString::fromUtf8("받은 금액"), QString::fromUtf8("현금으로 받은 금액을 입력하세요."),
                                         value, numeric);
  }
  // Each character is looked up as a pad key of its own, so "05" means two taps, 0 and then 5. A
  // character without a key on the pad cannot be used here.
  static void TapKeys(TfrmTouchInputDialog* d, const QString& keys) {
    for (QChar ch : keys) test::Tap(d->PadKey(QString(ch)));
  }
};

// The numbers hang together: 420 less two margins of 24 leaves 372 for labels, edit and pad. Three
// columns with gaps of 8 give (372 - 16) / 3 = 118 after rounding down, a step of 126 and so x =
// 252 for the third column. Four rows of 52 with three gaps of 8 make the pad's height of 232.
TEST_F(TouchInputTest, NumericLayoutAt96And120Dpi) {
  TfrmTouchInputDialog d;
  d.BuildDialog("t", "p", "", true);
  EXPECT_EQ(d.size(), QSize(420, 470));
  EXPECT_EQ(d.Card()->geometry(), QRect(0, 0, 420, 470));
  EXPECT_EQ(d.Card()->CornerRadius(), 0);
  EXPECT_EQ(d.TitleLabel()->geometry(), QRect(24, 20, 372, 30));
  EXPECT_EQ(d.PromptLabel()->geometry(), QRect(24, 54, 372, 36));
  EXPECT_EQ(d.Edit()->geometry(), QRect(24, 96, 372, 42));
  EXPECT_EQ(d.KeypadPanel()->geometry(), QRect(24, 152, 372, 232));
  EXPECT_EQ(d.PadKey("1")->geometry(), QRect(0, 0, 118, 52));
  EXPECT_EQ(d.PadKey("9")->geometry(), QRect(252, 120, 118, 52));
  // The bottom row has four keys, not three: (372 - 3 * 8) / 4 = 87, in steps of 95, which puts
  // the third key at 190 and the last at 285.
  EXPECT_EQ(d.PadKey("C")->geometry(), QRect(0, 180, 87, 52));
  EXPECT_EQ(d.PadKey(".")->geometry(), QRect(190, 180, 87, 52));
  EXPECT_EQ(d.PadKey("<")->geometry(), QRect(285, 180, 87, 52));
  EXPECT_EQ(d.PadKey("<")->Images(), UiAssets().DarkIcons);
  EXPECT_EQ(d.PadKey("<")->ImageIndex(), kIconBackspace);
  // The tag holds the key's character code; 49 is the digit 1.
  EXPECT_EQ(d.PadKey("1")->Tag(), 49);
  EXPECT_EQ(d.CancelButton()->geometry(), QRect(24, 402, 180, 46));
  EXPECT_EQ(d.OkButton()->geometry(), QRect(216, 402, 180, 46));
  EXPECT_TRUE(d.Edit()->alignment() & Qt::AlignRight);
  EXPECT_EQ(d.Edit()->font().pixelSize(), 24);

  TfrmTouchInputDialog big;
  // The density is set before BuildDialog, which lays the dialog out for it. At 120 dpi everything
  // grows by 1.25: 420 becomes 525, and 470 becomes 587.5, rounded up to 588.
  big.SetPixelsPerInch(120);
  big.BuildDialog("t", "p", "", true);
  EXPECT_EQ(big.size(), QSize(525, 588));

  TfrmTouchInputDialog text;
  text.BuildDialog("t", "p", "", false);
  EXPECT_EQ(text.size(), QSize(420, 240));
  // Text mode creates no pad at all, so code that uses KeypadPanel has to allow for null.
  EXPECT_EQ(text.KeypadPanel(), nullptr);
  EXPECT_TRUE(text.Edit()->alignment() & Qt::AlignLeft);
  EXPECT_EQ(text.OkButton()->geometry(), QRect(216, 240 - 46 - 22, 180, 46));
}

// The replace rule covers one key only: 2 wipes out 15000, then 0 and 5 are appended, giving 205.
TEST_F(TouchInputTest, FirstPadKeyReplacesAnOpeningValue) {
  QString value = "15000";
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    EXPECT_TRUE(d->ReplaceOnFirstKey());
    TapKeys(d, "2");
    TapKeys(d, "05");
    test::Tap(d->OkButton());
  }));
  EXPECT_EQ(value, "205");

  value = "15000";
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    // A point as the replacing key starts a new number as "0."; 5 follows, and the second point is
    // ignored.
    TapKeys(d, ".5.");
    test::Tap(d->OkButton());
  }));
  EXPECT_EQ(value, "0.5");

  value = "";
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    EXPECT_FALSE(d->ReplaceOnFirstKey());
    // With the rule off from the start, keys append. Backspace turns 12.5 into "12.", and 0 makes
    // it "12.0", which is returned as typed and not shortened to 12.
    TapKeys(d, "12.5");
    test::Tap(d->PadKey("<"));
    TapKeys(d, "0");
    test::Tap(d->OkButton());
  }));
  EXPECT_EQ(value, "12.0");
}

// Backspace edits the opening value and does not replace it, so 980 becomes 98. It also switches
// the rule off; otherwise the following 1 would give "1" where "981" is expected.
TEST_F(TouchInputTest, ClearAndBackspaceEndTheReplaceRule) {
  QString value = "980";
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    test::Tap(d->PadKey("<"));
    EXPECT_EQ(d->Edit()->text(), "98");
    EXPECT_FALSE(d->ReplaceOnFirstKey());
    TapKeys(d, "1");
    EXPECT_EQ(d->Edit()->text(), "981");
    test::Tap(d->PadKey("C"));
    EXPECT_EQ(d->Edit()->text(), "");
    test::Tap(d->PadKey("<"));  // nothing left to remove
    TapKeys(d, "7");
    EXPECT_EQ(d->Edit()->cursorPosition(), 1);
    test::Tap(d->OkButton());
  }));
  EXPECT_EQ(value, "7");
}

TEST_F(TouchInputTest, PhysicalKeyboardIsFilteredInNumericMode) {
  QString value = "";
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    QLineEdit* e = d->Edit();
    // The letters and the second point are dropped one at a time while the keys around them still
    // arrive, which leaves 12.34.
    QTest::keyClicks(e, "1a2.3.x4");
    EXPECT_EQ(e->text(), "12.34");
    // The text already holds a point, so another would be refused; with everything selected the
    // old point is about to go, and the new one is accepted. Unlike the pad, the keyboard adds no
    // zero in front.
    e->selectAll();
    QTest::keyClicks(e, ".");  // a selection lets the point through
    EXPECT_EQ(e->text(), ".");
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "");
    QTest::keyClicks(e, "50");
    QTest::keyClick(e, Qt::Key_Return);
  }));
  EXPECT_EQ(value, "50");
}

// The point, the letters, the dash and the leading space all come back unchanged, so the numeric
// filter must stay out of text mode and the result must not be trimmed.
TEST_F(TouchInputTest, TextModeTakesAnyCharacter) {
  QString value = "Table";
  EXPECT_TRUE(Run(value, false, [](TfrmTouchInputDialog* d) {
    EXPECT_FALSE(d->ReplaceOnFirstKey());
    QTest::keyClicks(d->Edit(), " 7.A-b");
    test::Tap(d->OkButton());
  }));
  EXPECT_EQ(value, " 7.A-b");  // the opening text is selected, so typing replaces it
}

// The 9 tapped before each cancel has already changed the edit, so these cases prove that the
// caller's value is written only on confirmation.
TEST_F(TouchInputTest, EscapeAndCancelLeaveTheValueAlone) {
  QString value = "3000";
  EXPECT_FALSE(Run(value, true, [](TfrmTouchInputDialog* d) {
    TapKeys(d, "9");
    QTest::keyClick(d->Edit(), Qt::Key_Escape);
  }));
  EXPECT_EQ(value, "3000");
  EXPECT_FALSE(Run(value, true, [](TfrmTouchInputDialog* d) {
    TapKeys(d, "9");
    test::Tap(d->CancelButton());
  }));
  EXPECT_EQ(value, "3000");
  EXPECT_TRUE(Run(value, true, [](TfrmTouchInputDialog* d) {
    TapKeys(d, "45");
    // Key_Enter is the numeric keypad's key, distinct from the Key_Return used in the keyboard
    // test; both have to confirm.
    QTest::keyClick(d->Edit(), Qt::Key_Enter);
  }));
  EXPECT_EQ(value, "45");
  std::string plain = "x";
  // Closing the window without any button counts as a cancel, here through the std::string
  // wrapper.
  test::WhenModalShows<TfrmTouchInputDialog>([](TfrmTouchInputDialog* d) { d->close(); });
  EXPECT_FALSE(ShowTouchInputDialog("t", "p", plain, false));
  EXPECT_EQ(plain, "x");
}

TEST_F(TouchInputTest, ThemesAndLanguagesFitTheirCaptions) {
  struct Case {
    TAppUiTheme theme;
    TAppLang lang;
    bool numeric;
    const char* shot;
    TColor okBase;
  } cases[] = {
      {TAppUiTheme::Classic, TAppLang::Korean, true, "touch-input-numeric-classic-ko", 0x3B82F6},
      {TAppUiTheme::Scoreboard, TAppLang::Korean, true, "touch-input-numeric-scoreboard-ko", 0xFFFFFF},
      {TAppUiTheme::Storybook, TAppLang::English, true, "touch-input-numeric-storybook-en", 0x7FCC8B},
      {TAppUiTheme::Classic, TAppLang::English, false, "touch-input-text-classic-en", 0x3B82F6},
      {TAppUiTheme::Storybook, TAppLang::Korean, false, "touch-input-text-storybook-ko", 0x7FCC8B},
  };
  for (const auto& c : cases) {
    // Theme and language are chosen before the dialog is constructed and built, so its colours and
    // captions are taken from this case.
    SetUiTheme(c.theme, false);
    SetAppLang(c.lang);
    TfrmTouchInputDialog d;
    const bool ko = c.lang == TAppLang::Korean;
    d.BuildDialog(QString::fromUtf8(ko ? "현금 영수증 번호" : "Cash receipt number"),
                  QString::fromUtf8(ko ? "휴대폰 번호 또는 사업자 번호를 입력하세요." : "Enter a phone or business number."),
                  c.numeric ? "01012345678" : "", c.numeric);
    EXPECT_EQ(d.OkButton()->BaseColor(), c.okBase);
    EXPECT_EQ(d.Card()->BorderWidth(), c.theme == TAppUiTheme::Storybook ? 2 : 1);
    EXPECT_EQ(d.OkButton()->Caption(), ko ? "확인" : "Confirm");
    if (c.numeric && c.theme == TAppUiTheme::Scoreboard) {
      EXPECT_EQ(d.PadKey("<")->Images(), UiAssets().GetDarkIconsWhite());
    }
    // Title and prompt have to fit on one line in both languages, measured with the font each
    // label really uses.
    for (QLabel* l : {d.TitleLabel(), d.PromptLabel()}) {
      QFont f = l->font();
      EXPECT_LE(QFontMetrics(f).horizontalAdvance(l->text()), l->width()) << FromQ(l->text());
      EXPECT_GE(l->height(), QFontMetrics(f).height());
    }
    for (TAppBaseButton* b : {d.OkButton(), d.CancelButton()}) {
      QFont f = b->font();
      // The caption must leave at least 28 pixels of the button's width free.
      EXPECT_LE(MeasureTextWidth(&f, b->Caption()) + 28, b->width());
    }
    d.show();
    test::Pump();
    // The hover is set before the capture so that the picture also shows a key in its hovered
    // look.
    if (c.numeric) test::Hover(d.PadKey("5"), true);
    test::SaveScreenshot(&d, c.shot);
    d.hide();
  }
}

}  // namespace
}  // namespace varnel
