// The table board's full reload over a layout of 40 tables, each with an
// open order of 20 lines, beside a bare ListTables of the same layout that
// the reload is built on: the reload (stale-order check, layouts, tables,
// edit locks, 40 cards filled and laid out) should stay within a small
// multiple of the store read.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "core/StoreContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableLayoutRepository.h"
#include "tables/screens/untTablesMain.h"

using namespace varnel;

namespace {

std::string gLayoutId;

std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase("varnel-tables-screen-bench");
  const std::string store = TStoreContextService::GetStoreId();
  bench::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES ('" + store +
              "', 'Store', 't', 't')");
  bench::Exec(
      "INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('local-default-terminal', "
      "'01', 't', 't')");
  for (int m = 0; m < 20; ++m)
    bench::Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, created_at, updated_at) VALUES ('m" +
                std::to_string(m) + "', '" + store + "', 'Menu " + std::to_string(m) + "', " +
                std::to_string(1000 + m * 100) + ", 'x', 'x')");
  auto layouts = TTableLayoutRepository::Create();
  DbWrite([&] { layouts->EnsureSchema(); });
  const TTableLayoutInfo hall = layouts->AddLayout(store, "Hall", 0);
  layouts->UpdateLayoutGrid(hall.LayoutId, 8, 5);
  gLayoutId = hall.LayoutId;
  for (int t = 0; t < 40; ++t) {
    const TTableInfo table = layouts->AddTable(hall.LayoutId, std::to_string(t + 1), t + 1);
    TSalesFlowService ring;
    for (int m = 0; m < 20; ++m)
      ring.Cart->AddItem("m" + std::to_string(m), "Menu " + std::to_string(m), 1000 + m * 100, {}, 1 + m % 3,
                         TTaxTreatment::ttTaxable, "");
    ring.SaveTableCart(store, table.TableId, 2);
  }
  return dir;
}

void BM_BareListTables(benchmark::State& state) {
  auto layouts = TTableLayoutRepository::Create();
  for (auto _ : state) {
    auto tables = layouts->ListTables(gLayoutId);
    if (tables.size() != 40) std::abort();
    benchmark::DoNotOptimize(tables.data());
  }
}
BENCHMARK(BM_BareListTables)->Unit(benchmark::kMillisecond);

void BM_TablesScreenReloadData(benchmark::State& state) {
  auto screen = std::make_unique<TfrmTablesMain>(nullptr);
  screen->resize(1280, 760);
  screen->show();
  QApplication::processEvents();
  for (auto _ : state) {
    screen->ReloadData();
    if (screen->VisibleCardCount() != 40) std::abort();
  }
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_TablesScreenReloadData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
