// Icon assets: the files beside the program, the tinted lists with their
// fixed counts, recoloured and contrast lists, button helpers and the
// sign-in logos.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>

#include <filesystem>
#include <fstream>

#include "support/UiTestSupport.h"
#include "core/PathUtils.h"
#include "ui/AppTileButton.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Checks the icon module from file lookup through to pixels on a button. UiAssets() gives the
// shared module, whose lists are built from the files found relative to the program's path, so a
// test that moves that path does so before asking for the module. FreeUiAssets() ends the module
// together with its lists and hooks, and the next UiAssets() call starts afresh. The two pixel
// counters let the tests judge tinting and transparency without reference pictures.
class UiAssetsTest : public test::UiTest {
 protected:
  // The program path and the asset module both outlive a single test. Without this, lists built
  // under one test's path could still be served to the next.
  void TearDown() override {
    SetExePathOverrideForTests("");
    FreeUiAssets();
    UiTest::TearDown();
  }
  // Counts fully opaque pixels of exactly this colour. Soft edge pixels are left out, which is why
  // callers ask for just a few matches. The mask drops the alpha byte, so colours can be passed as
  // plain 0xRRGGBB.
  static int OpaquePixels(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        QRgb p = img.pixel(x, y);
        if (qAlpha(p) == 255 && (p & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
      }
    return n;
  }
  // Counts a pixel with any alpha above zero, however faint, so a result of 0 means the image is
  // completely transparent.
  static int VisiblePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
  }
};

TEST_F(UiAssetsTest, EveryNamedIconIsShippedBesideTheProgram) {
  std::vector<std::string> all = NavigationIconSet();
  // begin() and end() come from separate calls, so these functions must keep returning a reference
  // to one lasting container; returning a copy would pair iterators of two different objects.
  all.insert(all.end(), ActionIconSet().begin(), ActionIconSet().end());
  all.insert(all.end(), GeneralIconSet().begin(), GeneralIconSet().end());
  all.push_back("search_24dp_1F1F1F.svg");
  // The list counts and the fixed icon indexes used elsewhere depend on these sizes, so adding an
  // icon to a set means updating those expectations too.
  EXPECT_EQ(NavigationIconSet().size(), 13u);
  EXPECT_EQ(ActionIconSet().size(), 8u);
  EXPECT_EQ(GeneralIconSet().size(), 21u);
  for (const auto& name : all) {
    std::string path;
    ASSERT_TRUE(FindIconFile(name, path)) << name;
    // The names end in .svg, but the lookup resolves them to files in the png folder.
    EXPECT_NE(path.find("/assets/icons/png/"), std::string::npos);
    QImage img = LoadIconBitmap(name, 24, 24, 0x1F2937);
    EXPECT_GT(VisiblePixels(img), 20) << name;
    EXPECT_LT(VisiblePixels(img), 24 * 24) << name;  // a shape, not a square
  }
}

