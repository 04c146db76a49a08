/*
 * Merges counter sales and delivery orders into one time-ordered list, reprints their slips and
 * refunds paid counter orders. A list is opened once, its delivery rows being read at that point,
 * and then drained from two buffers whose positions move forward. Both reprints build their bytes
 * first and share one path that prints and records the attempt. A refund settles the cards first,
 * since no database rollback can undo a terminal's void, then writes points, stock, coupons, order
 * state and ledger together, and last signals the change and pushes the coupons. Part payments of
 * a table leave that path early for the table refund service.
 */
#include "reports/SalesHistoryService.h"

#include <algorithm>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SalesSyncSignal.h"
#include "core/StrUtils.h"
#include "coupons/CouponRedeemService.h"
#include "coupons/CouponSyncService.h"
#include "customers/LoyaltyService.h"
#include "data/MenuRemainingQtyService.h"
#include "data/VanTypes.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/RefundPaymentService.h"
#include "payments/refunds/TableRefundService.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "sales/RefundTaxLedgerService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// RefundOrder raises this before any card is voided or anything is written.
constexpr const char* kLegacyRefused =
    "레거시 이관/복원 매출은 POS에서 환불할 수 없습니다. (VAN 승인 이력이 없습니다)";

// All three are needed: an enabled profile whose ConnectionValue1 is blank still counts as not
// configured, and PrintAndRecord then stops before sending a job.
bool PrinterConfigured(const TPrinterProfile& printer) {
  return !IsBlank(printer.PrinterId) && printer.IsEnabled && !IsBlank(printer.ConnectionValue1);
}

// A refunded or cancelled order is never refunded again: a second refund row
// would take the sale off the books twice.
void RefuseFinished(TOrderRepository& orders, const std::string& orderId) {
  // The order is loaded afresh on each call, so a second call can see a status that changed after
  // the first. RefundOrder relies on this inside its write.
  TOrderDraft draft;
  if (!orders.LoadOrderDraft(orderId, false, draft)) throw std::runtime_error("Order not found for refund: " + orderId);
  const std::string status = TrimText(draft.OrderStatus);
  if (SameTextAscii(status, "REFUNDED") || SameTextAscii(status, "CANCELLED"))
    throw std::runtime_error(UiText("이미 환불되었거나 취소된 주문입니다.", "This order is already refunded or cancelled."));
}

// Prints the bytes to the receipt printer and records the attempt; the texts
// differ between the receipt and the delivery slip.
struct TReprintTexts {
  // The kind of document, stored with the reprint record.
  const char* Target;
  // Prefix of the log lines, naming the calling method.
  const char* Log;
  // What the cashier reads; the log line and the record's comment have wordings of their own
  // below.
  const char* NotConfigured;
  const char* NotConfiguredLog;
  const char* NotConfiguredComment;
  // Comment stored with the record of a completed print.
  const char* Success;
};

// Each way out tries to record one attempt: failures through fail, a completed print on its own.
// The return value tells whether the print completed, not whether its record was saved.
bool PrintAndRecord(TOrderRepository& orders, const std::string& orderId, const TPrintBytes& bytes,
                    const TReprintTexts& texts, bool announce, std::string& code, std::string& message) {
  // Code and message are set before the record is tried, so a refused insert cannot take the
  // print's reason away. The constant false lets each failing step leave with a single return.
  auto fail = [&](const std::string& c, const std::string& m, const std::string& comment) {
    code = c;
    message = m;
    // The print's failure is what the cashier reads; a refused record is logged.
    try {
      orders.InsertReprint(texts.Target, orderId, "", "reprint", "fail", comment);
    } catch (const std::exception& e) {
      LogLine(std::string(texts.Log) + ": reprint record not saved: " + e.what());
    }
    return false;
  };
  // Checked before the printer is looked up, so an empty document is reported as such even when no
  // printer is set up.
  if (bytes.empty()) return fail("error", "Empty receipt payload", "error: Empty receipt payload");
  TPrinterProfile printer;
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  if (!PrinterConfigured(printer)) {
    LogLine(std::string(texts.Log) + ": " + texts.NotConfiguredLog);
    return fail("printer_not_configured", texts.NotConfigured, texts.NotConfiguredComment);
  }
  if (announce) LogLine(std::string(texts.Log) + ": sending print job to receipt printer");
  // The last error is kept by the printer manager, outside this call. Without the clearing, the
  // text read after a failure could belong to an earlier print.
  TAppPrinterManager::ClearLastError();
  TReceiptCopiesResult result;
  TReceiptPrintService::PrintReceiptCopies(printer, bytes, 1, result);
  if (IsReceiptCopiesComplete(result)) {
    // It printed: told as printed whatever becomes of its record, so that
    // it is not printed again for an error.
    try {
      orders.InsertReprint(texts.Target, orderId, "", "reprint", "success", texts.Success);
    } catch (const std::exception& e) {
      code = "record_not_saved";
      message = LoggedUserErrorText(std::string(texts.Log) + ": reprint record", e);
    }
    return true;
  }
  // The printer manager's own text comes first; when it has none, the sentence is made from the
  // copies result. The same text then serves the log, the message and the record.
  std::string text = TAppPrinterManager::GetLastError();
  if (text.empty()) ReceiptCopiesMessage(result, text);
  LogLine(std::string(texts.Log) + ": print failed: " + text);
  return fail("print_failed", text, "print_failed: " + text);
}

}  // namespace

