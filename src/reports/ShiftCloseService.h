#pragma once
// Shifts and daily closings: the float counted at opening, the close
// preconditions, the day's summary with the cash expected in the drawer, and
// the close that writes the day's closing row.
#include <cstdint>
#include <string>

namespace varnel {

struct TShiftOpenState {
  bool IsOpen = false;
  std::string ShiftSessionId;
  int64_t OpeningCash = 0;
  std::string OpenedAt;
};

struct TShiftCloseGuardResult {
  bool CanClose = false;
  std::string Message;
  int32_t UnresolvedPaymentAttempts = 0;
  int32_t PendingCashReceipts = 0;
};

struct TShiftCloseSummary {
  std::string BusinessDate;
  int32_t OrderCount = 0;  // every paid or refunded order, cancelled ones included
  int64_t TotalSales = 0;  // refunded orders included, cancelled ones not
  int64_t TotalDiscount = 0;
  int64_t TotalRefund = 0;
  int64_t OpeningCash = 0;
  int64_t ExpectedCash = 0;
  bool AlreadyClosed = false;
  // The day as the quick report counts it, so the two agree line by line:
  // the net sales and their count (a table paid in parts once), the
  // refunded orders, and the sales before those refunds.
  int64_t NetSales = 0;
  int32_t NetOrderCount = 0;
  int32_t RefundCount = 0;
  int64_t SalesBeforeRefunds = 0;
};

class TShiftCloseService {
 public:
  static void GetOpenShift(TShiftOpenState& state);
  // Never raises: a database error is rolled back and returned.
  static bool OpenShift(const std::string& note, std::string& errorMessage, int64_t openingCash);
  static void CheckCanClose(bool hasActiveCart, TShiftCloseGuardResult& guard);
  static void BuildCloseSummary(const std::string& businessDate, TShiftCloseSummary& summary);
  // Store-currency cash the drawer holds from the business date's paid
  // orders: store cash taken, less the change given for foreign notes, less
  // the cash paid back today for earlier days' orders.
  static int64_t CashTakenOn(const std::string& businessDate);
  static bool CloseShift(const std::string& businessDate, std::string& errorMessage, int64_t countedCash,
                         int64_t expectedCash);
};

}  // namespace varnel
