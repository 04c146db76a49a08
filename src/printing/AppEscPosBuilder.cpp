#include "printing/AppEscPosBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr int kDefaultColumns = 42;
constexpr size_t kMaxBarcodeChars = 32;
constexpr size_t kMaxQrBytes = 512;
constexpr const char* kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -$./%+";

int CodePointWidth(char32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
      (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0xFE00 && cp <= 0xFE0F))
    return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE10 && cp <= 0xFE19) ||
      (cp >= 0xFE30 && cp <= 0xFE6F) || (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
      (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

std::string ToUtf8(const std::u32string& points, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) AppendUtf8CodePoint(out, points[i]);
  return out;
}

bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimRightBlanks(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsBlankChar(s[e - 1])) --e;
  return s.substr(0, e);
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

TAppEscPosBuilder::TAppEscPosBuilder(int columns, const std::string& encodingCode)
    : columns_(columns), encoding_(FindPrinterEncoding(encodingCode)), raster_(encoding_.Code == "raster") {}

// ---- width helpers -----------------------------------------------------------

int TAppEscPosBuilder::DisplayWidth(const std::string& text) {
  int width = 0;
  for (char32_t cp : Utf8ToCodePoints(text)) width += CodePointWidth(cp);
  return width;
}

void TAppEscPosBuilder::WrapText(const std::string& text, int width, std::vector<std::string>& lines) {
  if (width < 2) throw std::invalid_argument("Receipt columns must be at least 2");
  const std::string unified = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  std::u32string paragraph;
  auto wrapParagraph = [&] {
    if (paragraph.empty()) {
      lines.emplace_back();
      return;
    }
    const size_t n = paragraph.size();
    size_t start = 0;
    while (start < n) {
      int running = 0;
      size_t i = start;
      size_t lastSpace = std::u32string::npos;
      while (i < n && running + CodePointWidth(paragraph[i]) <= width) {
        running += CodePointWidth(paragraph[i]);
        if (paragraph[i] == U' ' && running > 1) lastSpace = i;
        ++i;
      }
      size_t end = i;
      if (i < n && lastSpace != std::u32string::npos && lastSpace > start) end = lastSpace;
      lines.push_back(ToUtf8(paragraph, start, end));
      start = end;
      while (start < n && paragraph[start] == U' ') ++start;
    }
  };
  for (char32_t cp : Utf8ToCodePoints(unified)) {
    if (cp == U'\n') {
      wrapParagraph();
      paragraph.clear();
    } else if (cp == U'\t') {
      paragraph.push_back(U' ');
    } else if (cp >= 0x20) {
      paragraph.push_back(cp);
    }
  }
  wrapParagraph();
}

std::string TAppEscPosBuilder::PadRight(const std::string& text, int width, char fill) {
  const int w = DisplayWidth(text);
  return w >= width ? text : text + std::string(static_cast<size_t>(width - w), fill);
}

std::string TAppEscPosBuilder::PadLeft(const std::string& text, int width, char fill) {
  const int w = DisplayWidth(text);
  return w >= width ? text : std::string(static_cast<size_t>(width - w), fill) + text;
}

int TAppEscPosBuilder::LineWidth() const {
  int w = columns_ > 0 ? columns_ : kDefaultColumns;
  if (doubleWidth_) w /= 2;
  return std::max(w, 2);
}

int TAppEscPosBuilder::RasterWidthDots() const { return columns_ >= 1 && columns_ <= 35 ? 384 : 512; }

// ---- output ------------------------------------------------------------------

void TAppEscPosBuilder::Emit(std::initializer_list<uint8_t> bytes) { stream_.insert(stream_.end(), bytes); }

void TAppEscPosBuilder::EmitBytes(const TPrintBytes& bytes) {
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
}

void TAppEscPosBuilder::GetBytes(TPrintBytes& bytes) {
  if (raster_) FlushRaster();
  bytes = stream_;
}

TPrintBytes TAppEscPosBuilder::GetBytes() {
  TPrintBytes bytes;
  GetBytes(bytes);
  return bytes;
}

std::string TAppEscPosBuilder::GetPreviewText() {
  MovePendingToPreview();
  std::string out;
  for (const auto& line : preview_) out += line + "\r\n";
  return out;
}

void TAppEscPosBuilder::DrawerPulseBytes(TPrintBytes& bytes) { bytes = {0x1B, 0x70, 0x00, 0x19, 0xFA}; }

std::string TAppEscPosBuilder::Fold(const std::string& text) const { return FoldTextForCodePage(encoding_, text); }

void TAppEscPosBuilder::WriteCurrent(const std::string& text) {
  if (text.empty()) return;
  if (encoding_.FoldToCodePage) {
    const std::string folded = Fold(text);
    pending_ += folded;
    EmitBytes(EncodeTextForCodePage(encoding_, folded));
  } else {
    pending_ += text;
    EmitBytes(EncodeTextForCodePageNumber(949, text));
  }
}

void TAppEscPosBuilder::MovePendingToPreview() {
  if (pending_.empty()) return;
  std::string line = pending_;
  if (columns_ >= 1) {
    if (align_ == 1) {
      int width = DisplayWidth(line);
      if (doubleWidth_) width *= 2;
      const int pad = std::max((columns_ - width) / 2, 0);
      line = std::string(static_cast<size_t>(pad), ' ') + line;
    } else if (align_ == 2) {
      line = PadLeft(line, columns_);
    }
  }
  preview_.push_back(line);
  pending_.clear();
}

void TAppEscPosBuilder::AddRow(uint8_t kind, const std::string& text, const std::string& text2,
                               const std::string& text3, int count) {
  if (rowCount_ >= static_cast<int>(rows_.size())) rows_.resize(rows_.size() < 32 ? 32 : rows_.size() * 2);
  TRasterReceiptOp& op = rows_[static_cast<size_t>(rowCount_++)];
  op = TRasterReceiptOp{};
  op.Kind = kind;
  op.Bold = bold_;
  if (kind == rokText || kind == rokCode39) op.Align = static_cast<uint8_t>(align_);
  if (kind != rokItemRow) {
    op.DoubleWidth = doubleWidth_;
    op.DoubleHeight = doubleHeight_;
  }
  op.Text = text;
  op.Text2 = text2;
  op.Text3 = text3;
  op.Count = count;
}

void TAppEscPosBuilder::FlushRaster() {
  if (rowCount_ == 0) return;
  MovePendingToPreview();
  RenderRasterOps(rows_, rowCount_, &stream_, RasterWidthDots());
  rowCount_ = 0;
}

// ---- commands ----------------------------------------------------------------

void TAppEscPosBuilder::Initialize() {
  Emit({0x1B, 0x40});
  if (encoding_.EscPosTable >= 0) Emit({0x1B, 0x74, static_cast<uint8_t>(encoding_.EscPosTable)});
}

void TAppEscPosBuilder::SetAlign(int align) {
  align_ = align == 1 || align == 2 ? align : 0;
  Emit({0x1B, 0x61, static_cast<uint8_t>(align_)});
}

void TAppEscPosBuilder::SetBold(bool on) {
  bold_ = on;
  if (!raster_) Emit({0x1B, 0x45, static_cast<uint8_t>(on ? 1 : 0)});
}

void TAppEscPosBuilder::SetTextSize(bool doubleWidth, bool doubleHeight) {
  doubleWidth_ = doubleWidth;
  doubleHeight_ = doubleHeight;
  if (!raster_) Emit({0x1D, 0x21, static_cast<uint8_t>((doubleWidth ? 0x10 : 0) | (doubleHeight ? 0x01 : 0))});
}

void TAppEscPosBuilder::FeedLines(int count) {
  if (!raster_) {
    for (int i = 0; i < count; ++i) {
      if (!pending_.empty())
        MovePendingToPreview();
      else
        preview_.emplace_back();
      Emit({0x0A});
    }
    return;
  }
  if (!pending_.empty()) {
    AddRow(rokText, pending_);
    MovePendingToPreview();
    if (count > 1) {
      AddRow(rokFeed, {}, {}, {}, count - 1);
      preview_.insert(preview_.end(), static_cast<size_t>(count - 1), std::string());
    }
  } else if (count > 0) {
    AddRow(rokFeed, {}, {}, {}, count);
    preview_.insert(preview_.end(), static_cast<size_t>(count), std::string());
  }
}

void TAppEscPosBuilder::FeedAndCut() {
  if (raster_) FlushRaster();
  MovePendingToPreview();
  Emit({0x1B, 0x64, 0x04, 0x1B, 0x69});
}

// ---- text --------------------------------------------------------------------

void TAppEscPosBuilder::WriteLine(const std::string& text) {
  if (raster_) {
    MovePendingToPreview();
    AddRow(rokText, text);
    pending_ = text;
    MovePendingToPreview();
    return;
  }
  if (columns_ < 1) {
    WriteCurrent(text);
    FeedLines(1);
    return;
  }
  std::vector<std::string> lines;
  WrapText(Fold(text), LineWidth(), lines);
  for (const auto& line : lines) {
    WriteCurrent(line);
    FeedLines(1);
  }
}

void TAppEscPosBuilder::WriteLeftRight(const std::string& left, const std::string& right) {
  const int w = LineWidth();
  if (raster_) {
    const std::string l = TrimRightBlanks(left);
    const std::string r = TrimText(right);
    MovePendingToPreview();
    AddRow(rokTwoColumns, l, r);
    const int gap = std::max(w - DisplayWidth(l) - DisplayWidth(r), 1);
    preview_.push_back(l + std::string(static_cast<size_t>(gap), ' ') + r);
    return;
  }
  const std::string l = Fold(TrimRightBlanks(left));
  const std::string r = Fold(TrimText(right));
  const int gap = w - DisplayWidth(l) - DisplayWidth(r);
  if (gap >= 1 && !HasLineBreak(l) && !HasLineBreak(r)) {
    WriteLine(l + std::string(static_cast<size_t>(gap), ' ') + r);
    return;
  }
  if (!l.empty()) WriteLine(l);
  std::vector<std::string> pieces;
  WrapText(r, w, pieces);
  for (const auto& piece : pieces) {
    WriteCurrent(PadLeft(piece, w));
    FeedLines(1);
  }
}

void TAppEscPosBuilder::WriteItemRow(const std::string& name, const std::string& quantity, const std::string& amount,
                                     bool nameOnOwnLine) {
  if (raster_) {
    MovePendingToPreview();
    AddRow(rokItemRow, name, quantity, amount);
    preview_.push_back(name + "  " + quantity + "  " + amount);
    return;
  }
  const int w = LineWidth();
  const std::string n = Fold(name);
  const std::string q = Fold(quantity);
  const std::string a = Fold(amount);
  int qtyCol = w >= 42 ? 6 : std::max(w * 6 / 42, 3);
  int amountCol = w >= 42 ? 14 : std::max(w * 14 / 42, 6);
  qtyCol = std::max(qtyCol, DisplayWidth(q) + 1);
  amountCol = std::max(amountCol, DisplayWidth(a) + 1);
  const int nameCol = w - qtyCol - amountCol;
  if (!nameOnOwnLine && nameCol > 0 && DisplayWidth(n) <= nameCol && !HasLineBreak(n)) {
    WriteLine(PadRight(n, nameCol) + PadLeft(q, qtyCol) + PadLeft(a, amountCol));
    return;
  }
  WriteLine(n);
  if (nameCol < 0)
    WriteLeftRight(q, a);
  else
    WriteLine(PadLeft(q, w - amountCol) + PadLeft(a, amountCol));
}

void TAppEscPosBuilder::WriteSeparator(int width) {
  if (width < 1) width = LineWidth();
  const std::string dashes(static_cast<size_t>(width), '-');
  if (raster_) {
    MovePendingToPreview();
    AddRow(rokSeparator, {});
    preview_.push_back(dashes);
    return;
  }
  WriteLine(dashes);
}

void TAppEscPosBuilder::WriteBarcode(const std::string& data) {
  std::string clean;
  for (char c : UpperAscii(data))
    if (c != '\0' && std::string_view(kCode39Chars).find(c) != std::string_view::npos) clean.push_back(c);
  if (clean.empty()) return;
  if (clean.size() > kMaxBarcodeChars) clean.resize(kMaxBarcodeChars);
  MovePendingToPreview();
  // A symbol wider than the paper would be cut off and scan wrongly: print its data.
  if (!Code39FitsRaster(clean, RasterWidthDots())) {
    WriteLine(clean);
    return;
  }
  preview_.push_back("[BARCODE:" + clean + "]");
  if (raster_) {
    AddRow(rokCode39, clean);
    return;
  }
  Emit({0x1B, 0x61, static_cast<uint8_t>(align_)});
  TRasterReceiptOp op;
  op.Kind = rokCode39;
  op.Text = clean;
  RenderRasterOps({op}, 1, &stream_, RasterWidthDots());
}

void TAppEscPosBuilder::WriteQrCode(const std::string& text, int moduleSize) {
  moduleSize = std::clamp(moduleSize, 1, 16);
  // The text is UTF-8 already; an empty one holds no code.
  if (text.empty() || text.size() > kMaxQrBytes) return;
  if (raster_) FlushRaster();
  MovePendingToPreview();
  const size_t storeLen = text.size() + 3;
  Emit({0x1B, 0x61, static_cast<uint8_t>(align_)});
  Emit({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
  Emit({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, static_cast<uint8_t>(moduleSize)});
  Emit({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});
  Emit(
      {0x1D, 0x28, 0x6B, static_cast<uint8_t>(storeLen & 0xFF), static_cast<uint8_t>(storeLen >> 8), 0x31, 0x50, 0x30});
  stream_.insert(stream_.end(), text.begin(), text.end());
  Emit({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
  Emit({0x0A});
  preview_.push_back("[QR: " + text + "]");
}

}  // namespace varnel
