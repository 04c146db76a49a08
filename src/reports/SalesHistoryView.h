#pragma once
// What the sales history screen writes, as plain text and numbers: the grid's
// time and status cells, channel and order type names, business dates, the
// range hint, the payment line of an order, the filters of the two combo
// boxes and the VAT its cash receipt carries.
#include <cstdint>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "data/OrderRepository.h"
#include "data/SalesTypes.h"

namespace varnel {

// The time part of a stamp: the 5 characters after the first "T" (else the
// first blank), else characters 12-16, else the whole trimmed text.
std::string SalesHistoryTimePart(const std::string& placedAt);
// The date line above it ("6/2(Mon)"), empty when the stamp has no date.
std::string SalesHistoryDatePart(const std::string& placedAt);
// Both, as the grid cell holds them: date, line feed, time; the time alone
// without a date.
std::string SalesHistoryTimeCell(const std::string& placedAt);

// Delivery platform names (code trimmed, case ignored); others unchanged,
// empty as "Channel".
std::string SalesChannelDisplayName(const std::string& code);
// "pending", "void_done" or "failed": a refund that has not finished.
bool IsRefundPendingStatus(const std::string& refundStatus);
// The grid's status: cancelled, refunded, refund pending or completed; a
// refunded part whose table order stays closed and owes is unpaid.
enum class TSalesHistoryStatus { Cancelled, Refunded, RefundPending, Completed, Unpaid };
TSalesHistoryStatus SalesHistoryStatusOf(const TSaleHistorySummary& row);
std::string SalesHistoryStatusText(TSalesHistoryStatus status);
std::string SalesHistoryStatusText(const TSaleHistorySummary& row);
// An amount with the currency suffix, by a currency read once for a whole list.
std::string SalesHistoryAmountText(const TStoreCurrencyProfile& currency, int64_t amount);
// "yyyymmdd" as "yyyy-mm-dd"; other texts unchanged.
std::string SalesHistoryBusinessDate(const std::string& key);
// The key moved by days on the calendar; raises for a key that is not 8 long.
std::string ShiftBusinessDateKey(const std::string& key, int days);
std::string SalesHistoryRangeHint(bool customMode, const std::string& start, const std::string& end);

// Combo indexes as the service's filters.
std::string SalesHistoryStatusFilter(int index);
std::string SalesHistoryChannelFilter(int index);

// The payments joined with " + ", each with its approval and foreign tender;
// without payments the method of a paid order; "-" when there is none (a
// sale cancelled before it was paid took no payment).
std::string SalesHistoryPaymentText(const std::vector<TOrderPaymentEntry>& payments, const std::string& orderMethod,
                                    const std::string& paymentStatus);
// "Commission ... / Delivery ... / Payout ..." of a delivery row.
std::string SalesHistorySettlementText(const TSaleHistorySummary& row);

// The VAT part of the order's cash receipt: the tax of its tax lines, or
// one eleventh of the total when it has none.
int64_t CashReceiptVatAmount(const TOrderDraft& order);

// What the operator reads after a refund that left card approvals charged.
std::string UnvoidedApprovalsMessage(const std::vector<std::string>& approvals);
// What the operator reads after a refund of a card payment made or voided in
// manual mode: recorded here, to be cancelled on the card terminal itself.
std::string ManualCardRefundMessage();

}  // namespace varnel