int TSalesHistoryPager::FetchMore(int n, std::vector<TSaleHistorySummary>& rows) {
  int added = 0;
  while (n <= 0 || added < n) {
    // The next counter page is read once the buffer is used up, before the two sides are compared.
    // Without it a delivery row could overtake newer counter orders that are still unread.
    if (FPosNext == FPos.size() && FWithPos && !FCursor.AtEnd) {
      FPos.clear();
      FPosNext = 0;
      // A small request still asks for a whole page: n 30 with 10 already added asks for max(20,
      // 100) = 100 rows, and those not needed now wait in FPos for later calls. n 250 at the start
      // asks for 250.
      TSalesHistoryQuery::LoadPage(FFilter, FCursor, n <= 0 ? 0 : std::max(n - added, kPosPage), FPos);
      // A refunded part whose table order stayed closed shows what that order still owes.
      for (TSaleHistorySummary& r : FPos)
        if (!r.OwingTableOrderId.empty()) r.OwedAmount = TTableOrderRepository().GetOwedByClosedTableOrder(r.OwingTableOrderId);
    }
    const bool pos = FPosNext < FPos.size();
    const bool delivery = FDeliveryNext < FDelivery.size();
    if (!pos && !delivery) break;
    // With one side empty the other is taken without a comparison. Otherwise PlacedAt is compared
    // as text, so both sources must write it in one form that sorts by time.
    const bool takePos =
        !delivery || (pos && UpperAscii(FPos[FPosNext].PlacedAt) >= UpperAscii(FDelivery[FDeliveryNext].PlacedAt));
    // The row is moved out but not erased; the advanced position keeps the emptied element from
    // being read again.
    rows.push_back(std::move(takePos ? FPos[FPosNext++] : FDelivery[FDeliveryNext++]));
    ++added;
  }
  return added;
}

bool TSalesHistoryPager::AtEnd() const {
  // Without counter orders the cursor is never advanced, so its state must not count here.
  return FPosNext == FPos.size() && (!FWithPos || FCursor.AtEnd) && FDeliveryNext == FDelivery.size();
}

int64_t TSalesHistoryPager::Count() const {
  // FDelivery keeps its size while its rows are handed out, so the total does not shrink as the
  // list is read.
  return (FWithPos ? TSalesHistoryQuery::Count(FFilter) : 0) + static_cast<int64_t>(FDelivery.size());
}

std::unique_ptr<TSalesHistoryPager> TSalesHistoryService::OpenMergedSales(
    const std::string& storeId, const std::string& startDate, const std::string& endDate, const std::string& keyword,
    const std::string& statusFilter, bool useBusinessDates, const std::string& channelFilter) {
  auto pager = std::make_unique<TSalesHistoryPager>();
  const std::string channel = TrimText(channelFilter);
  const bool pos = SameTextAscii(channel, "POS");
  // "POS" reads counter orders alone, "ALL" reads both sides, and any other code reads delivery
  // orders alone.
  pager->FWithPos = pos || SameTextAscii(channel, "ALL");
  // Filled by position: the order here must match the filter's own.
  pager->FFilter = {storeId, startDate, endDate, keyword, statusFilter, useBusinessDates};
  if (!pos) channels_.ListOrdersForHistory(startDate, endDate, keyword, channel, statusFilter, pager->FDelivery);
  return pager;
}