// Three lists match the icon sets in length: primary 13 for navigation, white 8 for actions, dark
// 21 for general icons.
TEST_F(UiAssetsTest, ListsHaveTheirCountsSizesAndColours) {
  TdmUiAssets& a = UiAssets();
  struct Case {
    TAppImageList* list;
    int count, size;
    QRgb colour;
  } cases[] = {
      {a.PrimaryIcons, 13, 24, 0x3B82F6},  {a.AddPrimaryIcons, 1, 24, 0x3B82F6}, {a.RemoveDangerIcons, 2, 24, 0xEF4444},
      {a.WhiteIcons, 8, 24, 0xFFFFFF},     {a.DarkIcons, 21, 24, 0x1F2937},      {a.ChevronsWhite, 2, 24, 0xFFFFFF},
      {a.ChevronsMuted, 3, 24, 0x6B7280},  {a.HideDark16, 1, 16, 0x1F2937},      {a.HideWhite16, 1, 16, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.list, nullptr);
    EXPECT_EQ(c.list->Count(), c.count);
    EXPECT_EQ(c.list->Width(), c.size);
    for (int i = 0; i < c.list->Count(); ++i) EXPECT_GT(OpaquePixels(c.list->Image(i), c.colour), 3) << i;
  }
  // The white variant is built on first request, so this check has to come before the first
  // GetDarkIconsWhite call.
  EXPECT_FALSE(a.HasDarkIconsWhite());
  EXPECT_EQ(a.GetDarkIconsWhite()->Count(), 21);
  EXPECT_TRUE(a.HasDarkIconsWhite());
  // Repeated calls return the same list, so a pointer handed to a button stays the current one.
  EXPECT_EQ(a.GetDarkIconsWhite(), a.GetDarkIconsWhite());
  EXPECT_GT(OpaquePixels(a.GetDarkIconsDisabled()->Image(7), 0x8F93D8), 3);
  EXPECT_GT(OpaquePixels(a.GetDarkIconsDanger()->Image(7), 0xFFB4AB), 3);
  EXPECT_GT(OpaquePixels(a.GetPrimaryIconsWhite()->Image(0), 0xFFFFFF), 3);
  EXPECT_GT(OpaquePixels(a.GetPrimaryIconsDisabled()->Image(0), 0xD4D6F6), 3);

  // A sheet of every eager list for the eye.
  QImage sheet(13 * 32 + 8, 9 * 32 + 8, QImage::Format_RGB32);
  sheet.fill(QColor(0x80, 0x88, 0x96));
  QPainter p(&sheet);
  int row = 0;
  for (const auto& c : cases) {
    for (int i = 0; i < c.list->Count(); ++i) c.list->Draw(p, 8 + i * 32, 8 + row * 32, i, true);
    ++row;
  }
  p.end();
  test::SaveImage(sheet, "icon-sets");
}

// Lists keep their full length without any files, so an index such as 20 remains valid and simply
// draws nothing.
TEST_F(UiAssetsTest, MissingAssetsStillGiveFullTransparentLists) {
  test::TTempDir dir;
  // Set before UiAssets() is called, because the lists are filled when the module is created. The
  // program sits in bin, so the assets folder created further down is one level above it.
  SetExePathOverrideForTests(dir.File("bin/varnel.ai"));
  // A failed lookup must overwrite the caller's string; an old path left in it could pass for a
  // result.
  std::string path = "stale";
  EXPECT_FALSE(FindIconFile("menu_24dp_1F1F1F.svg", path));
  EXPECT_EQ(path, "");
  TdmUiAssets& a = UiAssets();
  EXPECT_EQ(a.DarkIcons->Count(), 21);
  EXPECT_EQ(a.PrimaryIcons->Count(), 13);
  for (int i = 0; i < a.DarkIcons->Count(); ++i) EXPECT_EQ(VisiblePixels(a.DarkIcons->Image(i)), 0);

  // A damaged file also gives a transparent icon.
  std::filesystem::create_directories(dir.File("assets/icons/png"));
  std::ofstream(dir.File("assets/icons/png/menu_24dp_1F1F1F.png")) << "not a picture";
  // Finding a file says nothing about its content: the lookup succeeds here, and only loading
  // meets the damaged data.
  ASSERT_TRUE(FindIconFile("menu_24dp_1F1F1F.svg", path));
  EXPECT_EQ(VisiblePixels(LoadIconBitmap("menu_24dp_1F1F1F.svg", 24, 24, 0)), 0);
}

TEST_F(UiAssetsTest, ProgramInASubfolderFindsTheIconsAbove) {
  std::string real;
  // The real path is looked up before the override moves the program two folders down.
  ASSERT_TRUE(FindIconFile("menu_24dp_1F1F1F.svg", real));
  SetExePathOverrideForTests(GetExeDirectory() + "tools/helper/varnel.ai");
  std::string found;
  ASSERT_TRUE(FindIconFile("menu_24dp_1F1F1F.svg", found));
  // Compared in canonical form, since the same file may be spelled differently when reached from
  // another folder.
  EXPECT_EQ(std::filesystem::canonical(found), std::filesystem::canonical(real));
}

