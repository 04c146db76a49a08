/*
 * Paints a rounded rectangle from plain fills for the straight parts and four cached corner
 * images. A paint call limits the corner size, converts the colours and looks the combination up;
 * on a miss the corners are rendered into a free slot or over the least recently used one. The
 * slots, their fill level and the use counter are shared by all calls and are reset together.
 */
#include "ui/RoundedRectPainter.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/ControlCompat.h"

namespace varnel {

namespace {

struct TCornerCacheEntry {
  TCornerCacheKey Key;
  // Value of gUseCounter at the last lookup; the smallest one is evicted first.
  uint32_t LastUse = 0;
  std::array<QImage, 4> Corners;  // top-left, top-right, bottom-left, bottom-right
};

std::array<TCornerCacheEntry, kCornerCacheSlots> gSlots;
// Slots below this index are filled; lookups ignore the rest.
int gUsed = 0;
uint32_t gUseCounter = 0;

QColor Colour(TColor c) { return c == clNone ? QColor(0, 0, 0, 0) : ToQColor(c); }

void BuildCorners(TCornerCacheEntry& e) {
  // Each image is a c x c window onto a box of side 4c, shifted by -3c to show its right or bottom
  // end. With c = 5 the box is 20 wide, and the shift of -15 brings its pixels 15 to 19 to 0 to 4.
  const int c = e.Key.CornerSize;
  const double radius = e.Key.Diameter * 0.5;
  for (int j = 0; j < 4; ++j) {
    QImage img(c, c, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the area outside the curve must stay transparent.
    img.fill(Qt::transparent);
    const double ox = (j == 1 || j == 3) ? -3.0 * c : 0.0;
    const double oy = (j == 2 || j == 3) ? -3.0 * c : 0.0;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (e.Key.BorderColor == clNone) {
      p.setPen(Qt::NoPen);
      p.setBrush(Colour(e.Key.FillColor));
      // Edges of the 4c box: pixel centres at ox .. ox + 4c - 1.
      p.drawRoundedRect(QRectF(ox, oy, 4.0 * c, 4.0 * c), radius, radius);
    } else {
      QPen pen(Colour(e.Key.BorderColor));
      pen.setWidthF(1.0);
      p.setPen(pen);
      if (e.Key.FillColor == clNone)
        p.setBrush(Qt::NoBrush);
      else
        p.setBrush(Colour(e.Key.FillColor));
      // The half-pixel inset centres the one-pixel pen on pixel centres, so straight edges stay
      // sharp and inside the box.
      p.drawRoundedRect(QRectF(ox + 0.5, oy + 0.5, 4.0 * c - 1.0, 4.0 * c - 1.0), radius, radius);
    }
    p.end();
    e.Corners[static_cast<size_t>(j)] = img;
  }
}

// The reference stays good only until a later lookup reuses the slot or the cache is cleared.
TCornerCacheEntry& Lookup(const TCornerCacheKey& key) {
  ++gUseCounter;
  for (int i = 0; i < gUsed; ++i) {
    if (gSlots[static_cast<size_t>(i)].Key == key) {
      gSlots[static_cast<size_t>(i)].LastUse = gUseCounter;
      return gSlots[static_cast<size_t>(i)];
    }
  }
  int slot;
  if (gUsed < kCornerCacheSlots) {
    slot = gUsed++;
  } else {
    slot = 0;
    for (int i = 1; i < kCornerCacheSlots; ++i)
      if (gSlots[static_cast<size_t>(i)].LastUse < gSlots[static_cast<size_t>(slot)].LastUse) slot = i;
    for (auto& img : gSlots[static_cast<size_t>(slot)].Corners) img = QImage();
  }
  TCornerCacheEntry& e = gSlots[static_cast<size_t>(slot)];
  e.Key = key;
  e.LastUse = gUseCounter;
  BuildCorners(e);
  return e;
}

void Fill(QPainter& canvas, int l, int t, int r, int b, const QColor& colour) {
  if (r <= l || b <= t) return;
  canvas.fillRect(QRect(l, t, r - l, b - t), colour);
}

}  // namespace

void PaintRoundedRect(QPainter& canvas, const TRect& rect, int diameter, TColor fill, TColor border) {
  const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
  if (R <= L || B <= T) return;
  // For 100 x 30, m is 15. Diameter 12 gives d = 12 and c = 6 + 1 = 7; diameter 40 is cut to d =
  // 15, and c = 8 + 1 = 9.
  const int m = std::min(R - L, B - T) / 2;
  int d = std::min(diameter, m);
  if (d <= 0) d = 1;
  int c = std::min(static_cast<int>(std::ceil(d * 0.5)) + 1, m);
  if (c < 1) c = 1;
  TColor f = fill == clNone ? clNone : CompatColorToRGB(fill);
  TColor o = border == clNone ? clNone : CompatColorToRGB(border);
  if (f == clNone && o == clNone) return;

  if (f != clNone) {
    QColor fc = ToQColor(f);
    // These three strips leave the corner squares untouched; filling them would show colour
    // outside the curve.
    Fill(canvas, L + c, T, R - c, B, fc);
    Fill(canvas, L, T + c, L + c, B - c, fc);
    Fill(canvas, R - c, T + c, R, B - c, fc);
  }
  // Drawn after the fill, which covers the same edge pixels.
  if (o != clNone) {
    QColor oc = ToQColor(o);
    Fill(canvas, L + c, T, R - c, T + 1, oc);
    Fill(canvas, L + c, B - 1, R - c, B, oc);
    Fill(canvas, L, T + c, L + 1, B - c, oc);
    Fill(canvas, R - 1, T + c, R, B - c, oc);
  }
  TCornerCacheEntry& e = Lookup(TCornerCacheKey{d, f, o, c});
  canvas.drawImage(L, T, e.Corners[0]);
  canvas.drawImage(R - c, T, e.Corners[1]);
  canvas.drawImage(L, B - c, e.Corners[2]);
  canvas.drawImage(R - c, B - c, e.Corners[3]);
}

void PaintRoundedRectRadius(QPainter& canvas, const TRect& rect, int radius, TColor fill, TColor border) {
  PaintRoundedRect(canvas, rect, radius * 2, fill, border);
}

void PaintPillRect(QPainter& canvas, const TRect& rect, TColor fill, TColor border) {
  PaintRoundedRectRadius(canvas, rect, std::min(rect.Width(), rect.Height()) / 2, fill, border);
}

void ClearCornerCache() {
  for (auto& e : gSlots) {
    for (auto& img : e.Corners) img = QImage();
    e = TCornerCacheEntry{};
  }
  gUsed = 0;
  gUseCounter = 0;
}

std::vector<TCornerCacheKey> CornerCacheKeys() {
  std::vector<TCornerCacheKey> keys;
  for (int i = 0; i < gUsed; ++i) keys.push_back(gSlots[static_cast<size_t>(i)].Key);
  return keys;
}

}  // namespace varnel
