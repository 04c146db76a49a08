#pragma once
// The records of the AI assistant's sales queries: each starts with its
// status, message, period and a text naming the orders it covers. Amounts
// in the store currency's minor units.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// Business dates "yyyymmdd", both inclusive.
struct TAiPeriodRange {
  std::string Label;
  std::string StartDate;
  std::string EndDate;
};

// Status: 0 ok, 1 no database connection.
struct TAiResultHead {
  uint8_t Status = 0;
  std::string ErrorMessage;
  TAiPeriodRange Period;
  std::string Basis;
};

struct TAiSalesSummaryResult : TAiResultHead {
  int32_t OrderCount = 0;
  int64_t SubtotalAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TotalAmount = 0;
};

struct TAiPaymentMethodRow {
  std::string PaymentMethod;
  int32_t OrderCount = 0;
  int64_t TotalAmount = 0;
};

struct TAiPaymentBreakdownResult : TAiResultHead {
  std::vector<TAiPaymentMethodRow> Rows;
  int64_t TotalAmount = 0;
  int64_t CardAmount = 0;
  int64_t CashAmount = 0;
  int32_t CardCount = 0;
  int32_t CashCount = 0;
};

struct TAiOrderTypeRow {
  std::string OrderType;
  int32_t OrderCount = 0;
  int64_t TotalAmount = 0;
};

struct TAiOrderTypeBreakdownResult : TAiResultHead {
  std::vector<TAiOrderTypeRow> Rows;
  int64_t TotalAmount = 0;
};

struct TAiEmployeeSalesRow {
  std::string EmployeeId;
  std::string EmployeeName;
  int32_t OrderCount = 0;
  int64_t TotalAmount = 0;
};

struct TAiEmployeeBreakdownResult : TAiResultHead {
  std::vector<TAiEmployeeSalesRow> Rows;
  int64_t TotalAmount = 0;
};

struct TAiTopMenuRow {
  int32_t Rank = 0;
  std::string MenuName;
  int32_t TotalQty = 0;
  int64_t TotalAmount = 0;
};

struct TAiTopMenusResult : TAiResultHead {
  std::string SortKey;
  int32_t Limit = 0;
  std::vector<TAiTopMenuRow> Rows;
};

struct TAiRefundMethodRow {
  std::string PaymentMethod;
  int32_t RefundCount = 0;
  int64_t RefundAmount = 0;
};

struct TAiRefundSummaryResult : TAiResultHead {
  int32_t RefundCount = 0;
  int64_t RefundAmount = 0;
  int32_t RefundedCount = 0;
  int64_t RefundedAmount = 0;
  int32_t CancelledCount = 0;
  int64_t CancelledAmount = 0;
  std::vector<TAiRefundMethodRow> Rows;
  std::string PeakBusinessDate;  // the range's day with the largest amount; empty for one day
};

}  // namespace varnel
