/*
 * Checks and carries out changes to table groups and tables, then passes them to the layout
 * repository and marks the web-order snapshot dirty. A refused change throws through Fail with the
 * text to show. Grid changes read the group's tables, work out the shown cell of each through
 * TTableGridLayout, test the wanted cell against the others, and save the whole list through
 * SaveTablePlacements, which also renumbers the sort order. Changes made of several steps run
 * inside one DbWrite call and reuse the single-step methods. Name checks cover the tables of all
 * groups of the current store, not just the group being edited.
 */
#include "tables/TableManagementService.h"

#include <climits>
#include <map>
#include <stdexcept>

#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

// The noreturn mark lets value-returning functions such as GetLayoutGrid end in a Fail call
// without a return after it.
[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string OverlapMessage() {
  return UiText("그 자리에는 놓을 수 없습니다. 다른 테이블과 겹치거나 배열을 벗어납니다.",
                "The table cannot be placed there. It overlaps another table or is outside the grid.");
}

std::string SizeMessage() {
  return UiText("이 크기로는 놓을 수 없습니다. 옆 칸에 다른 테이블이 있거나 배열을 벗어납니다. 테이블을 옮긴 뒤 크기를 "
                "바꾸세요.",
                "The table does not fit at this size. A neighbouring cell is taken or the table would leave the "
                "grid. Move the table, then change its size.");
}

// The first %s takes the table name and the second the group name; TableNameRefusal passes them in
// that order, so both languages must keep it.
constexpr TUiTextPair kNameTakenPair{"\"%s\" 테이블이 이미 \"%s\" 그룹에 있습니다. 다른 이름을 입력해 주세요.",
                                     "A table named \"%s\" already exists in the group \"%s\". Enter another name."};
constexpr TUiTextPair kHasHistoryPair{
    "지난 주문 기록이 있는 테이블은 삭제할 수 없습니다. 판매 내역과 보고서가 그 기록을 씁니다. 테이블 이름을 바꿔 다시 "
    "쓸 수 있습니다.",
    "A table with past orders cannot be deleted: the sales history and the reports still use those orders. Rename "
    "the table to use it again."};

// Two names are one when their cards would show the same name in either
// language: "1" is shown as "테이블 1" and "Table 1".
bool SameTableName(const std::string& a, const std::string& b) {
  // A match under one of the two words is enough, so names that collide in a single language are
  // refused too.
  for (const char* word : {"테이블", "Table"})
    if (SameTextAscii(UiTextTableShownName(a, word), UiTextTableShownName(b, word))) return true;
  return false;
}

const char* const kLayoutToEditMissing = "수정할 테이블 그룹을 찾지 못했습니다.";
const char* const kSelectLayoutFirst = "테이블 그룹을 먼저 선택해 주세요.";
const char* const kTableToEditMissing = "수정할 테이블을 찾지 못했습니다.";

// Gives the position in this very vector, or -1 when the id is absent. The position goes stale
// once SaveTablePlacements has sorted the vector.
int32_t IndexOfTable(const std::vector<TTableInfo>& tables, const std::string& tableId) {
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].TableId == tableId) return static_cast<int32_t>(i);
  return -1;
}

std::vector<TTableGridPlacement> PlacementsOf(const TTableGridSize& grid, const std::vector<TTableInfo>& tables) {
  std::vector<TTableGridCell> cells;
  cells.reserve(tables.size());
  // One cell is pushed per table in list order, so a cell's index is also the index of its table.
  // ApplyPlacements and the exclusion index in MoveTable and ResizeTable depend on this.
  for (const auto& t : tables) cells.push_back(TableCellOf(t));
  std::vector<TTableGridPlacement> placements;
  // The grid functions take the last index, not the count, which is why callers pass size minus
  // one; an empty list gives -1.
  TTableGridLayout::BuildPlacements(grid, cells, static_cast<int32_t>(tables.size()) - 1, placements);
  return placements;
}

