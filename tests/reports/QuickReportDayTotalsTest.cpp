// The quick report's totals per business day: over a seeded year (refunds,
// cancels, tables paid in parts on one day and across two, foreign cash,
// payments that do not add up, another store) the report gives exactly the
// figures of the assistant's sales queries over the orders, and the items
// sold shared out of each sale's total as the shell and the assistant share
// them, whether a day is counted from its orders or read from its stored
// totals; every write to an order, its lines or its payments marks its day,
// and a day changed again after it was counted keeps its mark.
#include <gtest/gtest.h>

#include "ai/SalesAiAnalyticsService.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "core/SqlLayer.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "reports/QuickReportDayTotals.h"
#include "reports/QuickReportService.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using S = TDailyQuickReportService;

class QuickReportDayTotalsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    clock_.SetLocal(2024, 12, 31, 12, 0, 0);
    TStoreContextService::SetEmployeeFeatureEnabled(true);
  }
  void TearDown() override {
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  // Ten orders a day over 2024. Among them: cancelled and refunded orders,
  // unpaid ones, "PAID" written in capitals, tables paid in two parts, a
  // part paid the day after its table, an order whose id is the key its
  // table's parts name, another store's orders, blank and missing types and
  // names; payments by every spelling of a method, none at all, a second
  // line, short ones, and foreign cash; lines with a Dutch-pay share.
  static void SeedYear() {
    const std::string store = TStoreContextService::GetStoreId();
    ExecSql(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3659) "
        "INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
        "total_amount, subtotal_amount, discount_amount, business_date, parent_table_order_id, employee_id_snapshot, "
        "employee_name_snapshot, placed_at) SELECT "
        "CASE WHEN i % 10 = 2 AND (i / 10) % 15 = 0 THEN 'tbl' || (i / 10) ELSE 'o' || i END, 'N' || i, "
        "CASE WHEN i % 10 = 9 AND (i / 10) % 7 = 0 THEN 'other-store' ELSE '" + store + "' END, "
        "CASE i % 5 WHEN 0 THEN 'sale' WHEN 1 THEN 'takeout' WHEN 2 THEN 'dine_in' WHEN 3 THEN NULL ELSE 'Table' END, "
        "CASE WHEN i % 10 = 3 AND (i / 10) % 5 = 0 THEN 'CANCELLED' WHEN i % 10 = 4 AND (i / 10) % 6 = 0 THEN "
        "'Refunded' ELSE 'COMPLETED' END, "
        "CASE WHEN i % 10 = 4 AND (i / 10) % 6 = 0 THEN 'refunded' WHEN i % 10 = 5 AND (i / 10) % 9 = 0 THEN "
        "'pending' WHEN i % 10 = 1 THEN 'PAID' ELSE 'paid' END, "
        "1000 + (i * 37) % 9000, 1200 + (i * 37) % 9000, CASE WHEN i % 7 = 0 THEN 200 ELSE 0 END, "
        "strftime('%Y%m%d', '2024-01-01', '+' || (i / 10) || ' days'), "
        "CASE WHEN i % 10 IN (6, 7) THEN 'tbl' || (i / 10) WHEN i % 10 = 8 AND (i / 10) % 10 = 1 THEN "
        "'tbl' || (i / 10 - 1) ELSE '' END, "
        "CASE i % 4 WHEN 0 THEN 'e1' WHEN 1 THEN 'e2' WHEN 2 THEN NULL ELSE 'e3' END, "
        "CASE i % 4 WHEN 0 THEN 'Kim' WHEN 1 THEN ' Lee ' WHEN 2 THEN NULL ELSE '' END, 'x' FROM n");
    ExecSql(
        "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, tender_currency_code, "
        "tender_minor_unit, tender_amount, paid_at, created_at, updated_at) SELECT 'p' || o.order_id, o.order_id, "
        "CASE (o.total_amount / 7) % 8 WHEN 0 THEN 'card' WHEN 1 THEN 'cash' WHEN 2 THEN 'mixed' WHEN 3 THEN 'CASH ' "
        "WHEN 4 THEN ' points' WHEN 5 THEN 'unknown' WHEN 6 THEN '' ELSE 'Card' END, "
        "CASE WHEN o.total_amount % 11 = 0 THEN o.total_amount - 100 ELSE o.total_amount END, "
        "CASE WHEN o.total_amount % 13 = 0 THEN 'usd' WHEN o.total_amount % 17 = 0 THEN ' JPY' END, "
        "CASE WHEN o.total_amount % 13 = 0 THEN 2 WHEN o.total_amount % 17 = 0 THEN 0 END, "
        "CASE WHEN o.total_amount % 13 = 0 THEN o.total_amount / 10 WHEN o.total_amount % 17 = 0 THEN "
        "o.total_amount / 9 END, 'x', 'x', 'x' FROM orders o WHERE o.total_amount % 19 <> 0");
    ExecSql(
        "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
        "updated_at) SELECT 'q' || o.order_id, o.order_id, 'card', 300, 'x', 'x', 'x' FROM orders o "
        "WHERE o.total_amount % 5 = 0");
    ExecSql(
        "INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, line_total_amount, "
        "created_at, updated_at) SELECT 'a' || o.order_id, o.order_id, CASE WHEN o.total_amount % 23 = 0 THEN "
        "'dutch_pay' ELSE 'm' END, 'Menu ' || (o.total_amount % 29), 1 + o.total_amount % 4, o.total_amount, 'x', "
        "'x' FROM orders o");
    ExecSql(
        "INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, line_total_amount, "
        "created_at, updated_at) SELECT 'b' || o.order_id, o.order_id, 'm2', 'Side ' || (o.total_amount % 7), 2, "
        "500 + o.total_amount % 300, 'x', 'x' FROM orders o WHERE o.total_amount % 3 = 0");
  }

  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }

  // The report's counter figures against the assistant's queries (and the
  // shell for the two the assistant has none of) over the same orders.
  void ExpectTheSalesQueriesFigures(const TDailyQuickReportData& r, const std::string& sortKey) {
    const TAiPeriodRange& p = r.Period;
    ASSERT_EQ(r.Status, 0) << r.ErrorMessage;
    const auto summary = TSalesAiAnalyticsService::SalesSummary(p);
    EXPECT_EQ(r.Summary.OrderCount, summary.OrderCount);
    EXPECT_EQ(r.Summary.SubtotalAmount, summary.SubtotalAmount);
    EXPECT_EQ(r.Summary.DiscountAmount, summary.DiscountAmount);
    EXPECT_EQ(r.Summary.TotalAmount, summary.TotalAmount);
    EXPECT_EQ(r.AverageTicket, summary.OrderCount ? summary.TotalAmount / summary.OrderCount : 0);

    auto rows = [](const auto& list, auto describe) {
      std::string s;
      for (const auto& row : list) s += describe(row) + ";";
      return s;
    };
    auto payment = [](const TAiPaymentMethodRow& x) {
      return x.PaymentMethod + "/" + std::to_string(x.OrderCount) + "/" + std::to_string(x.TotalAmount);
    };
    const auto payments = TSalesAiAnalyticsService::PaymentBreakdown(p);
    EXPECT_EQ(rows(r.Payments.Rows, payment), rows(payments.Rows, payment));
    EXPECT_EQ(r.Payments.TotalAmount, payments.TotalAmount);
    EXPECT_EQ(r.Payments.CardAmount, payments.CardAmount);
    EXPECT_EQ(r.Payments.CashCount, payments.CashCount);

    auto type = [](const TAiOrderTypeRow& x) {
      return x.OrderType + "/" + std::to_string(x.OrderCount) + "/" + std::to_string(x.TotalAmount);
    };
    EXPECT_EQ(rows(r.OrderTypes.Rows, type), rows(TSalesAiAnalyticsService::OrderTypeBreakdown(p).Rows, type));

    auto staff = [](const TAiEmployeeSalesRow& x) {
      return x.EmployeeId + "/" + x.EmployeeName + "/" + std::to_string(x.OrderCount) + "/" +
             std::to_string(x.TotalAmount);
    };
    EXPECT_EQ(rows(r.Employees.Rows, staff), rows(TSalesAiAnalyticsService::EmployeeBreakdown(p).Rows, staff));

    const auto refunds = TSalesAiAnalyticsService::RefundSummary(p);
    EXPECT_EQ(r.CancelRefundCount, refunds.RefundCount);
    EXPECT_EQ(r.CancelRefundAmount, refunds.RefundAmount);

    const std::string store = TStoreContextService::GetStoreId();
    const std::string window = " o.store_profile_id = '" + store + "' AND o.business_date >= '" + p.StartDate +
                               "' AND o.business_date <= '" + p.EndDate + "' ";

    // The items sold: each sale's total shared over its lines by their
    // worth (the lines up to one take their part of it, less what those
    // before it take), a Dutch-pay share none of it; the same order of
    // rows as the assistant's list, ties by name.
    auto menu = [](const TAiTopMenuRow& x) {
      return std::to_string(x.Rank) + "/" + x.MenuName + "/" + std::to_string(x.TotalQty) + "/" +
             std::to_string(x.TotalAmount);
    };
    const std::string byKey = sortKey == "amount" ? "a DESC, n DESC" : "n DESC, a DESC";
    const std::string shares = Shell(
        "WITH l AS (SELECT o.order_id AS oid, o.total_amount AS t, i.menu_name_snapshot AS name, i.quantity AS q, "
        "MAX(i.line_total_amount - COALESCE(i.line_discount_amount, 0), 0) AS w, i.display_sort_order AS s, "
        "i.rowid AS r FROM orders o JOIN order_items i ON i.order_id = o.order_id WHERE" + window +
        "AND upper(COALESCE(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED') AND "
        "lower(COALESCE(o.payment_status, '')) = 'paid' AND COALESCE(i.menu_id, '') <> 'dutch_pay'), "
        "c AS (SELECT name, q, t, w, SUM(w) OVER (PARTITION BY oid) AS ws, SUM(w) OVER (PARTITION BY oid ORDER BY "
        "s, r ROWS UNBOUNDED PRECEDING) AS cw FROM l) "
        "SELECT name || '/' || n || '/' || a FROM (SELECT name, SUM(q) AS n, SUM(t * cw / ws - t * (cw - w) / ws) "
        "AS a FROM c GROUP BY name) ORDER BY " + byKey + ", name LIMIT 10;");
    std::string expected;
    int rank = 0;
    for (const std::string& line : SplitLines(shares)) expected += std::to_string(++rank) + "/" + line + ";";
    EXPECT_EQ(rows(r.TopMenus.Rows, menu), expected);
    // The assistant lists the same items at the same amounts, in the same order.
    EXPECT_EQ(rows(r.TopMenus.Rows, menu), rows(TSalesAiAnalyticsService::TopMenus(p, 10, sortKey).Rows, menu));
    EXPECT_EQ(std::to_string(r.RefundCount) + "|" + std::to_string(r.RefundAmount),
              Shell("SELECT COUNT(*) || '|' || COALESCE(SUM(o.total_amount), 0) FROM orders o WHERE" + window +
                    "AND upper(o.order_status) = 'REFUNDED' AND o.payment_status IN ('paid', 'refunded');"));
    EXPECT_EQ(r.SalesBeforeRefunds, r.Summary.TotalAmount + r.RefundAmount);

    std::string tenders;
    for (const auto& t : r.ForeignTenders)
      tenders += t.CurrencyCode + "|" + std::to_string(t.MinorUnit) + "|" + std::to_string(t.OrderCount) + "|" +
                 std::to_string(t.TenderAmount) + "|" + std::to_string(t.StoreAmount) + "\n";
    EXPECT_EQ(TrimText(tenders),
              Shell("SELECT upper(trim(p.tender_currency_code)), COALESCE(MAX(p.tender_minor_unit), 2), "
                    "COUNT(DISTINCT p.order_id), COALESCE(SUM(p.tender_amount), 0), COALESCE(SUM(p.amount), 0) "
                    "FROM orders o JOIN order_payments p ON p.order_id = o.order_id WHERE" + window +
                    "AND upper(o.order_status) NOT IN ('CANCELLED', 'REFUNDED') AND lower(o.payment_status) = "
                    "'paid' AND COALESCE(trim(p.tender_currency_code), '') <> '' AND COALESCE(p.tender_amount, 0) > 0 "
                    "GROUP BY upper(trim(p.tender_currency_code)) ORDER BY 5 DESC;"));
  }

  TFakeClock clock_;
};

