// The quick report over a store of 100,000 counter orders in a year (274 a
// day, 3 lines each, a tenth of them parts of tables, a few thousand
// delivery orders), for 7 and 366 days. Beside it in the same run:
// - the assistant's five sales queries the report used to run (the old cost),
// - a bare query of the same totals from the orders (the floor of any read
//   of the orders themselves),
// - the bare read of the stored day totals of the period (the floor of the
//   report as it reads now).
// The load is timed as its worker runs it, from the stored totals, and once
// more with every day marked as changed (as right after the upgrade). The
// last pair is the price of keeping the totals: one sale's write with and
// without the triggers that mark its day.
#include <benchmark/benchmark.h>

#include "ai/SalesAiAnalyticsService.h"
#include "BenchSupport.h"
#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "core/StoreContextService.h"
#include "reports/QuickReportService.h"

using namespace varnel;

namespace {

const char* const kEnd = "20251231";

void Seed() {
  static bool done = false;
  if (done) return;
  done = true;
  bench::OpenMigratedDatabase("varnel-reports-bench");
  const std::string store = TStoreContextService::GetStoreId();
  // In the order they were sold: 274 a day, the last day 2025-12-31.
  const std::string days = "strftime('%Y%m%d', '2025-12-31', '-' || (364 - i / 274) || ' days')";
  bench::Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
              "INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
              "total_amount, subtotal_amount, discount_amount, business_date, parent_table_order_id, "
              "employee_id_snapshot, employee_name_snapshot, placed_at) SELECT 'o' || i, 'N' || i, '" + store +
              "', CASE i % 3 WHEN 0 THEN 'dine_in' WHEN 1 THEN 'takeout' ELSE 'sale' END, "
              "CASE WHEN i % 50 = 0 THEN 'CANCELLED' WHEN i % 70 = 0 THEN 'REFUNDED' ELSE 'COMPLETED' END, "
              "CASE WHEN i % 70 = 0 THEN 'refunded' ELSE 'paid' END, 1000 + i % 9000, 1000 + i % 9000, "
              "0, " + days + ", CASE WHEN i % 10 = 0 THEN 'tbl' || (i / 20) ELSE '' END, 'e' || (i % 5), "
              "'Staff ' || (i % 5), 'x' FROM n");
  bench::Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
              "updated_at) SELECT 'p' || order_id, order_id, CASE abs(random()) % 3 WHEN 0 THEN 'cash' WHEN 1 THEN "
              "'card' ELSE 'points' END, total_amount, 'x', 'x', 'x' FROM orders");
  for (int line = 0; line < 3; ++line)
    bench::Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
                "line_total_amount, created_at, updated_at) SELECT 'i" + std::to_string(line) +
                "' || order_id, order_id, 'm', 'Menu ' || (abs(random()) % 60), 1 + abs(random()) % 3, "
                "total_amount / 3, 'x', 'x' FROM orders");
  bench::Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
              "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, "
              "order_status, pay_type, total_amount_minor, created_at, updated_at) SELECT 'c' || i, "
              "CASE i % 2 WHEN 0 THEN 'BAEMIN' ELSE 'COUPANG' END, 'no' || i, 'x', "
              "strftime('%Y-%m-%d', '2025-12-31', '-' || (i % 366) || ' days'), 'COMPLETED', 'card', 15000, 'x', "
              "'x' FROM n");
  bench::Exec("INSERT INTO channel_order_items (id, channel_order_id, menu_name, quantity, total_price_minor, "
              "created_at) SELECT 'ci' || id, id, 'Menu ' || (abs(random()) % 60), 1, 15000, 'x' FROM channel_orders");
  // The totals of every day, as the first report after the upgrade stores them.
  TDailyQuickReportService::LoadReport("custom", "quantity", TSalesAiToolCatalog::AddDays(kEnd, -365), kEnd, 10);
  dmDatabase->ResetToIdle();
}

TAiPeriodRange Period(int days) { return {"bench", TSalesAiToolCatalog::AddDays(kEnd, 1 - days), kEnd}; }

// The old cost: the assistant's queries over the orders of the period.
void BM_SalesQueries(benchmark::State& state) {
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
  dmDatabase->ResetToIdle();
}
BENCHMARK(BM_SalesQueries)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

