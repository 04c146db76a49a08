#pragma once
// The grid a table layout is drawn on: columns x rows of equal cells,
// repeated in pages. Which sizes are allowed, whether a cell is valid and
// free, where each table is shown (stored cells first, the rest filled in
// list order), how many pages a layout needs, and a placement's pixel
// rectangle. Class operations only; called on every redraw and drag move,
// so they allocate nothing but their results.
#include <cstdint>
#include <vector>

namespace varnel {

struct TTableGridSize {
  int32_t Columns = 0;
  int32_t Rows = 0;
};

// Col and Row name the top-left cell (zero-based); -1 means not on the grid.
struct TTableGridCell {
  int32_t Page = 0;
  int32_t Col = -1;
  int32_t Row = -1;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
};

// Where the table at Index of the placed list is shown.
struct TTableGridPlacement {
  int32_t Index = 0;
  int32_t Page = 0;
  int32_t Col = 0;
  int32_t Row = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
};

struct TGridRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

class TTableGridLayout {
 public:
  static constexpr int32_t kMinColumns = 3;
  static constexpr int32_t kMaxColumns = 8;
  static constexpr int32_t kDefaultColumns = 5;
  static constexpr int32_t kMinRows = 2;
  static constexpr int32_t kMaxRows = 5;
  static constexpr int32_t kDefaultRows = 3;
  static constexpr int32_t kPageCount = 20;  // pages 0 to 19

  // The grid a layout really uses: 0 or less takes the default, then clamped.
  static TTableGridSize NormalizeGridSize(int32_t columns, int32_t rows);
  static TTableGridCell EmptyCell();
  // Inside the grid (used as given) on an allowed page.
  static bool IsCellValid(const TTableGridSize& grid, const TTableGridCell& cell);
  // The rectangles share a cell of the same page; touching is no overlap.
  static bool CellsOverlap(const TTableGridCell& a, const TTableGridCell& b);
  // One placement per cell 0..highIndex: valid stored cells that no earlier
  // table took are kept; the others go to the first free area from page 0.
  static void BuildPlacements(const TTableGridSize& grid, const std::vector<TTableGridCell>& cells, int32_t highIndex,
                              std::vector<TTableGridPlacement>& placements);
  // Highest page + 1 over placements 0..highIndex, at least 1.
  static int32_t PageCount(const std::vector<TTableGridPlacement>& placements, int32_t highIndex);
  static TTableGridCell PlacementToCell(const TTableGridPlacement& placement);
  // No placement but the ignored one (-1: none) overlaps the cell.
  static bool IsCellFree(const std::vector<TTableGridPlacement>& placements, int32_t highIndex,
                         const TTableGridCell& cell, int32_t ignoredIndex);
  // The first free area of that size on pages 0 to 19; EmptyCell when none.
  static TTableGridCell FindFirstFreeCell(const TTableGridSize& grid,
                                          const std::vector<TTableGridPlacement>& placements, int32_t highIndex,
                                          int32_t colSpan, int32_t rowSpan);
  // The placement's rectangle inside one page area of that size.
  static TGridRect CellBounds(const TTableGridSize& grid, const TTableGridPlacement& placement, int32_t width,
                              int32_t height, int32_t marginX, int32_t marginY, int32_t gapX, int32_t gapY);
};

}  // namespace varnel
