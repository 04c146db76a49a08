// The on-screen keypad: its key rules as a table of cases, taps on its three
// layouts, enabling rules and the themed key looks.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <stdexcept>

#include "support/UiTestSupport.h"
#include "i18n/AppLanguage.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppPanel.h"
#include "ui/AppTheme.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Drives the on-screen keypad from outside, by feeding keys, tapping tiles and reading back text,
// geometry, colours and change counts. The fixture supplies a visible white panel that serves as
// the pad's parent, and each pad is a local of its test, so it is gone before the panel is. Key
// rules run as a table of cases on a fill layout, while the other tests go through the numeric,
// alphabet and fill layouts, the two enabling switches and the themes. A layout call comes before
// the keys are pressed or measured.
class KeypadTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    panel = std::make_unique<TAppPanel>();
    panel->SetColor(0xFFFFFF);
    panel->resize(480, 340);
    panel->show();
  }
  void TearDown() override {
    // The keys are children of the panel and can point at image lists from UiAssets(), so the
    // panel goes before the assets are freed.
    panel.reset();
    FreeUiAssets();
    UiTest::TearDown();
  }
  std::unique_ptr<TAppPanel> panel;
};

TEST_F(KeypadTest, NeedsAParentAndKnowsItsSizes) {
  try {
    TAppOnScreenKeypad orphan(nullptr, nullptr);
    // Reached only if the constructor accepts a null parent; the expected exception jumps past it
    // to the handler.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TAppOnScreenKeypad requires a parent");
  }
  // Sizes are keys plus the gaps between them: 3 * 72 + 2 * 8 = 232 wide and 4 * 48 + 3 * 8 = 216
  // high here, then 8 * 48 + 7 * 6 = 426 and 5 * 44 + 4 * 6 = 244 for the compact alphabet pad.
  EXPECT_EQ(KeypadNumericWidth(DefaultKeypadMetrics()), 232);
  EXPECT_EQ(KeypadNumericHeight(DefaultKeypadMetrics()), 216);
  EXPECT_EQ(KeypadAlphaWidth(CompactKeypadMetrics()), 426);
  EXPECT_EQ(KeypadAlphaHeight(CompactKeypadMetrics()), 244);
  // The alphabet has 32 characters and leaves out I, L, O and U. A letter key's index is its
  // position in this string, so changing the order moves keys.
  EXPECT_STREQ(kKeypadCodeAlphabet, "0123456789ABCDEFGHJKMNPQRSTVWXYZ");
}

// One step of a case: "k:<text>" feeds AppendKey, "00", "del" and "clr"
// press those keys, "arm" / "disarm" set replace-on-next-key.
struct TKeyCase {
  const char* name;
  const char* start;
  bool replaceArmed;
  // 0 stands for no limit. With targetEdit set the limit goes to the line edit, otherwise to the
  // keypad itself.
  int maxLength;
  bool targetEdit;
  std::vector<std::string> steps;
  const char* expected;
  // How many OnChange calls the steps must cause in total; a key refused by a limit adds none.
  int changes;
  bool replaceAfter;
};

// GoogleTest finds this overload by argument type and prints a failing case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.name; }