// Reading order: page, then row, then column. Row 0 column 5 comes before row 1 column 0 on the
// same page. Equal cells give false both ways, which the stable sort in SaveTablePlacements needs.
bool PlacementLess(const TTableInfo& a, const TTableInfo& b) {
  if (a.GridPage != b.GridPage) return a.GridPage < b.GridPage;
  if (a.GridRow != b.GridRow) return a.GridRow < b.GridRow;
  return a.GridCol < b.GridCol;
}

// The digits ending the name as a number, and the text before them.
bool SplitTrailingNumber(const std::string& name, std::string& prefix, int32_t& number) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  // No digit at the end means no number: "Bar" is refused, while "Bar 7" splits into "Bar " and 7.
  if (start == name.size()) return false;
  int64_t value = 0;
  for (size_t i = start; i < name.size(); ++i) {
    value = value * 10 + (name[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the digit run is.
    // 2147483647 is accepted and 2147483648 is not.
    if (value > INT32_MAX) return false;
  }
  // Leading zeros belong to the number and are lost: "A07" gives "A" and 7, so the name built
  // after it is "A8", not "A08".
  prefix = name.substr(0, start);
  number = static_cast<int32_t>(value);
  return true;
}

std::string FormatTableName(const std::string& prefix, int32_t n) {
  // A name made of digits only leaves a blank prefix, so after "12" the suggestion reads "테이블 13"
  // rather than a bare number.
  if (IsBlank(prefix)) return FormatSafe("테이블 %d", {n});
  return prefix + std::to_string(n);
}

}  // namespace

// Copies the stored values as they are. A negative column or row means the table has no stored
// cell, and callers test for that themselves.
TTableGridCell TableCellOf(const TTableInfo& table) {
  TTableGridCell cell;
  cell.Page = table.GridPage;
  cell.Col = table.GridCol;
  cell.Row = table.GridRow;
  cell.ColSpan = table.GridColSpan;
  cell.RowSpan = table.GridRowSpan;
  return cell;
}

TTableManagementService::TTableManagementService() : FRepository(TTableLayoutRepository::Create()) {}

TTableManagementService::TTableManagementService(std::shared_ptr<ITableLayoutRepository> repository)
    : FRepository(std::move(repository)) {}

void TTableManagementService::EnsureMainPos() {
  // Only the Sub role is refused; any other role passes.
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    Fail(UiText("테이블 관리는 메인 POS에서만 할 수 있습니다.", "Table management is available on the main POS only."));
}

void TTableManagementService::ApplyPlacements(const TTableGridSize& grid, std::vector<TTableInfo>& tables) {
  for (const auto& p : PlacementsOf(grid, tables)) {
    // The placement's index points back into the same vector, so the list must not be reordered
    // between building the placements and this copy. Spans are overwritten along with the
    // position.
    auto& t = tables[static_cast<size_t>(p.Index)];
    t.GridPage = p.Page;
    t.GridCol = p.Col;
    t.GridRow = p.Row;
    t.GridColSpan = p.ColSpan;
    t.GridRowSpan = p.RowSpan;
  }
}

std::vector<TTableLayoutInfo> TTableManagementService::ListLayouts() {
  return FRepository->ListLayouts(TStoreContextService::GetStoreId());
}

std::vector<TTableInfo> TTableManagementService::ListTables(const std::string& layoutId) {
  return FRepository->ListTables(layoutId);
}

int32_t TTableManagementService::GetNextLayoutSortOrder() {
  return FRepository->GetNextLayoutSortOrder(TStoreContextService::GetStoreId());
}

int32_t TTableManagementService::GetNextTableSortOrder(const std::string& layoutId) {
  return FRepository->GetNextTableSortOrder(layoutId);
}

// Searches the current store's groups, so an id outside that store fails like an unknown one. The
// size is normalized before use, and callers check cells against that result, not the raw stored
// columns and rows.
TTableGridSize TTableManagementService::GetLayoutGrid(const std::string& layoutId) {
  for (const auto& l : ListLayouts())
    if (l.LayoutId == layoutId) return TTableGridLayout::NormalizeGridSize(l.GridColumns, l.GridRows);
  Fail(kSelectLayoutFirst);
}

