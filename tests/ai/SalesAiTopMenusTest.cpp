// The assistant's best-selling menus after tables paid in parts through the
// sale flow: a table of bibimbap and gimbap paid by amounts, by equal shares
// or by both, and a table whose cake was paid by items after an amount and
// an equal share had paid most of it. Every item is listed at what was taken
// for it, the list is the quick report's for the same days and adds up to
// their sales, a table paid across two days included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/SalesAiAnalyticsService.h"
#include "reports/QuickReportService.h"
#include "sales/flow/TablePartsTestSupport.h"

namespace varnel::test {
namespace {

class SalesAiTopMenusTest : public TablePartsTest {
 protected:
  void SetUp() override {
    TablePartsTest::SetUp();
    AddSplitDayMenus();
  }
  // "Gimbap x2 8000;" per row, in order.
  static std::string Listed(const std::vector<TAiTopMenuRow>& rows) {
    std::string out;
    for (const TAiTopMenuRow& r : rows)
      out += std::to_string(r.Rank) + ". " + r.MenuName + " x" + std::to_string(r.TotalQty) + " " +
             std::to_string(r.TotalAmount) + ";";
    return out;
  }
  // The assistant's list of the period by the sort key, checked against the
  // quick report's and the period's sales.
  std::string TopMenus(const std::string& periodKey, const std::string& sortKey) {
    const TAiPeriodRange period = TSalesAiToolCatalog::ResolvePeriod(periodKey);
    const TAiTopMenusResult top = TSalesAiAnalyticsService::TopMenus(period, 10, sortKey);
    EXPECT_EQ(top.Status, 0);
    const TDailyQuickReportData report = TDailyQuickReportService::LoadReport(periodKey, sortKey, "", "", 10);
    EXPECT_EQ(Listed(top.Rows), Listed(report.TopMenus.Rows)) << periodKey << " by " << sortKey;
    int64_t listed = 0;
    for (const TAiTopMenuRow& r : top.Rows) listed += r.TotalAmount;
    const int64_t sales = TSalesAiAnalyticsService::SalesSummary(period).TotalAmount;
    EXPECT_EQ(listed, sales) << periodKey << ": the items sold add up to the sales";
    EXPECT_EQ(report.Summary.TotalAmount, sales);
    return Listed(top.Rows);
  }
};

TEST_F(SalesAiTopMenusTest, ItemsPaidByAnySplitAreListedAtWhatWasTakenAsTheQuickReportListsThem) {
  struct Case {
    const char* name;
    std::function<void()> sell;
    int64_t sales;
    const char* byQuantity;
    const char* byAmount;
  };
  const std::vector<Case> cases = {
      {"two parts by amount",
       [this] {
         SeatBibimbapAndGimbap();
         PayAmountInCash(5000);
         PayAmountInCash(12000);
       },
       17000, "1. Gimbap x2 8000;2. Bibimbap x1 9000;", "1. Bibimbap x1 9000;2. Gimbap x2 8000;"},
      {"two equal shares",
       [this] {
         SeatBibimbapAndGimbap();
         PayShareInCash(2);
         PayShareInCash(2);
       },
       17000, "1. Gimbap x2 8000;2. Bibimbap x1 9000;", "1. Bibimbap x1 9000;2. Gimbap x2 8000;"},
      {"an amount, then two equal shares",
       [this] {
         SeatBibimbapAndGimbap();
         PayAmountInCash(5000);
         PayShareInCash(2);
         PayShareInCash(2);
       },
       17000, "1. Gimbap x2 8000;2. Bibimbap x1 9000;", "1. Bibimbap x1 9000;2. Gimbap x2 8000;"},
      // The shares by amount pay for the units no part by items paid, by
      // their worth: 10,800 over americanos of 8,000 and an espresso of 2,600.
      {"the cake by items after an amount and a share", [this] { SellTheCakeLast(); },
       16600, "1. Americano x2 8150;2. Cake x1 5800;3. Espresso x1 2650;",
       "1. Americano x2 8150;2. Cake x1 5800;3. Espresso x1 2650;"},
  };
  int day = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.SetLocal(2025, 6, day++, 12, 0, 0);  // each case a business day of its own
    c.sell();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Status(), "closed");
    EXPECT_EQ(TSalesAiAnalyticsService::SalesSummary(TSalesAiToolCatalog::ResolvePeriod("today")).TotalAmount,
              c.sales);
    EXPECT_EQ(TopMenus("today", "quantity"), c.byQuantity);
    EXPECT_EQ(TopMenus("today", "amount"), c.byAmount);
  }
  // The week lists what its days list.
  EXPECT_EQ(TopMenus("last_7_days", "quantity"),
            "1. Gimbap x6 24000;2. Bibimbap x3 27000;3. Americano x2 8150;4. Cake x1 5800;5. Espresso x1 2650;");
  EXPECT_EQ(TopMenus("last_7_days", "amount"),
            "1. Bibimbap x3 27000;2. Gimbap x6 24000;3. Americano x2 8150;4. Cake x1 5800;5. Espresso x1 2650;");
}

// A table paid by an amount one day and by equal shares the next: each day
// shares what it took, as the quick report counts it per day, so the week's
// list is the report's to the unit and adds up to the week's sales.
TEST_F(SalesAiTopMenusTest, ATablePaidAcrossTwoDaysIsSharedDayByDayAsTheQuickReportSharesIt) {
  SeatBibimbapAndGimbap();
  PayAmountInCash(5000);
  clock_.SetLocal(2025, 6, 3, 12, 0, 0);
  PayShareInCash(2);
  PayShareInCash(2);
  ASSERT_EQ(Status(), "closed");
  // The first day's 5,000 over bibimbap of 9,000 and gimbap of 8,000: 2,647
  // and 2,353; the next day's two shares of 6,000: 3,176 and 2,824 each.
  EXPECT_EQ(TopMenus("yesterday", "amount"), "1. Bibimbap x0 2647;2. Gimbap x0 2353;");
  EXPECT_EQ(TopMenus("today", "amount"), "1. Bibimbap x1 6352;2. Gimbap x2 5648;");
  EXPECT_EQ(TopMenus("last_7_days", "amount"), "1. Bibimbap x1 8999;2. Gimbap x2 8001;");
}

}  // namespace
}  // namespace varnel::test
