// The drawer count: each currency's notes and coins in minor units, and the
// counted total that reads separators, skips junk and saturates.
#include <gtest/gtest.h>

#include <limits>

#include "reports/ShiftCashCount.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

TEST(ShiftCashCountTest, DenominationsFollowTheCurrencyAndItsMinorUnit) {
  const struct {
    const char* Code;
    int MinorUnit;
    size_t Count;
    const char* Last;
    int64_t LastAmount;
    int64_t FirstAmount;
  } cases[] = {
      {"KRW", 0, 8, "10원", 10, 50000},
      {"USD", 2, 11, "$0.01", 1, 10000},
      {"usd", 0, 7, "$1", 1, 100},  // no coins below one dollar without cents
      {"GBP", 2, 10, "5p", 5, 5000},
      {"BRL", 2, 12, "R$0,05", 5, 20000},
      {"JPY", 0, 10, "¥1", 1, 10000},
      {"XYZ", 2, 11, "$0.01", 1, 10000},  // unknown: the dollar's list
      {"KRW", 9, 8, "10원", 100000, 500000000},  // minor unit clamped to 4
  };
  for (const auto& c : cases) {
    const auto list = BuildCashDenominations(c.Code, c.MinorUnit);
    ASSERT_EQ(list.size(), c.Count) << c.Code << " " << c.MinorUnit;
    EXPECT_EQ(list.back().Label, c.Last) << c.Code;
    EXPECT_EQ(list.back().Amount, c.LastAmount) << c.Code;
    EXPECT_EQ(list.front().Amount, c.FirstAmount) << c.Code;
  }
}

// "Other" is read as money of the store currency, which the database holds.
class ShiftCashCountDbTest : public DatabaseTest {};

TEST_F(ShiftCashCountDbTest, CountedTotalReadsSeparatorsAndSaturates) {
  const auto krw = BuildCashDenominations("KRW", 0);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(CountCashTotal(krw, {"1,000", " 2 ", "x", "-4", "", "1"}, "0"), 1000 * 50000 + 2 * 10000 + 100);
  EXPECT_EQ(CountCashTotal(krw, {"1"}, "2,500"), 52500);
  EXPECT_EQ(CountCashTotal(krw, {"1"}, "junk"), 50000);
  EXPECT_EQ(CountCashTotal(krw, {"999999999999999999"}, "5"), kMax);
  EXPECT_EQ(CountCashTotal(krw, {"184467440737095"}, "0"), 184467440737095 * 50000);
  EXPECT_EQ(CountCashTotal(krw, {"184467440737096", "1"}, "0"), kMax);
  EXPECT_EQ(CountCashTotal(krw, {"99999999999999999999999"}, "0"), 0);  // beyond 64 bits reads as no count
}

}  // namespace
}  // namespace varnel::test
