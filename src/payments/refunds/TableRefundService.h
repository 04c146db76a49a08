#pragma once
// Refunding one settlement of a table order (a pre-payment, a split, the
// balance: each its own order), newest first. Its card approvals are voided
// on the terminal first; then one transaction reverses the points, marks the
// order refunded, records the refund with its taxes, gives back what the
// settlement paid on the table order and returns the menu quantities. The
// settlement's refund status records how far a refund got, so a refund that
// failed half-way can be repeated without voiding a card twice. UI thread.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

// The refund asked for comes out of turn: a table's settlements are refunded
// newest first. A rule the staff follows, told as a notice, not a failure.
class ETableRefundOutOfTurn : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a finished refund did to the table besides the refund itself.
struct TTableRefundNotice {
  bool TableReopened = false;
  // The refund left the table order owing OwedAmount, and the order, closed,
  // could not be made active again (another order is active on the table);
  // the refund is complete all the same, and the refunded part names that
  // order from then on. Told for whatever part was refunded, not only the
  // one that closed the table.
  bool ReopenRefused = false;
  std::string ReopenRefusedReason;  // "active_order_exists" or "not_found"
  int64_t OwedAmount = 0;
  std::string Message;              // for the operator; empty when nothing is to be told
  // Card charges the refund did not cancel on a terminal, which the operator
  // cancels there: approvals with no attempt on record, and a card payment
  // made or voided in manual mode (no terminal linked).
  std::vector<std::string> UnvoidedApprovals;
  bool ManualCardRefund = false;
};

class TTableRefundService {
 public:
  // True when refunded; false when the order is not an open settlement.
  // Raises ETableRefundOutOfTurn for a settlement older than the newest open
  // one, and raises for every other failure. A screen takes the notice too:
  // what the refund left owing must be told.
  static bool RefundSettlement(const std::string& orderId, const std::string& reason);
  static bool RefundSettlement(const std::string& orderId, const std::string& reason, TTableRefundNotice& notice);
};

}  // namespace varnel
