// The tile button: centred icon-and-caption group, disabled caption colour,
// preferred width, and the colour presets of the styled themes.
#include <gtest/gtest.h>

#include "support/UiTestSupport.h"
#include "ui/AppTileButton.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Checks the tile button in two ways: by reading back what its setters, presets and width
// functions give, and by rendering it and looking at single pixels. TProbe makes GetTextColor
// callable here, since that is the colour in effect for the current enabled state rather than the
// stored one. The icon lists are either built in a test from one solid colour, so that an icon's
// edges can be found to the pixel, or taken from the shared UiAssets(), which the fixture frees
// after each test.
struct TProbe : TAppTileButton {
  using TAppTileButton::GetTextColor;
  using TAppTileButton::TAppTileButton;
};

class TileButtonTest : public test::UiTest {
 protected:
  // Buttons that are locals of a test body are already destroyed when this runs, so none of them
  // is left pointing at a freed list. The shared assets go while the base fixture is still set up.
  void TearDown() override {
    FreeUiAssets();
    UiTest::TearDown();
  }
  // qRgb() gives full alpha, so the premultiplied format stores the colour unchanged and each of
  // the 24 x 24 pixels has the same value.
  static QImage SolidIcon(QRgb colour) {
    QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
  }
  // Drops the alpha byte and wants pure red, so it only recognises an icon made with
  // SolidIcon(qRgb(0xFF, 0, 0)). A pixel blended with the background counts as no icon.
  static bool IsIcon(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000; }
};

TEST_F(TileButtonTest, StartsWithTheTileLook) {
  TProbe b;
  EXPECT_TRUE(b.CenterText());
  EXPECT_EQ(b.CornerRadius(), 16);
  EXPECT_EQ(b.BaseColor(), 0xFFFFFFu);
  EXPECT_EQ(b.HoverColor(), 0xF3F4F6u);
  EXPECT_EQ(b.PressedColor(), 0xE5E7EBu);
  EXPECT_EQ(b.BorderColor(), 0xCBD5E1u);
  EXPECT_EQ(b.TextColor(), 0x1F2937u);
  EXPECT_TRUE(b.font().bold());
  // 11 * 96 / 72 = 14.67, which has to be rounded to 15; cutting it off would give 14.
  EXPECT_EQ(b.font().pixelSize(), 15);  // 11 pt at 96 dpi
  // TextColor() is the stored colour and GetTextColor() the one in effect. Disabling must not
  // overwrite the stored colour, which is why it is back once the button is enabled again.
  b.setEnabled(false);
  EXPECT_EQ(b.GetTextColor(), 0x6B7280u);
  b.SetDisabledTextColor(0x8F93D8);
  EXPECT_EQ(b.GetTextColor(), 0x8F93D8u);
  b.setEnabled(true);
  EXPECT_EQ(b.GetTextColor(), 0x1F2937u);
}

