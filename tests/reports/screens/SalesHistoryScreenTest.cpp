// The sales history screen offscreen, driven as a manager would with taps:
// the periods and the custom range (366 days in, 367 out), an empty result,
// delivery and refund-pending rows, the cash receipt button of a KRW store
// and none in a USD store, a reprint through the preview to the printer
// double, and refunds of cash and card sales (the scripted terminal) with
// the admin password typed on its prompt. Screenshots of each.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "core/MessageBoxCompat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/AppLanguage.h"
#include "payments/CashReceiptService.h"
#include "payments/screens/untCashReceiptDialog.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/SalesHistoryTestSupport.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistory.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/CustomPaymentMethods.h"
#include "support/PrinterDoubles.h"
#include "support/RecordingPaintDevice.h"
#include "support/SalesHistorySeed.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"
#include "settings/screens/AdminPasswordAnswer.h"

namespace varnel::test {
namespace {

// Goes to AnswerPassword in the tests whose refund gets past the question. Where the question is
// answered No, nothing is typed, because the refund ends before the prompt.
constexpr const char* kFactoryPassword = "6837";

// Fixture for the tests below. The business day counts as 2025-06-02 throughout, so a seeded
// order's date decides which period lists it. A test seeds its rows first, then calls Screen(),
// taps, and compares labels, grid cells, the scripted message boxes and the database.
class SalesHistoryScreenTest : public SalesHistoryTest {
 protected:
  void SetUp() override {
    // The base setup has to run first: Currency is an UPDATE and changes nothing unless a store
    // profile row is already there.
    SalesHistoryTest::SetUp();
    ResetUiState();
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    Currency("KRW", 0);
  }
  void TearDown() override {
    // Fixture members are destroyed only after TearDown returns, so the screen is dropped by hand
    // while the dialog double, the UI assets and the base fixture still exist.
    screen_.reset();
    // A popup or modal left open by a failed test would otherwise stay on screen and take the taps
    // of the next one. Pump then lets the pending events run before the assets are freed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
    boxes_.reset();
    FreeUiAssets();
    ResetUiState();
    SalesHistoryTest::TearDown();
  }
  // The UPDATE has no WHERE and so covers every store profile. With a minor unit of 0 the stored
  // 4500 reads "4,500 KRW". The tests call this before building the screen that is to show the
  // currency.
  static void Currency(const std::string& code, int minorUnit) {
    Exec("UPDATE store_profiles SET currency_code = :c, currency_minor_unit = :m",
         {{"c", code}, {"m", std::to_string(minorUnit)}});
  }
  // Replaces the fixture's screen and returns the new one, so a reference from an earlier call
  // dangles afterwards. Rows must be seeded before the call; later ones appear only after another
  // reload.
  TfrmSalesHistory& Screen(int w = 1280, int h = 800) {
    // The new screen is constructed before the assignment destroys the old one, so on a second
    // call both exist for a moment.
    screen_ = std::make_unique<TfrmSalesHistory>(nullptr);
    screen_->resize(w, h);
    screen_->show();
    Pump();
    screen_->ReloadSales();
    Pump();
    return *screen_;
  }
  static std::string Text(QLabel* l) { return FromQ(l->text()); }
  // Row 0 of the model is the header, so grid row r shows Rows()[r - 1]. Row 1 is the first sale.
  static std::string Cell(TfrmSalesHistory& s, int row, int col) {
    return FromQ(s.grdSales->model()->index(row, col).data().toString());
  }
  // The grid's data rows as "receipt no|type|amount|status".
  static std::string GridRows(TfrmSalesHistory& s) {
    // Walks Rows() and not the model's row count, because an empty list still has one blank grid
    // row; here it gives "". Column 1, the time, is left out. Rows are joined with ";".
    std::string out;
    for (int r = 1; r <= int(s.Rows().size()); ++r)
      out += (out.empty() ? "" : ";") + Cell(s, r, 0) + "|" + Cell(s, r, 2) + "|" + Cell(s, r, 3) + "|" + Cell(s, r, 4);
    return out;
  }
  // A finger on the grid row.
  static void TapRow(TfrmSalesHistory& s, int row) {
    // The position comes from the current scroll offset, so a row outside the viewport has to be
    // scrolled into view first, as the test of a year of sales does for its last row.
    const QRect r = s.grdSales->visualRect(s.grdSales->model()->index(row, 0));
    Press(s.grdSales->viewport(), r.center());
    Release(s.grdSales->viewport(), r.center());
    Pump();
  }
  // Returns the texts of the boxes shown since Shown was last cleared. Tests clear it between
  // steps, so that size and index checks speak of one step alone.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& d : boxes_->Shown) out.push_back(d.Text);
    return out;
  }
  // Must be called before the tap that starts the refund: the prompt is modal, so the tap does not
  // return until somebody has answered it.
  static void AnswerPassword(const std::string& digits) { AnswerNextAdminPrompt(digits); }
  // Declared before screen_, so that plain member destruction too would remove the screen first
  // and the dialog double after it.
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::unique_ptr<TfrmSalesHistory> screen_;
};

TEST_F(SalesHistoryScreenTest, PeriodButtonsChangeTheRangeAndTheGridFollowsOnApply) {
  // The dates sit on the edges of the periods: the week ending 2 June starts on 27 May, so week-1
  // is just inside it and old-1, one day earlier, must never be listed.
  PosOrder("today-1", "2025-06-02T09:15:00", "COMPLETED", "paid", 4500);
  PosOrder("yday-1", "2025-06-01T20:30:00", "REFUNDED", "refunded", 12000);
  PosOrder("week-1", "2025-05-27T11:00:00", "CANCELLED", "unpaid", 3000);
  PosOrder("old-1", "2025-05-26T11:00:00", "COMPLETED", "paid", 1000);
  auto& s = Screen();
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20250602-20250602");
  EXPECT_EQ(GridRows(s), "today-1|Counter Sale|4,500 KRW|Completed");
  // The time cell holds two lines, the date with its weekday and then the time, which is why a
  // newline is expected inside one cell.
  EXPECT_EQ(Cell(s, 1, 1), "6/2(Mon)\n09:15");
  EXPECT_EQ(Text(s.lblResults), "Results (1 total)");
  EXPECT_EQ(Text(s.lblDetailTitle), "#today-1");
  EXPECT_EQ(Text(s.lblChannelInfo), "Order type: Counter Sale") << "the list and the detail name a counter sale alike";
  EXPECT_TRUE(s.btnToday->Active());

  Tap(s.btnYesterday);
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20250601-20250601");
  EXPECT_TRUE(s.btnYesterday->Active());
  EXPECT_FALSE(s.btnToday->Active());
  EXPECT_EQ(GridRows(s), "today-1|Counter Sale|4,500 KRW|Completed") << "the grid waits for Apply";
  Tap(s.btnApply);
  EXPECT_EQ(GridRows(s), "yday-1|Counter Sale|12,000 KRW|Refunded");

  Tap(s.btnWeek);
  // Both ends count: 27 May to 2 June is seven days, today included.
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20250527-20250602");
  EXPECT_EQ(Text(s.lblRangeHint), "Filtered by business date");
  // Enter in the search edit applies too, and is swallowed.
  s.edtSearch->setFocus();
  // The week was chosen but not applied, so the grid still holds yesterday's single row. Going to
  // three rows below can therefore come only from this key. sendEvent delivers at once, so
  // isAccepted() already tells what the edit did with it.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(s.edtSearch, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(GridRows(s),
            "today-1|Counter Sale|4,500 KRW|Completed;yday-1|Counter Sale|12,000 KRW|Refunded;"
            "week-1|Counter Sale|3,000 KRW|Cancelled");
  EXPECT_EQ(Text(s.lblResults), "Results (3 total)");
  SaveScreenshot(&s, "sales-history-week");

