// The quick report screen offscreen: loads on a worker (the screen says it
// is loading, Back drops the load), a failed load, an empty period, the row
// pools, counts of six digits, the refunds beside the net total, a wrapped
// item, the employee switch, narrow and full-HD windows, the custom range, a
// failed store of the day totals, printing through the preview to the
// printer double and sharing through the clipboard and the browser seam.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/NavigationSeam.h"
#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/QuickReportService.h"
#include "reports/screens/untDailyQuickReport.h"
#include "support/FakeClock.h"
#include "support/FakeScreens.h"
#include "support/PrinterDoubles.h"
#include "support/RecordingPaintDevice.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "reports/screens/QuickReportLoadGate.h"
#include "support/UiTestSupport.h"
#include "support/WaitUntil.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Stands in for the clipboard for as long as it lives: the constructor installs it and the
// destructor clears the provider to null. Since the destructor does not put an earlier provider
// back, keep only one alive at a time.
class TMemoryClipboard : public IClipboard {
 public:
  TMemoryClipboard() { SetClipboardProvider(this); }
  ~TMemoryClipboard() override { SetClipboardProvider(nullptr); }
  std::string Text;
  std::string GetText() override { return Text; }
  void SetText(const std::string& text) override { Text = text; }
};

// Takes the application's navigator role for its lifetime, in the same way as the clipboard above.
// It keeps only the texts sent to the assistant; the other requests are accepted and forgotten, so
// a test that needs to see those has to extend it.
class TRecordingNavigator : public IAppNavigator {
 public:
  TRecordingNavigator() { SetAppNavigator(this); }
  ~TRecordingNavigator() override { SetAppNavigator(nullptr); }
  std::vector<std::string> Questions;
  bool ShowScreen(TAppScreen) override { return true; }
  void ShowTablesScreenForTable(const std::string&) override {}
  void ShowOrdersScreenForOrder(const std::string&) override {}
  void ReturnToPreviousScreen() override {}
  TAppScreen CurrentScreen() const override { return TAppScreen::QuickReport; }
  void MarkTablesDirty() override {}
  void MarkOrdersDirty() override {}
  void MarkSalesCatalogDirty() override {}
  void OpenAiIntegrationSettings() override {}
  void OpenAiAssistantWithText(const std::string& text) override { Questions.push_back(text); }
};

