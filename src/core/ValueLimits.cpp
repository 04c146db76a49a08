#include "core/ValueLimits.h"

#include "core/StrUtils.h"

namespace varnel {

bool IsPrintableRecordId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRecordIdChars) return false;
  for (const char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b >= 127 || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

bool HasControlCharacters(std::string_view text, bool allowTabsAndLineBreaks) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 32) {
      if (allowTabsAndLineBreaks && (b == '\t' || b == '\r' || b == '\n')) continue;
      return true;
    }
    if (b == 127) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

namespace {

// C0, DEL and C1, as HasControlCharacters counts them.
bool IsControlCodePoint(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Marks that turn the text around them (embeddings, overrides, isolates,
// the directional marks).
bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Marks that change the order or visibility of the text around them: the
// directional ones, zero-width marks, line and paragraph separators, the
// invisible operators and the byte order mark.
bool IsInvisibleFormatMark(char32_t cp) {
  return IsBidiControl(cp) || (cp >= 0x200B && cp <= 0x200D) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
}

// Well-formed UTF-8 of at most maxChars code points with no control
// character and no invisible mark; tabs, line breaks and the zero-width
// joiner only where allowed.
bool IsTextWithin(std::string_view text, size_t maxChars, bool allowTabsAndLineBreaks, bool allowJoiner) {
  // A code point takes at most four bytes: a longer text is refused unread.
  if (text.size() / 4 > maxChars || !IsValidUtf8(text)) return false;
  const std::u32string points = Utf8ToCodePoints(text);
  if (points.size() > maxChars) return false;
  for (const char32_t cp : points) {
    if (allowTabsAndLineBreaks && (cp == U'\t' || cp == U'\r' || cp == U'\n')) continue;
    if (allowJoiner && cp == 0x200D) continue;
    if (IsControlCodePoint(cp) || IsInvisibleFormatMark(cp)) return false;
  }
  return true;
}

}  // namespace

bool IsPrintableText(std::string_view text, size_t maxChars, bool allowTabsAndLineBreaks) {
  return IsTextWithin(text, maxChars, allowTabsAndLineBreaks, false);
}

bool IsShownText(std::string_view text, size_t maxChars) { return IsTextWithin(text, maxChars, false, true); }

std::string PrintableDisplayText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : Utf8ToCodePoints(text)) {
    const bool lineBreak = c == '\t' || c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029;
    if (lineBreak) {
      // On one line a break reads as a blank.
      if (keepLineBreaks)
        AppendUtf8CodePoint(out, c);
      else
        out += ' ';
      continue;
    }
    // U+FFFD here stands for a malformed sequence of the text.
    if (IsControlCodePoint(c) || IsBidiControl(c) || c == 0xFFFD) continue;
    AppendUtf8CodePoint(out, c);
  }
  return out;
}

bool IsCatalogNameWithinLimits(std::string_view name) { return IsShownText(name, kMaxCatalogNameChars); }

bool IsDiscountWithinBase(TDiscountKind kind, int64_t value, int64_t base) {
  switch (kind) {
    case dkAmount:
      return value >= 0 && value <= base;
    case dkPercent:
      return value >= 0 && value <= kMaxDiscountPercent;
    default:
      return true;
  }
}

}  // namespace varnel
