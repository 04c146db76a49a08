/*
 * Converts font sizes between points and 96 dpi pixels: 12 points become 16 pixels, which read
 * back as 12; fonts without a pixel size report their rounded points.
 */
#include "ui/FontPoints.h"

#include <algorithm>
#include <cmath>

#include "core/PlatformCompat.h"

namespace varnel {

int FontPointSize(const QFont& font) {
  if (font.pixelSize() > 0) return static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
  return static_cast<int>(std::lround(font.pointSizeF()));
}

QFont FontWithPointSize(QFont font, int pointSize) {
  font.setPixelSize(std::max(1, CompatMulDiv(pointSize, 96, 72)));
  return font;
}

}  // namespace varnel
