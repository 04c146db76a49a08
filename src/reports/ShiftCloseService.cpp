/*
 * Opens a store's shift, computes the figures of a business day and records its close. The summary
 * draws on orders, their cash payments, refunds and the open shift, and the close writes one
 * closing row per store and day and closes the store's open shifts with the same count. One way of
 * closing records what the caller passes; the other reads everything again inside the write and
 * records nothing if it differs from what the operator was shown. Entry points that write turn
 * exceptions into a user message and a failure result, while the reading methods let them through.
 * Amounts are whole minor units.
 */
#include "reports/ShiftCloseService.h"

#include <limits>
#include <stdexcept>
#include <tuple>

#include "core/AmountMath.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/CashReceiptRepository.h"
#include "payments/ForeignTenderService.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// The shift belongs to the store, not to a terminal: any terminal finds the same one. If several
// are open the newest is taken, though closing ends them all.
const char* const kOpenShiftSql =
    "SELECT shift_session_id, opening_cash_amount, opened_at FROM shift_sessions "
    "WHERE store_profile_id = :store_id AND shift_status = 'open' ORDER BY opened_at DESC LIMIT 1";

// Tests the room before adding, because signed overflow is undefined in C++. A sum that would pass
// either end stays at that end.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
  return a + b;
}

// Store-currency cash the drawer keeps from the cash rows the query returns:
// a store-currency row its amount; a foreign row brings foreign notes, so
// only the store-currency change it was given leaves the drawer.
int64_t StoreCashOf(TSqlQuery& q) {
  int64_t total = 0;
  // The caller binds the parameters first, and the query must return amount and the five tender_
  // columns under these names.
  q.Open();
  while (!q.Eof()) {
    const std::string code = TrimText(q.FieldByName("tender_currency_code").AsString());
    const int64_t amount = q.FieldByName("amount").AsLargeInt();
    if (code.empty()) {
      total = SaturatingAdd(total, amount);
    } else {
      TForeignTenderCurrency currency;
      currency.CurrencyCode = code;
      currency.MinorUnit = static_cast<int32_t>(q.FieldByName("tender_minor_unit").AsLargeInt());
      currency.RateNum = q.FieldByName("tender_rate_num").AsLargeInt();
      currency.RateDen = q.FieldByName("tender_rate_den").AsLargeInt();
      int64_t value = 0;
      // One row with an unusable rate must not stop the whole summary, so the failure is contained
      // here and the loop goes on.
      try {
        value = TForeignTenderService::ConvertToStoreAmount(currency, q.FieldByName("tender_amount").AsLargeInt());
      } catch (const std::exception&) {
        value = amount;  // a row whose rate no longer converts gave no change we can know
      }
      // A sale of 12000 paid with foreign notes worth 13500 lowers the total by the 1500 given as
      // change. Notes worth no more than the amount leave the total alone, so a day of foreign
      // cash can give a negative result.
      if (value > amount) total = SaturatingAdd(total, -(value - amount));
    }
    q.Next();
  }
  q.Close();
  return total;
}

// The wall-clock span of a business date: from its cut-off hour to the next day's.
void BusinessDaySpan(const std::string& businessDate, std::string& from, std::string& to) {
  if (businessDate.size() != 8) throw std::runtime_error("Invalid business date: " + businessDate);
  int y = 0, m = 0, d = 0;
  // The conversion's own exceptions are replaced by one that names the faulty key.
  try {
    y = std::stoi(businessDate.substr(0, 4));
    m = std::stoi(businessDate.substr(4, 2));
    d = std::stoi(businessDate.substr(6, 2));
  } catch (const std::exception&) {
    throw std::runtime_error("Invalid business date: " + businessDate);
  }
  const int cutoff = TStoreContextService::GetBusinessDayCutoffHour();
  // With a cut-off hour of 5, "20240602" runs from 2024-06-02 05:00 to 2024-06-03 05:00. Adding
  // 1.0 to the date-time moves it one day.
  const TDateTime start = EncodeDateTime(TDateParts{y, m, d, cutoff, 0, 0, 0});
  from = TAppClock::FormatIso(start);
  to = TAppClock::FormatIso(start + 1.0);
}

}  // namespace

