#pragma once
// Fonts of the toolkit are held in pixels for 96 dpi; controls that step a
// size by whole points (fitting a caption, a smaller second line) go through
// these two.
#include <QFont>

namespace varnel {

// The font's size in points at 96 dpi.
int FontPointSize(const QFont& font);
// The font at a point size (96 dpi), at least one pixel.
QFont FontWithPointSize(QFont font, int pointSize);

}  // namespace varnel
