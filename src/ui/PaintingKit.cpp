/*
 * Draws the shapes and single text lines of owner-drawn controls on a caller's QPainter. Shapes
 * travel as TRoundedShape, so one outline from BorderShape can be filled, clipped to a bar or
 * stroked. TFaceLayer holds an image with its own painter open on it; DrawOnto and Take close that
 * painter, so drawing into the layer has to be finished first. Helpers that set a pen, brush or
 * font leave it on the painter.
 */
#include "ui/PaintingKit.h"

#include <QFontMetrics>
#include <QPen>

#include <algorithm>

#include "core/PlatformCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

// The size is raised to at least 1 x 1, since QPainter cannot begin on the null image a zero size
// gives.
TFaceLayer::TFaceLayer(int width, int height, const QColor& background, QImage::Format format)
    : FImage(std::max(1, width), std::max(1, height), format) {
  FImage.fill(background);
  FPainter.begin(&FImage);
  FPainter.setRenderHint(QPainter::Antialiasing, true);
}

void TFaceLayer::DrawOnto(QPainter& canvas, const QPoint& at) {
  if (FPainter.isActive()) FPainter.end();
  canvas.drawImage(at, FImage);
}

QImage TFaceLayer::Take() {
  // The painter must let go of the image before it is moved out; afterwards the layer has nothing
  // left to draw.
  if (FPainter.isActive()) FPainter.end();
  return std::move(FImage);
}

TRoundedShape BorderShape(int width, int height, double radius, int borderWidth) {
  const double half = borderWidth / 2.0;
  // On a 100 x 40 face of radius 8 a border of 2 gives the rectangle (1, 1, 98, 38) and radius
  // 7.5; a border of 1 gives (0.5, 0.5, 99, 39) and keeps radius 8.
  return TRoundedShape{QRectF(half, half, width - borderWidth, height - borderWidth), radius - half + 0.5};
}

QPainterPath RoundedPath(const TRoundedShape& shape) {
  QPainterPath path;
  path.addRoundedRect(shape.Rect, shape.Radius, shape.Radius);
  return path;
}

void FillRoundedShape(QPainter& painter, const TRoundedShape& shape, const QColor& colour) {
  painter.fillPath(RoundedPath(shape), colour);
}

void PaintAccentBar(QPainter& painter, const TRoundedShape& shape, const QColor& colour, int width) {
  const int height = painter.device() ? painter.device()->height() : static_cast<int>(shape.Rect.bottom()) + 1;
  painter.save();
  // The clip starts at x 0 of the painter, not at the shape's left edge, and replaces the caller's
  // clip until restore brings it back.
  painter.setClipRect(QRect(0, 0, width, height));
  FillRoundedShape(painter, shape, colour);
  painter.restore();
}

void StrokeRoundedShape(QPainter& painter, const TRoundedShape& shape, const QColor& colour, int penWidth) {
  QPen pen(colour);
  pen.setWidth(penWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(shape.Rect, shape.Radius, shape.Radius);
}

void PaintRoundedShadow(QPainter& painter, const QRectF& face, int drop, double radius, const QColor& colour,
                        std::initializer_list<int> alphas) {
  painter.setPen(Qt::NoPen);
  int k = 0;
  for (int alpha : alphas) {
    QColor layer = colour;
    layer.setAlpha(alpha);
    painter.setBrush(layer);
    // Each layer moves its sides in by k and its bottom down by k; where layers overlap their
    // alphas build up.
    const QPointF topLeft(face.left() + k, face.top() + drop + k);
    painter.drawRoundedRect(QRectF(topLeft, QPointF(face.right() - k, face.bottom() + k)), radius, radius);
    ++k;
  }
}

void PaintChip(QPainter& painter, const QRectF& rect, double radius, const QColor& back, const QColor& fore,
               const QFont& font, const QString& text) {
  FillRoundedShape(painter, TRoundedShape{rect, radius}, back);
  painter.setFont(font);
  painter.setPen(fore);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void PaintPillBadge(QPainter& canvas, const QRect& rect, const QColor& fill, const QColor& under, const QFont& font,
                    const QColor& textColour, const QString& text) {
  TFaceLayer pill(rect.width(), rect.height(), under);
  QPainter& g = pill.Painter();
  g.setPen(Qt::NoPen);
  g.setBrush(fill);
  g.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()), rect.height() * 0.5, rect.height() * 0.5);
  pill.DrawOnto(canvas, rect.topLeft());
  canvas.setFont(font);
  canvas.setPen(textColour);
  QRect box = rect;
  CanvasDrawText(canvas, text, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

QString DrawElidedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment) {
  const QString shown = QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, std::max(0, rect.width()));
  painter.drawText(rect, alignment | Qt::TextSingleLine, shown);
  return shown;
}

TFittedLine DrawFittedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment, int points,
                           int minPoints, bool bold, int ppi) {
  return DrawFittedLine(painter, rect, text, alignment, MakeUiFont(std::max(points, 1), bold, ppi), minPoints, ppi);
}

TFittedLine DrawFittedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment,
                           const QFont& start, int minPoints, int ppi) {
  const int dpi = ppi > 0 ? ppi : 96;
  QFont font = start;
  const bool pixels = font.pixelSize() > 0;
  TFittedLine line;
  // A font set in pixels has no point size (pointSize gives -1), so its size is converted: 16 px
  // at 96 dpi is 12 points, and 9 points go back as 12 px.
  line.Points = std::max(1, pixels ? CompatMulDiv(font.pixelSize(), 72, dpi) : font.pointSize());
  // "Too wide" is what the elision below would cut, not the rounded advance:
  // a text a fraction of a pixel wider than its rectangle is made smaller
  // rather than losing its last digit.
  const int room = std::max(0, rect.width());
  const auto cut = [&] { return QFontMetrics(font).elidedText(text, Qt::ElideRight, room) != text; };
  while (line.Points > minPoints && cut()) {
    --line.Points;
    if (pixels)
      font.setPixelSize(std::max(1, CompatMulDiv(line.Points, dpi, 72)));
    else
      font.setPointSize(line.Points);
  }
  // DrawElidedLine measures with the painter's font, so the reduced one has to be set first.
  painter.setFont(font);
  line.Shown = DrawElidedLine(painter, rect, text, alignment);
  return line;
}

}  // namespace varnel
