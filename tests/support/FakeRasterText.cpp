#include "support/FakeRasterText.h"

#include <algorithm>

#include "core/StrUtils.h"

namespace varnel::test {

namespace {

int CellWidth(const TRasterFont& font) { return std::max(font.Height / 2, 1); }

}  // namespace

TFakeRasterText::TFakeRasterText() { SetRasterText(this); }
TFakeRasterText::~TFakeRasterText() { SetRasterText(nullptr); }

int TFakeRasterText::WrappedHeight(const std::string& text, const TRasterFont& font, int width) {
  const int perLine = std::max(width / CellWidth(font), 1);
  const int points = static_cast<int>(Utf8CodePointCount(text));
  const int lines = std::max((points + perLine - 1) / perLine, 1);
  return lines * font.Height;
}

int TFakeRasterText::LineWidth(const std::string& text, const TRasterFont& font) {
  return static_cast<int>(Utf8CodePointCount(text)) * CellWidth(font);
}

int TFakeRasterText::LineHeight(const std::string&, const TRasterFont& font) { return font.Height; }

void TFakeRasterText::Draw(TRasterImage& image, const TRasterTextBox& box, const std::string& text,
                           const TRasterFont& font, TRasterAlign align, bool wordWrap) {
  Calls.push_back({box, text, font, align, wordWrap});
  const int w = std::min(LineWidth(text, font), box.Right - box.Left);
  int x = box.Left;
  if (align == TRasterAlign::Right) x = box.Right - w;
  if (align == TRasterAlign::Center) x = box.Left + (box.Right - box.Left - w) / 2;
  image.FillRect(x, box.Top, x + w, std::min(box.Top + font.Height, box.Bottom), 0);
}

}  // namespace varnel::test
