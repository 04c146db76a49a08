// Shifts and the daily closing: the float, the close preconditions, the day's
// figures and expected cash, and the closing row, checked against the
// database file through the sqlite3 shell.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "core/AppClock.h"
#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "reports/QuickReportService.h"
#include "reports/QuickReportView.h"
#include "reports/ShiftCloseService.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

// Rows written by hand carry this store id; the service calls below are not given a store.
constexpr const char* kStore = "local-default-store";

// The clock stands at 14:00 on 28 December 2026 and moves only when a test advances it, so stored
// times can be compared exactly and 20261228 is today's business date. The helpers write rows
// directly and put 't' where a time plays no part.
class ShiftCloseServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2026, 12, 28, 14, 0, 0);
    // The clock source is global and holds a pointer to a member of this fixture. TearDown has to
    // take it back before the fixture is destroyed, or later code would read a dead clock.
    SetAppClockSource(&clock_);
    // Start-up creates the table-order tables; the tests do it here.
    DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  }
  void TearDown() override {
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  static void Order(const std::string& id, const std::string& bdate, const std::string& status,
                    const std::string& payment, int64_t total, int64_t discount) {
    // placed_at is the bare text 't', so an order's day can come from business_date alone.
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, order_status, payment_status, "
         "total_amount, discount_amount) VALUES (:id, :s, 't', :b, :st, :p, :t, :d)",
         {{"id", id}, {"s", kStore}, {"b", bdate}, {"st", status}, {"p", payment},
          {"t", std::to_string(total)}, {"d", std::to_string(discount)}});
  }
  static void Pay(const std::string& order, const std::string& method, int64_t amount) {
    // The counter keeps ids distinct over several payments of one test. PayForeign counts
    // separately, and its prefix f keeps f1 from clashing with p1 in the same table.
    static int n = 0;
    Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
         "updated_at) VALUES (:id, :o, :m, :a, 't', 't', 't')",
         {{"id", "p" + std::to_string(++n)}, {"o", order}, {"m", method}, {"a", std::to_string(amount)}});
  }
  // Foreign notes worth more than the share they paid: the rest went back as store change.
  static void PayForeign(const std::string& order, int64_t amount, int64_t tendered, int64_t rateNum,
                         int64_t rateDen) {
    static int n = 0;
    // The tender is in cents and the rate is the store's money per dollar, as a fraction. No
    // column holds the change given back; it has to be worked out from the tender, the rate and
    // the share paid.
    Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
         "updated_at, tender_currency_code, tender_minor_unit, tender_amount, tender_rate_num, tender_rate_den) "
         "VALUES (:id, :o, 'cash', :a, 't', 't', 't', 'USD', 2, :ta, :rn, :rd)",
         {{"id", "f" + std::to_string(++n)}, {"o", order}, {"a", std::to_string(amount)},
          {"ta", std::to_string(tendered)}, {"rn", std::to_string(rateNum)}, {"rd", std::to_string(rateDen)}});
  }
  std::string Sql(const std::string& sql) { return SqliteShell(DbPath(), sql); }
  // The store and a hall for its tables.
  static void Hall() {
    // OR IGNORE leaves a store profile that is already there as it is. The layout below has a
    // fixed id and no such guard, so Hall is called once in a test.
    Exec("INSERT OR IGNORE INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:s, "
         "'Store', 't', 't')",
         {{"s", kStore}});
    Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, sort_order, created_at, updated_at) VALUES "
         "('hall', :s, 'Hall', 1, 't', 't')",
         {{"s", kStore}});
  }
  TFakeClock clock_;
};

TEST_F(ShiftCloseServiceTest, OpeningStoresTheFloatAndAgainOnlyReplacesIt) {
  std::string error;
  // A blank first argument is accepted, and a negative float is held at 0, not refused.
  ASSERT_TRUE(TShiftCloseService::OpenShift("  ", error, -500));
  EXPECT_EQ(error, "");
  TShiftOpenState state;
  TShiftCloseService::GetOpenShift(state);
  ASSERT_TRUE(state.IsOpen);
  EXPECT_EQ(state.OpeningCash, 0);
  EXPECT_EQ(state.OpenedAt, "2026-12-28T14:00:00");

  clock_.AdvanceMs(60000);
  // One minute later, the same open shift gets the new float. The expected cash stays 0 on the
  // row, since opening does not work it out.
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 120000));
  // SQLite allows plain columns beside count(*), but takes them from some row of its choice. The
  // leading 1 shows there is a single row, so the other values are surely that row's.
  EXPECT_EQ(Sql("SELECT count(*), opening_cash_amount, expected_cash_amount, shift_status, opening_note, "
                "terminal_id, sync_status, updated_at FROM shift_sessions"),
            "1|120000|0|open||local-default-terminal|local_only|2026-12-28T14:01:00\n");
}