void TShiftCloseService::GetOpenShift(TShiftOpenState& state) {
  // The reset comes first, so a store without an open shift returns IsOpen false and no values
  // left from an earlier call.
  state = TShiftOpenState{};
  auto q = dmDatabase->NewQuery(kOpenShiftSql);
  q->ParamByName("store_id").SetAsString(TStoreContextService::GetStoreId());
  q->Open();
  if (!q->Eof()) {
    state.IsOpen = true;
    state.ShiftSessionId = q->FieldByName("shift_session_id").AsString();
    state.OpeningCash = q->FieldByName("opening_cash_amount").AsLargeInt();
    state.OpenedAt = q->FieldByName("opened_at").AsString();
  }
  q->Close();
}

// Starts a shift, or, when the store already has one open, only corrects its opening cash and
// note. Returns false with a user message in errorMessage when anything throws.
bool TShiftCloseService::OpenShift(const std::string& note, std::string& errorMessage, int64_t openingCash) {
  errorMessage.clear();
  try {
    const std::string storeId = TStoreContextService::GetStoreId();
    const std::string terminalId = TStoreContextService::GetTerminalId();
    const std::string now = TAppClock::NowIso();
    TShiftOpenState open;
    GetOpenShift(open);
    // A negative opening amount is stored as 0.
    const int64_t cash = openingCash < 0 ? 0 : openingCash;
    std::string shiftId = open.ShiftSessionId;
    DbWrite([&] {
      if (open.IsOpen) {
        // The start time, the terminal and the id of the running shift stay as they were.
        auto q = dmDatabase->NewQuery(
            "UPDATE shift_sessions SET opening_cash_amount = :open_cash, opening_note = :note, updated_at = :now "
            "WHERE shift_session_id = :id");
        q->ParamByName("open_cash").SetAsLargeInt(cash);
        q->ParamByName("note").SetAsString(TrimText(note));
        q->ParamByName("now").SetAsString(now);
        q->ParamByName("id").SetAsString(open.ShiftSessionId);
        q->ExecSQL();
      } else {
        // The expected cash starts equal to the opening cash, through the same parameter, and is
        // replaced when WriteClosing closes the shift.
        auto q = dmDatabase->NewQuery(
            "INSERT INTO shift_sessions (shift_session_id, store_profile_id, terminal_id, shift_status, "
            "opening_cash_amount, expected_cash_amount, opening_note, opened_at, sync_status, created_at, updated_at) "
            "VALUES (:id, :store_id, :terminal_id, 'open', :open_cash, :open_cash, :note, :now, 'local_only', :now, "
            ":now)");
        // Kept outside the lambda's scope because the log line below names the new shift.
        shiftId = TAppId::NewId();
        q->ParamByName("id").SetAsString(shiftId);
        q->ParamByName("store_id").SetAsString(storeId);
        q->ParamByName("terminal_id").SetAsString(terminalId);
        q->ParamByName("open_cash").SetAsLargeInt(cash);
        q->ParamByName("note").SetAsString(TrimText(note));
        q->ParamByName("now").SetAsString(now);
        q->ExecSQL();
      }
    });
    // Logged after the write, so a write that throws leaves no such line. The state was read
    // before the update and therefore still holds the old amount.
    if (open.IsOpen)
      LogLine(FormatSafe("ShiftClose: opening cash of the open shift %s changed from %d to %d",
                         {shiftId, open.OpeningCash, cash}));
    else
      LogLine(FormatSafe("ShiftClose: shift %s opened with opening cash %d", {shiftId, cash}));
    return true;
  } catch (const std::exception& e) {
    errorMessage = LoggedUserErrorText("ShiftClose", e);
    return false;
  }
}

