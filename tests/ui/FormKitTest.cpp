// The toolkit's form kit: the refusal of a field, the choice tiles in each
// look and a card's number pad.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppCardDialog.h"
#include "ui/AppTheme.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel::test {
namespace {

// Checks the form helpers by what they leave on real widgets: a scripted message hook records the
// notice a refused field raises, one tile is restyled in place under two themes, and a number
// pad's tiles are fired through their own click handlers. The message hook, the theme and the
// language are set through free functions and shared between tests, so teardown puts back no hook,
// Classic and Korean before the base class tears down.
class FormKitTest : public UiTest {
 protected:
  void TearDown() override {
    SetAppMessageBoxHook(nullptr);
    SetUiTheme(TAppUiTheme::Classic, false);
    SetAppLang(TAppLang::Korean);
    UiTest::TearDown();
  }
};

TEST_F(FormKitTest, ARefusedFieldIsNamedInANoticeAndGetsTheFocusWithItsTextSelected) {
  SetAppLang(TAppLang::English);
  TScriptedMessageDialogs boxes;
  boxes.InstallCardHook();
  QWidget form;
  QLineEdit* name = NewFormEdit(&form, "edtName", 10, 10, 200, "Latte");
  QLineEdit* other = NewFormEdit(&form, "edtOther", 10, 50, 200);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  // The focus starts on the other edit, so the hasFocus() check on name passes only if RefuseField
  // moved it there.
  other->setFocus();
  EXPECT_FALSE(RefuseField("이름을 입력하세요.", "Enter a name.", name));
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Enter a name.");
  EXPECT_EQ(boxes.Shown[0].Caption, "Notice");
  EXPECT_EQ(boxes.Shown[0].Flags, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(FromQ(name->selectedText()), "Latte");
  EXPECT_EQ(FromQ(name->objectName()), "edtName");
  EXPECT_EQ(name->geometry(), QRect(10, 10, 200, 28));
}

TEST_F(FormKitTest, AChoiceTileIsBlueWhenChosenAndTheIdleFaceIsTheCallers) {
  TAppTileButton tile;
  StyleChoiceTile(&tile, true, 0xFAFAFA);
  EXPECT_EQ(tile.BaseColor(), 0x3B82F6u);
  EXPECT_EQ(tile.TextColor(), 0xFFFFFFu);
  StyleChoiceTile(&tile, false, 0xFAFAFA);
  EXPECT_EQ(tile.BaseColor(), 0xFAFAFAu);
  EXPECT_EQ(tile.BorderColor(), 0xCBD5E1u);
  // The same idle call with a second colour: the face follows the argument, 0xFAFAFA before and
  // 0xFFFFFF now, so it can't be a constant of the Classic look.
  StyleChoiceTile(&tile, false, 0xFFFFFF);
  EXPECT_EQ(tile.BaseColor(), 0xFFFFFFu);
  SetUiTheme(TAppUiTheme::Scoreboard, false);
  StyleChoiceTile(&tile, true, 0xFAFAFA);
  EXPECT_EQ(tile.BaseColor(), 0xFFFFFFu);
  EXPECT_EQ(tile.TextColor(), 0x23287Fu);
  StyleChoiceTile(&tile, false, 0xFAFAFA);
  EXPECT_EQ(tile.BaseColor(), 0x464CC4u) << "the scoreboard's own idle face, not the caller's";
}

TEST_F(FormKitTest, ACardsNumberPadHasNamedTaggedDigitsAndClearAndDelete) {
  SetAppLang(TAppLang::English);
  TAppCardDialog card;
  std::vector<int> typed;
  int clears = 0, deletes = 0;
  const auto digits = AddDigitTiles(&card, "btnPad", MakeUiFont(15, false), [&](int d) { typed.push_back(d); });
  const TPadEditTiles edits = AddClearDeleteTiles(&card, MakeUiFont(11, false), [&] { ++clears; }, [&] { ++deletes; });
  for (int d = 0; d < 10; ++d) {
    TAppTileButton* b = digits[static_cast<size_t>(d)];
    EXPECT_EQ(FromQ(b->objectName()), "btnPad" + std::to_string(d));
    EXPECT_EQ(FromQ(b->Caption()), std::to_string(d));
    EXPECT_EQ(b->Tag(), d);
    // The handler is called directly with the tile as its sender, so the card need not be shown or
    // tapped. Each call adds its digit to typed, in loop order.
    b->OnClick(b);
  }
  EXPECT_EQ(typed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(FromQ(edits.Clear->Caption()), "Clear");
  EXPECT_EQ(FromQ(edits.Delete->Caption()), "Delete");
  EXPECT_EQ(FromQ(edits.Clear->objectName()), "btnClear");
  EXPECT_EQ(FromQ(edits.Delete->objectName()), "btnDelete");
  edits.Clear->OnClick(edits.Clear);
  edits.Delete->OnClick(edits.Delete);
  // Delete fires twice and Clear once, so swapped callbacks would show up as 2 and 1 instead of 1
  // and 2.
  edits.Delete->OnClick(edits.Delete);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(deletes, 2);
}

}  // namespace
}  // namespace varnel::test
