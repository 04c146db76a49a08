/*
 * Text helpers for trimming, ASCII case, splitting, strict number parsing and UTF-8. Case handling
 * touches only the letters A to Z, so multi-byte characters pass through unchanged. Lengths and
 * cuts in UTF-8 come in three measures: bytes, code points, and characters as shown, for which ICU
 * finds the boundaries. Functions returning a string_view point into the caller's text, which must
 * outlive the result. Decoding rests on one strict routine, DecodeUtf8At, which the conversion and
 * the validity check share.
 */
#include "core/StrUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace varnel {

// Strips all bytes up to 32, so tabs, line breaks and other control characters go too. The
// unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and be
// trimmed away.
std::string TrimText(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

// Uses the same limit as TrimText, so it is true exactly when trimming would leave nothing, empty
// text included.
bool IsBlank(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Folding A to Z never changes the length, so different sizes settle the answer at once. Letters
// outside ASCII must match byte for byte: "É" and "é" differ.
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool ContainsText(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// CR, LF and CR LF each end one line. "a\r\n\r\nb" gives "a", "" and "b". A break at the very end
// adds no empty line, so "a\n" gives one line and empty text gives none.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    any = true;
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      any = false;
    } else {
      cur.push_back(c);
    }
  }
  if (any) lines.push_back(cur);
  return lines;
}

// Keeps empty parts, unlike SplitLines at the end of the text: "a,,b," gives "a", "", "b" and "".
// Empty text gives one empty part, so the result is never empty.
std::vector<std::string> SplitString(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

// The whole text must be a decimal number that fits 64 bits. Blanks are not skipped, so callers
// trim first.
std::optional<int64_t> TryStrToInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  // from_chars takes a minus sign but no plus sign, so the plus is stepped over here. "+5" gives
  // 5, and "+" alone is refused below.
  if (s[0] == '+') i = 1;
  int64_t v = 0;
  auto first = s.data() + i, last = s.data() + s.size();
  if (first == last) return std::nullopt;
  auto res = std::from_chars(first, last, v);
  // The pointer test refuses trailing text: "12a" parses as 12 but stops before the end.
  if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
  return v;
}

// Parses in 64 bits first, so 3000000000 is refused instead of wrapping into a negative int.
std::optional<int> TryStrToInt(std::string_view s) {
  auto v = TryStrToInt64(s);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*v);
}

// Takes digits only, no sign. On failure value keeps what it had. There is no overflow test, so
// maxDigits has to be 18 or less: any 18 digits fit into int64_t, but 19 nines do not.
bool TryParseDigits(std::string_view text, size_t maxDigits, int64_t& value) {
  if (text.empty() || text.size() > maxDigits) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty search text matches at every position, and the loop would never end.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues after the inserted text, so replacing "a" with "aa" does not find its own output
    // again.
    pos += to.size();
  }
  return s;
}

namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Counts the bytes that start a code point, without checking validity. An "e" with a separate
// combining accent counts as 2 here but as 1 in Utf8ShownCharCount.
size_t Utf8CodePointCount(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::string_view Utf8FirstCodePoints(std::string_view s, size_t maxPoints) {
  size_t points = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuation(s[i])) {
      // Stops at the start byte of the first code point too many, so the last one kept is
      // complete.
      if (points == maxPoints) return s.substr(0, i);
      ++points;
    }
  }
  return s;
}

