#pragma once
// The painting kit of owner-drawn cards, rows, chips and buttons: a face
// layer (anti-aliased shapes drawn once over the colour behind the control,
// then copied), rounded shapes filled, stroked or cut to an accent bar, a
// soft drop shadow, chips and pill badges with their text, and one line of
// text shortened with "…" (or first made smaller) where it does not fit. Every call is the painter
// call the controls made before, so what they show stays pixel for pixel.
// The straight-edged rounded rectangles with cached corners stay in
// ui/RoundedRectPainter.h. UI thread only.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QString>

#include <initializer_list>

namespace varnel {

// An image the size of a face, filled with what lies behind it, with an
// anti-aliasing painter on it. Faces drawn into it blend their edges with
// that colour, not with whatever the control's surface held.
class TFaceLayer {
 public:
  TFaceLayer(int width, int height, const QColor& background,
             QImage::Format format = QImage::Format_ARGB32_Premultiplied);
  TFaceLayer(const TFaceLayer&) = delete;
  TFaceLayer& operator=(const TFaceLayer&) = delete;

  QPainter& Painter() { return FPainter; }
  // Ends painting and draws the layer with its top-left corner at the point.
  void DrawOnto(QPainter& canvas, const QPoint& at = QPoint(0, 0));
  // Ends painting and hands the image over (for a cache of faces).
  QImage Take();

 private:
  QImage FImage;
  QPainter FPainter;
};

// A rounded rectangle in painter coordinates.
struct TRoundedShape {
  QRectF Rect;
  double Radius = 0;
};

// The outline a border of that width runs along on a Width x Height face:
// the pen centred half its width inside the edge, the corner radius
// following it in. A width of 1 gives the face's own outline at half-pixel
// centres; 0 the full face.
TRoundedShape BorderShape(int width, int height, double radius, int borderWidth);
QPainterPath RoundedPath(const TRoundedShape& shape);

void FillRoundedShape(QPainter& painter, const TRoundedShape& shape, const QColor& colour);
// The shape filled only left of Width: an accent bar down the face's left
// edge that keeps its rounded corners.
void PaintAccentBar(QPainter& painter, const TRoundedShape& shape, const QColor& colour, int width);
void StrokeRoundedShape(QPainter& painter, const TRoundedShape& shape, const QColor& colour, int penWidth);

// A soft shadow under a rounded face: one layer per alpha, each drawn Drop
// pixels lower and one more pixel in and down than the one before.
void PaintRoundedShadow(QPainter& painter, const QRectF& face, int drop, double radius, const QColor& colour,
                        std::initializer_list<int> alphas);

// A chip: an anti-aliased rounded fill with its text centred on one line.
void PaintChip(QPainter& painter, const QRectF& rect, double radius, const QColor& back, const QColor& fore,
               const QFont& font, const QString& text);
// A pill badge (a status over a picture, a count on a button): the pill
// drawn into its own layer over Under (transparent to let a picture show),
// then its text centred on one line.
void PaintPillBadge(QPainter& canvas, const QRect& rect, const QColor& fill, const QColor& under, const QFont& font,
                    const QColor& textColour, const QString& text);

// One line of text in the painter's font and pen, ended with "…" where it
// is wider than the rectangle. Returns what was drawn.
QString DrawElidedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment);

// One line that must not lose its start (an amount): the UI font of points
// (MakeUiFont) made smaller point by point, down to minPoints, while the text
// is wider than the rectangle, then ended with "…" if it still is. The
// painter keeps the font it was drawn in.
struct TFittedLine {
  QString Shown;
  int Points = 0;
};
TFittedLine DrawFittedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment, int points,
                           int minPoints, bool bold, int ppi = 96);
// The same from a font a control already has (its family and weight kept),
// made smaller point by point down to minPoints.
TFittedLine DrawFittedLine(QPainter& painter, const QRect& rect, const QString& text, int alignment,
                           const QFont& font, int minPoints, int ppi = 96);

}  // namespace varnel