  // The status filter applies at the next reload.
  s.cboStatus->setCurrentIndex(2);
  // Choosing a status reads nothing: the three rows stay until Apply is tapped.
  EXPECT_EQ(s.Rows().size(), 3u);
  Tap(s.btnApply);
  // Filter entry 2 covers refunded and cancelled sales together, which is why both remain while
  // the completed one goes.
  EXPECT_EQ(GridRows(s), "yday-1|Counter Sale|12,000 KRW|Refunded;week-1|Counter Sale|3,000 KRW|Cancelled");
  // The detail follows the tapped row: a cancelled, unpaid order cannot be reprinted or refunded.
  TapRow(s, 2);
  // SelectedIndex counts sales from 0 and the grid counts its header as row 0, so tapping grid row
  // 2 selects index 1.
  EXPECT_EQ(s.SelectedIndex(), 1);
  EXPECT_EQ(Text(s.lblDetailTitle), "#week-1");
  EXPECT_EQ(Text(s.lblDetailStatus), "Cancelled");
  EXPECT_FALSE(s.btnReprint->isEnabled());
  EXPECT_FALSE(s.btnRefund->isEnabled());
  TapRow(s, 0);
  EXPECT_EQ(s.SelectedIndex(), 1) << "the header row selects nothing";
}

TEST_F(SalesHistoryScreenTest, ACustomRangeOf366DaysIsTakenAnd367AreRefused) {
  // The two orders lie one day apart at the far end of the longest range. Whether "b" is listed
  // shows if 1 June 2024 was let in.
  PosOrder("a", "2024-06-02T10:00:00", "COMPLETED", "paid", 1000);
  PosOrder("b", "2024-06-01T10:00:00", "COMPLETED", "paid", 2000);
  auto& s = Screen();
  Tap(s.btnCustom);
  ASSERT_TRUE(s.CustomMode());
  ASSERT_TRUE(s.edtStartDate->isVisible());
  // The custom range opens on the range in force, here today at both ends, so that applying it
  // untouched changes nothing.
  EXPECT_EQ(FromQ(s.edtStartDate->text()), "2025-06-02");
  EXPECT_EQ(FromQ(s.edtEndDate->text()), "2025-06-02");
  EXPECT_GT(s.grdSales->y(), s.edtStartDate->mapTo(&s, QPoint(0, 0)).y()) << "the range row sits above the grid";

  // The cases depend on their order. The first loads "a", and the two refused ranges after it
  // expect "a" only because they must leave those rows alone. 2 June 2024 to 2 June 2025 is 365
  // days apart and 366 with both ends counted; starting on 1 June makes 367.
  const struct {
    const char* Start;
    const char* End;
    const char* Warning;
    const char* Rows;
  } cases[] = {
      {"2024-06-02", "2025-06-02", "", "a"},  // 366 days
      {"2024-06-01", "2025-06-02", "The lookup range cannot exceed 366 days.", "a"},
      {"2025-06-03", "2025-06-02", "Start date cannot be after end date.", "a"},
      {"2024-06-01", "2024-06-02", "", "a,b"},
  };
  for (const auto& c : cases) {
    // Without this, shown[0] would still be the warning of an earlier case.
    boxes_->Shown.clear();
    s.edtStartDate->setDate(QDate::fromString(c.Start, "yyyy-MM-dd"));
    s.edtEndDate->setDate(QDate::fromString(c.End, "yyyy-MM-dd"));
    Tap(s.btnApply);
    const std::vector<std::string> shown = Messages();
    EXPECT_EQ(shown.empty() ? "" : shown[0], c.Warning) << c.Start << " " << c.End;
    std::string ids;
    for (const auto& r : s.Rows()) ids += (ids.empty() ? "" : ",") + r.OrderId;
    EXPECT_EQ(ids, c.Rows) << c.Start << " " << c.End << ": a refused range keeps the rows";
  }
  // The range now is that of the last case, the last one accepted. The compact form is what the
  // screen keeps; the hint below writes the same dates with dashes.
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20240601-20240602");
  EXPECT_EQ(Text(s.lblRangeHint), "Business date · 2024-06-01 ~ 2024-06-02");
  SaveScreenshot(&s, "sales-history-custom-range");
  // Enter in a date edit applies the range as well.
  s.edtEndDate->setDate(QDate(2024, 6, 1));
  s.edtEndDate->setFocus();
  // Key_Enter with the keypad modifier is the Enter key of the number pad, a different key code
  // from the Key_Return sent to the search edit in the test above. Both have to apply.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(s.edtEndDate, &enter);
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20240601-20240601");
  // With the end moved back to 1 June, only "b" is in range.
  EXPECT_EQ(s.Rows().size(), 1u);
  // Choosing a preset period leaves custom mode, so the date row must go away with it.
  Tap(s.btnToday);
  EXPECT_FALSE(s.pnlCustomRange->isVisible());
}

