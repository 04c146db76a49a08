// The sales history's merged list of 366 business days over 100,000 counter
// orders and 20,000 delivery orders, beside the bare counter list it is built
// on, on a migrated database.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "BenchSupport.h"
#include "data/OrderRepository.h"
#include "reports/SalesHistoryService.h"

using namespace varnel;

namespace {

constexpr const char* kStore = "local-default-store";

// 100,000 paid orders and 20,000 channel orders spread over 400 days from 2025-01-01.
// The data folder goes when the run ends.
struct TBenchFolder {
  std::string Dir;
  ~TBenchFolder() {
    Database::FinalizeInstance();
    std::filesystem::remove_all(Dir);
  }
};

void SeedOnce() {
  static TBenchFolder folder;
  if (!folder.Dir.empty()) return;
  folder.Dir = bench::OpenMigratedDatabase("varnel-bench-history");
  bench::Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
      "INSERT INTO orders (order_id, store_profile_id, display_order_no, placed_at, business_date, order_status, "
      "payment_status, payment_method, total_amount) SELECT 'o' || i, 'local-default-store', printf('%05d', i), "
      "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i % 400) || ' days', '+' || (i % 43200) || ' seconds'), "
      "strftime('%Y%m%d', '2025-01-01', '+' || (i % 400) || ' days'), 'COMPLETED', 'paid', 'cash', 1000 + i % 9000 "
      "FROM n");
  bench::Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
      "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
      "pay_type, total_amount_minor, net_payout_minor, shop_name, created_at, updated_at) SELECT 'c' || i, "
      "CASE i % 2 WHEN 0 THEN 'BAEMIN' ELSE 'COUPANG_EATS' END, 'N' || i, "
      "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i % 400) || ' days', '+' || (i % 40000) || ' seconds'), "
      "strftime('%Y-%m-%d', '2025-01-01', '+' || (i % 400) || ' days'), 'COMPLETED', 'card', 15000, 13000, 'Shop', "
      "'x', 'x' FROM n");
}

void BM_LoadSalesHistoryBare(benchmark::State& state) {
  SeedOnce();
  TOrderRepository orders;
  std::vector<TSaleHistorySummary> rows;
  for (auto _ : state) {
    orders.LoadSalesHistory(kStore, "20250101", "20260101", "", "all", true, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LoadSalesHistoryBare)->Unit(benchmark::kMillisecond);

void BM_LoadMergedSales(benchmark::State& state) {
  SeedOnce();
  TSalesHistoryService service;
  std::vector<TSaleHistorySummary> rows;
  for (auto _ : state) {
    service.LoadMergedSales(kStore, "20250101", "20260101", "", "all", true, "ALL", rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LoadMergedSales)->Unit(benchmark::kMillisecond);

}  // namespace