class KeypadRules : public KeypadTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(KeypadRules, AppendKey) {
  const TKeyCase& c = GetParam();
  TAppOnScreenKeypad pad(panel.get(), panel.get());
  // The fill layout is the one with the double-zero key that the "00" steps press.
  pad.LayoutFill(QRect(0, 0, 300, 300), 8);
  QLineEdit edit(panel.get());
  if (c.targetEdit) {
    // A QLineEdit with a maximum of 0 would take no text at all, so the table's 0 is turned into
    // 32767, the widget's own default.
    edit.setMaxLength(c.maxLength > 0 ? c.maxLength : 32767);
    pad.SetTargetEdit(&edit);
  } else {
    pad.SetMaxLength(c.maxLength);
  }
  pad.SetText(QString::fromUtf8(c.start));
  pad.SetReplaceOnNextKey(c.replaceArmed);
  int changes = 0;
  // Attached after the start text and the armed flag are set, so the count covers the steps alone.
  pad.OnChange = [&](TAppOnScreenKeypad* sender) {
    EXPECT_EQ(sender, &pad);
    ++changes;
  };
  for (const std::string& s : c.steps) {
    // rfind with position 0 tests for a prefix. A bare "k:" therefore feeds an empty key, which
    // the EmptyKeyIsIgnored case relies on. A new step word needs its own branch, since an
    // unmatched one is passed over.
    if (s.rfind("k:", 0) == 0)
      pad.AppendKey(QString::fromStdString(s.substr(2)));
    else if (s == "00")
      pad.DoubleZeroKey()->Click();
    else if (s == "del")
      pad.DeleteKey()->Click();
    else if (s == "clr")
      pad.ClearKey()->Click();
    else if (s == "arm")
      pad.SetReplaceOnNextKey(true);
    else if (s == "off")
      pad.SetEnabled(false);
  }
  EXPECT_EQ(pad.GetText(), QString::fromUtf8(c.expected));
  if (c.targetEdit) {
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.expected));
  }
  EXPECT_EQ(changes, c.changes);
  EXPECT_EQ(pad.ReplaceOnNextKey(), c.replaceAfter);
}

// The double-zero key counts as two zeros: armed over "1500", the first replaces the text with "0"
// and the second makes it "00", two changes. On an empty text it does nothing and leaves the flag
// armed. A limit blocks appending but not replacing, so "1234" with limit 4 refuses 5 when
// disarmed and becomes "9" when armed. Deleting down to empty, or clearing, arms the flag again,
// and Delete on an already empty text still reports one change.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeypadRules,
    ::testing::Values(
        TKeyCase{"FirstKeyReplaces", "15000", true, 0, false, {"k:7", "k:5"}, "75", 2, false},
        TKeyCase{"AppendsWhenDisarmed", "15", false, 0, false, {"k:0"}, "150", 1, false},
        TKeyCase{"DoubleZeroOnEmptyDoesNothing", "", true, 0, false, {"00"}, "", 0, true},
        TKeyCase{"DoubleZeroAfterADigit", "", true, 0, false, {"k:3", "00"}, "300", 3, false},
        TKeyCase{"DoubleZeroWhileArmedReplacesThenAppends", "1500", true, 0, false, {"00"}, "00", 2, false},
        TKeyCase{"EditLimitStopsWithoutChange", "1234", false, 4, true, {"k:5"}, "1234", 0, false},
        TKeyCase{"OwnLimitStopsWithoutChange", "12", false, 3, false, {"k:3", "k:4", "k:5"}, "123", 1, false},
        TKeyCase{"ReplaceIgnoresTheLimit", "1234", true, 4, true, {"k:9"}, "9", 1, false},
        TKeyCase{"LowerCaseIsUpperCased", "", true, 0, false, {"k:a", "k:b", "k:7"}, "AB7", 3, false},
        TKeyCase{"EmptyKeyIsIgnored", "1", false, 0, false, {"k:"}, "1", 0, false},
        TKeyCase{"DeleteToEmptyArmsReplace", "12", false, 0, false, {"del", "del"}, "", 2, true},
        TKeyCase{"DeleteOnEmptyStillReports", "", false, 0, false, {"del"}, "", 1, true},
        TKeyCase{"DeleteKeepsDisarmedWhileTextLeft", "12", false, 0, true, {"del", "k:9"}, "19", 2, false},
        TKeyCase{"ClearEmptiesAndArms", "4321", false, 0, false, {"clr", "k:8"}, "8", 2, false},
        TKeyCase{"DisabledKeypadChangesNothing", "12", false, 0, false, {"off", "k:3", "del", "clr", "00"}, "12", 0, false}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.name); });

