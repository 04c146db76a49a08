// Drawing the orders board's list rows: 100 rows of a business day painted
// into their list items with the card cache, beside the same 100 rows with
// every card shape drawn afresh (the cache bypassed), in the same run. The
// cached draw should take at most a third of the bypassed one, reported as
// "cached_share" against "target_share".
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "tables/screens/OrderListRowRenderer.h"

using namespace varnel;

namespace {

constexpr int kRows = 100;
constexpr int kRowWidth = 460;
constexpr int kRowHeight = 82;

std::vector<TOrderListRowView> DayOfRows() {
  const char* statuses[] = {"PENDING", "CONFIRMED", "COOKING", "READY", "PICKED_UP", "SERVED", "CANCELLED"};
  const char* channels[] = {"pos", "kiosk", "qr", "online", "table_order"};
  std::vector<TOrderListRowView> rows;
  for (int i = 0; i < kRows; ++i) {
    TOrderListRowSource s;
    s.DisplayId = "20261227-01-" + std::to_string(1000 + i);
    s.OrderTime = "2026-12-27T12:" + std::to_string(10 + i % 50) + ":00";
    s.TotalAmount = 4500 + 500 * i;
    s.ItemSummary = "Cafe Latte, Americano, Cheese cake, 아메리카노";
    s.OrderStatus = statuses[i % 7];
    s.OrderType = i % 3 == 0 ? "DELIVERY" : "TAKEOUT";
    s.SalesChannel = channels[i % 5];
    rows.push_back(BuildOrderListRowView(s));
  }
  return rows;
}

// Milliseconds to draw every row into its item, the first selected.
double DrawAll(QPainter& painter, const std::vector<TOrderListRowView>& rows) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < rows.size(); ++i)
    DrawOrderListRow(painter, QRect(0, 0, kRowWidth, kRowHeight), i == 0, rows[i]);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_DrawOrderRowsCachedBesideBypassed(benchmark::State& state) {
  const std::vector<TOrderListRowView> rows = DayOfRows();
  QImage canvas(kRowWidth, kRowHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  ClearOrderListRowCache();
  DrawAll(painter, rows);  // the cache filled once, as the first paint of the board does
  double cached = 0, bypassed = 0;
  for (auto _ : state) {
    const double c = DrawAll(painter, rows);
    SetOrderListRowCacheBypassed(true);
    bypassed += DrawAll(painter, rows);
    SetOrderListRowCacheBypassed(false);
    cached += c;
    state.SetIterationTime(c / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = kRows;
  state.counters["cached_ms"] = cached / n;
  state.counters["bypassed_ms"] = bypassed / n;
  state.counters["cached_share"] = bypassed > 0 ? cached / bypassed : 0;
  state.counters["target_share"] = 1.0 / 3.0;
  state.counters["cache_entries"] = OrderListRowCacheCount();
}
BENCHMARK(BM_DrawOrderRowsCachedBesideBypassed)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, [] { return bench::OpenMigratedDatabase(); }); }
