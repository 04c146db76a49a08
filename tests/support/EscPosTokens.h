#pragma once
// Reading ESC/POS streams back in tests: a small tokenizer that turns the
// bytes into commands and text runs, and the raster bands (GS v 0) stacked
// into one 1-bit picture that can be written as a PBM file for zbarimg.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::test {

struct TEscPosToken {
  // "ESC @", "ESC t", "ESC a", "ESC E", "GS !", "LF", "ESC d", "ESC i", "ESC p",
  // "GS ( k", "GS v 0", "DLE EOT", "TEXT"; "?" for a byte no command starts with.
  std::string Name;
  std::vector<uint8_t> Args;  // the parameter bytes (GS ( k: cn fn and the rest before data)
  std::vector<uint8_t> Data;  // text bytes, QR data, raster rows
  int RasterWidthBytes = 0;
  int RasterRows = 0;
};

std::vector<TEscPosToken> TokenizeEscPos(const std::vector<uint8_t>& bytes);
// One line per token: "ESC a 1", "TEXT 'abc'", "GS ( k 49 67 3", "GS v 0 48x36".
std::string DescribeEscPos(const std::vector<TEscPosToken>& tokens);
// The command names in order, without text and raster contents: "ESC @|ESC a|TEXT|LF".
std::string EscPosNames(const std::vector<TEscPosToken>& tokens);
// The bytes of every text run, in order.
std::vector<uint8_t> EscPosText(const std::vector<TEscPosToken>& tokens);

// 1 is black; Width in dots.
struct TMonoPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Dots;
  bool Black(int x, int y) const { return Dots[static_cast<size_t>(y) * Width + x] != 0; }
};

// The bands of the tokens (from the first band on, up to the next non-band
// token when onlyFirstImage) stacked top to bottom.
TMonoPicture StackRasterBands(const std::vector<TEscPosToken>& tokens, bool onlyFirstImage = true);
// Binary PBM (P4) with a white border of the given dots around the picture.
void WritePbm(const TMonoPicture& picture, const std::string& path, int border = 0);
// What zbarimg reads from the file, one "TYPE:data" line per symbol; empty when none.
std::string ZbarDecode(const std::string& path);

}  // namespace varnel::test
