#pragma once
// The only writer of table groups and tables for the layout editor: every
// change is checked (main terminal, names unique in the store, grid,
// overlaps, active orders and past orders of a table to delete) before it
// reaches the layout store; after a move or resize the tables' order
// follows the grid's reading order, and the web-order snapshot is
// marked dirty after each write. Failures are std::runtime_error carrying
// the message to show.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/TableLayoutTypes.h"
#include "tables/TableGridLayoutService.h"

namespace varnel {

class ITableLayoutRepository;

class TTableManagementService {
 public:
  TTableManagementService();
  explicit TTableManagementService(std::shared_ptr<ITableLayoutRepository> repository);

  std::vector<TTableLayoutInfo> ListLayouts();
  std::vector<TTableInfo> ListTables(const std::string& layoutId);
  int32_t GetNextLayoutSortOrder();
  int32_t GetNextTableSortOrder(const std::string& layoutId);
  // A name in the layout's numbering that no table of the store has yet.
  std::string SuggestTableName(const std::string& layoutId);
  // Why a table may not take this name: another table of the store has it
  // (trimmed, ASCII letters in either case); empty when it may.
  std::string TableNameRefusal(const std::string& name, const std::string& exceptTableId);
  TTableGridSize GetLayoutGrid(const std::string& layoutId);

  TTableLayoutInfo AddLayout(const std::string& name, int32_t sortOrder);
  void UpdateLayout(const TTableLayoutInfo& layout);
  void SetLayoutGrid(const std::string& layoutId, int32_t columns, int32_t rows);
  TTableLayoutInfo SaveLayout(const TTableLayoutInfo& layout);
  void SaveLayoutOrder(const std::vector<TTableLayoutInfo>& layouts);
  void DeleteLayout(const std::string& layoutId);

  TTableInfo AddTable(const std::string& layoutId, const std::string& name, int32_t colSpan, int32_t rowSpan,
                      int32_t sortOrder);
  TTableInfo AddTableAtCell(const std::string& layoutId, const std::string& name, int32_t colSpan, int32_t rowSpan,
                            const TTableGridCell& cell, int32_t sortOrder);
  void UpdateTable(const TTableInfo& table);
  void SaveTable(const TTableInfo& table);
  void DeleteTable(const std::string& tableId);
  void MoveTable(const std::string& layoutId, const std::string& tableId, const TTableGridCell& cell);
  void ResizeTable(const std::string& layoutId, const std::string& tableId, int32_t colSpan, int32_t rowSpan);
  void ClearLayoutPlacements(const std::string& layoutId);

  // Raises the main-terminal message on a sub terminal.
  static void EnsureMainPos();
  // Each table's shown cell copied into it (stored cells first, the rest filled in).
  static void ApplyPlacements(const TTableGridSize& grid, std::vector<TTableInfo>& tables);

 private:
  void SaveTablePlacements(const TTableGridSize& grid, std::vector<TTableInfo>& tables);
  bool LayoutHasPlacedTables(const std::string& layoutId);
  void EnsureNameFree(const std::string& name, const std::string& exceptTableId);
  // Every table of the store with the name of its layout.
  struct TNamedTable {
    std::string TableId;
    std::string TableName;
    std::string LayoutName;
  };
  std::vector<TNamedTable> StoreTables();

  std::shared_ptr<ITableLayoutRepository> FRepository;
};

// The cell a table occupies (page, column, row, spans).
TTableGridCell TableCellOf(const TTableInfo& table);

}  // namespace varnel
