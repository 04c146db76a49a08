// Category tabs and navigation buttons: the two-line caption wrap and its
// font fitting, the indicator bar, the glow, the colours of every state and
// the styled-theme presets, with state sheets in Korean and English.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "support/UiTestSupport.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppNavButton.h"
#include "ui/FontPoints.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Covers the tabs from the inside out: first the plain text wrap, then the font size chosen on top
// of it, then fill and text colours, and last the painted pixels. The probe structs republish the
// colour getters through using declarations, so a state's colour can be read without painting.
// Expected widths come from the same font metrics the wrap uses, so the cases hold for whichever
// font is installed. State sheets paint builders' widgets in several states and let the tests
// compare rows.
struct TTabProbe : TAppCategoryButton {
  using TAppCategoryButton::GetFillColor;
  using TAppCategoryButton::GetTextColor;
  using TAppCategoryButton::TAppCategoryButton;
};

// Only the fill getter is opened here; the active caption colour is looked for in the painted
// pixels instead.
struct TNavProbe : TAppNavButton {
  using TAppNavButton::GetFillColor;
  using TAppNavButton::TAppNavButton;
};

class CategoryButtonTest : public test::UiTest {
 protected:
  void TearDown() override {
    // The shared icon lists are lent to buttons, so they are freed only here, after the test's own
    // widgets have been destroyed.
    FreeUiAssets();
    UiTest::TearDown();
  }
  // Bold 11 point is the size a tab starts with, before FitCaption shrinks it.
  static QFont Font() { return MakeUiFont(11, true); }
  static int W(const QString& s) { return QFontMetrics(Font()).horizontalAdvance(s); }
  // The mask drops the alpha byte so that the result compares directly with a 0xRRGGBB value.
  static QRgb At(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; }
};

TEST_F(CategoryButtonTest, CaptionsWrapOntoTwoLinesAtCharactersNeverInsideOne) {
  const QFont f = Font();
  // "<dots>" in Second is a marker, not an expected text: the line must then end in an ellipsis
  // and fit the width, since its exact letters depend on the font.
  struct TCase {
    QString Text;
    int Width;
    int Count;
    QString First;
    QString Second;
  };
  const QString coffee = QString::fromUtf8("아메리카노 라떼");
  const QString longWord = QString::fromUtf8("Cappuccinofreddo");
  const QString emoji = QString::fromUtf8("😀😀😀😀😀😀😀😀");
  // An empty text or a width of 0 gives no lines at all. "Hot Tea" is offered one pixel less than
  // it needs, so it breaks at its space, and the space belongs to neither line. In "Iced   Tea"
  // the whole run of three spaces disappears at the break.
  const TCase cases[] = {
      {"", 100, 0, "", ""},
      {"Tea", 0, 0, "", ""},
      {"Tea", W("Tea"), 1, "Tea", ""},
      {"Hot Tea", W("Hot Tea") - 1, 2, "Hot", "Tea"},
      {coffee, W(QString::fromUtf8("아메리카노")) + 2, 2, QString::fromUtf8("아메리카노"), QString::fromUtf8("라떼")},
      {"Iced   Tea", W("Iced  T"), 2, "Iced", "Tea"},
      // One long word: broken inside it, the rest shortened with "...".
      {longWord, W("Cappucc"), 2, "Cappucc", "<dots>"},
      {emoji, W(QString::fromUtf8("😀😀😀")), 2, QString::fromUtf8("😀😀😀"), "<dots>"},
  };
  for (const auto& c : cases) {
    const TCaptionLines l = WrapCaptionTwoLines(f, c.Text, c.Width);
    EXPECT_EQ(l.Count, c.Count) << c.Text.toStdString();
    EXPECT_EQ(l.First, c.First) << c.Text.toStdString();
    if (c.Second == "<dots>") {
      EXPECT_TRUE(l.Second.endsWith("...")) << l.Second.toStdString();
      EXPECT_LE(W(l.Second), c.Width);
    } else {
      EXPECT_EQ(l.Second, c.Second) << c.Text.toStdString();
    }
    // Each emoji takes two UTF-16 units. A cut between them leaves a lone surrogate, which becomes
    // a replacement character in UCS-4, so the round trip would no longer give the same text.
    for (const QString& line : {l.First, l.Second})
      EXPECT_EQ(QString::fromUcs4(reinterpret_cast<const char32_t*>(line.toUcs4().constData()), line.toUcs4().size()),
                line)
          << "no half of a character";
  }
  // A space at the very start is no break point; a first character wider than
  // the line stands alone; a tiny width ends in a shortened ellipsis.
  EXPECT_EQ(WrapCaptionTwoLines(f, " Latte", W(" La")).First, " La");
  // Three pixels hold not even the "W", yet the first line takes one character so that the wrap
  // moves forward. The ellipsis is shortened in turn, down to a single dot.
  const TCaptionLines tiny = WrapCaptionTwoLines(f, "Wide caption", 3);
  EXPECT_EQ(tiny.First, "W");
  EXPECT_EQ(tiny.Count, 2);
  EXPECT_EQ(tiny.Second, ".");
  // The width fits "Hot chocolate" exactly, but the space after it is no longer within the fitting
  // part. The break therefore falls back to the space after "Hot", and the rest has to be
  // shortened.
  const TCaptionLines second = WrapCaptionTwoLines(f, "Hot chocolate with cream", W("Hot chocolate"));
  EXPECT_EQ(second.First, "Hot");
  EXPECT_TRUE(second.Second.endsWith("...")) << second.Second.toStdString();
}