TEST_F(UiAssetsTest, ContrastAndRecolouredListsAreCachedByColour) {
  TdmUiAssets& a = UiAssets();
  // The usual weights 0.299, 0.587 and 0.114 give 39.6 for (31, 41, 55), cut off to 39.
  EXPECT_EQ(IconBrightness(0x1F2937), 39);
  TAppImageList* darkOnWhite = a.GetContrastIconList(a.WhiteIcons, 0x1F2937);
  ASSERT_NE(darkOnWhite, nullptr);
  EXPECT_EQ(darkOnWhite->Count(), 8);
  EXPECT_GT(OpaquePixels(darkOnWhite->Image(0), 0x1F2937), 3);
  // Null means that no replacement list applies and the caller keeps the one it has: white icons
  // already suit white. For the dark set the switch lies somewhere above 113, and the primary set
  // gets no contrast list even for black.
  EXPECT_EQ(a.GetContrastIconList(a.WhiteIcons, 0xFFFFFF), nullptr);
  EXPECT_EQ(a.GetContrastIconList(a.DarkIcons, 0x6B7280), nullptr);   // brightness 113
  EXPECT_NE(a.GetContrastIconList(a.DarkIcons, 0xFFFFFF), nullptr);   // 255
  EXPECT_EQ(a.GetContrastIconList(a.PrimaryIcons, 0x000000), nullptr);
  EXPECT_EQ(a.GetContrastIconList(nullptr, 0x000000), nullptr);

  // Measured as a difference, because the cache may already hold entries from the calls above.
  size_t before = a.RecolorCacheSize();
  TAppImageList* first = a.GetRecoloredIconList(a.DarkIcons, 0xD43C36);
  // The cache goes by icon set and colour, not by the list passed in. The white variant has the
  // same shapes as the dark list, so both requests share one entry.
  TAppImageList* second = a.GetRecoloredIconList(a.GetDarkIconsWhite(), 0xD43C36);
  EXPECT_EQ(first, second);  // both lists are the dark set
  EXPECT_EQ(a.RecolorCacheSize(), before + 1);
  EXPECT_EQ(first->Count(), 21);
  EXPECT_EQ(a.GetRecoloredIconList(a.PrimaryIcons, 0xD43C36)->Count(), 13);
  // Only recognised sets can be recoloured; the chevrons give null, and so do clNone and
  // clDefault, which name no actual colour.
  EXPECT_EQ(a.GetRecoloredIconList(a.ChevronsWhite, 0xD43C36), nullptr);
  EXPECT_EQ(a.GetRecoloredIconList(a.DarkIcons, clNone), nullptr);
  EXPECT_EQ(a.GetRecoloredIconList(a.DarkIcons, clDefault), nullptr);
}

TEST_F(UiAssetsTest, HooksFollowTheModuleAndTintButtonIcons) {
  // Starts from a known state: the hooks are empty while no module exists, and creating one
  // installs them.
  FreeUiAssets();
  EXPECT_FALSE(static_cast<bool>(GetTintedIconList));
  TdmUiAssets& a = UiAssets();
  ASSERT_TRUE(static_cast<bool>(GetTintedIconList));
  ASSERT_TRUE(static_cast<bool>(GetDisabledIconList));

  QWidget host;
  host.resize(200, 60);
  auto* button = new TAppTileButton(&host);
  button->setGeometry(0, 0, 200, 60);
  button->SetImages(a.WhiteIcons);
  button->SetImageIndex(0);  // add
  button->SetCaption("Add");
  button->SetTextColor(0x1F2937);
  QImage img = button->grab().toImage();
  test::SaveImage(img, "tile-button-tinted-icon");
  int dark = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 96; ++x) dark += (img.pixel(x, y) & 0xFFFFFF) == 0x1F2937;
  EXPECT_GT(dark, 10);  // the white icon took the dark caption colour
  // The button is still alive here, so it has to let go of its list; otherwise its next paint
  // would use freed memory. TearDown frees again, which must work with no module left.
  FreeUiAssets();
  EXPECT_FALSE(static_cast<bool>(GetTintedIconList));
  EXPECT_EQ(button->Images(), nullptr);  // the freed list is dropped
}

