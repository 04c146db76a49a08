#pragma once
// Voiding one card payment on the terminal, for refunds. A terminal that says
// the approval is already cancelled may have done what was asked; but those
// phrases also turn up inside refusals, so such an answer counts as success
// only when the operator confirms that the terminal shows the approval
// cancelled. No state.
#include <cstdint>
#include <string>

#include "core/AppClock.h"
#include "data/VanTypes.h"

namespace varnel {

class TRefundPaymentService {
 public:
  // "yyyymmdd" of the text as a time stamp, else of the fallback, else empty.
  static void FormatOriginalApprovalDate(const std::string& text, TDateTime fallback, std::string& date);
  // A successful answer, or one whose code, message or result text says the
  // approval is already cancelled.
  static bool IsAlreadyCancelledResponse(const TVanApprovalResponse& response);
  // Runs the void through the card payment service (its exceptions pass on).
  // An "already cancelled" refusal is put to the operator; Yes turns it into
  // a success, No leaves the failure as it was.
  static void VoidCardApproval(const std::string& orderId, const std::string& attemptId, int64_t amount,
                               const std::string& approvalNo, const std::string& originalDate,
                               TVanApprovalResponse& response);
};

}  // namespace varnel
