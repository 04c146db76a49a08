/*
 * Turns recorded receipt rows into a picture by running the same row code twice: once without an
 * image to add up the heights, then again to paint into an image of exactly that height. Text is
 * measured and drawn through the shared raster text interface, while barcode bars are worked out
 * here from a pattern table. The finished picture is reduced to one bit per dot and appended to
 * the caller's stream in bands, each with its own header.
 */
#include "printing/ReceiptRasterRenderer.h"

#include <algorithm>

#include "core/RasterText.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr int kTopMargin = 8;
constexpr int kBottomMargin = 8;
constexpr int kSideMargin = 6;
constexpr int kRowGap = 8;
constexpr int kMinTextHeight = 24;
constexpr int kSeparatorHeight = 20;
constexpr int kFeedLineHeight = 32;
constexpr int kBarcodeHeight = 64;
constexpr int kBandRows = 256;
// Grey level that separates ink from paper: 159 prints a dot, 160 stays white.
constexpr uint8_t kBlackBelow = 160;
// Ten narrow modules of white on each side of a Code 39 symbol.
constexpr int kCode39QuietDots = 10;

// Standard Code 39 patterns: nine elements, bar first, "n" narrow, "w" wide.
struct TCode39Pattern {
  char Ch;
  const char* Elements;
};

constexpr TCode39Pattern kCode39[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
};

// Returns null for a character that has no pattern, so the result must be tested before it is
// indexed.
const char* Code39PatternOf(char ch) {
  for (const auto& p : kCode39)
    if (p.Ch == ch) return p.Elements;
  return nullptr;
}

// Adds the start and stop asterisks after trimming and upper-casing, since the table holds no
// lower-case letters: " ab1 " becomes "*AB1*", 5 characters. The fit check and the drawing both
// use this, so they count the same symbol.
std::string FramedCode39(const std::string& data) { return "*" + UpperAscii(TrimText(data)) + "*"; }

// Width of a narrow element in dots. A character takes 13 modules: six narrow, three wide of two
// each, and one gap, so 26 dots at narrow 2. On 384 dots, 368 remain after the margins; 14 framed
// characters (364) get 2 dots, 15 (390) drop to 1.
int Code39Narrow(int symbolChars, int widthDots) { return widthDots - 16 < 26 * symbolChars ? 1 : 2; }

bool HoldsMyanmar(const std::string& text) {
  for (char32_t cp : Utf8ToCodePoints(text))
    if (cp >= 0x1000 && cp <= 0x109F) return true;
  return false;
}

TRasterFont FontFor(const std::string& text, bool bold, bool enlarged) {
  TRasterFont f;
  // One code point of the Myanmar block switches the face for the whole string.
  f.Face = HoldsMyanmar(text) ? "Myanmar Text" : "Malgun Gothic";
  f.Height = enlarged ? 34 : 24;
  f.Bold = bold;
  return f;
}

TRasterFont RowFont(const TRasterReceiptOp& op, const std::string& text) {
  return FontFor(text, op.Bold, op.DoubleWidth || op.DoubleHeight);
}

TRasterAlign AlignOf(uint8_t align) {
  return align == 1 ? TRasterAlign::Center : align == 2 ? TRasterAlign::Right : TRasterAlign::Left;
}

// Lays a row out and, with an image, draws it; returns its height either way.
class TRowPainter {
 public:
  // A null image makes this a measuring pass.
  TRowPainter(int widthDots, TRasterImage* image)
      : width_(widthDots), content_(widthDots - 2 * kSideMargin), image_(image) {}

  // The height returned must not depend on whether an image is present. If the passes disagreed,
  // rows would be painted away from their measured places or past the bottom of the picture. An
  // unknown kind takes no height.
  int Row(const TRasterReceiptOp& op, int y) {
    switch (op.Kind) {
      case rokText:
        return Text(op, op.Text, y);
      case rokTwoColumns:
        return TwoColumns(op, y);
      case rokItemRow:
        return ItemRow(op, y);
      case rokSeparator:
        if (image_) image_->FillRect(kSideMargin, y + 10, width_ - kSideMargin, y + 12, 0);
        return kSeparatorHeight;
      case rokFeed:
        // A count of 0 or less still feeds one line of 32 dots; 3 feeds 96.
        return kFeedLineHeight * std::max(op.Count, 1);
      case rokCode39:
        // The choice rests on the data and the width alone, so both passes take the same branch.
        if (!Code39FitsRaster(op.Text, width_)) return Text(op, TrimText(op.Text), y);
        if (image_) Code39(op.Text, y);
        return kBarcodeHeight;
      default:
        return 0;
    }
  }