TEST_F(TileButtonTest, IconAloneIsCentredWithoutAGapAndAboveTheShadow) {
  // Declared before the host, so it is destroyed after the host and its child button, which keeps
  // a pointer to this list.
  TAppImageList list(24, 24);
  list.Add(SolidIcon(qRgb(0xFF, 0, 0)));
  QWidget host;
  auto* b = new TAppTileButton(&host);
  b->setGeometry(0, 0, 160, 48);
  b->SetImages(&list);
  b->SetImageIndex(0);
  b->SetIconSpacing(10);
  // grab() renders the button although the host is never shown. The pixel positions below equal
  // widget coordinates at a device pixel ratio of 1.
  QImage img = b->grab().toImage();
  // The icon covers columns (160 - 24) / 2 = 68 to 91 and rows (48 - 24) / 2 = 12 to 35. If the
  // spacing of 10 were counted without a caption, it would start at (160 - 34) / 2 = 63 and column
  // 67 would be red.
  EXPECT_TRUE(IsIcon(img, 68, 12));
  EXPECT_TRUE(IsIcon(img, 91, 35));
  EXPECT_FALSE(IsIcon(img, 67, 24));
  EXPECT_FALSE(IsIcon(img, 92, 24));

  b->SetShadow(true);
  b->SetShadowOffset(4);
  img = b->grab().toImage();
  // The shadow takes 4 of the 48 rows, so the icon is centred in the remaining 44 and covers rows
  // 10 to 33.
  EXPECT_TRUE(IsIcon(img, 80, 10));  // (44 - 24) / 2
  EXPECT_FALSE(IsIcon(img, 80, 34));
  EXPECT_FALSE(IsIcon(img, 80, 9));

  // With a caption the group is centred: icon, spacing, text.
  b->SetShadow(false);
  b->SetCaption("OK");
  QFont f = b->font();
  // The text width depends on the font in use, so the expected position is computed. A caption 20
  // wide would give g = 54 and x0 = 53.
  int g = 24 + 10 + MeasureTextWidth(&f, "OK");
  int x0 = (160 - g) / 2;
  img = b->grab().toImage();
  EXPECT_TRUE(IsIcon(img, x0, 24));
  EXPECT_FALSE(IsIcon(img, x0 - 1, 24));
}

TEST_F(TileButtonTest, PreferredWidthAddsIconAndUnscaledPadding) {
  TAppImageList list(24, 24);
  list.Add(SolidIcon(qRgb(0, 0, 0)));
  TAppTileButton b;
  b.SetCaption("x");
  QFont f = b.font();
  const int w = MeasureTextWidth(&f, "x");
  // Makes sure that the minimum of 60 decides the next result: if the caption with its padding of
  // 2 * 20 were wider, that check would test something else.
  ASSERT_LT(w + 40, 60);
  EXPECT_EQ(b.PreferredWidth(60, 20), 60);
  const QString caption = QString::fromUtf8("카드 결제하기");
  b.SetCaption(caption);
  b.SetImages(&list);
  b.SetImageIndex(0);
  const int tw = MeasureTextWidth(&f, caption);
  // With no minimum the parts simply add up: text, icon 24, the default icon spacing of 10, and
  // the padding of 20 on both sides.
  EXPECT_EQ(b.PreferredWidth(0, 20), tw + 24 + 10 + 40);
  EXPECT_EQ(b.MeasureWidth(0), tw + 24 + 10 + 16);
  b.SetCenterText(false);
  // Turning centring off changes only the fixed part, from 16 to 28 + 2 = 30, so the same caption
  // and icon measure 14 wider.
  EXPECT_EQ(b.MeasureWidth(0), tw + 24 + 10 + 28 + 2);
}

