#pragma once
// The day's figures the quick report prints, as the quick report screen
// gathers them: the period, totals, payment and channel rows, order types,
// employees and the average ticket. Amounts in minor units.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TQuickReportPaymentRow {
  std::string Code;  // payment method or delivery channel
  int64_t Amount = 0;
};

struct TQuickReportOrderTypeRow {
  std::string OrderType;
  int32_t Count = 0;
};

struct TQuickReportEmployeeRow {
  std::string Name;
  int32_t OrderCount = 0;
  int64_t Amount = 0;
};

struct TDailyQuickReportData {
  std::string PeriodStart;
  std::string PeriodEnd;
  int32_t OrderCount = 0;
  int64_t TotalSales = 0;
  std::vector<TQuickReportPaymentRow> Payments;
  std::vector<TQuickReportOrderTypeRow> OrderTypes;
  std::vector<TQuickReportEmployeeRow> Employees;
  int64_t AverageTicket = 0;
};

// The printed names of payment channel and order type codes (letter case ignored).
std::string PaymentChannelLabel(const std::string& code);
std::string OrderTypeLabel(const std::string& code);
// The closing message as printed: the caller's when its digits agree with
// the order count, else the one for the count.
std::string QuickReportClosingMessage(const std::string& closingMessage, int32_t orderCount);

}  // namespace varnel
