/*
 * Pins down how version texts are split and ranked. A whole version is ranked by its three numbers
 * and then by its channel, the text after the first dash; a text that does not split that way is
 * ranked as text, ignoring case. Parsing, channel order and the numeric identifiers inside a
 * channel are also tested on their own, so a failure shows which layer broke. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppVersion.h"

namespace varnel::test {
namespace {

TEST(AppVersion, BuildVersionTexts) {
  // These literals name the current release, so they must change together with the version
  // constant.
  EXPECT_EQ(GetAppVersion(), "v1.7.26-rls");
  EXPECT_STREQ(AppProductVersion, "1.7.26-rls");
  EXPECT_EQ(CompareAppVersions(GetAppVersion(), AppProductVersion), 0);
}

struct TCompareCase {
  const char* A;
  const char* B;
  // The exact result, not only its sign: the swapped check expects the negated value, so returning
  // 2 for "greater" would fail.
  int Expected;
};

TEST(AppVersion, CompareAppVersionsTable) {
  // Dotted channel identifiers made of digits rank as numbers: rls.2 is below rls.10 because 2 <
  // 10, although "10" sorts first as text. A number ranks below a word, a shorter channel below
  // its own extension, and no channel above "rls".
  const TCompareCase cases[] = {
      {"v1.7.26-rls", "1.7.26-rls", 0},
      {"V1.7.26-rls", "1.7.26-rls", 0},
      {"1.7.27-rls", "1.7.26-rls", 1},
      {"1.7.26-rls", "1.10.0-rls", -1},
      {"2.0.0", "1.99.99", 1},
      {"1.7.26", "1.7.26-rls", 1},
      {"1.7.26-rls.2", "1.7.26-rls.10", -1},
      {"1.7.26-rls", "1.7.26-rls.1", -1},
      {"1.7.26-1", "1.7.26-rls", -1},
      {"1.7.26-beta", "1.7.26-RLS", -1},
      {"1.7.26-rc", "1.7.26-RC", 0},
      {"1.7.26-rc.01", "1.7.26-rc.1", 0},
      {"1.7.26-RC.1", "1.7.26-rc.2", -1},
      {"1.7.26-rc.01.a", "1.7.26-rc.1.b", -1},
      {" 1.7.26 ", "1.7.26", 0},
      {"\t1.7.26-rls\r\n", "1.7.26-rls", 0},
      {"1.7", "1.7.0", -1},
      {"abc", "ABC", 0},
      {"1.7.26.0", "1.7.26", 1},  // text comparison: longer text after equal prefix
      {"1.7.026", "1.7.26", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAppVersions(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
    EXPECT_EQ(CompareAppVersions(c.B, c.A), -c.Expected) << c.B << " vs " << c.A;
  }
}

// The channel rule must be a real order: antisymmetric and transitive over a
// mixed set, with case-only differences ranking equal.
TEST(AppVersion, ChannelOrderIsConsistent) {
  // The two longest entries exceed the int64_t range, so they cannot be read as numbers, yet must
  // still fit into the order.
  const std::vector<std::string> channels = {"",      "rls",    "RLS",     "rc",     "RC",    "rc.1",  "rc.01",
                                             "rc.2",  "rc.10",  "rc.a",    "1",      "01",    "2",     "beta",
                                             "alpha", "alpha.1", "a..b",   ".x",     "x.",    "rc-2",  "Beta.3",
                                             "99999999999999999999", "99999999999999999998"};
  for (const auto& a : channels) {
    EXPECT_EQ(CompareVersionChannels(a, a), 0) << a;
    for (const auto& b : channels) {
      int ab = CompareVersionChannels(a, b);
      EXPECT_EQ(ab, -CompareVersionChannels(b, a)) << a << " vs " << b;
      for (const auto& c : channels) {
        int bc = CompareVersionChannels(b, c);
        // Only chains with a <= b <= c say something about a and c; other arrangements are reached
        // when the loops visit the same channels in another order.
        if (ab <= 0 && bc <= 0) {
          int ac = CompareVersionChannels(a, c);
          EXPECT_LE(ac, 0) << a << " <= " << b << " <= " << c;
          // One strict step makes the whole chain strict: "1" < "rls" and "rls" < "" require "1" <
          // "".
          if (ab < 0 || bc < 0) {
            EXPECT_LT(ac, 0) << a << " < " << c << " via " << b;
          }
        }
      }
    }
  }
  EXPECT_EQ(CompareVersionChannels("rc", "RC"), 0);
  EXPECT_EQ(CompareVersionChannels("RC", "rc"), 0);
  EXPECT_EQ(CompareVersionChannels("", "rls"), 1);
  EXPECT_EQ(CompareVersionChannels("1", "rls"), -1);
  EXPECT_EQ(CompareVersionChannels("a..b", "a.1.b"), 1);  // an empty identifier is not numeric
}

struct TParseCase {
  const char* Text;
  bool Ok;
  // Rows with Ok false expect zeros here and an empty channel.
  int64_t Major, Minor, Patch;
  const char* Channel;
};

TEST(AppVersion, TryParseVersionPartsTable) {
  const TParseCase cases[] = {
      {"1.7.26-rls", true, 1, 7, 26, "rls"},
      {"v1.7.26", true, 1, 7, 26, ""},
      {"  V10.0.3-rc-2 ", true, 10, 0, 3, "rc-2"},
      {"1.7.26-rc.1.x-y", true, 1, 7, 26, "rc.1.x-y"},
      {"1.7.26-", true, 1, 7, 26, ""},
      {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
      {"1.7.26.0", false, 0, 0, 0, ""},
      {"-1.7.26", false, 0, 0, 0, ""},
      {"1.7", false, 0, 0, 0, ""},
      {".7.26", false, 0, 0, 0, ""},
      {"1..26", false, 0, 0, 0, ""},
      {"1.7.", false, 0, 0, 0, ""},
      {"1.7.x", false, 0, 0, 0, ""},
      {"1.+7.26", false, 0, 0, 0, ""},
      {"1. 7.26", false, 0, 0, 0, ""},
      {"0x1.7.26", false, 0, 0, 0, ""},
      {"99999999999999999999.0.0", false, 0, 0, 0, ""},
      {"9223372036854775808.0.0", false, 0, 0, 0, ""},
      {"vv1.7.26", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TVersionParts p;
    // Stale values go in first, so a failed parse passes only if it clears the result instead of
    // leaving 5 and "stale" behind.
    p.Major = 5;
    p.Channel = "stale";
    EXPECT_EQ(TryParseVersionParts(c.Text, p), c.Ok) << c.Text;
    EXPECT_EQ(p.Major, c.Major) << c.Text;
    EXPECT_EQ(p.Minor, c.Minor) << c.Text;
    EXPECT_EQ(p.Patch, c.Patch) << c.Text;
    EXPECT_EQ(p.Channel, c.Channel) << c.Text;
  }
}

TEST(AppVersion, NumericIdentifier) {
  // Starts at -1 so that the parsed 0 is seen to be written.
  int64_t v = -1;
  EXPECT_TRUE(TryParseNumericIdentifier("0", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(TryParseNumericIdentifier("007", v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(TryParseNumericIdentifier("9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  // Only plain ASCII digits up to INT64_MAX count: a sign, a space, a full-width digit or one more
  // than the maximum is refused.
  for (const char* bad : {"", "9223372036854775808", "12345678901234567890", "+1", "-1", " 1", "1a", "１"})
    EXPECT_FALSE(TryParseNumericIdentifier(bad, v)) << bad;
}

}  // namespace
}  // namespace varnel::test
