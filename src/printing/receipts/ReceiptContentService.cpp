/*
 * Collects what one receipt prints from the order, payment, table and loyalty sources.
 * BuildForOrder fills a plain receipt first, then looks for the order's own settlement on its
 * table order and, if there is one, adds the prior payments and the remaining balance. For the
 * closing balance payment it swaps in the table's lines and totals, provided the payments add up.
 * Once the order itself has loaded, a missing piece ends the work early with what was gathered so
 * far.
 */
#include "printing/receipts/ReceiptContentService.h"

#include <limits>

#include "core/StrUtils.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

bool IsKind(const std::string& kind, const char* expected) { return SameTextAscii(TrimText(kind), expected); }

}  // namespace

// Scans the text for the key instead of parsing JSON, so the colon must directly follow the
// closing quote. A key followed by " 1250}" gives 1250, as reading stops at the first character
// that is no digit. On false, value is 0.
bool TReceiptContentService::TryReadRemainingAfter(const std::string& metaJson, int64_t& value) {
  value = 0;
  static const std::string key = "\"remaining_after\":";
  const size_t at = metaJson.find(key);
  if (at == std::string::npos) return false;
  size_t i = at + key.size();
  while (i < metaJson.size() && (metaJson[i] == ' ' || metaJson[i] == '\t')) ++i;
  const size_t digits = i;
  int64_t number = 0;
  while (i < metaJson.size() && metaJson[i] >= '0' && metaJson[i] <= '9') {
    const int d = metaJson[i] - '0';
    // A run too long for 64 bits is no amount.
    if (number > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
    number = number * 10 + d;
    ++i;
  }
  if (i == digits) return false;
  value = number;
  return true;
}

// Relies on the row order of ListSettlements: whatever stands before the current order's row
// counts as earlier. With rows A, B, C and C current, A and B are used if they are paid.
void TReceiptContentService::LoadPriorPayments(const std::string& tableOrderId, const std::string& currentOrderId,
                                               std::vector<TTablePriorPaymentEntry>& entries) {
  entries.clear();
  if (IsBlank(tableOrderId)) return;
  std::vector<TTableSettlementRow> settlements;
  TTableOrderRepository().ListSettlements(TrimText(tableOrderId), settlements);
  size_t end = settlements.size();
  if (!IsBlank(currentOrderId)) {
    // A current order that is not in the list leaves this at 0, so it gets no prior payments
    // rather than all of them.
    end = 0;
    for (size_t i = 0; i < settlements.size(); ++i)
      if (SameTextAscii(settlements[i].OrderId, currentOrderId)) {
        end = i;
        break;
      }
  }
  TOrderPaymentRepository payments;
  TOrderRepository orders;
  for (size_t i = 0; i < end; ++i) {
    const TTableSettlementRow& settlement = settlements[i];
    if (!settlement.IsPaid) continue;
    std::vector<TOrderPaymentEntry> rows;
    payments.LoadPayments(settlement.OrderId, rows);
    // A paid settlement without payment rows still counts as one payment, made from the order's
    // own method, total and placing time, with no approval number.
    if (rows.empty()) {
      TOrderDraft order;
      if (!orders.LoadOrderDraft(settlement.OrderId, false, order)) continue;
      TTablePriorPaymentEntry e;
      e.SettlementKind = settlement.SettlementKind;
      e.PartialOrderId = settlement.OrderId;
      e.PaymentMethod = order.PaymentMethod;
      e.Amount = order.Totals.Total;
      e.PaidAt = order.PlacedAt;
      entries.push_back(std::move(e));
      continue;
    }
    for (const TOrderPaymentEntry& row : rows) {
      TTablePriorPaymentEntry e;
      e.SettlementKind = settlement.SettlementKind;
      e.PartialOrderId = settlement.OrderId;
      e.PaymentMethod = row.PaymentMethod;
      e.Amount = row.Amount;
      e.ApprovalNo = row.ApprovalNo;
      e.PaidAt = row.PaidAt;
      entries.push_back(std::move(e));
    }
  }
}

std::unique_ptr<TReceiptContent> TReceiptContentService::BuildForOrder(const std::string& orderId) {
  auto content = std::make_unique<TReceiptContent>();
  TOrderRepository orders;
  if (!orders.LoadOrderDraft(orderId, false, content->Order)) return nullptr;
  content->Lines = orders.LoadCartLines(orderId, false);
  TOrderPaymentRepository().LoadPayments(orderId, content->Payments);
  content->AmountPaid = content->Order.Totals.Total;
  content->BalanceAfter = 0;
  TLoyaltyService().GetSettlementPreview(orderId, content->Loyalty);

  const std::string tableOrderId = TrimText(content->Order.ParentTableOrderId);
  if (tableOrderId.empty() || SameTextAscii(content->Order.OrderStatus, "REFUNDED")) return content;

  std::vector<TTableSettlementRow> settlements;
  TTableOrderRepository().ListSettlements(tableOrderId, settlements);
  const TTableSettlementRow* own = nullptr;
  for (const TTableSettlementRow& s : settlements)
    if (SameTextAscii(s.OrderId, orderId)) {
      own = &s;
      break;
    }
  if (!own) return content;

  LoadPriorPayments(tableOrderId, orderId, content->PriorPayments);
  if (IsKind(own->SettlementKind, "balance_pay") || IsKind(own->SettlementKind, "full")) {
    content->BalanceAfter = 0;
  } else {
    int64_t remaining = 0;
    content->BalanceAfter = TryReadRemainingAfter(own->MetaJson, remaining) ? remaining : -1;
  }

  if (IsKind(own->SettlementKind, "balance_pay")) {
    TOrderDraft table;
    if (!orders.LoadOrderDraft(tableOrderId, true, table)) return content;
    int64_t paid = content->AmountPaid;
    for (const TTablePriorPaymentEntry& e : content->PriorPayments) paid += e.Amount;
    // The whole table is shown only when the parts meet its total exactly, such as 20000 and 10000
    // earlier plus 20000 now for a table of 50000. Otherwise the receipt keeps this payment's own
    // lines and totals.
    if (paid != table.Totals.Total) return content;
    TCartLineList tableLines = orders.LoadCartLines(tableOrderId, true);
    if (tableLines.empty()) return content;
    content->Lines = std::move(tableLines);
    // AmountPaid was taken from the order's own total before this overwrite. The currency fields
    // move along because the new totals are formatted with them.
    content->Order.Totals = table.Totals;
    content->Order.TaxLines = table.TaxLines;
    content->Order.OrderDiscount = table.OrderDiscount;
    content->Order.CurrencyCode = table.CurrencyCode;
    content->Order.CurrencyMinorUnit = table.CurrencyMinorUnit;
    content->Order.CurrencyDisplayDecimals = table.CurrencyDisplayDecimals;
    content->ShowsWholeTable = true;
  }
  return content;
}

}  // namespace varnel
