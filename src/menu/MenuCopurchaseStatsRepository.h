#pragma once
// The co-purchase statistics of one store and hour bucket (-1: all hours),
// filed under their anchor menu, each list by descending lift.
#include <cstdint>
#include <string>

#include "sales/CashierHintTypes.h"

namespace varnel {

class TMenuCopurchaseStatsRepository {
 public:
  static TCopurchaseStatsByMenu LoadForHourBucket(const std::string& storeProfileId, int32_t hourBucket);
};

}  // namespace varnel