TEST_F(QuickReportDayTotalsTest, AYearGivesTheSalesQueriesFiguresCountedOrStored) {
  TThreadAppLangScope english(TAppLang::English);
  SeedYear();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 366) << "every written day is marked";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_totals"), 0);

  // First every day is counted from its orders, then stored.
  const TDailyQuickReportData counted = S::LoadReport("custom", "quantity", "20240101", "20241231", 10);
  ExpectTheSalesQueriesFigures(counted, "quantity");
  EXPECT_GT(counted.Summary.OrderCount, 2500);
  EXPECT_GT(counted.RefundCount, 0);
  EXPECT_FALSE(counted.ForeignTenders.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM report_day_groups"), 700);

  // Then the same year from the stored totals alone.
  const TDailyQuickReportData stored = S::LoadReport("custom", "quantity", "20240101", "20241231", 10);
  ExpectTheSalesQueriesFigures(stored, "quantity");
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "amount", "20240101", "20241231", 10), "amount");

  // Past days change: a refund, a part paid for an earlier day's table, a
  // line taken off, a payment spelled again, a cancelled order deleted.
  ExecSql("UPDATE orders SET order_status = 'REFUNDED', payment_status = 'refunded' WHERE order_id = 'o1000'");
  ExecSql("INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, parent_table_order_id, placed_at) VALUES ('late-part', '" +
          TStoreContextService::GetStoreId() + "', 'dine_in', 'COMPLETED', 'paid', 4321, '20240720', 'tbl150', 'x')");
  ExecSql("DELETE FROM order_items WHERE order_id = 'o505'");
  ExecSql("UPDATE order_payments SET payment_method = 'voucher' WHERE order_id = 'o300'");
  ExecSql("DELETE FROM orders WHERE order_id = 'o2003'");
  ExecSql("UPDATE orders SET sync_status = 'synced' WHERE order_id = 'o1200'");
  EXPECT_EQ(Column("SELECT business_date FROM report_day_dirty ORDER BY business_date"),
            "20240131;20240220;20240410;20240530;20240719;20240720")
      << "each changed day, the day of the table a part names, and not the day of a synced order";
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "quantity", "20240101", "20241231", 10), "quantity");
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "quantity", "20240101", "20241231", 10), "quantity");

  // A week and a day inside the year, and a table whose parts fall on two days.
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "quantity", "20240601", "20240607", 10), "quantity");
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "amount", "20240102", "20240102", 10), "amount");
  ExpectTheSalesQueriesFigures(S::LoadReport("custom", "quantity", "20240111", "20240112", 10), "quantity");
  ExpectTheSalesQueriesFigures(S::LoadReport("today", "quantity", "", "", 10), "quantity");
}

