#include "ui/AppOptionItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

struct TMarkCacheEntry {
  TAppOptionMarkKind Kind;
  bool Checked;
  int Size;
  TColor ColorA;
  TColor ColorB;
  QImage Bitmap;
};

std::vector<TMarkCacheEntry>& MarkCache() {
  static std::vector<TMarkCacheEntry> cache;
  return cache;
}

// Coordinates below are pixel centres (0 is the middle of the first pixel);
// Qt's painter puts pixel centres at +0.5.
constexpr double kHalf = 0.5;

QImage BuildMark(TAppOptionMarkKind kind, bool checked, int s, TColor a, TColor b) {
  QImage img(std::max(1, s), std::max(1, s), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing, true);
  const double w = std::max(s / 10.0, 1.5);
  const QColor ca = ToQColor(a), cb = ToQColor(b);
  if (kind == TAppOptionMarkKind::omkRadio) {
    const QPointF centre((s - 1) / 2.0 + kHalf, (s - 1) / 2.0 + kHalf);
    const double r = s / 2.0 - w / 2.0 - 0.5;
    QPen pen(ca);
    pen.setWidthF(w);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(centre, r, r);
    if (checked) {
      g.setPen(Qt::NoPen);
      g.setBrush(ca);
      g.drawEllipse(centre, 0.24 * s, 0.24 * s);
    }
  } else if (checked) {
    g.setPen(Qt::NoPen);
    g.setBrush(ca);
    g.drawRoundedRect(QRectF(QPointF(-0.5 + kHalf, -0.5 + kHalf), QPointF(s - 0.5 + kHalf, s - 0.5 + kHalf)),
                      0.22 * s, 0.22 * s);
    QPen tick(cb);
    tick.setWidthF(1.2 * w);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    g.setPen(tick);
    g.setBrush(Qt::NoBrush);
    const QPointF pts[3] = {QPointF(0.25 * s + kHalf, 0.52 * s + kHalf), QPointF(0.43 * s + kHalf, 0.70 * s + kHalf),
                            QPointF(0.76 * s + kHalf, 0.32 * s + kHalf)};
    g.drawPolyline(pts, 3);
  } else {
    QPen pen(ca);
    pen.setWidthF(w);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(
        QRectF(QPointF(w / 2 + kHalf, w / 2 + kHalf), QPointF(s - 1 - w / 2 + kHalf, s - 1 - w / 2 + kHalf)),
        0.2 * s, 0.2 * s);
  }
  return img;
}

}  // namespace

QImage OptionMarkBitmap(TAppOptionMarkKind kind, bool checked, int side, TColor colorA, TColor colorB) {
  auto& cache = MarkCache();
  for (const auto& e : cache)
    if (e.Kind == kind && e.Checked == checked && e.Size == side && e.ColorA == colorA && e.ColorB == colorB)
      return e.Bitmap;
  if (static_cast<int>(cache.size()) >= kOptionMarkCacheLimit) cache.clear();
  cache.push_back({kind, checked, side, colorA, colorB, BuildMark(kind, checked, side, colorA, colorB)});
  return cache.back().Bitmap;
}

int OptionMarkCacheSize() { return static_cast<int>(MarkCache().size()); }

void ClearOptionMarkCache() { MarkCache().clear(); }

void DefaultOptionItemStyle(TAppOptionItemStyle& style) { style = TAppOptionItemStyle{}; }

// ---- option row ----

TAppOptionItem::TAppOptionItem(QWidget* parent) : TAppBaseButton(parent) {
  resize(width(), 44);
  SetCornerRadius(8);
  setFont(MakeUiFont(11, false));
  FMarkKind = TAppOptionMarkKind::omkCheck;
  TAppOptionItemStyle style;
  DefaultOptionItemStyle(style);
  ApplyStyle(style);
}

void TAppOptionItem::ApplyStyle(const TAppOptionItemStyle& style) {
  FStyle = style;
  SetBaseColor(style.BaseColor);
  SetHoverColor(style.HoverColor);
  SetPressedColor(style.PressedColor);
  SetBorderColor(style.BorderColor);
  SetTextColor(style.TextColor);
  UpdateStrokeWidth();
  update();
}

void TAppOptionItem::SetChecked(bool value) {
  FChecked = value;
  UpdateStrokeWidth();
  update();
}