// Looks for reasons not to close, one after another, and stops at the first, so the operator gets
// one message at a time. CanClose is set to true only when the cart, the card attempts and the
// cash receipts all pass. Open tables are no obstacle here; CloseShiftAsShown compares them
// instead.
void TShiftCloseService::CheckCanClose(bool hasActiveCart, TShiftCloseGuardResult& guard) {
  guard = TShiftCloseGuardResult{};
  if (hasActiveCart) {
    guard.Message = UiText("장바구니에 미결제 품목이 남아 있어 마감할 수 없습니다.",
                           "Cannot close shift while active cart items remain.");
    return;
  }
  int attempts = 0;
  // The decision rests on the count written to attempts, not on the return value.
  TPaymentRecoveryService::HasAttemptsNeedingRecovery(attempts);
  if (attempts > 0) {
    guard.UnresolvedPaymentAttempts = attempts;
    guard.Message = UiTextFormat(
        "결과 미확정(UNKNOWN) 카드 결제 시도가 %d건 남아 있습니다. 상단 복구 메뉴에서 먼저 확정하세요.",
        "%d unresolved payment attempt(s) remain. Resolve them from the top recovery chip first.", {attempts});
    return;
  }
  const int receipts = TCashReceiptRepository::CountPending();
  if (receipts < 1) {
    guard.CanClose = true;
    return;
  }
  guard.PendingCashReceipts = receipts;
  guard.Message = UiTextFormat(
      "결과 확인이 필요한 현금영수증 시도가 %d건 남아 있습니다. 판매 내역에서 먼저 확정하세요.",
      "%d unresolved cash receipt attempt(s) remain. Resolve them in Sales History first.", {receipts});
}

int64_t TShiftCloseService::CashTakenOn(const std::string& businessDate) {
  const char* const columns =
      "SELECT op.amount, op.tender_currency_code, op.tender_minor_unit, op.tender_amount, op.tender_rate_num, "
      "op.tender_rate_den FROM order_payments op JOIN orders o ON o.order_id = op.order_id ";
  // Only sales whose payment is still 'paid' count; cash of a sale that has left that state drops
  // out of its own day's figure.
  auto taken = dmDatabase->NewQuery(std::string(columns) +
                                    "WHERE o.business_date = :bdate AND o.payment_status = 'paid' "
                                    "AND lower(op.payment_method) = 'cash'");
  taken->ParamByName("bdate").SetAsString(businessDate);
  int64_t cash = StoreCashOf(*taken);
  // Earlier days' sales refunded within this business day were paid back
  // from today's drawer.
  std::string from, to;
  // A date that is not a valid key throws here, and the whole summary fails with it.
  BusinessDaySpan(businessDate, from, to);
  // EXISTS keeps each payment row single even when an order has several refund rows; a join would
  // count its cash once per refund. The span excludes its end, so a refund at the exact cut-off
  // moment belongs to the new day alone. The comparison with the earlier business date leaves out
  // sales of the day itself.
  auto refunded = dmDatabase->NewQuery(
      std::string(columns) +
      "WHERE o.business_date < :bdate AND upper(o.order_status) = 'REFUNDED' AND lower(op.payment_method) = 'cash' "
      "AND EXISTS (SELECT 1 FROM refund_transactions rt WHERE rt.order_id = o.order_id "
      "AND rt.refunded_at >= :from AND rt.refunded_at < :to)");
  refunded->ParamByName("bdate").SetAsString(businessDate);
  refunded->ParamByName("from").SetAsString(from);
  refunded->ParamByName("to").SetAsString(to);
  const int64_t paidBack = StoreCashOf(*refunded);
  // With 300000 taken and 20000 paid back the result is 280000. It goes below zero when more was
  // paid back than taken.
  return SaturatingAdd(cash, -paidBack);
}