 private:
  IRasterText& rt() { return RasterText(); }

  void Draw(int left, int top, int right, int bottom, const std::string& text, const TRasterFont& font,
            TRasterAlign align, bool wrap) {
    if (image_) rt().Draw(*image_, TRasterTextBox{left, top, right, bottom}, text, font, align, wrap);
  }

  int Text(const TRasterReceiptOp& op, const std::string& text, int y) {
    const TRasterFont font = RowFont(op, text);
    const int h = std::max(rt().WrappedHeight(text, font, content_), kMinTextHeight);
    Draw(kSideMargin, y, width_ - kSideMargin, y + h, text, font, AlignOf(op.Align), true);
    return h + kRowGap;
  }

  int TwoColumns(const TRasterReceiptOp& op, int y) {
    const TRasterFont leftFont = RowFont(op, op.Text);
    const TRasterFont rightFont = RowFont(op, op.Text2);
    // The right text gets at most half of the content width, and the left text wraps in what
    // remains. At 384 dots the content is 372; a right text of 100 leaves 262, so the left box
    // spans 6 to 268 and the right one 274 to 378. An empty right text gives the left the full
    // width.
    const int r = std::min(rt().LineWidth(op.Text2, rightFont), content_ / 2);
    const int leftCol = r < 1 ? content_ : content_ - r - 10;
    const int leftH = rt().WrappedHeight(op.Text, leftFont, std::max(leftCol, 40));
    const int rightH = rt().LineHeight(op.Text2, rightFont);
    const int h = std::max({leftH, rightH, kMinTextHeight});
    Draw(kSideMargin, y, leftCol + kSideMargin, y + h, op.Text, leftFont, TRasterAlign::Left, true);
    Draw(width_ - r - 10, y, width_ - kSideMargin, y + h, op.Text2, rightFont, TRasterAlign::Right, false);
    return h + kRowGap;
  }

  int ItemRow(const TRasterReceiptOp& op, int y) {
    const TRasterFont nameFont = FontFor(op.Text, op.Bold, false);
    const TRasterFont qtyFont = FontFor(op.Text2, op.Bold, false);
    const TRasterFont amountFont = FontFor(op.Text3, op.Bold, false);
    // Quantity and amount columns grow with their text but keep a minimum, and the name wraps in
    // the rest. At 384 dots with both at their minimum, the name gets 372 - 36 - 84 - 12 = 240:
    // name 6 to 246, quantity 254 to 290, amount 294 to 378.
    const int amountCol = std::max(rt().LineWidth(op.Text3, amountFont) + 8, 84);
    const int qtyCol = std::max(rt().LineWidth(op.Text2, qtyFont) + 8, 36);
    const int nameCol = std::max(content_ - qtyCol - amountCol - 12, 120);
    const int nameH = rt().WrappedHeight(op.Text, nameFont, nameCol);
    // Quantity and amount stay on the first line beside a name that wraps, so their boxes use this
    // height and not that of the row.
    const int lineH = std::max(rt().LineHeight(op.Text3, amountFont), rt().LineHeight(op.Text2, qtyFont));
    const int h = std::max({lineH, nameH, kMinTextHeight});
    Draw(kSideMargin, y, nameCol + kSideMargin, y + h, op.Text, nameFont, TRasterAlign::Left, true);
    Draw(width_ - amountCol - 6 - qtyCol - 4, y, width_ - amountCol - 10, y + lineH, op.Text2, qtyFont,
         TRasterAlign::Right, false);
    Draw(width_ - amountCol - 6, y, width_ - kSideMargin, y + lineH, op.Text3, amountFont, TRasterAlign::Right, false);
    return h + kRowGap;
  }