// Each load of the list logs one line of what it read: not the machine's
// paths of the SQLite library and its shell, and not the search word (a
// customer's name or phone).
TEST_F(SalesHistoryScreenTest, EachLoadLogsOneLineOfWhatItReadWithoutPathsOrTheSearchWord) {
  PosOrder("t1", "2025-06-02T10:00:00", "COMPLETED", "paid", 8000);
  auto& s = Screen();
  // Reads the whole log again on each call and counts the places where the text starts, so a count
  // taken before a step can be compared with one taken after it.
  const auto count = [this](const std::string& text) {
    size_t n = 0;
    const std::string log = ReadLog();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // Opening the screen has already logged its own load, so the checks compare with these starting
  // counts and not with fixed numbers.
  const size_t loads = count("SalesHistory.RefreshSalesList:");
  const size_t library = count("sqlite3_dll=");
  const size_t shell = count("sqlite3_cli=");
  // Two loads follow, one with a phone number in the search and one with the search empty. That
  // gives the two extra lines expected below.
  s.edtSearch->setText("010-5000-1234");
  Tap(s.btnApply);
  Pump();
  s.edtSearch->clear();
  Tap(s.btnApply);
  Pump();
  EXPECT_EQ(count("SalesHistory.RefreshSalesList:"), loads + 2) << "one line per load";
  EXPECT_EQ(count("sqlite3_dll="), library) << "the library's path is no part of a load";
  EXPECT_EQ(count("sqlite3_cli="), shell);
  EXPECT_EQ(count("010-5000"), 0u) << "the search word stays out of the log";
  // Exactly one of the loads had a search word, and its line shows three asterisks in its place.
  // The load with an empty search must not look as if it had one.
  EXPECT_EQ(count("search=*** status="), 1u);
  EXPECT_EQ(GridRows(s), "t1|Counter Sale|8,000 KRW|Completed");
}

TEST_F(SalesHistoryScreenTest, AnEmptyResultShowsOneBlankRowAndNothingToActOn) {
  auto& s = Screen();
  // Two rows are the header and one blank row. Rows() itself is empty, so the blank row stands for
  // no sale.
  EXPECT_EQ(s.grdSales->model()->rowCount(), 2);
  EXPECT_EQ(Cell(s, 1, 0), "");
  EXPECT_EQ(Text(s.lblResults), "Results (0 total)");
  EXPECT_EQ(Text(s.lblDetailTitle), "#-");
  EXPECT_EQ(Text(s.lblItemCount), "0 items");
  EXPECT_EQ(Text(s.lblPaymentValue), "-");
  EXPECT_EQ(Text(s.lblDetailStatus), "-");
  EXPECT_TRUE(s.lblNoItems->isVisible());
  EXPECT_FALSE(s.btnReprint->isEnabled());
  EXPECT_FALSE(s.btnRefund->isEnabled());
  EXPECT_FALSE(s.btnCashReceipt->isVisible());
  // The blank row can be tapped like any other, but there is no sale behind it, so the index stays
  // at -1.
  TapRow(s, 1);
  EXPECT_EQ(s.SelectedIndex(), -1);
  SaveScreenshot(&s, "sales-history-empty");
}

TEST_F(SalesHistoryScreenTest, DeliveryAndRefundPendingRowsShowTheirOwnDetail) {
  // Listed under the receipt number "Nb1". It is an hour newer than t1 and so comes first, which
  // fixes the grid rows used below: 1 is the delivery and 2 the table sale.
  ChannelOrder("b1", "BAEMIN", "2025-06-02T11:00:00", "COMPLETED", 15000);
  Exec(
      "INSERT INTO channel_order_items (id, channel_order_id, item_seq, menu_name, quantity, unit_price_minor, "
      "total_price_minor, created_at) VALUES ('i1', 'b1', 1, 'Chicken', 1, 15000, 15000, 'x')");
  PosOrder("t1", "2025-06-02T10:00:00", "COMPLETED", "paid", 8000);
  Exec("UPDATE orders SET order_type = 'DINE_IN' WHERE order_id = 't1'");
  // The order itself stays COMPLETED. What makes its row read "Refund Pending" is the settlement
  // inserted next, whose refund_status is still pending.
  Exec(
      "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
      "updated_at) VALUES ('to-1', :t, :s, 'closed', 8000, 'x', 'x')",
      {{"t", kTable}, {"s", kStore}});
  Exec(
      "INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, "
      "refund_status, created_at) VALUES ('st-1', 'to-1', 't1', 'full', 'pending', 'x')");
  auto& s = Screen();
  EXPECT_EQ(GridRows(s), "Nb1|Baemin|15,000 KRW|Completed;t1|Table|8,000 KRW|Refund Pending");

  // The delivery row: channel, settlement line, order sheet, no refund.
  EXPECT_EQ(Text(s.lblDetailTitle), "#Nb1");
  EXPECT_EQ(Text(s.lblDetailTime), "Ordered at: 11:00");
  EXPECT_EQ(Text(s.lblChannelInfo), "Channel: Baemin (Shop)");
  EXPECT_EQ(Text(s.lblBusinessDay), "Business day: 2025-06-02");
  EXPECT_EQ(Text(s.lblPaymentLabel), "Settlement");
  // The payout is what is left of the order after its deductions: 15,000 - 300 - 0 = 14,700.
  EXPECT_EQ(Text(s.lblPaymentValue), "Commission 300 KRW / Delivery 0 KRW / Payout 14,700 KRW");
  EXPECT_EQ(FromQ(s.btnReprint->Caption()), "Print order sheet");
  EXPECT_FALSE(s.btnRefund->isVisible());
  EXPECT_FALSE(s.btnCashReceipt->isVisible()) << "no cash receipt for a delivery row";
  // With refund and cash receipt hidden, the reprint button takes the whole row: the panel's width
  // less 28 for the margins.
  EXPECT_EQ(s.btnReprint->width(), s.pnlActions->width() - 28);
  EXPECT_EQ(Text(s.lblItemCount), "1 items");
  ASSERT_EQ(s.ItemRenderer()->RowCount(), 1);
  EXPECT_EQ(s.ItemRenderer()->Items()[0].Name, "Chicken");
  EXPECT_FALSE(s.lblNoItems->isVisible());
  SaveScreenshot(&s, "sales-history-delivery");
  // The order sheet goes straight to the printer, without a preview.
  {
    // The double lives in its own block and is gone before the refund steps. No preview callback
    // is armed here, since the order sheet must print without one.
    TTcpPrinterDouble tcp;
    UseTcpReceiptPrinter(tcp.Port());
    Tap(s.btnReprint);
    ASSERT_TRUE(tcp.WaitForQuiet());
    EXPECT_EQ(tcp.JobCount(), 1u);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Order sheet sent to the printer.");
    // The refund question further down is expected as the first message, so the print message has
    // to go.
    boxes_->Shown.clear();
  }
  // A tap on the status wrapper opens its list.
  Tap(s.cboStatus->parentWidget());
  EXPECT_TRUE(s.cboStatus->view()->isVisible());
  // The open list is closed again before the test goes on to tap the grid.
  s.cboStatus->hidePopup();

  // The table settlement whose refund did not finish.
  TapRow(s, 2);
  EXPECT_EQ(Text(s.lblDetailStatus), "Refund Pending");
  EXPECT_EQ(Text(s.lblChannelInfo), "Order type: Table");
  EXPECT_TRUE(s.btnRefund->isVisible());
  EXPECT_TRUE(s.btnRefund->isEnabled());
  EXPECT_EQ(FromQ(s.btnReprint->Caption()), "Reprint receipt");
  SaveScreenshot(&s, "sales-history-refund-pending");
  // No password is armed: the answer No has to end the refund before any prompt. The question
  // differs from the plain one because an earlier refund of this sale was left pending.
  boxes_->Answers = {mrNo};
  Tap(s.btnRefund);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "The previous refund did not finish. If the card was already voided, retry will finalize "
            "the ledger only. Continue?");
  EXPECT_EQ(Sql("SELECT order_status FROM orders WHERE order_id = 't1'"), "COMPLETED") << "No changes nothing";
}

// A type wider than its pill ("Counter Sale" in the narrow type column) is
// made smaller or ended with "…", never centred past both edges.
TEST_F(SalesHistoryScreenTest, ATypeWiderThanItsPillKeepsItsFirstLetters) {
  // One type too long for its pill and one short one, so that both the shortened and the untouched
  // drawing are checked. t1 is an hour newer and takes grid row 1.
  PosOrder("c1", "2025-06-02T10:00:00", "COMPLETED", "paid", 8000);
  PosOrder("t1", "2025-06-02T11:00:00", "COMPLETED", "paid", 9000);
  Exec("UPDATE orders SET order_type = 'DINE_IN' WHERE order_id = 't1'");
  auto& s = Screen();
  ASSERT_EQ(s.Rows().size(), 2u);
  for (int row = 1; row <= 2; ++row) {
    const std::string type = Cell(s, row, 2);
    SCOPED_TRACE(type);
    const QRect cell = s.grdSales->visualRect(s.grdSales->model()->index(row, 2));
    // Records the texts painted on it with their position and width, so the check reads what was
    // really drawn. The model's data would give the full type even if the drawing had cut it.
    TRecordingPaintDevice device(s.grdSales->viewport()->size());
    s.grdSales->viewport()->render(&device);
    const std::vector<TPaintedText> texts = device.TextsIn(cell);
    ASSERT_EQ(texts.size(), 1u);
    const std::string shown = FromQ(texts[0].Text);
    EXPECT_GE(texts[0].At.x(), cell.left()) << shown << " starts left of its cell";
    // QRect::right() is left + width - 1, hence the + 1 to get the true edge.
    EXPECT_LE(texts[0].At.x() + texts[0].Width, cell.right() + 1) << shown << " ends right of its cell";
    // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared and later cut
    // off. "Counter S…" leaves "Counter S", which must be the beginning of the type. A text that
    // was not shortened has to match the type in full.
    const bool shortened = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "\u2026") == 0;
    if (shortened)
      EXPECT_EQ(type.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
    else
      EXPECT_EQ(shown, type);
  }
  // Guards the test itself: without a "Counter Sale" row the loop would pass without having met a
  // long type.
  EXPECT_NE(GridRows(s).find("Counter Sale"), std::string::npos) << GridRows(s);
  SaveScreenshot(&s, "sales-history-type-pills");
}

