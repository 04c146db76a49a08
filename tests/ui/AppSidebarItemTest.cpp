// Sidebar items and social sign-in buttons: the accent bar, the title and
// description boxes, the compact tile and its height, the logo and the badge,
// with state sheets in Korean and English.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "support/UiTestSupport.h"
#include "ui/AppSidebarItem.h"
#include "ui/AppSocialButton.h"
#include "ui/FontPoints.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Checks sidebar items and social sign-in buttons by their reported sizes and colours and by
// searching painted images for rows that hold a given colour. The probe makes the item's fill
// colour callable from a test and takes over its constructors; the other tests use the plain
// classes. Wide items keep title and description in fixed bands, while compact tiles derive their
// height from font, caption and icon, so these must be set before the height is asked for. Social
// buttons are painted before their logo and boxes are read.
struct TItemProbe : TAppSidebarItem {
  using TAppSidebarItem::GetFillColor;
  using TAppSidebarItem::TAppSidebarItem;
};

class SidebarItemTest : public test::UiTest {
 protected:
  void TearDown() override {
    FreeUiAssets();
    UiTest::TearDown();
  }
  // The rows of the image that hold a pixel of the colour between x0 and x1.
  static std::pair<int, int> RowsWith(const QImage& img, QRgb colour, int x0, int x1) {
    // Stays -1 when the colour is not found, so the callers' lower bound on top also catches a
    // text that was not drawn. Only exact matches count, which leaves out the blended edges of
    // letters.
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == colour) {
          if (top < 0) top = y;
          bottom = y;
        }
    return {top, bottom};
  }
};

TEST_F(SidebarItemTest, AnActiveItemShowsTheAccentBarAndItsTitleColour) {
  QWidget host;
  auto* item = new TItemProbe(&host);
  item->setGeometry(0, 0, 220, 64);
  item->SetCaption(QString::fromUtf8("판매"));
  EXPECT_EQ(item->height(), 64);
  EXPECT_EQ(item->IconSpacing(), 12);
  EXPECT_EQ(FontPointSize(item->font()), 11);
  EXPECT_EQ(item->GetFillColor(), 0xFFFFFFu);
  test::Hover(item, true);
  EXPECT_EQ(item->GetFillColor(), 0xF3F4F6u);
  // The mouse is still over the item here, so the white fill comes from the disabled state.
  item->setEnabled(false);
  EXPECT_EQ(item->GetFillColor(), 0xFFFFFFu) << "no hover fill when disabled";
  item->setEnabled(true);
  item->SetActive(true);
  EXPECT_EQ(item->GetFillColor(), 0xEFF6FFu);
  EXPECT_EQ(item->TitleColor(), 0x3B82F6u);

  const QImage img = item->grab().toImage();
  // The bar is shorter than the item of 64 rows: it covers rows 4 to 59 but not rows 2 and 61.
  for (int y : {4, 32, 59}) EXPECT_EQ(img.pixel(1, y) & 0xFFFFFF, 0x3B82F6u) << y;
  EXPECT_NE(img.pixel(1, 2) & 0xFFFFFF, 0x3B82F6u);
  EXPECT_NE(img.pixel(1, 61) & 0xFFFFFF, 0x3B82F6u);
  EXPECT_NE(img.pixel(5, 32) & 0xFFFFFF, 0x3B82F6u) << "4 pixels wide";
  // The title is drawn in the active colour inside its box.
  const auto [top, bottom] = RowsWith(img, 0x3B82F6, 10, 210);
  // The search starts at column 10 because the accent bar has the same blue and would otherwise be
  // taken for the title.
  EXPECT_GE(top, 12);
  EXPECT_LT(bottom, 30);

  item->SetNormalColor(0xFAFAFA);
  // BaseColor() reports the new normal colour even though the item is still active.
  EXPECT_EQ(item->BaseColor(), 0xFAFAFAu);
}