void TAppOptionItem::UpdateStrokeWidth() {
  SetStrokeWidth(FStyle.StrokeWidth > 0 ? FStyle.StrokeWidth : (FChecked ? 2 : 1));
}

TColor TAppOptionItem::GetFillColor() const {
  if (!isEnabled()) return FStyle.DisabledColor;
  if (FChecked && !IsPressed() && !IsHover()) return FStyle.CheckedColor;
  return TAppBaseButton::GetFillColor();
}

TColor TAppOptionItem::GetBorderColor() const {
  if (FChecked) return FStyle.CheckedBorderColor;
  return TAppBaseButton::GetBorderColor();
}

void TAppOptionItem::PaintContent(QPainter& canvas) {
  const QRect r = rect();
  const int pad = Scale(14);
  const int ms = Scale(20);
  const bool enabled = isEnabled();
  const TColor a = !enabled ? FStyle.DisabledTextColor : (FChecked ? FStyle.CheckedMarkColor : FStyle.MarkColor);
  canvas.drawImage(r.left() + pad, r.top() + (r.height() - ms) / 2,
                   OptionMarkBitmap(FMarkKind, FChecked, ms, CompatColorToRGB(a), CompatColorToRGB(FStyle.MarkGlyphColor)));

  canvas.setBrush(Qt::NoBrush);
  QFont f = font();
  f.setBold(FChecked);
  canvas.setFont(f);
  const int right = r.left() + r.width();
  int kept = 0;
  FPriceRect = QRect();
  const int left = r.left() + pad + ms + Scale(10);
  if (!FPriceText.isEmpty()) {
    // A price wider than most of the row takes at most that much, drawn
    // smaller, then ended with "…", never cut at its start.
    // Its room is its whole width, fractions of a pixel rounded up: a
    // rounded-down width would cut the last digit.
    const int room = std::max(0, (right - pad - left) * 3 / 5);
    const int pw = std::min(static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(FPriceText))), room);
    FPriceRect = QRect(right - pad - pw, r.top(), pw, r.height());
    canvas.setPen(ToQColor(enabled ? FStyle.PriceTextColor : FStyle.DisabledTextColor));
    DrawFittedLine(canvas, FPriceRect, FPriceText, Qt::AlignRight | Qt::AlignVCenter, f, 7);
    canvas.setFont(f);
    kept = pw + Scale(10);
  }
  FCaptionRect = QRect(left, r.top(), std::max(0, right - pad - kept - left), r.height());
  canvas.setPen(ToQColor(enabled ? FStyle.TextColor : FStyle.DisabledTextColor));
  QRect box = FCaptionRect;
  CanvasDrawText(canvas, Caption(), box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- check mark ----

TAppCheckMark::TAppCheckMark(QWidget* parent) : TAppBaseButton(parent) {
  resize(40, 40);
  SetCornerRadius(8);
  SetStrokeWidth(1);
  SetBaseColor(0xFFFFFF);
  SetHoverColor(0xFAFAFA);
  SetPressedColor(0xF3F4F6);
  SetBorderColor(0xFFFFFF);
  SetTextColor(0x1F2937);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void TAppCheckMark::SetMarkSize(int value) {
  if (value <= 0) return;
  Assign(FMarkSize, value);
}

void TAppCheckMark::Click() {
  if (isEnabled()) SetChecked(!FChecked);
  TAppBaseButton::Click();
}

TColor TAppCheckMark::GetFillColor() const {
  if (!isEnabled()) return 0xFFFFFF;
  return TAppBaseButton::GetFillColor();
}

TColor TAppCheckMark::GetBorderColor() const { return GetFillColor(); }

int TAppCheckMark::DrawnMarkSide() const {
  int s = Scale(FMarkSize);
  if (width() - 8 < s) s = std::max(width() - 8, 12);
  if (height() - 8 < s) s = std::max(height() - 8, 12);
  return s;
}

void TAppCheckMark::PaintContent(QPainter& canvas) {
  const int s = DrawnMarkSide();
  const TColor a = !isEnabled() ? TColor{0xBDC2C9} : (FChecked ? FMarkFill : FMarkBorder);
  canvas.drawImage((width() - s) / 2, (height() - s) / 2,
                   OptionMarkBitmap(TAppOptionMarkKind::omkCheck, FChecked, s, CompatColorToRGB(a),
                                    CompatColorToRGB(FMarkGlyph)));
}

}  // namespace varnel
