/*
 * Paints a rounded panel over its parent's colour in one of two ways. A border of at most 2
 * without a shadow goes straight to the widget, while anything else is composed in a layer that is
 * drawn onto the widget at the end. Setters store a changed value and ask for a repaint. Lengths
 * stay unscaled in the fields and are scaled while painting, with the pixels per inch read at
 * construction or at the last update.
 */
#include "ui/AppRoundPanel.h"

#include <QPainter>

#include <algorithm>

#include "ui/PaintingKit.h"
#include "ui/RoundedRectPainter.h"

namespace varnel {

TAppRoundPanel::TAppRoundPanel(QWidget* parent) : QWidget(parent) {
  resize(200, 120);
  // Qt does not erase the background of an opaque widget, so paintEvent has to colour the corners
  // outside the rounded shape as well.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  UpdatePixelsPerInch();
}

void TAppRoundPanel::SetColor(TColor value) { Assign(FColor, value); }
void TAppRoundPanel::SetBorderColor(TColor value) { Assign(FBorderColor, value); }
void TAppRoundPanel::SetBorderWidth(int value) { Assign(FBorderWidth, std::max(0, value)); }
void TAppRoundPanel::SetCornerRadius(int value) {
  const int v = std::max(0, value);
  // Not done through Assign, because a new radius must also drop the window region.
  if (FCornerRadius == v) return;
  FCornerRadius = v;
  ClearRegion();
  update();
}
void TAppRoundPanel::SetShadow(bool value) { Assign(FShadow, value); }
void TAppRoundPanel::SetShadowColor(TColor value) { Assign(FShadowColor, value); }
void TAppRoundPanel::SetShadowOffset(int value) { Assign(FShadowOffset, std::max(0, value)); }
void TAppRoundPanel::SetShadowAlpha(uint8_t value) { Assign(FShadowAlpha, value); }

void TAppRoundPanel::UpdatePixelsPerInch() { FPixelsPerInch = ControlPixelsPerInch(this); }

// At 144 pixels per inch a radius of 18 becomes 18 * 144 / 96 = 27.
int TAppRoundPanel::Scale(int value) const { return CompatMulDiv(value, FPixelsPerInch, 96); }

void TAppRoundPanel::ClearRegion() { CompatSetWindowRgn(this, nullptr, true); }

void TAppRoundPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ClearRegion();
}

bool TAppRoundPanel::event(QEvent* event) {
  // A new parent can bring another pixels-per-inch value, so it is read again here.
  if (event->type() == QEvent::ParentChange) {
    UpdatePixelsPerInch();
    ClearRegion();
  }
  return QWidget::event(event);
}

void TAppRoundPanel::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  if (w < 3 || h < 3) return;
  QPainter canvas(this);
  TColor outer = parentWidget() ? CompatColorToRGB(ParentBackgroundColor(this, 0xE8EEF5)) : TColor{0xE8EEF5};
  if (IsReservedColor(outer)) outer = 0xE8EEF5;
  const int bw = Scale(FBorderWidth);
  // The radius stays between 1 and half the shorter side: a scaled 18 on a 200 x 20 panel becomes
  // 10.
  const int r = std::max(1, std::min(Scale(FCornerRadius), std::min(w, h) / 2));

  if (!FShadow && FBorderWidth <= 2) {
    canvas.fillRect(rect(), ToQColor(outer));
    TRect q{1, 1, w - 1, h - 1};
    if (q.IsEmpty()) return;
    // The two-pixel border is two nested shapes: one filled with the border colour, then the face
    // one pixel further in with a radius smaller by one, so that the curves stay parallel.
    if (FBorderWidth == 2 && FBorderColor != clNone) {
      PaintRoundedRectRadius(canvas, q, r, FBorderColor, FBorderColor);
      TRect inner{q.Left + 1, q.Top + 1, q.Right - 1, q.Bottom - 1};
      if (!inner.IsEmpty()) PaintRoundedRectRadius(canvas, inner, std::max(r - 1, 1), FColor, FBorderColor);
    } else {
      PaintRoundedRectRadius(canvas, q, r, FColor, FBorderColor);
    }
    return;
  }

  const double half = bw * 0.5;
  double y2 = h - half;
  TFaceLayer layer(w, h, ToQColor(outer));
  QPainter& g = layer.Painter();
  g.setPen(Qt::NoPen);
  if (FShadow) {
    const int d = Scale(FShadowOffset);
    QColor sc = ToQColor(FShadowColor);
    if (!sc.isValid()) sc = Qt::black;
    PaintRoundedShadow(g, QRectF(QPointF(half, half), QPointF(w - half, y2)), d, r, sc, {FShadowAlpha});
    // The shadow takes its offset from the bottom of the face: with height 120, border 1 and
    // offset 4, y2 goes from 119.5 to 115.5. The lower bound keeps the face at least one pixel
    // high.
    y2 = std::max(y2 - d, half + 1);
  }
  const QRectF body(QPointF(half, half), QPointF(w - half, y2));
  g.setBrush(ToQColor(CompatColorToRGB(FColor)));
  g.drawRoundedRect(body, r, r);
  // Only clNone removes the outline here, as a width of 0 is still stroked one pixel wide.
  if (FBorderColor != clNone)
    StrokeRoundedShape(g, TRoundedShape{body, static_cast<double>(r)}, ToQColor(FBorderColor), std::max(bw, 1));
  layer.DrawOnto(canvas);
}

}  // namespace varnel
