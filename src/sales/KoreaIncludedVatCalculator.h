#pragma once
// Korean VAT contained in the menu prices: spreads the order discount over
// the lines, splits each taxable line into supply value and VAT and fills the
// breakdown with one "KR_VAT" line. Pure computation.
#include <cstdint>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

// What every calculator first reads off the lines.
struct TCartLineSums {
  std::vector<int64_t> Nets;  // per line, after its own discounts
  std::vector<size_t> Taxable, Exempt;
  int64_t LineDiscounts = 0, TaxableNet = 0, ExemptNet = 0;
};
// Also sizes the breakdown's lines, sets their treatment and the subtotal.
void SumCartLines(const TCartLineList& lines, TCartTaxBreakdown& breakdown, TCartLineSums& sums);

void CalculateIncludedVat(const TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                          const TStoreTaxSettings& settings, TCartTaxBreakdown& breakdown, int32_t serviceChargeRateBp);

// The VAT inside a VAT-inclusive amount, rounded half up; 0 for a zero or
// negative amount or rate.
int64_t VatFromGross(int32_t rateBp, int64_t amount);
// amount x rate / 10000 rounded half up; 0 for a zero or negative amount or
// rate. Raises EAmountOutOfRange when the result does not fit 64 bits.
int64_t ApplyRateBp(int32_t rateBp, int64_t amount);

}  // namespace varnel
