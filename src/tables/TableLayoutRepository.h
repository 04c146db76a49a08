#pragma once
// The table layout store: dining-room layouts and their tables, and the one
// place that creates the local tables of the table-order model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/TableLayoutTypes.h"

namespace varnel {

class ITableLayoutRepository {
 public:
  virtual ~ITableLayoutRepository() = default;
  // Creates the five tables and their indexes when missing, then adds missing
  // columns. Runs in the caller's transaction.
  virtual void EnsureSchema() = 0;
  // The hall "local-layout-hall" with four tables, when the store has no layout yet.
  virtual void SeedDefaultHall(const std::string& storeProfileId) = 0;
  virtual std::vector<TTableLayoutInfo> ListLayouts(const std::string& storeProfileId) = 0;
  // Every table of the layout with its current active order, in one query.
  virtual std::vector<TTableInfo> ListTables(const std::string& layoutId) = 0;
  virtual int32_t GetNextLayoutSortOrder(const std::string& storeProfileId) = 0;
  virtual int32_t GetNextTableSortOrder(const std::string& layoutId) = 0;
  virtual TTableLayoutInfo AddLayout(const std::string& storeProfileId, const std::string& name,
                                     int32_t sortOrder) = 0;
  virtual void UpdateLayout(const TTableLayoutInfo& layout) = 0;
  virtual void UpdateLayoutGrid(const std::string& layoutId, int32_t gridColumns, int32_t gridRows) = 0;
  virtual void DeleteLayout(const std::string& layoutId) = 0;
  virtual TTableInfo AddTable(const std::string& layoutId, const std::string& name, int32_t sortOrder) = 0;
  virtual void UpdateTable(const TTableInfo& table) = 0;
  virtual void DeleteTable(const std::string& tableId) = 0;
  virtual bool LayoutHasTables(const std::string& layoutId) = 0;
  virtual bool LayoutHasActiveOrders(const std::string& layoutId) = 0;
  virtual bool TableHasActiveOrder(const std::string& tableId) = 0;
  // The table has any table order, open or past: the orders board, the sales
  // history and the table settlements read them.
  virtual bool TableHasOrderHistory(const std::string& tableId) = 0;
  virtual int32_t CountOccupiedTables(const std::string& storeProfileId) = 0;
  virtual void UpdateLayoutSortOrders(const std::vector<TTableLayoutInfo>& layouts) = 0;
  virtual void SaveGridPlacements(const std::vector<TTableInfo>& tables) = 0;
  virtual void ClearGridPlacements(const std::string& layoutId) = 0;
};

class TTableLayoutRepository : public ITableLayoutRepository {
 public:
  static std::shared_ptr<ITableLayoutRepository> Create();

  void EnsureSchema() override;
  void SeedDefaultHall(const std::string& storeProfileId) override;
  std::vector<TTableLayoutInfo> ListLayouts(const std::string& storeProfileId) override;
  std::vector<TTableInfo> ListTables(const std::string& layoutId) override;
  int32_t GetNextLayoutSortOrder(const std::string& storeProfileId) override;
  int32_t GetNextTableSortOrder(const std::string& layoutId) override;
  TTableLayoutInfo AddLayout(const std::string& storeProfileId, const std::string& name, int32_t sortOrder) override;
  void UpdateLayout(const TTableLayoutInfo& layout) override;
  void UpdateLayoutGrid(const std::string& layoutId, int32_t gridColumns, int32_t gridRows) override;
  void DeleteLayout(const std::string& layoutId) override;
  TTableInfo AddTable(const std::string& layoutId, const std::string& name, int32_t sortOrder) override;
  void UpdateTable(const TTableInfo& table) override;
  void DeleteTable(const std::string& tableId) override;
  bool LayoutHasTables(const std::string& layoutId) override;
  bool LayoutHasActiveOrders(const std::string& layoutId) override;
  bool TableHasActiveOrder(const std::string& tableId) override;
  bool TableHasOrderHistory(const std::string& tableId) override;
  int32_t CountOccupiedTables(const std::string& storeProfileId) override;
  void UpdateLayoutSortOrders(const std::vector<TTableLayoutInfo>& layouts) override;
  void SaveGridPlacements(const std::vector<TTableInfo>& tables) override;
  void ClearGridPlacements(const std::string& layoutId) override;
};

}  // namespace varnel
