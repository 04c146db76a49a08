// One pointer move of a table drag on the layout editor (snap target over
// 20 full pages of 8 x 5 cells, ghost placed, magnet log line) beside one
// repaint of the same board, in one run: the move should cost no more than
// the repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "tables/TableLayoutRepository.h"
#include "tables/screens/untTableManagement.h"

using namespace varnel;

namespace {

std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase("varnel-table-management-bench");
  const std::string store = TStoreContextService::GetStoreId();
  bench::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES ('" + store +
              "', 'Store', 't', 't')");
  auto layouts = TTableLayoutRepository::Create();
  DbWrite([&] {
    layouts->EnsureSchema();
    const TTableLayoutInfo hall = layouts->AddLayout(store, "Hall", 0);
    layouts->UpdateLayoutGrid(hall.LayoutId, 8, 5);
    // Every cell of 20 pages taken but the last one, so each move scans them all.
    std::vector<TTableInfo> placed;
    for (int page = 0; page < 20; ++page)
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 8; ++col) {
          if (page == 19 && row == 4 && col == 7) continue;
          TTableInfo t = layouts->AddTable(hall.LayoutId, std::to_string(placed.size() + 1), 0);
          t.GridPage = page;
          t.GridCol = col;
          t.GridRow = row;
          placed.push_back(t);
        }
    layouts->SaveGridPlacements(placed);
  });
  return dir;
}

std::unique_ptr<TfrmTableManagement> OpenEditor() {
  auto f = std::make_unique<TfrmTableManagement>();
  f->resize(1280, 800);
  f->show();
  f->ReloadData();
  QApplication::processEvents();
  if (f->PageCount() != 20) std::abort();
  return f;
}

void BM_BoardRepaint(benchmark::State& state) {
  auto f = OpenEditor();
  for (auto _ : state) f->Canvas()->repaint();
}
BENCHMARK(BM_BoardRepaint)->Unit(benchmark::kMicrosecond);

void BM_DragPointerMove(benchmark::State& state) {
  auto f = OpenEditor();
  auto* card = f->Card(0);
  QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseMove(card, QPoint(80, 60));
  if (!f->Ghost() || !f->Ghost()->isVisible()) std::abort();
  int step = 0;
  for (auto _ : state) {
    // Alternate so the log line changes every time, as in a real drag.
    QTest::mouseMove(card, QPoint(60 + (step++ % 2) * 30, 60));
  }
  QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}
BENCHMARK(BM_DragPointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
