/*
 * Derives the orders board's titles, row rules and sizes from a row's fields and a few fixed
 * limits. Status questions go through OrderStatusLabels, so the board reads a status the same way
 * its labels do. No function keeps state, so they can be called in any order.
 */
#include "tables/OrdersBoardModel.h"

#include <algorithm>
#include <cstdint>

#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/OrderTypeNames.h"
#include "i18n/UiText.h"
#include "tables/OrderStatusLabels.h"

namespace varnel {
namespace {

constexpr int kCompletedCapRows = 6;
constexpr int kCompletedMinRows = 3;
constexpr int kCompletedEmptyHeight = 94;
constexpr int kCompletedMaxHeight = 420;

}  // namespace

bool IsWorkingBoardRow(const TOrderListItem& row) { return IsWorkingOrderStatus(row.OrderStatus, row.OrderType); }

std::string BoardDetailTitle(const TOrderListItem& row) {
  const std::string t = TrimText(row.TableName);
  // An order taken away from the tables carries the word "Takeout" in place
  // of a table: its type names it (a counter sale is not a takeaway).
  if (!row.IsTableSession && SameTextAscii(t, "Takeout")) return OrderTypeName(row.OrderType);
  // The trimmed name goes in so that title == t can tell an unchanged name, the only kind that
  // UiTextTableShownName then reshapes.
  std::string title = TableNameText(t);
  if (!t.empty() && title == t && (row.IsTableSession || SameTextAscii(row.SalesChannel, "table_order")))
    title = UiTextTableShownName(t);
  return title;
}

// Leaves out PICKED_UP, which IsWorkingOrderStatus counts for a delivery: such an order stays in
// the working list but cannot be cancelled.
bool IsCancellableBoardRow(const TOrderListItem& row) {
  if (row.IsTableSession || row.IsPaid) return false;
  const std::string code = NormalizeOrderStatus(row.OrderStatus);
  return code == "PENDING" || code == "CONFIRMED" || code == "COOKING" || code == "READY" || code == "DISPATCHED";
}

int CompletedListHeight(int count, int columnHeight) {
  if (count <= 0) return kCompletedEmptyHeight;
  const int n = std::min(count, kCompletedCapRows);
  int cap = kCompletedMaxHeight;
  // Four rows want 4 * 82 + 12 = 340: a column of 600 caps that at 270, while one of 800 allows
  // 360 and leaves 340.
  if (columnHeight > 0) cap = std::clamp(columnHeight * 45 / 100, kCompletedEmptyHeight, kCompletedMaxHeight);
  return std::min(std::max(n, kCompletedMinRows) * kBoardItemHeight + 12, cap);
}

std::vector<int> FitBarWidths(const std::vector<int>& preferred, int available) {
  std::vector<int> widths = preferred;
  const int n = static_cast<int>(widths.size());
  if (n == 0) return widths;
  const int room = available - kBoardBarGap * (n - 1);
  int64_t sum = 0;
  for (int w : widths) sum += w;
  if (sum <= 0) return widths;
  if (room >= sum) {
    // The surplus shared in proportion; the last ends the row at the room.
    const int64_t surplus = room - sum;
    int used = 0;
    for (int i = 0; i + 1 < n; ++i) {
      widths[i] += static_cast<int>(surplus * preferred[i] / sum);
      used += widths[i];
    }
    // Takes up what the divisions rounded off. Preferred {100, 200} in 372 has a room of 360, so
    // the surplus of 60 gives 120 and 240.
    widths[n - 1] = room - used;
    return widths;
  }
  // Too narrow for the minimum widths: the preferred ones come back unchanged and run past the
  // available width.
  if (room < kBoardBarMinButton * n) return widths;
  int used = 0;
  for (int i = 0; i + 1 < n; ++i) {
    // {80, 320} in a room of 320 gives 64, raised to 72, and leaves 248 for the last.
    widths[i] = std::max(kBoardBarMinButton, static_cast<int>(int64_t{room} * preferred[i] / sum));
    used += widths[i];
  }
  widths[n - 1] = std::max(kBoardBarMinButton, room - used);
  return widths;
}

}  // namespace varnel