// Fixture with a fixed clock, English texts and one screen at a time. A test writes its orders and
// settings, builds the screen with Screen(), then starts a load through Refresh, Load or
// TapAndLoad. These wait for the worker, so the expectations that follow read finished labels.
class DailyQuickReportTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    SetAppClockSource(&clock_);
    // Noon on 15 January 2025 matches the default date "20250115" of Order, so orders written
    // without a date fall into the period "today".
    clock_.SetLocal(2025, 1, 15, 12, 0, 0);
  }
  void TearDown() override {
    // The order matters: a test that stopped early may leave a worker held at the gate, so the
    // gate opens first. The screen then goes while the clock, the assets and the database it was
    // built on are still there.
    gate_.Release();
    screen_.reset();
    SetAppClockSource(nullptr);
    FreeUiAssets();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  // Writes one completed, paid order with one payment and one item line, all three carrying the
  // same total, so the sums by order, by payment method and by item agree. The payment and item
  // ids are the order id plus "p" or "i", so the id has to be unique within a test. All items
  // share the menu id "m" and differ by their name snapshot.
  static void Order(const std::string& id, int64_t total, const std::string& method, const std::string& item,
                    int qty = 1, const std::string& date = "20250115") {
    ExecSql("INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
            "total_amount, subtotal_amount, business_date, placed_at) VALUES ('" + id + "', 'N" + id + "', '" +
            TStoreContextService::GetStoreId() + "', 'store', 'COMPLETED', 'paid', " + std::to_string(total) + ", " +
            std::to_string(total) + ", '" + date + "', 'x')");
    ExecSql("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
            "updated_at) VALUES ('" + id + "p', '" + id + "', '" + method + "', " + std::to_string(total) +
            ", 'x', 'x', 'x')");
    ExecSql("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
            "line_total_amount, created_at, updated_at) VALUES ('" + id + "i', '" + id + "', 'm', '" + item + "', " +
            std::to_string(qty) + ", " + std::to_string(total) + ", 'x', 'x')");
  }
  // Builds and shows a screen, replacing the one before it, so a reference from an earlier call is
  // dangling after the next. Settings read at creation must be saved before this call. It does not
  // wait for a load; the tests start theirs themselves.
  TfrmDailyQuickReport& Screen(int w = 1280, int h = 800) {
    screen_ = std::make_unique<TfrmDailyQuickReport>(nullptr);
    screen_->resize(w, h);
    screen_->show();
    Pump();
    return *screen_;
  }
  // Counts the rows a user could see, not the size of the pool, which also holds hidden rows from
  // larger loads.
  static int Visible(const std::vector<TfrmDailyQuickReport::TRow>& rows) {
    int n = 0;
    for (const auto& r : rows) n += r.Panel->isVisible() ? 1 : 0;
    return n;
  }
  static std::string Text(QLabel* l) { return l->text().toStdString(); }
  // An ASSERT inside this helper ends only the helper: after a wait that timed out the calling
  // test goes on, with the failure recorded.
  static void Refresh(TfrmDailyQuickReport& s) {
    s.RefreshReport();
    ASSERT_TRUE(WaitLoaded(s));
  }
  static void Load(TfrmDailyQuickReport& s) {
    s.LoadReport();
    ASSERT_TRUE(WaitLoaded(s));
  }
  // For the controls that start a load by themselves, such as the sort buttons. A tap that is
  // refused or loads nothing uses plain Tap instead.
  static void TapAndLoad(TfrmDailyQuickReport& s, QWidget* w) {
    Tap(w);
    ASSERT_TRUE(WaitLoaded(s));
  }
  // Declared before the screen, so that it is destroyed after it, as members go in reverse order.
  TReadGate gate_;
  TFakeClock clock_;
  std::unique_ptr<TfrmDailyQuickReport> screen_;
};