  // Writes to the image without a null test; the caller enters only while painting.
  void Code39(const std::string& data, int y) {
    const std::string framed = FramedCode39(data);
    const int n = static_cast<int>(framed.size());
    const int narrow = Code39Narrow(n, width_);
    const int wide = 2 * narrow;
    // Centres the symbol: 10 framed characters at narrow 2 take 260 dots, so on 384 the first bar
    // starts at 62.
    int x = std::max((width_ - 13 * n * narrow) / 2, 4);
    for (char ch : framed) {
      const char* pattern = Code39PatternOf(ch);
      if (!pattern) continue;
      for (int e = 0; e < 9; ++e) {
        const int w = pattern[e] == 'w' ? wide : narrow;
        // Even elements are bars and odd ones are spaces, which only move x on.
        if (e % 2 == 0) image_->FillRect(x, y + 2, x + w, y + 58, 0);
        x += w;
      }
      // Each pattern ends in a bar, so without this gap it would merge with the first bar of the
      // next character.
      x += narrow;
    }
  }

  int width_;
  int content_;
  TRasterImage* image_;
};

void AppendRasterBands(const TRasterImage& image, TPrintBytes& out) {
  // Rounds up to whole bytes: 380 dots need 48, and the 4 spare bits stay white.
  const int bytesPerRow = (image.Width + 7) / 8;
  for (int top = 0; top < image.Height; top += kBandRows) {
    const int rows = std::min(kBandRows, image.Height - top);
    // Width in bytes and height in rows follow the command, low byte first. A full band on 384
    // dots has 48 bytes (30 00) and 256 rows (00 01).
    const uint8_t header[8] = {0x1D,
                               0x76,
                               0x30,
                               0x00,
                               static_cast<uint8_t>(bytesPerRow & 0xFF),
                               static_cast<uint8_t>(bytesPerRow >> 8),
                               static_cast<uint8_t>(rows & 0xFF),
                               static_cast<uint8_t>(rows >> 8)};
    out.insert(out.end(), header, header + 8);
    const size_t start = out.size();
    // Zero bits are white, so only dark pixels need writing below. The resize may move the buffer,
    // which is why dst is taken from out after it.
    out.resize(start + static_cast<size_t>(bytesPerRow) * rows, 0);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = image.Pixels.data() + static_cast<size_t>(top + y) * image.Width;
      uint8_t* dst = out.data() + start + static_cast<size_t>(y) * bytesPerRow;
      // The leftmost dot is the highest bit: x = 10 falls in byte 1 with mask 0x20.
      for (int x = 0; x < image.Width; ++x)
        if (src[x] < kBlackBelow) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

}  // namespace

bool Code39FitsRaster(const std::string& data, int widthDots) {
  const int n = static_cast<int>(FramedCode39(data).size());
  // At narrow 1 on 384 dots the limit is 28 framed characters, 26 of data: 13 * 28 + 20 = 384.
  const int narrow = Code39Narrow(n, widthDots);
  // Narrow 2 is only chosen when the symbol leaves 8 dots each side.
  return narrow == 2 || 13 * n + 2 * kCode39QuietDots <= widthDots;
}

void RenderRasterOps(const std::vector<TRasterReceiptOp>& rows, int count, TPrintBytes* stream, int widthDots) {
  count = std::min(count, static_cast<int>(rows.size()));
  if (count <= 0 || widthDots <= 0 || !stream) return;
  TRowPainter measure(widthDots, nullptr);
  int y = kTopMargin;
  // Sums the heights before any pixel exists; a lone separator gives a picture of 8 + 20 + 8 = 36
  // rows.
  for (int i = 0; i < count; ++i) y += measure.Row(rows[static_cast<size_t>(i)], y);
  TRasterImage image;
  image.Resize(widthDots, y + kBottomMargin, 255);
  TRowPainter paint(widthDots, &image);
  y = kTopMargin;
  for (int i = 0; i < count; ++i) y += paint.Row(rows[static_cast<size_t>(i)], y);
  AppendRasterBands(image, *stream);
}

}  // namespace varnel
