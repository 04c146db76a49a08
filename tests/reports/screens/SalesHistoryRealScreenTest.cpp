// The sales history screen as a window on a real X server without a window
// manager, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "reports/screens/untSalesHistory.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class SalesHistoryRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    FreeUiAssets();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(SalesHistoryRealScreenTest, TheGridAndTheSelectedSalesDetailFillTheWindow) {
  SetAppLang(TAppLang::English);
  const std::string today = TStoreContextService::GetBusinessDate();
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
  screen.setGeometry(0, 0, 1280, 800);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.ReloadSales();
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-sales-history", QRect(0, 0, 1280, 800));
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(screen.Rows().size(), 1u);
  EXPECT_EQ(screen.lblDetailTitle->text().toStdString(), "#A-001");

  const QPoint page = screen.mapToGlobal(QPoint(8, screen.height() - 8));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5)))
      << test::ColorText(shot.pixelColor(page));
  // The selected row is tinted with its blue bar on the left.
  const QRect row = screen.grdSales->visualRect(screen.grdSales->model()->index(1, 0));
  const QPoint tint = screen.grdSales->viewport()->mapToGlobal(QPoint(row.left() + 20, row.top() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tint), QColor(0xEF, 0xF6, 0xFF)))
      << test::ColorText(shot.pixelColor(tint));
  const QPoint bar = screen.grdSales->viewport()->mapToGlobal(QPoint(row.left() + 1, row.center().y()));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(bar), QColor(0x3B, 0x82, 0xF6), 8))
      << test::ColorText(shot.pixelColor(bar));
  // A paid order's refund button is red, the reprint button white.
  const QPoint refund = screen.btnRefund->mapToGlobal(QPoint(10, screen.btnRefund->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(refund), QColor(0xEF, 0x44, 0x44), 8))
      << test::ColorText(shot.pixelColor(refund));
  const QPoint reprint = screen.btnReprint->mapToGlobal(QPoint(10, screen.btnReprint->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(reprint), Qt::white)) << test::ColorText(shot.pixelColor(reprint));
}

}  // namespace
}  // namespace varnel