// Three orders of 12,000, 4,000 and 2,000 give 18,000 in total and 6,000 on average. The
// quantities 3, 1 and 5 rank the items differently from their amounts, which lets one set of
// orders tell the two sort orders apart.
TEST_F(DailyQuickReportTest, ALoadShowsCardsRowsAndTheGridAndTheSortReloads) {
  TStoreContextService::SetEmployeeFeatureEnabled(false);
  Order("a", 12000, "card", "Latte", 3);
  Order("b", 4000, "cash", "An extraordinarily long seasonal signature drink name that must wrap in its cell", 1);
  Order("c", 2000, "points", "Cookie", 5);
  auto& s = Screen();
  Refresh(s);
  EXPECT_EQ(Text(s.lblHeadline), "Sale period: Today 2025-01-15(Wed)");
  EXPECT_EQ(Text(s.lblSalesValue), "18,000");
  EXPECT_EQ(Text(s.lblOrdersValue), "3 orders");
  EXPECT_EQ(Text(s.lblAverageValue), "6,000");
  // The first load ranks by quantity: Cookie leads with 5 sold although its 2,000 is the smallest
  // amount.
  EXPECT_EQ(Text(s.lblInsight), "Top item: Cookie (5 · 2,000)");
  EXPECT_EQ(Visible(s.PaymentRows()), 3);
  EXPECT_EQ(s.PaymentRows()[0].Name->text().toStdString(), "Card");
  EXPECT_EQ(s.PaymentRows()[0].Count->text().toStdString(), "1 orders");
  // The counter sales as the sale flow stores them ("store"), named as every screen names them.
  EXPECT_EQ(Visible(s.OrderTypeRows()), 1);
  EXPECT_EQ(s.OrderTypeRows()[0].Name->text().toStdString(), "Counter Sale");
  EXPECT_FALSE(s.lblEmployeesTitle->isVisible()) << "employee feature off";
  ASSERT_TRUE(s.grdTopMenus->isVisible());
  // Row 0 of the grid holds the column titles, so three items make four rows and the data starts
  // at row 1.
  EXPECT_EQ(s.grdTopMenus->rowCount(), 4);
  EXPECT_EQ(s.grdTopMenus->item(0, 1)->text().toStdString(), "Item");
  EXPECT_EQ(s.grdTopMenus->item(1, 1)->text().toStdString(), "Cookie");
  EXPECT_EQ(s.grdTopMenus->item(1, 2)->text().toStdString(), "x5");
  // The long name is looked up by its start instead of by a fixed row. The value stays -1 if no
  // row has it, and the assertion stops the test before a row height is asked for.
  int wrapped = -1;
  for (int r = 1; r < s.grdTopMenus->rowCount(); ++r)
    if (s.grdTopMenus->item(r, 1)->text().startsWith("An extra")) wrapped = r;
  ASSERT_GT(wrapped, 0);
  // 34 is the height of a row with one line, as the Cookie row shows next; a wrapped name has to
  // make its own row taller and leave the others alone.
  EXPECT_GT(s.grdTopMenus->rowHeight(wrapped), 34) << "the long name wraps";
  EXPECT_EQ(s.grdTopMenus->rowHeight(1), 34);
  SaveScreenshot(&s, "quick-report-loaded");

  // Sorting by amount runs a new load, hence the wait. Latte now leads with 12,000 against 4,000
  // and 2,000.
  TapAndLoad(s, s.btnSortAmount);
  EXPECT_EQ(s.SortKey(), "amount");
  EXPECT_EQ(s.grdTopMenus->item(1, 1)->text().toStdString(), "Latte");
}

// One screen goes through an empty load, a load of six payment methods, one of three and a failed
// one, so each state must also clear what the state before it left on the screen.
TEST_F(DailyQuickReportTest, FailedAndEmptyLoadsAndThePoolsKeepTheirRows) {
  auto& s = Screen();
  Refresh(s);
  EXPECT_EQ(Text(s.lblSalesValue), "0");
  EXPECT_EQ(Text(s.lblInsight), "No completed sales in this period.");
  EXPECT_TRUE(s.lblPaymentsEmpty->isVisible());
  EXPECT_TRUE(s.lblTopMenusEmpty->isVisible());
  EXPECT_FALSE(s.grdTopMenus->isVisible());
  SaveScreenshot(&s, "quick-report-empty");

  // Each order gets its own payment method, which makes six payment rows; o3, o4 and o5 are the
  // mixed, voucher and gift orders deleted below.
  for (int i = 0; i < 6; ++i) {
    const std::string id = "o" + std::to_string(i);
    const char* methods[] = {"card", "cash", "points", "mixed", "voucher", "gift"};
    Order(id, 1000 * (i + 1), methods[i], "Tea");
  }
  Load(s);
  EXPECT_EQ(Visible(s.PaymentRows()), 6);
  ExecSql("DELETE FROM order_payments WHERE payment_method IN ('mixed', 'voucher', 'gift')");
  ExecSql("DELETE FROM orders WHERE order_id IN ('o3', 'o4', 'o5')");
  Load(s);
  EXPECT_EQ(Visible(s.PaymentRows()), 3);
  EXPECT_EQ(s.PaymentRows().size(), 6u) << "rows are hidden, not freed";

  // With these tables gone the next load fails, which the screen reports as status 2.
  ExecSql("DROP TABLE channel_order_item_options");
  ExecSql("DROP TABLE channel_order_items");
  ExecSql("DROP TABLE channel_orders");
  // In place before the failing load, so the count of two dialogs below also shows that the
  // failure itself opened none: it is told in the headline.
  TScriptedMessageDialogs dialogs;
  Load(s);
  EXPECT_EQ(s.Data().Status, 2);
  EXPECT_TRUE(Text(s.lblHeadline).starts_with("Failed to load data. — ")) << Text(s.lblHeadline);
  // A dash sets a failed load apart from an empty period, which shows "0". The three payment rows
  // of the load before are hidden too, so old figures do not stand under the failure.
  EXPECT_EQ(Text(s.lblSalesValue), "-");
  EXPECT_EQ(Visible(s.PaymentRows()), 0);
  EXPECT_TRUE(s.lblPaymentsEmpty->isVisible());
  EXPECT_TRUE(s.lblOrderTypesEmpty->isVisible());
  SaveScreenshot(&s, "quick-report-failed");
  Tap(s.btnPrint);
  Tap(s.btnShare);
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Nothing to print.");
  EXPECT_EQ(dialogs.Shown[1].Text, "Nothing to share.");
}

