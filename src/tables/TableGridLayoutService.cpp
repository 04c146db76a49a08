/*
 * Turns stored table cells into a layout without overlaps, and that layout into pixels.
 * BuildPlacements normalizes the grid size, keeps the stored cells that fit and finds room for the
 * others. The placements it returns feed the page count, the free-cell checks and the pixel
 * rectangles. Nothing is kept between calls, so placements must be built again after a cell, a
 * span or the grid size changes.
 */
#include "tables/TableGridLayoutService.h"

#include <algorithm>
#include <array>

namespace varnel {

namespace {

// Occupancy of one page, sized for the largest grid.
using TPageCells = std::array<std::array<bool, TTableGridLayout::kMaxColumns>, TTableGridLayout::kMaxRows>;

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// There is no bounds check here: the area must lie inside the 8 x 5 array, which IsCellValid
// ensures in the first pass of BuildPlacements and the loop limits ensure in the second.
bool IsAreaFree(const TPageCells& page, int32_t col, int32_t row, int32_t colSpan, int32_t rowSpan) {
  for (int32_t r = row; r < row + rowSpan; ++r)
    for (int32_t c = col; c < col + colSpan; ++c)
      if (page[r][c]) return false;
  return true;
}

void MarkArea(TPageCells& page, int32_t col, int32_t row, int32_t colSpan, int32_t rowSpan) {
  for (int32_t r = row; r < row + rowSpan; ++r)
    for (int32_t c = col; c < col + colSpan; ++c) page[r][c] = true;
}

}  // namespace

// A size of zero or less takes the default before the clamp, so 0 x 9 gives 5 x 5, while 1 x 1 is
// only raised to the minimum of 3 x 2.
TTableGridSize TTableGridLayout::NormalizeGridSize(int32_t columns, int32_t rows) {
  TTableGridSize grid;
  grid.Columns = ClampInt(columns <= 0 ? kDefaultColumns : columns, kMinColumns, kMaxColumns);
  grid.Rows = ClampInt(rows <= 0 ? kDefaultRows : rows, kMinRows, kMaxRows);
  return grid;
}

TTableGridCell TTableGridLayout::EmptyCell() { return TTableGridCell{0, -1, -1, 1, 1}; }

bool TTableGridLayout::IsCellValid(const TTableGridSize& grid, const TTableGridCell& cell) {
  // Written so that no sum can overflow, whatever the stored values.
  return cell.Page >= 0 && cell.Page < kPageCount && cell.Col >= 0 && cell.Col < grid.Columns && cell.Row >= 0 &&
         cell.Row < grid.Rows && cell.ColSpan > 0 && cell.ColSpan <= grid.Columns - cell.Col && cell.RowSpan > 0 &&
         cell.RowSpan <= grid.Rows - cell.Row;
}

// Right and bottom edges are exclusive, so a two-wide cell at column 0 ends at 2 and does not
// overlap one that starts there. The sums are 64-bit because unchecked spans could overflow 32
// bits.
bool TTableGridLayout::CellsOverlap(const TTableGridCell& a, const TTableGridCell& b) {
  const int64_t aRight = int64_t{a.Col} + a.ColSpan, bRight = int64_t{b.Col} + b.ColSpan;
  const int64_t aBottom = int64_t{a.Row} + a.RowSpan, bBottom = int64_t{b.Row} + b.RowSpan;
  return a.Page == b.Page && a.Col < bRight && b.Col < aRight && a.Row < bBottom && b.Row < aBottom;
}

void TTableGridLayout::BuildPlacements(const TTableGridSize& grid, const std::vector<TTableGridCell>& cells,
                                       int32_t highIndex, std::vector<TTableGridPlacement>& placements) {
  const TTableGridSize g = NormalizeGridSize(grid.Columns, grid.Rows);
  const int32_t count = highIndex < 0 ? 0 : std::min<int32_t>(highIndex + 1, static_cast<int32_t>(cells.size()));
  // Page -1 marks an input the first pass left for the second.
  placements.assign(static_cast<size_t>(count), TTableGridPlacement{0, -1, 0, 0, 1, 1});
  std::vector<TPageCells> pages(1, TPageCells{});

  for (int32_t i = 0; i < count; ++i) {
    TTableGridPlacement& p = placements[static_cast<size_t>(i)];
    p.Index = i;
    const TTableGridCell& cell = cells[static_cast<size_t>(i)];
    if (!IsCellValid(g, cell)) continue;
    while (static_cast<int32_t>(pages.size()) <= cell.Page) pages.push_back(TPageCells{});
    TPageCells& page = pages[static_cast<size_t>(cell.Page)];
    // The lower index wins a contested area. The later table keeps page -1 and waits for the
    // second pass, which runs once every kept cell is marked, so it cannot push a stored table out
    // of its place.
    if (!IsAreaFree(page, cell.Col, cell.Row, cell.ColSpan, cell.RowSpan)) continue;
    MarkArea(page, cell.Col, cell.Row, cell.ColSpan, cell.RowSpan);
    p = TTableGridPlacement{i, cell.Page, cell.Col, cell.Row, cell.ColSpan, cell.RowSpan};
  }

  for (int32_t i = 0; i < count; ++i) {
    if (placements[static_cast<size_t>(i)].Page >= 0) continue;
    const TTableGridCell& cell = cells[static_cast<size_t>(i)];
    // Spans clamped to the grid always fit an empty page, so the open-ended page loop below ends
    // at the latest on a page it adds itself.
    const int32_t colSpan = ClampInt(cell.ColSpan, 1, g.Columns);
    const int32_t rowSpan = ClampInt(cell.RowSpan, 1, g.Rows);
    for (size_t pageNo = 0;; ++pageNo) {
      if (pageNo == pages.size()) pages.push_back(TPageCells{});
      // Taken only after the list has grown, because push_back can move the pages and leave an
      // older reference dangling.
      TPageCells& page = pages[pageNo];
      bool done = false;
      for (int32_t row = 0; row <= g.Rows - rowSpan && !done; ++row)
        for (int32_t col = 0; col <= g.Columns - colSpan && !done; ++col) {
          if (!IsAreaFree(page, col, row, colSpan, rowSpan)) continue;
          MarkArea(page, col, row, colSpan, rowSpan);
          placements[static_cast<size_t>(i)] =
              TTableGridPlacement{i, static_cast<int32_t>(pageNo), col, row, colSpan, rowSpan};
          done = true;
        }
      if (done) break;
    }
  }
}

int32_t TTableGridLayout::PageCount(const std::vector<TTableGridPlacement>& placements, int32_t highIndex) {
  int32_t pages = 1;
  const int32_t count = std::min<int32_t>(highIndex + 1, static_cast<int32_t>(placements.size()));
  for (int32_t i = 0; i < count; ++i) pages = std::max(pages, placements[static_cast<size_t>(i)].Page + 1);
  return pages;
}

TTableGridCell TTableGridLayout::PlacementToCell(const TTableGridPlacement& placement) {
  return TTableGridCell{placement.Page, placement.Col, placement.Row, placement.ColSpan, placement.RowSpan};
}

bool TTableGridLayout::IsCellFree(const std::vector<TTableGridPlacement>& placements, int32_t highIndex,
                                  const TTableGridCell& cell, int32_t ignoredIndex) {
  const int32_t count = std::min<int32_t>(highIndex + 1, static_cast<int32_t>(placements.size()));
  for (int32_t i = 0; i < count; ++i) {
    const TTableGridPlacement& p = placements[static_cast<size_t>(i)];
    // Compared by Index, not by list position, so a table being moved does not block itself.
    if (p.Index == ignoredIndex) continue;
    if (CellsOverlap(PlacementToCell(p), cell)) return false;
  }
  return true;
}

TTableGridCell TTableGridLayout::FindFirstFreeCell(const TTableGridSize& grid,
                                                   const std::vector<TTableGridPlacement>& placements,
                                                   int32_t highIndex, int32_t colSpan, int32_t rowSpan) {
  const TTableGridSize g = NormalizeGridSize(grid.Columns, grid.Rows);
  TTableGridCell cell;
  cell.ColSpan = ClampInt(colSpan, 1, g.Columns);
  cell.RowSpan = ClampInt(rowSpan, 1, g.Rows);
  // The cell serves as its own loop counter, so a hit is returned complete. Nothing is reserved:
  // asking twice with the same placements gives the same cell.
  for (cell.Page = 0; cell.Page < kPageCount; ++cell.Page)
    for (cell.Row = 0; cell.Row <= g.Rows - cell.RowSpan; ++cell.Row)
      for (cell.Col = 0; cell.Col <= g.Columns - cell.ColSpan; ++cell.Col)
        if (IsCellFree(placements, highIndex, cell, -1)) return cell;
  return EmptyCell();
}

TGridRect TTableGridLayout::CellBounds(const TTableGridSize& grid, const TTableGridPlacement& placement, int32_t width,
                                       int32_t height, int32_t marginX, int32_t marginY, int32_t gapX, int32_t gapY) {
  const TTableGridSize g = NormalizeGridSize(grid.Columns, grid.Rows);
  // Integer division drops the remainder: 500 wide with margin 10, gap 4 and 5 columns gives 464 /
  // 5 = 92, so column 2 starts at 10 + 96 * 2 = 202 and 4 pixels before the right margin stay
  // unused. The minimum of 1 covers areas that margins and gaps use up.
  const int32_t cellWidth = std::max(1, (width - 2 * marginX - gapX * (g.Columns - 1)) / g.Columns);
  const int32_t cellHeight = std::max(1, (height - 2 * marginY - gapY * (g.Rows - 1)) / g.Rows);
  TGridRect r;
  r.Left = marginX + (gapX + cellWidth) * placement.Col;
  r.Top = marginY + (gapY + cellHeight) * placement.Row;
  // A span also covers the gaps inside it: two 92 pixel cells with gap 4 make 188.
  r.Right = r.Left + cellWidth * placement.ColSpan + gapX * (placement.ColSpan - 1);
  r.Bottom = r.Top + cellHeight * placement.RowSpan + gapY * (placement.RowSpan - 1);
  return r;
}

}  // namespace varnel