TTableLayoutInfo TTableManagementService::AddLayout(const std::string& name, int32_t sortOrder) {
  EnsureMainPos();
  if (IsBlank(name)) Fail(UiTextTableGroupNameRequired());
  // A sort order below 1 means the caller has no preference, and the repository supplies the next
  // one.
  if (sortOrder < 1) sortOrder = GetNextLayoutSortOrder();
  TTableLayoutInfo layout = FRepository->AddLayout(TStoreContextService::GetStoreId(), name, sortOrder);
  TWebOrderSnapshotDirty::MarkDirty();
  return layout;
}

void TTableManagementService::UpdateLayout(const TTableLayoutInfo& layout) {
  EnsureMainPos();
  if (IsBlank(layout.LayoutId)) Fail(kLayoutToEditMissing);
  if (IsBlank(layout.Name)) Fail(UiTextTableGroupNameRequired());
  FRepository->UpdateLayout(layout);
  TWebOrderSnapshotDirty::MarkDirty();
}

void TTableManagementService::SetLayoutGrid(const std::string& layoutId, int32_t columns, int32_t rows) {
  EnsureMainPos();
  if (IsBlank(layoutId)) Fail(kLayoutToEditMissing);
  // Values out of range are refused here instead of being adjusted, so the user learns the allowed
  // limits.
  if (columns < TTableGridLayout::kMinColumns || columns > TTableGridLayout::kMaxColumns ||
      rows < TTableGridLayout::kMinRows || rows > TTableGridLayout::kMaxRows)
    Fail(FormatSafe(UiText("테이블 화면 배열은 가로 %d~%d, 세로 %d~%d 범위에서 고르세요.",
                           "Choose a table screen grid of %d to %d columns and %d to %d rows."),
                    {TTableGridLayout::kMinColumns, TTableGridLayout::kMaxColumns, TTableGridLayout::kMinRows,
                     TTableGridLayout::kMaxRows}));
  const TTableGridSize grid{columns, rows};
  std::string misfits;
  for (const auto& t : FRepository->ListTables(layoutId)) {
    // Tables without a stored cell cannot block a smaller grid, as they have no fixed position to
    // lose.
    if (t.GridCol < 0 || t.GridRow < 0) continue;
    if (TTableGridLayout::IsCellValid(grid, TableCellOf(t))) continue;
    // All misfitting names are gathered before failing, so the user sees the full list in one
    // message.
    if (!misfits.empty()) misfits += ", ";
    misfits += t.TableName;
  }
  if (!misfits.empty())
    Fail(FormatSafe(UiText("이 배열에 들어가지 않는 테이블이 있습니다: %s. 테이블을 옮기거나 [자동 정렬]을 한 뒤 배열을 "
                           "줄이세요.",
                           "These tables do not fit in this grid: %s. Move them or use [Auto Arrange], then reduce "
                           "the grid."),
                    {misfits}));
  FRepository->UpdateLayoutGrid(layoutId, columns, rows);
  TWebOrderSnapshotDirty::MarkDirty();
}

TTableLayoutInfo TTableManagementService::SaveLayout(const TTableLayoutInfo& layout) {
  EnsureMainPos();
  TTableLayoutInfo saved;
  // The group's data and its grid are written in the same DbWrite. SetLayoutGrid can still refuse
  // the size after the group has been added or updated, and its exception then leaves through this
  // call.
  DbWrite([&] {
    if (!IsBlank(layout.LayoutId)) {
      UpdateLayout(layout);
      saved = layout;
    } else {
      saved = AddLayout(layout.Name, layout.SortOrder);
    }
    // Comes after the branch because a new group gets its id only from AddLayout.
    SetLayoutGrid(saved.LayoutId, layout.GridColumns, layout.GridRows);
    saved.GridColumns = layout.GridColumns;
    saved.GridRows = layout.GridRows;
  });
  return saved;
}

void TTableManagementService::SaveLayoutOrder(const std::vector<TTableLayoutInfo>& layouts) {
  EnsureMainPos();
  FRepository->UpdateLayoutSortOrders(layouts);
  TWebOrderSnapshotDirty::MarkDirty();
}

