#pragma once
// The quick report's counter and table figures kept per business day and
// store, so that a period of a year is read from a few rows per day instead
// of every order of the year. A change to an order, its lines or its payments
// marks its day as changed (database triggers, in the same statement); a
// changed day is counted again from its orders by the same grouping the
// assistant's sales queries use, and its totals are then stored again.
// Counts of distinct sales are kept per day; a table paid in parts on
// different days is counted once per period through the rows of its parts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/SalesAiAnalyticsTypes.h"
#include "printing/receipts/DailyQuickReportData.h"

namespace varnel {

class TDbReadConnection;

// One total of one business day and store. Figure names what it counts:
// "sales" (distinct sales; subtotal, discount, total), "order_type" and
// "employee" (distinct sales; total), "menu" (quantity; what the sales'
// totals gave it, TItemSalesShares), "payment" (orders; amount),
// "difference" (orders; gap), "refund" (orders; total; by status and whether
// the payment was settled) and "tender" (orders; foreign amount, store
// amount, largest minor unit).
struct TReportDaySums {
  int64_t Count = 0;
  int64_t Amount = 0;
  int64_t AmountB = 0;
  int64_t AmountC = 0;
  int64_t Quantity = 0;
  std::optional<int64_t> MinorUnit;
};

struct TReportDayTotal {
  std::string StoreId;
  std::string Figure;
  std::string KeyA;
  std::string KeyB;
  TReportDaySums Sums;
};

// A sale of a day whose key other orders may share (a part of a table paid
// in parts, or the order the parts name), with the groupings it counts in.
struct TReportDayGroup {
  std::string StoreId;
  std::string GroupKey;
  std::string OrderType;
  std::string EmployeeId;
  std::string EmployeeName;
};

struct TReportDay {
  std::string BusinessDate;
  // The change mark the day was counted under; 0 when read from its totals.
  int64_t Version = 0;
  std::vector<TReportDayTotal> Totals;
  std::vector<TReportDayGroup> Groups;
};

// The counter and table figures of a period for one store, as the
// assistant's sales queries give them (rows in their order).
struct TReportPosFigures {
  TAiSalesSummaryResult Summary;
  TAiPaymentBreakdownResult Payments;
  TAiOrderTypeBreakdownResult OrderTypes;
  TAiEmployeeBreakdownResult Employees;  // names as stored; blank ones stay blank
  std::vector<TAiTopMenuRow> Menus;       // every menu, best first by the sort key
  int32_t CancelRefundCount = 0;          // cancelled or refunded orders
  int64_t CancelRefundAmount = 0;
  int32_t RefundCount = 0;                // refunded sales (paid, then refunded)
  int64_t RefundAmount = 0;
  std::vector<TQuickReportForeignTender> Tenders;  // by store amount, largest first
};

class TQuickReportDayTotals {
 public:
  // The changed days of the window with their marks, in date order.
  static std::vector<std::pair<std::string, int64_t>> ChangedDays(TDbReadConnection& db, const std::string& start,
                                                                  const std::string& end);
  // The stored totals of the store's unchanged days in the window, one entry per day.
  static std::vector<TReportDay> ReadStoredDays(TDbReadConnection& db, const std::string& storeId,
                                                const std::string& start, const std::string& end);
  // One day from its orders (every store), under its change mark; a day no
  // longer marked is read from the store's stored totals instead. True when counted.
  static bool CountDay(TDbReadConnection& db, const std::string& storeId, const std::string& businessDate,
                       TReportDay& day);
  // The figures of the store over the days.
  static TReportPosFigures Merge(const std::vector<TReportDay>& days, const std::string& storeId,
                                 const std::string& sortKey);

  // Stores counted days from index next on, up to about maxRows rows in one
  // write; a day changed again since it was counted is left marked. Returns
  // the index after the last day written. UI thread; raises on failure
  // (nothing of that write is kept).
  static size_t StoreCountedDays(const std::vector<TReportDay>& days, size_t next, size_t maxRows = 2000);
};

}  // namespace varnel
