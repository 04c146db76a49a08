// The assistant's periods on a fake clock around the business-day cutoff,
// and its sales queries over a small store day.
#include <gtest/gtest.h>

#include "ai/SalesAiAnalyticsService.h"
#include "core/AppClock.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Checks period resolution and the sales queries against orders, payments and items inserted by
// plain SQL. The app clock is replaced by a fake one standing at noon, so "today" is a fixed
// business date that the inserted rows can name. The queries then run over a resolved period, and
// their totals are compared with sums worked out from those few rows.
class SalesAiAnalyticsServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    clock_.SetLocal(2025, 1, 15, 12, 0, 0);  // a Wednesday
  }
  void TearDown() override {
    // The app clock holds a pointer to this fixture's member, so it must be dropped before the
    // fixture is destroyed.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  // The defaults make a settled sale. The total also serves as the subtotal with no discount, and
  // placed_at is the same for every order, so only business_date tells the days apart.
  static void Order(const std::string& id, const std::string& date, int64_t total, const std::string& status = "COMPLETED",
                    const std::string& pay = "paid", const std::string& parent = "", const std::string& type = "sale") {
    ExecSql("INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
            "total_amount, subtotal_amount, discount_amount, business_date, parent_table_order_id, placed_at) VALUES ('" +
            id + "', 'N" + id + "', '" + TStoreContextService::GetStoreId() + "', '" + type + "', '" + status + "', '" +
            pay + "', " + std::to_string(total) + ", " + std::to_string(total) + ", 0, '" + date + "', '" + parent +
            "', '2025-01-15 10:00:00')");
  }
  // The times are no dates at all, so a payment can reach a period only through its order.
  static void Pay(const std::string& id, const std::string& order, const std::string& method, int64_t amount) {
    ExecSql("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
            "updated_at) VALUES ('" + id + "', '" + order + "', '" + method + "', " + std::to_string(amount) +
            ", 'x', 'x', 'x')");
  }
  // Menus share the id "m" unless told otherwise, so Latte and Cookie can be told apart only by
  // the name snapshot.
  static void Item(const std::string& id, const std::string& order, const std::string& name, int qty, int64_t total,
                   const std::string& menuId = "m") {
    ExecSql("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
            "line_total_amount, created_at, updated_at) VALUES ('" + id + "', '" + order + "', '" + menuId + "', '" +
            name + "', " + std::to_string(qty) + ", " + std::to_string(total) + ", 'x', 'x')");
  }
  TFakeClock clock_;
};

TEST_F(SalesAiAnalyticsServiceTest, PeriodKeysResolveAroundTheBusinessDate) {
  TThreadAppLangScope english(TAppLang::English);
  // Both ends are inclusive: from the 15th, the last 7 days start on the 9th and the last 30 on 17
  // December, while the week starts on Monday the 13th. Keys are trimmed and their case ignored,
  // and an empty or unknown key such as "month" gives today.
  struct Case {
    const char* key;
    const char* start;
    const char* end;
    const char* label;
  } cases[] = {
      {"today", "20250115", "20250115", "Today"},
      {"", "20250115", "20250115", "Today"},
      {"  YESTERDAY ", "20250114", "20250114", "Yesterday"},
      {"this_week", "20250113", "20250115", "This week"},
      {"last_7_days", "20250109", "20250115", "Last 7 days"},
      {"last7days", "20250109", "20250115", "Last 7 days"},
      {"this_month", "20250101", "20250115", "This month"},
      {"last_30_days", "20241217", "20250115", "Last 30 days"},
      {"last_3_months", "20241015", "20250115", "Last 3 months"},
      {"last6months", "20240715", "20250115", "Last 6 months"},
      {"month", "20250115", "20250115", "Today"},
  };
  for (const Case& c : cases) {
    const TAiPeriodRange p = TSalesAiToolCatalog::ResolvePeriod(c.key);
    EXPECT_EQ(p.StartDate, c.start) << c.key;
    EXPECT_EQ(p.EndDate, c.end) << c.key;
    EXPECT_EQ(p.Label, c.label) << c.key;
  }
  const TAiPeriodRange custom = TSalesAiToolCatalog::ResolvePeriod("custom", " 20240101 ", "20241231");
  EXPECT_EQ(custom.Label, "20240101 ~ 20241231");
  EXPECT_EQ(custom.StartDate, "20240101");
  EXPECT_EQ(custom.EndDate, "20241231");
  // Custom dates with dashes are not accepted, and the period falls back to today.
  EXPECT_EQ(TSalesAiToolCatalog::ResolvePeriod("custom", "2024-01-01", "20241231").Label, "Today");

  // Before the cutoff hour the business day is still yesterday's.
  clock_.SetLocal(2025, 3, 1, 2, 30, 0);
  EXPECT_EQ(TSalesAiToolCatalog::ResolvePeriod("today").StartDate, "20250228");
  // The business day is Friday 28 February, so its week starts on Monday the 24th.
  EXPECT_EQ(TSalesAiToolCatalog::ResolvePeriod("this_week").StartDate, "20250224");
  // February 2025 has no 31st, so the day is cut to the month's last.
  EXPECT_EQ(TSalesAiToolCatalog::AddMonths("20250531", -3), "20250228");
  EXPECT_EQ(TSalesAiToolCatalog::AddDays("20240228", 1), "20240229");
}

