/*
 * Turns pointer positions on the table board into grid cells, for moving a table and for resizing
 * it. TTableBoardGeometry lays the pages out one below the other and converts between cells and
 * board coordinates; TTableBoardDrag searches those cells for a place the table can take.
 * TTableMoveDrag carries one drag: Show starts it, Move runs for each pointer position and
 * remembers the last target, and Commit decides the drop and clears that memory. Moves and drops
 * are traced through TMagnetLog, whose failures do not reach the drag.
 */
#include "tables/TableBoardDrag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "core/AppLog.h"
#include "core/PathUtils.h"
#include "core/SafeFormat.h"

namespace varnel {

namespace {

constexpr int32_t kBoardMarginX = 20;
constexpr int32_t kBoardMarginY = 4;
constexpr int32_t kBoardGap = 12;

const char* BoolText(bool value) { return value ? "True" : "False"; }

// IsCellFree takes the last valid index rather than a count, hence the - 1; an empty list gives
// -1.
bool CanPlace(const TTableGridSize& grid, const std::vector<TTableGridPlacement>& placements,
              const TTableGridCell& cell, int32_t index) {
  return TTableGridLayout::IsCellValid(grid, cell) &&
         TTableGridLayout::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, cell, index);
}

}  // namespace

// Equals rows of 104 with kBoardGap between them and kBoardMarginY at both ends: 5 rows give 576 =
// 520 + 48 + 8.
int32_t TTableBoardGeometry::PageHeight() const { return Grid.Rows * 116 - 4; }

int32_t TTableBoardGeometry::ContentHeight() const { return (PageHeight() + kPageBand) * PageCount + 20; }

TGridRect TTableBoardGeometry::CellRect(const TTableGridCell& cell) const {
  TTableGridPlacement p{0, cell.Page, cell.Col, cell.Row, cell.ColSpan, cell.RowSpan};
  TGridRect r = TTableGridLayout::CellBounds(Grid, p, Width, PageHeight(), kBoardMarginX, kBoardMarginY, kBoardGap,
                                             kBoardGap);
  // Each page is preceded by its own band, so page 0 already starts one kPageBand down and page 1
  // a full page and two bands down.
  const int32_t shift = (PageHeight() + kPageBand) * cell.Page + kPageBand;
  r.Top += shift;
  r.Bottom += shift;
  return r;
}

// Right and bottom edges are exclusive, and a point in a gap, margin or band hits nothing. On
// false the caller's cell is left untouched.
bool TTableBoardGeometry::HitTestCell(int32_t x, int32_t y, TTableGridCell& cell) const {
  for (int32_t page = 0; page < PageCount; ++page)
    for (int32_t row = 0; row < Grid.Rows; ++row)
      for (int32_t col = 0; col < Grid.Columns; ++col) {
        const TTableGridCell c{page, col, row, 1, 1};
        const TGridRect r = CellRect(c);
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
          cell = c;
          return true;
        }
      }
  return false;
}

// Tries the cell under the pointer first, then the nearest free place within kMagnetDistance. When
// neither works, Kind keeps the reason the direct try failed. TargetIndex is not set here.
TTableSnapTarget TTableBoardDrag::FindSnapTarget(const TTableBoardGeometry& board,
                                                 const std::vector<TTableGridPlacement>& placements, int32_t index,
                                                 int32_t x, int32_t y) {
  TTableSnapTarget t;
  if (index < 0 || index >= static_cast<int32_t>(placements.size())) {
    t.Kind = "bad_index";
    return t;
  }
  const TTableGridPlacement& own = placements[static_cast<size_t>(index)];
  TTableGridCell hit;
  if (board.HitTestCell(x, y, hit)) {
    // The hit cell becomes the top left of the table's whole span, so a table two columns wide is
    // blocked on the last column even when that cell is free.
    hit.ColSpan = own.ColSpan;
    hit.RowSpan = own.RowSpan;
    if (CanPlace(board.Grid, placements, hit, index)) {
      t.HasTarget = true;
      t.Kind = "cell_direct";
      t.Cell = hit;
      t.Rect = board.CellRect(hit);
      return t;
    }
    t.Kind = "cell_blocked";
  } else {
    t.Kind = "gap_or_outside";
  }
  int32_t best = kMagnetDistance + 1;
  for (int32_t page = 0; page < board.PageCount; ++page)
    for (int32_t row = 0; row <= board.Grid.Rows - own.RowSpan; ++row)
      for (int32_t col = 0; col <= board.Grid.Columns - own.ColSpan; ++col) {
        const TTableGridCell c{page, col, row, own.ColSpan, own.RowSpan};
        if (!CanPlace(board.Grid, placements, c, index)) continue;
        const TGridRect r = board.CellRect(c);
        const int32_t cx = (r.Left + r.Right) / 2;
        const int32_t cy = (r.Top + r.Bottom) / 2;
        // The larger of the two axis distances, from the pointer to the centre of the whole span:
        // 30 across and 20 down count as 30.
        const int32_t d = std::max(std::abs(x - cx), std::abs(y - cy));
        // Only a strictly nearer place replaces the best, so on a tie the first by page, row and
        // column stays.
        if (d > kMagnetDistance || d >= best) continue;
        best = d;
        t.HasTarget = true;
        t.Cell = c;
        t.Rect = r;
        t.Kind = FormatSafe("cell_near p=%d c=%d r=%d dist=%d", {page, col, row, d});
      }
  return t;
}

