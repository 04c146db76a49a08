// The sales history screen as a window on a real X server without a window
// manager, captured from the screen itself.
#include <gtest/gtest.h>

#include <QDate>
#include <QFontMetrics>
#include <QScrollBar>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistory.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "support/SalesHistorySeed.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Fixture for tests that judge the screen by the pixels on the display. The captures start at the
// display's corner (0, 0), so a point from mapToGlobal is also the pixel to read in the image. A
// capture that started elsewhere would need its offset taken off every point.
class SalesHistoryRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no pixel is judged where
    // there is no real X server.
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    FreeUiAssets();
    // The tests switch the language to English for the texts they compare. It is set back here so
    // that the next test does not inherit it.
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  // The screen on the whole 1280 × 800 display with today's list, settled.
  static void ShowToday(TfrmSalesHistory& screen) {
    // The window has to cover exactly the area the tests capture, or points near its edges would
    // fall outside the image.
    screen.setGeometry(0, 0, 1280, 800);
    screen.show();
    EXPECT_TRUE(test::WaitUntilShown(&screen));
    screen.ReloadSales();
    // Settling comes last, after the reload, so that a capture taken by the caller shows the
    // loaded list.
    test::SettleScreen();
  }
  // The screen as a window of the size, its list of the custom range applied.
  static std::unique_ptr<TfrmSalesHistory> Shown(QSize size, const std::string& start, const std::string& end) {
    // The caller owns the screen and must keep it alive while it uses the grid or any other widget
    // of it.
    auto screen = std::make_unique<TfrmSalesHistory>(nullptr);
    screen->setGeometry(0, 0, size.width(), size.height());
    screen->show();
    EXPECT_TRUE(test::WaitUntilShown(screen.get()));
    // Custom is pressed first, then both dates are set, and only then is Apply pressed, so the
    // list is asked for with the full range.
    screen->btnCustomClick();
    // The bounds are business date keys such as "20250602". Text in any other form gives an
    // invalid QDate.
    screen->edtStartDate->setDate(QDate::fromString(QString::fromStdString(start), "yyyyMMdd"));
    screen->edtEndDate->setDate(QDate::fromString(QString::fromStdString(end), "yyyyMMdd"));
    screen->btnApplyClick();
    test::SettleScreen();
    return screen;
  }
};

TEST_F(SalesHistoryRealScreenTest, TheGridAndTheSelectedSalesDetailFillTheWindow) {
  SetAppLang(TAppLang::English);
  const std::string today = TStoreContextService::GetBusinessDate();
  // Turns the key into a timestamp: "20250602" becomes "2025-06-02T09:30:00". Taking the day from
  // the business date keeps the sale in today's list whenever the test runs.
  const std::string stamp = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2) + "T09:30:00";
  ExecSql(
      "INSERT INTO orders (order_id, store_profile_id, display_order_no, order_type, order_status, "
      "payment_status, payment_method, total_amount, business_date, placed_at) VALUES ('a', '" +
      TStoreContextService::GetStoreId() + "', 'A-001', 'TAKEOUT', 'COMPLETED', 'paid', 'cash', 12000, '" + today +
      "', '" + stamp + "')");
  ExecSql(
      "INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, base_price_snapshot, "
      "line_total_amount, created_at, updated_at) VALUES ('ai', 'a', 'm', 'Latte', 3, 4000, 12000, 'x', 'x')");
  TfrmSalesHistory screen(nullptr);
  ShowToday(screen);
  const QImage shot = test::SaveScreenCapture("real-sales-history", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(screen.Rows().size(), 1u);
  // The test selects nothing itself, so this title also shows that the screen selects the first
  // sale after loading.
  EXPECT_EQ(screen.lblDetailTitle->text().toStdString(), "#A-001");

  // Eight pixels in from the lower left corner lies in the page's margin, where only its
  // background is drawn.
  const QPoint page = screen.mapToGlobal(QPoint(8, screen.height() - 8));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5)))
      << test::ColorText(shot.pixelColor(page));
  // The selected row is tinted with its blue bar on the left.
  const QRect row = screen.grdSales->visualRect(screen.grdSales->model()->index(1, 0));
  // Row 0 of the grid's model is the header, so the first sale is row 1. The point is 20 pixels
  // in, clear of the blue bar, and 4 below the row's top, above its text.
  const QPoint tint = screen.grdSales->viewport()->mapToGlobal(QPoint(row.left() + 20, row.top() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tint), QColor(0xEF, 0xF6, 0xFF)))
      << test::ColorText(shot.pixelColor(tint));
  // One pixel in from the row's left edge falls on the narrow bar, which the tint check above
  // stays clear of.
  const QPoint bar = screen.grdSales->viewport()->mapToGlobal(QPoint(row.left() + 1, row.center().y()));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(bar), QColor(0x3B, 0x82, 0xF6), 8))
      << test::ColorText(shot.pixelColor(bar));
  // A paid order's refund button is red, the reprint button white.
  const QPoint refund = screen.btnRefund->mapToGlobal(QPoint(10, screen.btnRefund->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(refund), QColor(0xEF, 0x44, 0x44), 8))
      << test::ColorText(shot.pixelColor(refund));
  // Both buttons are read 10 pixels in from the left at half height, which hits the fill beside
  // the caption and not a letter.
  const QPoint reprint = screen.btnReprint->mapToGlobal(QPoint(10, screen.btnReprint->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(reprint), Qt::white)) << test::ColorText(shot.pixelColor(reprint));
}

