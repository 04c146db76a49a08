// The three tax calculators: worked examples, allocation edge cases, exact
// rounding, the 64-bit range, and a property test over random carts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/AmountMath.h"
#include "sales/CartBuilder.h"
#include "sales/ItemExclusiveTaxCalculator.h"
#include "sales/KoreaIncludedVatCalculator.h"
#include "sales/StackedTaxCalculator.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::AmountOff;
using test::Definition;
using test::TLineCase;
using test::MakeCart;
using test::PercentOff;

// The rate is in basis points, so the default 1000 means 10 %. The other settings keep their
// defaults, because the included-VAT tests vary the rate alone.
TStoreTaxSettings Vat(int32_t bp = 1000) {
  TStoreTaxSettings s;
  s.VatRateBp = bp;
  return s;
}

// Gathers the order-discount shares in cart order, so a test can compare a whole allocation, its
// length included, in one assertion.
std::vector<int64_t> Shares(const TCartTaxBreakdown& b) {
  std::vector<int64_t> v;
  for (const auto& l : b.Lines) v.push_back(l.OrderDiscountShare);
  return v;
}

// ---- rounding routines ----

TEST(TaxRounding, VatFromGrossAndApplyRateBp) {
  // Both routines round half up: 55 at 1000 bp is 5.5 and gives 6, and 13950 at 500 bp is 697.5
  // and gives 698. The VAT inside a gross amount is amount * bp / (10000 + bp), so 8038 at 1000 bp
  // is 730.7 and gives 731. A zero or negative rate or amount yields 0 from both; nothing is
  // mirrored for negative input.
  const struct {
    int32_t bp;
    int64_t amount;
    int64_t vat;
    int64_t applied;
  } cases[] = {
      {1000, 11000, 1000, 1100}, {1000, 8038, 731, 804}, {1000, 55, 5, 6}, {500, 13950, 664, 698},
      {500, 10, 0, 1},           {500, 9, 0, 0},         {1000, 0, 0, 0},  {1000, -500, 0, 0},
      {0, 5000, 0, 0},           {-100, 5000, 0, 0},     {10000, 3, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " at " << c.bp);
    EXPECT_EQ(VatFromGross(c.bp, c.amount), c.vat);
    EXPECT_EQ(ApplyRateBp(c.bp, c.amount), c.applied);
  }
}

TEST(TaxRounding, KoreanTenPercentIsGrossTimesTenOverHundredTen) {
  // Gross / 11 never ends in exactly .5, so rounding the double is an exact oracle.
  for (int64_t gross = 1; gross <= 300000; ++gross)
    ASSERT_EQ(VatFromGross(1000, gross), std::llround(static_cast<double>(gross) * 10.0 / 110.0)) << gross;

  // The same through the calculator, for one-line carts of many totals.
  for (int64_t gross = 0; gross <= 2000000; gross += 997) {
    // The step of 997 shares no factor with 11, so the carts run through all eleven remainders of
    // a division by 11. The start at 0 also covers a line that costs nothing.
    auto cart = MakeCart({{"a", gross}});
    TCartTaxBreakdown b;
    CalculateIncludedVat(cart, TOrderDiscountState{}, Vat(), b, 0);
    ASSERT_EQ(b.TaxAmount, std::llround(static_cast<double>(gross) / 11.0)) << gross;
    // Supply is what is left after the rounded tax, so the two must rebuild the gross to the unit,
    // whichever way the tax was rounded.
    ASSERT_EQ(b.SupplyAmount + b.TaxAmount, gross);
    ASSERT_EQ(b.TotalAmount, gross);
  }
}

TEST(TaxRounding, WideIntermediatesDoNotWrap) {
  // 9e17 * 1000 is 9e20, while a signed 64-bit number ends near 9.2e18. The product therefore
  // needs a wider type, although the quotient 9e16 fits easily. In the last call the quotient
  // itself is about 1.9e23, and an exception has to replace the wrapped number.
  constexpr int64_t kBig = 900000000000000000LL;  // x 1000 leaves 64 bits, the result does not
  EXPECT_EQ(ApplyRateBp(1000, kBig), kBig / 10);
  EXPECT_EQ(VatFromGross(1000, 1100000000000000000LL), 100000000000000000LL);
  // A result that itself does not fit is refused.
  EXPECT_THROW(ApplyRateBp(std::numeric_limits<int32_t>::max(), kBig), EAmountOutOfRange);
}

// ---- included VAT ----

