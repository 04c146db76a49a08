#pragma once
// Text drawn into a bitmap for raster receipts. Core and printing stay free of
// Qt: the toolkit installs a QPainter implementation at start-up, tests
// install a fake. Without one, measuring gives nothing and drawing is a no-op,
// so a raster document still has its bars, lines and feeds.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// An 8-bit grey picture, 255 white, 0 black, row after row.
struct TRasterImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;

  void Resize(int width, int height, uint8_t fill = 255);
  uint8_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  // Fills the rectangle [x1, x2) x [y1, y2), clipped to the picture.
  void FillRect(int x1, int y1, int x2, int y2, uint8_t value);
};

struct TRasterFont {
  std::string Face;  // "Malgun Gothic", "Myanmar Text"; the platform maps them
  int Height = 24;   // character height in pixels
  bool Bold = false;
};

enum class TRasterAlign { Left, Center, Right };

struct TRasterTextBox {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

class IRasterText {
 public:
  virtual ~IRasterText() = default;
  // Height of the text broken at words into lines no wider than width.
  virtual int WrappedHeight(const std::string& text, const TRasterFont& font, int width) = 0;
  // Width and height of the text on one line.
  virtual int LineWidth(const std::string& text, const TRasterFont& font) = 0;
  virtual int LineHeight(const std::string& text, const TRasterFont& font) = 0;
  // Draws the text in black into the box: word-wrapped, or on one line.
  virtual void Draw(TRasterImage& image, const TRasterTextBox& box, const std::string& text,
                    const TRasterFont& font, TRasterAlign align, bool wordWrap) = 0;
};

IRasterText& RasterText();
// nullptr restores the fallback that measures nothing and draws nothing.
void SetRasterText(IRasterText* impl);

}  // namespace varnel