void TTableManagementService::DeleteLayout(const std::string& layoutId) {
  EnsureMainPos();
  if (IsBlank(layoutId)) Fail("삭제할 테이블 그룹을 찾지 못했습니다.");
  // Asked before the check for remaining tables, so a group with open orders gets the more
  // specific message.
  if (FRepository->LayoutHasActiveOrders(layoutId)) Fail("진행중 주문이 있는 테이블 그룹은 삭제할 수 없습니다.");
  if (FRepository->LayoutHasTables(layoutId))
    Fail("테이블이 남아 있는 그룹은 삭제할 수 없습니다. 먼저 테이블을 정리해 주세요.");
  FRepository->DeleteLayout(layoutId);
  TWebOrderSnapshotDirty::MarkDirty();
}

void TTableManagementService::SaveTablePlacements(const TTableGridSize& grid, std::vector<TTableInfo>& tables) {
  EnsureMainPos();
  // Every cell is checked against the grid and each pair of tables is compared once, before
  // anything is sorted or written. A single bad cell therefore refuses the whole save.
  for (size_t i = 0; i < tables.size(); ++i) {
    const TTableGridCell cell = TableCellOf(tables[i]);
    if (!TTableGridLayout::IsCellValid(grid, cell)) Fail(OverlapMessage());
    for (size_t j = 0; j < i; ++j)
      if (TTableGridLayout::CellsOverlap(cell, TableCellOf(tables[j]))) Fail(OverlapMessage());
  }
  // Stable insertion sort: equal cells keep their list order.
  for (size_t i = 1; i < tables.size(); ++i) {
    TTableInfo current = std::move(tables[i]);
    size_t j = i;
    // The strict comparison stops at an equal cell, so the current table stays behind it.
    while (j > 0 && PlacementLess(current, tables[j - 1])) {
      tables[j] = std::move(tables[j - 1]);
      --j;
    }
    tables[j] = std::move(current);
  }
  // Sort orders follow the sorted positions in steps of ten: three tables get 10, 20 and 30,
  // whatever they had before.
  for (size_t i = 0; i < tables.size(); ++i) tables[i].SortOrder = static_cast<int32_t>((i + 1) * 10);
  FRepository->SaveGridPlacements(tables);
  TWebOrderSnapshotDirty::MarkDirty();
}

// Failing here would leave the user without a hint, so the message names the thing that could not
// be found.
bool TTableManagementService::LayoutHasPlacedTables(const std::string& layoutId) {
  for (const auto& t : FRepository->ListTables(layoutId))
    if (t.GridCol >= 0 && t.GridRow >= 0) return true;
  return false;
}

void TTableManagementService::MoveTable(const std::string& layoutId, const std::string& tableId,
                                        const TTableGridCell& cell) {
  // This method has no main-terminal check of its own; SaveTablePlacements makes it before
  // anything is written.
  const TTableGridSize grid = GetLayoutGrid(layoutId);
  std::vector<TTableInfo> tables = FRepository->ListTables(layoutId);
  const int32_t index = IndexOfTable(tables, tableId);
  if (index < 0) Fail(kTableToEditMissing);
  // Gives the other tables the cells they are shown in, so that saving this move fixes the whole
  // group as the user sees it, including tables that had no stored cell.
  ApplyPlacements(grid, tables);
  auto& table = tables[static_cast<size_t>(index)];
  TTableGridCell target = cell;
  // The spans in the caller's cell are ignored: a move keeps the table's size, and ResizeTable is
  // the way to change it.
  target.ColSpan = table.GridColSpan;
  target.RowSpan = table.GridRowSpan;
  if (!TTableGridLayout::IsCellValid(grid, target)) Fail(OverlapMessage());
  const auto placements = PlacementsOf(grid, tables);
  // The table's own index is passed so that its present cell does not block the move, for instance
  // when a wide table shifts by one column.
  if (!TTableGridLayout::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, target, index))
    Fail(OverlapMessage());
  table.GridPage = target.Page;
  table.GridCol = target.Col;
  table.GridRow = target.Row;
  // Must stay the last step: it sorts the vector, after which index and the table reference may
  // denote another table.
  SaveTablePlacements(grid, tables);
}

