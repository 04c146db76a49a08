// The one order rule: each bound at its edge taken, one past it refused
// with its breach, sums that would wrap 64 bits judged in full, and a
// cashier's edit judged with the edited line in place of the old one.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "data/OrderRule.h"

namespace varnel {
namespace {

// Quantity has 64 bits here so that a row can hold INT32_MAX + 1; a 32-bit field could not carry
// that value to the rule. The defaults form a line the rule accepts, so a row that varies only the
// line count can breach nothing else.
struct TLine {
  int64_t UnitPrice = 1000;
  int64_t Quantity = 1;
  std::vector<TCartLineOption> Options;
};

// The options are identical copies, which the rule accepts: no case expects a breach for repeated
// ids.
std::vector<TCartLineOption> Options(size_t count, int64_t price = 100, int32_t quantity = 1) {
  return std::vector<TCartLineOption>(count, TCartLineOption{"g", "o", "Group", "Option", price, quantity});
}

std::vector<TLine> Lines(size_t count, TLine line = {}) { return std::vector<TLine>(count, line); }

TEST(OrderRule, EachBoundIsTakenAtItsEdgeAndRefusedOnePastIt) {
  constexpr int64_t max = kMaxOrderAmount;
  // Rows name the first bound that fails. A line at price 0 with one option of max + 1 also
  // exceeds the line total, yet OptionPrice is expected, so prices are judged before sums. The
  // rows with 8,589,934,597 expect LineTotal, not a price breach, so kMaxOrderAmount must stay at
  // or above that number. In the last row 3 + 8,589,934,594 gives the same 2^33 + 5 before the
  // quantity multiplies it.
  const struct {
    const char* Name;
    std::vector<TLine> Order;
    TOrderRuleBreach Breach;
  } cases[] = {
      {"the most lines", Lines(kMaxOrderLines), TOrderRuleBreach::None},
      {"one line more", Lines(kMaxOrderLines + 1), TOrderRuleBreach::Lines},
      {"the most options", {{1000, 1, Options(kMaxLineOptions)}}, TOrderRuleBreach::None},
      {"one option more", {{1000, 1, Options(kMaxLineOptions + 1)}}, TOrderRuleBreach::Options},
      {"a quantity of 0", {{1000, 0, {}}}, TOrderRuleBreach::Quantity},
      {"a negative quantity", {{1000, -3, {}}}, TOrderRuleBreach::Quantity},
      {"the largest quantity", {{1, INT32_MAX, {}}}, TOrderRuleBreach::None},
      {"a quantity past 32 bits", {{1, int64_t{INT32_MAX} + 1, {}}}, TOrderRuleBreach::Quantity},
      {"an option quantity of 0", {{1000, 1, Options(1, 100, 0)}}, TOrderRuleBreach::OptionQuantity},
      {"an option quantity below 0", {{1000, 1, Options(1, 100, -1)}}, TOrderRuleBreach::OptionQuantity},
      {"the largest unit price", {{max, 1, {}}}, TOrderRuleBreach::None},
      {"a unit price past it", {{max + 1, 1, {}}}, TOrderRuleBreach::UnitPrice},
      {"a negative unit price", {{-1, 1, {}}}, TOrderRuleBreach::UnitPrice},
      {"a negative option price", {{1000, 1, Options(1, -1)}}, TOrderRuleBreach::OptionPrice},
      {"an option price past the largest", {{0, 1, Options(1, max + 1)}}, TOrderRuleBreach::OptionPrice},
      {"a line at the largest amount", {{max - 100, 1, Options(1, 100)}}, TOrderRuleBreach::None},
      {"a line one past it by its option", {{max - 100, 1, Options(1, 101)}}, TOrderRuleBreach::LineTotal},
      {"a line past it by its quantity", {{max / 2 + 1, 2, {}}}, TOrderRuleBreach::LineTotal},
      {"two lines at the largest price", Lines(2, {max, 1, {}}), TOrderRuleBreach::OrderTotal},
      {"two halves make the largest order", Lines(2, {max / 2, 1, {}}), TOrderRuleBreach::None},
      // Each of these wraps 64 bits when formed in 64 bits.
      {"the largest price at the largest quantity", {{max, INT32_MAX, {}}}, TOrderRuleBreach::LineTotal},
      {"an option past the range at its largest quantity", {{0, INT32_MAX, Options(100, max, INT32_MAX)}},
       TOrderRuleBreach::LineTotal},
      {"a thousand lines at the largest price", Lines(kMaxOrderLines, {max, 1, {}}), TOrderRuleBreach::OrderTotal},
      // These wrap 64 bits to a small amount inside the range: (2^33 + 5) x
      // (2^31 - 1) is 2^64 + 2,147,483,643.
      {"a line that wraps 64 bits to 2,147,483,643", {{8589934597, INT32_MAX, {}}}, TOrderRuleBreach::LineTotal},
      {"an option that wraps 64 bits to 2,147,483,643", {{0, 1, Options(1, 8589934597, INT32_MAX)}},
       TOrderRuleBreach::LineTotal},
      {"a line whose option and quantity wrap 64 bits", {{3, INT32_MAX, Options(1, 8589934594, 1)}},
       TOrderRuleBreach::LineTotal},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since the rows share one expectation.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(OrderRuleBreachOfRecords(c.Order), c.Breach) << OrderRuleBreachText(OrderRuleBreachOfRecords(c.Order));
  }
}

TEST(OrderRule, TheCheckKeepsTheFirstBreachAndTheGrossOfWhatItTook) {
  TOrderRuleCheck check;
  EXPECT_EQ(check.AddLine(1000, 2, Options(2, 250, 2)), TOrderRuleBreach::None);
  // 2 x (1000 + 2 x 250 x 2) = 4000: the option quantity counts per unit, and the line quantity
  // multiplies the whole.
  EXPECT_EQ(check.GrossTotal(), 2 * (1000 + 2 * 250 * 2));
  EXPECT_EQ(check.AddLine(-5, 1, {}), TOrderRuleBreach::UnitPrice);
  // This line would pass by itself, but the check stays in breach once it has refused a line.
  EXPECT_EQ(check.AddLine(1000, 1, {}), TOrderRuleBreach::UnitPrice) << "the first breach stays";
  EXPECT_EQ(check.Breach(), TOrderRuleBreach::UnitPrice);
}

// Each line is owned by the list and lives on the heap, so its address can name it in an edit.
TCartLineList Cart(size_t count, int64_t price) {
  TCartLineList lines;
  for (size_t i = 0; i < count; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = "l-" + std::to_string(i);
    line->UnitPrice = price;
    line->Quantity = 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(OrderRule, ACashiersEditIsJudgedWithTheEditedLineInPlaceOfTheOld) {
  TCartLineList lines = Cart(2, kMaxOrderAmount / 2);
  // A copy, so the cart still holds the old price while the edit is judged.
  TCartLine raised = *lines[0];
  // With the untouched line the sum is max / 2 + max / 2 + 1, one past the bound. That holds only
  // while kMaxOrderAmount is even; for an odd one the halves lose 1 and the edit would fit.
  raised.UnitPrice = kMaxOrderAmount / 2 + 1;
  EXPECT_THROW(CheckCartEditWithinRule(lines, lines[0].get(), raised), EOrderRuleBreach);
  TCartLine lowered = *lines[0];
  lowered.UnitPrice = 1;
  // Counted in place of the line it replaces, not beside it.
  EXPECT_NO_THROW(CheckCartEditWithinRule(lines, lines[0].get(), lowered));
  EXPECT_THROW(CheckCartEditWithinRule(lines, nullptr, lowered), EOrderRuleBreach) << "a new line adds to the total";

  // At price 1 the total stays tiny, so only the line count can refuse the new line.
  TCartLineList full = Cart(kMaxOrderLines, 1);
  // Quantity stays at its default, which must be a valid one, because the last call of the test
  // has to pass with this line.
  TCartLine one;
  one.UnitPrice = 1;
  try {
    CheckCartEditWithinRule(full, nullptr, one);
    // Without this a call that does not throw would pass unnoticed, as the checks sit in the
    // handler.
    ADD_FAILURE() << "the line past the most an order holds was taken";
  } catch (const EOrderRuleBreach& e) {
    EXPECT_EQ(e.Breach(), TOrderRuleBreach::Lines);
    EXPECT_EQ(std::string(e.what()), OrderRuleBreachUserText(TOrderRuleBreach::Lines));
  }
  EXPECT_NO_THROW(CheckCartEditWithinRule(full, full[5].get(), one)) << "an edit of a line adds none";
}

}  // namespace
}  // namespace varnel