TEST_F(QuickReportDayTotalsTest, ADayChangedAfterItWasCountedKeepsItsMark) {
  SeedYear();
  const std::string store = TStoreContextService::GetStoreId();
  TQuickReportRequest request = S::PrepareLoad("custom", "quantity", "20240301", "20240302", 10);
  TDbReadSession session(request.Source);
  TQuickReportResult first = S::ReadReport(request, session);
  session.Close();
  ASSERT_EQ(first.CountedDays.size(), 2u);
  // A sale on the second day lands between the count and the store.
  ExecSql("UPDATE orders SET total_amount = total_amount + 1 WHERE order_id = 'o610'");
  size_t next = 0;
  EXPECT_TRUE(S::StoreCountedDays(first, next));
  EXPECT_EQ(Column("SELECT business_date FROM report_day_dirty WHERE business_date IN ('20240301', '20240302')"),
            "20240302");
  EXPECT_GT(Count("SELECT COUNT(*) FROM report_day_totals WHERE business_date = '20240301'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_totals WHERE business_date = '20240302'"), 0);
  // A load now counts the changed day again and sees the new total.
  const TDailyQuickReportData again = S::LoadReport("custom", "quantity", "20240301", "20240302", 10);
  EXPECT_EQ(again.Summary.TotalAmount, TSalesAiAnalyticsService::SalesSummary(again.Period).TotalAmount);
  EXPECT_EQ(again.Summary.TotalAmount, first.Data.Summary.TotalAmount + 1);
}