void TTableManagementService::ResizeTable(const std::string& layoutId, const std::string& tableId, int32_t colSpan,
                                          int32_t rowSpan) {
  EnsureMainPos();
  const TTableGridSize grid = GetLayoutGrid(layoutId);
  std::vector<TTableInfo> tables = FRepository->ListTables(layoutId);
  const int32_t index = IndexOfTable(tables, tableId);
  if (index < 0) Fail(kTableToEditMissing);
  auto& stored = tables[static_cast<size_t>(index)];
  // An unchanged size writes nothing. SaveTable relies on this, so a mere rename does not turn
  // automatic positions into stored ones. The stored spans are compared before ApplyPlacements can
  // overwrite them.
  if (colSpan == stored.GridColSpan && rowSpan == stored.GridRowSpan) return;
  if (colSpan < 1 || colSpan > grid.Columns || rowSpan < 1 || rowSpan > grid.Rows) Fail(SizeMessage());
  bool anyPlaced = false;
  for (const auto& t : tables) anyPlaced = anyPlaced || (t.GridCol >= 0 && t.GridRow >= 0);
  // With no table placed, only the new size is saved and no cell is fixed, so the group stays on
  // automatic placement.
  if (!anyPlaced) {
    TTableInfo copy = stored;
    copy.GridColSpan = colSpan;
    copy.GridRowSpan = rowSpan;
    FRepository->SaveGridPlacements({copy});
    TWebOrderSnapshotDirty::MarkDirty();
    return;
  }
  ApplyPlacements(grid, tables);
  auto& table = tables[static_cast<size_t>(index)];
  TTableGridCell target = TableCellOf(table);
  target.ColSpan = colSpan;
  target.RowSpan = rowSpan;
  // Built while the table still has its old size; its own index is excluded below, so only the
  // other tables can stand in the way.
  const auto placements = PlacementsOf(grid, tables);
  if (!TTableGridLayout::IsCellValid(grid, target) ||
      !TTableGridLayout::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, target, index))
    Fail(SizeMessage());
  table.GridColSpan = colSpan;
  table.GridRowSpan = rowSpan;
  SaveTablePlacements(grid, tables);
}

TTableInfo TTableManagementService::AddTable(const std::string& layoutId, const std::string& name, int32_t colSpan,
                                             int32_t rowSpan, int32_t sortOrder) {
  EnsureMainPos();
  if (IsBlank(layoutId)) Fail(kSelectLayoutFirst);
  if (IsBlank(name)) Fail(UiTextTableNameRequired());
  EnsureNameFree(name, std::string());
  if (sortOrder < 1) sortOrder = GetNextTableSortOrder(layoutId);
  // Tells apart two cases that both leave the free cell empty: no search was made because nothing
  // in the group is placed, or a search found no room.
  bool looked = false;
  TTableGridCell free = TTableGridLayout::EmptyCell();
  if (LayoutHasPlacedTables(layoutId)) {
    const TTableGridSize grid = GetLayoutGrid(layoutId);
    const auto placements = PlacementsOf(grid, FRepository->ListTables(layoutId));
    // Searches with the full size, although the table is first moved and only then resized. A 2 by
    // 1 table needs a gap of two cells, or the later ResizeTable would refuse it.
    free = TTableGridLayout::FindFirstFreeCell(grid, placements, static_cast<int32_t>(placements.size()) - 1,
                                               colSpan, rowSpan);
    looked = true;
  }
  TTableInfo table;
  // The row must exist before MoveTable and ResizeTable run, since both read the group's tables
  // again and look the new one up by id.
  DbWrite([&] {
    table = FRepository->AddTable(layoutId, name, sortOrder);
    if (looked && free.Col >= 0) {
      MoveTable(layoutId, table.TableId, free);
      // MoveTable changes its own list and the store, not this copy, so the cell is repeated here
      // for the caller.
      table.GridPage = free.Page;
      table.GridCol = free.Col;
      table.GridRow = free.Row;
    }
    if (colSpan > 1 || rowSpan > 1) {
      if (looked && free.Col < 0) {
        // No page has room: keep the table off the grid with its size, as
        // the automatic placement would otherwise refuse the size.
        TTableInfo sized = table;
        sized.GridColSpan = colSpan;
        sized.GridRowSpan = rowSpan;
        FRepository->SaveGridPlacements({sized});
      } else {
        // Reached after a successful move, or when nothing in the group is placed. In the second
        // case ResizeTable saves the size alone.
        ResizeTable(layoutId, table.TableId, colSpan, rowSpan);
      }
      table.GridColSpan = colSpan;
      table.GridRowSpan = rowSpan;
    }
  });
  TWebOrderSnapshotDirty::MarkDirty();
  return table;
}