TEST_F(SalesAiAnalyticsServiceTest, QueriesCountSettledTablesOnceAndSeparateOddPayments) {
  TThreadAppLangScope english(TAppLang::English);
  Order("a", "20250115", 10000);
  // The trailing space and capitals must not make a second method beside "card".
  Pay("a1", "a", "CARD ", 10000);
  Order("t1", "20250115", 6000, "COMPLETED", "paid", "table-1", "dine_in");
  // Shares its parent with t1, so the two orders count as one sale of 10,000.
  Order("t2", "20250115", 4000, "COMPLETED", "paid", "table-1", "dine_in");
  Pay("t1p", "t1", "cash", 6000);
  Pay("t2p", "t2", "mixed", 3000);  // 1000 short of its total
  Order("c", "20250115", 9999, "CANCELLED");
  Order("r", "20250115", 7777, "REFUNDED");
  // Completed but not paid, so it stays out of every sum below.
  Order("u", "20250115", 5555, "COMPLETED", "pending");
  Order("old", "20250114", 2000);
  Item("i1", "a", "Latte", 2, 8000);
  Item("i2", "a", "Cookie", 4, 2000);
  Item("i3", "t1", "Latte", 1, 4000);
  // The dutch_pay line stands for a split payment, not a menu, and must not appear among the top
  // menus.
  Item("i4", "t2", "Split", 1, 4000, "dutch_pay");
  Item("i5", "c", "Latte", 9, 99000);

  const TAiPeriodRange today = TSalesAiToolCatalog::ResolvePeriod("today");
  const TAiSalesSummaryResult s = TSalesAiAnalyticsService::SalesSummary(today);
  EXPECT_EQ(s.Status, 0);
  // Order a and the one table: 10,000 + 6,000 + 4,000.
  EXPECT_EQ(s.OrderCount, 2);
  EXPECT_EQ(s.TotalAmount, 20000);

  const TAiPaymentBreakdownResult p = TSalesAiAnalyticsService::PaymentBreakdown(today);
  ASSERT_EQ(p.Rows.size(), 4u);
  EXPECT_EQ(p.Rows[0].PaymentMethod, "card");
  EXPECT_EQ(p.Rows[1].PaymentMethod, "cash");
  // "mixed" names no single method, so its 3,000 is listed as unidentified. The 1,000 that t2
  // lacks gets a row of its own, which keeps the breakdown equal to the sales: 10,000 + 6,000 +
  // 3,000 + 1,000.
  EXPECT_EQ(p.Rows[2].PaymentMethod, "unidentified");
  EXPECT_EQ(p.Rows[2].TotalAmount, 3000);
  EXPECT_EQ(p.Rows[3].PaymentMethod, "payment_difference");
  EXPECT_EQ(p.Rows[3].OrderCount, 1);
  EXPECT_EQ(p.Rows[3].TotalAmount, 1000);
  EXPECT_EQ(p.TotalAmount, 20000);
  EXPECT_EQ(p.CardAmount, 10000);
  EXPECT_EQ(p.CashCount, 1);
  EXPECT_NE(ReadLog().find("payment lines differ from order total (order=t2 no=Nt2 total=4000 paid=3000 gap=1000)"),
            std::string::npos);

  const auto types = TSalesAiAnalyticsService::OrderTypeBreakdown(today);
  ASSERT_EQ(types.Rows.size(), 2u);
  EXPECT_EQ(types.Rows[0].OrderType, "sale");
  EXPECT_EQ(types.Rows[1].OrderType, "dine_in");
  // The table's two orders are one here as well.
  EXPECT_EQ(types.Rows[1].OrderCount, 1);

  const auto byQty = TSalesAiAnalyticsService::TopMenus(today, 10, "QUANTITY");
  ASSERT_EQ(byQty.Rows.size(), 2u);
  EXPECT_EQ(byQty.Rows[0].MenuName, "Cookie");
  EXPECT_EQ(byQty.Rows[1].MenuName, "Latte");
  // Two from a and one from t1; the nine on the cancelled order are left out.
  EXPECT_EQ(byQty.Rows[1].TotalQty, 3);
  EXPECT_EQ(byQty.Rows[1].Rank, 2);
  // The limit of 1 cuts Cookie off, and the sort key comes back trimmed and in lower case.
  const auto byAmount = TSalesAiAnalyticsService::TopMenus(today, 1, " Amount ");
  ASSERT_EQ(byAmount.Rows.size(), 1u);
  EXPECT_EQ(byAmount.SortKey, "amount");
  EXPECT_EQ(byAmount.Rows[0].MenuName, "Latte");
  // What the sales took: 8,000 of a's 10,000 and all of t1's 6,000.
  EXPECT_EQ(byAmount.Rows[0].TotalAmount, 14000);

  const auto refunds = TSalesAiAnalyticsService::RefundSummary(today);
  // Cancelled and refunded orders are counted together here, while the fields below keep them
  // apart.
  EXPECT_EQ(refunds.RefundCount, 2);
  EXPECT_EQ(refunds.RefundAmount, 9999 + 7777);
  EXPECT_EQ(refunds.CancelledCount, 1);
  EXPECT_EQ(refunds.RefundedAmount, 7777);

  const auto week = TSalesAiAnalyticsService::SalesSummary(TSalesAiToolCatalog::ResolvePeriod("last_7_days"));
  // The week adds the order of the 14th, 2,000 on top of today's 20,000.
  EXPECT_EQ(week.OrderCount, 3);
  EXPECT_EQ(week.TotalAmount, 22000);
}