// The narrow width of 348 is the content's 300 plus a margin of 24 on each side.
TEST_F(DailyQuickReportTest, EmployeesNarrowAndFullHdWindows) {
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  Order("a", 5000, "card", "Latte");
  ExecSql("UPDATE orders SET employee_id_snapshot = 'e1', employee_name_snapshot = 'Mina'");
  auto& s = Screen(348, 700);
  Refresh(s);
  EXPECT_TRUE(s.lblEmployeesTitle->isVisible());
  EXPECT_EQ(Visible(s.EmployeeRows()), 1);
  EXPECT_EQ(s.EmployeeRows()[0].Name->text().toStdString(), "Mina");
  // Two cards stand side by side with a gap of 12: (300 - 12) / 2 = 144 each. The 1 taken off
  // allows for rounding when the width is halved.
  EXPECT_GE(s.pnlCardSales->width() * 2 + 12, 300 - 1) << "content width stays 300";
  for (auto* b : {s.btnPeriodToday, s.btnPeriodYesterday, s.btnPeriodWeek, s.btnPeriodCustom})
    EXPECT_GE(b->width(), 56);
  EXPECT_GE(s.btnPrint->x(), 24);
  SaveScreenshot(&s, "quick-report-348");
  // The events are pumped after the resize so that the new layout is in place before positions are
  // read.
  s.resize(1920, 1080);
  Pump();
  EXPECT_EQ(s.pnlTopMenus->x() + s.pnlTopMenus->width(), s.pnlContent->width() - 24) << "right margin 24";
  EXPECT_GT(s.pnlTopMenus->width(), 900);
  SaveScreenshot(&s, "quick-report-1920");
}

// 2024 is a leap year, so 1 January to 31 December is exactly 366 days with both ends counted, the
// longest range allowed. One day more makes 367 and is refused.
TEST_F(DailyQuickReportTest, TheCustomRangeIsCheckedBeforeItLoads) {
  // One order on each end of the range: the total of 5,000 + 7,000 = 12,000 comes out only if both
  // end dates are included.
  Order("a", 5000, "card", "Latte", 1, "20240101");
  Order("b", 7000, "card", "Latte", 1, "20241231");
  auto& s = Screen();
  Refresh(s);
  // Choosing the custom period only opens the range fields, filled with the day in view. Both
  // orders lie in 2024, so the sales stay at "0" here.
  Tap(s.btnPeriodCustom);
  EXPECT_TRUE(s.pnlCustomRange->isVisible());
  EXPECT_EQ(s.edtStartDate->text().toStdString(), "2025-01-15");
  EXPECT_EQ(Text(s.lblPeriodHint), "Business date · 2025-01-15(Wed) ~ 2025-01-15(Wed)");
  EXPECT_EQ(Text(s.lblSalesValue), "0") << "nothing loads until Refresh";
  TScriptedMessageDialogs dialogs;
  s.edtStartDate->setText("2024-01-01");
  s.edtEndDate->setText("2025-01-01");
  // A plain tap, as the range is refused with a message and there is no load to wait for.
  Tap(s.btnRefresh);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "The lookup range cannot exceed 366 days.");
  // Typed without dashes, while the start date has them: the fields take both forms.
  s.edtEndDate->setText("20241231");
  TapAndLoad(s, s.btnRefresh);
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(Text(s.lblSalesValue), "12,000");
  EXPECT_EQ(s.PeriodKey(), "custom");
  SaveScreenshot(&s, "quick-report-custom");
  Tap(s.btnPeriodToday);
  EXPECT_FALSE(s.pnlCustomRange->isVisible());
}