TEST_F(TileButtonTest, PresetsSetTheirColoursInOrder) {
  struct Case {
    const char* name;
    // A std::function, so that the danger preset, which needs an extra colour, can stand in the
    // table as a lambda beside the plain functions.
    std::function<void(TAppBaseButton*)> apply;
    // The rows fill these fields by position. All seven have the same type, so two swapped values
    // would still compile.
    TColor base, hover, pressed, border, text, disabledText, disabledBorder;
    int stroke;
  } cases[] = {
      {"scoreboard primary", ApplyScoreboardPrimaryStyle, 0x464CC4, 0x5A60CA, 0x363CB0, 0x464CC4, 0xFFFFFF, 0x8F93D8, clDefault, 1},
      {"scoreboard secondary", ApplyScoreboardSecondaryStyle, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F, 0x8F93D8, clDefault, 1},
      {"scoreboard selected", ApplyScoreboardSelectedStyle, 0x16808C, 0x16808C, 0x16808C, 0x2BB3C0, 0xFFFFFF, 0x8F93D8, clDefault, 2},
      {"scoreboard disabled", ApplyScoreboardDisabledStyle, 0x363CB0, 0x363CB0, 0x363CB0, 0x5A60CA, 0x8F93D8, 0x8F93D8, 0x5A60CA, 1},
      {"scoreboard danger", [](TAppBaseButton* b) { ApplyScoreboardDangerStyle(b, 0x2A2F9A); }, 0x2A2F9A, 0x464CC4, 0x363CB0, 0xFFB4AB, 0xFFB4AB, 0x8F93D8, clDefault, 1},
      {"storybook normal", ApplyStorybookNormalStyle, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x1C1714, 0x9E968D, 0x97897B, 2},
      {"storybook primary", ApplyStorybookPrimaryStyle, 0x7FCC8B, 0x6DBE7A, 0x5BAE69, 0x2E2620, 0x1C1714, 0x9E968D, 0x97897B, 2},
      {"storybook selected", ApplyStorybookSelectedStyle, 0xFFE58F, 0xFFE58F, 0xFFE58F, 0x2E2620, 0x1C1714, 0x9E968D, 0x97897B, 2},
      {"storybook disabled", ApplyStorybookDisabledStyle, 0xEDE6D8, 0xEDE6D8, 0xEDE6D8, 0x97897B, 0x9E968D, 0x9E968D, 0x97897B, 2},
      {"storybook danger", ApplyStorybookDangerStyle, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0xD43C36, 0x9E968D, 0x97897B, 2},
  };
  for (const auto& c : cases) {
    TAppTileButton b;
    // No row expects 5, so a preset that forgets to set the stroke width fails.
    b.SetStrokeWidth(5);
    c.apply(&b);
    EXPECT_EQ(b.BaseColor(), c.base) << c.name;
    // A preset has to update the current colour along with the base colour.
    EXPECT_EQ(b.Color(), c.base) << c.name;
    EXPECT_EQ(b.HoverColor(), c.hover) << c.name;
    EXPECT_EQ(b.PressedColor(), c.pressed) << c.name;
    EXPECT_EQ(b.BorderColor(), c.border) << c.name;
    EXPECT_EQ(b.TextColor(), c.text) << c.name;
    EXPECT_EQ(b.DisabledTextColor(), c.disabledText) << c.name;
    EXPECT_EQ(b.DisabledBorderColor(), c.disabledBorder) << c.name;
    EXPECT_EQ(b.StrokeWidth(), c.stroke) << c.name;
  }
  ApplyStorybookPrimaryStyle(nullptr);  // an absent button is ignored
}

TEST_F(TileButtonTest, ScoreboardPresetsSwitchDarkAndPrimaryListsToWhite) {
  TdmUiAssets& a = UiAssets();
  TAppTileButton primary, dark, other;
  primary.SetImages(a.PrimaryIcons);
  dark.SetImages(a.DarkIcons);
  // A list that is neither the dark nor the primary one. It goes through the same preset as the
  // primary button yet keeps both of its lists, so the swap depends on the list a button holds and
  // not on the preset alone.
  other.SetImages(a.ChevronsMuted);
  other.SetDisabledImages(a.HideDark16);
  ApplyScoreboardPrimaryStyle(&primary);
  ApplyScoreboardSecondaryStyle(&dark);
  ApplyScoreboardPrimaryStyle(&other);
  EXPECT_EQ(primary.Images(), a.GetPrimaryIconsWhite());
  EXPECT_EQ(primary.DisabledImages(), a.GetPrimaryIconsDisabled());
  EXPECT_EQ(dark.Images(), a.GetDarkIconsWhite());
  EXPECT_EQ(dark.DisabledImages(), a.GetDarkIconsDisabled());
  EXPECT_EQ(other.Images(), a.ChevronsMuted);
  EXPECT_EQ(other.DisabledImages(), a.HideDark16);

  TAppTileButton icon;
  // This button starts without a list; the icon style supplies the list and the index itself.
  ApplyScoreboardIconStyle(&icon, false, 7);
  EXPECT_EQ(icon.Images(), a.GetDarkIconsWhite());
  EXPECT_EQ(icon.ImageIndex(), 7);
  EXPECT_EQ(icon.BorderColor(), clNone);
  EXPECT_EQ(icon.BaseColor(), 0x2A2F9Au);
  ApplyScoreboardIconStyle(&icon, true, 7);
  EXPECT_EQ(icon.HoverColor(), 0x5A60CAu);
  // Applied on top of the scoreboard style: the white list and the base colour left by it must
  // both be replaced.
  ApplyStorybookIconStyle(&icon, false, 2);
  EXPECT_EQ(icon.Images(), a.DarkIcons);
  EXPECT_EQ(icon.BaseColor(), 0xEDE6D8u);
}

