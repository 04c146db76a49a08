// Outside JSON: bounded before it is built, members read by kind and range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {
namespace {

TEST(JsonInput, DeepOrLargeTextIsRefusedBeforeItIsBuilt) {
  // The brackets balance, so depth is the reason for the refusal and not bad syntax. No limits are
  // passed, so this also pins the default depth of 64.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::string error;
  nlohmann::json out;
  EXPECT_FALSE(TryParseJsonInput(deep, out, error));
  EXPECT_NE(error.find("nesting deeper than 64"), std::string::npos) << error;
  EXPECT_TRUE(out.is_null());

  // Brackets inside strings, escaped quotes included, are not nesting.
  const std::string quoted = R"({"a":"[[[[\"[[[[","b":[1,[2]]})";
  // The object is level 1, the array under b level 2 and the [2] inside it level 3. The depth
  // limit is inclusive: 3 accepts this text and 2 refuses it, with 1024 as the size limit in both
  // calls.
  EXPECT_EQ(JsonNestingDepth(quoted), 3);
  EXPECT_TRUE(TryParseJsonInput(quoted, out, error, {1024, 3})) << error;
  EXPECT_FALSE(TryParseJsonInput(quoted, out, error, {1024, 2}));

  EXPECT_FALSE(TryParseJsonInput(std::string(100, ' ') + "{}" + std::string(10, 'x'), out, error, {50, 64}));
  EXPECT_THROW(ParseJsonInput(std::string(2000, ' ') + "[1]" , {1000, 64}), EJsonInput) << "blanks count towards the size";
  // A leading UTF-8 byte order mark and blanks around the value are accepted.
  EXPECT_NO_THROW(ParseJsonInput("\xEF\xBB\xBF {\"ok\":true} \n"));
  EXPECT_THROW(ParseJsonInput("{\"ok\":"), EJsonInput);
  // Empty text is an error, not a null value.
  EXPECT_THROW(ParseOrderedJsonInput(""), EJsonInput);
}

// A number is accepted by its value, not by how it is written: 7.0 reads as 7, while 5000.9 is
// refused instead of being cut to 5000. 18446744073709551615 is 2^64 - 1, which a plain cast to
// int64_t would turn into -1, a value inside the range. 99999999999999999999 exceeds even
// uint64_t, so the parser holds it as a floating-point number.
TEST(JsonInput, WholeNumbersAreReadOnlyWhenTheyFit) {
  struct Case {
    const char* body;
    bool ok;
    // Compared only when ok is true; the refused rows just leave it at 0.
    int64_t value;
  } cases[] = {
      {R"({"n":5000})", true, 5000},
      {R"({"n":-5000})", true, -5000},
      {R"({"n":7.0})", true, 7},
      {R"({"n":5000.9})", false, 0},
      {R"({"n":"7"})", false, 0},
      {R"({"n":true})", false, 0},
      {R"({"n":[7]})", false, 0},
      {R"({"n":18446744073709551615})", false, 0},
      {R"({"n":99999999999999999999})", false, 0},
      {R"({"n":1e300})", false, 0},
      {R"({"n":9223372036854775807})", false, 0},  // beyond the max given below
      {R"({})", false, 0},
  };
  for (const auto& c : cases) {
    const nlohmann::json obj = ParseJsonInput(c.body);
    // 42 lies inside the range but is no row's expected value, so a write made during a refusal
    // would show.
    int64_t out = 42;
    std::string error;
    const bool ok = ReadJsonInt64(obj, "n", -1000000, 1000000, out, error);
    EXPECT_EQ(ok, c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(out, c.value) << c.body;
    } else {
      EXPECT_EQ(out, 42) << c.body << ": a refusal leaves the value alone";
      EXPECT_NE(error.find("\"n\""), std::string::npos) << error;
    }
  }
  int64_t big = 0;
  std::string error;
  // The bounds are inclusive, and the largest int64_t must come back exactly. A detour through
  // double would lose it, since the nearest double is 2^63.
  EXPECT_TRUE(ReadJsonInt64(ParseJsonInput(R"({"n":9223372036854775807})"), "n",
                            std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), big, error));
  EXPECT_EQ(big, std::numeric_limits<int64_t>::max());
  int small = 3;
  // 4294967301 is 2^32 + 5. Narrowing to a 32-bit int before the range check would leave 5, which
  // lies in 0 to 1000000, so the check has to come before the narrowing.
  EXPECT_FALSE(ReadJsonInt(ParseJsonInput(R"({"n":4294967301})"), "n", 0, 1000000, small, error));
  EXPECT_EQ(small, 3);
  EXPECT_TRUE(ReadJsonInt(ParseJsonInput(R"({"n":null})"), "n", 0, 10, small, error, TJsonNeed::Optional));
  EXPECT_EQ(small, 3) << "an optional null keeps the default";
}

// Formats whose members of another kind keep a default still refuse a
// number out of range: the default is never what a bad number turns into.
TEST(JsonInput, ANumberIsCheckedEvenWhereOtherKindsKeepTheirDefault) {
  // A row with ok true and value 42 is one where the member was passed over and the default
  // stands, so a true result does not tell the caller that a number was read. The rows with ok
  // false hold numbers that are negative, above 100, fractional or beyond 64 bits.
  const struct {
    const char* body;
    bool ok;
    int64_t value;
  } cases[] = {
      {R"({"n":7})", true, 7},        {R"({"n":"7"})", true, 42},   {R"({"n":[7]})", true, 42},
      {R"({"n":null})", true, 42},    {R"({})", true, 42},          {R"({"n":-1})", false, 42},
      {R"({"n":101})", false, 42},    {R"({"n":2.5})", false, 42},  {R"({"n":18446744073709551616})", false, 42},
  };
  for (const auto& c : cases) {
    int64_t out = 42;
    std::string error;
    EXPECT_EQ(ReadJsonInt64IfNumber(ParseJsonInput(c.body), "n", 0, 100, out, error), c.ok) << c.body;
    EXPECT_EQ(out, c.value) << c.body;
    if (!c.ok) {
      EXPECT_NE(error.find("\"n\""), std::string::npos) << error;
    }
  }
}

TEST(JsonInput, TextIsBoundedAndPrintableWhereAsked) {
  const nlohmann::json obj = {{"name", "라떼"}, {"id", "a\"b\x01"}, {"long", std::string(300, 'x')}, {"n", 3}};
  std::string out, error;
  // The name is two characters but six UTF-8 bytes, so a limit of 2 passes only if characters are
  // counted. With a limit of 1 the text is refused, not cut.
  EXPECT_TRUE(ReadJsonString(obj, "name", 2, out, error));
  EXPECT_EQ(out, "라떼");
  EXPECT_FALSE(ReadJsonString(obj, "name", 1, out, error));
  EXPECT_FALSE(ReadJsonString(obj, "long", 200, out, error));
  // The same id passes here and fails below once the last argument asks for printable text, so
  // control characters get through unless the caller asks.
  EXPECT_TRUE(ReadJsonString(obj, "id", 40, out, error));
  EXPECT_FALSE(ReadJsonString(obj, "id", 40, out, error, TJsonNeed::Required, true));
  EXPECT_NE(error.find("control character"), std::string::npos);
  EXPECT_FALSE(ReadJsonString(obj, "n", 40, out, error));
  // An absent member is an error by default; TJsonNeed::Optional turns it into a success.
  EXPECT_FALSE(ReadJsonString(obj, "absent", 40, out, error));
  EXPECT_TRUE(ReadJsonString(obj, "absent", 40, out, error, TJsonNeed::Optional));
  bool flag = false;
  // A number is not converted to a truth value.
  EXPECT_FALSE(ReadJsonBool(obj, "n", flag, error));
}

TEST(JsonInput, DescriptionsNeverSerialiseNestedValues) {
  nlohmann::json deep = nlohmann::json::array();
  nlohmann::json* at = &deep;
  // Nests 100000 arrays in a loop. A description that serialised the value would recurse once per
  // level and could run out of stack, so only the element count of the outermost array is
  // reported, which is 1.
  for (int i = 0; i < 100000; ++i) {
    (*at).push_back(nlohmann::json::array());
    // The pointer stays valid because nothing more is pushed into an outer array once the walk has
    // moved inside it; a later push there could move its elements.
    at = &(*at)[0];
  }
  EXPECT_EQ(DescribeJsonValue(deep), "an array of 1 values");
  EXPECT_EQ(DescribeJsonValue(nlohmann::json{{"a", 1}}), "an object of 1 members");
  // The bound applies to the text taken from the value and the dots come on top, so a bound of 4
  // gives 7 characters.
  EXPECT_EQ(DescribeJsonValue(std::string(10, 'y'), 4), "yyyy...");
  EXPECT_EQ(DescribeJsonValue(12), "12");
}

TEST(ValueLimits, RecordIdsArePrintableAndBounded) {
  EXPECT_TRUE(IsPrintableRecordId("3f2a9c1e-0b7d-4e8a-9f00-1c2d3e4f5a6b"));
  EXPECT_TRUE(IsPrintableRecordId("MENU_001"));
  // The refused forms are an empty id, one of 65 characters, a blank, a control character, a
  // double or single quote, a backslash, and letters outside ASCII.
  for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a\x01b"),
                                std::string("a\"b"), std::string("a'b"), std::string("a\\b"), std::string("라떼")})
    EXPECT_FALSE(IsPrintableRecordId(bad)) << bad;
}

