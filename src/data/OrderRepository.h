#pragma once
// The order store: saving an order with its lines, options and tax lines,
// reading it back, the daily numbering and the two repair passes that
// start-up runs over stored numbers. No operation here begins a transaction
// of its own while the caller holds one: a sale saves its order together with
// its payment attempt and remaining-quantity entries in one write.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/OrderTaxLineRepository.h"
#include "data/SalesTypes.h"

namespace varnel {

struct TOrderNumberingInfo {
  bool Found = false;
  std::string OrderNo;
  std::string DisplayOrderNo;
  std::string BusinessDate;
  int32_t TerminalDailySequence = 0;
  std::string TerminalCodeSnapshot;
  std::string CreatedAt;
};

struct TOrderNumberBackfillTarget {
  std::string OrderId;
  std::string TerminalId;
  std::string PlacedAt;
};

// Saving would take a line away from another order that is already paid.
class EOrderLineConflict : public std::runtime_error {
 public:
  explicit EOrderLineConflict(const std::string& message) : std::runtime_error(message) {}
};

// One row of the sales history list.
struct TSaleHistorySummary {
  std::string OrderId;
  std::string DisplayOrderNo;
  std::string BusinessDate;
  std::string PlacedAt;
  std::string OrderType;
  std::string OrderStatus;
  std::string PaymentStatus;
  std::string PaymentMethod;
  int64_t TotalAmount = 0;
  std::string RefundStatus;
  std::string SalesChannel;
  std::string ChannelOrderNo;
  std::string ShopName;
  int64_t CommissionFee = 0;
  int64_t MerchantDeliveryFee = 0;
  int64_t PaymentFee = 0;
  int64_t NetPayout = 0;
  bool IsChannelOrder = false;
  bool IsRefundBlockedImport = false;
  // A refunded part payment whose table order could not be reopened: that
  // order, and what it still owes while it stays closed.
  std::string OwingTableOrderId;
  int64_t OwedAmount = 0;
};

class TOrderRepository {
 public:
  TOrderRepository() = default;

  // Writes the order, its lines (in list order), their options and its tax
  // lines; a re-save rewrites all of them. Joins the caller's write
  // transaction (or runs in its own), so a failure leaves no partial order
  // once the owner of the transaction rolls back. A line without an id gets
  // a new one, written back into the line. Raises EOrderLineConflict, before
  // writing anything, when a line id is stored under another order that is
  // paid; a line of an unpaid order is moved to this one.
  void SaveOrder(const TOrderDraft& draft, TCartLineList& lines);
  // The stored numbering of one order; false (and a cleared record) without a row.
  bool GetOrderNumbering(const std::string& orderId, TOrderNumberingInfo& info);

  // A stored order, or with isTableOrder an active table order joined to its
  // order row. False, with a cleared draft, when there is no row.
  bool LoadOrderDraft(const std::string& orderId, bool isTableOrder, TOrderDraft& draft);
  // The order's lines in cart order with their options in order.
  TCartLineList LoadCartLines(const std::string& orderId, bool isTableOrder);
  bool OrderExists(const std::string& orderId);
  // payment_status "paid" in any case, or at least one order_payments row.
  bool IsOrderPaid(const std::string& orderId);
  // The order holding the first of the line ids found; empty when none.
  void FindOrderIdByItemIds(const std::vector<std::string>& itemIds, std::string& orderId);
  // Came from the back-office restore or the legacy import.
  bool IsRestoredOrLegacyOrder(const std::string& orderId);

  // Each write below joins the caller's transaction or runs in its own.
  void UpdateOrderPaymentStatus(const std::string& orderId, const std::string& orderStatus,
                                const std::string& paymentStatus, const std::string& paymentMethod);
  void UpdateOrderCustomer(const std::string& orderId, const std::string& customerId, const std::string& customerName,
                           const std::string& customerPhone);
  // Sets the status, stamps its first time and logs the change.
  void UpdateOrderStatus(const std::string& orderId, const std::string& newStatus, const std::string& remark);
  // Settles the unpaid open order of a closed table order.
  bool SettleClosedTableOrder(const std::string& tableOrderId, const std::string& remark);
  // Cancels the pending order a payment left behind when nothing pays it:
  // no tender stored, no active table order holding it, and no card attempt
  // of it left for payment recovery (which may still complete it). False
  // when the order is not such an order; nothing is changed then.
  bool CancelUnpaidOrder(const std::string& orderId, const std::string& remark);
  void InsertReprint(const std::string& targetType, const std::string& orderId, const std::string& tableOrderId,
                     const std::string& reprintType, const std::string& printResult,
                     const std::string& operatorComment);
  // statusFilter: "completed", "refunded", or anything else for all finished orders.
  void LoadSalesHistory(const std::string& storeProfileId, const std::string& startValue,
                        const std::string& endValue, const std::string& keyword, const std::string& statusFilter,
                        bool useBusinessDate, std::vector<TSaleHistorySummary>& rows);

  // Takes the next daily number of a terminal and records it in
  // order_daily_counters; raises when the four-digit range is used up.
  void AllocateDailySequence(const std::string& storeProfileId, const std::string& terminalId,
                             const std::string& terminalCodeHint, const std::string& businessDate, int& sequence,
                             std::string& terminalCode, std::string& displayOrderNo);
  // Raises the terminal's counter of the day to at least this sequence (a
  // number an order already holds), so that the next one drawn is above it.
  void KeepDailySequenceTaken(const std::string& storeProfileId, const std::string& terminalId,
                              const std::string& terminalCode, const std::string& businessDate, int sequence);
  // Numbers the store's orders that lack a display number, business date,
  // terminal code or sequence, in the order they were created.
  void BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour);
  // Raises the counters to the highest sequences found in orders, for one
  // business date or, when it is blank, for all.
  void RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate);

  // The first non-empty of the trimmed hint, the trimmed terminal id and "POS".
  static std::string ResolveTerminalCode(const std::string& hint, const std::string& terminalId);
  // The 16-character ticket number of an order without one: placed-at as
  // yymmdd, the sequence in four digits, six characters of the order id.
  static std::string BuildFacturaTicketNo(TDateTime placedAt, int32_t sequence, const std::string& orderId);

  TOrderTaxLineRepository& TaxLines() { return taxLines_; }

 private:
  TOrderTaxLineRepository taxLines_;
};

}  // namespace varnel
