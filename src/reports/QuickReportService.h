#pragma once
// The quick report's figures for a period of business days: the counter and
// table sales from their totals per day, completed by the delivery channels'
// orders, the printout's queueing and the plain-text closing summary. A load
// is fixed on the UI thread, read on a worker through a connection of its
// own, finished on the UI thread, and the days it counted from their orders
// are stored afterwards in short writes.
#include <string>
#include <vector>

#include "core/Database.h"
#include "printing/PrinterEncoding.h"
#include "printing/receipts/DailyQuickReportData.h"
#include "reports/QuickReportDayTotals.h"

namespace varnel {

// What one load reads, fixed before the worker starts.
struct TQuickReportRequest {
  TAiPeriodRange Period;
  std::string SortKey = "quantity";
  int Limit = 10;
  std::string StoreId;
  bool EmployeeFeature = false;
  TDbReadSource Source;
};

// A load's figures and the days it counted from their orders.
struct TQuickReportResult {
  TDailyQuickReportData Data;
  std::vector<TReportDay> CountedDays;
};

class TDailyQuickReportService {
 public:
  // UI thread. Period key as the assistant's catalog reads it; sort
  // "quantity" or "amount"; the limit of top menus is kept within 1..20
  // (below 1: 10).
  static TQuickReportRequest PrepareLoad(const std::string& periodKey, const std::string& sortKey,
                                         const std::string& customStart, const std::string& customEnd, int limit);
  // Any thread, through the session's connection, in short reads; texts
  // are left to FinishReport. A failing counter query raises; a cancelled
  // session raises at its next query.
  static TQuickReportResult ReadReport(const TQuickReportRequest& request, TDbReadSession& session);
  // UI thread: the texts in the current language.
  static void FinishReport(TDailyQuickReportData& data);
  // UI thread: stores the next write's worth of counted days from next on;
  // true when none is left. Raises when the write fails (it is rolled back).
  static bool StoreCountedDays(const TQuickReportResult& result, size_t& next);
  // The whole load at once on the calling thread (a store failure is logged).
  static TDailyQuickReportData LoadReport(const std::string& periodKey, const std::string& sortKey,
                                          const std::string& customStart, const std::string& customEnd, int limit);
  // Queues a finished document on the receipt printer; False with the
  // message when no receipt printer is usable.
  static bool PrintReport(const TPrintBytes& bytes, std::string& error);
  // Lines joined by CR LF, no trailing break; from the record alone.
  static std::string BuildShareText(const TDailyQuickReportData& data);
  static std::string ShareMethodLabel(const std::string& key);
  // WhatsApp's web share address carrying the text.
  static std::string ShareLink(const std::string& text);
};

}  // namespace varnel