// At 02:30 on the 16th the business day is still the 15th, and shift close must be handed that
// day, not the calendar date.
TEST_F(DailyQuickReportTest, ShiftCloseTakesTheBusinessDayAndAskAiItsQuestion) {
  clock_.SetLocal(2025, 1, 16, 2, 30, 0);  // after midnight, before the cutoff
  auto& s = Screen();
  std::vector<std::string> closed;
  s.OnShiftClose = [&](const std::string& date) { closed.push_back(date); };
  int backs = 0;
  s.OnBack = [&] { ++backs; };
  Tap(s.btnShiftClose);
  EXPECT_EQ(closed, std::vector<std::string>{"20250115"});
  Tap(s.findChild<QWidget*>("btnBack"));
  EXPECT_EQ(backs, 1);

  TRecordingNavigator navigator;
  // The wait is needed because the period buttons are off during a load, and the custom button is
  // tapped next.
  TapAndLoad(s, s.btnPeriodWeek);
  Tap(s.btnAskAi);
  Tap(s.btnPeriodCustom);
  // The custom period has no question of its own and asks the one about today.
  Tap(s.btnAskAi);
  ASSERT_EQ(navigator.Questions.size(), 2u);
  EXPECT_EQ(navigator.Questions[0], "Analyze this week's sales, top menus, and trends");
  EXPECT_EQ(navigator.Questions[1], "Summarize today's sales, top menus, and notable changes");

}

// The gate holds the worker inside its read, so the loading state can be checked without racing
// the load. The order is written after the first load: the screen still shows "0", and a dropped
// load that got through would show up as 5,000.
TEST_F(DailyQuickReportTest, ALoadRunsOnAWorkerTheScreenSaysSoAndBackDropsIt) {
  auto& s = Screen();
  Refresh(s);
  EXPECT_EQ(Text(s.lblSalesValue), "0");
  Order("a", 5000, "card", "Latte");
  int backs = 0;
  s.OnBack = [&] { ++backs; };
  // Set after the first load, so the gate's counts begin with the load that is dropped.
  s.SetReader(gate_.Reader());
  const auto controls = std::vector<QWidget*>{s.btnPeriodToday, s.btnPeriodYesterday, s.btnPeriodWeek,
                                              s.btnPeriodCustom, s.edtStartDate, s.edtEndDate, s.btnRefresh,
                                              s.btnPrint, s.btnShare, s.btnShiftClose, s.btnSortQty,
                                              s.btnSortAmount};
  QWidget* back = s.findChild<QWidget*>("btnBack");
  Tap(s.btnPeriodToday);
  // Once the worker is known to be in its read, the load cannot end until the gate opens, so the
  // checks up to the release see a steady state.
  ASSERT_TRUE(gate_.WaitFor(gate_.Entered, 1)) << "the load reads on its worker";
  // While the figures load every period, range, action and sort control is
  // off, the screen says so, and Back still answers.
  EXPECT_TRUE(s.Loading());
  EXPECT_EQ(Text(s.lblSyncStatus), "Loading…");
  for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(back->isEnabled());
  SaveScreenshot(&s, "quick-report-loading");
  Tap(back);
  EXPECT_EQ(backs, 1);
  // Back ends the loading state at once, with the worker still held at the gate, and gives every
  // control back.
  EXPECT_FALSE(s.Loading());
  for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

  // The dropped load ends on its worker; its figures are not shown.
  gate_.Release();
  // Waiting for the read to end and then pumping twice gives a late result its chance to reach the
  // screen; without that, the unchanged "0" would prove little.
  ASSERT_TRUE(gate_.WaitFor(gate_.Done, 1));
  Pump();
  Pump();
  EXPECT_EQ(Text(s.lblSalesValue), "0");
  EXPECT_EQ(s.Data().Summary.TotalAmount, 0);

  // The next load is shown in one step.
  Load(s);
  EXPECT_EQ(Text(s.lblSalesValue), "5,000");
  EXPECT_EQ(Text(s.lblOrdersValue), "1 orders");
  EXPECT_EQ(gate_.Count(gate_.Done), 2);
}