void TSalesHistoryService::LoadMergedSales(const std::string& storeId, const std::string& startDate,
                                           const std::string& endDate, const std::string& keyword,
                                           const std::string& statusFilter, bool useBusinessDates,
                                           const std::string& channelFilter, std::vector<TSaleHistorySummary>& rows) {
  rows.clear();
  OpenMergedSales(storeId, startDate, endDate, keyword, statusFilter, useBusinessDates, channelFilter)
      ->FetchMore(0, rows);
}

// isDelivery must fit the order's origin, since the id is looked up in that one repository without
// trying the other.
TCartLineList TSalesHistoryService::LoadOrderLines(const std::string& orderId, bool isDelivery) {
  if (isDelivery) return channels_.LoadOrderCartLines(orderId);
  return orders_.LoadCartLines(orderId, false);
}

bool TSalesHistoryService::ReprintReceipt(const std::string& orderId, std::string& code, std::string& message) {
  code.clear();
  message.clear();
  LogLine("SalesHistoryService.ReprintReceipt: fetching details for order " + orderId);
  const std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(orderId);
  if (!content) {
    code = "order_not_found";
    message = "Order draft could not be loaded";
    LogLine("SalesHistoryService.ReprintReceipt: LoadSaleReceipt failed for " + orderId);
    orders_.InsertReprint("receipt", orderId, "", "reprint", "fail", "order_not_found: Order draft could not be loaded");
    return false;
  }
  std::string preview;
  // The builder also fills preview, which is not used here; the bytes alone go to the printer.
  const TPrintBytes bytes = TReceiptTemplates::BuildReceiptFromContent(
      *content, TOrderPrintSettingsService::GetReceiptBarcodeEnabled(), preview);
  static const TReprintTexts texts{"receipt",
                                   "SalesHistoryService.ReprintReceipt",
                                   "Receipt printer is not enabled or configured",
                                   "receipt printer is not enabled or connection is empty",
                                   "printer_not_configured: Printer not enabled or configured",
                                   "User requested reprint from sales history"};
  return PrintAndRecord(orders_, orderId, bytes, texts, true, code, message);
}

bool TSalesHistoryService::ReprintDeliveryOrderSlip(const std::string& orderId, std::string& code,
                                                    std::string& message) {
  code.clear();
  message.clear();
  TSaleHistorySummary ref;
  if (!channels_.GetOrderChannelRef(orderId, ref)) {
    code = "order_not_found";
    message = "Delivery order not found";
    LogLine("SalesHistoryService.ReprintDeliveryOrderSlip: order not found " + orderId);
    orders_.InsertReprint("delivery_slip", orderId, "", "reprint", "fail", "order_not_found: Delivery order not found");
    return false;
  }
  // A draft held in memory and not saved, filled from the channel's reference so that the receipt
  // template can print a delivery order.
  TOrderDraft draft;
  draft.OrderId = orderId;
  draft.OrderNo = ref.ChannelOrderNo;
  draft.DisplayOrderNo = ref.ChannelOrderNo;
  draft.BusinessDate = ref.BusinessDate;
  draft.OrderType = "DELIVERY";
  draft.SalesChannel = ref.SalesChannel;
  draft.OrderStatus = ref.OrderStatus;
  draft.PaymentStatus = "paid";
  draft.PaymentMethod = ref.PaymentMethod;
  draft.Totals.Total = ref.TotalAmount;
  draft.CustomerName = ref.ShopName;
  TPrintBytes bytes;
  {
    const TCartLineList lines = channels_.LoadOrderCartLines(orderId);
    std::string preview;
    // No payment rows are passed; the draft carries the payment method and the total instead.
    bytes = TReceiptTemplates::BuildReceiptNoPayments(draft, lines, {},
                                                      TOrderPrintSettingsService::GetReceiptBarcodeEnabled(), preview,
                                                      0, {});
  }
  static const TReprintTexts texts{"delivery_slip",
                                   "SalesHistoryService.ReprintDeliveryOrderSlip",
                                   "Receipt printer is not configured",
                                   "Receipt printer is not configured",
                                   "printer_not_configured: Receipt printer is not configured",
                                   "User requested delivery slip reprint"};
  return PrintAndRecord(orders_, orderId, bytes, texts, false, code, message);
}

bool TSalesHistoryService::RefundOrder(const std::string& orderId, const std::string& reason) {
  TSalesRefundOutcome outcome;
  return RefundOrder(orderId, reason, outcome);
}

