// The orders board's window-free rules as tables of cases: working or
// completed, the detail title in both languages, when Cancel applies, the
// completed list's height and how the bar's buttons fit its width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "tables/OrdersBoardModel.h"

namespace varnel::test {
namespace {

// Literal cases check the board's rules on rows and sizes without opening a window. Row builds the
// list items for the working, cancel and title tests; its defaults describe an unpaid takeout
// order from the "pos" channel outside a table session, so a case spells out only what differs.
// The height and bar-width tests work on plain integers and need no rows. Only the title test
// depends on the application language, so it saves and restores that setting itself.
TOrderListItem Row(const std::string& status, const std::string& type, bool tableSession = false, bool paid = false,
                   const std::string& tableName = "Takeout", const std::string& channel = "pos") {
  TOrderListItem r;
  r.OrderStatus = status;
  r.OrderType = type;
  r.IsTableSession = tableSession;
  r.IsPaid = paid;
  r.TableName = tableName;
  r.SalesChannel = channel;
  return r;
}

TEST(OrdersBoardModelTest, RowsAreWorkingUntilHandedOverAndCancellableBeforePickUp) {
  struct TCase {
    TOrderListItem Item;
    bool Working;
    bool Cancellable;
  };
  // In these cases a cancellable row is also a working one, but not the reverse. A delivery that
  // has been picked up is still working, yet too late to cancel. The last two rows have statuses
  // that would normally allow it, and lose Cancel solely because of the table session or the
  // payment.
  const TCase cases[] = {
      {Row("placed", "TAKEOUT"), true, true},
      {Row("CONFIRMED", "TAKEOUT"), true, true},
      {Row("COOKING", "TABLE"), true, true},
      {Row("READY", "DELIVERY"), true, true},
      {Row("DISPATCHED", "DELIVERY"), true, true},
      {Row("PICKED_UP", "delivery"), true, false},
      {Row("PICKED_UP", "TAKEOUT"), false, false},
      {Row("SERVED", "TABLE"), false, false},
      {Row("DELIVERED", "DELIVERY"), false, false},
      {Row("COMPLETED", "TAKEOUT"), false, false},
      {Row("CANCELLED", "TAKEOUT"), false, false},
      {Row("", "TABLE"), false, false},
      {Row("REFUNDED", "TAKEOUT"), false, false},
      {Row("PENDING", "TABLE", true), true, false},         // a table session
      {Row("READY", "TAKEOUT", false, true), true, false},  // paid
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsWorkingBoardRow(c.Item), c.Working) << c.Item.OrderStatus << " " << c.Item.OrderType;
    EXPECT_EQ(IsCancellableBoardRow(c.Item), c.Cancellable) << c.Item.OrderStatus << " " << c.Item.OrderType;
  }
}

TEST(OrdersBoardModelTest, TheDetailTitleNamesTheTableOnce) {
  // The language is shared with later tests. The loop uses EXPECT, which carries on after a
  // failure, so the restore at the end is reached; an ASSERT here would return before it.
  const TAppLang saved = GetAppLang();
  struct TCase {
    TOrderListItem Item;
    const char* Ko;
    const char* En;
  };
  // A table session or the table_order channel puts the word for table before the trimmed name,
  // while pos_table does not. A name that already begins with that word in either language is left
  // alone, so 테이블 3 stays Korean in English. With the placeholder name Takeout, the order type
  // decides the title: store becomes a counter sale and delivery becomes Delivery. A real name
  // such as 배민 wins over the type, and a blank one gives an empty title.
  const TCase cases[] = {
      {Row("PENDING", "TABLE", true, false, "5"), "테이블 5", "Table 5"},
      {Row("PENDING", "TABLE", false, false, " 7 ", "table_order"), "테이블 7", "Table 7"},
      {Row("PENDING", "TABLE", true, false, "Table 9"), "Table 9", "Table 9"},
      {Row("PENDING", "TABLE", true, false, "테이블 3"), "테이블 3", "테이블 3"},
      {Row("PENDING", "TABLE", true, false, "table"), "테이블", "Table"},
      {Row("PENDING", "TAKEOUT", false, false, "Takeout"), "포장", "Takeout"},
      {Row("PENDING", "store", false, false, "Takeout"), "매장 (카운터)", "Counter Sale"},
      {Row("PENDING", "delivery", false, false, "Takeout", "online"), "배달", "Delivery"},
      {Row("PENDING", "DELIVERY", false, false, "배민"), "배민", "배민"},
      {Row("PENDING", "TABLE", false, false, "5", "pos_table"), "5", "5"},
      {Row("PENDING", "TABLE", true, false, "  "), "", ""},
  };
  for (const TCase& c : cases) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(BoardDetailTitle(c.Item), c.Ko) << c.Item.TableName;
    SetAppLang(TAppLang::English);
    EXPECT_EQ(BoardDetailTitle(c.Item), c.En) << c.Item.TableName;
  }
  SetAppLang(saved);
}