TEST_F(KeypadTest, NumericPadTypesWhatIsTapped) {
  TAppOnScreenKeypad pad(panel.get(), panel.get());
  const TAppKeypadMetrics m = DefaultKeypadMetrics();
  pad.LayoutNumeric(10, 20, m);
  // Keys of 72 by 48 with a gap of 8 repeat every 80 across and 56 down. Digit 9 is in column 2,
  // row 2: 10 + 160 = 170 and 20 + 112 = 132. The last row holds Clear, 0 and Delete.
  EXPECT_EQ(pad.DigitKey(1)->geometry(), QRect(10, 20, 72, 48));
  EXPECT_EQ(pad.DigitKey(3)->geometry(), QRect(170, 20, 72, 48));
  EXPECT_EQ(pad.DigitKey(9)->geometry(), QRect(170, 132, 72, 48));
  EXPECT_EQ(pad.DigitKey(0)->geometry(), QRect(90, 188, 72, 48));
  EXPECT_EQ(pad.ClearKey()->geometry(), QRect(10, 188, 72, 48));
  EXPECT_EQ(pad.DeleteKey()->geometry(), QRect(170, 188, 72, 48));
  EXPECT_EQ(pad.DeleteKey()->Caption(), "지움");
  EXPECT_EQ(pad.ClearKey()->Caption(), "모두 지움");
  // Points become pixels at 96 per inch: 15 * 96 / 72 = 20, and 11 * 96 / 72 = 14.67, rounded to
  // 15.
  EXPECT_EQ(pad.DigitKey(1)->font().pixelSize(), 20);  // 15 pt
  EXPECT_EQ(pad.ClearKey()->font().pixelSize(), 15);   // 11 pt
  QLineEdit edit(panel.get());
  edit.setGeometry(260, 20, 200, 40);
  edit.show();
  pad.SetTargetEdit(&edit);
  for (int d : {1, 5, 0, 0}) test::Tap(pad.DigitKey(d));
  EXPECT_EQ(edit.text(), "1500");
  EXPECT_EQ(edit.cursorPosition(), 4);
  test::Tap(pad.DeleteKey());
  EXPECT_EQ(edit.text(), "150");
  test::SaveScreenshot(panel.get(), "keypad-numeric-classic");
  test::Tap(pad.ClearKey());
  EXPECT_EQ(edit.text(), "");
  test::Tap(pad.DigitKey(7));
  EXPECT_EQ(edit.text(), "7");
}

TEST_F(KeypadTest, CodePadEntersLettersOfTheAlphabet) {
  TAppOnScreenKeypad pad(panel.get(), panel.get());
  const TAppKeypadMetrics m = CompactKeypadMetrics();
  pad.LayoutAlpha(12, 10, m);
  ASSERT_TRUE(pad.LettersBuilt());
  // The alphabet layout brings its own 0 to 9 among the letter keys, so the plain digit keys are
  // hidden.
  EXPECT_FALSE(pad.DigitKey(1)->isVisible());
  EXPECT_EQ(pad.LetterKey(0)->geometry(), QRect(12, 10, 48, 44));
  // Eight keys to a row: index 31 is column 7, row 3, with steps of 48 + 6 = 54 across and 44 + 6
  // = 50 down.
  EXPECT_EQ(pad.LetterKey(31)->geometry(), QRect(12 + 7 * 54, 10 + 3 * 50, 48, 44));
  EXPECT_EQ(pad.LetterKey(31)->Caption(), "Z");
  // Clear and Delete share the fifth row, at 10 + 4 * 50 = 210. Each takes half of the pad's width
  // less one gap: (426 - 6) / 2 = 210.
  EXPECT_EQ(pad.ClearKey()->geometry(), QRect(12, 210, 210, 44));
  EXPECT_EQ(pad.DeleteKey()->geometry(), QRect(12 + 216, 210, 210, 44));
  for (int i : {17, 10, 30, 3}) test::Tap(pad.LetterKey(i));  // H A Y 3
  EXPECT_EQ(pad.GetText(), "HAY3");
  test::SaveScreenshot(panel.get(), "keypad-code-classic");
  pad.LayoutAlpha(12, 10, m);  // laying out again builds nothing new
  int keys = 0;
  // Counts the tiles directly under the panel: ten digits, Clear and Delete, and 32 letters. A
  // second set built by the repeated layout would raise the sum.
  for (QObject* o : panel->children()) keys += dynamic_cast<TAppTileButton*>(o) != nullptr;
  EXPECT_EQ(keys, 10 + 2 + 32);
}