TEST(IncludedVat, WorkedExample) {
  auto cart = MakeCart({{"1", 4500, 2}, {"2", 6000, 1, 500}, {"3", 1000, 1, 0, true}});
  TCartTaxBreakdown b;
  CalculateIncludedVat(cart, PercentOff(10), Vat(), b, 0);
  EXPECT_EQ(b.SubtotalAmount, 16000);
  EXPECT_EQ(b.DiscountAmount, 2050);
  EXPECT_EQ(Shares(b), (std::vector<int64_t>{962, 588, 0}));
  ASSERT_EQ(b.Lines.size(), 3u);
  EXPECT_EQ(b.Lines[0].DiscountedAmount, 8038);
  EXPECT_EQ(b.Lines[0].TaxAmount, 731);
  EXPECT_EQ(b.Lines[0].SupplyAmount, 7307);
  EXPECT_EQ(b.Lines[1].DiscountedAmount, 4912);
  EXPECT_EQ(b.Lines[1].TaxAmount, 447);
  EXPECT_EQ(b.Lines[1].SupplyAmount, 4465);
  EXPECT_EQ(b.Lines[2].TaxAmount, 0);
  EXPECT_EQ(b.Lines[2].SupplyAmount, 1000);
  EXPECT_EQ(b.Lines[2].TaxTreatment, TTaxTreatment::ttExempt);
  EXPECT_EQ(b.TaxableAmount, 12950);
  EXPECT_EQ(b.ExemptAmount, 1000);
  EXPECT_EQ(b.SupplyAmount, 12772);
  // VAT is rounded per line and then added up: 731 + 447 = 1178. Taking it once from the taxable
  // 12950 would give 1177, so the order of rounding and summing matters here.
  EXPECT_EQ(b.TaxAmount, 1178);
  EXPECT_EQ(b.ServiceChargeAmount, 0);
  EXPECT_EQ(b.TotalAmount, 13950);
  ASSERT_EQ(b.TaxLines.size(), 1u);
  // The base of the VAT line is the supply of the whole cart, 7307 + 4465 + 1000 = 12772, so the
  // exempt line is part of it.
  EXPECT_EQ(b.TaxLines[0], (TOrderTaxLine{"KR_VAT", "부가세", TTaxCalcMode::tcmIncluded, 1000, 12772, 1178, 0}));

  // The second run reuses the same breakdown, so results of the first must be replaced rather than
  // added to. The charge is 5 % of 13950, 697.5 rounded to 698; it raises the total and leaves the
  // VAT as it was.
  CalculateIncludedVat(cart, PercentOff(10), Vat(), b, 500);
  EXPECT_EQ(b.ServiceChargeAmount, 698);
  EXPECT_EQ(b.TotalAmount, 14648);
  EXPECT_EQ(b.TaxAmount, 1178);
}