// Items stored by a version that counted them at their list prices are
// counted again once: the upgrade marks every stored day, and a later start
// marks none.
TEST_F(QuickReportDayTotalsTest, DaysStoredBeforeItemsWereSharedFromTheTotalsAreCountedAgainOnce) {
  SeedYear();
  const TDailyQuickReportData first = S::LoadReport("custom", "quantity", "20240101", "20241231", 10);
  ASSERT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 0);
  // As an older version left them: list prices, and no mark of the new count.
  ExecSql("UPDATE report_day_totals SET amount = amount + 1 WHERE figure = 'menu'");
  ExecSql("DELETE FROM schema_meta WHERE key = 'report_day_items'");
  TLocalMigrationRunner::Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"),
            Count("SELECT COUNT(DISTINCT business_date) FROM report_day_totals"));
  const TDailyQuickReportData recounted = S::LoadReport("custom", "quantity", "20240101", "20241231", 10);
  ExpectTheSalesQueriesFigures(recounted, "quantity");
  ASSERT_EQ(recounted.TopMenus.Rows.size(), first.TopMenus.Rows.size());
  for (size_t i = 0; i < first.TopMenus.Rows.size(); ++i)
    EXPECT_EQ(recounted.TopMenus.Rows[i].TotalAmount, first.TopMenus.Rows[i].TotalAmount) << i;
  TLocalMigrationRunner::Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 0) << "once";
}

TEST_F(QuickReportDayTotalsTest, ACancelledReadStopsAtItsNextQuery) {
  SeedYear();
  TQuickReportRequest request = S::PrepareLoad("custom", "quantity", "20240101", "20241231", 10);
  TDbReadSession session(request.Source);
  session.Cancel();
  EXPECT_THROW(S::ReadReport(request, session), std::exception);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 366) << "nothing was stored";
}

}  // namespace
}  // namespace varnel::test