TTableInfo TTableManagementService::AddTableAtCell(const std::string& layoutId, const std::string& name,
                                                   int32_t colSpan, int32_t rowSpan, const TTableGridCell& cell,
                                                   int32_t sortOrder) {
  EnsureMainPos();
  const TTableGridSize grid = GetLayoutGrid(layoutId);
  TTableGridCell target = cell;
  target.ColSpan = colSpan;
  target.RowSpan = rowSpan;
  const auto placements = PlacementsOf(grid, FRepository->ListTables(layoutId));
  // The full size is tested before a row is added. The last argument is -1 because the new table
  // has no entry in the list to exclude.
  if (!TTableGridLayout::IsCellValid(grid, target) ||
      !TTableGridLayout::IsCellFree(placements, static_cast<int32_t>(placements.size()) - 1, target, -1))
    Fail(OverlapMessage());
  if (IsBlank(name)) Fail(UiTextTableNameRequired());
  EnsureNameFree(name, std::string());
  if (sortOrder < 1) sortOrder = GetNextTableSortOrder(layoutId);
  TTableInfo table;
  DbWrite([&] {
    table = FRepository->AddTable(layoutId, name, sortOrder);
    TTableGridCell single = cell;
    single.ColSpan = 1;
    single.RowSpan = 1;
    // Position first, size second, as MoveTable takes the spans from the stored table. Its save
    // also marks the snapshot dirty, so this method does not do so itself.
    MoveTable(layoutId, table.TableId, single);
    if (colSpan > 1 || rowSpan > 1) {
      ResizeTable(layoutId, table.TableId, colSpan, rowSpan);
      table.GridColSpan = colSpan;
      table.GridRowSpan = rowSpan;
    }
  });
  table.GridPage = cell.Page;
  table.GridCol = cell.Col;
  table.GridRow = cell.Row;
  return table;
}

void TTableManagementService::UpdateTable(const TTableInfo& table) {
  EnsureMainPos();
  if (IsBlank(table.TableId)) Fail(kTableToEditMissing);
  if (IsBlank(table.LayoutId)) Fail(kSelectLayoutFirst);
  if (IsBlank(table.TableName)) Fail(UiTextTableNameRequired());
  // The table's own id is excluded, otherwise saving it under its present name would be refused.
  EnsureNameFree(table.TableName, table.TableId);
  FRepository->UpdateTable(table);
  TWebOrderSnapshotDirty::MarkDirty();
}

void TTableManagementService::SaveTable(const TTableInfo& table) {
  EnsureMainPos();
  DbWrite([&] {
    // Text fields go first, then ResizeTable reads the group again and may refuse the size; both
    // run in one DbWrite.
    UpdateTable(table);
    ResizeTable(table.LayoutId, table.TableId, table.GridColSpan, table.GridRowSpan);
  });
}

void TTableManagementService::DeleteTable(const std::string& tableId) {
  EnsureMainPos();
  if (IsBlank(tableId)) Fail("삭제할 테이블을 찾지 못했습니다.");
  // Comes before the history check, which counts open orders as well and would otherwise hide this
  // message.
  if (FRepository->TableHasActiveOrder(tableId)) Fail("진행중 주문이 있는 테이블은 삭제할 수 없습니다.");
  // Deleting the row would take the table's past orders with it.
  if (FRepository->TableHasOrderHistory(tableId)) Fail(UiText(kHasHistoryPair));
  FRepository->DeleteTable(tableId);
  TWebOrderSnapshotDirty::MarkDirty();
}

