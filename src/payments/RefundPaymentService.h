#pragma once
// Voiding one card payment on the terminal, for refunds. A terminal that says
// the approval is already cancelled may have done what was asked; but those
// phrases also turn up inside refusals, so such an answer counts as success
// only when the operator confirms that the terminal shows the approval
// cancelled. No state.
#include <cstdint>
#include <string>

#include "core/AppClock.h"
#include "data/SalesTypes.h"
#include "data/VanTypes.h"

namespace varnel {

// What one card payment of a refund came to.
enum class TCardRefundStep {
  NotCard,
  // Recorded in manual mode: the charge is on a terminal the POS does not drive.
  RecordedManually,
  AlreadyVoided,
  // Charged without an attempt on record: the terminal must cancel it by hand.
  NoAttempt,
  // Its attempt belongs to another order: the refund stops.
  Unmatched,
  // Still approved, and this refund voids nothing (a repeat after the voids).
  LeftApproved,
  Voided,
  VoidFailed,
};

struct TCardRefund {
  TCardRefundStep Step = TCardRefundStep::NotCard;
  bool Manual = false;         // voided through the manual provider
  std::string TerminalAnswer;  // why a void failed, in the terminal's words
};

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
  // Looks the payment's card attempt up and, when it is still approved and
  // voidApproved holds, voids it and records the attempt cancelled; who
  // names the caller in the log.
  static TCardRefund RefundCardPayment(const std::string& orderId, const TOrderPaymentEntry& payment,
                                       bool voidApproved, const char* who);
};

}  // namespace varnel
