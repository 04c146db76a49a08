#pragma once
// Small text helpers shared by the core. Texts are UTF-8; the ASCII-only
// operations leave other bytes alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Removes characters with codes up to 32 from both ends.
std::string TrimText(std::string_view s);
// Nothing but characters with codes up to 32.
bool IsBlank(std::string_view s);
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool ContainsText(std::string_view s, std::string_view part);
// Splits at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);
std::vector<std::string> SplitString(std::string_view text, char sep);
// Whole-text decimal conversion with an optional sign; nothing on failure.
std::optional<int64_t> TryStrToInt64(std::string_view s);
std::optional<int> TryStrToInt(std::string_view s);
// A number typed digit by digit: digits only, at most maxDigits of them (no
// sign, blank or separator); value is left alone on failure.
bool TryParseDigits(std::string_view text, size_t maxDigits, int64_t& value);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

// UTF-8 by code points: counting, and cutting that never splits a sequence.
size_t Utf8CodePointCount(std::string_view s);
std::string_view Utf8FirstCodePoints(std::string_view s, size_t maxPoints);
std::string_view Utf8LastCodePoints(std::string_view s, size_t maxPoints);
// UTF-8 by the characters a reader sees (extended grapheme clusters: a
// letter with its marks, a decomposed Hangul syllable, an emoji sequence).
size_t Utf8ShownCharCount(std::string_view s);
std::string_view Utf8FirstShownChars(std::string_view s, size_t maxChars);
// The longest start of s of at most maxBytes bytes that ends on a code point.
std::string_view Utf8CutToBytes(std::string_view s, size_t maxBytes);
void AppendUtf8CodePoint(std::string& out, uint32_t codePoint);
// The code points of a UTF-8 text; a malformed or overlong sequence, an
// encoded surrogate and a value above U+10FFFF each give one U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view s);
// Every sequence well formed, in the sense above.
bool IsValidUtf8(std::string_view s);
// The code point at s[at] and its length in bytes; false, with the bytes to
// skip, for a sequence Utf8ToCodePoints reads as U+FFFD.
bool DecodeUtf8CodePoint(std::string_view s, size_t at, uint32_t& codePoint, size_t& length);

}  // namespace varnel
