// Amount rules of the cart line, total rounding and the 64-bit range guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/AmountMath.h"
#include "data/SalesTypes.h"

namespace varnel {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TCartLineOption Option(int64_t delta, int32_t qty) {
  TCartLineOption o;
  o.OptionGroupId = "g";
  o.OptionItemId = "i";
  o.PriceDelta = delta;
  o.Quantity = qty;
  return o;
}

TEST(CartLine, NewLineHasNeutralDefaults) {
  TCartLine line;
  EXPECT_EQ(line.Quantity, 1);
  EXPECT_TRUE(line.Options.empty());
  EXPECT_EQ(line.AutoDiscount.Source, dsAutoMenuRule);
  EXPECT_EQ(line.AutoDiscount.Kind, dkNone);
  EXPECT_EQ(line.ManualDiscount.Source, dsManual);
  EXPECT_EQ(line.ManualDiscount.Kind, dkNone);
  EXPECT_EQ(line.TaxTreatment, TTaxTreatment::ttTaxable);
  EXPECT_EQ(line.GrossAmount(), 0);
  EXPECT_EQ(line.NetAmount, 0);
  EXPECT_EQ(line.TaxAmount, 0);
  EXPECT_FALSE(line.HasTaxRateBp);
  EXPECT_FALSE(line.IsTakeaway);
  EXPECT_FALSE(line.HasManualDiscount());
}

TEST(CartLine, GrossIncludesOptionsTimesQuantity) {
  TCartLine line;
  line.UnitPrice = 1000;
  line.Quantity = 3;
  line.AddOption(Option(500, 2));
  EXPECT_EQ(line.OptionsAmount(), 1000);
  EXPECT_EQ(line.GrossAmount(), 6000);
  EXPECT_EQ(line.NetLineAmount(), 6000);
}

struct DiscountCase {
  const char* name;
  TDiscountKind autoKind;
  int64_t autoValue;
  int32_t autoMinQty;
  TDiscountKind manualKind;
  int64_t manualValue;
  int32_t manualMinQty;
  int32_t quantity;
  int64_t expectedDiscount;
};

// Unit price 2000: gross is 2000 x quantity.
const DiscountCase kDiscountCases[] = {
    {"auto below minimum quantity", dkAmount, 1000, 3, dkNone, 0, 0, 2, 0},
    {"auto at minimum quantity", dkAmount, 1000, 3, dkNone, 0, 0, 3, 1000},
    {"manual ignores its minimum", dkNone, 0, 0, dkAmount, 700, 99, 1, 700},
    {"percent on gross", dkPercent, 10, 0, dkNone, 0, 0, 3, 600},
    {"sum capped at gross", dkAmount, 4000, 0, dkAmount, 3000, 0, 3, 6000},
    {"amount above gross capped", dkNone, 0, 0, dkAmount, 99999, 0, 1, 2000},
    {"auto and manual add", dkPercent, 50, 2, dkAmount, 500, 0, 2, 2500},
};

TEST(CartLine, DiscountRules) {
  for (const auto& c : kDiscountCases) {
    SCOPED_TRACE(c.name);
    TCartLine line;
    line.UnitPrice = 2000;
    line.Quantity = c.quantity;
    line.AutoDiscount.Kind = c.autoKind;
    line.AutoDiscount.Value = c.autoValue;
    line.AutoDiscount.MinQuantity = c.autoMinQty;
    line.ManualDiscount.Kind = c.manualKind;
    line.ManualDiscount.Value = c.manualValue;
    line.ManualDiscount.MinQuantity = c.manualMinQty;
    EXPECT_EQ(line.DiscountAmount(), c.expectedDiscount);
    EXPECT_EQ(line.NetLineAmount(), line.GrossAmount() - c.expectedDiscount);
    EXPECT_GE(line.NetLineAmount(), 0);
  }
}

TLineDiscountState Discount(TDiscountKind kind, int64_t value, int32_t minQty = 0) {
  TLineDiscountState d;
  d.Kind = kind;
  d.Value = value;
  d.MinQuantity = minQty;
  return d;
}

TCartLine Latte(int64_t price, int32_t quantity, const TLineDiscountState& autoDiscount,
                const TLineDiscountState& manualDiscount) {
  TCartLine line;
  line.MenuName = "Latte";
  line.UnitPrice = price;
  line.Quantity = quantity;
  line.AutoDiscount = autoDiscount;
  line.AutoDiscount.Source = dsAutoMenuRule;
  line.ManualDiscount = manualDiscount;
  return line;
}

// A line split in two owes, in its two parts, exactly what it owed; where a
// minimum quantity cannot hold on both parts the part that reaches it keeps
// the whole discount, and where neither does the split is refused.
TEST(CartLineSplit, ThePartsOweWhatTheLineOwed) {
  struct TCase {
    const char* name;
    int64_t price;
    int32_t quantity;
    int32_t moved;
    TLineDiscountState autoDiscount;
    TLineDiscountState manualDiscount;
    bool splits;
    int64_t movedNet;  // what the moved part owes
  };
  const TLineDiscountState none;
  const TCase cases[] = {
      {"an amount per line is shared by quantity", 5500, 3, 1, Discount(dkAmount, 1000), none, true, 5500 - 333},
      {"an amount from three: neither part reaches it", 5500, 3, 1, Discount(dkAmount, 1000, 3), none, false, 0},
      {"a percent from two stays with the three that reach it", 5500, 4, 3, Discount(dkPercent, 10, 2), none, true,
       16500 - 2200},
      {"a percent from two left with the three that stay", 5500, 4, 1, Discount(dkPercent, 10, 2), none, true, 5500},
      {"a percent both parts reach", 5500, 4, 2, Discount(dkPercent, 10, 2), none, true, 11000 - 1100},
      {"a percent that rounds: the moved part takes the unit", 1005, 2, 1, Discount(dkPercent, 15), none, true,
       1005 - 151},
      {"an amount from two larger than the part that reaches it", 1000, 3, 2, Discount(dkAmount, 2500, 2), none,
       false, 0},
      {"below the minimum before the split: nothing to divide", 5500, 2, 1, Discount(dkAmount, 1000, 3), none, true,
       5500},
      {"a manual amount knows no minimum", 5500, 3, 2, none, Discount(dkAmount, 1000, 5), true, 11000 - 666},
      {"a manual percent", 5500, 3, 1, none, Discount(dkPercent, 10), true, 5500 - 550},
      {"both kinds together", 6000, 4, 3, Discount(dkPercent, 10, 2), Discount(dkPercent, 5), true,
       18000 - 2400 - 900},
      {"the whole line moves as it is", 5500, 3, 3, Discount(dkAmount, 1000, 3), none, true, 16500 - 1000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCartLine line = Latte(c.price, c.quantity, c.autoDiscount, c.manualDiscount);
    TCartLine moved, staying;
    moved.MenuName = "untouched";
    ASSERT_EQ(SplitCartLine(line, c.moved, moved, staying), c.splits);
    if (!c.splits) {
      EXPECT_EQ(moved.MenuName, "untouched");
      continue;
    }
    EXPECT_EQ(moved.Quantity, c.moved);
    EXPECT_EQ(staying.Quantity, c.quantity - c.moved);
    EXPECT_EQ(moved.NetLineAmount(), c.movedNet);
    EXPECT_EQ(moved.NetLineAmount() + staying.NetLineAmount(), line.NetLineAmount());
    EXPECT_EQ(moved.MenuName, "Latte");
    EXPECT_EQ(moved.AutoDiscount.MinQuantity, c.autoDiscount.MinQuantity) << "the rule stays with both parts";
  }
}

// Every way of cutting a line into parts paid one after another ("1+2":
// one unit, then the two after it). Whatever the order, the parts owe
// together exactly what the line owed and none owes less than nothing; a
// quantity discount goes with the part that brings the units paid so far to
// its minimum. Where some part cannot carry its share, that way is refused.
std::vector<std::vector<int32_t>> WaysToCut(int32_t quantity) {
  if (quantity == 0) return {{}};
  std::vector<std::vector<int32_t>> out;
  for (int32_t first = 1; first <= quantity; ++first)
    for (std::vector<int32_t> rest : WaysToCut(quantity - first)) {
      rest.insert(rest.begin(), first);
      out.push_back(std::move(rest));
    }
  return out;
}

std::string WayText(const std::vector<int32_t>& way) {
  std::string text;
  for (int32_t n : way) text += (text.empty() ? "" : "+") + std::to_string(n);
  return text;
}

TEST(CartLineCut, PartsCutInAnyOrderOweWhatTheLineOwed) {
  struct TCase {
    const char* name;
    int64_t price;
    int32_t quantity;
    TLineDiscountState autoDiscount;
    TLineDiscountState manualDiscount;
    std::set<std::string> refused;                          // the ways no division keeps the money for
    std::map<std::string, std::vector<int64_t>> owed = {};  // what each part owes, where the case names it
  };
  const TLineDiscountState none;
  const TCase cases[] = {
      {"1,000 off three lattes, by quantity",
       5500,
       3,
       Discount(dkAmount, 1000),
       none,
       {},
       {{"1+1+1", {5167, 5167, 5166}}, {"1+2", {5167, 10333}}, {"2+1", {10334, 5166}}, {"3", {15500}}}},
      {"a percent that rounds", 1005, 3, Discount(dkPercent, 15), none, {}, {{"1+1+1", {854, 854, 855}}}},
      {"an amount from two: the part that reaches two paid takes it",
       5500,
       3,
       Discount(dkAmount, 1000, 2),
       none,
       {},
       {{"1+1+1", {5500, 4500, 5500}}, {"1+2", {5500, 10000}}, {"2+1", {10000, 5500}}}},
      {"a percent from two on four",
       5500,
       4,
       Discount(dkPercent, 10, 2),
       none,
       {},
       {{"1+1+1+1", {5500, 4400, 4400, 5500}}}},
      {"an amount from three that no part reaches alone: the part that completes three takes it",
       5500,
       3,
       Discount(dkAmount, 1000, 3),
       none,
       {},
       {{"1+1+1", {5500, 5500, 4500}}, {"1+2", {5500, 10000}}, {"2+1", {11000, 4500}}}},
      {"an amount from two larger than one unit", 1000, 3, Discount(dkAmount, 1500, 2), none, {"1+1+1"},
       {{"1+2", {1000, 500}}, {"2+1", {500, 1000}}}},
      {"an amount from two larger than the part that reaches it", 1000, 3, Discount(dkAmount, 2500, 2), none,
       {"1+1+1", "1+2", "2+1"}, {{"3", {500}}}},
      {"a manual amount knows no minimum", 5500, 3, none, Discount(dkAmount, 1000, 5), {},
       {{"2+1", {10334, 5166}}}},
      {"a manual percent", 5500, 3, none, Discount(dkPercent, 10), {}, {{"1+1+1", {4950, 4950, 4950}}}},
      {"both kinds together", 6000, 4, Discount(dkPercent, 10, 2), Discount(dkPercent, 5), {}},
      // A comped line owes nothing, and so does every part of it.
      {"two discounts beyond the line's gross", 1000, 2, Discount(dkAmount, 1500), Discount(dkAmount, 1000), {},
       {{"1+1", {0, 0}}}},
      {"comped: the menu's 500 off and a manual 100 %", 5500, 2, Discount(dkAmount, 500), Discount(dkPercent, 100),
       {}, {{"1+1", {0, 0}}, {"2", {0}}}},
      {"comped on three with a share of one from three", 1000, 3, Discount(dkAmount, 2800, 3),
       Discount(dkAmount, 300), {}, {{"1+1+1", {0, 0, 0}}, {"1+2", {0, 0}}, {"2+1", {0, 0}}}},
      // A line that still owes 300: the part taking the 1,800 from two
      // with its share of the 900 would owe less than nothing.
      {"two shares beyond the part of a line that owes", 1000, 3, Discount(dkAmount, 1800, 2),
       Discount(dkAmount, 900), {"1+1+1", "1+2", "2+1"}, {{"3", {300}}}},
  };
  for (const TCase& c : cases) {
    const TCartLine line = Latte(c.price, c.quantity, c.autoDiscount, c.manualDiscount);
    for (const std::vector<int32_t>& way : WaysToCut(c.quantity)) {
      const std::string text = WayText(way);
      SCOPED_TRACE(std::string(c.name) + ", paid " + text);
      int32_t from = 0;
      int64_t owed = 0, discounted = 0;
      std::vector<int64_t> parts;
      bool cut = true;
      for (int32_t units : way) {
        TCartLine part;
        part.MenuName = "untouched";
        if (!CutCartLine(line, from, units, part)) {
          EXPECT_EQ(part.MenuName, "untouched");
          cut = false;
          break;
        }
        EXPECT_EQ(part.Quantity, units);
        EXPECT_GE(part.NetLineAmount(), 0) << "no part owes less than nothing";
        parts.push_back(part.NetLineAmount());
        owed += part.NetLineAmount();
        discounted += part.DiscountAmount();
        from += units;
      }
      EXPECT_EQ(!cut, c.refused.count(text) > 0);
      if (!cut) continue;
      EXPECT_EQ(owed, line.NetLineAmount()) << "the parts owe what the line owed";
      EXPECT_EQ(discounted, line.DiscountAmount());
      if (const auto it = c.owed.find(text); it != c.owed.end()) {
        EXPECT_EQ(parts, it->second);
      }
      // The split cuts the same way: its two tables owe what these two parts do.
      TCartLine moved, staying;
      if (way.size() == 2 && SplitCartLine(line, way[0], moved, staying)) {
        EXPECT_EQ(moved.NetLineAmount(), parts[0]);
        EXPECT_EQ(staying.NetLineAmount(), parts[1]);
      }
    }
  }
  // A unit of a comped line moved to another table keeps its comp as it is.
  TCartLine unit;
  ASSERT_TRUE(CutCartLine(Latte(5500, 2, Discount(dkAmount, 500), Discount(dkPercent, 100)), 1, 1, unit));
  EXPECT_EQ(unit.ManualDiscount.Kind, dkPercent);
  EXPECT_EQ(unit.ManualDiscount.Value, 100);
  EXPECT_EQ(unit.NetLineAmount(), 0);
  // Outside the line there is nothing to cut.
  TCartLine line, part;
  line.UnitPrice = 100;
  line.Quantity = 2;
  EXPECT_FALSE(CutCartLine(line, 1, 2, part));
  EXPECT_FALSE(CutCartLine(line, -1, 1, part));
  EXPECT_FALSE(CutCartLine(line, 0, 0, part));
}

TEST(ApplyTotalRoundingUnit, Cases) {
  struct Case {
    int64_t total;
    int32_t unit;
    int64_t expectedTotal;
    int64_t expectedAdjustment;
  };
  const Case cases[] = {
      {10550, 100, 10500, 50}, {10550, 1, 10550, 0},   {10550, 0, 10550, 0},    {0, 100, 0, 0},
      {-550, 100, -550, 0},    {10500, 100, 10500, 0}, {1999, 1000, 1000, 999}, {7, 10, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " unit " << c.unit);
    TCartTotals t;
    t.Total = c.total;
    t.RoundingAdjustment = 123;  // always reset
    ApplyTotalRoundingUnit(t, c.unit);
    EXPECT_EQ(t.Total, c.expectedTotal);
    EXPECT_EQ(t.RoundingAdjustment, c.expectedAdjustment);
  }
}

TEST(CartAmountRange, ExtremeProductsAreRefusedNotWrapped) {
  TCartLine line;
  line.MenuName = "Gold bar";
  line.UnitPrice = kMax / 2;
  line.Quantity = 3;  // 1.5 x max: wraps to a negative number in 64 bits
  EXPECT_THROW(line.GrossAmount(), EAmountOutOfRange);
  try {
    CheckCartLineAmounts(line);
    FAIL() << "no refusal";
  } catch (const EAmountOutOfRange& e) {
    EXPECT_NE(std::string(e.what()).find("Gold bar"), std::string::npos);
  }

  TCartLine opt;
  opt.UnitPrice = 1;
  opt.AddOption(Option(kMax, 2));
  EXPECT_THROW(CheckCartLineAmounts(opt), EAmountOutOfRange);

  // Exactly at the edge is still an amount.
  TCartLine edge;
  edge.UnitPrice = kMax;
  EXPECT_EQ(edge.GrossAmount(), kMax);
  EXPECT_NO_THROW(CheckCartLineAmounts(edge));
}

TEST(CartAmountRange, CartSubtotalIsCheckedWithTheCandidate) {
  TCartLineList cart;
  auto big = std::make_unique<TCartLine>();
  big->UnitPrice = kMax / 4;
  cart.push_back(std::move(big));
  TCartLine candidate;
  candidate.UnitPrice = kMax / 8;
  EXPECT_NO_THROW(CheckCartAmountsInRange(cart, &candidate));
  candidate.UnitPrice = kMax / 3;  // the subtotal leaves no room for a service charge
  EXPECT_THROW(CheckCartAmountsInRange(cart, &candidate), EAmountOutOfRange);
  // A candidate already in the list counts once.
  cart.push_back(std::make_unique<TCartLine>());
  cart.back()->UnitPrice = kMax / 8;
  EXPECT_NO_THROW(CheckCartAmountsInRange(cart, cart.back().get()));
}

TEST(AmountMath, WideProductsAndCheckedSums) {
  // 9e17 x 1000 does not fit 64 bits, the quotient does.
  EXPECT_EQ(MulDivAmount(900000000000000000LL, 1000, 10000), 90000000000000000LL);
  EXPECT_THROW(CheckedAddAmount(kMax, 1), EAmountOutOfRange);
  EXPECT_THROW(CheckedSubAmount(std::numeric_limits<int64_t>::min(), 1), EAmountOutOfRange);
  EXPECT_THROW(CheckedMulAmount(kMax / 2 + 1, 2), EAmountOutOfRange);
  EXPECT_EQ(MulDivAmount(-7, 3, 2), -10);  // truncation toward zero, as 64-bit division
}

TEST(TableOrderRevisionConflict, CarriesItsMessage) {
  try {
    throw ETableOrderRevisionConflict("changed elsewhere");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "changed elsewhere");
  }
}

}  // namespace
}  // namespace varnel