TEST_F(ShiftCloseServiceTest, OpeningFailureIsReturnedAndNothingStays) {
  Exec("DROP TABLE shift_sessions");
  // This table cannot take the shift: it lacks columns such as opening_note and terminal_id, and a
  // float of 1000 breaks its CHECK.
  Exec("CREATE TABLE shift_sessions (shift_session_id TEXT PRIMARY KEY, store_profile_id TEXT, shift_status TEXT, "
       "opened_at TEXT, opening_cash_amount INTEGER, CHECK (opening_cash_amount < 100))");
  std::string error;
  // A database failure comes back as false with a message; no exception reaches the caller.
  EXPECT_FALSE(TShiftCloseService::OpenShift("", error, 1000));
  EXPECT_NE(error, "");
  EXPECT_EQ(Count("SELECT count(*) FROM shift_sessions"), 0);
}

TEST_F(ShiftCloseServiceTest, CloseIsRefusedForACartThenAttemptsThenCashReceipts) {
  TShiftCloseGuardResult guard;
  TShiftCloseService::CheckCanClose(false, guard);
  EXPECT_TRUE(guard.CanClose);

  Order("o1", "20261228", "PAID", "paid", 1000, 0);
  // The attempt and the receipt are both in place before the first refusal. Each later step
  // removes the blocker just reported, so the messages show which check comes first.
  Exec("INSERT INTO payment_attempts (payment_attempt_id, order_id, payment_method, amount, approval_status, "
       "finalization_status, created_at, updated_at) VALUES ('a1', 'o1', 'card', 1000, 'unknown', 'pending', 't', 't')");
  Exec("INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) "
       "VALUES ('c1', 'o1', 'ISSUE', 'INCOME', 1000, 'CHECK_REQUIRED', 't')");

  TShiftCloseService::CheckCanClose(true, guard);
  EXPECT_FALSE(guard.CanClose);
  EXPECT_EQ(guard.Message, "장바구니에 미결제 품목이 남아 있어 마감할 수 없습니다.");
  // The attempt exists already, yet its count is 0: a cart with items ends the check before
  // attempts are counted.
  EXPECT_EQ(guard.UnresolvedPaymentAttempts, 0);

  TShiftCloseService::CheckCanClose(false, guard);
  EXPECT_FALSE(guard.CanClose);
  EXPECT_EQ(guard.UnresolvedPaymentAttempts, 1);
  EXPECT_EQ(guard.Message, "결과 미확정(UNKNOWN) 카드 결제 시도가 1건 남아 있습니다. 상단 복구 메뉴에서 먼저 확정하세요.");

  // With the attempt gone, the receipt that was waiting behind it becomes the reason.
  Exec("DELETE FROM payment_attempts");
  TShiftCloseService::CheckCanClose(false, guard);
  EXPECT_FALSE(guard.CanClose);
  EXPECT_EQ(guard.PendingCashReceipts, 1);
  EXPECT_EQ(guard.Message, "결과 확인이 필요한 현금영수증 시도가 1건 남아 있습니다. 판매 내역에서 먼저 확정하세요.");
}

