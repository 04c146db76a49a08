// The quick report screen's texts and sizes: date entry, the range check,
// headline, insight, row names, the assistant's question and the header fit.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "i18n/OrderTypeNames.h"
#include "reports/QuickReportView.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Checks the report screen's helpers by comparing exact strings and numbers, so each test first
// pins the thread's language with a scope object. Without it the expected wording would depend on
// whatever language the thread had. The plain tests pass values straight in, while the headline
// and tender names need the database fixture and build up one data object step by step.
TEST(QuickReportView, DatesAreTypedEitherWayAndTheRangeIsChecked) {
  TThreadAppLangScope english(TAppLang::English);
  std::string key;
  EXPECT_TRUE(TryNormalizeDateText("2024-02-29", key));
  EXPECT_EQ(key, "20240229");
  EXPECT_TRUE(TryNormalizeDateText("20240229", key));
  EXPECT_EQ(key, "20240229");
  // Slashes are refused even for a real day. Eight digits are not enough either: 30 February
  // fails, so the calendar is checked as well as the shape.
  EXPECT_FALSE(TryNormalizeDateText("2024/2/9", key));
  EXPECT_FALSE(TryNormalizeDateText("20250230", key));
  EXPECT_FALSE(TryNormalizeDateText("", key));

  // An empty message means the range is accepted. The limit counts both end days: 2024 is a leap
  // year, so 1 January to 31 December is exactly 366 days and passes, and one day more is refused.
  struct Case {
    const char* start;
    const char* end;
    const char* message;
  } cases[] = {
      {"2024-01-01", "2024-12-31", ""},
      {"20240101", "2024-12-31", ""},
      {"2024-01-01", "2025-01-01", "The lookup range cannot exceed 366 days."},
      {"2024/1/1", "2024-12-31", "Enter the start date as YYYY-MM-DD."},
      {"2024-01-01", "20250230", "Enter the end date as YYYY-MM-DD."},
      {"2024-03-02", "2024-03-01", "Start date cannot be after end date."},
      {"2024-03-01", "2024-03-01", ""},
  };
  for (const Case& c : cases) {
    // The "keep" marker shows whether the outputs were written: an accepted range replaces both
    // with eight-digit keys, a refused one must leave the start untouched.
    std::string s = "keep", e = "keep";
    EXPECT_EQ(CheckCustomRange(c.start, c.end, s, e), c.message) << c.start << " " << c.end;
    if (std::string(c.message).empty()) {
      EXPECT_EQ(s.size(), 8u);
      EXPECT_EQ(e.size(), 8u);
    } else {
      EXPECT_EQ(s, "keep");
    }
  }
  // Only the eight-digit key is reformatted; text that already has dashes comes back as it is,
  // without a weekday.
  EXPECT_EQ(FormatDateKeyWithWeekday("20250115"), "2025-01-15(Wed)");
  EXPECT_EQ(FormatDateKeyWithWeekday("2025-01-15"), "2025-01-15");
  TThreadAppLangScope korean(TAppLang::Korean);
  EXPECT_EQ(FormatDateKeyWithWeekday("20250119"), "2025-01-19(일)");
}

// Googletest does not allow TEST and TEST_F under one suite name, so the test that needs a
// database has a suite of its own.
class QuickReportViewDbTest : public DatabaseTest {};

