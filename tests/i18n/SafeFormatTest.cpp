#include <gtest/gtest.h>

#include <vector>

#include "core/SafeFormat.h"

namespace varnel {
namespace {

struct TFormatCase {
  const char* Format;
  std::vector<TFormatArg> Args;
  const char* Expected;
};

TEST(SafeFormat, FormatsDelphiStyleSpecifiers) {
  const std::vector<TFormatCase> cases = {
      {"%s %d", {"Table 3", 4}, "Table 3 4"},
      {"100%%", {}, "100%"},
      {"You can select up to %1:d options for %0:s.", {"Size", 2}, "You can select up to 2 options for Size."},
      {"%s의 옵션은 최대 %d개", {"사이즈", 2}, "사이즈의 옵션은 최대 2개"},
      {"%1:s-%0:s-%s", {"a", "b", "c"}, "b-a-b"},  // after an index the next argument follows it
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%.3d]", {-5}, "[-005]"},
      {"%x", {255}, "FF"},
      {"%.4X", {255}, "00FF"},
      {"%u", {7}, "7"},
      {"%.1f", {12.26}, "12.3"},
      {"%f", {2.0}, "2.00"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.2e", {1234.5}, "1.2E+003"},
      {"%g", {0.5}, "0.5"},
      {"[%*d]", {4, 7}, "[   7]"},
      {"[%.*s]", {2, "한국어"}, "[한국]"},
      {"[%4s]", {"가"}, "[   가]"},  // width counts characters, not bytes
      {"VAT (%s%%)", {"10"}, "VAT (10%)"},
      {"%S %D", {"x", 1}, "x 1"},
      {"no specifiers", {"unused", 3}, "no specifiers"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(TryFormatSafe(c.Format, std::span<const TFormatArg>(c.Args), out)) << c.Format;
    EXPECT_EQ(out, c.Expected) << c.Format;
  }
}

TEST(SafeFormat, RefusesTextsThatDoNotFitTheirArguments) {
  struct TBad {
    const char* Format;
    std::vector<TFormatArg> Args;
  };
  const std::vector<TBad> cases = {
      {"%s %s", {"only one"}},          // would read past the arguments
      {"%d", {"text"}},                 // kind mismatch
      {"%s", {3}},
      {"%f", {3}},                      // integers are not floats
      {"%d", {1.5}},
      {"%2:s", {"a", "b"}},             // index past the end
      {"50% off", {}},                  // lone "%" followed by blank
      {"trailing %", {}},
      {"%q", {1}},                      // unknown type
      {"%p", {1}},
      {"%*:d", {0, 1}},                 // index from the arguments cannot be checked ahead
      {"%99999999d", {1}},              // width out of range
      {"[%*d]", {100000, 1}},           // width from the arguments out of range
      {"%.40f", {1.0}},
      {"%.f", {1.0}},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_FALSE(TryFormatSafe(c.Format, std::span<const TFormatArg>(c.Args), out)) << c.Format;
    EXPECT_TRUE(out.empty()) << c.Format;
  }
  EXPECT_THROW(FormatSafe("%s %d", {"x"}), EFormatError);
}

TEST(SafeFormat, FallsBackToTheBuiltInText) {
  EXPECT_EQ(FormatSafeOr("%d명 %s", "%d guests", {3}), "3 guests");
  EXPECT_EQ(FormatSafeOr("%d명", "%d guests", {3}), "3명");
  EXPECT_EQ(FormatSafeOr("%s", "%d", {}), "%d");  // nothing fits: the built-in text as it is
}

TEST(SafeFormat, ListsTheArgumentsATextReads) {
  using K = TFormatArg::TKind;
  std::vector<TFormatSlot> slots;
  ASSERT_TRUE(ParseFormatSlots("%1:d options for %0:s", slots));
  EXPECT_EQ(slots, (std::vector<TFormatSlot>{{1, K::Integer, 'd'}, {0, K::Text, 's'}}));
  ASSERT_TRUE(ParseFormatSlots("%sの%d個 %%", slots));
  EXPECT_EQ(slots, (std::vector<TFormatSlot>{{0, K::Text, 's'}, {1, K::Integer, 'd'}}));
  ASSERT_TRUE(ParseFormatSlots("%*.*f", slots));
  EXPECT_EQ(slots, (std::vector<TFormatSlot>{{0, K::Integer, '*'}, {1, K::Integer, '*'}, {2, K::Float, 'f'}}));
  EXPECT_FALSE(ParseFormatSlots("100%", slots));
  EXPECT_TRUE(slots.empty());
}

}  // namespace
}  // namespace varnel
