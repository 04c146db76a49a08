// The sales history of 366 business days over a store of 100,000 counter
// orders (three lines each, 274 a day), 10,000 table settlements and 20,000
// delivery orders, on a migrated database:
// - the screen's first screenful (Apply tapped, the grid drawn) beside the
//   bare SELECT ... LIMIT of the same rows through the same index;
// - a scroll of the grid to its last row beside the bare full query of the
//   same rows;
// - the merged list read whole (what the AI assistant reads) beside the bare
//   counter list it is built on.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "data/OrderRepository.h"
#include "data/SalesHistoryQuery.h"
#include "reports/SalesHistoryService.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistory.h"
#include "support/SalesHistorySeed.h"
#include "tables/TableLayoutRepository.h"

using namespace varnel;

namespace {

constexpr int kCounterOrders = 100000;
constexpr int kOpenings = 20;

std::string g_start, g_end;

std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase("varnel-bench-history");
  DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  g_end = TStoreContextService::GetBusinessDate();
  g_start = ShiftBusinessDateKey(g_end, -365);
  test::TSalesHistorySeed seed;
  seed.StoreId = TStoreContextService::GetStoreId();
  seed.NewestBusinessDate = g_end;
  seed.CounterOrders = kCounterOrders;
  test::SeedSalesHistory(seed);
  const std::string first = g_start.substr(0, 4) + "-" + g_start.substr(4, 2) + "-" + g_start.substr(6, 2);
  bench::Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
      "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
      "pay_type, total_amount_minor, net_payout_minor, shop_name, created_at, updated_at) SELECT 'c' || i, "
      "CASE i % 2 WHEN 0 THEN 'BAEMIN' ELSE 'COUPANG_EATS' END, 'N' || i, "
      "strftime('%Y-%m-%dT%H:%M:%S', '" + first + "', '+' || (i % 366) || ' days', '+' || (i % 40000) || ' seconds'), "
      "strftime('%Y-%m-%d', '" + first + "', '+' || (i % 366) || ' days'), 'COMPLETED', 'card', 15000, 13000, "
      "'Shop', 'x', 'x' FROM n");
  return dir;
}

void ReportPercentiles(benchmark::State& state, std::vector<double> ms, double budget) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5))];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  if (budget > 0) state.counters["budget_ms"] = budget;
}

template <class Step>
std::vector<double> TimeEach(benchmark::State& state, Step step) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000.0);
  }
  return ms;
}

// The bare statement of the floors: the counter rows of the 366 days newest
// first through the placed-at index (the first `limit`, or all for 0), read
// and dropped; returns how many.
int64_t ReadBare(int limit) {
  auto q = dmDatabase->NewQuery(std::string(
      "SELECT o.order_id, o.display_order_no, o.placed_at, o.order_status, o.total_amount FROM orders o "
      "WHERE o.store_profile_id = :store AND +o.business_date BETWEEN :start AND :end "
      "ORDER BY o.placed_at DESC, o.rowid DESC") + (limit > 0 ? " LIMIT :n" : ""));
  q->ParamByName("store").SetAsString(TStoreContextService::GetStoreId());
  q->ParamByName("start").SetAsString(g_start);
  q->ParamByName("end").SetAsString(g_end);
  if (limit > 0) q->ParamByName("n").SetAsInteger(limit);
  int64_t rows = 0;
  for (q->Open(); !q->Eof(); q->Next()) rows += q->FieldByName("total_amount").AsLargeInt() > 0;
  q->Close();
  return rows;
}

// The screen at 1280 x 800 in custom mode on the 366 days, the list not yet read.
std::unique_ptr<TfrmSalesHistory> Screen() {
  auto screen = std::make_unique<TfrmSalesHistory>(nullptr);
  screen->resize(1280, 800);
  screen->show();
  QApplication::processEvents();
  screen->btnCustomClick();
  screen->edtStartDate->setDate(QDate::fromString(QString::fromStdString(g_start), "yyyyMMdd"));
  screen->edtEndDate->setDate(QDate::fromString(QString::fromStdString(g_end), "yyyyMMdd"));
  QApplication::processEvents();
  return screen;
}

// Apply tapped, then the screen drawn: what the manager waits for.
void BM_HistoryFirstScreenfulOf366Days(benchmark::State& state) {
  auto screen = Screen();
  std::vector<double> ms = TimeEach(state, [&] {
    screen->btnApplyClick();
    screen->repaint();
  });
  state.counters["rows_read_before_paint"] = static_cast<double>(screen->GridModel()->LoadedRows());
  state.counters["list_rows"] = static_cast<double>(screen->TotalCount());
  ReportPercentiles(state, std::move(ms), 100);
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_HistoryFirstScreenfulOf366Days)->Iterations(kOpenings)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor beside it: the same first rows by a bare statement through the
// same index (placed-at, newest first), read and dropped.
void BM_BareSelectLimitOfTheFirstRows(benchmark::State& state) {
  auto screen = Screen();
  screen->btnApplyClick();
  const int rows = screen->GridModel()->LoadedRows();
  screen.reset();
  QApplication::processEvents();
  std::vector<double> ms = TimeEach(state, [&] { benchmark::DoNotOptimize(ReadBare(rows)); });
  state.counters["rows"] = rows;
  ReportPercentiles(state, std::move(ms), 0);
}
BENCHMARK(BM_BareSelectLimitOfTheFirstRows)->Iterations(kOpenings)->UseManualTime()->Unit(benchmark::kMillisecond);

// The grid scrolled to its end page by page, as the scroll bar asks for
// rows, from a fresh Apply.
void BM_HistoryScrollToTheLastRow(benchmark::State& state) {
  auto screen = Screen();
  std::vector<double> ms = TimeEach(state, [&] {
    screen->btnApplyClick();
    QApplication::processEvents();
    while (!screen->GridModel()->AtEnd()) {
      screen->grdSales->verticalScrollBar()->setValue(screen->grdSales->verticalScrollBar()->maximum());
      QApplication::processEvents();
    }
    screen->repaint();
  });
  state.counters["rows"] = static_cast<double>(screen->Rows().size());
  ReportPercentiles(state, std::move(ms), 0);
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_HistoryScrollToTheLastRow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor beside it: the bare full query of the same counter rows, newest
// first, read and dropped.
void BM_BareFullQueryOfTheSameRows(benchmark::State& state) {
  int64_t rows = 0;
  std::vector<double> ms = TimeEach(state, [&] { rows = ReadBare(0); });
  state.counters["rows"] = static_cast<double>(rows);
  ReportPercentiles(state, std::move(ms), 0);
}
BENCHMARK(BM_BareFullQueryOfTheSameRows)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The merged list read whole, by business date, as the AI assistant reads it.
void BM_LoadMergedSales(benchmark::State& state) {
  TSalesHistoryService service;
  std::vector<TSaleHistorySummary> rows;
  for (auto _ : state) {
    service.LoadMergedSales(TStoreContextService::GetStoreId(), g_start, g_end, "", "all", true, "ALL", rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LoadMergedSales)->Unit(benchmark::kMillisecond);

// The floor beside it: the counter list alone from the order repository.
void BM_LoadSalesHistoryBare(benchmark::State& state) {
  TOrderRepository orders;
  std::vector<TSaleHistorySummary> rows;
  for (auto _ : state) {
    orders.LoadSalesHistory(TStoreContextService::GetStoreId(), g_start, g_end, "", "all", true, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LoadSalesHistoryBare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
