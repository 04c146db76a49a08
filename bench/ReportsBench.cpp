// The quick report's load over 100,000 orders in a year (with payments,
// items and a few thousand delivery orders), for 7 and 366 days, beside the
// bare sales queries it runs; the load adds the channel steps and the merge
// and should stay within about 1.3 times the bare queries.
#include <benchmark/benchmark.h>

#include "ai/SalesAiAnalyticsService.h"
#include "BenchSupport.h"
#include "core/StoreContextService.h"
#include "reports/QuickReportService.h"

using namespace varnel;

namespace {

void Seed() {
  static bool done = false;
  if (done) return;
  done = true;
  bench::OpenMigratedDatabase("varnel-reports-bench");
  const std::string store = TStoreContextService::GetStoreId();
  const std::string days = "strftime('%Y%m%d', '2025-12-31', '-' || (i % 366) || ' days')";
  bench::Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
              "INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
              "total_amount, subtotal_amount, discount_amount, business_date, parent_table_order_id, "
              "employee_id_snapshot, employee_name_snapshot, placed_at) SELECT 'o' || i, 'N' || i, '" + store +
              "', CASE i % 3 WHEN 0 THEN 'dine_in' WHEN 1 THEN 'takeout' ELSE 'sale' END, "
              "CASE WHEN i % 50 = 0 THEN 'CANCELLED' ELSE 'COMPLETED' END, 'paid', 1000 + i % 9000, 1000 + i % 9000, "
              "0, " + days + ", CASE WHEN i % 10 = 0 THEN 'tbl' || (i / 10) ELSE '' END, 'e' || (i % 5), "
              "'Staff ' || (i % 5), 'x' FROM n");
  bench::Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
              "updated_at) SELECT 'p' || order_id, order_id, CASE abs(random()) % 3 WHEN 0 THEN 'cash' WHEN 1 THEN "
              "'card' ELSE 'points' END, total_amount, 'x', 'x', 'x' FROM orders");
  bench::Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
              "line_total_amount, created_at, updated_at) SELECT 'i' || order_id, order_id, 'm', 'Menu ' || "
              "(abs(random()) % 60), 1 + abs(random()) % 3, total_amount, 'x', 'x' FROM orders");
  bench::Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
              "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, "
              "order_status, pay_type, total_amount_minor, created_at, updated_at) SELECT 'c' || i, "
              "CASE i % 2 WHEN 0 THEN 'BAEMIN' ELSE 'COUPANG' END, 'no' || i, 'x', "
              "strftime('%Y-%m-%d', '2025-12-31', '-' || (i % 366) || ' days'), 'COMPLETED', 'card', 15000, 'x', "
              "'x' FROM n");
  bench::Exec("INSERT INTO channel_order_items (id, channel_order_id, menu_name, quantity, total_price_minor, "
              "created_at) SELECT 'ci' || id, id, 'Menu ' || (abs(random()) % 60), 1, 15000, 'x' FROM channel_orders");
}

TAiPeriodRange Period(int days) {
  return {"bench", TSalesAiToolCatalog::AddDays("20251231", 1 - days), "20251231"};
}

void BM_BareSalesQueries(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  for (auto _ : state) {
    auto s = TSalesAiAnalyticsService::SalesSummary(p);
    auto pay = TSalesAiAnalyticsService::PaymentBreakdown(p);
    auto types = TSalesAiAnalyticsService::OrderTypeBreakdown(p);
    auto staff = TSalesAiAnalyticsService::EmployeeBreakdown(p);
    auto top = TSalesAiAnalyticsService::TopMenus(p, 0, "quantity");
    benchmark::DoNotOptimize(s.TotalAmount + pay.TotalAmount + types.TotalAmount + staff.TotalAmount +
                             int64_t(top.Rows.size()));
  }
}
BENCHMARK(BM_BareSalesQueries)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

void BM_LoadReport(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  for (auto _ : state) {
    auto r = TDailyQuickReportService::LoadReport("custom", "quantity", p.StartDate, p.EndDate, 10);
    benchmark::DoNotOptimize(r.Summary.TotalAmount);
  }
}
BENCHMARK(BM_LoadReport)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

}  // namespace