TEST_F(DailyQuickReportTest, CountsOfSixDigitsAndAYearsAmountsAreShownWhole) {
  auto& s = Screen();
  // The figures come from this reader instead of the database, as writing 110,001 orders would be
  // slow. The counts of each block add up to the summary: 100001 + 10000 = 110001.
  s.SetReader([](const TQuickReportRequest& request, TDbReadSession&) {
    TQuickReportResult result;
    TDailyQuickReportData& d = result.Data;
    d.Period = request.Period;
    d.Summary.OrderCount = 110001;
    d.Summary.TotalAmount = 987654321098;
    d.Payments.Rows = {{"card", 100001, 987654321098}, {"cash", 10000, 5000}};
    d.OrderTypes.Rows = {{"sale", 100001, 987654320000}, {"dine_in", 10000, 1098}};
    d.AverageTicket = 8978;
    return result;
  });
  Refresh(s);
  ASSERT_EQ(Visible(s.OrderTypeRows()), 2);
  // The first row of each pool holds the widest count and amount, so if its columns are wide
  // enough the second row's are too.
  for (const auto* rows : {&s.OrderTypeRows(), &s.PaymentRows()}) {
    const auto& row = rows->front();
    EXPECT_EQ(row.Count->text().toStdString(), "100001 orders");
    // The text is measured in each label's own font; a label narrower than that would cut digits
    // off. The checks after it keep name, count and amount in this order from left to right
    // without overlap.
    const QFontMetrics count(row.Count->font()), amount(row.Amount->font());
    EXPECT_GE(row.Count->width(), count.horizontalAdvance(row.Count->text())) << "the count is not clipped";
    EXPECT_GE(row.Amount->width(), amount.horizontalAdvance(row.Amount->text()));
    EXPECT_LE(row.Count->geometry().right(), row.Amount->x()) << "the count stays clear of the amount";
    EXPECT_LE(row.Name->geometry().right(), row.Count->x());
    EXPECT_LE(row.Amount->geometry().right(), row.Panel->width());
    // The second row's columns line up with the first's.
    EXPECT_EQ((*rows)[1].Count->geometry(), row.Count->geometry());
  }
  SaveScreenshot(&s, "quick-report-six-digit-counts");
}

// A day of the largest sale keeps the first digits of every amount the
// report draws: the cards, the rows and the best sellers' grid, each made
// smaller, then ended with "…".
TEST_F(DailyQuickReportTest, TheLargestAmountsKeepTheirFirstDigits) {
  // With a single order of quantity 1, the total, the average, the payment row, the order type row
  // and the grid all have to show this same amount.
  Order("g", kMaxAmountMinor, "card", "Gold", 1);
  auto& s = Screen(1024, 768);
  Refresh(s);
  // The label still holds the full amount, so the checks that follow look at how it is drawn and
  // not at its text.
  EXPECT_EQ(Text(s.lblSalesValue), FormatMoney(kMaxAmountMinor));
  for (QLabel* l : {s.lblSalesValue, s.lblAverageValue, s.PaymentRows()[0].Amount, s.OrderTypeRows()[0].Amount})
    EXPECT_TRUE(LabelKeepsAmountStart(l)) << FromQ(l->objectName());
  ASSERT_TRUE(s.grdTopMenus->isVisible());
  QTableWidgetItem* amount = s.grdTopMenus->item(1, 3);
  ASSERT_NE(amount, nullptr);
  // A grid cell is not a label, so the grid is painted into a recording device and the amount is
  // looked for within its own cell, one pixel in from either side.
  TRecordingPaintDevice device(s.grdTopMenus->viewport()->size());
  s.grdTopMenus->viewport()->render(&device);
  EXPECT_TRUE(KeepsAmountStart(device, s.grdTopMenus->visualItemRect(amount).adjusted(1, 0, -1, 0), FromQ(amount->text())));
  SaveScreenshot(&s, "quick-report-largest-amounts");
}

