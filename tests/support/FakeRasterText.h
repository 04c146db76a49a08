#pragma once
// Raster text without fonts: every code point is a fixed-size cell, so tests
// of raster documents check layout and structure, not glyphs. Drawing fills
// each cell's box grey-black and records the call.
#include <string>
#include <vector>

#include "core/RasterText.h"

namespace varnel::test {

class TFakeRasterText final : public IRasterText {
 public:
  struct TDrawCall {
    TRasterTextBox Box;
    std::string Text;
    TRasterFont Font;
    TRasterAlign Align = TRasterAlign::Left;
    bool WordWrap = false;
  };

  // Cell width is half the font height, a line is the font height.
  TFakeRasterText();
  ~TFakeRasterText() override;

  int WrappedHeight(const std::string& text, const TRasterFont& font, int width) override;
  int LineWidth(const std::string& text, const TRasterFont& font) override;
  int LineHeight(const std::string& text, const TRasterFont& font) override;
  void Draw(TRasterImage& image, const TRasterTextBox& box, const std::string& text, const TRasterFont& font,
            TRasterAlign align, bool wordWrap) override;

  std::vector<TDrawCall> Calls;
};

}  // namespace varnel::test