// A refunded balance whose table order stayed closed, beside a sale of the
// largest amount: the balance's amber "Unpaid" pill and the red amount its
// order still owes, and the largest amount with its first digits in the
// grid and in the detail.
TEST_F(SalesHistoryRealScreenTest, AnOwingTableOrderAndTheLargestAmountShowOnTheScreen) {
  SetAppLang(TAppLang::English);
  const std::string today = TStoreContextService::GetBusinessDate();
  const std::string day = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  const std::string store = TStoreContextService::GetStoreId();
  // The table layout schema has to exist before the inserts below, which then go from parent to
  // child: store, layout, table, table order.
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  // OR IGNORE lets the insert pass when the store's profile is already there.
  ExecSql("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('" + store +
          "', 'x', 'x')");
  ExecSql("INSERT INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES ('hall', '" +
          store + "', 'Hall', 'x', 'x')");
  ExecSql("INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) VALUES ('t-3', 'hall', "
          "'3', 'x', 'x')");
  ExecSql("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, guest_count, status, total_amount, "
          "created_at, updated_at) VALUES ('to-1', 't-3', '" + store + "', 2, 'closed', 12000, 'x', 'x')");
  // Adds one sale of today. An empty parent is written as NULL and not as an empty string, so a
  // counter sale belongs to no table order.
  auto order = [&](const std::string& id, const std::string& status, const std::string& payment, int64_t total,
                   const std::string& at, const std::string& parent) {
    ExecSql("INSERT INTO orders (order_id, store_profile_id, display_order_no, order_type, order_status, "
            "payment_status, payment_method, total_amount, business_date, placed_at, parent_table_order_id) VALUES ('" +
            id + "', '" + store + "', 'A-" + id + "', 'TABLE', '" + status + "', '" + payment + "', 'cash', " +
            std::to_string(total) + ", '" + today + "', '" + day + "T" + at + "', " +
            (parent.empty() ? std::string("NULL") : "'" + parent + "'") + ")");
  };
  // The list runs from the newest sale to the oldest, so the times fix the grid's rows: "bal" of
  // 10:00 is row 1, "pre" of 09:00 row 2 and "gold" of 08:00 row 3.
  order("pre", "COMPLETED", "paid", 5000, "09:00:00", "to-1");
  ExecSql("UPDATE orders SET table_id_snapshot = 't-3', table_name_snapshot = '3' WHERE order_id = 'pre'");
  order("bal", "REFUNDED", "refunded", 7000, "10:00:00", "to-1");
  order("gold", "COMPLETED", "paid", kMaxAmountMinor, "08:00:00", "");
  ExecSql("INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, "
          "refund_status, created_at) VALUES ('s-pre', 'to-1', 'pre', 'pre_payment', 'none', 'x')");
  // The balance's refund is completed and reopening was refused, while the table order above
  // remains 'closed'. Of its 12,000 only the 5,000 paid beforehand is still held, which leaves the
  // 7,000 expected as owed below.
  ExecSql("INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, "
          "refund_status, refunded_at, reopen_refused_at, created_at) VALUES ('s-bal', 'to-1', 'bal', 'balance_pay', "
          "'completed', 'x', 'x', 'x')");
  TfrmSalesHistory screen(nullptr);
  ShowToday(screen);
  ASSERT_EQ(screen.Rows().size(), 3u);
  ASSERT_EQ(screen.Rows()[0].OrderId, "bal");
  ASSERT_EQ(screen.Rows()[0].OwedAmount, 7000);
  const QImage shot = test::SaveScreenCapture("real-sales-history-owing", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(shot.isNull());
  const QRect status = screen.grdSales->visualRect(screen.grdSales->model()->index(1, 4));
  // Nine pixels above the middle of the status cell is still inside the pill but above its
  // letters, so the fill is read and not the text.
  const QPoint pill = screen.grdSales->viewport()->mapToGlobal(QPoint(status.center().x(), status.center().y() - 9));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(pill), QColor(0xFE, 0xF3, 0xC7), 6)) << test::ColorText(shot.pixelColor(pill));
  ASSERT_TRUE(screen.lblOwedValue->isVisible());
  // Where the strokes of the digits fall depends on the font, so red pixels are counted over the
  // whole label instead of reading a single point.
  EXPECT_GT(test::CountNear(shot, test::OnScreen(screen.lblOwedValue), QColor(0xEF, 0x44, 0x44), 1, 40), 0)
      << "the amount owed is not drawn in red";
  // Row 3 is "gold" and column 3 the amount. The cell is narrowed by 8 pixels on each side, so
  // digits cut off at the column's left edge would have ink outside the area where it must start.
  const QRect amount = screen.grdSales->visualRect(screen.grdSales->model()->index(3, 3)).adjusted(8, 0, -8, 0);
  test::ExpectInkStartsInside(shot, QRect(screen.grdSales->viewport()->mapToGlobal(amount.topLeft()), amount.size()),
                              "the largest amount in the grid");

  // The part's table as its card names it: "3" is "Table 3".
  int pre = 0;
  // Looks the sale up by its id and adds 1 for the header row. Zero is the header and can't be a
  // sale, so it serves as "not found" for the check after the loop.
  for (size_t i = 0; i < screen.Rows().size(); ++i)
    if (screen.Rows()[i].OrderId == "pre") pre = static_cast<int>(i) + 1;
  ASSERT_GT(pre, 0);
  screen.grdSalesSelectCell(pre);
  test::SettleScreen();
  EXPECT_EQ(FromQ(screen.lblChannelInfo->text()), "Order type: Table (Table 3)");
  const QImage part = test::SaveScreenCapture("real-sales-history-table-part", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(part.isNull());
  test::ExpectInk(part, test::OnScreen(screen.lblChannelInfo), "the order type and its table");

  // Grid row 3 is "gold", the oldest of the three sales, whose total now fills the detail.
  screen.grdSalesSelectCell(3);
  test::SettleScreen();
  const QImage detail = test::SaveScreenCapture("real-sales-history-largest-amount", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(detail.isNull());
  test::ExpectInkStartsInside(detail, test::OnScreen(screen.lblTotalValue), "the largest total in the detail");
}

TEST_F(SalesHistoryRealScreenTest, TheGridOf2000SalesKeepsItsStatusPillsBesideTheScrollBar) {
  SetAppLang(TAppLang::English);
  const std::string today = TStoreContextService::GetBusinessDate();
  test::TSalesHistorySeed seed;
  seed.StoreId = TStoreContextService::GetStoreId();
  seed.NewestBusinessDate = today;
  seed.CounterOrders = 2000;
  // 2,000 sales at 1,000 a day fill two business days, which is why the range below starts one day
  // before today.
  seed.PerDay = 1000;
  // Without table orders the seed holds counter sales alone, and the total can be compared with
  // exactly 2,000.
  seed.TableOrders = false;
  test::SeedSalesHistory(seed);
  for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
    auto screen = Shown(size, ShiftBusinessDateKey(today, -1), today);
    const QImage shot = test::SaveScreenCapture("real-sales-history-2000-rows-" + std::to_string(size.width()),
                                                QRect(QPoint(0, 0), size));
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(screen->TotalCount(), 2000);
    const QTableView* grid = screen->grdSales;
    // The checks below are about the space beside the scroll bar, so they mean nothing unless it
    // is shown.
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << size.width();
    const int viewport = grid->viewport()->width();
    // Column 4 is the status. Its position is counted from the viewport's left edge, so its right
    // end must not pass the viewport's width, where the scroll bar begins.
    const int statusLeft = grid->columnViewportPosition(4), statusWidth = grid->columnWidth(4);
    EXPECT_LE(statusLeft + statusWidth, viewport) << size.width() << ": the status column under the scroll bar";
    // The first pixel past the viewport must be the first of the scroll bar, with neither a gap
    // nor an overlap between them.
    EXPECT_EQ(grid->viewport()->mapToGlobal(QPoint(viewport, 0)).x(),
              grid->verticalScrollBar()->mapToGlobal(QPoint(0, 0)).x());
    // Row 2's "Completed" pill, drawn whole: its fill near both of its ends.
    ASSERT_EQ(SalesHistoryStatusText(screen->Rows()[1]), "Completed");
    // Grid row 2 is Rows()[1] because of the header. It is also not the selected row, so its
    // background is the white that the last check of this loop expects.
    const QRect row = grid->visualRect(grid->model()->index(2, 4));
    // As wide as its text needs, kept 3 pixels clear of the column's sides.
    const int pill =
        std::min(row.width() - 6, std::max(54, QFontMetrics(MakeUiFont(9, true)).horizontalAdvance("Completed") + 16));
    const int pillLeft = row.left() + (row.width() - pill) / 2;
    // Reading 4 pixels inside each end proves that neither end is cut off, which one reading in
    // the middle would not.
    for (int x : {pillLeft + 4, pillLeft + pill - 4}) {
      const QPoint at = grid->viewport()->mapToGlobal(QPoint(x, row.center().y() - 6));
      EXPECT_TRUE(test::ColorNear(shot.pixelColor(at), QColor(0xE8, 0xF4, 0xEB), 6))
          << size.width() << " x " << x << ": " << test::ColorText(shot.pixelColor(at));
    }
    // The row's white goes on between the pill and the scroll bar.
    const QPoint gap = grid->viewport()->mapToGlobal(QPoint(viewport - 2, row.center().y()));
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(gap), Qt::white)) << test::ColorText(shot.pixelColor(gap));
  }
}