namespace {

// One character break iterator a thread: opening one loads its rules.
struct TCharBreakIterator {
  UBreakIterator* It = nullptr;
  TCharBreakIterator() {
    UErrorCode status = U_ZERO_ERROR;
    It = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // A null iterator is not an error for callers: ShownCharsEnd then falls back to counting code
    // points.
    if (U_FAILURE(status)) It = nullptr;
  }
  ~TCharBreakIterator() {
    if (It) ubrk_close(It);
  }
};

// The byte offset after the first maxChars characters of s (s.size() when it
// has no more), and how many characters that took.
size_t ShownCharsEnd(std::string_view s, size_t maxChars, size_t& taken) {
  taken = 0;
  if (s.empty() || maxChars == 0) return 0;
  thread_local TCharBreakIterator breaks;
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  if (breaks.It && U_SUCCESS(status)) ubrk_setUText(breaks.It, text, &status);
  if (!breaks.It || U_FAILURE(status)) {
    utext_close(text);
    // Without the rules a code point counts as one character.
    const std::string_view head = Utf8FirstCodePoints(s, maxChars);
    taken = Utf8CodePointCount(head);
    return head.size();
  }
  size_t end = 0;
  // Boundaries in a UTF-8 text come back as byte offsets, so they can be used for cutting
  // directly. For "e", a two-byte combining accent and "x" with maxChars 1, the first boundary is
  // 3, and the accent stays with its letter.
  for (int32_t next = ubrk_next(breaks.It); next != UBRK_DONE && taken < maxChars; next = ubrk_next(breaks.It)) {
    end = static_cast<size_t>(next);
    ++taken;
  }
  // The iterator reads the text in place: let go of it before the text goes.
  ubrk_setText(breaks.It, nullptr, 0, &status);
  utext_close(text);
  return end;
}

}  // namespace

size_t Utf8ShownCharCount(std::string_view s) {
  size_t taken = 0;
  // With no effective limit the walk runs to the end of the text, and taken is the full count.
  ShownCharsEnd(s, std::numeric_limits<size_t>::max(), taken);
  return taken;
}

std::string_view Utf8FirstShownChars(std::string_view s, size_t maxChars) {
  size_t taken = 0;
  return s.substr(0, ShownCharsEnd(s, maxChars, taken));
}

// Walks backward and counts start bytes, so the view always begins at one unless the text runs out
// first. The last code point of "aé" is the final two bytes.
std::string_view Utf8LastCodePoints(std::string_view s, size_t maxPoints) {
  size_t pos = s.size();
  size_t taken = 0;
  while (pos > 0 && taken < maxPoints) {
    --pos;
    if (!IsContinuation(s[pos])) ++taken;
  }
  return s.substr(pos);
}

// If the byte at the cut is a continuation byte, the cut would split a character, so it moves back
// to that character's start. "aé" has 3 bytes; with maxBytes 2 the result is "a".
std::string_view Utf8CutToBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t cut = maxBytes;
  while (cut > 0 && IsContinuation(s[cut])) --cut;
  return s.substr(0, cut);
}

void AppendUtf8CodePoint(std::string& out, uint32_t cp) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form, so the replacement character is
  // written instead.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 shows the split: the upper bits give 0xC0 | 3 = 0xC3, the lower six give 0x80 | 0x29
    // = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// One code point at s[i]: its value and length, or false with the length to
// skip for a malformed or overlong sequence, a surrogate or a value above
// U+10FFFF.
bool DecodeUtf8At(std::string_view s, size_t i, uint32_t& cp, size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = 0;
  // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80, and is refused.
  uint32_t minimum = 0;
  if (b0 < 0x80) {
    cp = b0, length = 1;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    length = 1;
    return false;
  }
  size_t j = i + 1;
  for (; j <= i + extra; ++j) {
    // Stops before a byte that does not belong to the sequence, so it is decoded on its own next.
    // For E2 82 41 the length to skip is 2, and the "A" survives.
    if (j >= s.size() || !IsContinuation(s[j])) break;
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  length = std::max(j, i + 1) - i;
  return j == i + extra + 1 && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

// Each malformed sequence becomes one U+FFFD, and decoding goes on after it. The length is at
// least 1 even on failure, so the loop always advances.
std::u32string Utf8ToCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t length = 1;
    out.push_back(DecodeUtf8At(s, i, cp, length) ? cp : 0xFFFD);
    i += length;
  }
  return out;
}

// The caller must keep at below s.size(), because the first byte is read without a check. On
// false, length still tells how far to skip, but codePoint may hold a partial value.
bool DecodeUtf8CodePoint(std::string_view s, size_t at, uint32_t& codePoint, size_t& length) {
  return DecodeUtf8At(s, at, codePoint, length);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t length = 1;
    if (!DecodeUtf8At(s, i, cp, length)) return false;
    i += length;
  }
  return true;
}

}  // namespace varnel
