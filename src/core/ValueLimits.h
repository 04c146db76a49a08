#pragma once
// The bounds every value of the store meets, wherever it comes from: typed at
// a screen, read from a CSV package or sent by the back office. One set, so
// the three doors of the program accept the same things.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/DiscountTypes.h"

namespace varnel {

// The magnitude of any amount in minor units (prices, totals, payments).
inline constexpr int64_t kMaxAmountMinor = 1000000000000000;  // 10^15
// A price of the catalog in minor units: a menu's base price, an option
// item's price delta and an automatic discount's amount, whichever door it
// comes through (the editors, a CSV package, the back office's catalog).
// 32 bits, as the menu editor takes them; the lines of an order keep the
// wider bound above.
inline constexpr int64_t kMaxCatalogPriceMinor = 2147483647;
// Names of menus, categories, option groups and items, in the characters
// they show (a letter with its marks, a Hangul syllable, an emoji sequence):
// what a product card and a receipt line can show.
inline constexpr size_t kMaxCatalogNameChars = 80;
// Bytes a text counted in shown characters may take for each of them: room
// for a letter with its marks or a family emoji, never an unbounded text.
inline constexpr size_t kMaxBytesPerShownChar = 32;
// Identifiers and codes of records (local ids, server ids, catalog codes).
inline constexpr size_t kMaxRecordIdChars = 64;
// Free texts of a record (a note, an address, a reason, a message), in code points.
inline constexpr size_t kMaxRecordTextChars = 1000;
// A currency's minor unit, as real currencies have.
inline constexpr int kMaxCurrencyMinorUnit = 4;
// The largest whole percent a discount takes.
inline constexpr int64_t kMaxDiscountPercent = 100;
// Marks one letter of a name carries at most: a written language puts a few
// on a letter (Vietnamese two, pointed Hebrew or Arabic three); a stack of
// them is drawn over the lines around it.
inline constexpr size_t kMaxCombiningMarksPerLetter = 6;

// 1 to kMaxRecordIdChars visible ASCII characters, without quotes or
// backslashes.
bool IsPrintableRecordId(std::string_view id);

// Control characters (C0, DEL, C1) in UTF-8 text; tabs and line breaks count
// too unless allowed.
bool HasControlCharacters(std::string_view text, bool allowTabsAndLineBreaks = false);
// The text as a screen may show it: control characters (C0, DEL, C1) and
// the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) taken out, and so is a malformed UTF-8 sequence. With
// keepLineBreaks, tabs, CR, LF and the line and paragraph separators stay;
// without, each becomes a blank.
std::string PrintableDisplayText(std::string_view text, bool keepLineBreaks = false);
// Well-formed UTF-8 of at most maxChars shown characters and at most
// maxChars * kMaxBytesPerShownChar bytes.
bool IsWithinShownChars(std::string_view text, size_t maxChars);
// A catalog name a product card and a receipt line can show:
// IsShownText of at most kMaxCatalogNameChars shown characters. Judged as given;
// callers trim first and check for an empty name with their own text.
bool IsCatalogNameWithinLimits(std::string_view name);
// The text with what would not show as it is written as an escape: control
// characters (\n, \r, \t, \x1B), invisible and default-ignorable marks
// (\u202E, \U000E0041), noncharacters, and each byte of a malformed
// sequence (\xC3). The rest, a backslash included, stays as it is.
std::string EscapedHiddenText(std::string_view text);

// Text a receipt, a stored record and a message box take as it is:
// well-formed UTF-8 of at most maxChars code points, with no control
// character (tabs and line breaks only when allowed) and none of the
// invisible marks that reorder or hide what is shown (bidirectional
// embeddings, overrides and isolates, zero-width marks, line and paragraph
// separators, the byte order mark).
bool IsPrintableText(std::string_view text, size_t maxChars, bool allowTabsAndLineBreaks = false);
// Text a card or a line shows as it is (a name, a list of names), the one
// rule for a name wherever it enters: well-formed UTF-8 of at most maxChars
// code points; no control character, line or paragraph separator,
// noncharacter, private-use character, blank braille pattern or object
// replacement character; none of Unicode's default-ignorable code points
// (the soft hyphen, zero-width and bidirectional marks, the Hangul fillers,
// variation selectors, tags), except a joiner between two emoji, a
// variation selector after an emoji or a keycap's digit, and a flag's tag
// sequence; at most kMaxCombiningMarksPerLetter marks on one letter; and,
// unless the text is empty, at least one character that shows (not only
// spaces). Decomposed Hangul is taken.
bool IsShownText(std::string_view text, size_t maxChars);

// A discount a sale can hold, judged as given (never cut to fit): its value
// not below 0, a percent at most kMaxDiscountPercent, an amount at most base,
// what it is taken from. No discount (dkNone) takes nothing.
bool IsDiscountWithinBase(TDiscountKind kind, int64_t value, int64_t base);

}  // namespace varnel