bool TSalesHistoryService::RefundOrder(const std::string& orderId, const std::string& reason,
                                       TSalesRefundOutcome& outcome) {
  // Clears what an earlier refund left in the caller's object, so that approvals and flags tell of
  // this order alone.
  outcome = TSalesRefundOutcome();
  std::vector<std::string>& unvoidedApprovals = outcome.UnvoidedApprovals;
  std::vector<TIssuedCoupon> restoredCoupons;
  if (orders_.IsRestoredOrLegacyOrder(orderId)) throw std::runtime_error(kLegacyRefused);
  TOrderDraft draft;
  if (!orders_.LoadOrderDraft(orderId, false, draft)) throw std::runtime_error("Order not found for refund: " + orderId);
  // A part payment of a table is refunded wholly by the table service, and none of the steps below
  // run for it. Its approvals and manual flag are copied up so that the screen reads them in the
  // same place for both kinds.
  if (!IsBlank(draft.ParentTableOrderId)) {
    const bool refunded = TTableRefundService::RefundSettlement(orderId, reason, outcome.Table);
    outcome.UnvoidedApprovals = outcome.Table.UnvoidedApprovals;
    outcome.ManualCardRefund = outcome.Table.ManualCardRefund;
    return refunded;
  }
  // Comes before the loop so that an order already finished does not get its cards voided.
  RefuseFinished(orders_, orderId);

  std::vector<TOrderPaymentEntry> payments;
  payments_.LoadPayments(orderId, payments);
  // Payments of every kind are passed on, and the returned step tells what was done. If the first
  // card is voided and the second gives VoidFailed, the method returns false with the order's
  // status unchanged, while the first void stands.
  for (const TOrderPaymentEntry& p : payments) {
    const TCardRefund card =
        TRefundPaymentService::RefundCardPayment(orderId, p, true, "SalesHistoryService.RefundOrder");
    if (card.Step == TCardRefundStep::RecordedManually || card.Manual) outcome.ManualCardRefund = true;
    // A payment without an attempt does not stop the refund; its approval number is collected for
    // the operator.
    if (card.Step == TCardRefundStep::NoAttempt) unvoidedApprovals.push_back(TrimText(p.ApprovalNo));
    if (card.Step == TCardRefundStep::Unmatched || card.Step == TCardRefundStep::VoidFailed) return false;
    // Signalled at once for each void, because a later card may end the method before the signal
    // that follows the write.
    if (card.Step == TCardRefundStep::Voided) TSalesSyncSignal::MarkSalesDataChanged();
  }

  // Named by what it gives back: a store method's refund is no cash paid out.
  const std::string method = TRefundTaxLedgerService::RefundMethodOf(payments);

  // Everything in here succeeds or fails together, so a raise from any step leaves the order,
  // points, stock, coupons and ledger as they were. Card voids made above are outside it and stay.
  DbWrite([&] {
    // Asked again because the order may have been finished elsewhere while the terminal was busy;
    // this keeps a second refund row out of the ledger.
    RefuseFinished(orders_, orderId);
    std::string message;
    // The service reports failure by returning false, which would let the write go on; raising
    // turns it into a rollback.
    if (!TLoyaltyService().ReverseForRefund(orderId, message))
      throw std::runtime_error("Point refund failed: " + message);
    TMenuRemainingQtyService().RestoreForSettlement(orderId, "refund", reason, "pos");
    TCouponRedeemService().RestoreForRefundedOrder(orderId, restoredCoupons);
    orders_.UpdateOrderStatus(orderId, "REFUNDED", reason);
    orders_.UpdateOrderPaymentStatus(orderId, "REFUNDED", "refunded", draft.PaymentMethod);
    std::string refundId;
    // The ledger takes the order's whole total, from the draft loaded before the voids, even when
    // several payments made it up.
    TRefundTaxLedgerService::RecordRefund(orderId, method, reason, draft.Totals.Total, "", "", "", refundId);
  });
  TSalesSyncSignal::MarkSalesDataChanged();
  // Pushed after the write, so that a failure here cannot undo a refund already stored or make it
  // look failed to the cashier.
  try {
    TCouponSyncService::PushRestoredCoupons(restoredCoupons, orderId);
  } catch (...) {
    // The coupons stay pending for the next coupon sync.
  }
  return true;
}

}  // namespace varnel
