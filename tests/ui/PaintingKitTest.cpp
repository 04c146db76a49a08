// The painting kit cards, rows and buttons share: borders that stay inside
// their face whatever their width, faces that blend with the colour behind
// them, accent bars, shadows, chips and badges, and lines shortened to fit.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

#include "support/UiTestSupport.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

const QColor kBehind(0xE8, 0xEE, 0xF5);
const QColor kFace(0xFF, 0xFF, 0xFF);
const QColor kBorder(0x3B, 0x82, 0xF6);
const QColor kAccent(0xD6, 0x3A, 0x30);

class PaintingKitTest : public test::UiTest {};

struct TBorderCase {
  int Width, Height, BorderWidth;
  double Radius;
};

// Each border, stroked along its shape, covers exactly its width of pixels at
// the straight edges and nothing outside the face.
TEST_F(PaintingKitTest, ABorderCoversItsWidthInsideTheFace) {
  const TBorderCase cases[] = {{120, 60, 1, 10}, {120, 60, 2, 10}, {190, 168, 3, 16}, {48, 30, 2, 8}};
  for (const TBorderCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << " border " << c.BorderWidth);
    TFaceLayer layer(c.Width, c.Height, kBehind);
    const TRoundedShape shape = BorderShape(c.Width, c.Height, c.Radius, c.BorderWidth);
    FillRoundedShape(layer.Painter(), BorderShape(c.Width, c.Height, c.Radius, 1), kFace);
    StrokeRoundedShape(layer.Painter(), shape, kBorder, c.BorderWidth);
    const QImage img = layer.Take().convertToFormat(QImage::Format_RGB32);
    const int midX = c.Width / 2, midY = c.Height / 2;
    for (int i = 0; i < c.BorderWidth; ++i) {
      EXPECT_EQ(img.pixelColor(midX, i), kBorder) << "top row " << i;
      EXPECT_EQ(img.pixelColor(midX, c.Height - 1 - i), kBorder) << "bottom row " << i;
      EXPECT_EQ(img.pixelColor(i, midY), kBorder) << "left column " << i;
      EXPECT_EQ(img.pixelColor(c.Width - 1 - i, midY), kBorder) << "right column " << i;
    }
    EXPECT_EQ(img.pixelColor(midX, c.BorderWidth), kFace);
    EXPECT_EQ(img.pixelColor(c.Width - 1 - c.BorderWidth, midY), kFace);
    // The corner is rounded off: the colour behind shows there.
    EXPECT_EQ(img.pixelColor(0, 0), kBehind);
    EXPECT_EQ(img.pixelColor(c.Width - 1, c.Height - 1), kBehind);
  }
}

TEST_F(PaintingKitTest, TheAccentBarFillsOnlyItsWidthAndKeepsTheRoundedCorners) {
  TFaceLayer layer(100, 50, kBehind);
  const TRoundedShape shape = BorderShape(100, 50, 10, 1);
  FillRoundedShape(layer.Painter(), shape, kFace);
  PaintAccentBar(layer.Painter(), shape, kAccent, 6);
  const QImage img = layer.Take().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.pixelColor(1, 25), kAccent);
  EXPECT_EQ(img.pixelColor(5, 25), kAccent);
  EXPECT_EQ(img.pixelColor(6, 25), kFace);
  EXPECT_EQ(img.pixelColor(0, 0), kBehind);
  EXPECT_EQ(img.pixelColor(0, 49), kBehind);
  test::SaveImage(img.scaled(400, 200), "painting-kit-accent-bar");
}

// A layer drawn onto a canvas lands where it is asked to and replaces what
// the canvas held there, its rounded corners showing the layer's own
// background rather than the canvas.
TEST_F(PaintingKitTest, AFaceLayerIsCopiedWithItsBackgroundWhereItIsAsked) {
  QImage canvas(80, 60, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    TFaceLayer layer(40, 30, kBehind);
    FillRoundedShape(layer.Painter(), BorderShape(40, 30, 8, 1), kFace);
    layer.DrawOnto(p, QPoint(20, 10));
  }
  EXPECT_EQ(canvas.pixelColor(19, 20), QColor(Qt::black));
  EXPECT_EQ(canvas.pixelColor(20, 10), kBehind);
  EXPECT_EQ(canvas.pixelColor(40, 25), kFace);
  EXPECT_EQ(canvas.pixelColor(60, 25), QColor(Qt::black));
}

TEST_F(PaintingKitTest, TheShadowDarkensLayerByLayerBelowTheFace) {
  TFaceLayer layer(80, 40, QColor(Qt::white));
  PaintRoundedShadow(layer.Painter(), QRectF(0.5, 0.5, 79, 35), 3, 6, QColor(Qt::black), {40, 80, 120});
  const QImage img = layer.Take().convertToFormat(QImage::Format_RGB32);
  // Every layer covers the middle; the rim below the face only the later,
  // lower ones.
  const int middle = qGray(img.pixel(40, 20));
  const int rim = qGray(img.pixel(40, 36));
  EXPECT_LT(middle, rim);
  EXPECT_LT(rim, 255);
  EXPECT_EQ(img.pixelColor(40, 0), QColor(Qt::white));  // above the drop
}