TEST_F(CategoryButtonTest, TheFontShrinksUntilTheCaptionFitsButNotBelowEight) {
  TAppCategoryButton tab;
  tab.resize(120, 44);
  tab.SetCaption("Tea");
  EXPECT_EQ(tab.FitCaption().PointSize, 11) << "a fitting caption keeps its size";
  EXPECT_EQ(tab.FitCaption().Lines.Count, 1);

  tab.SetCaption("Seasonal specials and limited drinks of the month");
  const auto fit = tab.FitCaption();
  // 8 is the floor. The caption is still too long there, so the second line ends in dots rather
  // than the font going smaller.
  EXPECT_EQ(fit.PointSize, 8);
  EXPECT_EQ(fit.Lines.Count, 2);
  EXPECT_TRUE(fit.Lines.Second.endsWith("..."));

  TAppCategoryButton small;
  small.resize(120, 44);
  // The limit works in both directions: a size that starts under it is lifted, even though the
  // short caption would fit at 6.
  small.setFont(FontWithPointSize(small.font(), 6));
  small.SetCaption("Tea");
  EXPECT_EQ(small.FitCaption().PointSize, 8) << "a font below 8 is raised to 8";

  // A sliver of a tab with a long caption still ends, with a short ellipsis.
  TAppCategoryButton sliver;
  sliver.resize(27, 44);
  sliver.SetCaption("Breakfast menu");
  const auto s = sliver.FitCaption();
  EXPECT_EQ(s.PointSize, 8);
  EXPECT_EQ(s.Lines.Count, 2);
}

TEST_F(CategoryButtonTest, TheIndicatorSitsAlongTheBottomInsideTheCorners) {
  QWidget host;
  auto* tab = new TAppCategoryButton(&host);
  tab->setGeometry(0, 0, 100, 44);
  tab->SetIndicatorHeight(4);
  tab->SetIndicatorColor(0xFF0000);
  tab->SetActiveIndicatorColor(0x00FF00);
  // On a tab of 100 x 44 with corners of 8 and a bar of 4, the bar covers columns 8 to 91 and rows
  // 40 to 43. The probes are its outermost pixels, then the first ones beyond: columns 7 and 92,
  // and row 39.
  QImage img = tab->grab().toImage();
  for (auto [x, y] : {std::pair{8, 40}, {91, 43}, {50, 42}}) EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, 0xFF0000u) << x;
  for (auto [x, y] : {std::pair{7, 41}, {92, 41}, {50, 39}}) EXPECT_NE(img.pixel(x, y) & 0xFFFFFF, 0xFF0000u) << x;
  tab->SetActive(true);
  // An active tab gets a shadow under a lifted body, which would take the bottom rows. It is
  // switched off so that row 42 belongs to the bar.
  tab->SetActiveShadow(false);
  EXPECT_EQ(At(tab, 50, 42), 0x00FF00u);
  tab->SetActiveIndicatorColor(clNone);
  EXPECT_NE(At(tab, 50, 42), 0x00FF00u) << "no indicator colour, no bar";
}

