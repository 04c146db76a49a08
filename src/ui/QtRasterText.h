#pragma once
// Raster receipt text drawn with QPainter into the grey picture printing
// works on; without antialiasing, as a thermal printer has no grey.
#include "core/RasterText.h"

namespace varnel {

class TQtRasterText final : public IRasterText {
 public:
  int WrappedHeight(const std::string& text, const TRasterFont& font, int width) override;
  int LineWidth(const std::string& text, const TRasterFont& font) override;
  int LineHeight(const std::string& text, const TRasterFont& font) override;
  void Draw(TRasterImage& image, const TRasterTextBox& box, const std::string& text, const TRasterFont& font,
            TRasterAlign align, bool wordWrap) override;
};

}  // namespace varnel
