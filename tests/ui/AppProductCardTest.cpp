// The product card: its geometry at two heights, the item's own colours
// and the style's, the wrapped name, the 64-bit price, the sold-out pill,
// which picture it shows, and clicks, with state sheets in both languages.
#include <gtest/gtest.h>


#include <QFontMetrics>
#include <QPainter>

#include "core/ValueLimits.h"
#include "support/RecordingPaintDevice.h"
#include "support/UiTestSupport.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/AppMenuPresetAssets.h"
#include "ui/AppProductCard.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

// Builds product cards on their own and checks them two ways: through the values they report, such
// as boxes, colours, wrapped lines and the picture path, and through the pixels they paint. The
// fixture adds to the database fixture a reset of two picture caches before and after a test,
// because the caches are cleared through static calls and belong to no single card or test.
// Expected text widths are measured with a font rather than written as numbers, so the wrapping
// checks do not depend on one machine's glyph sizes. Tests set properties first and read
// afterwards, since colours and boxes follow the card's current state and size.
class ProductCardTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // This runs after the base set-up, and the matching call in TearDown runs before the base one,
    // so the caches are emptied while the database fixture is still in place.
    Forget();
  }
  void TearDown() override {
    Forget();
    UiDatabaseTest::TearDown();
  }
  static void Forget() {
    TAppMenuImageScaler::ClearCache();
    TAppMenuCustomImages::ClearCaches();
  }
  // Paints the widget again on each call, so the pixel shows the state at that moment. The mask
  // drops the alpha byte, which lets results be compared with plain 0xRRGGBB values.
  static QRgb At(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) & 0xFFFFFF; }
  // The rectangle must lie inside the image. QRect's bottom() and right() are the last row and
  // column that belong to it, hence <= in both loops.
  static bool HasColour(const QImage& img, const QRect& r, QRgb colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == colour) return true;
    return false;
  }
  // Must stay the same font as the card's own name font, or widths measured by W() would no longer
  // describe what the card wraps.
  static QFont NameFont() { return MakeUiFont(10, true); }
  static int W(const QString& s) { return QFontMetrics(NameFont()).horizontalAdvance(s); }
};

// Vertical positions are given for a card 200 tall and scale with the real height, while the side
// margins stay at 12. At height 100 the price box moves from 164 to 82 and shrinks from 26 to 13,
// but keeps its width of 130 - 24 = 106.
TEST_F(ProductCardTest, TheLayoutFollowsTheHeightAsIfTwoHundredTall) {
  TAppProductCard card;
  EXPECT_EQ(card.size(), QSize(130, 200));
  card.SetShowImage(true);
  EXPECT_EQ(card.PictureArea(), QRect(12, 10, 106, 66));
  // The largest square with 4 pixels free above and below: 66 - 8 = 58, centred at 12 + (106 - 58)
  // / 2 = 36.
  EXPECT_EQ(card.PictureSquare(), QRect(36, 14, 58, 58));
  EXPECT_EQ(card.NameBox(), QRect(12, 82, 106, 82));
  EXPECT_EQ(card.PriceBox(), QRect(12, 164, 106, 26));
  EXPECT_EQ(card.BadgeBox(), QRect(17, 85, 96, 30));
  card.SetShowImage(false);
  // Without a picture the name takes over its space and starts at 16 instead of 82.
  EXPECT_EQ(card.NameBox().top(), 16);
  card.resize(130, 100);
  EXPECT_EQ(card.PriceBox(), QRect(12, 82, 106, 13));
  card.resize(90, 100);
  // The pill is 96 wide only while 8 pixels remain on both sides. At width 90 that leaves 74,
  // whereas at 130 the limit of 114 is not reached.
  EXPECT_EQ(card.BadgeBox().width(), 90 - 16);
}

