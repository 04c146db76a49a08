#pragma once
// The sales history: counter and delivery orders in one list, an order's
// lines, reprints of a receipt or a delivery slip, and the refund of a paid
// counter order (card voids on the terminal first, then points, stock,
// coupons, the order and the refund ledger in one write). UI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels/ChannelSalesRepository.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "data/SalesHistoryQuery.h"
#include "data/SalesTypes.h"
#include "payments/refunds/TableRefundService.h"

namespace varnel {

// One merged list read a page at a time, newest PlacedAt first: the counter
// orders a page after another, the delivery orders (at most 500) read once
// when the list opens. Equal keys keep the counter row first.
class TSalesHistoryPager {
 public:
  // Appends up to n rows (all that are left when n is 0); returns how many.
  int FetchMore(int n, std::vector<TSaleHistorySummary>& rows);
  bool AtEnd() const;
  // The number of rows of the whole list, from a count of its own.
  int64_t Count() const;

 private:
  friend class TSalesHistoryService;
  static constexpr int kPosPage = 100;
  bool FWithPos = false;
  TSalesHistoryFilter FFilter;
  TSalesHistoryCursor FCursor;
  std::vector<TSaleHistorySummary> FPos;
  size_t FPosNext = 0;
  std::vector<TSaleHistorySummary> FDelivery;
  size_t FDeliveryNext = 0;
};

// What a refund did besides refunding, for the screen to tell.
struct TSalesRefundOutcome {
  // Card approvals with no attempt on record, which the refund could not
  // void; the operator cancels them on the terminal.
  std::vector<std::string> UnvoidedApprovals;
  // A card payment made or voided in manual mode: the refund is recorded
  // here, the charge stands on the terminal until staff cancel it there.
  bool ManualCardRefund = false;
  // A part payment of a table: whether its table order was reopened, or
  // stays closed owing an amount.
  TTableRefundNotice Table;
};

class TSalesHistoryService {
 public:
  // statusFilter "all", "completed" or "refunded"; channelFilter "ALL",
  // "POS" or a delivery channel code; dates "yyyymmdd", blank open-ended.
  // Both parts together come newest PlacedAt first, equal keys in the order read.
  void LoadMergedSales(const std::string& storeId, const std::string& startDate, const std::string& endDate,
                       const std::string& keyword, const std::string& statusFilter, bool useBusinessDates,
                       const std::string& channelFilter, std::vector<TSaleHistorySummary>& rows);
  // The same list, to be read a page at a time.
  std::unique_ptr<TSalesHistoryPager> OpenMergedSales(const std::string& storeId, const std::string& startDate,
                                                      const std::string& endDate, const std::string& keyword,
                                                      const std::string& statusFilter, bool useBusinessDates,
                                                      const std::string& channelFilter);
  TCartLineList LoadOrderLines(const std::string& orderId, bool isDelivery);

  // Codes: "order_not_found", "error", "printer_not_configured",
  // "print_failed"; empty on success. Every attempt is recorded; a print
  // whose record the database refused is true with "record_not_saved" and
  // the program's sentence for the refusal in message.
  bool ReprintReceipt(const std::string& orderId, std::string& code, std::string& message);
  bool ReprintDeliveryOrderSlip(const std::string& orderId, std::string& code, std::string& message);

  // True when refunded; false when a card void was refused or failed (voids
  // done before stay). Raises for an order that cannot be refunded (imported,
  // restored, missing, already refunded or cancelled) and for failures of the
  // ledger write, which then leaves nothing written.
  bool RefundOrder(const std::string& orderId, const std::string& reason);
  // The same with what the screen must tell besides.
  bool RefundOrder(const std::string& orderId, const std::string& reason, TSalesRefundOutcome& outcome);

 private:
  TOrderRepository orders_;
  TOrderPaymentRepository payments_;
  TChannelSalesRepository channels_;
};

}  // namespace varnel