// Fills the summary from scratch by separate queries and writes nothing to the database.
// CloseShiftAsShown runs it inside its write so that all the readings belong to the same moment as
// the closing row.
void TShiftCloseService::BuildCloseSummary(const std::string& businessDate, TShiftCloseSummary& summary) {
  summary = TShiftCloseSummary{};
  summary.BusinessDate = TrimText(businessDate);
  // A blank date means the store's current business date. The resolved date is kept in the
  // summary, and the later queries and the closing row use it.
  if (summary.BusinessDate.empty()) summary.BusinessDate = TStoreContextService::GetBusinessDate();
  // Total sales still contain refunded orders: one completed order of 10000 and one refunded order
  // of 4000 give sales of 14000 and refunds of 4000. Cancelled orders add no amounts but do count
  // in order_cnt. COALESCE turns the NULL that SUM gives for a day without rows into 0.
  auto q = dmDatabase->NewQuery(
      "SELECT COUNT(*) AS order_cnt, "
      "COALESCE(SUM(CASE WHEN upper(order_status) <> 'CANCELLED' THEN total_amount ELSE 0 END), 0) AS total_sales, "
      "COALESCE(SUM(CASE WHEN upper(order_status) <> 'CANCELLED' THEN discount_amount ELSE 0 END), 0) AS total_disc, "
      "COALESCE(SUM(CASE WHEN upper(order_status) = 'REFUNDED' THEN total_amount ELSE 0 END), 0) AS total_refund, "
      "COALESCE(SUM(CASE WHEN upper(order_status) = 'REFUNDED' THEN 1 ELSE 0 END), 0) AS refund_cnt "
      "FROM orders WHERE business_date = :bdate AND payment_status IN ('paid', 'refunded')");
  q->ParamByName("bdate").SetAsString(summary.BusinessDate);
  q->Open();
  summary.OrderCount = static_cast<int32_t>(q->FieldByName("order_cnt").AsLargeInt());
  summary.TotalSales = q->FieldByName("total_sales").AsLargeInt();
  summary.TotalDiscount = q->FieldByName("total_disc").AsLargeInt();
  summary.TotalRefund = q->FieldByName("total_refund").AsLargeInt();
  summary.RefundCount = static_cast<int32_t>(q->FieldByName("refund_cnt").AsLargeInt());
  q->Close();
  // The net sales as the quick report selects them.
  auto net = dmDatabase->NewQuery(
      "SELECT COUNT(DISTINCT COALESCE(NULLIF(o.parent_table_order_id, ''), o.order_id)) AS net_cnt, "
      "COALESCE(SUM(o.total_amount), 0) AS net_sales FROM orders o WHERE o.business_date = :bdate "
      "AND upper(COALESCE(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED') "
      "AND lower(COALESCE(o.payment_status, '')) = 'paid'");
  net->ParamByName("bdate").SetAsString(summary.BusinessDate);
  net->Open();
  summary.NetOrderCount = static_cast<int32_t>(net->FieldByName("net_cnt").AsLargeInt());
  summary.NetSales = net->FieldByName("net_sales").AsLargeInt();
  net->Close();
  // Built from the net figure plus the refunds, 10000 + 4000 = 14000 in the example, not copied
  // from TotalSales, whose query selects orders differently.
  summary.SalesBeforeRefunds = CheckedAddAmount(summary.NetSales, summary.TotalRefund);
  summary.ExpectedCash = CashTakenOn(summary.BusinessDate);
  TShiftOpenState open;
  GetOpenShift(open);
  // The drawer should hold the day's cash on top of what it started with: 280000 taken and 100000
  // at opening give 380000. Without an open shift the opening cash adds nothing.
  if (open.IsOpen) {
    summary.OpeningCash = open.OpeningCash;
    summary.ExpectedCash = SaturatingAdd(summary.ExpectedCash, open.OpeningCash);
  }
  // A row without a closing time does not count as closed. The flag only informs the caller:
  // closing again is possible and replaces the figures.
  auto closed = dmDatabase->NewQuery(
      "SELECT COUNT(*) AS cnt FROM daily_closings WHERE store_profile_id = :store_id AND business_date = :bdate "
      "AND COALESCE(closed_at, '') <> ''");
  closed->ParamByName("store_id").SetAsString(TStoreContextService::GetStoreId());
  closed->ParamByName("bdate").SetAsString(summary.BusinessDate);
  closed->Open();
  summary.AlreadyClosed = closed->FieldByName("cnt").AsLargeInt() > 0;
  closed->Close();
}