TEST_F(SidebarItemTest, WithoutADescriptionTheTitleKeepsItsBoxAtTheTop) {
  QWidget host;
  auto* item = new TAppSidebarItem(&host);
  item->setGeometry(0, 0, 220, 64);
  item->SetCaption("Sales history");
  // Pure red and, below, pure green appear nowhere else in the item, so the full width can be
  // searched for each text.
  item->SetTextColor(0xFF0000);
  QImage img = item->grab().toImage();
  auto [top, bottom] = RowsWith(img, 0xFF0000, 0, 220);
  EXPECT_GE(top, 12);
  EXPECT_LT(bottom, 30) << "not centred in the item";

  item->SetDescription("Receipts, refunds and reprints");
  item->SetDescriptionColor(0x00FF00);
  img = item->grab().toImage();
  std::tie(top, bottom) = RowsWith(img, 0x00FF00, 0, 220);
  // The description has its own band from row 32, below the title's, which ends before row 30.
  EXPECT_GE(top, 32);
  EXPECT_LT(bottom, 50);
  EXPECT_EQ(FontPointSize(item->DescriptionFont()), 9);
  item->setFont(MakeUiFont(9, false));
  // The description is two points smaller than the item's font but not below 8: a font of 11 gives
  // 9, and one of 9 gives 8 rather than 7.
  EXPECT_EQ(FontPointSize(item->DescriptionFont()), 8);
}

TEST_F(SidebarItemTest, CompactTilesUseASmallerBoldFontAndMeasureTheirHeight) {
  TAppSidebarItem item;
  item.setFont(MakeUiFont(9, false));
  // The compact font is at most one point smaller and does not go below 9: 11 becomes 10, while 9
  // stays 9.
  EXPECT_EQ(FontPointSize(item.CompactFont()), 9);
  item.setFont(MakeUiFont(11, false));
  EXPECT_EQ(FontPointSize(item.CompactFont()), 10);
  EXPECT_TRUE(item.CompactFont().bold());

  item.SetCaption(QString::fromUtf8("메뉴 관리"));
  const QFont f = item.CompactFont();
  // The caption wraps in the tile's width less 6 on each side, 88 - 12 = 76, measured with the
  // compact font and not the item's own.
  const int text = MeasureWrappedTextHeight(&f, item.Caption(), 88 - 12, 0);
  EXPECT_EQ(item.CompactTileHeight(88), 8 + text + 8);
  item.SetImages(UiAssets().PrimaryIcons);
  item.SetImageIndex(0);
  // An icon adds 30 to the height: the top margin grows from 8 to 10, followed by 24 for the icon
  // and 4 for the gap.
  EXPECT_EQ(item.CompactTileHeight(88), 10 + 24 + 4 + text + 8);
  item.SetCaption(QString::fromUtf8("쿠폰 및 회원 포인트 관리"));
  EXPECT_GT(item.CompactTileHeight(88), 10 + 24 + 4 + text + 8) << "a longer caption wraps onto more lines";
}

TEST_F(SidebarItemTest, SidebarStateSheets) {
  auto make = [](const char* title, const char* description, bool active, bool compact) {
    return [=](QWidget* parent) -> QWidget* {
      auto* it = new TAppSidebarItem(parent);
      it->SetCaption(QString::fromUtf8(title));
      it->SetDescription(QString::fromUtf8(description));
      it->SetImages(UiAssets().PrimaryIcons);
      it->SetImageIndex(0);
      it->SetCompactTile(compact);
      it->SetActive(active);
      // Must follow the setters above, because the compact height is measured from the caption and
      // icon already set.
      if (compact)
        it->setGeometry(0, 0, 88, it->CompactTileHeight(88));
      else
        it->setGeometry(0, 0, 240, 64);
      return it;
    };
  };
  const QColor surface(0xF9, 0xFA, 0xFB);
  const test::TStateSheet sheet = test::SaveStateSheet({{make("판매", "카운터 판매와 결제", false, false), surface},
                        {make("판매", "카운터 판매와 결제", true, false), surface},
                        {make("Sales", "Counter sales and payment", false, false), surface},
                        {make("Sales", "Counter sales and payment", true, false), surface},
                        {make("Reports and daily closing summary", "A description far too long to fit", false, false),
                         surface},
                        {make("메뉴 관리", "", false, true), surface},
                        {make("Menu management", "", true, true), surface}},
                       "sidebar_item_states");
  using S = test::TStateSheet;
  ASSERT_EQ(sheet.RowCount(), 7u);
  for (size_t r = 0; r < 5; ++r) EXPECT_EQ(sheet.Sizes[r], QSize(240, 64)) << r;
  // Built with the same caption and icon as row 5, since the sheet returns no widget whose height
  // could be asked.
  TAppSidebarItem compact;
  compact.SetCaption(QString::fromUtf8("메뉴 관리"));
  compact.SetImages(UiAssets().PrimaryIcons);
  compact.SetImageIndex(0);
  compact.SetCompactTile(true);
  EXPECT_EQ(sheet.Sizes[5], QSize(88, compact.CompactTileHeight(88)));
  for (size_t r = 0; r < sheet.RowCount(); ++r)
    for (int state : {S::Normal, S::Hovered, S::Pressed, S::Disabled}) EXPECT_TRUE(sheet.Painted(r, state)) << r;
  // Rows 0 and 1 differ only in the active flag, and rows 0 and 2 only in their texts, so each
  // comparison isolates one cause.
  EXPECT_FALSE(sheet.SameLook(0, S::Normal, 1, S::Normal)) << "the active item shows it";
  EXPECT_FALSE(sheet.SameLook(2, S::Normal, 3, S::Normal));
  EXPECT_FALSE(sheet.SameLook(0, S::Normal, 2, S::Normal)) << "the caption is drawn";
}

