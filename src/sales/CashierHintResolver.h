#pragma once
// The one hint line of the sales screen: a menu in the cart that lacks an
// option group it should have, else a menu often ordered with the one just
// rung up at this hour. The resolver is a pure function of its input.
#include <cstdint>

#include "core/AppClock.h"
#include "sales/CashierHintTypes.h"

namespace varnel {

struct TCashierHintSettings {
  bool Enabled = true;
  bool OptionMissingEnabled = true;
  bool CopurchaseEnabled = true;
  bool ExcludeLowMargin = false;
};

// The four switches through the settings cache: trimmed and lower-cased,
// empty gives the default, "true", "1" and "yes" give on, anything else off.
TCashierHintSettings ReadCashierHintSettings();

struct THourBucket {
  int32_t Bucket = 0;
  int32_t Remainder = 0;
};
// The hour of the time (0..23) divided by the bucket size (3 when below 1), and the remainder.
THourBucket HourBucketOf(int32_t bucketSize, TDateTime time);

void ResolveCashierHint(const TCashierHintResolveInput& input, TCashierHint& hint);

// The co-purchase thresholds a statistic must reach.
constexpr int32_t kHintMinACount = 30;
constexpr int32_t kHintMinPairCount = 5;
constexpr int32_t kHintMinConfidenceBp = 1500;
constexpr int32_t kHintMinLiftBp = 12000;

}  // namespace varnel