TEST_F(PaintingKitTest, AChipAndABadgeShowTheirTextCentredOnTheirFill) {
  QImage canvas(200, 40, QImage::Format_RGB32);
  canvas.fill(kBehind);
  QPainter p(&canvas);
  const QFont font = MakeUiFont(9, true);
  PaintChip(p, QRectF(4, 8, 80, 24), 10, kAccent, Qt::white, font, QStringLiteral("12m"));
  PaintPillBadge(p, QRect(100, 8, 90, 24), kBorder, Qt::transparent, font, Qt::white, QStringLiteral("SOLD OUT"));
  p.end();
  test::SaveImage(canvas.scaled(800, 160), "painting-kit-chip-and-badge");
  for (const QRect& r : {QRect(4, 8, 80, 24), QRect(100, 8, 90, 24)}) {
    const QColor fill = r.left() == 4 ? kAccent : kBorder;
    EXPECT_EQ(canvas.pixelColor(r.left() + 3, r.center().y()), fill);
    EXPECT_EQ(canvas.pixelColor(r.left(), r.top()), kBehind);  // a rounded-off corner
    int white = 0, left = r.right(), right = r.left();
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (canvas.pixelColor(x, y) == QColor(Qt::white)) {
          ++white;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GT(white, 10);
    // Centred: as much fill left of the text as right of it, within a pixel or two.
    EXPECT_LE(std::abs((left - r.left()) - (r.right() - right)), 2);
  }
}

TEST_F(PaintingKitTest, ALineTooWideEndsInAnEllipsisAndSaysWhatItDrew) {
  QImage canvas(300, 30, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setFont(MakeUiFont(10, false));
  p.setPen(Qt::black);
  const QString text = QStringLiteral("Americano, Cafe latte, Croissant");
  const int full = QFontMetrics(p.font()).horizontalAdvance(text);
  EXPECT_EQ(DrawElidedLine(p, QRect(0, 0, full + 4, 30), text, Qt::AlignLeft | Qt::AlignVCenter), text);
  const QString cut = DrawElidedLine(p, QRect(0, 0, full / 2, 30), text, Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(QFontMetrics(p.font()).horizontalAdvance(cut), full / 2);
  EXPECT_TRUE(text.startsWith(cut.chopped(1)));
  EXPECT_EQ(DrawElidedLine(p, QRect(0, 0, -5, 30), text, Qt::AlignLeft), QString());
}

// An amount a fraction of a pixel wider than its rectangle (the rectangle
// as wide as its rounded-down advance) is made smaller and shown whole; "…"
// is for what does not fit even at the smallest size.
TEST_F(PaintingKitTest, AFittedLineShrinksBeforeItEndsInAnEllipsis) {
  QImage canvas(300, 30, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setPen(Qt::black);
  int tried = 0;
  for (const char* amount : {"+500", "+600", "+500원", "+1,000", "12,345원"})
    for (const bool bold : {false, true}) {
      SCOPED_TRACE(std::string(amount) + (bold ? " bold" : ""));
      const QString text = QString::fromUtf8(amount);
      const QFont start = MakeUiFont(11, bold);
      const double exact = QFontMetricsF(start).horizontalAdvance(text);
      const int rounded = QFontMetrics(start).horizontalAdvance(text);
      if (exact <= rounded) continue;  // no fraction over: nothing to show here
      ++tried;
      const TFittedLine line =
          DrawFittedLine(p, QRect(0, 0, rounded, 30), text, Qt::AlignRight | Qt::AlignVCenter, start, 7);
      EXPECT_EQ(line.Shown.toStdString(), amount);
      EXPECT_LT(line.Points, 11) << "made smaller to fit";
      EXPECT_LE(QFontMetricsF(p.font()).horizontalAdvance(text), rounded);
      // Whole at its size where its rectangle holds all of it.
      const int whole = static_cast<int>(std::ceil(exact));
      const TFittedLine roomy =
          DrawFittedLine(p, QRect(0, 0, whole, 30), text, Qt::AlignRight | Qt::AlignVCenter, start, 7);
      EXPECT_EQ(roomy.Shown.toStdString(), amount);
      EXPECT_EQ(roomy.Points, 11);
    }
  EXPECT_GT(tried, 3) << "the font gave no amount a fractional width";
  // Too wide even at the smallest size: its start, then "…".
  const TFittedLine cut = DrawFittedLine(p, QRect(0, 0, 20, 30), QStringLiteral("+1,000,000"),
                                         Qt::AlignRight | Qt::AlignVCenter, MakeUiFont(11, false), 7);
  EXPECT_EQ(cut.Points, 7);
  EXPECT_TRUE(cut.Shown.endsWith(QChar(0x2026))) << cut.Shown.toStdString();
  EXPECT_TRUE(cut.Shown.startsWith(QStringLiteral("+"))) << cut.Shown.toStdString();
}

}  // namespace
}  // namespace varnel