TEST_F(SalesAiAnalyticsServiceTest, EmployeesOnlyWithTheFeatureAndUnnamedAreUnassigned) {
  TThreadAppLangScope english(TAppLang::English);
  Order("a", "20250115", 3000);
  Order("b", "20250115", 5000);
  // Only a gets an employee, with a padded name that must come back trimmed.
  ExecSql("UPDATE orders SET employee_id_snapshot = 'e1', employee_name_snapshot = ' Kim ' WHERE order_id = 'a'");
  const TAiPeriodRange today = TSalesAiToolCatalog::ResolvePeriod("today");
  TStoreContextService::SetEmployeeFeatureEnabled(false);
  // With the feature off no rows come back, even though a already carries an employee.
  EXPECT_TRUE(TSalesAiAnalyticsService::EmployeeBreakdown(today).Rows.empty());
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  const auto e = TSalesAiAnalyticsService::EmployeeBreakdown(today);
  ASSERT_EQ(e.Rows.size(), 2u);
  // Order b has no employee, and its 5,000 is listed ahead of Kim's 3,000.
  EXPECT_EQ(e.Rows[0].EmployeeName, "Unassigned");
  EXPECT_EQ(e.Rows[1].EmployeeName, "Kim");
  EXPECT_EQ(e.Rows[1].EmployeeId, "e1");
  EXPECT_EQ(e.TotalAmount, 8000);
}

}  // namespace
}  // namespace varnel::test