// Style 0 picks the white list and 1 the coloured one; 7 and 2 show other numbers falling to the
// dark list. The add rows pass true and lose their caption, while the remove rows pass false and
// keep "x".
TEST_F(UiAssetsTest, AddAndRemoveIconHelpers) {
  TdmUiAssets& a = UiAssets();
  struct Case {
    bool add;
    int style;
    TAppImageList* list;
    int index;
  } cases[] = {
      {true, 0, a.WhiteIcons, 0},         {true, 1, a.AddPrimaryIcons, 0}, {true, 7, a.DarkIcons, 11},
      {false, 0, a.WhiteIcons, 1},        {false, 1, a.RemoveDangerIcons, 0}, {false, 2, a.DarkIcons, 12},
  };
  for (const auto& c : cases) {
    TAppTileButton b;
    b.SetCaption("x");
    if (c.add)
      SetAddIcon(&b, c.style, true, 4);
    else
      SetRemoveIcon(&b, c.style, false, 6);
    EXPECT_EQ(b.Images(), c.list);
    EXPECT_EQ(b.ImageIndex(), c.index);
    EXPECT_EQ(b.IconSpacing(), c.add ? 4 : 6);
    EXPECT_EQ(b.Caption(), c.add ? "" : "x");
  }
  QLabel image;
  image.resize(48, 48);
  // The 24 pixel icon is fitted to the label's own size, so the label needs its 48 by 48
  // beforehand.
  AssignIconToImage(&image, a.DarkIcons, 7);
  EXPECT_FALSE(image.pixmap().isNull());
  EXPECT_EQ(image.pixmap().width(), 48);
  QLabel untouched;
  // 21 is one past the last dark icon, whose index is 20. The call is ignored and the label stays
  // as it was.
  AssignIconToImage(&untouched, a.DarkIcons, 21);
  EXPECT_TRUE(untouched.pixmap().isNull());
}

TEST_F(UiAssetsTest, SocialLogosAndBadges) {
  QImage google = SocialLogoBadge(true, 40, 0xF3F4F6);
  QImage kakao = SocialLogoBadge(false, 40, 0xF3F4F6);
  EXPECT_EQ(google.size(), QSize(40, 40));
  EXPECT_EQ(google.pixel(0, 0) & 0xFFFFFF, 0xF3F4F6u);          // outside the circle
  // Column 20 runs down the middle: row 3 is inside the circle but above the logo, so it shows the
  // badge colour, and row 19 falls on the logo itself.
  EXPECT_EQ(kakao.pixel(20, 3) & 0xFFFFFF, 0xFEE500u);          // badge yellow
  EXPECT_EQ(kakao.pixel(20, 19) & 0xFFFFFF, 0x000000u);         // the bubble
  EXPECT_EQ(google.pixel(20, 3) & 0xFFFFFF, 0xFFFFFFu);
  int blue = 0, red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      QColor c(google.pixel(x, y));
      // The logo is checked by loose colour ranges, because smoothed edges and scaling shift exact
      // values.
      blue += c.blue() > 200 && c.red() < 100;
      red += c.red() > 200 && c.green() < 100;
    }
  EXPECT_GT(blue, 10);
  EXPECT_GT(red, 10);
  // A size of 0 still yields a real 1 by 1 image.
  EXPECT_EQ(SocialLogoBitmap(true, 0, 0xFFFFFF).size(), QSize(1, 1));
  QImage sheet(100, 48, QImage::Format_RGB32);
  sheet.fill(QColor(0xF3, 0xF4, 0xF6));
  QPainter p(&sheet);
  p.drawImage(4, 4, google);
  p.drawImage(52, 4, kakao);
  p.end();
  test::SaveImage(sheet, "social-logo-badges");
}

}  // namespace
}  // namespace varnel
