#pragma once
// Taxes charged on top of tax-free prices ("tax_excluded", "tax_additive"):
// every active additive definition is charged on the taxable part of the
// whole order; definitions stack in groups and may compound. Pure computation.
#include <cstdint>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

void CalculateStackedTax(const TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                         const std::vector<TTaxDefinition>& definitions, TCartTaxBreakdown& breakdown,
                         int32_t serviceChargeRateBp);

// Places what is left of the order discount on the lines of one treatment by
// their remaining room (largest remainder, ties to the smaller line id).
void AllocateRemainingDiscount(const TCartLineList& lines, std::vector<int64_t>& shares, bool taxable,
                               int64_t& remaining);

}  // namespace varnel