TEST_F(KeypadTest, FillPadDividesItsRectangle) {
  TAppOnScreenKeypad pad(panel.get(), panel.get());
  pad.LayoutFill(QRect(0, 0, 300, 300), 8);
  ASSERT_TRUE(pad.ExtraKeysBuilt());
  // Four columns and rows share 300 less three gaps of 8, so a key is 276 / 4 = 69 and the step is
  // 77. The digits run with 7 at the top left, unlike the numeric layout, which starts with 1.
  EXPECT_EQ(pad.DigitKey(7)->geometry(), QRect(0, 0, 69, 69));
  EXPECT_EQ(pad.DigitKey(3)->geometry(), QRect(154, 154, 69, 69));
  EXPECT_EQ(pad.ClearKey()->geometry(), QRect(231, 0, 69, 69));
  EXPECT_EQ(pad.DeleteKey()->geometry(), QRect(231, 77, 69, 69));
  // Enter covers two rows and the gap between them, 69 + 8 + 69 = 146, as 0 does across two
  // columns.
  EXPECT_EQ(pad.EnterKey()->geometry(), QRect(231, 154, 69, 146));
  EXPECT_EQ(pad.DigitKey(0)->geometry(), QRect(0, 231, 146, 69));
  EXPECT_EQ(pad.DoubleZeroKey()->geometry(), QRect(154, 231, 69, 69));
  EXPECT_EQ(pad.ClearKey()->Caption(), "C");
  EXPECT_EQ(pad.DeleteKey()->Caption(), "");
  EXPECT_EQ(pad.DeleteKey()->Images(), UiAssets().DarkIcons);
  EXPECT_EQ(pad.DeleteKey()->ImageIndex(), kIconBackspace);
  EXPECT_EQ(pad.EnterKey()->Caption(), "입력");
  EXPECT_EQ(pad.ClearKey()->TextColor(), 0xEF4444u);
  EXPECT_EQ(pad.EnterKey()->BaseColor(), 0x3B82F6u);
}

TEST_F(KeypadTest, EnterAndEnablingRules) {
  TAppOnScreenKeypad pad(panel.get(), panel.get());
  pad.LayoutFill(QRect(0, 0, 300, 300), 8);
  int enters = 0;
  pad.OnEnter = [&](TAppOnScreenKeypad* sender) {
    EXPECT_EQ(sender, &pad);
    ++enters;
  };
  test::Tap(pad.EnterKey());
  EXPECT_EQ(enters, 1);
  pad.SetEnterEnabled(false);
  EXPECT_FALSE(pad.EnterKey()->isEnabled());
  test::Tap(pad.EnterKey());
  pad.EnterKey()->Click();  // even a forced click is refused
  EXPECT_EQ(enters, 1);
  // The whole pad is switched off while Enter is already disallowed, to show that the two switches
  // are kept apart. Enter works only when both allow it, so switching the pad on again must not
  // bring Enter back.
  pad.SetEnabled(false);
  for (int d = 0; d < 10; ++d) EXPECT_FALSE(pad.DigitKey(d)->isEnabled());
  EXPECT_FALSE(pad.DoubleZeroKey()->isEnabled());
  EXPECT_FALSE(pad.ClearKey()->isEnabled());
  pad.SetEnabled(true);
  EXPECT_TRUE(pad.DigitKey(5)->isEnabled());
  EXPECT_FALSE(pad.EnterKey()->isEnabled());  // Enter still not allowed
  pad.SetEnterEnabled(true);
  EXPECT_TRUE(pad.EnterKey()->isEnabled());
  test::Tap(pad.EnterKey());
  EXPECT_EQ(enters, 2);
  pad.SetNumericKeysVisible(false);
  EXPECT_FALSE(pad.DigitKey(1)->isVisible());
  EXPECT_FALSE(pad.EnterKey()->isVisible());
  pad.SetNumericKeysVisible(true);
  EXPECT_TRUE(pad.DoubleZeroKey()->isVisible());
}