namespace {

// The day's closing row and the close of every open shift, inside the
// caller's write; without an open shift the count is kept on a closed shift
// of its own.
void WriteClosing(const TShiftCloseSummary& summary, int64_t countedCash, int64_t expectedCash) {
  const std::string storeId = TStoreContextService::GetStoreId();
  const std::string terminalCode = TStoreContextService::GetTerminalCode();
  const std::string now = TAppClock::NowIso();
  // Computed once, so that the day's row and the shifts carry the same difference.
  const int64_t difference = TShiftCloseService::CashDifference(countedCash, expectedCash);
  // Closing a day a second time updates its row instead of adding one. The row keeps its first id
  // and created_at, so the new id bound below is used only for a first close. The sync status
  // returns to 'local_only' because the stored figures have changed. The conflict clause depends
  // on a unique key over store and business date.
  auto up = dmDatabase->NewQuery(
      "INSERT INTO daily_closings (daily_closing_id, store_profile_id, business_date, total_sales_amount, "
      "total_discount_amount, total_refund_amount, order_count, closed_at, closed_by_terminal_code, "
      "counted_cash_amount, expected_cash_amount, cash_difference_amount, sync_status, created_at, updated_at) "
      "VALUES (:id, :store_id, :bdate, :sales, :disc, :refund, :cnt, :closed_at, :term_code, :counted, :expected, "
      ":difference, 'local_only', :now, :now) ON CONFLICT(store_profile_id, business_date) DO UPDATE SET "
      "total_sales_amount = excluded.total_sales_amount, total_discount_amount = excluded.total_discount_amount, "
      "total_refund_amount = excluded.total_refund_amount, order_count = excluded.order_count, "
      "closed_at = excluded.closed_at, closed_by_terminal_code = excluded.closed_by_terminal_code, "
      "counted_cash_amount = excluded.counted_cash_amount, expected_cash_amount = excluded.expected_cash_amount, "
      "cash_difference_amount = excluded.cash_difference_amount, sync_status = 'local_only', "
      "updated_at = excluded.updated_at");
  up->ParamByName("counted").SetAsLargeInt(countedCash);
  up->ParamByName("expected").SetAsLargeInt(expectedCash);
  up->ParamByName("difference").SetAsLargeInt(difference);
  up->ParamByName("id").SetAsString(TAppId::NewId());
  up->ParamByName("store_id").SetAsString(storeId);
  up->ParamByName("bdate").SetAsString(summary.BusinessDate);
  up->ParamByName("sales").SetAsLargeInt(summary.TotalSales);
  up->ParamByName("disc").SetAsLargeInt(summary.TotalDiscount);
  up->ParamByName("refund").SetAsLargeInt(summary.TotalRefund);
  up->ParamByName("cnt").SetAsInteger(summary.OrderCount);
  up->ParamByName("closed_at").SetAsString(now);
  up->ParamByName("term_code").SetAsString(terminalCode);
  up->ParamByName("now").SetAsString(now);
  up->ExecSQL();
  // Sales without an opened shift: the count is not thrown away, it closes
  // a shift of its own opened now with no opening cash.
  auto own = dmDatabase->NewQuery(
      "INSERT INTO shift_sessions (shift_session_id, store_profile_id, terminal_id, shift_status, "
      "opening_cash_amount, expected_cash_amount, opened_at, sync_status, created_at, updated_at) "
      "SELECT :id, :store_id, :terminal_id, 'open', 0, 0, :now, 'local_only', :now, :now WHERE NOT EXISTS "
      "(SELECT 1 FROM shift_sessions WHERE store_profile_id = :store_id AND shift_status = 'open')");
  own->ParamByName("id").SetAsString(TAppId::NewId());
  own->ParamByName("store_id").SetAsString(storeId);
  own->ParamByName("terminal_id").SetAsString(TStoreContextService::GetTerminalId());
  own->ParamByName("now").SetAsString(now);
  own->ExecSQL();
  // Must follow the insert above, which adds its shift as 'open' so that this update closes it
  // with the count. Every open shift of the store receives the same expected, counted and
  // difference amounts.
  auto shifts = dmDatabase->NewQuery(
      "UPDATE shift_sessions SET shift_status = 'closed', expected_cash_amount = :exp_cash, "
      "actual_cash_amount = :act_cash, cash_difference_amount = :difference, closed_at = :now, updated_at = :now "
      "WHERE store_profile_id = :store_id AND shift_status = 'open'");
  shifts->ParamByName("exp_cash").SetAsLargeInt(expectedCash);
  shifts->ParamByName("act_cash").SetAsLargeInt(countedCash);
  shifts->ParamByName("difference").SetAsLargeInt(difference);
  shifts->ParamByName("now").SetAsString(now);
  shifts->ParamByName("store_id").SetAsString(storeId);
  shifts->ExecSQL();
}

// An empty list owes 0.
int64_t OwedBy(const std::vector<TOpenTableDue>& tables) {
  int64_t owed = 0;
  for (const TOpenTableDue& t : tables) owed = CheckedAddAmount(owed, t.Amount);
  return owed;
}

// Runs after the write and records how many tables were still open and what they owed, since a
// close does not settle them.
void LogClosing(const TShiftCloseSummary& s, int64_t countedCash, int64_t expectedCash,
                const std::vector<TOpenTableDue>& openTables) {
  LogLine(FormatSafe("ShiftClose: business day %s closed: sales %d (%d orders), discounts %d, refunds %d, expected "
                     "cash %d, counted %d, difference %d; %d open tables owing %d closed over",
                     {s.BusinessDate, s.TotalSales, s.OrderCount, s.TotalDiscount, s.TotalRefund, expectedCash,
                      countedCash, TShiftCloseService::CashDifference(countedCash, expectedCash),
                      static_cast<int64_t>(openTables.size()), OwedBy(openTables)}));
}

}  // namespace