TEST_F(SalesHistoryScreenTest, TheCashReceiptButtonShowsInAKrwStoreOnlyAndCarriesTheOrdersVat) {
  const std::string sold = Sell({Tender("cash", 4500)}, "cash", false);
  // Both are older than the sale just made, so the grid order is sold, refunded, cancelled, the
  // order of the expected array. The cancelled one is hidden although its payment status says
  // paid; the refunded one keeps the button.
  PosOrder("refunded", "2025-06-02T08:00:00", "REFUNDED", "refunded", 2000);
  PosOrder("cancelled", "2025-06-02T07:00:00", "CANCELLED", "paid", 3000);
  auto& s = Screen();
  ASSERT_EQ(s.Rows().size(), 3u);
  const std::string expected[] = {"shown", "shown", "hidden"};
  for (int r = 1; r <= 3; ++r) {
    TapRow(s, r);
    EXPECT_EQ(s.btnCashReceipt->isVisible() ? "shown" : "hidden", expected[r - 1]) << s.Rows()[size_t(r - 1)].OrderId;
  }
  TapRow(s, 1);
  ASSERT_EQ(s.Rows()[0].OrderId, sold);
  // Reprint, cash receipt and refund share the row.
  EXPECT_EQ(s.btnReprint->width(), s.btnCashReceipt->width());
  EXPECT_EQ(s.btnCashReceipt->x(), s.btnReprint->x() + s.btnReprint->width() + 12);
  SaveScreenshot(&s, "sales-history-krw-cash-receipt");

  // The dialog gets the order's total and the VAT of its tax lines.
  const int64_t vat = std::stoll(Sql("SELECT SUM(tax_amount) FROM order_tax_lines WHERE order_id = '" + sold + "'"));
  // Start at -1, which is no valid amount, so that a dialog that never opened fails the checks
  // below.
  int64_t amount = -1, tax = -1;
  // The callback is armed before the tap, because the tap runs the modal dialog and returns only
  // when the callback has closed it. Filling local variables by reference is fine for that reason.
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmCashReceiptDialog*>();
    ASSERT_NE(d, nullptr);
    amount = d->Amount();
    tax = d->TaxAmount();
    Tap(d->CloseButton());
  });
  Tap(s.btnCashReceipt);
  EXPECT_EQ(amount, 4500);
  EXPECT_EQ(tax, vat);
  // An order gone from the file since the list was read opens no receipt with a guessed VAT.
  Exec("DELETE FROM order_tax_lines WHERE order_id = '" + sold + "'");
  Exec("DELETE FROM order_payments WHERE order_id = '" + sold + "'");
  Exec("DELETE FROM order_items WHERE order_id = '" + sold + "'");
  Exec("DELETE FROM orders WHERE order_id = '" + sold + "'");
  // A dialog that opened would be closed and told; the watch goes quiet once the tap is done.
  const auto opened = std::make_shared<bool>(false), armed = std::make_shared<bool>(true);
  WhenModalShows<TAppPopupHostForm>(
      [opened, armed](TAppPopupHostForm* host) {
        if (!*armed) return;
        *opened = true;
        host->close();
      },
      6000, false);
  boxes_->Shown.clear();
  Tap(s.btnCashReceipt);
  *armed = false;
  EXPECT_FALSE(*opened);
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Text, "Order information not found. Check the order number.");
  EXPECT_EQ(boxes_->Shown[0].DialogType, mtWarning);

  // A new screen is built to read the new currency. It replaces the one behind s, so from here on
  // only usd may be used.
  Currency("USD", 2);
  auto& usd = Screen();
  for (int r = 1; r <= 3; ++r) {
    TapRow(usd, r);
    EXPECT_FALSE(usd.btnCashReceipt->isVisible()) << "a USD store never shows it";
  }
  TapRow(usd, 1);
  EXPECT_EQ(usd.btnRefund->x(), usd.btnReprint->x() + usd.btnReprint->width() + 12);
  // The 40 is the margins of 28, as for a single button, plus the gap of 12 between the two.
  EXPECT_EQ(usd.btnReprint->width() + usd.btnRefund->width(), usd.pnlActions->width() - 40);
  SaveScreenshot(&usd, "sales-history-usd");
}

TEST_F(SalesHistoryScreenTest, TwoTaxLinesAreListedAndTheCashReceiptCarriesTheirSumNotAnEleventh) {
  // 11,000 of which 5,000 exempt: the VAT is 545 + 100, not 1,000.
  PosOrder("tax-1", "2025-06-02T09:00:00", "COMPLETED", "paid", 11000);
  // Two lines with different rates and bases. A rate_bp of 1000 is shown as 10%. For the first
  // line, 6,000 with 10% tax included holds 6,000 × 10 / 110 = 545.
  Exec(
      "INSERT INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
      "base_amount, tax_amount, sort_order, created_at) VALUES ('tl-1', 'tax-1', 'KR_VAT', 'VAT', 'included', 1000, "
      "6000, 545, 1, 'x'), ('tl-2', 'tax-1', 'CITY', 'City tax', 'included', 200, 5000, 100, 2, 'x')");
  auto& s = Screen();
  ASSERT_EQ(s.TaxNameLabels().size(), 2u);
  EXPECT_EQ(Text(s.TaxNameLabels()[0]), "VAT(10%)");
  EXPECT_EQ(Text(s.TaxAmountLabels()[1]), "100 KRW");
  // The second tax line is the lower one, so if it lies above the total then the first does too,
  // and the total was moved down to make room.
  EXPECT_LT(s.TaxNameLabels()[1]->y(), s.lblTotalLabel->y());
  int64_t tax = -1;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmCashReceiptDialog*>();
    ASSERT_NE(d, nullptr);
    tax = d->TaxAmount();
    Tap(d->CloseButton());
  });
  Tap(s.btnCashReceipt);
  // The sum 545 + 100. An eleventh of the whole 11,000 would be 1,000, so a VAT worked out from
  // the total cannot pass.
  EXPECT_EQ(tax, 645);
  SaveScreenshot(&s, "sales-history-two-tax-lines");

  // The pointer over a row marks it, leaving the grid clears it.
  const QRect row = s.grdSales->visualRect(s.grdSales->model()->index(1, 2));
  // A move with no button held is a hover and not a drag, so it marks the row without selecting
  // it.
  QMouseEvent move(QEvent::MouseMove, QPointF(row.center()), s.grdSales->viewport()->mapToGlobal(QPointF(row.center())),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(s.grdSales->viewport(), &move);
  // HoveredRow counts grid rows with the header as 0, unlike SelectedIndex, so 1 is the first
  // sale. -1 means none.
  EXPECT_EQ(s.HoveredRow(), 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(s.grdSales->viewport(), &leave);
  EXPECT_EQ(s.HoveredRow(), -1);
}

TEST_F(SalesHistoryScreenTest, AReprintGoesThroughThePreviewToThePrinterAndIsRecorded) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  auto& s = Screen();
  // Without a printer: the preview, then the failure message.
  WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) { Tap(f->PrintButton()); });
  Tap(s.btnReprint);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Receipt printer is not configured. Configure the receipt printer in Settings > Printer.");

  TTcpPrinterDouble tcp;
  UseTcpReceiptPrinter(tcp.Port());
  // Closing the preview prints nothing.
  WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) { Tap(f->CloseButton()); });
  Tap(s.btnReprint);
  EXPECT_EQ(Messages().size(), 1u);
  std::string previewTitle;
  WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* f) {
    previewTitle = FromQ(f->TitleLabel()->text());
    SaveScreenshot(f, "sales-history-reprint-preview");
    Tap(f->PrintButton());
  });
  Tap(s.btnReprint);
  ASSERT_TRUE(tcp.WaitForQuiet());
  // One job in all, although the preview was opened twice with this printer set up: the closed one
  // sent nothing.
  EXPECT_EQ(tcp.JobCount(), 1u);
  EXPECT_FALSE(previewTitle.empty());
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1], "Receipt sent to the printer again.");
  // Two records for three previews. The failed attempt is kept with its reason and the printed one
  // as a success, while the closed preview leaves no record.
  EXPECT_EQ(Sql("SELECT group_concat(print_result || ':' || operator_comment, ',') FROM order_reprints WHERE "
                "order_id = '" +
                order + "'"),
            "fail:printer_not_configured: Printer not enabled or configured,"
            "success:User requested reprint from sales history");
}

// A receipt that printed again is told as printed though the database
// refused its reprint record, with the refusal beside it in the warning
// look, never as an error that would have it printed once more.
TEST_F(SalesHistoryScreenTest, AReprintWhoseRecordIsRefusedIsToldAsPrinted) {
  Sell({Tender("cash", 4500)}, "cash", false);
  TTcpPrinterDouble tcp;
  UseTcpReceiptPrinter(tcp.Port());
  auto& s = Screen();
  // The trigger refuses every insert into order_reprints, so the print works and only the record
  // after it fails.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON order_reprints BEGIN SELECT RAISE(ABORT, 'refused'); END");
  WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) { Tap(f->PrintButton()); });
  Tap(s.btnReprint);
  ASSERT_TRUE(tcp.WaitForQuiet());
  EXPECT_EQ(tcp.JobCount(), 1u);
  // A single box carries both facts, first that the receipt was printed and then that the record
  // was refused.
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Text,
            "Receipt sent to the printer again.\nThe reprint record could not be saved: A database rule refused this "
            "change.");
  EXPECT_EQ(boxes_->Shown[0].DialogType, mtWarning);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM order_reprints"), "0");
}