TEST_F(KeypadTest, ThemedPadsInBothLanguages) {
  struct Case {
    TAppUiTheme theme;
    TAppLang lang;
    TColor surface;
    const char* shot;
  } cases[] = {
      {TAppUiTheme::Classic, TAppLang::Korean, 0xFFFFFF, "keypad-fill-classic-ko"},
      {TAppUiTheme::Scoreboard, TAppLang::Korean, 0x363CB0, "keypad-fill-scoreboard-ko"},
      {TAppUiTheme::Storybook, TAppLang::English, 0xFFFDF8, "keypad-fill-storybook-en"},
      {TAppUiTheme::Classic, TAppLang::English, 0xFFFFFF, "keypad-numeric-classic-en"},
  };
  for (const auto& c : cases) {
    // Theme and language are set before the surface and pad are built, so the keys are made under
    // them.
    SetUiTheme(c.theme, false);
    SetAppLang(c.lang);
    TAppPanel surface;
    surface.SetColor(c.surface);
    surface.resize(332, 332);
    surface.show();
    // Declared after the surface, so it is destroyed first, while its parent still exists.
    TAppOnScreenKeypad pad(&surface, &surface);
    // The screenshot name also picks the layout: one containing "numeric" gets the numeric pad,
    // the others the fill pad.
    if (std::string(c.shot).find("numeric") != std::string::npos)
      pad.LayoutNumeric(16, 16, DefaultKeypadMetrics());
    else
      pad.LayoutFill(QRect(16, 16, 300, 300), 8);
    if (c.theme == TAppUiTheme::Scoreboard) {
      EXPECT_EQ(pad.DigitKey(1)->BaseColor(), 0x464CC4u);
      EXPECT_EQ(pad.EnterKey()->BaseColor(), 0xFFFFFFu);
      EXPECT_EQ(pad.ClearKey()->TextColor(), 0xFFB4ABu);
      EXPECT_EQ(pad.DeleteKey()->Images(), UiAssets().GetDarkIconsWhite());
    }
    if (c.theme == TAppUiTheme::Storybook) {
      EXPECT_EQ(pad.EnterKey()->BaseColor(), 0x7FCC8Bu);
      EXPECT_EQ(pad.ClearKey()->TextColor(), 0xD43C36u);
      EXPECT_EQ(pad.EnterKey()->Caption(), "Enter");
    }
    // Every caption fits its key.
    for (int d = 0; d < 10; ++d) {
      QFont f = pad.DigitKey(d)->font();
      EXPECT_LE(QFontMetrics(f).horizontalAdvance(pad.DigitKey(d)->Caption()), pad.DigitKey(d)->width());
    }
    for (TAppTileButton* k : {pad.ClearKey(), pad.DeleteKey()}) {
      QFont f = k->font();
      // Clear and Delete must leave 8 pixels beside the caption. On the fill pad Delete has an
      // icon and an empty caption, so it passes with 0 + 8.
      EXPECT_LE(QFontMetrics(f).horizontalAdvance(k->Caption()) + 8, k->width()) << FromQ(k->Caption());
    }
    // The key is held down while the screenshot is taken, so the picture shows its pressed look.
    // Releasing it completes the tap, which is what types the "5".
    test::Press(pad.DigitKey(5));
    test::SaveScreenshot(&surface, c.shot);
    test::Release(pad.DigitKey(5));
    test::Pump();
    EXPECT_EQ(pad.GetText(), "5");
  }
}

}  // namespace
}  // namespace varnel