// Closes without comparing anything with what was shown. The expected cash recorded is the
// caller's, not the one in the summary built here; sales, discounts, refunds and the order count
// do come from that summary.
bool TShiftCloseService::CloseShift(const std::string& businessDate, std::string& errorMessage, int64_t countedCash,
                                    int64_t expectedCash) {
  errorMessage.clear();
  try {
    TShiftCloseSummary summary;
    BuildCloseSummary(businessDate, summary);
    std::vector<TOpenTableDue> open;
    DbWrite([&] {
      // Listed in the same write as the closing row, so the log names the tables that were open at
      // the close. The list is declared outside because the log line is written after the write
      // has ended.
      open = ListOpenTables();
      WriteClosing(summary, countedCash, expectedCash);
    });
    LogClosing(summary, countedCash, expectedCash, open);
    return true;
  } catch (const std::exception& e) {
    errorMessage = LoggedUserErrorText("ShiftClose", e);
    return false;
  }
}

// Decides whether the operator's screen is still true. A new figure that the operator confirms has
// to be added to this list, or a change in it would go unnoticed at the close.
bool TShiftCloseService::SameFigures(const TShiftCloseSummary& a, const TShiftCloseSummary& b) {
  const auto figures = [](const TShiftCloseSummary& s) {
    return std::tie(s.OrderCount, s.TotalSales, s.TotalDiscount, s.TotalRefund, s.OpeningCash, s.ExpectedCash,
                    s.NetSales, s.NetOrderCount, s.RefundCount, s.SalesBeforeRefunds);
  };
  return figures(a) == figures(b);
}

// Positive when the drawer holds too much, negative when it is short: 370000 counted against
// 380000 expected gives -10000. The subtraction runs in a wider type, so the result can be tested
// and held at the 64-bit limits before it is narrowed. The stored rows and the log both use this
// method and so agree.
int64_t TShiftCloseService::CashDifference(int64_t counted, int64_t expected) {
  const TWideAmount diff = static_cast<TWideAmount>(counted) - expected;
  if (diff > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (diff < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(diff);
}

// Compares position by position, so both lists must come in the order ListOpenTables gives. A
// renamed table or a changed amount counts as a difference, not only a table opened or closed.
bool TShiftCloseService::SameTables(const std::vector<TOpenTableDue>& a, const std::vector<TOpenTableDue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].TableOrderId != b[i].TableOrderId || a[i].TableName != b[i].TableName || a[i].Amount != b[i].Amount)
      return false;
  return true;
}

