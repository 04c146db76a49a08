// Where a dragged table lands, how far a corner drag grows it, and the
// magnet log of a move.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/StrUtils.h"
#include "support/TestEnv.h"
#include "tables/TableBoardDrag.h"

namespace varnel::test {
namespace {

// A 5 x 3 page 640 wide: cells 110 x 104, 12 apart; cell (c, r) of page 0
// spans x 20 + 122c .. +110 and y 32 + 116r .. +104.
TTableBoardGeometry Board(int32_t width = 640, int32_t pages = 1) {
  TTableBoardGeometry b;
  b.Grid = {5, 3};
  b.Width = width;
  b.PageCount = pages;
  return b;
}

// The page comes last here so that it can default to 0, whereas the placement itself stores it
// second, right after the index.
TTableGridPlacement At(int32_t index, int32_t col, int32_t row, int32_t colSpan = 1, int32_t rowSpan = 1,
                       int32_t page = 0) {
  return {index, page, col, row, colSpan, rowSpan};
}

// Writes page/column/row and then the spans, so a 2 x 1 table at column 3, row 2 of page 0 reads
// "0/3/2 2x1" and a mismatch shows the whole cell at once.
std::string CellText(const TTableGridCell& c) {
  return std::to_string(c.Page) + "/" + std::to_string(c.Col) + "/" + std::to_string(c.Row) + " " +
         std::to_string(c.ColSpan) + "x" + std::to_string(c.RowSpan);
}

TEST(TableBoardGeometryTest, CellsAndHitsFollowTheBoardLayout) {
  const auto b = Board(640, 2);
  // Page 1, column 2, row 1, spanning two columns. Left is 20 + 2 * 122 = 264, and the width of
  // 232 is two cells of 110 plus the gap between them. The top is row 1's 148 plus 372, the height
  // by which each page pushes down the next.
  const TGridRect r = b.CellRect({1, 2, 1, 2, 1});
  EXPECT_EQ(r.Left, 264);
  EXPECT_EQ(r.Top, 148 + 372);
  EXPECT_EQ(r.Right, 264 + 232);
  EXPECT_EQ(r.Bottom, 148 + 372 + 104);
  TTableGridCell hit;
  // The point is the cell's exact top left corner, so those edges are inclusive. The hit is one
  // grid cell, without the span of any table on it. ASSERT stops the test here because hit is read
  // next.
  ASSERT_TRUE(b.HitTestCell(264, 520, hit));
  EXPECT_EQ(CellText(hit), "1/2/1 1x1");
  EXPECT_FALSE(b.HitTestCell(374, 200, hit));  // right edge is exclusive: a gap
  EXPECT_FALSE(b.HitTestCell(100, 10, hit));   // the page label band
  EXPECT_EQ(b.ContentHeight(), (344 + 28) * 2 + 20);
}

TEST(TableBoardDragTest, SnapTargets) {
  // Distances run from the pointer to the centre of the area the table would cover, and the magnet
  // reaches 48. For the 2 x 1 table at column 3, row 2, x runs from 386 to 618 with its centre at
  // 502, so a pointer at 540 is 38 away. On the 300 wide board cells are 42 wide, and x 176 lies
  // 27 from the centres of both column 2 (149) and column 3 (203); the lower column wins.
  const struct {
    const char* what;
    TTableBoardGeometry board;
    std::vector<TTableGridPlacement> placements;
    int32_t index;
    int32_t x, y;
    bool has;
    std::string kind;
    std::string cell;
  } cases[] = {
      {"direct hit on a free cell", Board(), {At(0, 0, 0), At(1, 1, 0)}, 0, 319, 200, true, "cell_direct",
       "0/2/1 1x1"},
      {"on the table's own cell", Board(), {At(0, 0, 0), At(1, 1, 0)}, 1, 197, 84, true, "cell_direct",
       "0/1/0 1x1"},
      {"blocked, nothing near", Board(), {At(0, 0, 0), At(1, 1, 0), At(2, 2, 0)}, 0, 197, 84, false,
       "cell_blocked", "0/0/0 1x1"},
      {"2 x 1 over the last column, magnet", Board(), {At(0, 0, 0, 2, 1)}, 0, 540, 316, true,
       "cell_near p=0 c=3 r=2 dist=38", "0/3/2 2x1"},
      {"2 x 1 over the last column, too far", Board(), {At(0, 0, 0, 2, 1), At(1, 3, 1)}, 0, 560, 200, false,
       "cell_blocked", "0/0/0 1x1"},
      {"in a gap, nothing within 48", Board(), {At(0, 0, 0)}, 0, 380, 100, false, "gap_or_outside", "0/0/0 1x1"},
      {"equal distances: the first in scan order", Board(300), {At(0, 0, 0)}, 0, 176, 84, true,
       "cell_near p=0 c=2 r=0 dist=27", "0/2/0 1x1"},
      {"outside the board", Board(), {At(0, 0, 0)}, 0, 5, 5, false, "gap_or_outside", "0/0/0 1x1"},
      {"no such table", Board(), {At(0, 0, 0)}, 3, 319, 200, false, "bad_index", "0/0/0 1x1"},
  };
  for (const auto& c : cases) {
    const TTableSnapTarget t = TTableBoardDrag::FindSnapTarget(c.board, c.placements, c.index, c.x, c.y);
    EXPECT_EQ(t.HasTarget, c.has) << c.what;
    EXPECT_EQ(t.Kind, c.kind) << c.what;
    // This is checked without a target as well: a refused drop carries the default cell 0/0/0 1x1,
    // which is not a place to move to, so HasTarget has to be read first.
    EXPECT_EQ(CellText(t.Cell), c.cell) << c.what;
    EXPECT_EQ(t.TargetIndex, -1) << c.what;
    if (t.HasTarget) {
      const TGridRect r = c.board.CellRect(t.Cell);
      EXPECT_EQ(t.Rect.Left, r.Left) << c.what;
      EXPECT_EQ(t.Rect.Top, r.Top) << c.what;
    }
  }
}

TEST(TableBoardDragTest, ResizePreviewsTheLargestFittingSpan) {
  // The pointer's cell sets the wished span: 319,200 lies in column 2, row 1, so a table at 0,0
  // asks for 3x2. If that overlaps a neighbour, a smaller size is taken, and width is kept before
  // height: with the cell below occupied the result is 3x1, not a single column. A pointer to the
  // left of the table still leaves one column.
  const struct {
    const char* what;
    std::vector<TTableGridPlacement> placements;
    int32_t x, y;
    std::string preview;
  } cases[] = {
      {"two right and one down, free", {At(0, 0, 0)}, 319, 200, "0/0/0 3x2"},
      {"two right taken", {At(0, 0, 0), At(1, 2, 0)}, 319, 200, "0/0/0 2x2"},
      {"the neighbour below taken: width first", {At(0, 0, 0), At(1, 0, 1)}, 319, 200, "0/0/0 3x1"},
      {"pointer in a gap: back to the start size", {At(0, 0, 0)}, 380, 200, "0/0/0 1x1"},
      {"left of the table", {At(0, 2, 1)}, 75, 200, "0/2/1 1x1"},
      {"to the last cell", {At(0, 3, 1)}, 600, 316, "0/3/1 2x2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellText(TTableBoardDrag::ResizePreview(Board(), c.placements, 0, c.x, c.y, 1, 1)), c.preview)
        << c.what;
  // A table whose every size is refused keeps the starting spans.
  TTableGridCell kept = TTableBoardDrag::ResizePreview(Board(), {At(0, 0, 0, 2, 1), At(1, 0, 0)}, 0, 319, 200, 2, 1);
  EXPECT_EQ(CellText(kept), "0/0/0 2x1");
}

// Builds on the data directory fixture, because the log is written under DataDir()/logs and Lines
// reads it back from there.
class TableMagnetLogTest : public DataDirTest {
 protected:
  // The log's lines without their time stamps.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const auto& line : SplitString(ReadFileBytes(TMagnetLog::FilePath()), '\n')) {
      if (line.empty()) continue;
      EXPECT_EQ(line.back(), '\r');
      EXPECT_EQ(line[2], ':');
      EXPECT_EQ(line[12], ' ');
      // The stamp takes 12 bytes and a space follows, so the text starts at 13; the length drops
      // those 13 and the closing carriage return, 14 in all.
      out.push_back(line.substr(13, line.size() - 14));
    }
    return out;
  }
};

TEST_F(TableMagnetLogTest, AMoveLogsShowChangedMovesAndCommitInOrder) {
  EXPECT_EQ(TMagnetLog::FilePath(), DataDir() + "/logs/Varnel-table-move-magnet.log");
  const auto board = Board();
  const std::vector<TTableGridPlacement> placements{At(0, 0, 0)};
  TTableMoveDrag drag;
  // The first two numbers are where the pointer holds the ghost, measured from its top left
  // corner; the others are its size, here one cell.
  drag.Show(10, 12, 110, 104);
  int32_t left = 0, top = 0;
  // Following the pointer freely, the ghost's corner would be at 319 - 10 = 309 and 200 - 12 =
  // 188. The snap moves it to the cell's corner at 264,148 instead, and the log records the 45 px
  // sideways pull as tlDist.
  drag.Move(board, placements, 0, 319, 200, left, top);
  EXPECT_EQ(left, 264);
  EXPECT_EQ(top, 148);
  drag.Move(board, placements, 0, 319, 200, left, top);  // unchanged: not logged again
  drag.Move(board, placements, 0, 380, 100, left, top);  // a gap: the ghost follows freely
  EXPECT_EQ(left, 370);
  EXPECT_EQ(top, 88);
  // The same snap is logged a second time because the gap came in between: a move is compared with
  // the one logged last, not with all earlier ones.
  drag.Move(board, placements, 0, 319, 200, left, top);
  // The release point is outside the board, so Commit falls back to the last cell the drag snapped
  // to rather than dropping the move.
  const TTableSnapTarget t = drag.Commit(board, placements, 0, 5, 5);
  EXPECT_TRUE(t.HasTarget);
  EXPECT_EQ(t.Kind, "fallback_last");
  EXPECT_EQ(CellText(t.Cell), "0/2/1 1x1");
  const std::vector<std::string> expected{
      "SHOW ghost=110x104 hot will follow mouse",
      "has=True snap=True kind=cell_direct hot=10,12 cur=319,200 freeTL=264,148 tlDist=45 tgt=-1 cell=0,2,1",
      "has=False snap=False kind=gap_or_outside hot=10,12 cur=380,100 freeTL=370,88 tlDist=-1 tgt=-1 cell=0,0,0",
      "has=True snap=True kind=cell_direct hot=10,12 cur=319,200 freeTL=264,148 tlDist=45 tgt=-1 cell=0,2,1",
      "COMMIT has=True kind=fallback_last cur=5,5 tgt=-1 cell=0,2,1",
  };
  EXPECT_EQ(Lines(), expected);
  // A release with no snap before it leaves the table where it is.
  TTableMoveDrag still;
  still.Show(0, 0, 110, 104);
  EXPECT_FALSE(still.Commit(board, placements, 0, 5, 5).HasTarget);
  // The log still holds the first drag's lines, so only the newest one is compared.
  EXPECT_EQ(Lines().back(), "COMMIT has=False kind=gap_or_outside cur=5,5 tgt=-1 cell=0,0,0");
}

TEST_F(TableMagnetLogTest, TheLogRestartsPastOneMebibyteAndNeverFollowsALink) {
  TMagnetLog::Write("first");
  // One byte over the limit is enough to make the next write start the file afresh, so neither
  // "first" nor the filler survives.
  WriteFileBytes(TMagnetLog::FilePath(), std::string(TMagnetLog::kMaxBytes + 1, 'x'));
  TMagnetLog::Write("after restart");
  EXPECT_EQ(Lines(), std::vector<std::string>{"after restart"});

  TTempDir elsewhere;
  const std::string victim = elsewhere.File("victim.txt");
  WriteFileBytes(victim, "keep");
  ::unlink(TMagnetLog::FilePath().c_str());
  // ASSERT matters here: if the link could not be made, the victim would stay unchanged whatever
  // Write did, and the check below would prove nothing.
  ASSERT_EQ(::symlink(victim.c_str(), TMagnetLog::FilePath().c_str()), 0);
  TMagnetLog::Write("through a link");  // silently refused
  EXPECT_EQ(ReadFileBytes(victim), "keep");
}

}  // namespace
}  // namespace varnel::test
