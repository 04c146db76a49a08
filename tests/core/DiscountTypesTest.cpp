/*
 * Pins three small contracts: the amount a discount comes to, how a discount kind converts to and
 * from text, and a "changed" flag that is cleared by reading it. The first two are checked row by
 * row against tables. The flag is static state, so its test depends on the order of its calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/DiscountTypes.h"
#include "core/SalesSyncSignal.h"

namespace varnel {
namespace {

struct TDiscountCase {
  TDiscountKind Kind;
  int64_t Value, Base, Expected;
};

// Fractions are dropped: 15 percent of 999 is 149.85 and gives 149. Values out of range are
// clamped, not refused: 150 percent gives the whole base, and an unknown kind gives 0.
TEST(DiscountTypes, TheDiscountStaysBetweenZeroAndTheBase) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const TDiscountCase cases[] = {
      {dkPercent, 10, 15000, 1500},
      {dkPercent, 15, 999, 149},  // truncated
      {dkPercent, 150, 10000, 10000},
      {dkPercent, -10, 10000, 0},
      {dkPercent, 50, kMax, kMax / 2},  // the product does not overflow
      {dkAmount, 20000, 15000, 15000},
      {dkAmount, 500, 15000, 500},
      {dkAmount, -500, 15000, 0},
      {dkNone, 500, 15000, 0},
      {dkNone, 0, 0, 0},
      // Nothing to discount: never a negative discount, whatever the kind.
      {dkNone, 0, -300, 0},
      {dkAmount, 0, -300, 0},
      {dkAmount, 100, -300, 0},
      {dkPercent, 10, -300, 0},
      {static_cast<TDiscountKind>(7), 100, 1000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalcDiscountAmount(c.Kind, c.Value, c.Base), c.Expected)
        << int(c.Kind) << " value " << c.Value << " base " << c.Base;
}

TEST(DiscountTypes, KindsAndTheirTexts) {
  EXPECT_EQ(DiscountKindToText(dkAmount), "amount");
  EXPECT_EQ(DiscountKindToText(dkPercent), "percent");
  EXPECT_EQ(DiscountKindToText(dkNone), "none");
  EXPECT_EQ(DiscountKindToText(static_cast<TDiscountKind>(9)), "none");
  // Case is ignored but blanks are not trimmed, and text that matches no kind falls back to dkNone
  // instead of failing.
  const std::pair<const char*, TDiscountKind> texts[] = {
      {"amount", dkAmount}, {"AMOUNT", dkAmount}, {"Percent", dkPercent}, {" percent", dkNone},
      {"percent ", dkNone}, {"none", dkNone},     {"", dkNone},           {"pct", dkNone}};
  for (const auto& [text, kind] : texts) EXPECT_EQ(TextToDiscountKind(text), kind) << '"' << text << '"';
  TLineDiscountState line;
  EXPECT_EQ(line.Kind, dkNone);
  EXPECT_EQ(line.Source, dsManual);
}

TEST(SalesSyncSignal, SeveralMarksAreConsumedOnce) {
  // Clears a mark that earlier code in the same process may have left, so the result below comes
  // from the two marks made here.
  TSalesSyncSignal::ConsumeSalesDataChanged();
  TSalesSyncSignal::MarkSalesDataChanged();
  TSalesSyncSignal::MarkSalesDataChanged();
  EXPECT_TRUE(TSalesSyncSignal::ConsumeSalesDataChanged());
  EXPECT_FALSE(TSalesSyncSignal::ConsumeSalesDataChanged());

}

}  // namespace
}  // namespace varnel
