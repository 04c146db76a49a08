// The scan router on the injected clock: bursts of keys as a scanner types
// them and as a person types them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coupons/ProductScanRouter.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

// Puts the fake clock in place of the application clock for each test. The source must be reset in
// TearDown, because clock_ ends with the fixture while the clock setting outlives it.
class ProductScanRouterTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppClockSource(&clock_); }
  void TearDown() override { SetAppClockSource(nullptr); }

  // Each step: wait the milliseconds, then type the text ("\r" and "\n" as keys).
  struct TStep {
    // Counted from the last key of the step before.
    int WaitMs;
    std::u32string Keys;
  };
  std::vector<std::string> Run(const std::vector<TStep>& steps, int gapMs = 10) {
    std::vector<std::string> scans;
    // The handler may refer to the router it is passed to, since it runs only when keys arrive,
    // after construction. Each Run has a new router, while the clock simply runs on.
    TProductScanRouter router([&](TProductScanRouter* sender, const std::string& code) {
      EXPECT_EQ(sender, &router);
      scans.push_back(code);
    });
    for (const TStep& step : steps) {
      clock_.AdvanceMs(step.WaitMs);
      for (size_t i = 0; i < step.Keys.size(); ++i) {
        // The first key of a step gets no extra gap, so in {80, U"01\r"} the 0 comes exactly 80 ms
        // after the last 8.
        if (i > 0) clock_.AdvanceMs(gapMs);
        router.HandleKey(step.Keys[i]);
      }
    }
    return scans;
  }
  TFakeClock clock_;
};

TEST_F(ProductScanRouterTest, OnlyQuickBurstsOfPlausibleLengthEndedByEnterAreScans) {
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::vector<std::string> Scans;
  };
  const std::u32string sixtyFive(65, U'7');
  const std::u32string sixtyFour(64, U'7');
  // A scan has 4 to 64 characters with gaps of at most 80 ms. After 81 ms the burst starts anew at
  // 0, and Enter finds only "01", which is too short. The \x7f literal is split because the 0
  // after it would be read as part of the escape.
  const std::vector<TCase> cases = {
      {"four digits and Enter", {{0, U"8801\r"}}, {"8801"}},
      {"three digits are too short", {{0, U"880\r"}}, {}},
      {"a pause restarts the burst", {{0, U"12"}, {200, U"8801\r"}}, {"8801"}},
      {"a gap of exactly 80 ms still belongs to the burst", {{0, U"88"}, {80, U"01\r"}}, {"8801"}},
      {"a gap of 81 ms does not", {{0, U"88"}, {81, U"01\r"}}, {}},
      {"sixty-four characters are a scan", {{0, sixtyFour + U"\r"}}, {std::string(64, '7')}},
      {"the sixty-fifth character loses the burst", {{0, sixtyFive + U"\r"}}, {}},
      {"line feed after carriage return adds nothing", {{0, U"8801\r\n"}}, {"8801"}},
      {"line feed alone ends a burst", {{0, U"8801\n"}}, {"8801"}},
      {"Enter long after the last key completes an empty burst", {{0, U"8801"}, {300, U"\r"}}, {}},
      {"other control characters are ignored", {{0, U"88\t01\x1b\r"}}, {"8801"}},
      {"delete is ignored", {{0, U"88\x7f" U"01\r"}}, {"8801"}},
      {"two scans in a row", {{0, U"1111\r"}, {5, U"2222\r"}}, {"1111", "2222"}},
      {"letters and code points above ASCII are kept", {{0, U"AB-\u00e9\u4e2d\r"}}, {"AB-\xc3\xa9\xe4\xb8\xad"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(c.Steps), c.Scans) << c.Name;
}

TEST_F(ProductScanRouterTest, PausesBetweenEveryKeyNeverMakeAScan) {
  // 120 ms is over the limit, so each key drops what came before and the eight digits never add
  // up.
  EXPECT_TRUE(Run({{0, U"88010000\r"}}, 120).empty());
}

TEST_F(ProductScanRouterTest, WithoutAHandlerACompleteBurstIsDiscarded) {
  TProductScanRouter router;
  // The clock stands still here, so the four keys form one burst.
  for (char32_t c : std::u32string(U"8801")) router.HandleKey(c);
  EXPECT_EQ(router.Buffer(), "8801");
  router.HandleKey(U'\r');
  EXPECT_TRUE(router.Buffer().empty());
  bool called = false;
  router.OnScan = [&](TProductScanRouter*, const std::string&) { called = true; };
  router.HandleKey(U'\r');
  EXPECT_FALSE(called) << "the burst was not kept for a later handler";
}

}  // namespace
}  // namespace varnel::test
