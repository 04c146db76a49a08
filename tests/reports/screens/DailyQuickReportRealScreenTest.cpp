// The quick report screen as a window on a real X server without a window
// manager, captured from the screen itself.
#include <gtest/gtest.h>

#include "ai/SalesAiAnalyticsService.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/screens/QuickReportLoadGate.h"
#include "reports/screens/untDailyQuickReport.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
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
  // The report shown on the whole screen, loaded and settled; its capture.
  static QImage ShowLoaded(TfrmDailyQuickReport& screen, const char* name) {
    screen.setGeometry(0, 0, 1024, 768);
    screen.show();
    EXPECT_TRUE(test::WaitUntilShown(&screen));
    screen.RefreshReport();
    EXPECT_TRUE(test::WaitLoaded(screen));
    test::SettleScreen();
    return test::SaveScreenCapture(name, QRect(0, 0, 1024, 768));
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
  const QImage shot = ShowLoaded(screen, "real-quick-report");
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

// A new store, signed in but with no store profile saved: the slip's
// preview on the screen heads the paper with the signed-in store's name, as
// the receipts do, never with the name a new database starts with.
TEST_F(DailyQuickReportRealScreenTest, TheSlipOfAStoreNotYetNamedCarriesTheSignedInStoresName) {
  SetAppLang(TAppLang::English);
  ExecSql("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES ('" +
          TStoreContextService::GetStoreId() + "', 'Local Store', 'x', 'x')");
  TServerSessionService::SetAppSetting("server_store_name", "Varnel Seongsu");
  ExecSql("INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, placed_at) VALUES ('a', '" + TStoreContextService::GetStoreId() +
          "', 'sale', 'COMPLETED', 'paid', 12000, '" + TStoreContextService::GetBusinessDate() + "', 'x')");
  TfrmDailyQuickReport screen(nullptr);
  ShowLoaded(screen, "real-quick-report-before-print");
  std::vector<std::string> lines;
  QImage shot;
  QRect paper;
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    test::SettleScreen();
    lines = form->Lines();
    paper = test::OnScreen(form->PaperArea());
    shot = test::SaveScreenCapture("real-quick-report-slip-store-name");
    form->SetModalResult(mrClose);
  });
  test::Tap(screen.btnPrint);
  ASSERT_FALSE(shot.isNull()) << "the preview never showed";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(TrimText(lines.front()), "Varnel Seongsu");
  for (const std::string& line : lines) EXPECT_EQ(line.find("Local Store"), std::string::npos) << line;
  test::ExpectInk(shot, QRect(paper.left(), paper.top(), paper.width(), 40), "the store's name at the paper's head");
}

// Signed in with a sale the back office refused and one of the largest
// amount: the upload line in red names the refused sale, and the largest
// amount shows its first digits on the sales card.
TEST_F(DailyQuickReportRealScreenTest, ARefusedSaleShowsInRedAndTheLargestAmountKeepsItsStart) {
  SetAppLang(TAppLang::English);
  TServerSessionService::SaveSession("token-real", TStoreContextService::GetStoreId(), "Cafe", "0001");
  const std::string today = TStoreContextService::GetBusinessDate();
  ExecSql("INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, placed_at, sync_status, sync_error_status, sync_error_message) VALUES ('a', '" +
          TStoreContextService::GetStoreId() + "', 'sale', 'COMPLETED', 'paid', " + std::to_string(kMaxAmountMinor) +
          ", '" + today + "', 'x', 'sync_error', 409, 'duplicate')");
  TfrmDailyQuickReport screen(nullptr);
  const QImage shot = ShowLoaded(screen, "real-quick-report-refused-sale");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(screen.lblSyncStatus->text().toStdString().rfind("1 sales refused by the server", 0), 0u);
  EXPECT_GT(test::CountNear(shot, test::OnScreen(screen.lblSyncStatus), QColor(0xDC, 0x26, 0x26), 1, 40), 0)
      << "the upload line is not red";
  test::ExpectInkStartsInside(shot, test::OnScreen(screen.lblSalesValue), "the largest sales total");
  TServerSessionService::ClearSession();
}

TEST_F(DailyQuickReportRealScreenTest, BackIsAnsweredWhileTheYearsReportLoads) {
  SetAppLang(TAppLang::English);
  // A year of orders up to today, ten a day, each with a line and a payment.
  const std::string today = TStoreContextService::GetBusinessDate();
  const std::string day0 = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  ExecSql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3659) "
          "INSERT INTO orders (order_id, store_profile_id, order_type, order_status, payment_status, total_amount, "
          "business_date, placed_at) SELECT 'o' || i, '" + TStoreContextService::GetStoreId() +
          "', 'sale', 'COMPLETED', 'paid', 1000 + i % 500, strftime('%Y%m%d', '" + day0 +
          "', '-' || (i / 10) || ' days'), 'x' FROM n");
  ExecSql("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
          "line_total_amount, created_at, updated_at) SELECT 'i' || order_id, order_id, 'm', 'Latte', 1, "
          "total_amount, 'x', 'x' FROM orders");
  ExecSql("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
          "updated_at) SELECT 'p' || order_id, order_id, 'card', total_amount, 'x', 'x', 'x' FROM orders");

  test::TReadGate gate;
  TfrmDailyQuickReport screen(nullptr);
  // Opened before the screen goes, whatever the test found.
  struct TOpenAtEnd {
    test::TReadGate& Gate;
    ~TOpenAtEnd() { Gate.Release(); }
  } openAtEnd{gate};
  screen.setGeometry(0, 0, 1024, 768);
  int backs = 0;
  // The host answers Back by showing its previous screen: this one goes.
  screen.OnBack = [&] {
    ++backs;
    screen.hide();
  };
  screen.SetReader(gate.Reader());
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  test::Tap(screen.btnPeriodCustom);
  screen.edtStartDate->setText(QString::fromStdString(
      TSalesAiToolCatalog::AddDays(today, -365).insert(6, "-").insert(4, "-")));
  screen.edtEndDate->setText(QString::fromStdString(day0));
  test::Tap(screen.btnRefresh);
  ASSERT_TRUE(gate.WaitFor(gate.Entered, 1));
  ASSERT_TRUE(screen.Loading());
  test::SettleScreen();
  const QImage loading = test::SaveScreenCapture("real-quick-report-loading", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(loading.isNull());
  EXPECT_EQ(screen.lblSyncStatus->text().toStdString(), "Loading…");
  EXPECT_EQ(test::CountDesktopPixels(loading, QRect(0, 0, 1024, 768)), 0) << "the screen fills its window";

  // Back, while the year's figures are still on their way: answered at once.
  QWidget* back = screen.findChild<QWidget*>("btnBack");
  ASSERT_NE(back, nullptr);
  test::Tap(back);
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(screen.Loading());
  EXPECT_EQ(gate.Count(gate.Done), 0) << "the load had not finished";
  test::SettleScreen();
  const QImage gone = test::SaveScreenCapture("real-quick-report-back-while-loading", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(gone.isNull());
  EXPECT_GT(test::CountDesktopPixels(gone, QRect(0, 0, 1024, 768)), 128 * 96 * 9 / 10)
      << "the window is gone from the screen";

  // The load ends on its worker and is dropped.
  gate.Release();
  ASSERT_TRUE(gate.WaitFor(gate.Done, 1));
  test::Pump();
  test::Pump();
  EXPECT_EQ(screen.Data().Summary.OrderCount, 0);
  EXPECT_TRUE(screen.lblSalesValue->text().isEmpty());
}

}  // namespace
}  // namespace varnel