// The floor of reading the orders: one pass over the period's orders for
// the summary's totals, grouped by order type.
void BM_BareOrdersQuery(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  TDbReadConnection db(TDbReadConnection::Source());
  for (auto _ : state) {
    auto q = db.NewQuery(
        "SELECT lower(COALESCE(order_type, 'unknown')), COUNT(*), SUM(subtotal_amount), SUM(discount_amount), "
        "SUM(total_amount) FROM orders WHERE store_profile_id = :store AND business_date >= :start AND "
        "business_date <= :end AND payment_status = 'paid' GROUP BY 1");
    q->ParamByName("store").SetAsString(TStoreContextService::GetStoreId());
    q->ParamByName("start").SetAsString(p.StartDate);
    q->ParamByName("end").SetAsString(p.EndDate);
    int64_t sum = 0;
    for (q->Open(); !q->Eof(); q->Next()) sum += q->Field(4).AsLargeInt();
    q->Close();
    db.EndRead();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareOrdersQuery)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

// The floor of the report as it reads now: every stored total of the period.
void BM_BareDayTotalsRead(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  TDbReadConnection db(TDbReadConnection::Source());
  for (auto _ : state) {
    int64_t sum = 0;
    for (const char* sql : {"SELECT order_count, amount, quantity FROM report_day_totals WHERE business_date >= "
                            ":start AND business_date <= :end",
                            "SELECT group_key, order_type, employee_id FROM report_day_groups WHERE business_date "
                            ">= :start AND business_date <= :end"}) {
      auto q = db.NewQuery(sql);
      q->ParamByName("start").SetAsString(p.StartDate);
      q->ParamByName("end").SetAsString(p.EndDate);
      for (q->Open(); !q->Eof(); q->Next()) sum += int64_t(SqlValueAsString(q->FieldValue(1)).size());
      q->Close();
    }
    db.EndRead();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareDayTotalsRead)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

// The report as its worker reads it, finished as the screen finishes it.
void BM_QuickReport(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  const TQuickReportRequest request =
      TDailyQuickReportService::PrepareLoad("custom", "quantity", p.StartDate, p.EndDate, 10);
  dmDatabase->ResetToIdle();
  for (auto _ : state) {
    TDbReadSession session(request.Source);
    TQuickReportResult r = TDailyQuickReportService::ReadReport(request, session);
    TDailyQuickReportService::FinishReport(r.Data);
    if (r.Data.Status != 0 || !r.CountedDays.empty()) state.SkipWithError("the totals were not all stored");
    benchmark::DoNotOptimize(r.Data.Summary.TotalAmount);
  }
}
BENCHMARK(BM_QuickReport)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

// The same with every day of the period marked changed (counted from its
// orders); nothing is stored, so each round counts again.
void BM_QuickReportAllDaysChanged(benchmark::State& state) {
  Seed();
  const TAiPeriodRange p = Period(int(state.range(0)));
  const TQuickReportRequest request =
      TDailyQuickReportService::PrepareLoad("custom", "quantity", p.StartDate, p.EndDate, 10);
  bench::Exec("INSERT INTO report_day_dirty (business_date) SELECT DISTINCT business_date FROM orders WHERE "
              "business_date >= '" + p.StartDate + "' AND business_date <= '" + p.EndDate +
              "' ON CONFLICT(business_date) DO UPDATE SET version = version + 1");
  for (auto _ : state) {
    TDbReadSession session(request.Source);
    TQuickReportResult r = TDailyQuickReportService::ReadReport(request, session);
    benchmark::DoNotOptimize(r.Data.Summary.TotalAmount);
  }
  // Stored again, so the other rounds read totals.
  TDailyQuickReportService::LoadReport("custom", "quantity", p.StartDate, p.EndDate, 10);
  dmDatabase->ResetToIdle();
}
BENCHMARK(BM_QuickReportAllDaysChanged)->Arg(7)->Arg(366)->Unit(benchmark::kMillisecond);

// One sale's rows (the order, three lines, a payment, the order paid) in
// one write, with the triggers that mark its day (1) and without them (0).
void BM_SaleWrite(benchmark::State& state) {
  Seed();
  const bool marks = state.range(0) != 0;
  auto triggers = [] {
    auto q = dmDatabase->NewQuery("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                  "'trg_report_day_%'");
    std::vector<std::string> names;
    for (q->Open(); !q->Eof(); q->Next()) names.push_back(q->Field(0).AsString());
    q->Close();
    return names;
  };
  if (!marks)
    for (const std::string& name : triggers()) bench::Exec("DROP TRIGGER " + name);
  static int64_t next = 0;
  const std::string store = TStoreContextService::GetStoreId();
  for (auto _ : state) {
    const std::string id = "w" + std::to_string(++next);
    DbWrite([&] {
      auto o = dmDatabase->NewQuery(
          "INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, placed_at) VALUES (:id, :store, 'sale', 'PENDING', 'pending', 9000, :day, 'x')");
      o->ParamByName("id").SetAsString(id);
      o->ParamByName("store").SetAsString(store);
      o->ParamByName("day").SetAsString(kEnd);
      o->ExecSQL();
      auto i = dmDatabase->NewQuery(
          "INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
          "line_total_amount, created_at, updated_at) VALUES (:id, :order, 'm', 'Menu 1', 1, 3000, 'x', 'x')");
      for (int line = 0; line < 3; ++line) {
        i->ParamByName("id").SetAsString(id + "-" + std::to_string(line));
        i->ParamByName("order").SetAsString(id);
        i->ExecSQL();
      }
      auto p = dmDatabase->NewQuery(
          "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
          "updated_at) VALUES (:id, :order, 'card', 9000, 'x', 'x', 'x')");
      p->ParamByName("id").SetAsString(id + "-p");
      p->ParamByName("order").SetAsString(id);
      p->ExecSQL();
      auto paid = dmDatabase->NewQuery(
          "UPDATE orders SET order_status = 'COMPLETED', payment_status = 'paid' WHERE order_id = :id");
      paid->ParamByName("id").SetAsString(id);
      paid->ExecSQL();
    });
  }
  state.counters["day_triggers"] = double(triggers().size());
  dmDatabase->ResetToIdle();
  if (!marks) EnsureLegacyCompatibleSchema(dmDatabase->Connection());
}
BENCHMARK(BM_SaleWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
