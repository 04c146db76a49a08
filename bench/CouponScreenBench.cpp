// The Coupons screen opened and drawn on a store of 60,000 coupon types (a
// pull of that size was seen) beside the same screen on a store of five,
// in the same run; and the whole type list read at once, as the screen no
// longer does, for comparison. Reported: median and p99 per opening, the
// types read and the cards built.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "core/StoreContextService.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponManagement.h"

using namespace varnel;

namespace {

// The store's types replaced by n new ones.
void SeedTypes(int n) {
  const std::string store = TStoreContextService::GetStoreId();
  bench::Exec("DELETE FROM coupon_definitions");
  bench::Exec("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n - 1) +
              ") INSERT INTO coupon_definitions (definition_id, store_profile_id, name, discount_amount_minor, "
              "currency_code, is_active, created_at, updated_at) SELECT 'def-' || i, '" + store +
              "', 'Type ' || i, 1000 + i, 'KRW', i % 7 <> 0, '2025-03-01T09:00:00', "
              "strftime('%Y-%m-%dT%H:%M:%S', '2025-03-01', '+' || (i % 5000) || ' minutes') FROM k");
}

void Report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}

// OpenScreen as the main window calls it, then the screen drawn.
void BM_CouponScreenOpens(benchmark::State& state) {
  SeedTypes(static_cast<int>(state.range(0)));
  TfrmCouponManagement screen(nullptr);
  screen.resize(1280, 800);
  screen.show();
  QApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    screen.OpenScreen();
    screen.grab();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000.0);
  }
  Report(state, ms);
  state.counters["types"] = screen.TypeCount();
  state.counters["types_read"] = static_cast<double>(screen.Definitions().size());
  state.counters["cards_built"] = screen.BuiltTypeCards();
}
BENCHMARK(BM_CouponScreenOpens)->Arg(5)->Arg(60000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// What opening cost before: every type read into memory.
void BM_AllTypesReadAtOnce(benchmark::State& state) {
  SeedTypes(static_cast<int>(state.range(0)));
  TCouponIssueService service;
  std::vector<TCouponDefinition> all;
  for (auto _ : state) {
    service.ListDefinitions(TStoreContextService::GetStoreId(), false, all);
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["types"] = static_cast<double>(all.size());
}
BENCHMARK(BM_AllTypesReadAtOnce)->Arg(60000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunQtBenchmarks(argc, argv, [] { return bench::OpenMigratedDatabase("varnel-bench-coupons"); });
}
