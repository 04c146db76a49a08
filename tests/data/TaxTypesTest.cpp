// Text forms, rate formatting and percent parsing of the tax vocabulary.
#include <gtest/gtest.h>

#include "data/TaxTypes.h"

namespace varnel {
namespace {

TEST(TaxTypes, TreatmentTexts) {
  // Case and outer blanks don't matter, but the word must match as a whole: "tax-exempt" falls
  // back to taxable. hasValue separates the two ways to get there: "none" is a text that was
  // given, blank text is no value at all.
  const struct {
    const char* text;
    TTaxTreatment expected;
    bool hasValue;
  } cases[] = {
      {"exempt", TTaxTreatment::ttExempt, true},   {"EXEMPT", TTaxTreatment::ttExempt, true},
      {" ExEmpt ", TTaxTreatment::ttExempt, true}, {"tax-exempt", TTaxTreatment::ttTaxable, true},
      {"", TTaxTreatment::ttTaxable, false},       {"   ", TTaxTreatment::ttTaxable, false},
      {"none", TTaxTreatment::ttTaxable, true},    {"taxable", TTaxTreatment::ttTaxable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TaxTreatmentFromText(c.text), c.expected);
    // Starts as the opposite of what is expected, so a call that leaves the flag unset fails the
    // check.
    bool has = !c.hasValue;
    EXPECT_EQ(TryTaxTreatmentFromText(c.text, has), c.expected);
    EXPECT_EQ(has, c.hasValue);
  }
  EXPECT_EQ(TaxTreatmentToText(TTaxTreatment::ttExempt), "exempt");
  // A value outside the enum takes the same fallback as an unknown text, so what is written out
  // can be read back.
  EXPECT_EQ(TaxTreatmentToText(static_cast<TTaxTreatment>(9)), "taxable");
}

TEST(TaxTypes, ModeAndCalcModeTexts) {
  EXPECT_EQ(TaxModeFromText("Item_Exclusive"), TStoreTaxMode::tmItemExclusive);
  EXPECT_EQ(TaxModeFromText(" tax_excluded "), TStoreTaxMode::tmTaxExcluded);
  EXPECT_EQ(TaxModeFromText("TAX_ADDITIVE"), TStoreTaxMode::tmTaxAdditive);
  // "included" is not the stored word, which is "tax_included". It gives the right mode by way of
  // the fallback, as the empty text does.
  EXPECT_EQ(TaxModeFromText("included"), TStoreTaxMode::tmTaxIncluded);
  EXPECT_EQ(TaxModeFromText(""), TStoreTaxMode::tmTaxIncluded);
  EXPECT_EQ(TaxModeToText(static_cast<TStoreTaxMode>(7)), "tax_included");
  // Values 0 to 3 are the four modes. Each must survive the trip to text and back, or a saved
  // setting would load as another mode.
  for (int m = 0; m <= 3; ++m) {
    auto mode = static_cast<TStoreTaxMode>(m);
    EXPECT_EQ(TaxModeFromText(TaxModeToText(mode)), mode);
  }
  EXPECT_TRUE(IsTaxIncludedMode(TStoreTaxMode::tmTaxIncluded));
  EXPECT_FALSE(IsTaxIncludedMode(TStoreTaxMode::tmTaxAdditive));

  EXPECT_EQ(TaxCalcModeFromText(" Additive"), TTaxCalcMode::tcmAdditive);
  // An unknown calculation mode becomes included, in line with the fallback of the store mode.
  EXPECT_EQ(TaxCalcModeFromText("stacked"), TTaxCalcMode::tcmIncluded);
  EXPECT_EQ(TaxCalcModeToText(TTaxCalcMode::tcmAdditive), "additive");
  EXPECT_EQ(TaxCalcModeToText(TTaxCalcMode::tcmIncluded), "included");
  EXPECT_EQ(StandardVatTaxCode(), "KR_VAT");
}

TEST(TaxTypes, DefaultSettings) {
  TStoreTaxSettings s = DefaultStoreTaxSettings();
  EXPECT_EQ(s.TaxMode, TStoreTaxMode::tmTaxIncluded);
  EXPECT_EQ(s.DefaultTaxTreatment, TTaxTreatment::ttTaxable);
  // Rates are in basis points, hundredths of a percent: 1000 is 10%.
  EXPECT_EQ(s.VatRateBp, 1000);
  EXPECT_TRUE(s.ReceiptShowSupply);
  EXPECT_TRUE(s.ReceiptShowTaxDetail);
}

TEST(TaxTypes, FormatRates) {
  // The full form drops zeros at the end but keeps those inside: 1250 gives "12.5", 1005 gives
  // "10.05". The whole form cuts toward zero without rounding: -1250 gives "-12" and 50 gives "0",
  // with no minus sign or fraction left over.
  const struct {
    int32_t bp;
    const char* full;
    const char* whole;
  } cases[] = {
      {1000, "10", "10"}, {1250, "12.5", "12"},    {1005, "10.05", "10"}, {833, "8.33", "8"}, {0, "0", "0"},
      {-500, "-5", "-5"}, {-1250, "-12.5", "-12"}, {5, "0.05", "0"},      {50, "0.5", "0"},   {10010, "100.1", "100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRateBp(c.bp), c.full) << c.bp;
    EXPECT_EQ(FormatRateBpWhole(c.bp), c.whole) << c.bp;
  }
  EXPECT_EQ(FormatTaxNameWithRate("VAT", 1250), "VAT(12.5%)");
}

TEST(TaxTypes, ParsePercent) {
  // Percent times 100 gives basis points, and a half goes to the even neighbour: 0.125 is 12.5 and
  // becomes 12, 0.375 is 37.5 and becomes 38. A comma may stand for the decimal point, but not
  // next to one, so "1,000.5" is refused and not read as a thousand. Rates above 100 pass;
  // negative ones don't, although FormatRateBp can print them.
  const struct {
    const char* text;
    bool ok;
    int32_t bp;
  } cases[] = {
      {"10", true, 1000},     {"12.5", true, 1250},  {"12,5", true, 1250}, {"7,25", true, 725}, {"0", true, 0},
      {"150", true, 15000},   {" 8.33 ", true, 833}, {"+5", true, 500},    {"0.125", true, 12}, {"0.375", true, 38},
      {"-1", false, -1},      {"abc", false, -1},    {"", false, -1},      {"  ", false, -1},   {"1.2.3", false, -1},
      {"1,000.5", false, -1}, {"nan", false, -1},    {"inf", false, -1},   {"1e30", false, -1}, {"10%", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A value that no case expects, so the test sees that a failed parse writes -1 instead of
    // leaving the caller's number in place.
    int32_t bp = 42;
    EXPECT_EQ(TryParsePercentToBp(c.text, bp), c.ok);
    EXPECT_EQ(bp, c.bp);
  }
}

TEST(TaxTypes, ClearBreakdown) {
  TCartTaxBreakdown b;
  // All eight amounts start at 1, so one that the clear missed would make the sum below 1 and not
  // 0.
  b.SubtotalAmount = b.DiscountAmount = b.ServiceChargeAmount = b.TaxableAmount = 1;
  b.ExemptAmount = b.SupplyAmount = b.TaxAmount = b.TotalAmount = 1;
  b.Lines.resize(2);
  b.TaxLines.resize(1);
  ClearCartTaxBreakdown(b);
  EXPECT_EQ(b.SubtotalAmount + b.DiscountAmount + b.ServiceChargeAmount + b.TaxableAmount + b.ExemptAmount +
                b.SupplyAmount + b.TaxAmount + b.TotalAmount,
            0);
  EXPECT_TRUE(b.Lines.empty());
  EXPECT_TRUE(b.TaxLines.empty());
}

}  // namespace
}  // namespace varnel
