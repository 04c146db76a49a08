// A number typed digit by digit, and UTF-8 by code points: counts and cuts
// never split a sequence, whatever the mix of one- to four-byte characters.
#include <gtest/gtest.h>

#include "core/StrUtils.h"

namespace varnel {
namespace {

TEST(StrUtilsDigits, OnlyDigitsUpToTheLimitMakeANumber) {
  struct Case {
    const char* text;
    size_t maxDigits;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", 9, true, 0},          {"7", 2, true, 7},           {"10", 2, true, 10},
      {"100", 2, false, 0},       {"123456789", 9, true, 123456789}, {"1234567890", 9, false, 0},
      {"999999999999", 12, true, 999999999999}, {"", 9, false, 0}, {"-1", 9, false, 0},
      {"+1", 9, false, 0},        {" 1", 9, false, 0},         {"1 ", 9, false, 0},
      {"1,000", 9, false, 0},     {"1.5", 9, false, 0},        {"１", 9, false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = -42;
    EXPECT_EQ(TryParseDigits(c.text, c.maxDigits, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -42) << c.text << ": a refusal leaves the value alone";
  }
}

TEST(StrUtilsUtf8, CountsAndCutsByCodePoint) {
  const std::string mixed = "a가€😀b";  // 1, 3, 3, 4 and 1 bytes
  EXPECT_EQ(Utf8CodePointCount(mixed), 5u);
  EXPECT_EQ(Utf8CodePointCount(""), 0u);
  struct Case {
    size_t points;
    const char* first;
    const char* last;
  } cases[] = {
      {0, "", ""}, {1, "a", "b"}, {2, "a가", "😀b"}, {4, "a가€😀", "가€😀b"}, {5, "a가€😀b", "a가€😀b"},
      {9, "a가€😀b", "a가€😀b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FirstCodePoints(mixed, c.points), c.first) << c.points;
    EXPECT_EQ(Utf8LastCodePoints(mixed, c.points), c.last) << c.points;
  }
}

TEST(StrUtilsUtf8, ByteCutEndsOnACodePoint) {
  const std::string text = "가나다";  // three bytes each
  for (size_t bytes = 0; bytes <= 10; ++bytes) {
    std::string_view cut = Utf8CutToBytes(text, bytes);
    EXPECT_LE(cut.size(), bytes);
    EXPECT_EQ(cut.size() % 3, 0u) << bytes;
    EXPECT_GT(cut.size() + 3, std::min<size_t>(bytes, text.size())) << bytes;
  }
}

TEST(StrUtilsUtf8, EncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  std::string out;
  for (uint32_t cp : {0x41u, 0xE9u, 0xAC00u, 0x1F600u, 0xD800u, 0x110000u}) AppendUtf8CodePoint(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9가😀\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(StrUtilsUtf8, DecodesWhatItEncodesAndReplacesBrokenSequences) {
  EXPECT_EQ(Utf8ToCodePoints("A\xC3\xA9가😀"), (std::u32string{0x41, 0xE9, 0xAC00, 0x1F600}));
  struct {
    const char* Bytes;
    std::u32string Points;
  } cases[] = {
      {"\xC3", {0xFFFD}},                  // cut short at the end
      {"\xC3" "A", {0xFFFD, 0x41}},        // cut short before ASCII
      {"\xC0\xAF", {0xFFFD}},               // overlong '/'
      {"\xED\xA0\x80", {0xFFFD}},           // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},       // above U+10FFFF
      {"\x80x", {0xFFFD, 0x78}},           // a stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCodePoints(c.Bytes), c.Points) << c.Bytes;
}

TEST(StrUtilsUtf8, ValidityMatchesTheDecoder) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("A\xC3\xA9가😀"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // a real replacement character is text
  for (const char* bad : {"\xC3", "\xC3" "A", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80x",
                          "\xB0\xA1"})  // the last is CP949 for 가
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

TEST(StrUtilsBlank, OnlyControlAndSpaceAreBlank) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_FALSE(IsBlank("가"));
}

}  // namespace
}  // namespace varnel