TEST_F(ProductCardTest, TheItemsOwnColoursLeadAndBadOnesAreIgnored) {
  QWidget host;
  auto* card = new TAppProductCard(&host);
  card->SetButtonColorHex("#3B82F6");
  EXPECT_EQ(card->CardFillColor(), 0x3B82F6u);
  // The shades are the button colour with a fixed amount taken from each channel: 8 for the
  // picture area, 10 under the mouse and 24 while pressed. For red 0x3B that gives 0x33, 0x31 and
  // 0x23.
  EXPECT_EQ(card->PictureAreaColor(), 0x337AEEu);
  EXPECT_EQ(card->PriceTextColor(), 0xFFFFFFu) << "luma 121 is dark";
  EXPECT_EQ(card->NameColor(), 0x1F2F37u);
  test::Hover(card, true);
  EXPECT_EQ(card->CardFillColor(), 0x3178ECu);
  EXPECT_EQ(card->OutlineColor(), 0x94A3B8u);
  test::Press(card);
  EXPECT_EQ(card->CardFillColor(), 0x236ADEu);
  // Released outside the card, so the press ends without counting as a click.
  test::Release(card, QPoint(-20, -20));
  test::Hover(card, false);

  card->SetButtonColorHex("3b82f6");
  EXPECT_EQ(card->CardFillColor(), 0x3B82F6u) << "six digits without #";
  card->SetButtonColorHex("#3B82FZ");
  // A bad text does not keep the earlier blue. It counts as no colour at all, so fill, picture
  // area and price go back to the style's values.
  EXPECT_EQ(card->CardFillColor(), 0xFFFFFFu);
  EXPECT_EQ(card->PictureAreaColor(), 0xF6F8FAu);
  EXPECT_EQ(card->PriceTextColor(), 0x3B82F6u);
  card->SetFontColorHex("#AA0000");
  EXPECT_EQ(card->NameColor(), 0xAA0000u);
  // The item's font colour reaches the price as well as the name.
  EXPECT_EQ(card->PriceTextColor(), 0xAA0000u);

  TAppProductCardStyle style;
  DefaultProductCardStyle(style);
  style.PriceColor = 0x00AA00;
  card->ApplyStyle(style);
  EXPECT_EQ(card->PriceTextColor(), 0xAA0000u) << "the item's colours win over the style's price colour";
  // Both item colours have to be emptied before the style's price colour can show, because either
  // of them would decide the price colour first.
  card->SetFontColorHex("");
  card->SetButtonColorHex("");
  EXPECT_EQ(card->PriceTextColor(), 0x00AA00u);
  EXPECT_EQ(At(card, 65, 3), 0xFFFFFFu);
}