// The reprint waits for the printer on a worker while the screen is served:
// "sent" and its record only once the printer confirmed the receipt.
TEST_F(SalesHistoryScreenTest, AReprintWaitsForThePrinterOffTheUiThreadAndTellsWhatItConfirmed) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  auto& s = Screen();
  // Shared by the two failing cases: the cashier reads the same text whether the printer was
  // silent or the wait was cancelled. Only the stored record tells them apart.
  const char* failed = "Could not send the Receipt to the printer. Check the printer power, cable, and port connection.";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    const char* Message;
    const char* Record;  // how the record begins
  } cases[] = {
      {TUiWaitPrinter::Confirms, "Receipt sent to the printer again.", "success:"},
      {TUiWaitPrinter::NeverAnswers, failed, "fail:print_failed: tcp 127.0.0.1:"},
      {TUiWaitPrinter::UserCancels, failed, "fail:print_failed: print_wait_cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    boxes_->Shown.clear();
    // The order is the same for all cases, so the records of the previous one are removed and the
    // query below finds just one.
    Exec("DELETE FROM order_reprints");
    TUiWaitPrinter printer(c.Answer);
    printer.UseAsReceiptPrinter();
    WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) { Tap(f->PrintButton()); });
    Tap(s.btnReprint);
    // A wait on the UI thread would print just as well but freeze the screen, which the message
    // and the record alone would not show.
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], c.Message);
    const std::string record =
        Sql("SELECT print_result || ':' || operator_comment FROM order_reprints WHERE order_id = '" + order + "'");
    EXPECT_EQ(record.rfind(c.Record, 0), 0u) << record;
  }
}

// A discounted line shows its discount under it with the label and amount the
// receipt prints; a line without one shows none.
TEST_F(SalesHistoryScreenTest, ALineDiscountIsShownUnderItsLineAsTheReceiptPrintsIt) {
  Menu("m-tea", "Tea", 3000);
  Menu("m-cake", "Cake", 3000);
  // A new sales flow, so that the cart starts empty and holds just the three lines of this test.
  flow = std::make_unique<TSalesFlowService>();
  const struct {
    const char* menu;
    const char* name;
    int64_t price;
    TDiscountKind kind;
    int64_t value;
  } lines[] = {{"m-latte", "Latte", 4500, dkPercent, 10}, {"m-tea", "Tea", 3000, dkNone, 0},
               {"m-cake", "Cake", 3000, dkAmount, 700}};
  for (const auto& l : lines) {
    TCartLine& line = Add(l.menu, l.name, l.price);
    // Tea keeps its full price. It stands between two discounted lines, so a discount row put
    // under the wrong line would show.
    if (l.kind == dkNone) continue;
    TLineDiscountState off;
    off.Kind = l.kind;
    off.Value = l.value;
    // The discount is attached by the line's id, and the reference from Add is finished with
    // before the next Add changes the cart.
    flow->SetLineDiscount(line.LineId, off);
  }
  TPaymentAttemptDraft attempt;
  // The tender has to match the discounted total: 4,500 less 10% is 4,050, Tea stays 3,000, and
  // 3,000 - 700 is 2,300, together 9,350.
  flow->FinalizeSale(kStore, "cash", {Tender("cash", 4050 + 3000 + 2300)}, attempt);
  const std::string order = flow->OrderId;

  auto& s = Screen();
  ASSERT_EQ(s.Rows().size(), 1u);
  EXPECT_EQ(Text(s.lblTotalValue), "9,350 KRW");
  EXPECT_EQ(Text(s.lblItemCount), "3 items") << "a discount is no item";
  std::vector<std::string> rows;
  // RowCount includes the discount rows, so this gives five rows for three items. The price is
  // read from the label on screen, not from the item's data.
  for (int i = 0; i < s.ItemRenderer()->RowCount(); ++i) {
    const auto* price = s.ItemRenderer()->Row(i)->findChild<QLabel*>(TOrderItemViewRenderer::kPriceLabel);
    ASSERT_NE(price, nullptr);
    rows.push_back(s.ItemRenderer()->Items()[size_t(i)].Name + "|" + FromQ(price->text()));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Latte|4,500", "- Discount|-450", "Tea|3,000", "Cake|3,000",
                                            "- Discount|-700"}));
  SaveScreenshot(&s, "sales-history-line-discount");

  // The receipt of the same sale, in the screen's language, prints those
  // rows under the same lines.
  TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  const std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(order);
  ASSERT_NE(content, nullptr);
  std::string preview;
  TReceiptTemplates::BuildReceiptFromContent(*content, false, preview);
  std::vector<std::string> printed;
  std::istringstream in(preview);
  // An item row reads "name  quantity  amount", a discount row "- Discount  amount".
  for (std::string line; std::getline(in, line);) {
    // Keeps the item and discount rows and drops everything else on the receipt, such as header,
    // totals and tax.
    line = TrimText(line);
    if (line.rfind("Latte", 0) != 0 && line.rfind("Tea", 0) != 0 && line.rfind("Cake", 0) != 0 &&
        line.rfind("- Discount", 0) != 0)
      continue;
    // The name ends at the first double space and the amount begins after the last space. "Latte
    // 1  4,500" becomes "Latte|4,500". In "- Discount  -450" the single space after the dash stays
    // part of the name.
    printed.push_back(line.substr(0, line.find("  ")) + "|" + line.substr(line.find_last_of(' ') + 1));
  }
  EXPECT_EQ(printed, rows) << preview;
}

TEST_F(SalesHistoryScreenTest, ACashRefundFromTheScreenAsksThenRefundsAndReloads) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  auto& s = Screen();
  ASSERT_TRUE(s.btnRefund->isEnabled());
  // No at the question: nothing happens.
  boxes_->Answers = {mrNo};
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Refund this payment?"});
  // State ends in "0|" while no refund is recorded and in "1|cash:4500" once one is, so it shows
  // the order, its payment and the refund in one comparison.
  EXPECT_EQ(State(order), "CONFIRMED|paid|0|");

  boxes_->Shown.clear();
  boxes_->Answers = {mrYes};
  // Answers and password are both set before the tap, because the question and the prompt run one
  // after the other inside it.
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Refund this payment?", "Refund completed."}));
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|cash:4500");
  EXPECT_EQ(Cell(s, 1, 4), "Refunded") << "the list was read again";
  EXPECT_EQ(Text(s.lblDetailStatus), "Refunded");
  EXPECT_FALSE(s.btnRefund->isEnabled());
  SaveScreenshot(&s, "sales-history-after-cash-refund");

  // The refunded row refuses a second refund before asking anything.
  boxes_->Shown.clear();
  // The screen has disabled the button, and a disabled one ignores taps. Enabling it by force
  // reaches the check behind it. Neither an answer nor a password is armed, so that check has to
  // come before the question.
  s.btnRefund->setEnabled(true);
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot refund an already cancelled or unpaid order."});
}

TEST_F(SalesHistoryScreenTest, ACardRefundVoidsOnTheTerminalAndAFailedVoidSaysSo) {
  const std::string order = Sell({Tender("card", 4500)}, "card", true);
  auto& s = Screen();
  EXPECT_NE(Text(s.lblPaymentValue).find("Card ("), std::string::npos) << Text(s.lblPaymentValue);

  // Scripts the answer to the first void only. The second refund below finds no scripted answer
  // left and goes through.
  terminal_->VoidAnswers.push_back(TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "99", "Declined"));
  boxes_->Answers = {mrYes};
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Refund this payment?", "Refund failed."}));
  // A declined void must leave the sale paid and without a refund record, so that the same refund
  // can be tried again.
  EXPECT_EQ(State(order), "CONFIRMED|paid|0|");

  boxes_->Shown.clear();
  boxes_->Answers = {mrYes};
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Refund this payment?", "Refund completed."}));
  // Both attempts reached the terminal, the declined one and the one that worked.
  EXPECT_EQ(terminal_->VoidCount(), 2);
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:4500");
}

