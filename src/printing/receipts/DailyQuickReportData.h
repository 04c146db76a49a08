#pragma once
// A period's quick report figures: the sales queries' records, the delivery
// channels added. Amounts in minor units.
#include <cstdint>
#include <string>

#include "ai/SalesAiAnalyticsTypes.h"

namespace varnel {

struct TDailyQuickReportData {
  uint8_t Status = 0;  // 0 figures valid, 1 no database, 2 a step failed
  std::string ErrorMessage;
  TAiPeriodRange Period;
  TAiSalesSummaryResult Summary;
  TAiPaymentBreakdownResult Payments;  // methods, then channels, then the two special rows
  TAiOrderTypeBreakdownResult OrderTypes;
  TAiEmployeeBreakdownResult Employees;
  TAiTopMenusResult TopMenus;
  int64_t AverageTicket = 0;
};

// The printed names of payment channel codes (letter case ignored); order
// types are named by OrderTypeName (i18n/OrderTypeNames.h).
std::string PaymentChannelLabel(const std::string& code);
// The closing message as printed: the caller's when its digits agree with
// the order count, else the one for the count.
std::string QuickReportClosingMessage(const std::string& closingMessage, int32_t orderCount);

}  // namespace varnel