TEST_F(TileButtonTest, StatesOfEveryThemeInKoreanAndEnglish) {
  TdmUiAssets& a = UiAssets();
  // Returns a factory that builds the button later, when the sheet asks for it. The caption is
  // captured as a bare pointer, which holds because the callers pass string literals.
  auto make = [&a](const char* caption, std::function<void(TAppBaseButton*)> style, bool icon) {
    return [=, &a](QWidget* parent) -> QWidget* {
      auto* b = new TAppTileButton(parent);
      b->resize(200, 56);
      b->SetCaption(QString::fromUtf8(caption));
      if (icon) {
        b->SetImages(a.DarkIcons);
        b->SetImageIndex(0);
      }
      // The style comes after the images because the scoreboard presets swap the list they find on
      // the button. A null style leaves the default look.
      if (style) style(b);
      return b;
    };
  };
  std::vector<test::TStateSheetRow> rows = {
      {make("새로 고침", nullptr, true), QColor(0xFFFFFF)},
      {make("Refresh", nullptr, true), QColor(0xFFFFFF)},
      {make("결제하기", [](TAppBaseButton* b) {
         b->SetBaseColor(0x3B82F6); b->SetHoverColor(0x2578E9); b->SetPressedColor(0x1261D2);
         b->SetBorderColor(0x3B82F6); b->SetTextColor(0xFFFFFF); }, false), QColor(0xFFFFFF)},
      {make("Pay now", ApplyScoreboardSecondaryStyle, false), QColor(0x363CB0)},
      {make("새로 고침", ApplyScoreboardPrimaryStyle, true), QColor(0x363CB0)},
      {make("Refresh", ApplyStorybookNormalStyle, true), QColor(0xFFFDF8)},
      {make("결제하기", ApplyStorybookPrimaryStyle, false), QColor(0xFFFDF8)},
  };
  const test::TStateSheet sheet = test::SaveStateSheet(rows, "tile-button-states");
  using S = test::TStateSheet;
  // Fatal on a mismatch, because the loop and the checks after it index the sheet by row.
  ASSERT_EQ(sheet.RowCount(), rows.size());
  for (size_t r = 0; r < sheet.RowCount(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(sheet.Sizes[r], QSize(200, 56));
    for (int state : {S::Normal, S::Hovered, S::Pressed, S::Disabled}) EXPECT_TRUE(sheet.Painted(r, state)) << state;
    EXPECT_FALSE(sheet.SameLook(r, S::Normal, r, S::Pressed)) << "a press shows";
    EXPECT_FALSE(sheet.SameLook(r, S::Normal, r, S::Disabled)) << "a disabled button looks it";
  }
  // Rows 0 and 1 differ in nothing but the caption, so a difference can only come from the drawn
  // text.
  EXPECT_FALSE(sheet.SameLook(0, S::Normal, 1, S::Normal)) << "the caption is drawn";
  // The pay button's body in its three colours, left of the caption.
  EXPECT_EQ(sheet.Pixel(2, S::Normal, 8, 28), 0x3B82F6u);
  EXPECT_EQ(sheet.Pixel(2, S::Hovered, 8, 28), 0x2578E9u);
  EXPECT_EQ(sheet.Pixel(2, S::Pressed, 8, 28), 0x1261D2u);
}

}  // namespace
}  // namespace varnel