// The index must be valid, as it is not checked here. The top left cell stays fixed and only the
// spans change; with the pointer off the cells or on another page, the current spans are the wish.
TTableGridCell TTableBoardDrag::ResizePreview(const TTableBoardGeometry& board,
                                              const std::vector<TTableGridPlacement>& placements, int32_t index,
                                              int32_t x, int32_t y, int32_t startColSpan, int32_t startRowSpan) {
  const TTableGridPlacement& p = placements[static_cast<size_t>(index)];
  TTableGridCell cell = TTableGridLayout::PlacementToCell(p);
  int32_t wantCols = p.ColSpan;
  int32_t wantRows = p.RowSpan;
  TTableGridCell hit;
  if (board.HitTestCell(x, y, hit) && hit.Page == p.Page) {
    wantCols = hit.Col < p.Col ? 1 : hit.Col - p.Col + 1;
    wantRows = hit.Row < p.Row ? 1 : hit.Row - p.Row + 1;
  }
  // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when the
  // bounds cross.
  wantCols = std::clamp(wantCols, 1, std::max(1, board.Grid.Columns - p.Col));
  wantRows = std::clamp(wantRows, 1, std::max(1, board.Grid.Rows - p.Row));
  // Width is given up last: a wish of 3 x 2 tries 3 x 2, 3 x 1, 2 x 2, 2 x 1, 1 x 2 and 1 x 1. If
  // none can be placed, the starting spans are returned.
  for (int32_t c = wantCols; c >= 1; --c)
    for (int32_t r = wantRows; r >= 1; --r) {
      cell.ColSpan = c;
      cell.RowSpan = r;
      if (CanPlace(board.Grid, placements, cell, index)) return cell;
    }
  cell.ColSpan = startColSpan;
  cell.RowSpan = startRowSpan;
  return cell;
}

// The press point is the pointer's offset inside the card, which Move subtracts to place the
// ghost. FLastCell needs no reset because Commit reads it only while FLastHadTarget is set.
void TTableMoveDrag::Show(int32_t pressX, int32_t pressY, int32_t cardWidth, int32_t cardHeight) {
  FPressX = pressX;
  FPressY = pressY;
  FLastHadTarget = false;
  FLastTarget = -1;
  FLastLine.clear();
  TMagnetLog::Write(FormatSafe("SHOW ghost=%dx%d hot will follow mouse", {cardWidth, cardHeight}));
}

void TTableMoveDrag::Move(const TTableBoardGeometry& board, const std::vector<TTableGridPlacement>& placements,
                          int32_t index, int32_t x, int32_t y, int32_t& ghostLeft, int32_t& ghostTop) {
  ghostLeft = x - FPressX;
  ghostTop = y - FPressY;
  const TTableSnapTarget t = TTableBoardDrag::FindSnapTarget(board, placements, index, x, y);
  FLastHadTarget = t.HasTarget;
  int32_t distance = -1;
  if (t.HasTarget) {
    FLastTarget = t.TargetIndex;
    FLastCell = t.Cell;
    // Must be taken before the ghost is moved onto the target, or it would be 0.
    distance = std::max(std::abs(ghostTop - t.Rect.Top), std::abs(ghostLeft - t.Rect.Left));
    ghostLeft = t.Rect.Left;
    ghostTop = t.Rect.Top;
  } else {
    FLastTarget = -1;
  }
  const std::string line = FormatSafe(
      "has=%s snap=%s kind=%s hot=%d,%d cur=%d,%d freeTL=%d,%d tlDist=%d tgt=%d cell=%d,%d,%d",
      {BoolText(t.HasTarget), BoolText(t.HasTarget), t.Kind, FPressX, FPressY, x, y, ghostLeft, ghostTop, distance,
       t.TargetIndex, t.Cell.Page, t.Cell.Col, t.Cell.Row});
  // Repeated events that change nothing are logged once.
  if (line != FLastLine) {
    FLastLine = line;
    TMagnetLog::Write(line);
  }
}

TTableSnapTarget TTableMoveDrag::Commit(const TTableBoardGeometry& board,
                                        const std::vector<TTableGridPlacement>& placements, int32_t index, int32_t x,
                                        int32_t y) {
  TTableSnapTarget t = TTableBoardDrag::FindSnapTarget(board, placements, index, x, y);
  // The release point can miss a target that the last Move still showed, so that one is used. A
  // last Move without a target cleared the flag, and then the drop has none. Only the index and
  // cell are restored, not Rect.
  if (!t.HasTarget && FLastHadTarget) {
    t.HasTarget = true;
    t.TargetIndex = FLastTarget;
    t.Cell = FLastCell;
    t.Kind = "fallback_last";
  }
  TMagnetLog::Write(FormatSafe("COMMIT has=%s kind=%s cur=%d,%d tgt=%d cell=%d,%d,%d",
                               {BoolText(t.HasTarget), t.Kind, x, y, t.TargetIndex, t.Cell.Page, t.Cell.Col,
                                t.Cell.Row}));
  FLastHadTarget = false;
  FLastTarget = -1;
  FLastLine.clear();
  return t;
}

std::string TMagnetLog::FilePath() { return GetLogDirectory() + "/Varnel-table-move-magnet.log"; }

void TMagnetLog::Write(const std::string& text) {
  try {
    ForceDirectories(GetLogDirectory());
    const std::string path = FilePath();
    struct stat st {};
    // The size is checked before writing, so the file may pass kMaxBytes by its last line and the
    // next write starts it afresh. A missing file fails lstat and is created by O_CREAT.
    const bool restart = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxBytes;
    // With O_NOFOLLOW, open fails if the path is a symbolic link, and the line is dropped. The
    // mode 0600 applies only when the file is created.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (restart ? O_TRUNC : O_APPEND);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&secs, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec, ms);
    const std::string line = stamp + text + "\r\n";
    // O_TRUNC opens without O_APPEND; later writes append again.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  } catch (...) {
  }
}

}  // namespace varnel
