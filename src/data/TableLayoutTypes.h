#pragma once
// A floor layout and one table with the state of its active order, as the
// table board, the layout editor, the hub and the sales screen pass them
// around. The table-layout store fills them from the local database; a sub
// terminal fills TTableInfo from the main terminal's table list.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace varnel {

struct TTableLayoutInfo {
  std::string LayoutId;
  std::string Name;
  int32_t SortOrder = 0;
  int32_t GridColumns = 0;
  int32_t GridRows = 0;
};

struct TTableInfo {
  std::string TableId;
  std::string LayoutId;
  std::string LayoutName;
  std::string TableName;
  int32_t SortOrder = 0;
  double PosX = 0;
  double PosY = 0;
  double Width = 0;
  double Height = 0;
  int32_t GridPage = 0;
  int32_t GridCol = -1;  // -1: not placed on the grid
  int32_t GridRow = -1;
  int32_t GridColSpan = 1;
  int32_t GridRowSpan = 1;
  int32_t LayoutGridColumns = 0;
  int32_t LayoutGridRows = 0;
  bool HasActiveOrder = false;
  std::string TableOrderId;
  int64_t Revision = 0;
  int32_t GuestCount = 0;
  int64_t TotalAmount = 0;
  std::string StatusText;  // "active" with an order, "empty" without
  std::string OrderStartedAt;
  std::string ItemSummary;
  bool HasPrePayment = false;
  bool HasDutchPay = false;
  bool SubAccessBlocked = false;
  std::string SubAccessBlock;
  bool EditLockHeld = false;
  std::string EditLockOwnerTerminalId;
  std::string EditLockOwnerTerminalName;
};

// One line of a table split: how many of that table-order line move.
struct TSplitItemInput {
  std::string TableOrderItemId;
  int32_t Quantity = 0;
};

// One entry of the main terminal's table list. Missing members and members
// of another kind keep their defaults (not placed, one cell, no order); a
// number out of its range (a negative total or guest count, a grid value
// past 32 bits) or a text beyond its kind (an id that is no record id, a
// name or summary with a control character or an invisible mark, or longer
// than a card shows) refuses the entry: false with the reason, and an empty
// table.
bool TableInfoFromHubJson(const nlohmann::json& item, TTableInfo& table, std::string& error);

}  // namespace varnel
