#pragma once
// Cash-receipt requests. What exists now: the start-up recovery of requests
// left in progress when the program ended.
#include <string>

namespace varnel {

class TCashReceiptRepository {
 public:
  // Every "IN_PROGRESS" request becomes "CHECK_REQUIRED" with the reason;
  // returns how many changed.
  static int MarkInProgressCheckRequired(const std::string& reason);
};

}  // namespace varnel
