// Raster rows drawn into one picture and sent as GS v 0 bands: the band
// layout, the row geometry (with fixed-cell fake text), and Code 39 symbols
// that zbarimg reads back.
#include <gtest/gtest.h>

#include "printing/ReceiptRasterRenderer.h"
#include "support/EscPosTokens.h"
#include "support/FakeRasterText.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::TokenizeEscPos;

// Builds a row with every field not named here at its default. Text2 and Text3 serve the rows with
// columns: the right part of a two-column row, or the quantity and amount of an item row.
TRasterReceiptOp Op(uint8_t kind, const std::string& text = {}, const std::string& text2 = {},
                    const std::string& text3 = {}) {
  TRasterReceiptOp op;
  op.Kind = kind;
  op.Text = text;
  op.Text2 = text2;
  op.Text3 = text3;
  return op;
}

// Passes the full row count, so every row given is drawn; the width is in dots. Nothing drawn
// leaves the result empty.
TPrintBytes Render(const std::vector<TRasterReceiptOp>& rows, int width) {
  TPrintBytes out;
  RenderRasterOps(rows, static_cast<int>(rows.size()), &out, width);
  return out;
}

// The first and last black column of a row, -1 when the row is white.
std::pair<int, int> BlackSpan(const test::TMonoPicture& p, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < p.Width; ++x)
    if (p.Black(x, y)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The narrowest bar of a row.
int NarrowestBar(const test::TMonoPicture& p, int y) {
  // Starts above any real bar width, so a row without black returns 1 << 20 and cannot be mistaken
  // for a narrow bar.
  int best = 1 << 20, run = 0;
  // Runs one step past the last column, so that a bar touching the right edge is still closed and
  // measured.
  for (int x = 0; x <= p.Width; ++x) {
    if (x < p.Width && p.Black(x, y)) {
      ++run;
    } else if (run > 0) {
      best = std::min(best, run);
      run = 0;
    }
  }
  return best;
}

TEST(ReceiptRasterRenderer, SeparatorBandAtFullWidth) {
  const auto tokens = TokenizeEscPos(Render({Op(rokSeparator)}, 512));
  ASSERT_EQ(test::DescribeEscPos(tokens), "GS v 0 64x36\n");
  EXPECT_EQ(tokens[0].Args, (std::vector<uint8_t>{0}));  // normal density
  const auto pic = test::StackRasterBands(tokens);
  for (int y = 0; y < pic.Height; ++y) {
    const auto span = BlackSpan(pic, y);
    if (y == 18 || y == 19)
      EXPECT_EQ(span, std::make_pair(6, 505)) << y;
    else
      EXPECT_EQ(span.first, -1) << y;
  }
}

TEST(ReceiptRasterRenderer, TallPicturesSplitIntoBandsOf256Rows) {
  std::vector<TRasterReceiptOp> rows(10, Op(rokFeed));  // count 0 counts as 1: 32 rows each
  rows[0].Count = 0;
  // Ten rows of 32 and the two margins make 336 lines, so the first band takes 256 and the second
  // the remaining 80.
  const auto tokens = TokenizeEscPos(Render(rows, 384));
  EXPECT_EQ(test::DescribeEscPos(tokens), "GS v 0 48x256\nGS v 0 48x80\n");  // 8 + 320 + 8
}

TEST(ReceiptRasterRenderer, NothingWithoutRowsWidthOrStream) {
  EXPECT_TRUE(Render({}, 512).empty());
  EXPECT_TRUE(Render({Op(rokSeparator)}, 0).empty());
  // Only has to return: without a stream there is nowhere to write.
  RenderRasterOps({Op(rokSeparator)}, 1, nullptr, 512);
  TPrintBytes out;
  // The count is 1 although two rows are given; drawing both would make the picture 56 high
  // instead of 36.
  RenderRasterOps({Op(rokSeparator), Op(rokSeparator)}, 1, &out, 512);
  EXPECT_EQ(test::DescribeEscPos(TokenizeEscPos(out)), "GS v 0 64x36\n") << "only the first count rows";
}

TEST(ReceiptRasterRenderer, TextRowsWithoutAFontAreTheMinimumHeight) {
  // No raster text installed: text measures nothing and draws nothing.
  const auto tokens = TokenizeEscPos(Render({Op(rokText, "영수증"), Op(rokTwoColumns, "합계", "9,000")}, 384));
  EXPECT_EQ(test::DescribeEscPos(tokens), "GS v 0 48x80\n");  // 8 + 32 + 32 + 8
}

TEST(ReceiptRasterRenderer, TextRowGeometryAndFonts) {
  // Has to stay alive while rendering, since it supplies the text measures and records each draw
  // call for the checks below.
  test::TFakeRasterText fake;
  // The margins of 6 leave 372 dots, which is 31 cells, so 40 letters wrap onto two lines of 24
  // and the row's text box is 48 high.
  TRasterReceiptOp centred = Op(rokText, std::string(40, 'A'));  // 31 cells of 12 per line at 384
  centred.Align = 1;
  TRasterReceiptOp big = Op(rokText, "합계");
  big.DoubleWidth = true;
  big.Bold = true;
  const auto tokens = TokenizeEscPos(Render({centred, big, Op(rokText, "မြန်မာ")}, 384));
  // 8 + (48 + 8) + (34 + 8) + (24 + 8) + 8
  ASSERT_EQ(test::DescribeEscPos(tokens), "GS v 0 48x146\n");
  ASSERT_EQ(fake.Calls.size(), 3u);
  EXPECT_EQ(fake.Calls[0].Box.Left, 6);
  EXPECT_EQ(fake.Calls[0].Box.Top, 8);
  EXPECT_EQ(fake.Calls[0].Box.Right, 378);
  EXPECT_EQ(fake.Calls[0].Box.Bottom, 56);
  EXPECT_EQ(fake.Calls[0].Align, TRasterAlign::Center);
  EXPECT_TRUE(fake.Calls[0].WordWrap);
  EXPECT_EQ(fake.Calls[0].Font.Face, "Malgun Gothic");
  EXPECT_EQ(fake.Calls[0].Font.Height, 24);
  // The first row took 48 for its text and 8 for spacing, so the second starts at 8 + 56 = 64.
  EXPECT_EQ(fake.Calls[1].Box.Top, 64);
  EXPECT_EQ(fake.Calls[1].Font.Height, 34);
  EXPECT_TRUE(fake.Calls[1].Font.Bold);
  // The face follows the script of the text: the Burmese row gets its own font, although it was
  // built like any other text row.
  EXPECT_EQ(fake.Calls[2].Font.Face, "Myanmar Text");
}

TEST(ReceiptRasterRenderer, TwoColumnAndItemRowGeometry) {
  test::TFakeRasterText fake;
  // Five draw calls result, two for the column row and then three for the item row, in the order
  // they are checked below.
  Render({Op(rokTwoColumns, "합계", "12,000"), Op(rokItemRow, "아메리카노", "2", "9,000")}, 512);
  ASSERT_EQ(fake.Calls.size(), 5u);
  // Right part 6 cells of 12 = 72 dots; left column 500 - 72 - 10.
  const auto& left = fake.Calls[0].Box;
  const auto& right = fake.Calls[1].Box;
  EXPECT_EQ(std::make_tuple(left.Left, left.Right), std::make_tuple(6, 424));
  EXPECT_EQ(std::make_tuple(right.Left, right.Right), std::make_tuple(430, 506));
  EXPECT_EQ(fake.Calls[1].Align, TRasterAlign::Right);
  EXPECT_FALSE(fake.Calls[1].WordWrap);
  // Amount column 84 (5 cells + 8 is less), quantity 36, name 500 - 36 - 84 - 12.
  const auto& name = fake.Calls[2].Box;
  const auto& qty = fake.Calls[3].Box;
  const auto& amount = fake.Calls[4].Box;
  EXPECT_EQ(std::make_tuple(name.Left, name.Right), std::make_tuple(6, 374));
  EXPECT_EQ(std::make_tuple(qty.Left, qty.Right), std::make_tuple(512 - 84 - 6 - 36 - 4, 512 - 84 - 10));
  EXPECT_EQ(std::make_tuple(amount.Left, amount.Right), std::make_tuple(512 - 84 - 6, 506));
  EXPECT_EQ(name.Top, 8 + 24 + 8);
}

struct TBarcodeCase {
  std::string Data;
  int Width;
  int Narrow;  // 0: printed as text
};

// Each case gives the symbol text, the paper width and the narrow bar width the renderer should
// pick, so one test body covers both the bars and the fallback to text.
class Code39Raster : public ::testing::TestWithParam<TBarcodeCase> {};

TEST_P(Code39Raster, ScansBackOrPrintsAsText) {
  const TBarcodeCase& c = GetParam();
  test::TFakeRasterText fake;
  const auto tokens = TokenizeEscPos(Render({Op(rokCode39, c.Data)}, c.Width));
  const auto pic = test::StackRasterBands(tokens);
  ASSERT_EQ(pic.Width, c.Width);
  test::TTempDir dir;
  const std::string file = dir.File("band.pbm");
  test::WritePbm(pic, file);
  // A symbol too wide for the paper is drawn as one plain text line, and the empty zbarimg result
  // confirms that no bars were left in the picture.
  if (c.Narrow == 0) {
    ASSERT_EQ(fake.Calls.size(), 1u) << "drawn as a text line";
    EXPECT_EQ(fake.Calls[0].Text, c.Data);
    EXPECT_EQ(test::ZbarDecode(file), "");
    return;
  }
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_EQ(pic.Height, 8 + 64 + 8);
  EXPECT_EQ(NarrowestBar(pic, 8 + 30), c.Narrow);
  // Every character takes 13 narrow widths including the gap after it, and a start and a stop star
  // are added. Twelve characters at width 2 give 13 * 14 * 2 = 364 dots, which leaves (384 - 364)
  // / 2 = 10 on the left.
  const int symbol = 13 * static_cast<int>(c.Data.size() + 2) * c.Narrow;
  EXPECT_EQ(BlackSpan(pic, 8 + 30).first, std::max((c.Width - symbol) / 2, 4));
  EXPECT_FALSE(pic.Black(BlackSpan(pic, 8 + 30).first, 8 + 1)) << "bars start 2 below the row top";
  // The first bar is still black 57 lines into the row, so the bars fill most of its 64 lines.
  EXPECT_TRUE(pic.Black(BlackSpan(pic, 8 + 30).first, 8 + 57));
  EXPECT_EQ(test::ZbarDecode(file), "CODE-39:" + c.Data);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Code39Raster,
    ::testing::Values(TBarcodeCase{"202401150001", 384, 2},                      // 14 with stars: 368 >= 364
                      TBarcodeCase{"A202401150001", 384, 1},                     // 15: 368 < 390
                      TBarcodeCase{"0123456789ABCDEFGHIJKLMNOPQRSTUV", 512, 1},  // 34 at 512 still fits
                      TBarcodeCase{"WXYZ-. $/+%", 512, 2},
                      TBarcodeCase{"ORDER-2024-0115-0001-XYZ12", 384, 1},          // 26: the longest at 384
                      TBarcodeCase{"ORDER-2024-0115-0001-XYZ123", 384, 0},         // 27: 377 + quiet zones > 384
                      TBarcodeCase{"0123456789ABCDEFGHIJKLMNOPQRSTUV", 384, 0}));  // 442 dots against 384

// At 384 dots, 26 characters need 13 * 28 = 364 and fit, while 27 need 377 and leave too little
// quiet space. At 512 dots, 32 characters need 442 and fit.
TEST(ReceiptRasterRenderer, Code39FitRule) {
  EXPECT_TRUE(Code39FitsRaster(std::string(26, '1'), 384));
  EXPECT_FALSE(Code39FitsRaster(std::string(27, '1'), 384));
  EXPECT_TRUE(Code39FitsRaster(std::string(32, '1'), 512));
  EXPECT_TRUE(Code39FitsRaster(std::string(12, '1'), 384));
}

}  // namespace
}  // namespace varnel
