// Amount rules of the cart line, total rounding and the 64-bit range guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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