void TTableManagementService::ClearLayoutPlacements(const std::string& layoutId) {
  EnsureMainPos();
  if (IsBlank(layoutId)) Fail(kSelectLayoutFirst);
  FRepository->ClearGridPlacements(layoutId);
  TWebOrderSnapshotDirty::MarkDirty();
}

// Continues the group's numbering with its most frequent prefix and its highest number over all
// prefixes. "A1", "A2" and "B7" give prefix "A" and highest 7, so the first candidate is "A8".
std::string TTableManagementService::SuggestTableName(const std::string& layoutId) {
  const std::vector<TTableInfo> tables = FRepository->ListTables(layoutId);
  int64_t highest = 0;
  bool anyNumber = false;
  std::map<std::string, int32_t> counts;
  std::string bestPrefix;
  int32_t bestCount = 0;
  for (const auto& t : tables) {
    std::string prefix;
    int32_t number = 0;
    if (!SplitTrailingNumber(TrimText(t.TableName), prefix, number)) continue;
    anyNumber = true;
    if (number > highest) highest = number;
    // The running count decides ties: for "A1" then "B2" both prefixes reach 1, the later "B"
    // wins, and the candidate is "B3".
    const int32_t count = ++counts[prefix];
    // A later table wins a tie, so >= over the running count.
    if (count >= bestCount) {
      bestCount = count;
      bestPrefix = prefix;
    }
  }
  // Without any numbered name the table count stands in: three such tables lead to "테이블 4", and an
  // empty group to "테이블 1".
  if (!anyNumber) {
    bestPrefix = "테이블 ";
    highest = static_cast<int64_t>(tables.size());
  }
  // At the top of the 32-bit range the numbering restarts at 1 instead of overflowing; the loop
  // below wraps the same way.
  int32_t n = highest >= INT32_MAX ? 1 : static_cast<int32_t>(highest + 1);
  std::string candidate = FormatTableName(bestPrefix, n);
  // Free in the whole store, not only in this layout.
  const std::vector<TNamedTable> store = StoreTables();
  // Uses the same comparison as TableNameRefusal, so a suggestion is judged as it will be when the
  // table is saved.
  auto taken = [&](const std::string& name) {
    for (const auto& t : store)
      if (SameTableName(t.TableName, name)) return true;
    return false;
  };
  // The search is limited to 1000 further numbers, and AddTable checks the chosen name again.
  for (int tries = 0; taken(candidate) && tries < 1000; ++tries) {
    n = n == INT32_MAX ? 1 : n + 1;
    candidate = FormatTableName(bestPrefix, n);
  }
  return candidate;
}

// Makes one ListTables call per group and reads afresh each time, so SuggestTableName fetches this
// list once and reuses it for all its tries.
std::vector<TTableManagementService::TNamedTable> TTableManagementService::StoreTables() {
  std::vector<TNamedTable> all;
  for (const auto& layout : ListLayouts())
    for (const auto& t : FRepository->ListTables(layout.LayoutId)) all.push_back({t.TableId, t.TableName, layout.Name});
  return all;
}

// Returns the text instead of throwing, so a caller can show it without attempting a save. The
// first matching table supplies the names in the message.
std::string TTableManagementService::TableNameRefusal(const std::string& name, const std::string& exceptTableId) {
  for (const auto& t : StoreTables())
    if (!SameTextAscii(t.TableId, exceptTableId) && SameTableName(t.TableName, name))
      return UiTextFormat(kNameTakenPair, {TrimText(t.TableName), t.LayoutName});
  return std::string();
}

// The throwing form for the write paths; AddTable and AddTableAtCell exclude no table, UpdateTable
// excludes the edited one.
void TTableManagementService::EnsureNameFree(const std::string& name, const std::string& exceptTableId) {
  const std::string refusal = TableNameRefusal(name, exceptTableId);
  if (!refusal.empty()) Fail(refusal);
}

}  // namespace varnel
