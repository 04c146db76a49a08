#pragma once
// The assistant's period keys and its sales queries over the store's orders
// of a business-date window. Database errors reach the caller.
#include <string>

#include "ai/SalesAiAnalyticsTypes.h"

namespace varnel {

class TSalesAiToolCatalog {
 public:
  // "today", "yesterday", "this_week", "last_7_days", "this_month",
  // "last_30_days", "last_3_months", "last_6_months" or "custom" (with two
  // 8-character dates); anything else is today.
  static TAiPeriodRange ResolvePeriod(const std::string& periodKey, const std::string& customStart = "",
                                      const std::string& customEnd = "");
  // "yyyymmdd" moved by whole days or months (a month end kept in range).
  static std::string AddDays(const std::string& dateKey, int days);
  static std::string AddMonths(const std::string& dateKey, int months);
};

class TSalesAiAnalyticsService {
 public:
  static TAiSalesSummaryResult SalesSummary(const TAiPeriodRange& period);
  static TAiPaymentBreakdownResult PaymentBreakdown(const TAiPeriodRange& period);
  static TAiOrderTypeBreakdownResult OrderTypeBreakdown(const TAiPeriodRange& period);
  static TAiEmployeeBreakdownResult EmployeeBreakdown(const TAiPeriodRange& period);
  static TAiTopMenusResult TopMenus(const TAiPeriodRange& period, int limit, const std::string& sortKey);
  static TAiRefundSummaryResult RefundSummary(const TAiPeriodRange& period);
};

}  // namespace varnel
