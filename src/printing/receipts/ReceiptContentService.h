#pragma once
// Everything one receipt shows about a completed order, gathered before it
// is printed or reprinted: the order with its lines and payments, the
// payments taken earlier on the same table order, the member's points and,
// for a table paid in parts, what is left after this payment.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "customers/LoyaltyService.h"
#include "data/SalesTypes.h"

namespace varnel {

class TReceiptContent {
 public:
  TCartLineList Lines;
  TOrderDraft Order;
  std::vector<TOrderPaymentEntry> Payments;
  std::vector<TTablePriorPaymentEntry> PriorPayments;
  TLoyaltySettlementPreview Loyalty;
  int64_t AmountPaid = 0;
  // 0 when nothing remains or no part payment; -1 when a part payment's
  // remaining amount cannot be read.
  int64_t BalanceAfter = 0;
  // The final balance payment shows the whole table order.
  bool ShowsWholeTable = false;
};

class TReceiptContentService {
 public:
  // Null when the order cannot be loaded; database errors are raised.
  static std::unique_ptr<TReceiptContent> BuildForOrder(const std::string& orderId);
  // The earlier payments of a table order, before the settlement of
  // currentOrderId (all of them when it is empty), paid settlements only.
  static void LoadPriorPayments(const std::string& tableOrderId, const std::string& currentOrderId,
                                std::vector<TTablePriorPaymentEntry>& entries);
  // The digits after "remaining_after": in the settlement's meta text;
  // false when there are none (a sign included).
  static bool TryReadRemainingAfter(const std::string& metaJson, int64_t& value);
};

}  // namespace varnel
