// What the menu management screen costs to load a catalog of 2,000 menus in
// 20 categories: LoadCatalog (both reads, the category tabs and the grid of
// every row) until the screen is drawn again, offscreen with the real
// widgets, beside the bare read of the same menus (ListManagementMenus) in
// the same run. The screen should stay within twice the bare read, reported
// as "bare_ms" and "ratio".
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "menu/MenuCatalogService.h"
#include "menu/screens/untMenuManagement.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"

using namespace varnel;

namespace {

using bench::Exec;

constexpr int kMenus = 2000;
constexpr int kCategories = 20;

std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Cafe', 'x', 'x')");
  DbWrite([] {
  for (int c = 0; c < kCategories; ++c)
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
         "VALUES ('c-" + std::to_string(c) + "', 'local-default-store', 'Category " + std::to_string(c) + "', " +
         std::to_string(c) + ", 'x', 'x')");
  for (int i = 0; i < kMenus; ++i)
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, sync_status, "
         "created_at, updated_at) VALUES ('m-" + std::to_string(i) + "', 'local-default-store', 'c-" +
         std::to_string(i % kCategories) + "', 'Menu " + std::to_string(i) + "', " + std::to_string(3000 + i) +
         ", " + std::to_string(i) + ", '" + (i % 97 == 0 ? "sync_error" : "synced") + "', 'x', 'x')");
  });
  return dir;
}

double g_bareMs = 0;

template <class Step>
double MeanMs(benchmark::State& state, Step step) {
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s * 1000.0;
    ++n;
  }
  return n ? total / static_cast<double>(n) : 0;
}

// The floor: the management list read through the catalog service.
void BM_BareListManagementMenus(benchmark::State& state) {
  TMenuCatalogService catalog;
  std::vector<TMenuCatalogItem> menus;
  g_bareMs = MeanMs(state, [&] {
    catalog.ListManagementMenus(TStoreContextService::GetStoreId(), menus);
    benchmark::DoNotOptimize(menus.data());
  });
  state.counters["menus"] = static_cast<double>(menus.size());
}
BENCHMARK(BM_BareListManagementMenus)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadCatalogAndGrid(benchmark::State& state) {
  auto screen = std::make_unique<TfrmMenuManagement>(nullptr);
  screen->resize(1024, 768);
  screen->show();
  QApplication::processEvents();
  const double ms = MeanMs(state, [&] {
    screen->LoadCatalog();
    screen->repaint();
  });
  state.counters["menus"] = static_cast<double>(screen->VisibleMenus().size());
  state.counters["bare_ms"] = g_bareMs;
  state.counters["ratio"] = g_bareMs > 0 ? ms / g_bareMs : 0;
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_LoadCatalogAndGrid)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