TEST_F(ShiftCloseServiceTest, SummaryCountsSalesRefundsAndTheDrawersStoreCash) {
  Order("paid-cash", "20261228", "PAID", "paid", 10000, 500);
  Pay("paid-cash", "CASH", 10000);
  Order("paid-card", "20261228", "PAID", "paid", 7000, 0);
  Pay("paid-card", "card", 7000);
  Order("refunded", "20261228", "REFUNDED", "refunded", 3000, 100);
  // This order is refunded but has no refund_transactions row, so its 3000 must stay out of the
  // expected cash because of the order's own status.
  Pay("refunded", "cash", 3000);
  Order("cancelled", "20261228", "CANCELLED", "paid", 2000, 200);
  Order("unpaid", "20261228", "PENDING", "unpaid", 900, 0);
  Order("other-day", "20261227", "PAID", "paid", 4000, 0);
  Pay("other-day", "cash", 4000);
  // 20 dollars at 1,350 won a dollar is 27,000 won for a 25,000 share: 2,000 won change left the drawer.
  Order("foreign", "20261228", "PAID", "paid", 25000, 0);
  PayForeign("foreign", 25000, 2000, 1350, 1);
  // Yesterday's cash sale paid back today.
  Order("cross-day", "20261227", "REFUNDED", "refunded", 6000, 0);
  Pay("cross-day", "cash", 6000);
  // The refund needs a real time, unlike the other rows, because its day decides which drawer the
  // money left.
  Exec("INSERT INTO refund_transactions (refund_transaction_id, order_id, refund_method, refund_amount, refunded_at, "
       "created_at, updated_at) VALUES ('r1', 'cross-day', 'cash', 6000, '2026-12-28T11:00:00', 't', 't')");

  TShiftCloseSummary summary;
  // The blanks around the date are trimmed, and the summary carries the trimmed key.
  TShiftCloseService::BuildCloseSummary(" 20261228 ", summary);
  EXPECT_EQ(summary.BusinessDate, "20261228");
  // The same figures are worked out by plain SQL over the file. The fixed numbers after it make
  // sure the service and the query are not wrong in the same way.
  EXPECT_EQ(Sql("SELECT COUNT(*), SUM(CASE WHEN order_status <> 'CANCELLED' THEN total_amount ELSE 0 END), "
                "SUM(CASE WHEN order_status <> 'CANCELLED' THEN discount_amount ELSE 0 END), "
                "SUM(CASE WHEN order_status = 'REFUNDED' THEN total_amount ELSE 0 END) FROM orders "
                "WHERE business_date = '20261228' AND payment_status IN ('paid', 'refunded')"),
            std::to_string(summary.OrderCount) + "|" + std::to_string(summary.TotalSales) + "|" +
                std::to_string(summary.TotalDiscount) + "|" + std::to_string(summary.TotalRefund) + "\n");
  // Five orders count: paid-cash, paid-card, refunded, cancelled and foreign. The unpaid one and
  // those of the day before do not.
  EXPECT_EQ(summary.OrderCount, 5);
  // The cancelled order is counted above but adds no money: 10000 + 7000 + 3000 + 25000 = 45000,
  // with discounts of 500 + 100. The refunded order stays in the sales and is reported once more
  // as the refund.
  EXPECT_EQ(summary.TotalSales, 45000);
  EXPECT_EQ(summary.TotalDiscount, 600);
  EXPECT_EQ(summary.TotalRefund, 3000);
  EXPECT_EQ(summary.OpeningCash, 0);
  // The parts are the cash sale of 10000, less the 2000 change given for the dollars, less the
  // 6000 paid back today. The dollars themselves, the card sale and the refunded cash sale add
  // nothing.
  EXPECT_EQ(summary.ExpectedCash, 10000 - 2000 - 6000);
  EXPECT_FALSE(summary.AlreadyClosed);

  std::string error;
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 50000));
  TShiftCloseService::BuildCloseSummary("20261228", summary);
  EXPECT_EQ(summary.OpeningCash, 50000);
  // The float goes on top of the 2000 worked out above.
  EXPECT_EQ(summary.ExpectedCash, 50000 + 2000);
  // Yesterday's own figures keep yesterday's drawer whole: the refund left today's.
  TShiftCloseService::BuildCloseSummary("20261227", summary);
  // The open shift's float of 50000 is part of this figure too, although another day is asked for.
  EXPECT_EQ(summary.ExpectedCash, 50000 + 4000);
}