TEST_F(SidebarItemTest, ASocialButtonCentresLogoAndCaptionAndKeepsItsBadgeClear) {
  QWidget host;
  auto* b = new TAppSocialButton(&host);
  b->setGeometry(0, 0, 280, 48);
  b->SetCaption(QString::fromUtf8("카카오로 로그인"));
  // Painting is what chooses the logo: after the change of provider below, its key stays empty
  // until the next grab.
  b->grab();
  QFont f = b->font();
  const int total = 18 + 8 + MeasureTextWidth(&f, b->Caption());
  // Logo, a gap of 8 and the caption are centred as one group. The logo's top is (48 - 18) / 2 =
  // 15.
  EXPECT_EQ(b->LogoRect(), QRect((280 - total) / 2, 15, 18, 18));
  EXPECT_TRUE(b->BadgeRect().isNull());
  EXPECT_EQ(b->LogoKey().left(2), "0/");

  b->SetCaption("Continue with a Google account that has a very long name");
  b->SetBadgeText(QString::fromUtf8("최근"));
  b->SetProvider(TAppSocialButton::kProviderGoogle);
  EXPECT_EQ(b->LogoKey(), "") << "a new provider forgets the logo";
  const QImage img = b->grab().toImage();
  EXPECT_EQ(b->LogoKey().left(2), "1/");
  // The long caption would push a centred group past the left edge, so the logo stops at a margin
  // of 12.
  EXPECT_EQ(b->LogoRect().left(), 12);
  EXPECT_EQ(b->BadgeRect().height(), 20);
  // QRect's right() is the last column inside, so adding 1 gives the edge itself, 10 pixels from
  // the button's right side.
  EXPECT_EQ(b->BadgeRect().right() + 1, 280 - 10);
  EXPECT_LE(b->CaptionRect().right() + 1, b->BadgeRect().left() - 8) << "the caption never runs into the badge";
  // Row 24 is half the button's height, and 4 pixels in is past the badge's rounded end and before
  // its text.
  EXPECT_EQ(img.pixel(b->BadgeRect().left() + 4, 24) & 0xFFFFFF, 0x3B82F6u);

  auto social = [](uint8_t provider, const char* caption, const char* badge) {
    return [=](QWidget* p) -> QWidget* {
      auto* s = new TAppSocialButton(p);
      s->setGeometry(0, 0, 280, 48);
      s->SetProvider(provider);
      s->SetCaption(QString::fromUtf8(caption));
      s->SetBadgeText(QString::fromUtf8(badge));
      return s;
    };
  };
  test::SaveStateSheet(
      {{social(TAppSocialButton::kProviderKakao, "카카오로 로그인", "최근"), QColor(Qt::white)},
       {social(TAppSocialButton::kProviderGoogle, "Sign in with Google", ""), QColor(Qt::white)},
       {social(TAppSocialButton::kProviderGoogle, "Continue with a Google account that has a very long name", "Recent"),
        QColor(Qt::white)}},
      "social_button_states");
}

}  // namespace
}  // namespace varnel
