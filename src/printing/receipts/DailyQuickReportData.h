#pragma once
// A period's quick report figures: the sales queries' records, the delivery
// channels added. Amounts in minor units.
#include <cstdint>
#include <string>
#include <vector>

#include "ai/SalesAiAnalyticsTypes.h"

namespace varnel {

// Cash taken in a foreign currency over the period: orders, the foreign
// amount in its own minor units and what it counted for in the store currency.
struct TQuickReportForeignTender {
  std::string CurrencyCode;
  int32_t MinorUnit = 2;
  int32_t OrderCount = 0;
  int64_t TenderAmount = 0;
  int64_t StoreAmount = 0;
};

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
  // Sales refunded after they were paid: in the sales before refunds, out of
  // the net total (Summary.TotalAmount), as the shift close counts them.
  int32_t RefundCount = 0;
  int64_t RefundAmount = 0;
  int64_t SalesBeforeRefunds = 0;  // Summary.TotalAmount + RefundAmount
  // Cancelled and refunded orders together, for the closing summary.
  int32_t CancelRefundCount = 0;
  int64_t CancelRefundAmount = 0;
  std::vector<TQuickReportForeignTender> ForeignTenders;  // largest store amount first
};

// The printed names of payment channel codes (letter case ignored); order
// types are named by OrderTypeName (i18n/OrderTypeNames.h).
std::string PaymentChannelLabel(const std::string& code);
// The closing message as printed: the caller's when its digits agree with
// the order count, else the one for the count.
std::string QuickReportClosingMessage(const std::string& closingMessage, int32_t orderCount);

}  // namespace varnel
