#pragma once
// Item-exclusive taxes ("item_exclusive"): every line belongs to one tax
// group, each group is taxed on the sum of its lines, and the service charge
// is spread over the lines and taxed with them. Also the whole-unit
// proportional split that the settlement allocator shares.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

// Raises std::runtime_error for a line without a group when no group is
// given, or a line whose group is unknown. A line whose group is missing or
// stale while groups exist is moved to the first group (on the line itself).
void CalculateItemExclusiveTax(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                               const std::vector<TTaxDefinition>& groups, TCartTaxBreakdown& breakdown,
                               int32_t serviceChargeRateBp);

// Splits amount over the weights in whole units so that the parts add up to
// it: floors first, then one unit each to the largest remainders, ties to the
// smaller key (byte-wise) when there is a key per weight, else the earlier.
void AllocateByLargestRemainder(const std::vector<int64_t>& weights, const std::vector<std::string>& keys,
                                std::vector<int64_t>& shares, int64_t amount);

}  // namespace varnel