TEST_F(ShiftCloseServiceTest, ClosingTwiceKeepsOneRowWithTheLatestFigures) {
  std::string error;
  Order("o1", "20261228", "PAID", "paid", 10000, 0);
  Pay("o1", "cash", 10000);
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 30000));
  // The counted cash comes before the expected cash. Both are plain integers, so swapping them
  // would still compile and turn the difference round. The expected 40000 is the float of 30000
  // and the sale of 10000.
  ASSERT_TRUE(TShiftCloseService::CloseShift("20261228", error, 39000, 40000)) << error;
  EXPECT_EQ(Sql("SELECT shift_status, expected_cash_amount, actual_cash_amount, closed_at FROM shift_sessions"),
            "closed|40000|39000|2026-12-28T14:00:00\n");
  // The shell's answer ends in a line break, which is cut off where the id is compared below.
  const std::string firstId = Sql("SELECT daily_closing_id FROM daily_closings");

  TShiftCloseSummary summary;
  TShiftCloseService::BuildCloseSummary("20261228", summary);
  EXPECT_TRUE(summary.AlreadyClosed);
  EXPECT_EQ(summary.ExpectedCash, 10000);  // the closed shift's float no longer counts

  Order("o2", "20261228", "PAID", "paid", 5000, 250);
  // The hour between the two closes makes created_at and updated_at differ, so the row shows
  // whether it was updated or written anew.
  clock_.AdvanceMs(3600000);
  // Without an open shift the day still closes, and its count is kept on a closed shift of its own.
  ASSERT_TRUE(TShiftCloseService::CloseShift("20261228", error, 14000, 15000)) << error;
  // The second close updates the day's row: the id and the created_at of 14:00 stay, while the
  // totals cover both sales, 10000 + 5000. The difference is 14000 - 15000 = -1000.
  EXPECT_EQ(Sql("SELECT count(*), daily_closing_id, total_sales_amount, total_discount_amount, order_count, "
                "closed_at, closed_by_terminal_code, sync_status, created_at, updated_at, counted_cash_amount, "
                "expected_cash_amount, cash_difference_amount FROM daily_closings"),
            "1|" + firstId.substr(0, firstId.size() - 1) +
                "|15000|250|2|2026-12-28T15:00:00|01|local_only|2026-12-28T14:00:00|2026-12-28T15:00:00|14000|15000|"
                "-1000\n");
  // The first shift keeps its own count of 39000. The second row is opened and closed at the same
  // moment with a float of 0, since no shift was open to take the new count.
  EXPECT_EQ(Sql("SELECT shift_status, opening_cash_amount, expected_cash_amount, actual_cash_amount, "
                "cash_difference_amount, opened_at, closed_at FROM shift_sessions ORDER BY created_at"),
            "closed|30000|40000|39000|-1000|2026-12-28T14:00:00|2026-12-28T14:00:00\n"
            "closed|0|15000|14000|-1000|2026-12-28T15:00:00|2026-12-28T15:00:00\n");
}

// Sales without an opened shift, then the close: the count, the expected
// cash and the difference are stored, and the close and the next open are
// logged with their amounts and the tables the close went over.
TEST_F(ShiftCloseServiceTest, EveryCloseKeepsItsCountAndTheCloseAndTheOpenAreLogged) {
  Order("o1", "20261228", "PAID", "paid", 5500, 0);
  Pay("o1", "cash", 5500);
  Hall();
  // Two tables owe 5500 and 13500, which is the 19000 the log line must name.
  for (const auto& [id, name, total] : {std::tuple{"t1", "1", 5500}, std::tuple{"t2", "2", 13500}}) {
    Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) VALUES "
         "(:id, 'hall', :n, 1, 't', 't')",
         {{"id", id}, {"n", name}});
    Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
         "updated_at) VALUES (:o, :id, :s, 'active', :t, 't', 't')",
         {{"o", std::string("to-") + id}, {"id", id}, {"s", kStore}, {"t", std::to_string(total)}});
  }
  TShiftCloseSummary shown, now;
  TShiftCloseService::BuildCloseSummary("20261228", shown);
  // What the tables owe is no part of the expected cash; it holds the one paid sale of 5500.
  ASSERT_EQ(shown.ExpectedCash, 5500);
  std::vector<TOpenTableDue> open = TShiftCloseService::ListOpenTables();
  ASSERT_EQ(open.size(), 2u);
  std::vector<TOpenTableDue> tablesNow;
  std::string error;
  // The close gets the figures and the tables as they were shown, so it can compare them with the
  // present state before it writes. On a mismatch, now and tablesNow are there to carry the
  // present state back.
  ASSERT_EQ(TShiftCloseService::CloseShiftAsShown(shown, open, 5000, now, tablesNow, error),
            TShiftCloseOutcome::Closed)
      << error;
  // The count of 5000 is 500 short of the expected 5500, and a shortage is stored as a negative
  // number.
  EXPECT_EQ(Sql("SELECT counted_cash_amount, expected_cash_amount, cash_difference_amount FROM daily_closings"),
            "5000|5500|-500\n");
  // No shift was open, so the close wrote one itself with a float of 0 to hold the count.
  EXPECT_EQ(Sql("SELECT shift_status, opening_cash_amount, expected_cash_amount, actual_cash_amount, "
                "cash_difference_amount FROM shift_sessions"),
            "closed|0|5500|5000|-500\n");
  // The pieces join into one text that must appear word for word in the log, so a change to the
  // wording or the order of the figures fails here.
  EXPECT_NE(ReadLog().find("ShiftClose: business day 20261228 closed: sales 5500 (1 orders), discounts 0, refunds "
                           "0, expected cash 5500, counted 5000, difference -500; 2 open tables owing 19000 closed "
                           "over"),
            std::string::npos)
      << ReadLog();

  clock_.AdvanceMs(60000);
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 30000));
  TShiftOpenState state;
  // The log names the shift by its id, so the id is read back from the shift just opened.
  TShiftCloseService::GetOpenShift(state);
  EXPECT_NE(ReadLog().find("ShiftClose: shift " + state.ShiftSessionId + " opened with opening cash 30000"),
            std::string::npos);
  // Opening again while that shift is open changes its float, and the log keeps the old amount
  // beside the new one under the same id.
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 35000));
  EXPECT_NE(ReadLog().find("ShiftClose: opening cash of the open shift " + state.ShiftSessionId +
                           " changed from 30000 to 35000"),
            std::string::npos);
}

