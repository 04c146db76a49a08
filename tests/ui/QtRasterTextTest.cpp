// Raster receipt text with the real font: black on white without grey,
// placed as aligned, and measured the way the renderer lays rows out.
#include <gtest/gtest.h>

#include <QImage>

#include "support/UiTestSupport.h"
#include "ui/QtRasterText.h"

namespace varnel {
namespace {

// Checks drawn text by where its ink lies: the two scans give the outermost columns holding a
// pixel darker than 128, or -1 for a blank image. Limits are ranges rather than exact columns,
// since glyphs keep some space at their sides.
int InkLeft(const TRasterImage& img) {
  for (int x = 0; x < img.Width; ++x)
    for (int y = 0; y < img.Height; ++y)
      if (img.At(x, y) < 128) return x;
  return -1;
}

int InkRight(const TRasterImage& img) {
  for (int x = img.Width - 1; x >= 0; --x)
    for (int y = 0; y < img.Height; ++y)
      if (img.At(x, y) < 128) return x;
  return -1;
}

TEST(QtRasterText, DrawsKoreanBlackOnWhiteWhereAligned) {
  TQtRasterText text;
  const TRasterFont font{"Malgun Gothic", 24, true};
  TRasterImage img;
  img.Resize(384, 40);
  // The box ends before column 378, so the last ink may be at 377 at most.
  text.Draw(img, {6, 4, 378, 36}, "합계 12,000원", font, TRasterAlign::Right, false);
  for (uint8_t p : img.Pixels) ASSERT_TRUE(p == 0 || p == 255) << int(p);
  EXPECT_GT(InkLeft(img), 150);
  EXPECT_GE(InkRight(img), 370);
  EXPECT_LE(InkRight(img), 377);

  // QImage only wraps the pixel buffer here, with Width bytes per row, so the saved image is a
  // deep copy.
  QImage shot(img.Pixels.data(), img.Width, img.Height, img.Width, QImage::Format_Grayscale8);
  test::SaveImage(shot.copy(), "raster-text-right-aligned");

  TRasterImage left;
  left.Resize(384, 40);
  text.Draw(left, {6, 4, 378, 36}, "합계", font, TRasterAlign::Left, false);
  EXPECT_GE(InkLeft(left), 6);
  EXPECT_LT(InkLeft(left), 12);
}

TEST(QtRasterText, WrappingGrowsTheHeightAndTheLargeFontIsWider) {
  TQtRasterText text;
  const TRasterFont normal{"Malgun Gothic", 24, false};
  const TRasterFont large{"Malgun Gothic", 34, false};
  const std::string name = "아메리카노 라지 사이즈 샷 추가 시럽 추가";
  const int one = text.LineHeight(name, normal);
  EXPECT_GE(one, 24);
  // 2000 px holds the whole name on one line, while 120 px needs at least three.
  EXPECT_EQ(text.WrappedHeight(name, normal, 2000), one);
  EXPECT_GE(text.WrappedHeight(name, normal, 120), 3 * one);
  EXPECT_GT(text.LineWidth(name, large), text.LineWidth(name, normal));
  EXPECT_EQ(text.LineWidth("", normal), 0);
}

}  // namespace
}  // namespace varnel
