// The settings sections' shared row helper: each kind of control gets the
// pair in its own place, in the current language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "i18n/AppLanguage.h"
#include "settings/screens/SettingsControls.h"
#include "support/UiTestSupport.h"
#include "ui/AppOptionItem.h"
#include "ui/AppTileButton.h"

namespace varnel {
namespace {

// Applies one list of texts to six kinds of control, first in English and then in Korean, and
// checks which property of each control received the text. Both rounds use the same controls, so a
// text set once and never replaced would fail the second. TearDown puts the language back to
// Korean for the tests that follow.
class SectionTextTest : public test::UiTest {
 protected:
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    test::UiTest::TearDown();
  }
};

TEST_F(SectionTextTest, EachControlGetsItsTextInTheCurrentLanguage) {
  QWidget page;
  auto* label = new QLabel(&page);
  auto* box = new QCheckBox(&page);
  auto* radio = new QRadioButton(&page);
  auto* tile = new TAppTileButton(&page);
  auto* option = new TAppOptionItem(&page);
  auto* edit = new QLineEdit(&page);
  edit->setText("typed by the user");
  // The Korean text comes first and the English second, in a ready pair as in the separate
  // arguments.
  constexpr TUiTextPair kOption{"선택", "Choice"};
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    const bool en = lang == TAppLang::English;
    ApplySectionTexts({
        {label, "제목", "Title"},
        {box, "켜기", "Turn on"},
        {radio, "하나", "One"},
        {tile, "저장", "Save"},
        {option, kOption},
        {edit, "예) 02-1234-5678", "e.g. 02-1234-5678"},
    });
    EXPECT_EQ(FromQ(label->text()), en ? "Title" : "제목");
    EXPECT_EQ(FromQ(box->text()), en ? "Turn on" : "켜기");
    EXPECT_EQ(FromQ(radio->text()), en ? "One" : "하나");
    EXPECT_EQ(FromQ(tile->Caption()), en ? "Save" : "저장");
    EXPECT_EQ(FromQ(option->Caption()), en ? "Choice" : "선택");
    EXPECT_EQ(FromQ(edit->placeholderText()), en ? "e.g. 02-1234-5678" : "예) 02-1234-5678");
    EXPECT_EQ(FromQ(edit->text()), "typed by the user") << "what an edit holds is the user's";
  }
  // The loop ended in Korean, so a single text applied outside a list must show its Korean half.
  TSectionText(label, "하나만", "Only one").Apply();
  EXPECT_EQ(FromQ(label->text()), "하나만");
}

}  // namespace
}  // namespace varnel
