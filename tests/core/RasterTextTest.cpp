// The grey picture of raster receipts, and the raster text seam's fallback
// and installed implementation.
#include <gtest/gtest.h>

#include "core/RasterText.h"
#include "support/FakeRasterText.h"

namespace varnel {
namespace {

TEST(RasterImage, FillsClippedRectanglesOnWhite) {
  TRasterImage img;
  img.Resize(8, 4);
  // Right and bottom are exclusive and the parts outside the image are cut off. The first call
  // therefore fills columns 0 and 1 of rows 1 and 2, and the second fills columns 6 and 7 of row
  // 3.
  img.FillRect(-3, 1, 2, 3, 0);
  img.FillRect(6, 3, 99, 99, 10);
  std::string rows;
  for (int y = 0; y < img.Height; ++y) {
    for (int x = 0; x < img.Width; ++x) rows += img.At(x, y) == 255 ? '.' : img.At(x, y) == 0 ? '#' : '+';
    rows += '\n';
  }
  EXPECT_EQ(rows, "........\n##......\n##......\n......++\n");
}

TEST(RasterTextSeam, FallbackMeasuresNothingAndAFakeTakesOver) {
  TRasterImage img;
  img.Resize(40, 30);
  TRasterFont font{"Malgun Gothic", 24, false};
  EXPECT_EQ(RasterText().LineWidth("합계", font), 0);
  RasterText().Draw(img, {0, 0, 40, 30}, "x", font, TRasterAlign::Left, false);
  EXPECT_EQ(img.At(0, 0), 255);
  {
    // The fake serves RasterText() only while it lives, and the end of this block brings the
    // fallback back. Its cells are 12 wide at size 24, so "abcd" in a width of 24 takes two lines
    // of 24, or 48.
    test::TFakeRasterText fake;
    EXPECT_EQ(RasterText().LineWidth("합계", font), 24);
    EXPECT_EQ(RasterText().WrappedHeight("abcd", font, 24), 48);  // two cells a line
    RasterText().Draw(img, {0, 0, 40, 30}, "ab", font, TRasterAlign::Right, false);
    ASSERT_EQ(fake.Calls.size(), 1u);
    EXPECT_EQ(img.At(39, 0), 0);
    EXPECT_EQ(img.At(0, 0), 255);
  }
  EXPECT_EQ(RasterText().LineWidth("합계", font), 0);
}

}  // namespace
}  // namespace varnel
