// The table grid: allowed sizes, valid cells, overlaps, where each table is
// shown, page counts, the first free cell and pixel bounds; then random
// layouts, where no two tables may share a cell, all stay on the grid and
// every valid stored cell that no earlier table took is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tables/TableGridLayoutService.h"

namespace varnel::test {
namespace {

using G = TTableGridLayout;

// Column comes before row, and both spans come last; a call without spans means a 1 x 1 table.
TTableGridCell Cell(int32_t page, int32_t col, int32_t row, int32_t colSpan = 1, int32_t rowSpan = 1) {
  return TTableGridCell{page, col, row, colSpan, rowSpan};
}
// Renders page 0, column 2, row 1 as "0:2,1 1x1", so a failed comparison prints a readable layout.
// Index is not part of the text, so tests that care about it have to compare it separately.
std::string Text(const TTableGridPlacement& p) {
  return std::to_string(p.Page) + ":" + std::to_string(p.Col) + "," + std::to_string(p.Row) + " " +
         std::to_string(p.ColSpan) + "x" + std::to_string(p.RowSpan);
}
std::string Text(const std::vector<TTableGridPlacement>& placements) {
  std::string out;
  for (const auto& p : placements) out += (out.empty() ? "" : " | ") + Text(p);
  return out;
}
// The third argument of BuildPlacements is the highest index to use, not a count, so an empty list
// passes -1. The grid is handed over as given; normalising it is left to BuildPlacements.
std::vector<TTableGridPlacement> Place(TTableGridSize grid, const std::vector<TTableGridCell>& cells) {
  std::vector<TTableGridPlacement> placements;
  G::BuildPlacements(grid, cells, static_cast<int32_t>(cells.size()) - 1, placements);
  return placements;
}

TEST(TableGridLayoutTest, GridSizesAreNormalisedToTheAllowedRange) {
  struct TCase {
    int32_t columns, rows, wantColumns, wantRows;
  };
  // Each axis is treated on its own: 0 or less takes the default, 5 columns or 3 rows, while a
  // positive value is clamped to 3..8 columns or 2..5 rows. So {-4, 9} gives 5 x 5, the default
  // width with clamped rows, and {2, 1} gives 3 x 2.
  const TCase cases[] = {{0, 0, 5, 3}, {-4, 9, 5, 5}, {2, 1, 3, 2}, {12, 7, 8, 5},
                         {3, 2, 3, 2}, {8, 5, 8, 5},  {6, 4, 6, 4}, {INT32_MIN, INT32_MAX, 5, 5}};
  for (const TCase& c : cases) {
    const TTableGridSize g = G::NormalizeGridSize(c.columns, c.rows);
    EXPECT_EQ(g.Columns, c.wantColumns) << c.columns;
    EXPECT_EQ(g.Rows, c.wantRows) << c.rows;
  }
}

TEST(TableGridLayoutTest, CellsAreValidOnlyInsideTheGridOnAnAllowedPage) {
  const TTableGridSize grid{5, 3};
  struct TCase {
    TTableGridCell cell;
    bool valid;
  };
  // Pages run from 0 to 19, and a span may end exactly at the edge: column 3 + 2 = 5 fits in 5
  // columns, 4 + 2 = 6 does not. The INT32_MAX span guards the arithmetic, because 1 + INT32_MAX
  // does not fit in an int32_t and the check cannot rest on that sum.
  const TCase cases[] = {
      {Cell(0, 0, 0, 5, 3), true},  {Cell(19, 4, 2), true},
      {Cell(20, 0, 0), false},      {Cell(-1, 0, 0), false},
      {Cell(0, 4, 0, 2, 1), false}, {Cell(0, 3, 0, 2, 1), true},
      {Cell(0, 0, 2, 1, 2), false}, {Cell(0, -1, 0), false},
      {Cell(0, 0, -1), false},      {Cell(0, 5, 0), false},
      {Cell(0, 0, 3), false},       {Cell(0, 0, 0, 0, 1), false},
      {Cell(0, 0, 0, 1, 0), false}, {Cell(0, 1, 1, INT32_MAX, 1), false},
      {G::EmptyCell(), false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(G::IsCellValid(grid, c.cell), c.valid)
        << c.cell.Page << ":" << c.cell.Col << "," << c.cell.Row << " " << c.cell.ColSpan << "x" << c.cell.RowSpan;
  // Were the size normalised here, 0 x 0 would become 5 x 3 and this cell would be valid. Callers
  // that hold a raw size must normalise it first.
  EXPECT_FALSE(G::IsCellValid({0, 0}, Cell(0, 0, 0))) << "the grid is taken as given";
}

TEST(TableGridLayoutTest, RectanglesOverlapOnlyWhenTheyShareACellOfOnePage) {
  struct TCase {
    TTableGridCell a, b;
    bool overlap;
  };
  // Rectangles that only touch do not overlap: columns 0 and 1 leave column 2 free. In the last
  // pair a 1 x 3 column crosses a 5 x 1 row at 2,1 although neither holds a corner of the other,
  // so a test of corners alone would miss it.
  const TCase cases[] = {
      {Cell(0, 0, 0, 2, 2), Cell(0, 1, 1), true},  {Cell(0, 0, 0, 2, 2), Cell(0, 2, 0), false},
      {Cell(0, 0, 0, 2, 2), Cell(0, 0, 2), false}, {Cell(0, 0, 0, 2, 2), Cell(1, 1, 1), false},
      {Cell(0, 1, 1), Cell(0, 0, 0, 3, 3), true},  {Cell(0, 2, 0, 1, 3), Cell(0, 0, 1, 5, 1), true},
  };
  for (const TCase& c : cases) {
    // Overlap is symmetric, so each pair is tried in both orders.
    EXPECT_EQ(G::CellsOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(G::CellsOverlap(c.b, c.a), c.overlap);
  }
}

TEST(TableGridLayoutTest, TablesAreShownAtTheirCellOrTheFirstFreeOne) {
  struct TCase {
    const char* name;
    TTableGridSize grid;
    std::vector<TTableGridCell> cells;
    std::string placements;
  };
  const TTableGridCell unplaced = G::EmptyCell();
  // Valid stored cells are settled first, in index order, and the other tables then take the first
  // free area. That is why Cell(0, 0, 0) keeps 0,0 as the third entry while the invalid first one
  // goes to 1,0. The search starts again at page 0 for each table: after a 2 x 2 opens page 1, the
  // next 1 x 1 still lands at 0:0,1.
  const TCase cases[] = {
      {"two on one cell: the earlier keeps it",
       {5, 3},
       {Cell(0, 2, 1), Cell(0, 2, 1), unplaced},
       "0:2,1 1x1 | 0:0,0 1x1 | 0:1,0 1x1"},
      {"no stored cells fill row by row and open page 1",
       {3, 2},
       std::vector<TTableGridCell>(7, unplaced),
       "0:0,0 1x1 | 0:1,0 1x1 | 0:2,0 1x1 | 0:0,1 1x1 | 0:1,1 1x1 | 0:2,1 1x1 | 1:0,0 1x1"},
      {"a 2x2 that does not fit starts the next page, 1x1 fill the gaps",
       {3, 2},
       {unplaced, unplaced, unplaced, Cell(0, -1, -1, 2, 2), unplaced, unplaced},
       "0:0,0 1x1 | 0:1,0 1x1 | 0:2,0 1x1 | 1:0,0 2x2 | 0:0,1 1x1 | 0:1,1 1x1"},
      {"a span larger than the grid shrinks when placed automatically", {3, 2}, {Cell(0, 0, 0, 9, 9)}, "0:0,0 3x2"},
      {"a stored cell on a later page opens the pages before it",
       {5, 3},
       {Cell(3, 1, 1, 2, 1), unplaced},
       "3:1,1 2x1 | 0:0,0 1x1"},
      {"invalid stored cells are placed automatically",
       {5, 3},
       {Cell(20, 0, 0), Cell(0, 4, 0, 2, 1), Cell(0, 0, 0)},
       "0:1,0 1x1 | 0:2,0 2x1 | 0:0,0 1x1"},
      {"the grid is normalised first", {0, 0}, {Cell(0, 4, 2), Cell(0, 5, 0)}, "0:4,2 1x1 | 0:0,0 1x1"},
      {"a wide table overlapping an earlier one moves",
       {5, 3},
       {Cell(0, 1, 0), Cell(0, 0, 0, 3, 1)},
       "0:1,0 1x1 | 0:2,0 3x1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placements = Place(c.grid, c.cells);
    EXPECT_EQ(Text(placements), c.placements);
    // Placements stay in input order even when a later table was settled first; Text does not show
    // this.
    for (size_t i = 0; i < placements.size(); ++i) EXPECT_EQ(placements[i].Index, static_cast<int32_t>(i));
  }
  // The vector starts with a leftover entry, so BuildPlacements has to replace the contents and
  // not append to them.
  std::vector<TTableGridPlacement> placements{TTableGridPlacement{}};
  G::BuildPlacements({5, 3}, {}, -1, placements);
  EXPECT_TRUE(placements.empty());
  G::BuildPlacements({5, 3}, {Cell(0, 1, 1), Cell(0, 2, 2)}, 0, placements);
  EXPECT_EQ(Text(placements), "0:1,1 1x1") << "only up to the high index";
}

TEST(TableGridLayoutTest, PagesFreeCellsAndBounds) {
  EXPECT_EQ(G::PageCount({}, -1), 1);
  // The two stored tables keep their cells and the unplaced third goes to 0:2,0, beside the 2 x 1
  // table. The page count is the highest page used plus 1, here 2 + 1 = 3, though page 1 is empty.
  const auto placed = Place({3, 2}, {Cell(0, 0, 0, 2, 1), Cell(2, 0, 0), G::EmptyCell()});
  EXPECT_EQ(G::PageCount(placed, 2), 3);
  EXPECT_EQ(G::PageCount(placed, 0), 1);

  // The last argument is the index of a table to ignore; -1 ignores none.
  EXPECT_FALSE(G::IsCellFree(placed, 2, Cell(0, 1, 0), -1));
  EXPECT_TRUE(G::IsCellFree(placed, 2, Cell(0, 1, 0), 0)) << "a table may move onto its own cells";
  EXPECT_FALSE(G::IsCellFree(placed, 2, Cell(0, 2, 0), -1)) << "the third table was put at 2,0";
  EXPECT_TRUE(G::IsCellFree(placed, 2, Cell(0, 0, 1, 3, 1), -1));
  EXPECT_TRUE(G::IsCellFree(placed, 1, Cell(0, 2, 0), -1)) << "past the high index nothing counts";

  // Row 0 is full with the 2 x 1 table and the third table, so the search moves on to row 1.
  const TTableGridCell free = G::FindFirstFreeCell({3, 2}, placed, 2, 1, 1);
  EXPECT_EQ(Text(TTableGridPlacement{0, free.Page, free.Col, free.Row, free.ColSpan, free.RowSpan}), "0:0,1 1x1");
  // A width of 9 is cut to the 3 columns and a height of 0 is raised to 1.
  const TTableGridCell wide = G::FindFirstFreeCell({3, 2}, placed, 2, 9, 0);
  EXPECT_EQ(Text(TTableGridPlacement{0, wide.Page, wide.Col, wide.Row, wide.ColSpan, wide.RowSpan}), "0:0,1 3x1")
      << "spans clamped to the grid";

  std::vector<TTableGridPlacement> full;
  // One 3 x 2 table fills each of the 20 allowed pages, so no cell is left for the search below.
  for (int32_t page = 0; page < 20; ++page) full.push_back({page, page, 0, 0, 3, 2});
  // A failed search is reported through column and row -1, with page 0 and the wanted span kept;
  // callers must test the column or row, not the page.
  const TTableGridCell none = G::FindFirstFreeCell({3, 2}, full, 19, 1, 1);
  EXPECT_EQ(none.Col, -1);
  EXPECT_EQ(none.Row, -1);
  EXPECT_EQ(none.Page, 0);
  EXPECT_EQ(none.ColSpan, 1);
  EXPECT_EQ(G::FindFirstFreeCell({3, 2}, full, 18, 1, 1).Page, 19) << "past the high index nothing counts";

  struct TBounds {
    int32_t width, height, margin, gap;
    TTableGridPlacement placement;
    TGridRect rect;
  };
  // A rectangle starts at margin + column x (cell + gap), and a span also covers the gaps inside
  // it. In the last case the left edge is 10 + 2 x 198 = 406 and the right edge 406 + 2 x 188 + 10
  // = 792. Division drops the remainder: 560 div 3 gives 186.
  const TBounds bounds[] = {
      // (80 - 40 - 48) div 5 is below 1: the cell is 1 wide, never 0 or less.
      {80, 80, 20, 12, {0, 0, 0, 0, 1, 1}, {20, 20, 21, 25}},
      {100, 100, 20, 12, {0, 0, 0, 0, 1, 1}, {20, 20, 22, 32}},
      // Cells of 188 x 186 with gaps of 10; the page is not used.
      {1000, 600, 10, 10, {0, 4, 2, 1, 2, 2}, {406, 206, 792, 588}},
  };
  for (const TBounds& b : bounds) {
    const TGridRect r = G::CellBounds({5, 3}, b.placement, b.width, b.height, b.margin, b.margin, b.gap, b.gap);
    EXPECT_EQ(std::vector<int32_t>({r.Left, r.Top, r.Right, r.Bottom}),
              std::vector<int32_t>({b.rect.Left, b.rect.Top, b.rect.Right, b.rect.Bottom}))
        << b.width;
  }
  // With no margin or gap a column is 100 div 5 = 20 wide, so column 1 starts at 20.
  EXPECT_EQ(G::CellBounds({0, 0}, {0, 0, 1, 0, 1, 1}, 100, 100, 0, 0, 0, 0).Left, 20) << "grid normalised to 5 wide";
}

// The placement a table keeps when its stored cell is used as it is.
std::string Stored(const TTableGridCell& c) {
  return Text(TTableGridPlacement{0, c.Page, c.Col, c.Row, c.ColSpan, c.RowSpan});
}

TEST(TableGridLayoutTest, RandomLayoutsNeverOverlapStayOnTheGridAndKeepUncontestedCells) {
  // The fixed seed yields the same number sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 random(20260101);
  for (int round = 0; round < 500; ++round) {
    // Columns range over -2..9 and rows over -2..6, which reaches both the defaults and the
    // clamping. The cast comes before the subtraction because the generator returns unsigned
    // values, where 0 - 2 would wrap.
    const TTableGridSize raw{static_cast<int32_t>(random() % 12) - 2, static_cast<int32_t>(random() % 9) - 2};
    const TTableGridSize grid = G::NormalizeGridSize(raw.Columns, raw.Rows);
    std::vector<TTableGridCell> cells(random() % 60);
    for (auto& c : cells) {
      // About one table in four has no cell but still carries spans of 0..3, so automatic
      // placement also meets a span of 0.
      if (random() % 4 == 0) {
        c = G::EmptyCell();
        c.ColSpan = static_cast<int32_t>(random() % 4);
        c.RowSpan = static_cast<int32_t>(random() % 4);
        continue;
      }
      // Pages run over -1..21, columns over -1..8 and rows over -1..5, a little past the valid
      // range on both sides.
      c = Cell(static_cast<int32_t>(random() % 23) - 1, static_cast<int32_t>(random() % 10) - 1,
               static_cast<int32_t>(random() % 7) - 1, static_cast<int32_t>(random() % 4),
               static_cast<int32_t>(random() % 4));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    // The raw size goes in while the checks below use the normalised grid, so the two must agree.
    const auto placements = Place(raw, cells);
    ASSERT_EQ(placements.size(), cells.size());
    for (size_t i = 0; i < placements.size(); ++i) {
      const TTableGridCell at = G::PlacementToCell(placements[i]);
      EXPECT_EQ(placements[i].Index, static_cast<int32_t>(i));
      EXPECT_TRUE(at.Page >= 0 && at.Col >= 0 && at.Row >= 0 && at.ColSpan >= 1 && at.RowSpan >= 1 &&
                  at.Col + at.ColSpan <= grid.Columns && at.Row + at.RowSpan <= grid.Rows)
          << Text(placements[i]);
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(G::CellsOverlap(at, G::PlacementToCell(placements[j]))) << i << " and " << j;
      // The table's own index is left out, otherwise its own placement would make the cell count
      // as taken.
      EXPECT_TRUE(G::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, at, static_cast<int32_t>(i)));
      // A valid stored cell is kept unless an earlier table kept a stored cell over it.
      if (!G::IsCellValid(grid, cells[i])) continue;
      // An earlier table counts only if it kept its stored cell. With A at 0,0, B stored at 0,0 as
      // 2 x 1 and C at 1,0, B loses to A and moves away, so C is not contested and must stay.
      bool contested = false;
      for (size_t j = 0; j < i; ++j)
        if (G::IsCellValid(grid, cells[j]) && G::CellsOverlap(cells[i], cells[j]) &&
            Text(placements[j]) == Stored(cells[j]))
          contested = true;
      if (!contested) {
        EXPECT_EQ(Text(placements[i]), Stored(cells[i]));
      }
    }
  }
}

}  // namespace
}  // namespace varnel::test