// 17,000 kept and 12,000 refunded make 29,000 before refunds. The card's main figure is the net
// 17,000, and the breakdown explains the difference with the number of refunds in brackets.
TEST_F(DailyQuickReportTest, TheSalesCardShowsTheRefundsTheNetTotalLeavesOut) {
  Order("a", 17000, "card", "Latte");
  Order("r", 12000, "card", "Cake");
  ExecSql("UPDATE orders SET order_status = 'REFUNDED', payment_status = 'refunded' WHERE order_id = 'r'");
  auto& s = Screen();
  Refresh(s);
  EXPECT_EQ(Text(s.lblSalesValue), "17,000");
  EXPECT_EQ(s.lblSalesBreakdown->toolTip().toStdString(), "Before refunds 29,000 · Refunds -12,000 (1)");
  EXPECT_EQ(Text(s.lblSalesBreakdown), "Before refunds 29,000 · Refunds -12,000 (1)") << "whole at 1280 wide";
  const QLabel* title = s.pnlCardSales->findChild<QLabel*>("lblTitle");
  // Measured from the end of the title's drawn text, since its label may be wider than the words
  // in it.
  EXPECT_GT(s.lblSalesBreakdown->x(), title->x() + QFontMetrics(title->font()).horizontalAdvance(title->text()));
  EXPECT_LE(s.lblSalesBreakdown->geometry().right(), s.pnlCardSales->width() - 14);
  SaveScreenshot(&s, "quick-report-refunds");
}

TEST_F(DailyQuickReportTest, AFailedStoreOfTheDayTotalsIsShownAndChangesNothing) {
  Order("a", 5000, "card", "Latte");
  // The trigger is made from outside the application's own connection, on the database file, so
  // that connection is brought to idle first.
  dmDatabase->ResetToIdle();
  // RAISE(FAIL) stops the insert but leaves the transaction open, so the application has to end it
  // itself; the check on IsWriteActive below depends on this.
  SqliteShell(DbPath(), "CREATE TRIGGER refuse_totals BEFORE INSERT ON report_day_totals BEGIN "
                        "SELECT RAISE(FAIL, 'no room for totals'); END;");
  // The marks name the days whose stored totals are out of date. They must survive a failed store
  // unchanged, or the day would pass for stored while no totals exist.
  const std::string marks = QueryText("SELECT business_date || '/' || version FROM report_day_dirty");
  auto& s = Screen();
  // Installed before the load, because the warning comes up in the course of it and the store
  // after it.
  TScriptedMessageDialogs dialogs;
  Refresh(s);
  // The totals are stored after the figures are shown, so the end of the load is not enough to
  // wait for.
  ASSERT_TRUE(WaitStored(s));
  EXPECT_EQ(Text(s.lblSalesValue), "5,000") << "the figures stand";
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "The quick report could not save its day totals. The figures shown were counted from the orders.");
  EXPECT_EQ(dialogs.Shown[0].DialogType, mtWarning);
  EXPECT_EQ(QueryText("SELECT business_date || '/' || version FROM report_day_dirty"), marks);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM report_day_totals"), "0");
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_NE(ReadLog().find("no room for totals"), std::string::npos) << "the log keeps the database's words";
  // The screen goes on: the next load counts the day again.
  Load(s);
  EXPECT_EQ(Text(s.lblSalesValue), "5,000");
}