// The open tables the question named are compared inside the close's write:
// a table opened (or paid) since is not closed over unnamed, and nothing is
// written; the same tables close.
TEST_F(ShiftCloseServiceTest, TheOpenTablesAreComparedInsideTheClosesWrite) {
  Hall();
  // The id serves as the table's name as well. The layout 'hall' is named in the row, so Hall runs
  // first.
  const auto table = [](const std::string& id, int64_t total) {
    Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) VALUES "
         "(:id, 'hall', :id, 1, 't', 't')",
         {{"id", id}});
    Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
         "updated_at) VALUES (:o, :id, :s, 'active', :t, 't', 't')",
         {{"o", "to-" + id}, {"id", id}, {"s", kStore}, {"t", std::to_string(total)}});
  };
  table("1", 5500);
  TShiftCloseSummary shown, now;
  TShiftCloseService::BuildCloseSummary("20261228", shown);
  // This list is what the question to the staff would have named; the table added below is not in
  // it.
  const std::vector<TOpenTableDue> asked = TShiftCloseService::ListOpenTables();
  ASSERT_EQ(asked.size(), 1u);
  table("2", 13500);  // a sub's order, or a held order saved, after the question
  std::vector<TOpenTableDue> tablesNow;
  std::string error;
  // The refusal also fills tablesNow, so the caller can ask again with the present list without
  // reading it separately.
  EXPECT_EQ(TShiftCloseService::CloseShiftAsShown(shown, asked, 0, now, tablesNow, error),
            TShiftCloseOutcome::OpenTablesChanged);
  ASSERT_EQ(tablesNow.size(), 2u);
  EXPECT_EQ(tablesNow[1].TableName, "2");
  EXPECT_EQ(tablesNow[1].Amount, 13500);
  // Neither the closing nor a shift exists after the refusal, although a close without an open
  // shift would normally write both.
  EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM shift_sessions"), 0);
  EXPECT_NE(ReadLog().find("ShiftClose: the open tables changed since the question (1 owing 5500 asked, 2 owing "
                           "19000 now); nothing was written"),
            std::string::npos);
  // What a table owes counts too: a part paid since the question.
  Exec("UPDATE table_orders SET total_amount = 4000 WHERE table_order_id = 'to-1'");
  std::vector<TOpenTableDue> again;
  // There are still two tables, but the first now owes 4000 and not 5500, so comparing their
  // number alone would miss the change. The fresh list goes into again, which keeps the call's
  // input and output apart.
  EXPECT_EQ(TShiftCloseService::CloseShiftAsShown(shown, tablesNow, 0, now, again, error),
            TShiftCloseOutcome::OpenTablesChanged);
  // The list returned by the last refusal matches the present state, so closing with it goes
  // through.
  EXPECT_EQ(TShiftCloseService::CloseShiftAsShown(shown, again, 0, now, tablesNow, error), TShiftCloseOutcome::Closed)
      << error;
  EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 1);
}

// The stored difference (and the dialog's) is counted - expected, held at
// the 64-bit ends instead of wrapping.
TEST(ShiftCashDifferenceTest, IsCountedLessExpectedHeldAtTheEnds) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // kMax - (-1) would pass the upper end and stays at kMax, and kMin - 1 stays at kMin. Equal ends
  // still give 0, so only a result that does not fit is held.
  const struct {
    int64_t Counted, Expected, Difference;
  } cases[] = {
      {14000, 15000, -1000}, {15500, 15000, 500}, {0, 0, 0},   {kMax, -1, kMax},
      {kMax, -kMax, kMax},   {kMin, 1, kMin},     {-kMax, kMax, kMin}, {kMax, kMax, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TShiftCloseService::CashDifference(c.Counted, c.Expected), c.Difference)
        << c.Counted << " - " << c.Expected;
}