TEST_F(SalesHistoryRealScreenTest, TheHistoryOf366DaysOpensOnASeededStoreAndScrollsToItsFirstSale) {
  SetAppLang(TAppLang::English);
  // Unlike the test above, this seed leaves TableOrders at its default, so the table layout schema
  // is made ready before seeding.
  DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  const std::string today = TStoreContextService::GetBusinessDate();
  test::TSalesHistorySeed seed;
  seed.StoreId = TStoreContextService::GetStoreId();
  seed.NewestBusinessDate = today;
  seed.CounterOrders = 100000;
  const test::TSeededSales sold = test::SeedSalesHistory(seed);
  // Both ends of the range count: 365 days back plus today makes 366 days.
  auto screen = Shown(QSize(1280, 800), ShiftBusinessDateKey(today, -365), today);
  const QImage shot = test::SaveScreenCapture("real-sales-history-366-days", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(shot.isNull());
  // Compared with the number the seed reports, not with the 100,000 asked for. The total covers
  // the whole range, although only the first page of rows is loaded at this point.
  ASSERT_EQ(screen->TotalCount(), sold.Orders);
  EXPECT_EQ(screen->lblResults->text().toStdString(), "Results (" + std::to_string(sold.Orders) + " total)");
  ASSERT_FALSE(screen->Rows().empty());
  EXPECT_EQ(screen->Rows()[0].OrderId, sold.NewestOrderId);
  EXPECT_LE(screen->Rows().size(), 200u) << "a page, not the year";
  const QTableView* grid = screen->grdSales;
  // The newest sale selected, its amount drawn, the results named in the bar.
  const QRect first = grid->visualRect(grid->model()->index(1, 0));
  const QPoint tint = grid->viewport()->mapToGlobal(QPoint(first.left() + 20, first.top() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tint), QColor(0xEF, 0xF6, 0xFF))) << test::ColorText(shot.pixelColor(tint));
  // visualRect answers in the viewport's coordinates, so the cell is moved by the viewport's place
  // on the display before its pixels are counted.
  const QRect amount = grid->visualRect(grid->model()->index(1, 3)).translated(grid->viewport()->mapToGlobal(QPoint(0, 0)));
  EXPECT_GT(test::InkPixels(shot, amount), 20);
  EXPECT_GT(test::InkPixels(shot, test::OnScreen(screen->lblResults)), 20);
  EXPECT_EQ(screen->lblDetailTitle->text().toStdString(), "#" + screen->Rows()[0].DisplayOrderNo);

  // Dragged to the bottom until the list ends: the oldest sale is the last row.
  QScrollBar* bar = grid->verticalScrollBar();
  // Each jump to the bottom asks for more rows, which raises the maximum for the next turn, so it
  // is read anew every time. The bound of 500 makes a list that never ends fail at the check below
  // instead of hanging the test.
  for (int drags = 0; !screen->GridModel()->AtEnd() && drags < 500; ++drags) {
    bar->setValue(bar->maximum());
    QApplication::processEvents();
  }
  ASSERT_TRUE(screen->GridModel()->AtEnd());
  // With every page loaded, the row count must equal the seeded sales; a page skipped or loaded
  // twice would change it.
  ASSERT_EQ(static_cast<int64_t>(screen->Rows().size()), sold.Orders);
  EXPECT_EQ(screen->Rows().back().OrderId, sold.OldestOrderId);
  // The last page may have lengthened the list after the final jump, so the bar is moved once more
  // before the last row is measured.
  bar->setValue(bar->maximum());
  test::SettleScreen();
  const int lastRow = static_cast<int>(screen->Rows().size());
  const QRect last = grid->visualRect(grid->model()->index(lastRow, 0));
  // The tap goes to the row's centre, so the row must really be in view first.
  ASSERT_TRUE(grid->viewport()->rect().contains(last.center()));
  test::Press(grid->viewport(), last.center());
  test::Release(grid->viewport(), last.center());
  test::SettleScreen();
  const QImage end = test::SaveScreenCapture("real-sales-history-366-days-last-row", QRect(0, 0, 1280, 800));
  // The grid row counts the header and SelectedIndex doesn't: with 3 sales the last is grid row 3
  // and index 2.
  EXPECT_EQ(screen->SelectedIndex(), lastRow - 1);
  EXPECT_EQ(screen->lblDetailTitle->text().toStdString(), "#" + screen->Rows().back().DisplayOrderNo);
  const QPoint selected = grid->viewport()->mapToGlobal(QPoint(last.left() + 20, last.top() + 4));
  EXPECT_TRUE(test::ColorNear(end.pixelColor(selected), QColor(0xEF, 0xF6, 0xFF))) << test::ColorText(end.pixelColor(selected));
}

}  // namespace
}  // namespace varnel
