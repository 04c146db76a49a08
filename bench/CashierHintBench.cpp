// What the cashier hint adds to building a cart on the sales screen: 50 lines
// added one after another, each followed by the screen's cart refresh, with
// hints on (option links, preferences and co-purchase statistics loaded) and
// off, interleaved in the same run. Reported: the median of each and their
// ratio beside the 1.2 budget ("budget_ratio").
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untSalesMain.h"
#include "BenchSupport.h"

using namespace varnel;

namespace {

constexpr int kLines = 50;
constexpr int kMenus = 60;

// Menus beyond the shared 40, option groups asking to be filled, and pairs
// for every menu so the resolver has work on every refresh.
void SeedHintData() {
  for (int i = 0; i < kMenus; ++i)
    bench::Exec("INSERT OR IGNORE INTO menus (menu_id, store_profile_id, name, base_price, sort_order, created_at, "
                "updated_at) VALUES ('m-" + std::to_string(i) + "', 'local-default-store', 'Menu " +
                std::to_string(i) + "', " + std::to_string(3000 + 100 * i) + ", " + std::to_string(i) +
                ", 'x', 'x')");
  bench::Exec("INSERT OR IGNORE INTO option_groups (option_group_id, store_profile_id, name, selection_type, "
              "min_select_count, max_select_count, sort_order, created_at, updated_at) VALUES ('g-size', "
              "'local-default-store', 'Size', 'single', 0, 1, 1, 'x', 'x')");
  bench::Exec("INSERT OR IGNORE INTO option_group_hint_prefs (option_group_id, hint_when_empty, updated_at) VALUES "
              "('g-size', 0, 'x')");
  for (int i = 0; i < kMenus; ++i) {
    const std::string id = "m-" + std::to_string(i);
    bench::Exec("INSERT OR IGNORE INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, "
                "sort_order, created_at, updated_at) VALUES ('l-" + id + "', '" + id + "', 'g-size', 1, 'x', 'x')");
    for (int j = 1; j <= 8; ++j) {
      const std::string other = "m-" + std::to_string((i + j * 7) % kMenus);
      for (int bucket : {-1, 0, 1, 2, 3, 4, 5, 6, 7})
        bench::Exec("INSERT OR IGNORE INTO menu_copurchase_stats (store_profile_id, hour_bucket, menu_id_a, "
                    "menu_id_b, pair_count, a_count, b_count, total_orders, confidence_bp, lift_bp, computed_at, "
                    "lookback_days) VALUES ('local-default-store', " + std::to_string(bucket) + ", '" + id +
                    "', '" + other + "', 9, 40, 30, 500, 2200, " + std::to_string(12000 + 500 * j) + ", 'x', 28)");
    }
  }
}

// Adds kLines lines on a fresh sale, refreshing the cart after each; seconds.
double AddLines(TfrmSalesMain& screen) {
  screen.StartNewSale();
  QApplication::processEvents();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) {
    screen.SalesFlow().Cart->AddItem("m-" + std::to_string(i), "Menu " + std::to_string(i), 3000 + 100 * i, {}, 1,
                                     TTaxTreatment::ttTaxable, "");
    screen.RefreshOrderItems();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Add50LinesHintsOnBesideOff(benchmark::State& state) {
  SeedHintData();
  auto screen = std::make_unique<TfrmSalesMain>(nullptr);
  screen->resize(1024, 768);
  screen->show();
  QApplication::processEvents();
  std::vector<double> on, off;
  for (auto _ : state) {
    TServerSessionService::SetAppSetting("cashier_hint_enabled", "no");
    off.push_back(AddLines(*screen));
    TServerSessionService::SetAppSetting("cashier_hint_enabled", "yes");
    const double s = AddLines(*screen);
    on.push_back(s);
    state.SetIterationTime(s);
  }
  const double onMs = Median(on) * 1000.0;
  const double offMs = Median(off) * 1000.0;
  state.counters["hints_on_ms"] = onMs;
  state.counters["hints_off_ms"] = offMs;
  state.counters["ratio"] = offMs > 0 ? onMs / offMs : 0;
  state.counters["budget_ratio"] = 1.2;
  state.counters["hint_visible"] = screen->HintVisible() ? 1 : 0;
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_Add50LinesHintsOnBesideOff)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
