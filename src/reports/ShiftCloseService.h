#pragma once
// Shifts and daily closings: the float counted at opening, the close
// preconditions, the day's summary with the cash expected in the drawer, and
// the close that writes the day's closing row.
#include <cstdint>
#include <string>
#include <vector>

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

// A table whose order is still open, and what it still owes.
struct TOpenTableDue {
  std::string TableOrderId;
  std::string TableName;
  int64_t Amount = 0;
};

enum class TShiftCloseOutcome { Closed, FiguresChanged, OpenTablesChanged, Failed };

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
  // Every close stores its count, the cash expected and the difference on
  // the day's closing row and on its shift (a closed shift of its own when
  // none was opened), and is logged with its amounts.
  static bool CloseShift(const std::string& businessDate, std::string& errorMessage, int64_t countedCash,
                         int64_t expectedCash);
  // The close the dialog confirms: the day's figures and the open tables are
  // read again inside the write and stored only when they are those shown,
  // so the closing row holds what the cashier saw and no table opened
  // meanwhile is closed over unnamed. Changed: nothing is written, current
  // holds the figures now and tablesNow the open tables now. Never raises.
  static TShiftCloseOutcome CloseShiftAsShown(const TShiftCloseSummary& shown,
                                              const std::vector<TOpenTableDue>& tablesShown, int64_t countedCash,
                                              TShiftCloseSummary& current, std::vector<TOpenTableDue>& tablesNow,
                                              std::string& errorMessage);
  static bool SameFigures(const TShiftCloseSummary& a, const TShiftCloseSummary& b);
  static bool SameTables(const std::vector<TOpenTableDue>& a, const std::vector<TOpenTableDue>& b);
  // counted - expected, held at the 64-bit ends (a saturated count less a
  // negative expected cash does not fit).
  static int64_t CashDifference(int64_t counted, int64_t expected);
  // The store's tables with an order still open, in the order of the tables
  // screen, each with what it still owes.
  static std::vector<TOpenTableDue> ListOpenTables();
};

}  // namespace varnel