TEST(OrdersBoardModelTest, TheCompletedListIsSizedForThreeToSixRowsWithinItsCap) {
  struct TCase {
    int Count;
    int Column;
    int Height;
  };
  // One to three orders share a height of 258, and a fourth adds 82 to reach 340. Seven orders
  // stop at 420. The column limits the height too: 600 gives 270 and 400 gives 180, both 45
  // percent. At 100 that share would be 45, so the minimum of 94, also used for an empty list,
  // applies. A column of 0 sets no limit.
  const TCase cases[] = {
      {0, 800, 94},   {1, 800, 258}, {2, 800, 258}, {3, 800, 258}, {4, 2000, 340},
      {7, 2000, 420}, {7, 0, 420},   {7, 600, 270}, {7, 100, 94},  {2, 400, 180},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CompletedListHeight(c.Count, c.Column), c.Height) << c.Count << " in " << c.Column;
}

TEST(OrdersBoardModelTest, TheBarFitsItsRowIntoTheWidth) {
  struct TCase {
    std::vector<int> Preferred;
    int Available;
    std::vector<int> Fitted;
    bool EndsAtTheRoom;
  };
  // Two gaps of 12 leave 276 of the 300. For 150, 100 and 110 (sum 360), 150 * 276 / 360 = 115 and
  // 100 * 276 / 360 = 76 rounded down; the last button takes 276 - 115 - 76 = 85, so rounding
  // loses no pixels. With 200, 80, 80 the minimum wins over the width: 153 + 72 + 72 = 297. A
  // single button has no gaps and fills all 300.
  const TCase cases[] = {
      // 300 px: 276 after the gaps; wider preferred widths shrink in proportion.
      {{120, 120, 120}, 300, {92, 92, 92}, true},
      {{150, 100, 110}, 300, {115, 76, 85}, true},
      // None below 72; the last takes what remains, at least 72.
      {{200, 80, 80}, 300, {153, 72, 72}, false},
      // Narrower ones widen to end exactly at 276.
      {{80, 90, 72}, 300, {91, 102, 83}, true},
      // 150 px: 126 after the gaps is less than three times 72: kept.
      {{80, 90, 72}, 150, {80, 90, 72}, false},
      {{100}, 300, {300}, false},
      {{}, 300, {}, false},
  };
  for (const TCase& c : cases) {
    const std::vector<int> fitted = FitBarWidths(c.Preferred, c.Available);
    EXPECT_EQ(fitted, c.Fitted) << c.Available;
    // The flag is set only on cases with three buttons in 300 px, which is what the three indexes
    // and the fixed 276 rely on.
    if (c.EndsAtTheRoom) EXPECT_EQ(fitted[0] + fitted[1] + fitted[2], 276);
  }
}

}  // namespace
}  // namespace varnel::test