// Amounts and tender names read the store's settings.
TEST_F(QuickReportViewDbTest, HeadlineInsightAndRowNamesFollowTheFigures) {
  TThreadAppLangScope english(TAppLang::English);
  TDailyQuickReportData d;
  d.Status = 2;
  // The spaces around the error are trimmed before it is joined on, and an empty error drops the
  // dash too.
  d.ErrorMessage = " no such table: channel_orders ";
  EXPECT_EQ(QuickReportHeadline(d), "Failed to load data. — no such table: channel_orders");
  d.ErrorMessage.clear();
  EXPECT_EQ(QuickReportHeadline(d), "Failed to load data.");
  d.Status = 0;
  d.Period = {"Last 7 days", "20250109", "20250115"};
  EXPECT_EQ(QuickReportHeadline(d), "Sale period: Last 7 days 2025-01-09(Thu) ~ 2025-01-15(Wed)");
  // Equal start and end keys print as one date instead of a range.
  d.Period = {"Today", "20250115", "20250115"};
  EXPECT_EQ(QuickReportHeadline(d), "Sale period: Today 2025-01-15(Wed)");

  EXPECT_EQ(QuickReportInsight(d), "No completed sales in this period.");
  // The same object gains one figure at a time, so the order of these steps matters: the top item
  // wins over the order count, which is still 3 when the last check runs.
  d.Summary.OrderCount = 3;
  d.AverageTicket = 4000;
  EXPECT_EQ(QuickReportInsight(d), "3 orders · Avg 4,000");
  d.TopMenus.Rows = {{1, "Latte", 5, 20000}};
  EXPECT_EQ(QuickReportInsight(d), "Top item: Latte (5 · 20,000)");

  EXPECT_EQ(QuickReportPaymentRowName("BAEMIN_1"), "Baemin1");
  EXPECT_EQ(QuickReportPaymentRowName("payment_difference"), "Payment record difference");
  EXPECT_EQ(OrderTypeName("dine_in"), "Table");
  EXPECT_EQ(OrderTypeName("Counter"), "Counter Sale");
  EXPECT_EQ(OrderTypeName("store"), "Counter Sale");
  EXPECT_EQ(OrderTypeName("drive_thru"), "Other") << "no raw key reaches the screen";
  // The count is hidden only for this key together with the flag; either one alone still shows it.
  EXPECT_EQ(QuickReportRowCount("payment_difference", 4, true), "");
  EXPECT_EQ(QuickReportRowCount("payment_difference", 4, false), "4 orders");
  EXPECT_EQ(QuickReportRowCount("card", 2, true), "2 orders");
}

TEST(QuickReportView, DefaultPeriodQuestionsHintAndHeaderFit) {
  TThreadAppLangScope english(TAppLang::English);
  EXPECT_EQ(QuickReportDefaultPeriodKey("THIS_WEEK"), "last_7_days");
  EXPECT_EQ(QuickReportDefaultPeriodKey("yesterday"), "yesterday");
  // A period the screen does not offer as a default falls back to today.
  EXPECT_EQ(QuickReportDefaultPeriodKey("month"), "today");
  EXPECT_EQ(QuickReportAskAiQuestion("last_7_days"), "Analyze this week's sales, top menus, and trends");
  EXPECT_EQ(QuickReportAskAiQuestion("custom"), "Summarize today's sales, top menus, and notable changes");
  EXPECT_EQ(QuickReportAskAiQuestion("yesterday"), "Summarize yesterday's sales, top menus, and notable changes");
  EXPECT_EQ(QuickReportPeriodHint(false, "20250101", "20250107"), "Filtered by business date");
  EXPECT_EQ(QuickReportPeriodHint(true, "20250101", "20250107"), "Business date · 2025-01-01(Wed) ~ 2025-01-07(Tue)");
  // Without a start date the custom hint falls back to the general one.
  EXPECT_EQ(QuickReportPeriodHint(true, "", "20250107"), "Filtered by business date");

  EXPECT_EQ(FitPeriodButtonWidths({80, 90, 80, 80}, 700, 24), (std::vector<int>{80, 90, 80, 80}));
  // Four buttons of 56 take 224, more than the 200 given, so shrinking stops there even though the
  // row does not fit.
  EXPECT_EQ(FitPeriodButtonWidths({80, 90, 80, 80}, 200, 24), (std::vector<int>{56, 56, 56, 56}));
  EXPECT_EQ(FitPeriodButtonWidths({128, 128, 128, 128}, 400, 24), (std::vector<int>{86, 86, 86, 86}));
  EXPECT_EQ(QuickReportContentWidth(300), 300);
  EXPECT_EQ(QuickReportContentWidth(1920), 1872);
}

}  // namespace
}  // namespace varnel::test
