// The table grid is laid out on every redraw and on every mouse move of a
// drag: placing 300 tables (a third with stored cells, a few contested, the
// rest filled in), and testing one dragged cell against them, each beside a
// bare pass over the same cells that only copies them. A layout of a few
// hundred tables should be placed in well under a millisecond.
#include <benchmark/benchmark.h>

#include <vector>

#include "tables/TableGridLayoutService.h"

using namespace varnel;

namespace {

std::vector<TTableGridCell> Layout(int count) {
  std::vector<TTableGridCell> cells;
  for (int i = 0; i < count; ++i) {
    TTableGridCell c = TTableGridLayout::EmptyCell();
    if (i % 3 == 0) c = {i / 40, (i * 7) % 8, (i / 8) % 5, 1 + i % 2, 1};
    cells.push_back(c);
  }
  return cells;
}

void BM_BareCopyOfTheCells(benchmark::State& state) {
  const auto cells = Layout(static_cast<int>(state.range(0)));
  std::vector<TTableGridPlacement> placements;
  for (auto _ : state) {
    placements.assign(cells.size(), {});
    for (size_t i = 0; i < cells.size(); ++i)
      placements[i] = {static_cast<int32_t>(i), cells[i].Page,   cells[i].Col, cells[i].Row,
                       cells[i].ColSpan,        cells[i].RowSpan};
    benchmark::DoNotOptimize(placements.data());
  }
}
BENCHMARK(BM_BareCopyOfTheCells)->Arg(30)->Arg(300);

void BM_BuildPlacements(benchmark::State& state) {
  const auto cells = Layout(static_cast<int>(state.range(0)));
  std::vector<TTableGridPlacement> placements;
  for (auto _ : state) {
    TTableGridLayout::BuildPlacements({8, 5}, cells, static_cast<int32_t>(cells.size()) - 1, placements);
    benchmark::DoNotOptimize(placements.data());
  }
}
BENCHMARK(BM_BuildPlacements)->Arg(30)->Arg(300);

void BM_DragMoveFreeTest(benchmark::State& state) {
  const auto cells = Layout(static_cast<int>(state.range(0)));
  std::vector<TTableGridPlacement> placements;
  TTableGridLayout::BuildPlacements({8, 5}, cells, static_cast<int32_t>(cells.size()) - 1, placements);
  int32_t col = 0;
  for (auto _ : state) {
    col = (col + 1) % 7;
    const bool free =
        TTableGridLayout::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, {2, col, 1, 2, 2}, 5);
    benchmark::DoNotOptimize(free);
  }
}
BENCHMARK(BM_DragMoveFreeTest)->Arg(30)->Arg(300);

}  // namespace