TEST_F(CategoryButtonTest, ColoursAndGlowFollowTheState) {
  QWidget host;
  auto* tab = new TTabProbe(&host);
  EXPECT_EQ(tab->height(), 44);
  EXPECT_EQ(tab->CornerRadius(), 8);
  EXPECT_EQ(tab->BorderColor(), clNone);
  EXPECT_EQ(tab->GetFillColor(), 0xFFFFFFu);
  EXPECT_EQ(tab->GetTextColor(), 0x1F2937u);
  EXPECT_FALSE(tab->Shadow());
  test::Hover(tab, true);
  EXPECT_EQ(tab->GetFillColor(), 0xF9F9FBu);
  // Hover is left on here on purpose, so both states compete for the fill.
  tab->SetActive(true);
  EXPECT_EQ(tab->GetFillColor(), 0x3B82F6u) << "active wins over hover";
  EXPECT_EQ(tab->GetTextColor(), 0xFFFFFFu);
  EXPECT_TRUE(tab->Shadow());
  EXPECT_EQ(tab->ShadowColor(), 0x3B82F6u);
  EXPECT_EQ(tab->ShadowOffset(), 3);
  EXPECT_EQ(tab->ShadowAlpha(), 76);
  // The shadow needs both conditions: it goes when ActiveShadow is off on an active tab, and again
  // below when the tab is inactive while ActiveShadow is on.
  tab->SetActiveShadow(false);
  EXPECT_FALSE(tab->Shadow());
  tab->SetActiveShadow(true);
  tab->SetActive(false);
  EXPECT_FALSE(tab->Shadow());
  test::Hover(tab, false);
  tab->setEnabled(false);
  EXPECT_EQ(tab->GetTextColor(), 0x9CA3AFu) << "a disabled tab takes the toolkit's muted text";

  TTabProbe score;
  ApplyScoreboardCategoryStyle(&score);
  // A null tab must be accepted; a crash here is what would fail the test.
  ApplyScoreboardCategoryStyle(nullptr);
  EXPECT_EQ(score.GetFillColor(), 0x2A2F9Au);
  EXPECT_EQ(score.IndicatorHeight(), 4);
  EXPECT_EQ(score.IndicatorColor(), 0x2BB3C0u);
  EXPECT_EQ(score.CornerRadius(), 4);
  score.SetActive(true);
  EXPECT_FALSE(score.Shadow());
  EXPECT_EQ(score.GetFillColor(), 0x16808Cu);
  TTabProbe story;
  ApplyStorybookCategoryStyle(&story);
  EXPECT_EQ(story.StrokeWidth(), 2);
  EXPECT_EQ(story.BorderColor(), 0x2E2620u);
  EXPECT_EQ(story.GetTextColor(), 0x5E554Du);
  EXPECT_EQ(story.IndicatorHeight(), 0);
}

TEST_F(CategoryButtonTest, FitWidthMeasuresTheCaptionAndIcon) {
  TAppCategoryButton tab;
  tab.SetCaption(QString::fromUtf8("디저트"));
  QFont f = tab.font();
  const int text = MeasureTextWidth(&f, tab.Caption());
  // 32 is the padding of 16 on both sides.
  EXPECT_EQ(tab.MeasureCaptionWidth(0, 16), text + 32);
  EXPECT_EQ(tab.MeasureCaptionWidth(200, 16), 200);
  tab.SetImages(UiAssets().DarkIcons);
  tab.SetImageIndex(0);
  // An icon adds its 24 pixels and one gap before the caption. Index 0 has to exist in the list
  // for the icon to count.
  EXPECT_EQ(tab.MeasureCaptionWidth(0, 16), text + 32 + 24 + tab.IconSpacing());
  tab.FitWidth(0, 16);
  EXPECT_EQ(tab.width(), text + 32 + 24 + tab.IconSpacing());
}