TEST_F(SalesHistoryScreenTest, AnAmountPast32BitsIsListedAndVoidedWhole) {
  const std::string order = Sell({Tender("card", 4500)}, "card", true);
  // More than a signed 32-bit number holds (2,147,483,647). Squeezed into one it would turn into
  // -1,294,967,296.
  const std::string big = "3000000000";
  // Order and payment are raised together, so that the sale stays paid in full and the refund
  // amount agrees with the total.
  Exec("UPDATE orders SET total_amount = " + big + " WHERE order_id = :id", {{"id", order}});
  Exec("UPDATE order_payments SET amount = " + big + " WHERE order_id = :id", {{"id", order}});
  auto& s = Screen();
  EXPECT_EQ(Cell(s, 1, 3), "3,000,000,000 KRW");
  EXPECT_EQ(s.Rows()[0].TotalAmount, 3'000'000'000LL);
  boxes_->Answers = {mrYes};
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  ASSERT_EQ(terminal_->VoidCount(), 1);
  // The void is the last request the terminal received, so back() is the one to look at.
  EXPECT_EQ(terminal_->Requests.back().Amount, 3'000'000'000LL) << "the void carries the whole amount";
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:" + big);
}

TEST_F(SalesHistoryScreenTest, ARefundNamesCardApprovalsItCouldNotVoidAndAStuckCashReceipt) {
  // Charged on a terminal outside the program, and a cash receipt whose answer was lost.
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  // Turns the stored cash payment into a card payment with an approval number that never came from
  // the scripted terminal. There is nothing for the POS to void, so the number has to be named to
  // the cashier.
  Exec("UPDATE order_payments SET payment_method = 'card', approval_no = 'OFF-77' WHERE order_id = :id",
       {{"id", order}});
  Exec(
      "INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) VALUES "
      "('cr-1', :id, 'ISSUE', 'INCOME', 4500, 'IN_PROGRESS', 'x')",
      {{"id", order}});
  auto& s = Screen();
  // Only one answer is scripted, for the question. The notice at the end is a single box holding
  // both problems, parted by a blank line.
  boxes_->Answers = {mrYes};
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  // One warning in place of the plain completion.
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Refund this payment?",
                "These card approvals were not voided by the POS. Cancel them on the card terminal: OFF-77\r\n\r\n"
                "Refund succeeded, but automatic cash receipt cancel failed: Issue outcome is unknown. Resolve the "
                "issue first."}));
  EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning);
  EXPECT_EQ(terminal_->VoidCount(), 0);
  // The refund counts as done in spite of both problems, and it is booked as card because that is
  // what the payment row now says.
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:4500");
}

// Manual mode asks no terminal: the refund is recorded, and one warning says
// that the card payment or the cash receipt is cancelled on the terminal.
TEST_F(SalesHistoryScreenTest, ARefundInManualModeSaysTheTerminalMustCancelWhatWasOnlyRecorded) {
  const std::string card =
      "The refund is recorded here. The card payment went without a linked terminal (manual mode), so the POS did "
      "not cancel it: cancel it on the card terminal itself.";
  const std::string receipt =
      "The cash receipt cancel is recorded here only. In manual mode no request went to a terminal: cancel it on "
      "the card terminal itself.";
  // The provider is set once before the sale and once before the refund, so a case can sell
  // through a linked terminal and refund without one, as the second does.
  const struct {
    const char* name;
    const char* saleProvider;    // the terminal's provider when sold
    const char* refundProvider;  // and when refunded
    bool card;
    bool cashReceipt;
    std::string warning;
    const char* state;
  } cases[] = {
      {"card sold in manual mode", "manual", "manual", true, false, card, "REFUNDED|refunded|1|card:4500"},
      {"card voided by the fallback of an unknown provider", "kcp_cat", "kis_vc", true, false, card,
       "REFUNDED|refunded|1|card:4500"},
      {"cash with a manual cash receipt", "manual", "manual", false, true, receipt, "REFUNDED|refunded|1|cash:4500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("UPDATE van_terminals SET provider_id = :p", {{"p", c.saleProvider}});
    const std::string order =
        c.card ? Sell({Tender("card", 4500)}, "card", true) : Sell({Tender("cash", 4500)}, "cash", false);
    // Issued after the sale and before the refund, while the sale's provider is still set, so the
    // refund finds a receipt it has to cancel.
    if (c.cashReceipt) {
      std::string message;
      ASSERT_TRUE(TCashReceiptService::IssueReceipt(order, TCashReceiptPurpose::SelfIssue, 4500, 409, "", message));
    }
    Exec("UPDATE van_terminals SET provider_id = :p", {{"p", c.refundProvider}});
    // The scripted terminal is shared by all cases and keeps its count, so only the difference
    // tells whether this refund asked it.
    const int voids = terminal_->VoidCount();
    auto& s = Screen();
    // Sales of earlier cases stay in the list, so the row is looked up by order id. 0 means not
    // found, since grid row 0 is the header and never a sale.
    int row = 0;
    for (size_t i = 0; i < s.Rows().size(); ++i)
      if (s.Rows()[i].OrderId == order) row = static_cast<int>(i) + 1;
    ASSERT_GT(row, 0);
    TapRow(s, row);
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerPassword(kFactoryPassword);
    Tap(s.btnRefund);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Refund this payment?", c.warning}));
    EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning);
    EXPECT_EQ(terminal_->VoidCount(), voids) << "no terminal was asked";
    EXPECT_EQ(State(order), c.state);
  }
}

TEST_F(SalesHistoryScreenTest, TheUploadStatusShowsOnlyWhileSignedInAndPushesTheGridDown) {
  Sell({Tender("cash", 4500)}, "cash", false);
  auto& s = Screen();
  EXPECT_FALSE(s.lblUploadStatus->isVisible()) << "signed out: no upload status";
  // Measured while signed out, so the checks below test the shift of the grid and not a fixed
  // position.
  const int gridTop = s.grdSales->y();
  TServerSessionService::SaveSession("token-1", kStore, "Cafe", "0001");
  // Signing in does not redraw the label by itself here: the test calls the refresh after each
  // change of session.
  s.RefreshUploadStatus();
  EXPECT_TRUE(s.lblUploadStatus->isVisible());
  // The one sale made above is the one waiting.
  EXPECT_EQ(Text(s.lblUploadStatus), "Not uploaded: 1 · no upload yet");
  EXPECT_EQ(s.lblUploadStatus->y(), s.lblRangeHint->y() + 18);
  // The grid moves down by the same 18 by which the status sits below the hint, and moves back up
  // once the session is cleared, so no gap is left.
  EXPECT_EQ(s.grdSales->y(), gridTop + 18);
  SaveScreenshot(&s, "sales-history-upload-status");
  TServerSessionService::ClearSession();
  s.RefreshUploadStatus();
  EXPECT_FALSE(s.lblUploadStatus->isVisible());
  EXPECT_EQ(s.grdSales->y(), gridTop);
}

TEST_F(SalesHistoryScreenTest, TheScreenFollowsTheLanguageAndKeepsItsFilters) {
  PosOrder("k1", "2025-06-02T09:15:00", "COMPLETED", "paid", 4500);
  auto& s = Screen();
  // Chosen but not applied. The index has to survive two changes of language, although the texts
  // of the list are replaced each time.
  s.cboStatus->setCurrentIndex(1);
  {
    // The language lasts only for this block. The labels do not change with it on their own, so
    // ApplyLanguageStrings is called inside the block and again after it.
    TThreadAppLangScope korean(TAppLang::Korean);
    s.ApplyLanguageStrings();
    EXPECT_EQ(FromQ(s.btnToday->Caption()), "오늘");
    EXPECT_EQ(FromQ(s.cboStatus->currentText()), "결제완료");
    EXPECT_EQ(Text(s.lblResults), "조회 결과 (총 1건)");
    EXPECT_EQ(Text(s.lblDetailStatus), "완료");
    SaveScreenshot(&s, "sales-history-korean");
  }
  s.ApplyLanguageStrings();
  EXPECT_EQ(s.cboStatus->currentIndex(), 1);
  EXPECT_EQ(FromQ(s.cboStatus->currentText()), "Completed");
  bool back = false;
  s.OnBack = [&] { back = true; };
  Tap(s.BackButton());
  EXPECT_TRUE(back);
}