TEST_F(ShiftCloseServiceTest, CloseFailureRollsBackTheClosingRow) {
  std::string error;
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 100));
  // The trigger is created after the shift is opened and aborts each update of shift_sessions, so
  // the close fails when it tries to mark the shift closed.
  Exec("CREATE TRIGGER no_close BEFORE UPDATE ON shift_sessions BEGIN SELECT RAISE(ABORT, 'locked'); END");
  EXPECT_FALSE(TShiftCloseService::CloseShift("20261228", error, 100, 100));
  // The staff reads the program's sentence; the database's words are logged.
  EXPECT_EQ(error.find("locked"), std::string::npos) << error;
  EXPECT_FALSE(error.empty());
  EXPECT_NE(ReadLog().find("ShiftClose: failed: locked"), std::string::npos);
  // No closing row and a shift still open mean the two writes stand or fall together. A day marked
  // closed beside an open shift would be a half-finished close.
  EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
  EXPECT_EQ(Text("SELECT shift_status FROM shift_sessions"), "open");
}

TEST_F(ShiftCloseServiceTest, TheCloseAndTheQuickReportAgreeLineByLine) {
  // The breakdown line is compared in English, and the scope object ends that choice with this
  // test; the refusal messages tested above are in Korean.
  TThreadAppLangScope english(TAppLang::English);
  // Five counter sales, a table paid in two parts and a refunded card sale.
  const int64_t sales[] = {20000, 15000, 12000, 10500, 15000};
  // Odd indexes are paid in cash and even ones by card. The five sales add up to 72500.
  for (int i = 0; i < 5; ++i) {
    Order("s" + std::to_string(i), "20261228", "COMPLETED", "paid", sales[i], 0);
    Pay("s" + std::to_string(i), i % 2 ? "cash" : "card", sales[i]);
  }
  Order("t1", "20261228", "COMPLETED", "paid", 20000, 0);
  Order("t2", "20261228", "COMPLETED", "paid", 15500, 0);
  // Both orders get the same parent, which makes them two payments of one table, so they count as
  // one sale in the net figure.
  Exec("UPDATE orders SET parent_table_order_id = 'table-3' WHERE order_id IN ('t1', 't2')");
  Pay("t1", "card", 20000);
  Pay("t2", "cash", 15500);
  Order("r1", "20261228", "REFUNDED", "refunded", 11500, 0);
  Pay("r1", "card", 11500);

  TShiftCloseSummary close;
  TShiftCloseService::BuildCloseSummary("20261228", close);
  // What the close stores stays as it was: every order, the refund among them.
  EXPECT_EQ(close.TotalSales, 119500);
  // Eight rows: five counter sales, two table orders and the refund. The net count is 6, because
  // the two table orders become one and the refund drops out.
  EXPECT_EQ(close.OrderCount, 8);
  EXPECT_EQ(close.TotalRefund, 11500);
  // What it shows is the quick report's count of the same day.
  EXPECT_EQ(close.NetSales, 108000);
  EXPECT_EQ(close.NetOrderCount, 6);
  EXPECT_EQ(close.RefundCount, 1);
  EXPECT_EQ(close.SalesBeforeRefunds, 119500);

  // "today" is resolved through the fake clock, so the report covers the same 20261228 as the
  // close.
  const TDailyQuickReportData report = TDailyQuickReportService::LoadReport("today", "quantity", "", "", 10);
  ASSERT_EQ(report.Status, 0);
  EXPECT_EQ(report.Summary.TotalAmount, close.NetSales);
  EXPECT_EQ(report.Summary.OrderCount, close.NetOrderCount);
  EXPECT_EQ(report.RefundAmount, close.TotalRefund);
  EXPECT_EQ(report.RefundCount, close.RefundCount);
  EXPECT_EQ(report.SalesBeforeRefunds, close.SalesBeforeRefunds);
  // Each side builds the line from its own figures. The fixed text after it also pins the wording,
  // the thousands separators and the refund count in brackets.
  EXPECT_EQ(QuickReportSalesBreakdown(report),
            SalesRefundsLine(close.SalesBeforeRefunds, close.TotalRefund, close.RefundCount, false));
  EXPECT_EQ(QuickReportSalesBreakdown(report), "Before refunds 119,500 · Refunds -11,500 (1)");
}

}  // namespace
}  // namespace varnel::test
