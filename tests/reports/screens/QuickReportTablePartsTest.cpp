// The quick report's items sold after tables paid in parts through the sale
// flow, on the screen offscreen: a table of bibimbap and gimbap paid by an
// amount and equal shares, and a table whose cake was paid by items after
// an amount and an equal share had paid most of it. Every item is in the
// list, each at what was taken for it, the list adds up to the day's sales,
// and the day's close stores no discount nobody gave.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Database.h"
#include "i18n/MoneyFormat.h"
#include "reports/ShiftCloseService.h"
#include "reports/screens/QuickReportLoadGate.h"
#include "reports/screens/untDailyQuickReport.h"
#include "TablePartsScreenTest.h"

namespace varnel::test {
namespace {

class QuickReportTablePartsTest : public TablePartsScreenTest {
 protected:
  void SetUp() override {
    TablePartsScreenTest::SetUp();
    AddSplitDayMenus();
  }
  void TearDown() override {
    screen_.reset();
    TablePartsScreenTest::TearDown();
  }
  TfrmDailyQuickReport& Screen() {
    screen_ = std::make_unique<TfrmDailyQuickReport>(nullptr);
    screen_->resize(1280, 800);
    screen_->show();
    Pump();
    screen_->RefreshReport();
    EXPECT_TRUE(WaitLoaded(*screen_));
    return *screen_;
  }
  // "name x2 8,150" per row of the top items, in order.
  static std::string TopRows(TfrmDailyQuickReport& s) {
    std::string rows;
    for (int r = 1; r < s.grdTopMenus->rowCount(); ++r)
      rows += FromQ(s.grdTopMenus->item(r, 1)->text()) + " " + FromQ(s.grdTopMenus->item(r, 2)->text()) + " " +
              FromQ(s.grdTopMenus->item(r, 3)->text()) + ";";
    return rows;
  }
  std::unique_ptr<TfrmDailyQuickReport> screen_;
};

TEST_F(QuickReportTablePartsTest, ItemsPaidByAnySplitAreSoldAtWhatWasTakenAndAddUpToTheDay) {
  // Bibimbap and two gimbap, 17,000: 5,000 by amount, then two equal shares of 6,000.
  SeatBibimbapAndGimbap();
  PayAmountInCash(5000);
  PayShareInCash(2);
  PayShareInCash(2);
  ASSERT_EQ(Status(), "closed");
  SellTheCakeLast();
  if (HasFatalFailure()) return;

  TfrmDailyQuickReport& s = Screen();
  EXPECT_EQ(FromQ(s.lblSalesValue->text()), FormatMoney(33600));
  EXPECT_EQ(FromQ(s.lblOrdersValue->text()), "2 orders");
  ASSERT_TRUE(s.grdTopMenus->isVisible());
  // The shares by amount paid for the units no part by items paid, by their
  // worth: 10,800 over americanos of 8,000 and an espresso of 2,600.
  EXPECT_EQ(TopRows(s), "Americano x2 " + FormatMoneyWithSuffix(8150) + ";Gimbap x2 " +
                            FormatMoneyWithSuffix(8000) + ";Bibimbap x1 " + FormatMoneyWithSuffix(9000) +
                            ";Cake x1 " + FormatMoneyWithSuffix(5800) + ";Espresso x1 " +
                            FormatMoneyWithSuffix(2650) + ";");
  int64_t listed = 0;
  for (const auto& row : s.Data().TopMenus.Rows) listed += row.TotalAmount;
  EXPECT_EQ(listed, s.Data().Summary.TotalAmount) << "the items sold add up to the day's sales";
  EXPECT_EQ(s.Data().Summary.DiscountAmount, 0) << "no discount was given";
  SaveScreenshot(&s, "quick-report-table-parts");

  // Read again from the day's stored totals, the same list.
  const std::string counted = TopRows(s);
  ASSERT_TRUE(WaitStored(s));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM report_day_dirty"), 0) << "the day's totals were stored";
  EXPECT_EQ(TopRows(Screen()), counted);

  // The day's close stores the discounts given: none.
  TShiftCloseSummary shown, now;
  TShiftCloseService::BuildCloseSummary(TStoreContextService::GetBusinessDate(), shown);
  EXPECT_EQ(shown.TotalDiscount, 0);
  std::string error;
  std::vector<TOpenTableDue> tablesNow;
  ASSERT_EQ(TShiftCloseService::CloseShiftAsShown(shown, {}, shown.ExpectedCash, now, tablesNow, error),
            TShiftCloseOutcome::Closed)
      << error;
  EXPECT_EQ(Rows("SELECT total_sales_amount || '|' || total_discount_amount FROM daily_closings"), "33600|0");
}

}  // namespace
}  // namespace varnel::test