TEST_F(SalesHistoryScreenTest, AVisitOpensOnTodayWithAnEmptySearch) {
  PosOrder("today-1", "2025-06-02T09:15:00", "COMPLETED", "paid", 4500);
  PosOrder("yday-1", "2025-06-01T20:30:00", "COMPLETED", "paid", 12000);
  PosOrder("yday-2", "2025-06-01T21:30:00", "COMPLETED", "paid", 2000);
  auto& s = Screen();
  // Yesterday has two sales, so the search is what leaves one of them out. Search and period are
  // both set to something else than a fresh visit shows.
  s.edtSearch->setText("yday-1");
  Tap(s.btnYesterday);
  Tap(s.btnApply);
  EXPECT_EQ(GridRows(s), "yday-1|Counter Sale|12,000 KRW|Completed");
  // The main window opens the screen so on every visit.
  s.OpenScreen();
  EXPECT_EQ(FromQ(s.edtSearch->text()), "");
  EXPECT_TRUE(s.btnToday->Active());
  EXPECT_FALSE(s.btnYesterday->Active());
  EXPECT_EQ(s.RangeStart() + "-" + s.RangeEnd(), "20250602-20250602");
  EXPECT_EQ(GridRows(s), "today-1|Counter Sale|4,500 KRW|Completed");
  EXPECT_EQ(Text(s.lblResults), "Results (1 total)");
  // A custom range is left as well.
  Tap(s.btnCustom);
  s.edtStartDate->setDate(QDate(2025, 6, 1));
  Tap(s.btnApply);
  // From 1 June to today all three sales are in range. That the search no longer holds any of them
  // back shows that it was emptied for good.
  EXPECT_EQ(s.Rows().size(), 3u);
  s.OpenScreen();
  EXPECT_FALSE(s.CustomMode());
  EXPECT_FALSE(s.pnlCustomRange->isVisible());
  EXPECT_EQ(s.Rows().size(), 1u);
  SaveScreenshot(&s, "sales-history-reopened");
}

TEST_F(SalesHistoryScreenTest, TheColumnsOfALongListFitBesideItsScrollBar) {
  TSalesHistorySeed seed;
  seed.StoreId = kStore;
  seed.NewestBusinessDate = "20250602";
  // 2,000 orders at 1,000 a day fill two business days, both inside the week tapped below.
  seed.CounterOrders = 2000;
  seed.PerDay = 1000;
  seed.TableOrders = false;
  SeedSalesHistory(seed);
  for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
    auto& s = Screen(size.width(), size.height());
    Tap(s.btnWeek);
    Tap(s.btnApply);
    // TotalCount is the number of matching sales, not of the rows read so far, which can be fewer.
    ASSERT_EQ(s.TotalCount(), 2000);
    const QTableView* g = s.grdSales;
    EXPECT_TRUE(g->verticalScrollBar()->isVisible());
    EXPECT_FALSE(g->horizontalScrollBar()->isVisible()) << size.width();
    int sum = 0;
    for (int c = 0; c < 5; ++c) sum += g->columnWidth(c);
    EXPECT_LE(sum, g->viewport()->width()) << size.width();
    // The right edge of the last column equals the sum of the widths only while the grid is not
    // scrolled sideways.
    EXPECT_EQ(g->columnViewportPosition(4) + g->columnWidth(4), sum);
    // The pill of the status column is whole inside its column.
    const QFontMetrics pill(MakeUiFont(9, true));
    // The width of the text in the pill's font plus 16 for the space around it.
    EXPECT_GE(g->columnWidth(4), pill.horizontalAdvance(QString("Completed")) + 16) << size.width();
    SaveScreenshot(&s, "sales-history-2000-rows-" + std::to_string(size.width()));
  }
}

// The grid's columns are 70, 76, 100 and 82 wide and the receipt number
// takes the rest of the viewport, however many rows the list holds (29 fit
// without a scroll bar, 62 need one): no horizontal bar, every receipt
// number whole, and the largest amount drawn with its first digits.
TEST_F(SalesHistoryScreenTest, TheColumnsKeepTheirWidthsWhateverTheRowsAndNoCellLosesItsStart) {
  for (const int count : {29, 62}) {
    // The second count starts from an empty table, or the 29 orders of the first would be added to
    // its 62.
    Exec("DELETE FROM orders");
    for (int i = 1; i <= count; ++i) {
      char id[32], at[32];
      std::snprintf(id, sizeof id, "20250602-01-%04d", i);
      // One order a minute from 08:01 on: i = 61 gives 09:01. The highest i is therefore the
      // newest, comes first in the grid and carries the largest amount.
      std::snprintf(at, sizeof at, "2025-06-02T%02d:%02d:00", 8 + i / 60, i % 60);
      PosOrder(id, at, "COMPLETED", "paid", i == count ? kMaxAmountMinor : 4500 * i);
    }
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
      SCOPED_TRACE(std::to_string(count) + " rows at " + std::to_string(size.width()));
      auto& s = Screen(size.width(), size.height());
      ASSERT_EQ(s.TotalCount(), count);
      // The total is known before all rows are read, so the test waits for the remaining pages
      // before it looks at the columns.
      PumpUntil([&] { return int(s.Rows().size()) == count; });
      Pump();
      const QTableView* g = s.grdSales;
      EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
      const int viewport = g->viewport()->width();
      // 328 is the sum of the four fixed columns (70 + 76 + 100 + 82). The receipt number takes
      // what is left but never less than 136, and 464 is 328 + 136. A viewport 500 wide gives it
      // 172.
      EXPECT_EQ(g->columnWidth(0), viewport < 464 ? 136 : viewport - 328);
      const int widths[] = {70, 76, 100, 82};
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(g->columnWidth(c), widths[c - 1]) << "column " << c;
      TRecordingPaintDevice device(g->viewport()->size());
      g->viewport()->render(&device);
      int shown = 0;
      for (int row = 1; row <= count; ++row) {
        const QRect cell = g->visualRect(g->model()->index(row, 0));
        // Rows scrolled out of view are not painted, so there is no text to look for.
        if (!cell.intersects(g->viewport()->rect())) continue;
        ++shown;
        const std::vector<TPaintedText> texts = device.TextsIn(cell);
        ASSERT_EQ(texts.size(), 1u) << "row " << row;
        EXPECT_EQ(FromQ(texts[0].Text), s.Rows()[size_t(row - 1)].DisplayOrderNo) << "row " << row;
      }
      // Makes sure that the loop has really compared rows and did not skip them all.
      EXPECT_GT(shown, 5);
      // The newest row holds the largest amount: made smaller, then ended with "…", never cut at its start.
      ASSERT_EQ(s.Rows()[0].TotalAmount, kMaxAmountMinor);
      const QRect amount = g->visualRect(g->model()->index(1, 3));
      const std::vector<TPaintedText> texts = device.TextsIn(amount);
      ASSERT_EQ(texts.size(), 1u);
      const std::string whole = Cell(s, 1, 3), painted = FromQ(texts[0].Text);
      EXPECT_GE(texts[0].At.x(), amount.left()) << painted;
      EXPECT_LE(texts[0].At.x() + texts[0].Width, amount.right() + 1) << painted;
      // Five characters are enough to show that the leading digits survived; the end may be lost
      // to the ellipsis.
      EXPECT_EQ(painted.substr(0, 5), whole.substr(0, 5)) << painted << " does not show the amount's start";
      // The detail of that sale draws its total the same way.
      ASSERT_EQ(s.SelectedIndex(), 0);
      EXPECT_TRUE(LabelKeepsAmountStart(s.lblTotalValue)) << FromQ(s.lblTotalValue->text());
      SaveScreenshot(&s, "sales-history-" + std::to_string(count) + "-rows-" + std::to_string(size.width()));
    }
  }
}

