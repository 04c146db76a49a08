// What one product tap costs on the sales screen until the screen is drawn
// again: the click, the line added (or merged) through the cart, the cart
// rows and the summary refreshed, and a full repaint of the 1024 x 768
// screen, offscreen with the real widgets. Each run is 100 taps over ten
// cards; the frame budget a tap should stay within is 16 ms (60 frames a
// second), reported beside the time as "budget_ms".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QMouseEvent>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untSalesMain.h"
#include "ui/QtPlatformSeams.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

void Exec(const std::string& sql) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->ExecSQL();
  });
}

void OpenDatabase() {
  std::string dir = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Cafe', 'x', 'x')");
  for (int i = 0; i < 24; ++i)
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, sort_order, created_at, updated_at) "
         "VALUES ('m-" + std::to_string(i) + "', 'local-default-store', 'Menu " + std::to_string(i) + "', " +
         std::to_string(3000 + 100 * i) + ", " + std::to_string(i) + ", 'x', 'x')");
}

void TapWidget(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// One tap a round over the first ten cards, then the whole screen drawn.
void BM_ProductTapToRepaint(benchmark::State& state) {
  auto screen = std::make_unique<TfrmSalesMain>(nullptr);
  screen->resize(1024, 768);
  screen->show();
  QApplication::processEvents();
  const std::vector<TAppProductCard*> cards = screen->VisibleProductCards();
  if (cards.size() < 10) std::abort();
  size_t n = 0;
  for (auto _ : state) {
    TapWidget(cards[n++ % 10]);
    QApplication::processEvents();
    screen->repaint();
  }
  state.counters["cart_lines"] = static_cast<double>(screen->SalesFlow().Cart->GetLineCount());
  state.counters["budget_ms"] = 16;
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_ProductTapToRepaint)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  InstallQtPlatformSeams();
  OpenDatabase();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  UninstallQtPlatformSeams();
  return 0;
}