TEST_F(CategoryButtonTest, StateSheetsInKoreanAndEnglish) {
  // Returns a builder that runs later, inside SaveStateSheet and with the parent given there. The
  // inner lambda captures by copy because the arguments of this call are gone by then.
  auto tab = [](const char* caption, bool active, void (*style)(TAppCategoryButton*)) {
    return [=](QWidget* parent) -> QWidget* {
      auto* t = new TAppCategoryButton(parent);
      t->setGeometry(0, 0, 120, 44);
      t->SetCaption(QString::fromUtf8(caption));
      if (style) style(t);
      t->SetActive(active);
      return t;
    };
  };
  const char* kLong = "시즌 한정 음료와 디저트 세트";
  // The row order carries meaning: even rows are inactive and the odd row after each is the same
  // tab active. Rows 0 to 3 use the default look, 4 and 5 the scoreboard, 6 and 7 the storybook.
  // The comparisons below rely on these numbers.
  const test::TStateSheet ko = test::SaveStateSheet({{tab("커피", false, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab("커피", true, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab(kLong, false, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab(kLong, true, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab("커피", false, ApplyScoreboardCategoryStyle), QColor(0x23, 0x28, 0x7F)},
                        {tab("커피", true, ApplyScoreboardCategoryStyle), QColor(0x23, 0x28, 0x7F)},
                        {tab("커피", false, ApplyStorybookCategoryStyle), QColor(0xF6, 0xF0, 0xE4)},
                        {tab("커피", true, ApplyStorybookCategoryStyle), QColor(0xF6, 0xF0, 0xE4)}},
                       "category_button_states_ko");
  const char* kLongEn = "Seasonal drinks and dessert sets";
  const test::TStateSheet en = test::SaveStateSheet({{tab("Coffee", false, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab("Coffee", true, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab(kLongEn, false, nullptr), QColor(0xF3, 0xF4, 0xF6)},
                        {tab(kLongEn, true, nullptr), QColor(0xF3, 0xF4, 0xF6)}},
                       "category_button_states_en");
  using S = test::TStateSheet;
  // The counts are asserted because the checks after them index rows directly.
  ASSERT_EQ(ko.RowCount(), 8u);
  ASSERT_EQ(en.RowCount(), 4u);
  for (const test::TStateSheet* sheet : {&ko, &en})
    for (size_t r = 0; r < sheet->RowCount(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(sheet->Sizes[r], QSize(120, 44)) << "a long caption keeps the tab's width";
      for (int state : {S::Normal, S::Hovered, S::Pressed, S::Disabled}) EXPECT_TRUE(sheet->Painted(r, state));
      // Rows come in pairs: the tab, then the same tab active.
      if (r % 2 == 1) EXPECT_FALSE(sheet->SameLook(r - 1, S::Normal, r, S::Normal)) << "the active tab shows it";
    }
  EXPECT_FALSE(ko.SameLook(0, S::Normal, 4, S::Normal)) << "each look paints its own tab";
  EXPECT_FALSE(ko.SameLook(0, S::Normal, 6, S::Normal));
  // Rows 0 and 2 differ in nothing but their caption, so equal pictures would mean that no text
  // was painted.
  EXPECT_FALSE(en.SameLook(0, S::Normal, 2, S::Normal)) << "the caption is drawn";
}

TEST_F(CategoryButtonTest, AnActiveNavigationButtonIsUnderlinedAndBold) {
  QWidget host;
  auto* nav = new TNavProbe(&host);
  nav->setGeometry(0, 0, 120, 72);
  nav->SetCaption(QString::fromUtf8("판매"));
  EXPECT_EQ(nav->height(), 72);
  EXPECT_EQ(nav->CornerRadius(), 0);
  EXPECT_EQ(nav->GetFillColor(), 0xFFFFFFu);
  test::Hover(nav, true);
  EXPECT_EQ(nav->GetFillColor(), 0xF3F4F6u);
  // The pointer has not left, so the hover colour would still show if the disabled state did not
  // override it.
  nav->setEnabled(false);
  EXPECT_EQ(nav->GetFillColor(), 0xFFFFFFu) << "a disabled tab shows no hover";
  nav->setEnabled(true);
  nav->SetActive(true);
  nav->SetActiveColor(0xFAFAFA);
  EXPECT_EQ(nav->GetFillColor(), 0xFAFAFAu);

  QImage img = nav->grab().toImage();
  // The underline fills rows 69 to 71 of 72 and reaches columns 0 and 119, because these buttons
  // have square corners. Row 68 is already plain fill.
  for (int x : {0, 60, 119}) {
    for (int y : {69, 71}) EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, 0x3B82F6u) << x << "," << y;
    EXPECT_EQ(img.pixel(x, 68) & 0xFFFFFF, 0xFAFAFAu) << x;
  }
  // Looks for one fully blue pixel above the underline. Glyph edges are blended with the fill, so
  // a fixed position could not be compared with an exact colour.
  bool blue = false;
  for (int y = 0; y < 66 && !blue; ++y)
    for (int x = 0; x < 120 && !blue; ++x) blue = (img.pixel(x, y) & 0xFFFFFF) == 0x3B82F6u;
  EXPECT_TRUE(blue) << "the caption takes the active colour";

  nav->SetNormalColor(0xEEEEEE);
  EXPECT_EQ(nav->BaseColor(), 0xEEEEEEu);
  test::SaveStateSheet(
      {{[](QWidget* p) -> QWidget* {
          auto* b = new TAppNavButton(p);
          b->setGeometry(0, 0, 110, 72);
          b->SetCaption(QString::fromUtf8("테이블"));
          return b;
        },
        QColor(Qt::white)},
       {[](QWidget* p) -> QWidget* {
          auto* b = new TAppNavButton(p);
          b->setGeometry(0, 0, 110, 72);
          b->SetCaption("Tables");
          b->SetActive(true);
          return b;
        },
        QColor(Qt::white)}},
      "nav_button_states");
}

}  // namespace
}  // namespace varnel
