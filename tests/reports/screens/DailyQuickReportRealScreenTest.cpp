// The quick report screen as a window on a real X server without a window
// manager, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "reports/screens/untDailyQuickReport.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class DailyQuickReportRealScreenTest : public test::UiDatabaseTest {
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

TEST_F(DailyQuickReportRealScreenTest, TheReportFillsItsWindowWithCardsAndTheGrid) {
  SetAppLang(TAppLang::English);
  const std::string today = TStoreContextService::GetBusinessDate();
  ExecSql("INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, placed_at) VALUES ('a', '" + TStoreContextService::GetStoreId() +
          "', 'sale', 'COMPLETED', 'paid', 12000, '" + today + "', 'x')");
  ExecSql("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, line_total_amount, "
          "created_at, updated_at) VALUES ('ai', 'a', 'm', 'Latte', 3, 12000, 'x', 'x')");
  TfrmDailyQuickReport screen(nullptr);
  screen.setGeometry(0, 0, 1024, 768);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.RefreshReport();
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-quick-report", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(screen.lblSalesValue->text().toStdString(), "12,000");
  const QPoint page = screen.mapToGlobal(QPoint(6, screen.sbxContent->y() + 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(page));
  // The sales card is white inside its border, the refresh button blue.
  const QPoint card = screen.pnlCardSales->mapToGlobal(QPoint(screen.pnlCardSales->width() - 8, 6));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(card), QColor(Qt::white))) << test::ColorText(shot.pixelColor(card));
  const QPoint refresh = screen.btnRefresh->mapToGlobal(QPoint(8, screen.btnRefresh->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(refresh), QColor(0x3B, 0x82, 0xF6), 8))
      << test::ColorText(shot.pixelColor(refresh));
}

}  // namespace
}  // namespace varnel