TEST_F(SalesHistoryScreenTest, AYearOfSalesIsReadAsTheGridScrollsAndItsLastRowActsLikeTheFirst) {
  TSalesHistorySeed seed;
  seed.StoreId = kStore;
  seed.NewestBusinessDate = "20250602";
  seed.CounterOrders = 100000;
  const TSeededSales sold = SeedSalesHistory(seed);
  auto& s = Screen();
  Tap(s.btnCustom);
  // The longest range the screen accepts, 366 days with both ends counted.
  s.edtStartDate->setDate(QDate(2024, 6, 2));
  s.edtEndDate->setDate(QDate(2025, 6, 2));
  Tap(s.btnApply);
  ASSERT_EQ(s.TotalCount(), sold.Orders);
  EXPECT_EQ(Text(s.lblResults), "Results (" + std::to_string(sold.Orders) + " total)");
  // Before its first paint the grid read the rows it shows, and a page after it.
  const std::string log = ReadLog();
  // The last load's line is the one meant, hence the search from the end. The + 6 below steps over
  // " read=" to the number.
  const size_t at = log.rfind(" read=");
  ASSERT_NE(at, std::string::npos);
  const int read = std::stoi(log.substr(at + 6));
  // Takes 44 off the height, divides by rows of 52 and adds one for a row partly in view: a
  // viewport 564 high gives 520 / 52 + 1 = 11.
  const int fits = (s.grdSales->viewport()->height() - 44) / 52 + 1;
  EXPECT_GE(read, 1);
  EXPECT_LE(read, fits + 1);
  EXPECT_LE(s.Rows().size(), 200u) << "not the year";
  EXPECT_EQ(s.Rows()[0].OrderId, sold.NewestOrderId);
  EXPECT_EQ(Text(s.lblDetailTitle), "#" + s.Rows()[0].DisplayOrderNo);
  SaveScreenshot(&s, "sales-history-a-year");

  // A finger drags the bar to the bottom again and again: each arrival there reads more.
  QScrollBar* bar = s.grdSales->verticalScrollBar();
  int drags = 0;
  // The limit turns a grid that never reaches its end into a failure below instead of an endless
  // loop.
  while (!s.GridModel()->AtEnd() && drags < 500) {
    // The maximum grows as rows are added, so it is read anew on each round.
    bar->setValue(bar->maximum());
    Pump();
    ++drags;
  }
  ASSERT_TRUE(s.GridModel()->AtEnd());
  ASSERT_EQ(static_cast<int64_t>(s.Rows().size()), sold.Orders);
  EXPECT_LT(drags, 200) << "pages grow as the scroll goes on";
  // A copy, not a reference: the refund and the searches below read the list again, and this sale
  // is still needed after that.
  const TSaleHistorySummary last = s.Rows().back();
  EXPECT_EQ(last.OrderId, sold.OldestOrderId);
  const int lastRow = static_cast<int>(s.Rows().size());
  // TapRow needs the row inside the viewport.
  s.grdSales->scrollTo(s.grdSales->model()->index(lastRow, 0));
  Pump();
  TapRow(s, lastRow);
  EXPECT_EQ(s.SelectedIndex(), lastRow - 1);
  EXPECT_EQ(Text(s.lblDetailTitle), "#" + last.DisplayOrderNo);
  EXPECT_EQ(Text(s.lblBusinessDay), "Business day: " + SalesHistoryBusinessDate(sold.OldestBusinessDate));
  EXPECT_EQ(Text(s.lblItemCount), "3 items");
  EXPECT_TRUE(s.btnRefund->isEnabled());
  SaveScreenshot(&s, "sales-history-a-year-last-row");

  // Its receipt again, through the preview to the printer.
  TTcpPrinterDouble tcp;
  UseTcpReceiptPrinter(tcp.Port());
  WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) { Tap(f->PrintButton()); });
  Tap(s.btnReprint);
  ASSERT_TRUE(tcp.WaitForQuiet());
  EXPECT_EQ(tcp.JobCount(), 1u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Receipt sent to the printer again."});
  // Its refund, after which the list starts from the newest again.
  boxes_->Shown.clear();
  boxes_->Answers = {mrYes};
  AnswerPassword(kFactoryPassword);
  Tap(s.btnRefund);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Refund this payment?", "Refund completed."}));
  EXPECT_EQ(State(last.OrderId), "REFUNDED|refunded|1|cash:" + std::to_string(last.TotalAmount));
  // The refund reads the list again, which goes back to its first page with the newest sale
  // selected, not to the row that was refunded.
  EXPECT_EQ(s.Rows()[0].OrderId, sold.NewestOrderId);
  EXPECT_EQ(s.SelectedIndex(), 0);

  // The search finds it by its number; the status filter counts as the file does.
  s.edtSearch->setText(ToQ(last.DisplayOrderNo));
  Tap(s.btnApply);
  EXPECT_EQ(Ids(s.Rows()), last.OrderId);
  EXPECT_EQ(Cell(s, 1, 4), "Refunded");
  s.edtSearch->clear();
  s.cboStatus->setCurrentIndex(2);
  Tap(s.btnApply);
  // The same question put to the database directly, so the count is checked without relying on the
  // rows the grid has read.
  EXPECT_EQ(std::to_string(s.TotalCount()),
            Sql("SELECT COUNT(*) FROM orders WHERE business_date BETWEEN '20240602' AND '20250602' AND "
                "order_status IN ('CANCELLED', 'REFUNDED')"));
  for (const TSaleHistorySummary& r : s.Rows()) EXPECT_NE(r.OrderStatus, "COMPLETED") << r.OrderId;
}

// The payment line says only what a sale took: a card sale its card, a sale
// paid with the store's own method that method's name, and a card sale
// cancelled before anything was charged (the terminal declined, then the
// unpaid order was cancelled) no method at all, though it was started as
// "card".
TEST_F(SalesHistoryScreenTest, ThePaymentLineNamesOnlyWhatTheSaleTook) {
  SetAppLang(TAppLang::English);
  const std::string id = SaveActiveCustomMethod("Gift voucher");
  const std::string card = Sell({Tender("card", 4500)}, "card", true);
  const std::string custom = Sell({Tender("custom:" + id, 4500)}, "custom:" + id, false);

  // A third order is taken by hand as far as a declined card attempt, since Sell would finish the
  // sale. The unpaid order is then cancelled.
  flow = std::make_unique<TSalesFlowService>();
  Add("m-latte", "Latte", 4500);
  TPaymentAttemptDraft attempt;
  flow->PrepareCardAttempt(kStore, "card", 4500, attempt);
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "declined", "none", "", "", "51", "declined");
  const std::string cancelled = flow->OrderId;
  ASSERT_TRUE(flow->OrderRepository->CancelUnpaidOrder(cancelled, "payment_cancelled_on_stop"));
  // Checks the starting point: the cancelled order still has "card" stored as its method, so the
  // dash expected below cannot come from an empty field.
  ASSERT_EQ(Sql("SELECT order_status || '|' || payment_status || '|' || payment_method FROM orders WHERE order_id = '" +
                cancelled + "'"),
            "CANCELLED|pending|card");

  auto& s = Screen();
  // Gives the grid row, one more than the list index because of the header, or -1 if the sale is
  // not listed.
  const auto rowOf = [&s](const std::string& orderId) {
    for (size_t i = 0; i < s.Rows().size(); ++i)
      if (s.Rows()[i].OrderId == orderId) return static_cast<int>(i) + 1;
    return -1;
  };
  const struct {
    std::string OrderId;
    std::string Shown;
  } cases[] = {
      {card, "Card (" + Sql("SELECT approval_no FROM order_payments WHERE order_id = '" + card + "'") + ")"},
      {custom, "Gift voucher"},
      {cancelled, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    const int row = rowOf(c.OrderId);
    ASSERT_GT(row, 0) << "the sale is listed";
    TapRow(s, row);
    EXPECT_EQ(Text(s.lblPaymentValue), c.Shown);
  }
  SaveScreenshot(screen_.get(), "sales-history-cancelled-takes-no-method");
}

}  // namespace
}  // namespace varnel::test
