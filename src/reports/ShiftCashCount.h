#pragma once
// The drawer count of the shift dialogs: the store currency's notes and coins,
// largest first, and the counted total of their counts and an "Other" amount.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TCashDenomination {
  std::string Label;
  int64_t Amount = 0;  // minor units
};

// A currency without its own list counts in the US dollar's.
std::vector<TCashDenomination> BuildCashDenominations(const std::string& currencyCode, int minorUnit);
// The store currency's list.
std::vector<TCashDenomination> StoreCashDenominations();

// Counts are whole numbers ("1,000" reads as 1000; anything else as 0); the
// total stops at the largest 64-bit amount instead of wrapping.
int64_t CountCashTotal(const std::vector<TCashDenomination>& denominations, const std::vector<std::string>& counts,
                       const std::string& otherText);

}  // namespace varnel
