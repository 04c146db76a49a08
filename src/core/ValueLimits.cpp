#include "core/ValueLimits.h"

#include <cstdio>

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

struct TRange {
  char32_t First;
  char32_t Last;
};

template <size_t N>
bool InRanges(const TRange (&ranges)[N], char32_t cp) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (cp < ranges[mid].First)
      hi = mid;
    else if (cp > ranges[mid].Last)
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

// Unicode's Default_Ignorable_Code_Point: what a renderer draws as nothing
// (soft hyphen, joiners and marks, the Hangul fillers, variation selectors,
// tags), sorted.
constexpr TRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Marks that sit on the letter before them (the combining blocks and the
// marks of the scripts a store writes its menu in), sorted. A script's marks
// missing here are only not counted.
constexpr TRange kCombiningMarks[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0816, 0x082D},   {0x0859, 0x085B},
    {0x0898, 0x089F},   {0x08CA, 0x08E1},   {0x08E3, 0x0903},   {0x093A, 0x093C},   {0x093E, 0x094F},
    {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F3E, 0x0F3F},   {0x0F71, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F8D, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102B, 0x103E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xFE20, 0xFE2F},   {0x1D165, 0x1D169},
    {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
};

// What emoji sequences are built from (the pictographic blocks, the arrows,
// marks and symbols that take an emoji presentation, regional indicators
// and skin tones), sorted.
constexpr TRange kEmoji[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x21AA},   {0x231A, 0x23FF}, {0x24C2, 0x24C2}, {0x25AA, 0x25FE},
    {0x2600, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1FAFF},
};

constexpr TRange kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool IsNoncharacter(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

bool IsPrivateUse(char32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

bool IsKeycapBase(char32_t cp) { return (cp >= '0' && cp <= '9') || cp == '#' || cp == '*'; }

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kCancelTag = 0xE007F;
constexpr char32_t kBlackFlag = 0x1F3F4;

// Well-formed UTF-8 of at most maxChars code points with no control
// character and no invisible mark; tabs and line breaks only where allowed.
bool IsPrintableWithin(std::string_view text, size_t maxChars, bool allowTabsAndLineBreaks) {
  // A code point takes at most four bytes: a longer text is refused unread.
  if (text.size() / 4 > maxChars || !IsValidUtf8(text)) return false;
  const std::u32string points = Utf8ToCodePoints(text);
  if (points.size() > maxChars) return false;
  for (const char32_t cp : points) {
    if (allowTabsAndLineBreaks && (cp == U'\t' || cp == U'\r' || cp == U'\n')) continue;
    if (IsControlCodePoint(cp) || IsInvisibleFormatMark(cp)) return false;
  }
  return true;
}

// The rule for a name: nothing that draws nothing or stands for nothing
// (default-ignorable code points, noncharacters, private use, the blank
// braille pattern, the object replacement character, separators), except a
// joiner, a selector or a tag inside an emoji sequence; a bounded number of
// marks on one letter; and, unless empty, one character that shows.
bool IsShownWithin(std::string_view text, size_t maxChars) {
  if (!IsWithinShownChars(text, maxChars)) return false;
  const std::u32string points = Utf8ToCodePoints(text);
  enum class TLast { None, Emoji, Keycap, Other } last = TLast::None;
  bool selectorTaken = false;  // a selector ends its character
  bool inTags = false;         // a flag's tag sequence, until its cancel tag
  size_t marks = 0;
  bool visible = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t cp = points[i];
    if (IsControlCodePoint(cp) || IsNoncharacter(cp) || IsPrivateUse(cp) || cp == 0x2028 || cp == 0x2029 ||
        (cp >= 0xFFF9 && cp <= 0xFFFC) || cp == 0x2800)
      return false;
    if (inTags) {
      if (cp == kCancelTag) {
        inTags = false;
        continue;
      }
      if (cp >= 0xE0020 && cp <= 0xE007E) continue;
      return false;  // a tag sequence must end with its cancel tag
    }
    if (InRanges(kDefaultIgnorable, cp)) {
      if ((cp == 0xFE0E || cp == 0xFE0F) && (last == TLast::Emoji || last == TLast::Keycap) && !selectorTaken &&
          marks == 0) {
        selectorTaken = true;
        continue;
      }
      if (cp == kZeroWidthJoiner && last == TLast::Emoji && i + 1 < points.size() && InRanges(kEmoji, points[i + 1])) {
        last = TLast::None;
        continue;
      }
      if (cp >= 0xE0020 && cp <= 0xE007E && i > 0 && points[i - 1] == kBlackFlag) {
        inTags = true;
        continue;
      }
      return false;
    }
    if (InRanges(kCombiningMarks, cp)) {
      // A keycap's enclosing mark follows its selector.
      if (++marks > kMaxCombiningMarksPerLetter) return false;
      continue;
    }
    marks = 0;
    selectorTaken = false;
    if (InRanges(kWhiteSpace, cp)) {
      last = TLast::Other;
      continue;
    }
    visible = true;
    // A skin tone belongs to the emoji before it and keeps it one.
    if (cp >= 0x1F3FB && cp <= 0x1F3FF && last == TLast::Emoji) continue;
    last = InRanges(kEmoji, cp) ? TLast::Emoji : IsKeycapBase(cp) ? TLast::Keycap : TLast::Other;
  }
  return !inTags && (points.empty() || visible);
}

}  // namespace

bool IsPrintableText(std::string_view text, size_t maxChars, bool allowTabsAndLineBreaks) {
  return IsPrintableWithin(text, maxChars, allowTabsAndLineBreaks);
}

bool IsShownText(std::string_view text, size_t maxChars) { return IsShownWithin(text, maxChars); }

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

std::string EscapedHiddenText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 >= 0x20 && b0 < 0x7F) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t length = 1;
    if (!DecodeUtf8CodePoint(text, i, cp, length)) {
      for (size_t k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      i += length;
      continue;
    }
    const bool hidden = IsControlCodePoint(cp) || IsInvisibleFormatMark(cp) || InRanges(kDefaultIgnorable, cp) ||
                        IsNoncharacter(cp);
    if (!hidden) {
      out.append(text.substr(i, length));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x80) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    }
    i += length;
  }
  return out;
}

bool IsWithinShownChars(std::string_view text, size_t maxChars) {
  // Bounded before it is read character by character.
  if ((text.size() + kMaxBytesPerShownChar - 1) / kMaxBytesPerShownChar > maxChars || !IsValidUtf8(text))
    return false;
  return Utf8ShownCharCount(text) <= maxChars;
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
