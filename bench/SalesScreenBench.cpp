// What one product tap costs on the sales screen until the screen is drawn
// again: the click, the line merged through the cart, the cart rows and the
// summary refreshed, and a full repaint of the 1024 x 768 screen, offscreen
// with the real widgets. The cart holds 30 lines before the first tap and
// each run is 100 taps over ten cards; every tap is timed on its own, and the
// median and 99th percentile are reported beside the same screen repainted
// with nothing tapped. A tap should stay within one frame (16 ms, 60 frames
// a second), reported as "budget_ms".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Database.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untSalesMain.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"

using namespace varnel;

namespace {

using bench::Exec;

constexpr int kMenus = 40;
constexpr int kCartLines = 30;
constexpr int kTaps = 100;

// Opens a migrated database of kMenus menus in a data folder of its own;
// returns the folder.
std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Cafe', 'x', 'x')");
  for (int i = 0; i < kMenus; ++i)
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, sort_order, created_at, updated_at) "
         "VALUES ('m-" + std::to_string(i) + "', 'local-default-store', 'Menu " + std::to_string(i) + "', " +
         std::to_string(3000 + 100 * i) + ", " + std::to_string(i) + ", 'x', 'x')");
  return dir;
}

void TapWidget(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// The sales screen shown at 1024 x 768 with a cart of kCartLines lines, one
// of every menu the first cards show among them.
std::unique_ptr<TfrmSalesMain> ScreenWithCart() {
  auto screen = std::make_unique<TfrmSalesMain>(nullptr);
  screen->resize(1024, 768);
  screen->show();
  QApplication::processEvents();
  for (int i = 0; i < kCartLines; ++i)
    screen->SalesFlow().Cart->AddItem("m-" + std::to_string(i), "Menu " + std::to_string(i), 3000 + 100 * i, {},
                                      1, TTaxTreatment::ttTaxable, "");
  screen->RefreshOrderItems();
  screen->RefreshTotals();
  QApplication::processEvents();
  screen->repaint();
  return screen;
}

// Median and 99th percentile of the timed taps or repaints, in milliseconds.
void ReportPercentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    const size_t i = std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5));
    return ms[i];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["budget_ms"] = 16;
}

template <class Step>
std::vector<double> TimeEach(benchmark::State& state, Step step) {
  std::vector<double> ms;
  ms.reserve(kTaps);
  size_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step(n++);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000.0);
  }
  return ms;
}

// One tap a round over the first ten cards (all already in the cart, so the
// cart stays at 30 lines), then the whole screen drawn.
void BM_ProductTapToRepaint(benchmark::State& state) {
  auto screen = ScreenWithCart();
  const std::vector<TAppProductCard*> cards = screen->VisibleProductCards();
  if (cards.size() < 10) std::abort();
  std::vector<double> ms = TimeEach(state, [&](size_t n) {
    TapWidget(cards[n % 10]);
    QApplication::processEvents();
    screen->repaint();
  });
  state.counters["cart_lines"] = static_cast<double>(screen->SalesFlow().Cart->GetLineCount());
  ReportPercentiles(state, std::move(ms));
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_ProductTapToRepaint)->Iterations(kTaps)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor beside it: the same screen and cart repainted with nothing tapped.
void BM_BareRepaintOfTheCart(benchmark::State& state) {
  auto screen = ScreenWithCart();
  std::vector<double> ms = TimeEach(state, [&](size_t) { screen->repaint(); });
  state.counters["cart_lines"] = static_cast<double>(screen->SalesFlow().Cart->GetLineCount());
  ReportPercentiles(state, std::move(ms));
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_BareRepaintOfTheCart)->Iterations(kTaps)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