// One cart with the shares, total and tax expected of it. The shares are listed in cart order, and
// tax is the sum over the lines, which lets a row show a wrong split even where the total would
// still agree.
struct AllocationCase {
  const char* name;
  std::vector<TLineCase> lines;
  TOrderDiscountState discount;
  std::vector<int64_t> shares;
  int64_t total;
  int64_t tax;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AllocationCase. Without it a failing case would be printed as raw bytes instead of by name.
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class IncludedVatAllocation : public testing::TestWithParam<AllocationCase> {};

// Runs without a service charge, so supply and tax alone must make up the total. The last check
// ties the tax line to the amount: in these carts a tax of 0 means that no line is listed at all.
TEST_P(IncludedVatAllocation, Shares) {
  const auto& c = GetParam();
  auto cart = MakeCart(c.lines);
  TCartTaxBreakdown b;
  CalculateIncludedVat(cart, c.discount, Vat(), b, 0);
  EXPECT_EQ(Shares(b), c.shares);
  EXPECT_EQ(b.TotalAmount, c.total);
  EXPECT_EQ(b.TaxAmount, c.tax);
  EXPECT_EQ(b.SupplyAmount + b.TaxAmount, b.TotalAmount);
  EXPECT_EQ(b.TaxLines.empty(), c.tax == 0);
}

// Shares are cut down to whole units and the last eligible line takes the rest, up to its own net.
// ExemptOnly: 1001 * 3000 / 5000 is 600.6, so 600, and the last line gets 401. TaxableFillUp: 15
// over 16 gives 4, 4, 4; the last line should take 3 but holds 1, and the missing 2 go to a and b.
// GoogleTest builds the test names from the name field, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludedVatAllocation,
    testing::Values(
        AllocationCase{"EmptyCartPercent", {}, PercentOff(10), {}, 0, 0},
        AllocationCase{"EmptyCartAmount", {}, AmountOff(500), {}, 0, 0},
        // Only exempt lines: the discount is spread over them, the last takes the rest.
        AllocationCase{
            "ExemptOnly", {{"a", 3000, 1, 0, true}, {"b", 2000, 1, 0, true}}, AmountOff(1001), {600, 401}, 3999, 0},
        // Capped at the base; taxable line absorbs all it can, the exempt line the rest.
        AllocationCase{
            "DiscountAboveTaxable", {{"t", 3000}, {"e", 5000, 1, 0, true}}, AmountOff(20000), {3000, 5000}, 0, 0},
        // Exempt nets 3, 3, 1 with 6 off: the capped last line must not strand a unit.
        AllocationCase{"ExemptFillUp",
                       {{"a", 3, 1, 0, true}, {"b", 3, 1, 0, true}, {"c", 1, 1, 0, true}},
                       AmountOff(6),
                       {3, 2, 1},
                       1,
                       0},
        // The last taxable line is capped; earlier lines with room take the excess in order.
        AllocationCase{"TaxableFillUp", {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 1}}, AmountOff(15), {5, 5, 4, 1}, 1, 0},
        // The last taxable line in cart order takes the difference, not the largest one.
        AllocationCase{"LastTaxableTakesRest",
                       {{"a", 1000}, {"b", 3000}, {"e", 500, 1, 0, true}},
                       AmountOff(333),
                       {83, 250, 0},
                       4167,
                       333},
        // Everything discounted away: no VAT, no tax line.
        AllocationCase{"AllDiscounted", {{"a", 1000}, {"b", 2000}}, PercentOff(100), {1000, 2000}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stacked ----

std::vector<TTaxDefinition> SalesAndCityTax(bool salesCompound = false) {
  // Both taxes stand in stack group 1. With salesCompound set, the sales tax is added to the base
  // of the city tax that follows it, so the order of the two entries matters.
  return {Definition("d1", "TAX_1", "Sales tax", 800, TTaxCalcMode::tcmAdditive, 1, salesCompound),
          Definition("d2", "TAX_2", "City tax", 250)};
}

// The 150 off is split over the taxable 1500 as 120 and 30, which leaves a base of 1350. The taxes
// are 8 %, 108, and 2.5 %, 33.75 rounded to 34. Unlike included VAT they come on top: 3350 + 142 =
// 3492.
TEST(StackedTax, WorkedExample) {
  auto cart = MakeCart({{"a", 1200}, {"b", 300}, {"c", 2000, 1, 0, true}});
  TCartTaxBreakdown b;
  CalculateStackedTax(cart, AmountOff(150), SalesAndCityTax(), b, 0);
  EXPECT_EQ(b.SubtotalAmount, 3500);
  EXPECT_EQ(Shares(b), (std::vector<int64_t>{120, 30, 0}));
  EXPECT_EQ(b.Lines[0].SupplyAmount, 1080);
  EXPECT_EQ(b.Lines[1].DiscountedAmount, 270);
  EXPECT_EQ(b.Lines[2].SupplyAmount, 2000);
  // In this mode tax is worked out per definition on the cart's taxable sum and is not split back
  // over the lines. Code that adds up line taxes gets 0 here and must read the tax lines instead.
  for (const auto& l : b.Lines) EXPECT_EQ(l.TaxAmount, 0);
  EXPECT_EQ(b.TaxableAmount, 1350);
  EXPECT_EQ(b.ExemptAmount, 2000);
  EXPECT_EQ(b.SupplyAmount, 3350);
  ASSERT_EQ(b.TaxLines.size(), 2u);
  EXPECT_EQ(b.TaxLines[0], (TOrderTaxLine{"TAX_1", "Sales tax", TTaxCalcMode::tcmAdditive, 800, 1350, 108, 0}));
  EXPECT_EQ(b.TaxLines[1], (TOrderTaxLine{"TAX_2", "City tax", TTaxCalcMode::tcmAdditive, 250, 1350, 34, 0}));
  EXPECT_EQ(b.TaxAmount, 142);
  EXPECT_EQ(b.TotalAmount, 3492);

  // With the sales tax compound, the city tax is charged on 1350 + 108 = 1458, and 36.45 rounds to
  // 36. The tax becomes 144 instead of 142.
  CalculateStackedTax(cart, AmountOff(150), SalesAndCityTax(true), b, 0);
  EXPECT_EQ(b.TaxLines[1].BaseAmount, 1458);
  EXPECT_EQ(b.TaxLines[1].TaxAmount, 36);
  EXPECT_EQ(b.TotalAmount, 3494);

  // The service charge stands outside the supply and is not taxed.
  CalculateStackedTax(cart, AmountOff(150), SalesAndCityTax(), b, 1000);
  // The charge is 10 % of the supply of 3350, exempt line included. The tax stays at 142, so the
  // charge reaches the total alone: 3492 + 335 = 3827.
  EXPECT_EQ(b.ServiceChargeAmount, 335);
  EXPECT_EQ(b.TaxAmount, 142);
  EXPECT_EQ(b.TotalAmount, 3827);
}

TEST(StackedTax, DefinitionsThatAreNotChargedAndGroups) {
  auto cart = MakeCart({{"a", 1200}, {"b", 300}, {"c", 2000, 1, 0, true}});
  TCartTaxBreakdown b;
  auto defs = SalesAndCityTax();
  // Put between the two charged taxes, so that skipping it must not disturb its neighbours. An
  // included tax is already inside the price and adds nothing in this mode, even though its
  // definition is active.
  defs.insert(defs.begin() + 1, Definition("d3", "VAT_IN", "Included", 1000, TTaxCalcMode::tcmIncluded));
  TTaxDefinition inactive = Definition("d4", "OLD", "Old tax", 500);
  inactive.IsActive = false;
  defs.push_back(inactive);
  CalculateStackedTax(cart, AmountOff(150), defs, b, 0);
  ASSERT_EQ(b.TaxLines.size(), 2u);
  EXPECT_EQ(b.TaxAmount, 142);

  // A negative stack group counts as group 1, so a compound tax there raises the next base.
  defs = {Definition("d1", "TAX_1", "Sales tax", 800, TTaxCalcMode::tcmAdditive, -3, true),
          Definition("d2", "TAX_2", "City tax", 250, TTaxCalcMode::tcmAdditive, 1)};
  // The group -3 is read as 1 and so meets the city tax in the same group; the base of 1458 proves
  // it. Had the two stayed apart, the base would be 1350.
  CalculateStackedTax(cart, AmountOff(150), defs, b, 0);
  EXPECT_EQ(b.TaxLines[1].BaseAmount, 1458);
  // Another stack group keeps its own base.
  defs[1].StackGroup = 2;
  CalculateStackedTax(cart, AmountOff(150), defs, b, 0);
  EXPECT_EQ(b.TaxLines[1].BaseAmount, 1350);
  defs[1].StackGroup = std::numeric_limits<int32_t>::max();  // a stored number, not a count to allocate
  CalculateStackedTax(cart, AmountOff(150), defs, b, 0);
  EXPECT_EQ(b.TaxLines[1].BaseAmount, 1350);
}

// The taxable lines can absorb 500 of the 1000, and the other 500 goes to the exempt lines in
// proportion to what they have left. That is 166.5 and 333.5, cut to 166 and 333, with the spare
// unit going to x. The included-VAT rule, where the last line takes the rest, would have given 166
// and 334, so the two calculators cannot share one expectation.
TEST(StackedTax, DiscountBeyondTaxableFallsOnExemptByRoom) {
  auto cart = MakeCart({{"a", 300}, {"b", 200}, {"x", 333, 1, 0, true}, {"y", 667, 1, 0, true}});
  TCartTaxBreakdown b;
  CalculateStackedTax(cart, AmountOff(1000), SalesAndCityTax(), b, 0);
  // Rooms 333 and 667 share 500 with equal remainders: the smaller line id gets the unit.
  EXPECT_EQ(Shares(b), (std::vector<int64_t>{300, 200, 167, 333}));
  EXPECT_EQ(b.TaxableAmount, 0);
  EXPECT_EQ(b.ExemptAmount, 500);
  // No taxable amount: every active additive tax still gives a line, with 0.
  ASSERT_EQ(b.TaxLines.size(), 2u);
  EXPECT_EQ(b.TaxLines[0].TaxAmount, 0);
  EXPECT_EQ(b.TaxLines[1].TaxAmount, 0);
  EXPECT_EQ(b.TotalAmount, 500);
}

// ---- item-exclusive ----

std::vector<TTaxDefinition> ThreeGroups() {
  // The last two arguments are the VAT classification and the sort order, which comes back as the
  // last field of a tax line. The standard group must stay first, because the fallback test
  // expects stale lines to land on the first group.
  return {Definition("g-std", "STD", "Standard", 1000, TTaxCalcMode::tcmAdditive, 1, false, "standard", 0),
          Definition("g-red", "RED", "Reduced", 500, TTaxCalcMode::tcmAdditive, 1, false, "reduced", 1),
          Definition("g-exm", "EXM", "Exempt", 0, TTaxCalcMode::tcmAdditive, 1, false, "exempt", 2)};
}

// The discount comes first, then the service charge, then the tax on both. 1000 over 43000 gives
// 697.67, 279.07 and 23.26; the cut shares add up to 999 and the largest remainder lifts the first
// to 698. The charge is 10 % of 42000 and is spread in the same way over the discounted amounts,
// where the third line, 97.7, gets the spare unit.
TEST(ItemExclusiveTax, WorkedExample) {
  auto cart = MakeCart({{"a", 30000, 1, 0, false, "g-std"},
                        {"b", 12000, 1, 0, false, "g-red"},
                        {"c", 1000, 1, 0, false, "G-EXM"}});  // ids match ignoring case
  TCartTaxBreakdown b;
  CalculateItemExclusiveTax(cart, AmountOff(1000), ThreeGroups(), b, 1000);
  EXPECT_EQ(Shares(b), (std::vector<int64_t>{698, 279, 23}));
  EXPECT_EQ(b.Lines[0].DiscountedAmount, 29302);
  EXPECT_EQ(b.Lines[1].DiscountedAmount, 11721);
  EXPECT_EQ(b.Lines[2].DiscountedAmount, 977);
  EXPECT_EQ(b.ServiceChargeAmount, 4200);
  EXPECT_EQ(b.Lines[0].ServiceChargeShare, 2930);
  EXPECT_EQ(b.Lines[1].ServiceChargeShare, 1172);
  EXPECT_EQ(b.Lines[2].ServiceChargeShare, 98);
  // The base of a line is its discounted amount plus its part of the service charge: 29302 + 2930
  // = 32232. The charge is taxed at the rate of the line that carries it.
  EXPECT_EQ(b.Lines[0].TaxableBase, 32232);
  EXPECT_EQ(b.Lines[1].SupplyAmount, 12893);
  EXPECT_EQ(b.Lines[2].TaxableBase, 1075);
  EXPECT_EQ(b.Lines[0].TaxCode, "STD");
  EXPECT_EQ(b.Lines[1].RateBp, 500);
  ASSERT_EQ(b.TaxLines.size(), 3u);
  EXPECT_EQ(b.TaxLines[0], (TOrderTaxLine{"STD", "Standard", TTaxCalcMode::tcmAdditive, 1000, 32232, 3223, 0}));
  EXPECT_EQ(b.TaxLines[1], (TOrderTaxLine{"RED", "Reduced", TTaxCalcMode::tcmAdditive, 500, 12893, 645, 1}));
  EXPECT_EQ(b.TaxLines[2], (TOrderTaxLine{"EXM", "Exempt", TTaxCalcMode::tcmAdditive, 0, 1075, 0, 2}));
  EXPECT_EQ(b.Lines[0].TaxAmount, 3223);
  // The supply already holds the service charge, 42000 + 4200, so the total is supply plus tax,
  // 46200 + 3868 = 50068. Adding the charge once more, as the other two modes do, would count it
  // twice.
  EXPECT_EQ(b.SupplyAmount, 46200);
  EXPECT_EQ(b.TaxAmount, 3868);
  EXPECT_EQ(b.TaxableAmount, 45125);
  EXPECT_EQ(b.ExemptAmount, 1075);
  EXPECT_EQ(b.DiscountAmount, 1000);
  EXPECT_EQ(b.TotalAmount, 50068);
}

// Tax is rounded once for the group and then shared out: 10 % of 210 is 21. Rounding each line by
// itself would turn 10.5 into 11 twice and give 22. The remainders are equal, so the spare unit
// goes to id a, although b stands first in the cart.
TEST(ItemExclusiveTax, TiesGoToTheSmallerLineIdAndUnusedGroupsGiveNoLine) {
  auto cart = MakeCart({{"b", 105, 1, 0, false, "g-std"}, {"a", 105, 1, 0, false, "g-std"}});
  TCartTaxBreakdown b;
  CalculateItemExclusiveTax(cart, TOrderDiscountState{}, ThreeGroups(), b, 0);
  ASSERT_EQ(b.TaxLines.size(), 1u);
  EXPECT_EQ(b.TaxLines[0].TaxAmount, 21);
  EXPECT_EQ(b.Lines[0].TaxAmount, 10);
  EXPECT_EQ(b.Lines[1].TaxAmount, 11);
}

// Line b enters with 4000 after its own discount of 1000. The order discount is 10 % of 14000, so
// the total discount is 2400. The service charge is 10 % of the remaining 12600, and the tax is 10
// % of 12600 + 1260.
TEST(ItemExclusiveTax, PercentDiscountOnNetsAndServiceAfterIt) {
  auto cart = MakeCart({{"a", 10000, 1, 0, false, "g-std"}, {"b", 5000, 1, 1000, false, "g-std"}});
  TCartTaxBreakdown b;
  CalculateItemExclusiveTax(cart, PercentOff(10), ThreeGroups(), b, 1000);
  EXPECT_EQ(b.DiscountAmount, 2400);
  EXPECT_EQ(Shares(b), (std::vector<int64_t>{1000, 400}));
  EXPECT_EQ(b.ServiceChargeAmount, 1260);
  EXPECT_EQ(b.SupplyAmount, 13860);
  EXPECT_EQ(b.TaxAmount, 1386);
  EXPECT_EQ(b.TotalAmount, 15246);
}

TEST(ItemExclusiveTax, EmptyCartAndMissingGroups) {
  TCartLineList empty;
  TCartTaxBreakdown b;
  // An empty cart gives zeros even without groups, since no line needs one.
  CalculateItemExclusiveTax(empty, AmountOff(100), {}, b, 0);
  EXPECT_EQ(b.TotalAmount, 0);
  EXPECT_TRUE(b.Lines.empty());

  // With no groups at all there is nothing to fall back on, so both carts are refused. The message
  // depends on the line: a blank group id is reported as not assigned, one that matches nothing as
  // unknown or inactive.
  auto blank = MakeCart({{"a", 100}, {"b", 200}});
  try {
    CalculateItemExclusiveTax(blank, TOrderDiscountState{}, {}, b, 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Item-exclusive tax mode: cart line 0 (\"menu a\") has no assigned tax group.");
  }
  auto unknown = MakeCart({{"a", 100, 1, 0, false, "g-gone"}});
  try {
    CalculateItemExclusiveTax(unknown, TOrderDiscountState{}, {}, b, 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Item-exclusive tax mode: cart line 0 references an unknown or inactive tax group.");
  }
}

class ItemExclusiveFallback : public test::DataDirTest {};

// When groups exist, a blank or unknown id does not stop the sale. The calculator writes the id of
// the first group into the cart line itself, so the caller's cart is changed. Lines b and c are
// then taxed together, 10 % of 2500, beside 5 % of 1000 for line a.
TEST_F(ItemExclusiveFallback, StaleGroupMovesToTheFirstGroupAndIsLogged) {
  auto cart = MakeCart({{"a", 1000, 1, 0, false, "g-red"}, {"b", 2000, 1, 0, false, "g-gone"}, {"c", 500}});
  TCartTaxBreakdown b;
  CalculateItemExclusiveTax(cart, TOrderDiscountState{}, ThreeGroups(), b, 0);
  EXPECT_EQ(cart[1]->TaxDefinitionId, "g-std");
  EXPECT_EQ(cart[2]->TaxDefinitionId, "g-std");
  EXPECT_EQ(b.Lines[1].TaxCode, "STD");
  EXPECT_EQ(b.TaxAmount, 50 + 250);
  std::string log = ReadLog();
  EXPECT_NE(log.find("[ItemExclusiveTaxCalculator] Defensive fallback: cart line 1 (\"menu b\") "
                     "tax_definition_id=\"g-gone\" is empty or not in active store groups; assigned default STD "
                     "(g-std)"),
            std::string::npos);
  EXPECT_NE(log.find("cart line 2 (\"menu c\") tax_definition_id=\"\""), std::string::npos);
}

// ---- largest remainder ----

TEST(AllocateByLargestRemainder, Cases) {
  // Each share is amount * weight / sum of weights, cut down, and the spare units go one by one to
  // the largest remainders. Ties go to the smaller key, or to the earlier position if keys are
  // absent, equal or of the wrong number. For weights 0, 3, 3 and amount 5 the shares are 0, 2.5
  // and 2.5, and b gets the spare unit.
  const struct {
    const char* name;
    std::vector<int64_t> weights;
    std::vector<std::string> keys;
    int64_t amount;
    std::vector<int64_t> expected;
  } cases[] = {
      {"worked example", {30000, 12000, 1000}, {"a", "b", "c"}, 1000, {698, 279, 23}},
      {"all weights zero", {0, 0, 0}, {"a", "b", "c"}, 100, {0, 0, 0}},
      {"no amount", {5, 5}, {"a", "b"}, 0, {0, 0}},
      {"negative amount", {5, 5}, {"a", "b"}, -3, {0, 0}},
      {"no weights", {}, {}, 10, {}},
      {"tie to smaller key", {1, 1, 1}, {"c", "a", "b"}, 2, {0, 1, 1}},
      {"tie without keys: earlier", {1, 1, 1}, {}, 2, {1, 1, 0}},
      {"keys of another length ignored", {1, 1, 1}, {"z", "a"}, 1, {1, 0, 0}},
      {"equal keys: earlier", {1, 1}, {"k", "k"}, 1, {1, 0}},
      {"zero weight gets nothing", {0, 3, 3}, {"a", "b", "c"}, 5, {0, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The leftover 99 shows that the output is replaced and resized, even for empty weights or an
    // amount that gives nothing to share.
    std::vector<int64_t> shares{99};
    AllocateByLargestRemainder(c.weights, c.keys, shares, c.amount);
    EXPECT_EQ(shares, c.expected);
  }
  // Weights whose product with the amount leaves 64 bits are still split exactly.
  std::vector<int64_t> shares;
  // 4e18 * 3e9 is 1.2e28, far beyond 64 bits, while the sum of the weights, 6e18, still fits. The
  // split is two to one.
  AllocateByLargestRemainder({4000000000000000000LL, 2000000000000000000LL}, {}, shares, 3000000000LL);
  EXPECT_EQ(shares, (std::vector<int64_t>{2000000000LL, 1000000000LL}));
}

// ---- random carts ----

struct RandomCart {
  TCartLineList lines;
  TOrderDiscountState discount;
  int32_t serviceBp = 0;
};

// The generator is passed by reference, so carts follow one another in a single stream and one
// extra draw changes all later carts. The standard leaves the algorithm of
// uniform_int_distribution open, so another library may build other carts from the same seed. That
// is why the property test checks sums and not fixed amounts.
RandomCart MakeRandomCart(std::mt19937_64& rng, const std::vector<TTaxDefinition>& groups) {
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  RandomCart c;
  int n = static_cast<int>(pick(0, 12));
  for (int i = 0; i < n; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = "line-" + std::to_string(pick(0, 999));  // duplicates allowed
    line->MenuName = "m";
    // One price in five is from 0 to 50, where rounding weighs most. The others are multiples of
    // 100, about half of them with up to 99 added.
    line->UnitPrice = pick(0, 4) == 0 ? pick(0, 50) : pick(0, 600) * 100 + pick(0, 1) * pick(0, 99);
    line->Quantity = static_cast<int32_t>(pick(1, 6));
    if (pick(0, 2) == 0) {
      TCartLineOption o;
      o.PriceDelta = pick(-200, 2000);
      o.Quantity = static_cast<int32_t>(pick(1, 3));
      line->AddOption(o);
      // An option may lower the price by up to 200 and push a cheap line below zero. Dropping the
      // options brings the gross back to price times quantity, and the upper bound of the draw for
      // the manual discount relies on it being non-negative.
      if (line->GrossAmount() < 0) line->Options.clear();
    }
    switch (pick(0, 4)) {
      case 0:
        line->ManualDiscount.Kind = dkAmount;
        // The amount may exceed the line by up to 500, so the cap on line discounts is exercised
        // too. Percent discounts below draw a minimum quantity of up to 3, which a line of one or
        // two pieces can miss.
        line->ManualDiscount.Value = pick(0, line->GrossAmount() + 500);
        break;
      case 1:
        line->AutoDiscount.Kind = dkPercent;
        line->AutoDiscount.Value = pick(0, 100);
        line->AutoDiscount.MinQuantity = static_cast<int32_t>(pick(0, 3));
        break;
      default:
        break;
    }
    line->TaxTreatment = pick(0, 3) == 0 ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
    // The guard is needed because size() is unsigned: for an empty list, size() - 1 would wrap and
    // give the draw an invalid range.
    if (!groups.empty())
      line->TaxDefinitionId = groups[static_cast<size_t>(pick(0, groups.size() - 1))].TaxDefinitionId;
    c.lines.push_back(std::move(line));
  }
  int64_t subtotal = 0;
  for (const auto& l : c.lines) subtotal += l->GrossAmount();
  switch (pick(0, 3)) {
    case 0:
      // Up to 1000 more than the gross subtotal, so the order discount must be capped. The
      // percentages below run to 110 for the same reason.
      c.discount = AmountOff(pick(0, subtotal + 1000));
      break;
    case 1:
      c.discount = PercentOff(pick(0, 110));
      break;
    case 2:
      c.discount = AmountOff(pick(0, 7));  // small amounts stress the remainders
      break;
    default:
      break;
  }
  // The two zeros make a cart without a service charge more frequent. One cart in six draws a rate
  // between 0 and 10000 bp instead of one from the table.
  const int32_t rates[] = {0, 0, 500, 1000, 1250};
  c.serviceBp = pick(0, 5) == 5 ? static_cast<int32_t>(pick(0, 10000)) : rates[pick(0, 4)];
  return c;
}

enum class Mode { Included, Stacked, ItemExclusive };

// A fatal assertion returns from this function alone, so the caller's loop goes on; the trace set
// there names the round. Sums are built from the lines and compared with the breakdown's totals,
// so a unit lost or counted twice in a split shows up.
void CheckInvariants(const RandomCart& c, const TCartTaxBreakdown& b, Mode mode) {
  ASSERT_EQ(b.Lines.size(), c.lines.size());
  int64_t lineDiscounts = 0, shareSum = 0, supplySum = 0, lineTaxSum = 0, serviceShareSum = 0;
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const auto& e = b.Lines[i];
    int64_t net = c.lines[i]->NetLineAmount();
    lineDiscounts += c.lines[i]->DiscountAmount();
    ASSERT_GE(e.OrderDiscountShare, 0) << i;
    // A share may not exceed what the line still costs after its own discount, or its discounted
    // amount would turn negative.
    ASSERT_LE(e.OrderDiscountShare, net) << i;
    ASSERT_GE(e.DiscountedAmount, 0) << i;
    ASSERT_GE(e.SupplyAmount, 0) << i;
    ASSERT_GE(e.TaxAmount, 0) << i;
    ASSERT_GE(e.ServiceChargeShare, 0) << i;
    ASSERT_EQ(e.DiscountedAmount, net - e.OrderDiscountShare) << i;
    shareSum += e.OrderDiscountShare;
    supplySum += e.SupplyAmount;
    lineTaxSum += e.TaxAmount;
    serviceShareSum += e.ServiceChargeShare;
  }
  int64_t taxLineSum = 0;
  for (const auto& t : b.TaxLines) {
    ASSERT_GE(t.TaxAmount, 0);
    ASSERT_GE(t.BaseAmount, 0);
    taxLineSum += t.TaxAmount;
  }
  ASSERT_GE(b.TotalAmount, 0);
  // Every unit of the order discount lands on a line.
  ASSERT_EQ(shareSum, b.DiscountAmount - lineDiscounts);
  ASSERT_EQ(supplySum, b.SupplyAmount);
  ASSERT_EQ(taxLineSum, b.TaxAmount);
  const int64_t afterDiscount = b.SubtotalAmount - b.DiscountAmount;
  switch (mode) {
    case Mode::Included:
      ASSERT_EQ(lineTaxSum, b.TaxAmount);
      ASSERT_EQ(b.SupplyAmount + b.TaxAmount, afterDiscount);
      ASSERT_EQ(b.SupplyAmount + b.TaxAmount + b.ServiceChargeAmount, b.TotalAmount);
      ASSERT_EQ(b.TaxableAmount + b.ExemptAmount, afterDiscount);
      break;
    case Mode::Stacked:
      // The three modes put the service charge in different places. Here, as with included VAT, it
      // stands beside the supply and is added to the total. There is no check of line taxes, since
      // this mode leaves them at 0.
      ASSERT_EQ(b.SupplyAmount, afterDiscount);
      ASSERT_EQ(b.SupplyAmount + b.TaxAmount + b.ServiceChargeAmount, b.TotalAmount);
      ASSERT_EQ(b.TaxableAmount + b.ExemptAmount, b.SupplyAmount);
      break;
    case Mode::ItemExclusive:
      ASSERT_EQ(lineTaxSum, b.TaxAmount);
      // The charge is split over the lines and must arrive whole, as in 2930 + 1172 + 98 = 4200.
      // It is part of the supply, so the total below does not add it again.
      ASSERT_EQ(serviceShareSum, b.ServiceChargeAmount);
      ASSERT_EQ(b.SupplyAmount, afterDiscount + b.ServiceChargeAmount);
      ASSERT_EQ(b.SupplyAmount + b.TaxAmount, b.TotalAmount);
      ASSERT_EQ(b.TaxableAmount + b.ExemptAmount, b.SupplyAmount);
      break;
  }
}

TEST(TaxProperty, BreakdownSumsExactlyInEveryMode) {
  // The fixed seed repeats the same run with the same library. All three modes draw from this one
  // generator, so a change to the draws of one block also alters the carts of the others.
  std::mt19937_64 rng(20240607);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE(round);
    // Included VAT (also what tax_excluded / tax_additive fall back to).
    {
      RandomCart c = MakeRandomCart(rng, {});
      TCartTaxBreakdown b;
      // One round in four uses a rate from 1 to 3000 bp instead of 10 %. The rate never becomes 0
      // here.
      CalculateIncludedVat(c.lines, c.discount, Vat(pick(0, 3) == 0 ? static_cast<int32_t>(pick(1, 3000)) : 1000), b,
                           c.serviceBp);
      CheckInvariants(c, b, Mode::Included);
    }
    // Stacked, as tax_excluded and tax_additive compute it.
    {
      std::vector<TTaxDefinition> defs;
      int nd = static_cast<int>(pick(1, 4));
      // Includes groups of -1 and 0, included definitions that must add nothing, and compound
      // taxes at any position. It may happen that no additive tax is drawn; the sums must still
      // hold with an empty list of tax lines.
      for (int d = 0; d < nd; ++d)
        defs.push_back(Definition("d" + std::to_string(d), "T" + std::to_string(d), "Tax",
                                  static_cast<int32_t>(pick(0, 2500)),
                                  pick(0, 5) == 0 ? TTaxCalcMode::tcmIncluded : TTaxCalcMode::tcmAdditive,
                                  static_cast<int32_t>(pick(-1, 2)), pick(0, 1) == 0));
      RandomCart c = MakeRandomCart(rng, {});
      TCartTaxBreakdown b;
      CalculateStackedTax(c.lines, c.discount, defs, b, c.serviceBp);
      CheckInvariants(c, b, Mode::Stacked);
    }
    // Item-exclusive.
    {
      std::vector<TTaxDefinition> groups;
      int ng = static_cast<int>(pick(1, 3));
      for (int g = 0; g < ng; ++g) {
        // An exempt group is given a rate of 0, the one rate that such a group may be saved with.
        // A standard group can draw 0 as well, so rate and classification vary separately.
        bool exempt = pick(0, 3) == 0;
        groups.push_back(Definition("g" + std::to_string(g), "G" + std::to_string(g), "Group",
                                    exempt ? 0 : static_cast<int32_t>(pick(0, 2500)), TTaxCalcMode::tcmAdditive, 1,
                                    false, exempt ? "exempt" : "standard"));
      }
      RandomCart c = MakeRandomCart(rng, groups);
      TCartTaxBreakdown b;
      CalculateItemExclusiveTax(c.lines, c.discount, groups, b, c.serviceBp);
      CheckInvariants(c, b, Mode::ItemExclusive);
    }
  }
}

}  // namespace
}  // namespace varnel
