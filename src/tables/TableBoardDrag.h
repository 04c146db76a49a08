#pragma once
// The layout editor's board as pure geometry, and what a drag does on it:
// where a dragged table would land (the cell under the pointer, or the
// nearest free area within the magnet distance), how far a corner drag may
// grow a table, and the small magnet log that records each step of a move.
// No toolkit types, so every rule can be checked from a table of cases.
#include <cstdint>
#include <string>
#include <vector>

#include "tables/TableGridLayoutService.h"

namespace varnel {

// Pages drawn one under the other on a board of the given client width.
struct TTableBoardGeometry {
  TTableGridSize Grid{5, 3};
  int32_t PageCount = 1;
  int32_t Width = 0;

  static constexpr int32_t kPageBand = 28;  // page label band above each page

  int32_t PageHeight() const;
  // The cell's rectangle in board pixels.
  TGridRect CellRect(const TTableGridCell& cell) const;
  // The 1 x 1 cell containing the point (left/top inclusive); false in a gap or outside.
  bool HitTestCell(int32_t x, int32_t y, TTableGridCell& cell) const;
  // Rows x 116 - 4 per page plus bands and the bottom margin.
  int32_t ContentHeight() const;
};

struct TTableSnapTarget {
  bool HasTarget = false;
  std::string Kind = "none";
  TGridRect Rect;
  TTableGridCell Cell{0, 0, 0, 1, 1};
  int32_t TargetIndex = -1;
};

class TTableBoardDrag {
 public:
  static constexpr int32_t kMagnetDistance = 48;

  // Where placement `index` would land with the pointer at (x, y).
  static TTableSnapTarget FindSnapTarget(const TTableBoardGeometry& board,
                                         const std::vector<TTableGridPlacement>& placements, int32_t index, int32_t x,
                                         int32_t y);
  // The spans a corner drag to (x, y) previews: as wide as fits, then as
  // high; the starting spans when nothing fits.
  static TTableGridCell ResizePreview(const TTableBoardGeometry& board,
                                      const std::vector<TTableGridPlacement>& placements, int32_t index, int32_t x,
                                      int32_t y, int32_t startColSpan, int32_t startRowSpan);
};

// One drag of a card: remembers the last snap so a release in a gap lands
// on it, and writes the magnet log line only when it changes.
class TTableMoveDrag {
 public:
  // The ghost appears; pressX/pressY is where the card was grabbed.
  void Show(int32_t pressX, int32_t pressY, int32_t cardWidth, int32_t cardHeight);
  // The ghost's top-left for a pointer at (x, y); cardLeft/Top in board pixels.
  void Move(const TTableBoardGeometry& board, const std::vector<TTableGridPlacement>& placements, int32_t index,
            int32_t x, int32_t y, int32_t& ghostLeft, int32_t& ghostTop);
  // The release: the target to move to, "fallback_last" when only the last move had one.
  TTableSnapTarget Commit(const TTableBoardGeometry& board, const std::vector<TTableGridPlacement>& placements,
                          int32_t index, int32_t x, int32_t y);

 private:
  int32_t FPressX = 0;
  int32_t FPressY = 0;
  bool FLastHadTarget = false;
  int32_t FLastTarget = -1;
  TTableGridCell FLastCell{0, 0, 0, 1, 1};
  std::string FLastLine;
};

// "Varnel-table-move-magnet.log" in the log folder: appended, never through
// a link, started anew past 1 MiB; every failure is ignored.
class TMagnetLog {
 public:
  static constexpr int64_t kMaxBytes = 1024 * 1024;
  static std::string FilePath();
  static void Write(const std::string& text);
};

}  // namespace varnel
