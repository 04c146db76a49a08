#pragma once
// The orders board's rules that need no window: which list a row belongs
// to, the detail title, whether Cancel applies, how tall the completed list
// is, and how the action bar's row of buttons fits its width.
#include <string>
#include <vector>

#include "data/OrderBoardTypes.h"

namespace varnel {

constexpr int kBoardItemHeight = 82;
constexpr int kBoardBarGap = 12;
constexpr int kBoardBarMinButton = 72;

// Still in the kitchen or on its way: the working list.
bool IsWorkingBoardRow(const TOrderListItem& row);
// The table name as shown; "Table n" for a table session or a table order.
std::string BoardDetailTitle(const TOrderListItem& row);
// Cancel applies to an order not paid, not a table session, still working
// before pick-up.
bool IsCancellableBoardRow(const TOrderListItem& row);
// Three to six rows of 82 plus 12, within 420 or 45 % of the column; 94 empty.
int CompletedListHeight(int count, int columnHeight);
// The preferred widths fitted into the available width with 12 between.
std::vector<int> FitBarWidths(const std::vector<int>& preferred, int available);

}  // namespace varnel