// Each value is saved before Screen() builds a new form, as a form that already exists would not
// show it. "THIS_WEEK" selects the last seven days, and "month", which the screen does not offer,
// falls back to today.
TEST_F(DailyQuickReportTest, TheDefaultPeriodIsReadAtCreation) {
  TOrderPrintSettingsService::SetQuickReportDefaultPeriod("THIS_WEEK");
  EXPECT_EQ(Screen().PeriodKey(), "last_7_days");
  EXPECT_TRUE(screen_->btnPeriodWeek->Active());
  TOrderPrintSettingsService::SetQuickReportDefaultPeriod("yesterday");
  EXPECT_EQ(Screen().PeriodKey(), "yesterday");
  TOrderPrintSettingsService::SetQuickReportDefaultPeriod("month");
  EXPECT_EQ(Screen().PeriodKey(), "today");
}

TEST_F(DailyQuickReportTest, PrintGoesThroughThePreviewAndShareThroughTheClipboard) {
  // A new store signed in before its profile was saved: named as its receipts name it.
  ExecSql("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES ('" +
          TStoreContextService::GetStoreId() + "', 'Local Store', 'x', 'x')");
  // This name has to win over the "Local Store" of the profile, both on paper and in the shared
  // text.
  TServerSessionService::SetAppSetting("server_store_name", "Varnel Seongsu");
  Order("a", 5000, "card", "Latte");
  TTcpPrinterDouble printer;
  UseTcpReceiptPrinter(printer.Port());
  auto& s = Screen();
  Refresh(s);
  std::string preview;
  // Registered before the tap: the preview is modal and keeps the test inside Tap until the
  // handler has pressed its print button.
  WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    SaveScreenshot(form, "quick-report-print-preview");
    Tap(form->PrintButton());
  });
  Tap(s.btnPrint);
  // The job reaches the printer double over TCP, so it may arrive after the tap has returned.
  ASSERT_TRUE(WaitUntil([&] { return printer.JobCount() >= 1; }));
  ASSERT_EQ(printer.JobCount(), 1u);
  const std::string paper = PrintedText(printer.JobBytes());
  EXPECT_EQ(paper.find("  store"), std::string::npos) << "no raw order type on paper\n" << paper;
  // Either language is accepted for the order type, as the paper need not follow the language set
  // for the screen.
  EXPECT_TRUE(paper.find("Counter Sale") != std::string::npos || paper.find("매장 (카운터)") != std::string::npos)
      << paper;
  // A match at position 0 means that the store's name is the first line on the paper.
  EXPECT_EQ(paper.rfind("Varnel Seongsu\n", 0), 0u) << paper;
  EXPECT_EQ(paper.find("Local Store"), std::string::npos) << paper;

  TMemoryClipboard clipboard;
  TRecordingOpener opener;
  TScriptedMessageDialogs dialogs;
  // Yes to the question sends the text on to the browser as a link; the link is built from the
  // same text that went to the clipboard.
  dialogs.Answers = {mrYes};
  Tap(s.btnShare);
  EXPECT_EQ(clipboard.Text, TDailyQuickReportService::BuildShareText(s.Data()));
  EXPECT_NE(clipboard.Text.find("Net Sales / Ventas Netas: 5,000"), std::string::npos) << clipboard.Text;
  EXPECT_NE(clipboard.Text.find("Store / Tienda: Varnel Seongsu\r\n"), std::string::npos) << clipboard.Text;
  ASSERT_EQ(opener.Urls.size(), 1u);
  EXPECT_EQ(opener.Urls[0], TDailyQuickReportService::ShareLink(clipboard.Text));
  dialogs.Answers = {mrNo};
  Tap(s.btnShare);
  EXPECT_EQ(opener.Urls.size(), 1u) << "No leaves the browser closed";
}

}  // namespace
}  // namespace varnel::test
