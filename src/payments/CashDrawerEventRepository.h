#pragma once
// cash_drawer_events: one row for every drawer opening the program caused.
#include <string>

namespace varnel {

class TCashDrawerEventRepository {
 public:
  // An "open" event now; blank texts are stored as NULL. Joins an open write
  // transaction or runs in its own.
  static void Insert(const std::string& orderId, const std::string& terminalId, const std::string& reasonText,
                     const std::string& triggerSource);
};

}  // namespace varnel
