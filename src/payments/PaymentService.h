#pragma once
// Helpers of the payment flow that the sale flow calls before it asks a terminal.
#include <cstdint>
#include <string>

#include "data/SalesTypes.h"

namespace varnel {

class TPaymentService {
 public:
  // A new attempt with a new id and the statuses pending / pending / none.
  static TPaymentAttemptDraft NewAttemptDraft(const std::string& orderId, const std::string& terminalId,
                                              const std::string& paymentMethod, int64_t amount);
};

}  // namespace varnel