TEST(ValueLimits, CatalogNamesFitACardAndAReceiptLine) {
  std::string korean80;
  // Eighty characters of three bytes each, 240 bytes in all. The row with this name passes, so the
  // limit cannot be 80 bytes.
  for (int i = 0; i < 80; ++i) korean80 += "가";
  // A literal is split where a hex digit follows a \x escape, because the escape would take that
  // digit as well: \xAE directly before "eettaL" would swallow both e's. The row with a NUL passes
  // its length, or the string would end at the NUL.
  struct {
    std::string Name;
    bool Fits;
  } cases[] = {
      {"Americano", true},
      {korean80, true},
      {korean80 + "가", false},
      {std::string(81, 'a'), false},
      {std::string("a\0b", 3), false},
      {"a\x01", false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7F", false},
      {"a\xC2\x85", false},  // NEL, a C1 control
      {"caf\xC3\xA9", true},
      {"\xC2\xA0nbsp", true},
      // Invisible marks that turn or hide what a card shows.
      {"Latte\xE2\x80\xAE" "eettaL", false},  // U+202E
      {"\xE2\x81\xA6Soup\xE2\x81\xA9", false},  // U+2066, U+2069
      {"Te\xE2\x80\x8B" "a", false},           // U+200B
      {"\xEF\xBB\xBFTea", false},             // U+FEFF
      {"Tea\xE2\x80\x8E", false},             // U+200E
      {"Two\xE2\x80\xA8lines", false},         // U+2028
      {"Tea\xE2\x81\xA0", false},             // U+2060
      // A joiner holds an emoji sequence together: a cook, woman and frying pan.
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3 Special", true},
      {"bad \xC3( byte", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCatalogNameWithinLimits(c.Name), c.Fits) << c.Name;
  // A list of names is judged the same way against its own bound.
  EXPECT_TRUE(IsShownText("2 \xC3\x97 Latte, 1 \xC3\x97 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3", 40));
  // This is nine characters against a bound of 8, so length alone refuses it.
  EXPECT_FALSE(IsShownText("2 \xC3\x97 Latte", 8));
  EXPECT_FALSE(IsShownText("Latte\xE2\x80\xAE", 40));
  EXPECT_FALSE(IsPrintableText("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3", 40)) << "printable text takes no joiner";
  // The second argument exempts carriage return, line feed and tab. A NUL still counts as a
  // control character with it set, as the last check shows.
  EXPECT_FALSE(HasControlCharacters("line one\r\nline\ttwo", true));
  EXPECT_TRUE(HasControlCharacters("line one\r\nline two", false));
  EXPECT_TRUE(HasControlCharacters(std::string("a\0", 2), true));
}

// One rule for a name wherever it enters: nothing that draws nothing or
// stands for nothing, no stack of marks, and something that shows.
TEST(ValueLimits, NamesThatShowBlankOrLikeAnotherAreRefused) {
  // The strings with 79 marks have 80 code points, which is within the name limit, so their
  // refusal comes from the marks and not from length. marks6 and marks7 sit on either side of the
  // limit for a stack: six marks on one letter pass, seven do not.
  std::string acutes79 = "e", selectors79 = "e", marks6 = "e", marks7 = "e";
  for (int i = 0; i < 79; ++i) acutes79 += "\u0301", selectors79 += "\uFE0F";
  for (int i = 0; i < 6; ++i) marks6 += "\u0301";
  marks7 = marks6 + "\u0301";
  const struct {
    const char* name;
    std::string text;
    bool shown;
  } cases[] = {
      {"a soft hyphen", "Cof\u00ADfee", false},
      {"the Hangul filler", "\u3164", false},
      {"the Hangul filler in a name", "Tea\u3164", false},
      {"the choseong and jungseong fillers", "\u115F\u1160", false},
      {"the halfwidth Hangul filler", "\uFFA0", false},
      {"a combining grapheme joiner", "Te\u034Fa", false},
      {"a Mongolian vowel separator", "Tea\u180E", false},
      {"a tag character", "Tea\U000E0041", false},
      {"a lone cancel tag", "Tea\U000E007F", false},
      {"the blank braille pattern", "\u2800", false},
      {"the blank braille pattern in a name", "Tea\u2800", false},
      {"the object replacement character", "Tea\uFFFC", false},
      {"a private-use character", "Tea\uE000", false},
      {"a private-use character of plane 15", "Tea\U000F0001", false},
      {"the noncharacter U+FFFF", "Tea\uFFFF", false},
      {"the noncharacter U+FDD0", "\uFDD0Tea", false},
      {"an ideographic space alone", "\u3000", false},
      {"no-break spaces alone", "\u00A0\u00A0", false},
      {"79 variation selectors on one letter", selectors79, false},
      {"79 combining acutes on one letter", acutes79, false},
      {"seven marks on one letter", marks7, false},
      {"only marks", "\u0301\u0301", false},
      {"a joiner between letters", "a\u200Db", false},
      {"a joiner at the end of an emoji", "\U0001F469\u200D", false},
      {"a selector after a letter", "Tea\uFE0F", false},
      {"two selectors on an emoji", "\u2615\uFE0F\uFE0F", false},
      {"an ideographic variation selector", "\u845B\U000E0100", false},
      {"a flag's tags without their cancel tag", "\U0001F3F4\U000E0067\U000E0062", false},
      {"a word joiner", "Te\u2060a", false},
      {"an interlinear annotation mark", "Tea\uFFF9", false},
      // What real names hold.
      {"Coffee", "Coffee", true},
      {"decomposed Hangul", "\u1100\u1161\u11A8 \u1109\u1165\u11AB", true},
      {"precomposed Hangul", "아이스 아메리카노", true},
      {"Arabic with its vowel marks", "\u0642\u064E\u0647\u0652\u0648\u064E\u0629", true},
      {"Arabic with shadda and a vowel", "\u0628\u0651\u064E", true},
      {"Vietnamese decomposed, two marks on a letter", "Ca\u0300 phe\u0323\u0302", true},
      {"six marks on one letter", marks6, true},
      {"Japanese with a combining voiced mark", "\u304B\u3099\u3063\u3053\u3046", true},
      {"an ideographic space inside", "Iced\u3000Latte", true},
      {"a cook: woman, joiner, frying pan", "\U0001F469\u200D\U0001F373 Special", true},
      {"a family of four", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", true},
      {"a hot beverage with its emoji selector", "\u2615\uFE0F Latte", true},
      {"a red heart with its selector", "\u2764\uFE0F", true},
      {"a keycap", "1\uFE0F\u20E3 Set", true},
      {"a rainbow flag: selector, joiner", "\U0001F3F3\uFE0F\u200D\U0001F308", true},
      {"a waving hand with a skin tone", "\U0001F44B\U0001F3FD", true},
      {"a technologist with a skin tone", "\U0001F9D1\U0001F3FD\u200D\U0001F4BB", true},
      {"a flag of two regional indicators", "\U0001F1F0\U0001F1F7", true},
      {"the flag of England", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", true},
      {"a text selector on a symbol", "\u2615\uFE0E", true},
      {"empty, for the caller to judge", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 200 is far above the 80 code points of the longest row, so length never decides here.
    EXPECT_EQ(IsShownText(c.text, 200), c.shown);
    // An empty name passes this check too, so a caller that requires a name has to test for empty
    // itself.
    EXPECT_EQ(IsCatalogNameWithinLimits(c.text), c.shown && Utf8CodePointCount(c.text) <= kMaxCatalogNameChars);
  }
}

// Staff are told "80 characters": what a name shows is counted (a letter
// with its marks, a syllable, an emoji sequence), within a byte bound.
TEST(ValueLimits, ANameIsCountedInTheCharactersItShows) {
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  std::string chain20 = "\U0001F600";
  // Twenty emoji and nineteen joiners take 137 bytes but show as one character. Twenty such chains
  // make 2740 bytes and are refused, while 80 families of 25 bytes, 2000 in all, still fit, so the
  // byte bound lies between the two.
  for (int i = 1; i < 20; ++i) chain20 += "\u200D\U0001F600";
  // The first row has 17 accented letters of two code points each and 51 plain letters: 34 + 51 =
  // 85 code points, but 17 + 51 = 68 characters. A limit that counted code points would refuse it.
  const struct {
    const char* name;
    std::string text;
    size_t shown;
    // Kept apart from shown because a name with few characters can still exceed the byte bound.
    bool fits;
  } cases[] = {
      {"a decomposed Vietnamese name of 68 characters, 85 code points",
       times("a\u0300", 17) + times("pho", 17), 68, true},
      {"80 letters with an accent each", times("e\u0301", 80), 80, true},
      {"81 letters with an accent each", times("e\u0301", 81), 81, false},
      {"41 decomposed Hangul syllables", times("\u1100\u1161\u11A8", 41), 41, true},
      {"17 family emoji", times(family, 17), 17, true},
      {"80 family emoji", times(family, 80), 80, true},
      {"81 family emoji", times(family, 81), 81, false},
      {"80 Latin letters", std::string(80, 'a'), 80, true},
      {"81 Latin letters", std::string(81, 'a'), 81, false},
      {"80 precomposed Hangul syllables", times("\uAC00", 80), 80, true},
      // Twenty characters, but more bytes than eighty may take.
      {"20 chains of 20 joined emoji", times(chain20, 20), 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ShownCharCount(c.text), c.shown);
    EXPECT_EQ(IsCatalogNameWithinLimits(c.text), c.fits);
    // The general check, the catalog check and the JSON reader below are held to the same column;
    // if one drifted, a name accepted on one path would be refused on another.
    EXPECT_EQ(IsWithinShownChars(c.text, kMaxCatalogNameChars), c.fits);
    // The same count wherever a name comes from the back office.
    nlohmann::json o = {{"name", c.text}};
    std::string out, error;
    EXPECT_EQ(ReadJsonShownText(o, "name", kMaxCatalogNameChars, out, error), c.fits) << error;
  }
  // A cut keeps whole characters.
  EXPECT_EQ(Utf8FirstShownChars(times("e\u0301", 3), 2), times("e\u0301", 2));
  // The family is seven code points, four emoji and three joiners, and the cut keeps them together
  // while dropping the letter after them.
  EXPECT_EQ(Utf8FirstShownChars(family + "a", 1), family);
  EXPECT_EQ(Utf8ShownCharCount(""), 0u);
}

TEST(ValueLimits, HiddenTextIsWrittenAsEscapes) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("\0\x1b\x7f", 3), "\\x00\\x1B\\x7F"},
      {"\u0085\u009B", "\\u0085\\u009B"},
      {"\u202E\u2066\u200B\u200D\u2028\uFEFF", "\\u202E\\u2066\\u200B\\u200D\\u2028\\uFEFF"},
      {"\u00AD\u3164\uFE0F\uFFFF", "\\u00AD\\u3164\\uFE0F\\uFFFF"},
      {"\U000E0041", "\\U000E0041"},
      {"\xC3( \xF0\x9F\x98", "\\xC3( \\xF0\\x9F\\x98"},
      {"한글 \u00E9 \\ \U0001F600", "한글 \u00E9 \\ \U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedHiddenText(c.text), c.escaped) << c.escaped;
}

TEST(ValueLimits, PrintableTextHasNoControlNoHiddenMarkAndFitsItsBound) {
  std::string korean12;
  // Twelve characters in 36 bytes, exactly at the bound used below; the row with one more is
  // refused.
  for (int i = 0; i < 12; ++i) korean12 += "승";
  const struct {
    std::string Text;
    bool Printable;        // on one line, at most 12 code points
    // Differs from Printable just in the rows with a carriage return, line feed or tab. ESC, NUL,
    // DEL and the hidden marks stay refused in both modes.
    bool WithLineBreaks;   // the same with tabs and line breaks allowed
  } cases[] = {
      {"", true, true},
      {"ORD/1 ?#&101", true, true},
      {korean12, true, true},
      {korean12 + "인", false, false},
      {std::string(13, '7'), false, false},
      {std::string(10000, '7'), false, false},
      {"30\x1b[2J012", false, false},        // ESC
      {std::string("3001\0" "2345", 9), false, false},  // NUL
      {"3001\r2345", false, true},
      {"3001\n2345", false, true},
      {"3001\t2345", false, true},
      {"3001\x7F", false, false},
      {"3001\xC2\x9B", false, false},        // CSI, a C1 control
      {"3001\xE2\x80\xAE" "5432", false, false},  // U+202E, right-to-left override
      {"\xE2\x81\xA6" "3001", false, false},      // U+2066, an isolate
      {"30\xE2\x80\x8B" "01", false, false},      // U+200B, zero width
      {"30\xE2\x80\xA8" "01", false, false},      // U+2028, a line separator
      {"\xEF\xBB\xBF" "3001", false, false},      // the byte order mark
      {"3001\xFF", false, false},                 // not UTF-8
      {"3001\xEF\xBF\xBD", true, true},           // a replaced character is shown as such
      {"caf\xC3\xA9 \xC2\xA0", true, true},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that the row of 10000 digits does not flood a failure message.
    SCOPED_TRACE(c.Text.substr(0, 40));
    EXPECT_EQ(IsPrintableText(c.Text, 12), c.Printable);
    EXPECT_EQ(IsPrintableText(c.Text, 12, true), c.WithLineBreaks);
  }
}

TEST(ValueLimits, ADiscountTakesNoMoreThanWhatItIsTakenFrom) {
  // Where CalcDiscountAmount clamps, this check refuses: 101 percent does not fit, although the
  // calculation would cap it at the base. An amount must lie between 0 and the base, both
  // included. A percentage must lie between 0 and 100 whatever the base, so 500 percent of 0 is
  // refused and 100 percent of 0 fits. For dkNone the value is ignored.
  struct {
    TDiscountKind Kind;
    int64_t Value;
    int64_t Base;
    bool Fits;
  } cases[] = {
      {dkAmount, 0, 5000, true},       {dkAmount, 5000, 5000, true},  {dkAmount, 5001, 5000, false},
      {dkAmount, -1, 5000, false},     {dkAmount, 1, 0, false},       {dkPercent, 0, 5000, true},
      {dkPercent, 100, 5000, true},    {dkPercent, 101, 5000, false}, {dkPercent, 500, 0, false},
      {dkPercent, -5, 5000, false},    {dkPercent, 100, 0, true},     {dkNone, 12345, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDiscountWithinBase(c.Kind, c.Value, c.Base), c.Fits)
        << DiscountKindToText(c.Kind) << " " << c.Value << " of " << c.Base;
}

// What a screen shows of outside text: printable characters only, never a
// control that would hide, recolour or turn the rest around.
TEST(ValueLimits, DisplayTextKeepsOnlyWhatPrints) {
  // Unprintable characters are dropped, not escaped, and what follows them stays: an ESC sequence
  // loses its ESC and leaves "[2J" as plain text, and a stray \xC3 goes while its "(" remains.
  // Without KeepLineBreaks, carriage return, line feed and tab each become one blank, so "\r\n"
  // turns into two. The joiner is kept here, although IsPrintableText refuses it.
  const struct {
    std::string Text;
    bool KeepLineBreaks;
    std::string Shown;
  } cases[] = {
      {std::string("a\0b", 3), false, "ab"},
      {"\x1b[2Jwiped", false, "[2Jwiped"},
      {"ab\xE2\x80\xAE" "cd", false, "abcd"},           // U+202E
      {"\xE2\x81\xA6x\xE2\x81\xA9", false, "x"},       // U+2066, U+2069
      {"\xD8\x9C\xE2\x80\x8Ey\xE2\x80\x8F", false, "y"},  // U+061C, U+200E, U+200F
      {"c\xC2\x9B" "d\x7F", false, "cd"},                 // CSI, DEL
      {"bad \xC3( byte", false, "bad ( byte"},
      {"one\r\ntwo\tthree", false, "one  two three"},
      {"one\r\ntwo\tthree", true, "one\r\ntwo\tthree"},
      {"caf\xC3\xA9 \xEC\xA0\x90\xEA\xB2\x80 \xF0\x9F\x91\x8D\xE2\x80\x8D", false,
       "caf\xC3\xA9 \xEC\xA0\x90\xEA\xB2\x80 \xF0\x9F\x91\x8D\xE2\x80\x8D"},  // a joiner stays
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableDisplayText(c.Text, c.KeepLineBreaks), c.Shown) << c.Text;
}

}  // namespace
}  // namespace varnel