TEST_F(ProductCardTest, NamesWrapByWordsAndBreakLongWordsBetweenCharacters) {
  const QFont f = NameFont();
  struct TCase {
    QString Text;
    int Width;
    int Limit;
    std::vector<QString> Lines;
  };
  const QString ko = QString::fromUtf8("아이스 카페 라떼");
  // Widths are exact measures, so a text as wide as the limit still fits. Blanks alone give no
  // line, two blanks between words count as one break, and a limit of 0 gives nothing.
  const TCase cases[] = {
      {"  ", 100, 3, {}},
      {"Americano", W("Americano"), 3, {"Americano"}},
      {"Iced  Americano", W("Americano"), 3, {"Iced", "Americano"}},
      {ko, W(QString::fromUtf8("아이스 카페")), 3, {QString::fromUtf8("아이스 카페"), QString::fromUtf8("라떼")}},
      {"Tea", W("Tea"), 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapMenuName(f, c.Text, c.Width, c.Limit), c.Lines) << c.Text.toStdString();
  // More lines than the limit: the last kept line is shortened to hold "…".
  const auto one = WrapMenuName(f, "Cold Brew Latte", W("Cold Brew"), 1);
  ASSERT_EQ(one.size(), 1u);
  // Only the end of the line is given up for the ellipsis, and the ellipsis itself counts towards
  // the width.
  EXPECT_TRUE(one[0].startsWith("Cold Br")) << one[0].toStdString();
  EXPECT_TRUE(one[0].endsWith(QChar(0x2026)));
  EXPECT_LE(W(one[0]), W("Cold Brew"));

  // A word wider than the card is split into pieces that each fit.
  const QString word = QString::fromUtf8("슈퍼스페셜프리미엄딸기라떼");
  const auto pieces = WrapMenuName(f, word, W(QString::fromUtf8("슈퍼스페")), 10);
  // Thirteen syllables at about four to a line need more than two pieces, and the limit of 10 is
  // high enough that nothing is shortened.
  ASSERT_GE(pieces.size(), 3u);
  QString joined;
  for (const QString& p : pieces) {
    EXPECT_LE(W(p), W(QString::fromUtf8("슈퍼스페")));
    joined += p;
  }
  // Joining the pieces gives back the word exactly, so a break neither loses a character nor adds
  // a hyphen.
  EXPECT_EQ(joined, word);
  const auto cut = WrapMenuName(f, word, W(QString::fromUtf8("슈퍼스페")), 2);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_TRUE(cut[1].endsWith(QChar(0x2026)));
  EXPECT_LE(W(cut[1]), W(QString::fromUtf8("슈퍼스페")));
  // Characters outside the basic plane are never split in half.
  const QString emoji = QString::fromUtf8("🍓🍓🍓🍓🍓🍓🍓🍓🍓🍓");
  // Each strawberry takes two QChars. A piece that began with a low surrogate or ended with a high
  // one would hold half a character.
  for (const QString& p : WrapMenuName(f, emoji, W(QString::fromUtf8("🍓🍓🍓")), 10))
    EXPECT_FALSE(p.front().isLowSurrogate() || p.back().isHighSurrogate());

  TAppProductCard card;
  card.SetMenuName(QString::fromUtf8("슈퍼스페셜프리미엄딸기라떼와수제초콜릿케이크세트메뉴"));
  card.resize(90, 120);
  const auto lines = card.NameLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << "more lines than fit end in an ellipsis";
  const int lh = QFontMetrics(card.NameFont()).height();
  // The number of lines is bounded by the height of the name box, so a long name cannot run down
  // into the price.
  EXPECT_LE(static_cast<int>(lines.size()) * lh, card.NameBox().height());
}

TEST_F(ProductCardTest, PricesAreSixtyFourBitAmounts) {
  TAppProductCard card;
  card.SetPrice(4500);
  EXPECT_EQ(card.PriceText(), "4,500");
  // Three billion is above the signed 32-bit limit of 2,147,483,647 but would still fit an
  // unsigned one. The 125 billion below fits neither, so both kinds of narrowing would show.
  card.SetPrice(int64_t{3000000000});
  EXPECT_EQ(card.PriceText(), "3,000,000,000") << "beyond 32 bits, as dong amounts reach";
  card.SetPrice(int64_t{125000000000});
  EXPECT_EQ(card.Price(), int64_t{125000000000});
  EXPECT_EQ(card.PriceText(), "125,000,000,000");
}

// The largest price a menu may have is drawn made smaller, then ended
// with "…", on a card of the sales screen's size: never cut at its start.
TEST_F(ProductCardTest, TheLargestPriceKeepsItsFirstDigits) {
  // The price box is the card's width less 24, so the same amount has to fit into 86 pixels and
  // then 156.
  for (const int width : {110, 180}) {
    SCOPED_TRACE(width);
    TAppProductCard card;
    card.resize(width, 200);
    card.SetMenuName("Gold");
    card.SetPrice(kMaxAmountMinor);
    // The device has the card's own size, so what is painted on it can be compared with PriceBox()
    // without any conversion.
    test::TRecordingPaintDevice device(card.size());
    card.render(&device);
    EXPECT_TRUE(test::KeepsAmountStart(device, card.PriceBox(), FromQ(card.PriceText())));
  }
}

TEST_F(ProductCardTest, ASoldOutCardIsGreyWithItsPillAndStillClicks) {
  QWidget host;
  host.resize(200, 240);
  auto* card = new TAppProductCard(&host);
  card->SetMenuName("Croissant");
  card->SetPrice(3800);
  card->SetShowImage(true);
  card->SetButtonColorHex("#3B82F6");
  // Set after the button colour on purpose: the sold-out greys must win over the item's blue.
  card->SetSoldOut(true);
  EXPECT_EQ(card->CardFillColor(), 0xEDEFF1u);
  EXPECT_EQ(card->NameColor(), 0x6B7280u);
  EXPECT_EQ(card->PriceTextColor(), 0x6B7280u);
  EXPECT_EQ(card->PictureAreaColor(), 0xE7E9ECu);
  const QImage img = card->grab().toImage();
  const QRect b = card->BadgeBox();
  // The pill: #B3B8BF at 179/255 over the sold-out fill, white text inside.
  const int r = (0xB3 * 179 + 0xED * 76) / 255, g = (0xB8 * 179 + 0xEF * 76) / 255, bl = (0xBF * 179 + 0xF1 * 76) / 255;
  // Sampled near the pill's left end, at half height and away from the text. The blend is worked
  // out with 76 = 255 - 179, giving about (196, 200, 205), and the tolerance of 2 allows for
  // rounding.
  const QRgb px = img.pixel(b.left() + 3, b.center().y());
  EXPECT_NEAR(qRed(px), r, 2);
  EXPECT_NEAR(qGreen(px), g, 2);
  EXPECT_NEAR(qBlue(px), bl, 2);
  EXPECT_TRUE(HasColour(img, b, 0xFFFFFF));
  // Two pixels left of the pill the plain fill returns. The pill starts at row 85, below the
  // picture area that ends at row 75, so the fill is the only other colour there.
  EXPECT_EQ(img.pixel(b.left() - 2, b.center().y()) & 0xFFFFFF, 0xEDEFF1u);

  int clicks = 0;
  card->OnClick = [&](TAppProductCard*) { ++clicks; };
  test::Tap(card);
  EXPECT_EQ(clicks, 1) << "the screen decides what a sold-out tap does";
  test::Press(card);
  test::Release(card, QPoint(-5, -5));
  test::Pump();
  EXPECT_EQ(clicks, 1) << "released outside: no click";
  EXPECT_FALSE(card->IsPressed());
  // Sold out and disabled are separate states: the first still reports clicks, the second does
  // not.
  card->setEnabled(false);
  test::Tap(card);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ProductCardTest, AUserPictureWinsAndAMissingOneFallsBackToThePresetThenToMenu) {
  QWidget host;
  auto* card = new TAppProductCard(&host);
  card->SetShowImage(true);
  card->SetImagePresetKey("coffee");
  // No such picture was imported, so the path falls through to the preset.
  card->SetImageCustomFile("Gone.png");
  const std::string preset = TAppMenuPresetAssets::GetPresetImagePath("coffee");
  EXPECT_EQ(card->ResolvePicturePath(), preset);

  QImage own(64, 64, QImage::Format_ARGB32);
  // One flat colour stays the same however the picture is scaled or cropped, so a single pixel can
  // prove that it was drawn.
  own.fill(QColor(0xFF, 0x00, 0xFF));
  own.save(QString::fromStdString(temp_->File("own.png")));
  ASSERT_EQ(TAppMenuCustomImages::ImportImage("Own", temp_->File("own.png")), "Own.png");
  // Blanks around the stored name are trimmed before the file is looked up.
  card->SetImageCustomFile(" Own.png ");
  EXPECT_EQ(card->ResolvePicturePath(), TAppMenuCustomImages::GetImagePath("Own.png"));
  // The point (65, 43) is the centre of the picture square, 36 + 29 across and 14 + 29 down.
  EXPECT_EQ(At(card, 65, 43), 0xFF00FFu) << "drawn in cover mode into the square";

  card->SetImageCustomFile("../Own.png");
  EXPECT_EQ(card->ResolvePicturePath(), TAppMenuCustomImages::GetImagePath("Own.png"))
      << "a path part is dropped, the folder kept";
  card->SetImageCustomFile("");
  card->SetImagePresetKey("");
  EXPECT_EQ(card->ResolvePicturePath(), "");
  const QImage img = card->grab().toImage();
  // The whole area is searched because the exact position of the placeholder's strokes depends on
  // the font.
  EXPECT_TRUE(HasColour(img, card->PictureArea(), 0xBDC2C9)) << "the MENU placeholder";
}

TEST_F(ProductCardTest, CardStateSheetsInKoreanAndEnglish) {
  struct TCardLook {
    const char* Name;
    int64_t Price;
    const char* Preset;
    const char* Button;
    const char* FontColour;
    bool ShowImage;
    bool SoldOut;
  };
  // Returns a factory instead of a card, so the sheet can build cards under a parent of its own.
  // The look is captured by value, and its texts are literals that outlive the call.
  auto make = [](TCardLook s) {
    return [s](QWidget* parent) -> QWidget* {
      auto* c = new TAppProductCard(parent);
      c->SetMenuName(QString::fromUtf8(s.Name));
      c->SetPrice(s.Price);
      c->SetImagePresetKey(s.Preset);
      c->SetButtonColorHex(s.Button);
      c->SetFontColorHex(s.FontColour);
      c->SetShowImage(s.ShowImage);
      c->SetSoldOut(s.SoldOut);
      return c;
    };
  };
  const QColor surface(0xF3, 0xF4, 0xF6);
  const test::TStateSheet ko = test::SaveStateSheet({{make({"아메리카노", 4500, "coffee", "", "", true, false}), surface},
                        {make({"딸기 생크림 케이크 한 조각과 아이스 아메리카노 세트", 12900, "cake", "", "", true, false}),
                         surface},
                        {make({"카페 라떼", 5000, "", "#3B82F6", "", true, false}), surface},
                        {make({"유자차", 5500, "tea", "#FFE58F", "#7C2D12", true, false}), surface},
                        {make({"크루아상", 3800, "bread", "", "", true, true}), surface},
                        {make({"특대 한우 세트", 3000000000, "", "", "", false, false}), surface}},
                       "product_card_states_ko");
  const test::TStateSheet en = test::SaveStateSheet({{make({"Americano", 4500, "coffee", "", "", true, false}), surface},
                        {make({"Strawberry shortcake slice with iced americano", 12900, "cake", "", "", true, false}),
                         surface},
                        {make({"Supercalifragilisticexpialidocious", 6000, "", "#1E3A8A", "", false, false}), surface},
                        {make({"Croissant", 3800, "bread", "", "", true, true}), surface}},
                       "product_card_states_en");
  using S = test::TStateSheet;
  // Checked with ASSERT because the code below indexes rows by number. Row 2 of the Korean sheet
  // must remain the blue latte, and row 3 of the English one the sold-out croissant.
  ASSERT_EQ(ko.RowCount(), 6u);
  ASSERT_EQ(en.RowCount(), 4u);
  const QSize size = ko.Sizes[0];
  for (const test::TStateSheet* sheet : {&ko, &en})
    for (size_t r = 0; r < sheet->RowCount(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(sheet->Sizes[r], size) << "a long name keeps the card's size";
      for (int state : {S::Normal, S::Hovered, S::Pressed, S::Disabled}) EXPECT_TRUE(sheet->Painted(r, state));
    }
  EXPECT_FALSE(ko.SameLook(0, S::Normal, 0, S::Pressed)) << "a press shows";
  EXPECT_FALSE(en.SameLook(0, S::Normal, 3, S::Normal)) << "each card shows its own menu";
  // The blue latte card: its button colour fills the card below the picture.
  QWidget scratch;
  // The sheet keeps sizes and pixels but hands out no cards, so a twin from the same factory
  // supplies the picture's position. The cast holds because the factory creates this type, and
  // scratch owns the card.
  auto* latte = static_cast<TAppProductCard*>(make({"카페 라떼", 5000, "", "#3B82F6", "", true, false})(&scratch));
  const QRect picture = latte->PictureArea();
  // Column 6 lies in the side margin, and row 75 + 4 = 79 lies between the picture and the name
  // box at 82, so only the card's fill can be there.
  EXPECT_EQ(ko.Pixel(2, S::Normal, 6, picture.bottom() + 4), 0x3B82F6u);
}

}  // namespace
}  // namespace varnel
