#pragma once
// Filled rounded rectangles with an optional one-pixel outline on a plain
// painter: straight parts are rectangle fills, the four corners come from
// small anti-aliased images cached per corner size and colours (64 entries,
// least recently used first out). UI thread only; the cache has no lock.
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <vector>

#include "ui/AppColor.h"
#include "core/PlatformCompat.h"

namespace varnel {

// Rect is (Left, Top, Right, Bottom) with Right and Bottom outside; the
// diameter is limited to half the shorter side. Colours may be clNone.
void PaintRoundedRect(QPainter& canvas, const TRect& rect, int diameter, TColor fill, TColor border);
void PaintRoundedRectRadius(QPainter& canvas, const TRect& rect, int radius, TColor fill, TColor border);
// Radius of half the shorter side.
void PaintPillRect(QPainter& canvas, const TRect& rect, TColor fill, TColor border);
void ClearCornerCache();

struct TCornerCacheKey {
  int Diameter = 0;
  TColor FillColor = clNone;
  TColor BorderColor = clNone;
  int CornerSize = 0;
  bool operator==(const TCornerCacheKey&) const = default;
};
// The keys in slot order (for tests and diagnostics).
std::vector<TCornerCacheKey> CornerCacheKeys();
constexpr int kCornerCacheSlots = 64;

}  // namespace varnel