// Closes the day only if the figures and open tables are still those the operator confirmed. When
// they are not, current and tablesNow hold the fresh values to show again, and the outcome says
// which part changed. An exception gives Failed with a message, and the two outputs may then be
// only partly filled.
TShiftCloseOutcome TShiftCloseService::CloseShiftAsShown(const TShiftCloseSummary& shown,
                                                         const std::vector<TOpenTableDue>& tablesShown,
                                                         int64_t countedCash, TShiftCloseSummary& current,
                                                         std::vector<TOpenTableDue>& tablesNow,
                                                         std::string& errorMessage) {
  errorMessage.clear();
  try {
    TShiftCloseOutcome outcome = TShiftCloseOutcome::Closed;
    DbWrite([&] {
      // Read inside the write: nothing is stored between this reading and the
      // row, and no table opens between the question and the close.
      BuildCloseSummary(shown.BusinessDate, current);
      tablesNow = ListOpenTables();
      // Figures are compared before tables, so when both have changed the outcome is
      // FiguresChanged. In either case the lambda ends normally without having stored anything.
      if (!SameFigures(shown, current))
        outcome = TShiftCloseOutcome::FiguresChanged;
      else if (!SameTables(tablesShown, tablesNow))
        outcome = TShiftCloseOutcome::OpenTablesChanged;
      else
        WriteClosing(current, countedCash, current.ExpectedCash);
    });
    if (outcome == TShiftCloseOutcome::FiguresChanged) {
      LogLine("ShiftClose: the day's figures changed while the close was open; nothing was written");
    } else if (outcome == TShiftCloseOutcome::OpenTablesChanged) {
      LogLine(FormatSafe("ShiftClose: the open tables changed since the question (%d owing %d asked, %d owing %d "
                         "now); nothing was written",
                         {static_cast<int64_t>(tablesShown.size()), OwedBy(tablesShown),
                          static_cast<int64_t>(tablesNow.size()), OwedBy(tablesNow)}));
    } else {
      LogClosing(current, countedCash, current.ExpectedCash, tablesNow);
    }
    return outcome;
  } catch (const std::exception& e) {
    errorMessage = LoggedUserErrorText("ShiftClose", e);
    return TShiftCloseOutcome::Failed;
  }
}

std::vector<TOpenTableDue> TShiftCloseService::ListOpenTables() {
  std::vector<TOpenTableDue> tables;
  // The left joins keep an active order whose table or layout row is gone: its table id serves as
  // the name and its sort order as 0. The order id comes last in the sorting, so equal names still
  // come out in a fixed order, which SameTables needs.
  auto q = dmDatabase->NewQuery(
      "SELECT t.table_order_id, COALESCE(r.name, t.table_id) AS table_name FROM table_orders t "
      "LEFT JOIN restaurant_tables r ON r.table_id = t.table_id LEFT JOIN table_layouts l ON l.layout_id = r.layout_id "
      "WHERE t.status = 'active' AND t.store_profile_id = :store_id "
      "ORDER BY COALESCE(l.sort_order, 0), COALESCE(r.sort_order, 0), table_name, t.table_order_id");
  q->ParamByName("store_id").SetAsString(TStoreContextService::GetStoreId());
  for (q->Open(); !q->Eof(); q->Next())
    tables.push_back({FieldText(*q, "table_order_id"), FieldText(*q, "table_name"), 0});
  q->Close();
  TTableOrderRepository orders;
  // Amounts start at 0 and are filled in only after the list query is closed, with one repository
  // call per table.
  for (TOpenTableDue& t : tables) t.Amount = orders.GetRemainingAmount(t.TableOrderId);
  return tables;
}

}  // namespace varnel
