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

bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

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
    if (c < 32 || (c >= 127 && c <= 159) || IsBidiControl(c) || c == 0xFFFD) continue;
    AppendUtf8CodePoint(out, c);
  }
  return out;
}

bool IsCatalogNameWithinLimits(std::string_view name) {
  return Utf8CodePointCount(name) <= kMaxCatalogNameChars && !HasControlCharacters(name);
}

}  // namespace varnel
