// The rounded-rectangle painter: clamped corners, outline and fill on their
// own, and the 64-entry corner cache with its least-recently-used eviction.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/UiTestSupport.h"
#include "ui/RoundedRectPainter.h"

namespace varnel {
namespace {

class RoundedRectTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ClearCornerCache();
  }
  void TearDown() override {
    ClearCornerCache();
    UiTest::TearDown();
  }
  static QImage Canvas(int w, int h, QRgb background = qRgb(0xE8, 0xEE, 0xF5)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    return img;
  }
};

TEST_F(RoundedRectTest, DiameterIsClampedToHalfTheShorterSide) {
  QImage img = Canvas(40, 40);
  QPainter p(&img);
  PaintRoundedRect(p, TRect{1, 1, 39, 39}, 24, 0x3B82F6, 0x1261D2);
  p.end();
  ASSERT_EQ(CornerCacheKeys().size(), 1u);
  EXPECT_EQ(CornerCacheKeys()[0], (TCornerCacheKey{19, 0x3B82F6, 0x1261D2, 11}));
  EXPECT_EQ(img.pixel(1, 1), qRgb(0xE8, 0xEE, 0xF5));    // outside the rounded corner
  EXPECT_EQ(img.pixel(20, 20), qRgb(0x3B, 0x82, 0xF6));  // body
  EXPECT_EQ(img.pixel(20, 1), qRgb(0x12, 0x61, 0xD2));   // top edge
  EXPECT_EQ(img.pixel(38, 20), qRgb(0x12, 0x61, 0xD2));  // right edge
  EXPECT_EQ(img.pixel(0, 20), qRgb(0xE8, 0xEE, 0xF5));   // left of the shape
  test::SaveImage(img.scaled(160, 160), "rounded-rect-38px-d24");
}

TEST_F(RoundedRectTest, OnePixelHighRectangleUsesTheSmallestCorner) {
  QImage img = Canvas(30, 5);
  QPainter p(&img);
  PaintRoundedRect(p, TRect{0, 2, 30, 3}, 12, 0x000000, clNone);
  p.end();
  ASSERT_EQ(CornerCacheKeys().size(), 1u);
  EXPECT_EQ(CornerCacheKeys()[0].Diameter, 1);
  EXPECT_EQ(CornerCacheKeys()[0].CornerSize, 1);
  EXPECT_EQ(img.pixel(15, 2), qRgb(0, 0, 0));
}

TEST_F(RoundedRectTest, FillAndOutlineEachOnTheirOwn) {
  QImage filled = Canvas(60, 40);
  QImage outlined = Canvas(60, 40);
  {
    QPainter p(&filled);
    PaintRoundedRectRadius(p, TRect{0, 0, 60, 40}, 8, 0xFFFFFF, clNone);
    QPainter q(&outlined);
    PaintRoundedRectRadius(q, TRect{0, 0, 60, 40}, 8, clNone, 0xCBD5E1);
  }
  EXPECT_EQ(filled.pixel(30, 0), qRgb(255, 255, 255));  // no outline drawn over the edge
  EXPECT_EQ(filled.pixel(30, 20), qRgb(255, 255, 255));
  EXPECT_EQ(outlined.pixel(30, 0), qRgb(0xCB, 0xD5, 0xE1));
  EXPECT_EQ(outlined.pixel(30, 20), qRgb(0xE8, 0xEE, 0xF5));  // the inside is left alone
  EXPECT_EQ(outlined.pixel(4, 4), qRgb(0xE8, 0xEE, 0xF5));    // inside the corner too

  ClearCornerCache();
  QImage untouched = Canvas(20, 20);
  QPainter r(&untouched);
  PaintRoundedRect(r, TRect{0, 0, 20, 20}, 8, clNone, clNone);
  PaintRoundedRect(r, TRect{5, 5, 5, 20}, 8, 0, 0);
  r.end();
  EXPECT_TRUE(CornerCacheKeys().empty());
  EXPECT_EQ(untouched, Canvas(20, 20));
}

TEST_F(RoundedRectTest, LeastRecentlyUsedEntryIsEvicted) {
  QImage img = Canvas(100, 100);
  QPainter p(&img);
  auto paintKey = [&](int i) { PaintRoundedRect(p, TRect{0, 0, 100, 100}, 10, RgbColor(i, 0, 0), clNone); };
  for (int i = 0; i < kCornerCacheSlots; ++i) paintKey(i);
  ASSERT_EQ(CornerCacheKeys().size(), 64u);
  paintKey(0);   // the oldest entry is used again just before the 65th key
  paintKey(64);  // so the second oldest goes
  p.end();
  auto keys = CornerCacheKeys();
  ASSERT_EQ(keys.size(), 64u);
  EXPECT_EQ(keys[0].FillColor, RgbColor(0, 0, 0));
  EXPECT_EQ(keys[1].FillColor, RgbColor(64, 0, 0));
  for (const auto& k : keys) EXPECT_NE(k.FillColor, RgbColor(1, 0, 0));
}

TEST_F(RoundedRectTest, SystemColoursShareTheEntryOfTheirValue) {
  QImage img = Canvas(50, 50);
  QPainter p(&img);
  PaintRoundedRect(p, TRect{0, 0, 50, 50}, 12, clWindow, clNone);
  PaintRoundedRect(p, TRect{0, 0, 50, 50}, 12, 0xFFFFFF, clNone);
  PaintPillRect(p, TRect{0, 0, 50, 20}, 0xFFFFFF, clNone);
  p.end();
  auto keys = CornerCacheKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (TCornerCacheKey{12, 0xFFFFFF, clNone, 7}));
  EXPECT_EQ(keys[1].Diameter, 10);  // a pill: radius 10 of a 20-high box, diameter clamped to 10
}

}  // namespace
}  // namespace varnel
