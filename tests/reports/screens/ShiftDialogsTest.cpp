// The shift open and close dialogs in their popup host, driven offscreen as
// a cashier would: keypad taps and typed counts, the "." key of a store with
// cents, the confirm that writes the shift and the day's closing, and the
// close's refusal and admin password. Screenshots of each.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <memory>
#include <string>

#include "core/Database.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "reports/screens/untShiftCloseDialog.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "tables/TableLayoutRepository.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"
#include "settings/screens/AdminPasswordAnswer.h"

namespace varnel::test {
namespace {

// Passed to AnswerNextAdminPrompt ahead of a close that is to get past the prompt. It has to be
// queued before Execute, because the prompt comes up inside that call.
constexpr const char* kFactoryPassword = "6837";

// Fixture for dialogs that block while shown. Message boxes are replaced by scripted ones that
// record what was said in Shown and take their replies from Answers. Run arms a callback, starts
// the dialog and lets the test act on it from inside; what was stored is then read back from the
// database.
class ShiftDialogsTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    // The tests compare whole sentences and captions, so the language is fixed before a dialog is
    // built.
    SetAppLang(TAppLang::English);
    Store("KRW", 0);
    // Start-up creates the table-order tables; the tests do it here.
    DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  }
  void TearDown() override {
    // Windows a test left visible are hidden and their pending events handled before the scripted
    // boxes, the UI assets and the database go, so nothing is still on show when these are
    // released.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
    boxes_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Inserts the store or changes the currency of the one already there, so a test can call it
  // again after SetUp. The minor unit is the number of decimals: with 2, stored amounts are cents;
  // with 0, whole won.
  static void Store(const std::string& code, int minorUnit) {
    Exec("INSERT INTO store_profiles (store_profile_id, store_name, currency_code, currency_minor_unit, created_at, "
         "updated_at) VALUES ('local-default-store', 'Store', :c, :m, 't', 't') ON CONFLICT(store_profile_id) DO "
         "UPDATE SET currency_code = excluded.currency_code, currency_minor_unit = excluded.currency_minor_unit",
         {{"c", code}, {"m", std::to_string(minorUnit)}});
  }
  // Gives an empty text when no box was shown, so that a comparison fails normally; back() on an
  // empty vector would be undefined.
  std::string LastMessage() const { return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text; }
  // The cashier taps the edit, then the keys.
  static void Key(TfrmShiftCashCount* d, QLineEdit* edit, const std::string& keys) {
    // Entering the edit makes it the keypad's target and lets the first key replace its whole
    // content; the following keys append. That is how a single "0" can wipe a nineteen-digit
    // count.
    edit->setFocus();
    d->EnterEdit(edit);
    for (char c : keys) {
      // The decimal key is a button apart from the keypad and is null in a store without cents, so
      // "." belongs only in keys for a store that has them. Other characters must be digits, since
      // they are turned into a key index.
      if (c == '.')
        Tap(d->DecimalButton());
      else
        Tap(d->Keypad()->DigitKey(c - '0'));
    }
  }
  // Shows a dialog of type T through execute, hands it to act while it is up, and returns what
  // execute returned. The act runs inside execute, so its locals, captured by reference, are
  // filled by the time Run returns.
  template <class T, class F>
  static bool Run(F act, std::function<bool()> execute) {
    bool acted = false;
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      T* d = host->findChild<T*>();
      ASSERT_NE(d, nullptr);
      acted = true;
      act(d);
      // A failed ASSERT inside act leaves only act, so control still gets here. A dialog that is
      // visible and has no result yet is closed, as execute would otherwise never return; one that
      // Confirm has already finished is left alone.
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->CloseButton());
    });
    const bool result = execute();
    // Catches an execute that returned without showing the host, where none of the checks in act
    // would have run.
    EXPECT_TRUE(acted) << "the dialog never showed";
    return result;
  }
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
};

TEST_F(ShiftDialogsTest, AWonStoreCountsNotesAndCoinsAndOpensTheShift) {
  const bool opened = Run<TfrmShiftOpenDialog>(
      [&](TfrmShiftOpenDialog* d) {
        // Eight denominations have a count edit of their own. Other is the ninth row, which is why
        // its label has index 8.
        ASSERT_EQ(d->CountEditCount(), 8);
        EXPECT_EQ(d->RowLabel(0)->text().toStdString(), "50,000원");
        EXPECT_EQ(d->RowLabel(8)->text().toStdString(), "Other");
        EXPECT_EQ(d->DecimalButton(), nullptr);
        EXPECT_EQ(d->Caption().toStdString(), "Shift Open · Opening Cash");
        EXPECT_EQ(d->ConfirmButton()->Caption().toStdString(), "Confirm Shift Open");
        const TAppKeypadMetrics m = DefaultKeypadMetrics();
        // Nine rows in two columns fill five lines of 44 pixels. Other, index 8, falls on the
        // fifth line of the first column, at 20 + 4 x 44 = 196.
        const int list = 5 * 44 + 34;
        // The buttons go below whichever reaches further down, the keypad or the list, so a change
        // to the keypad's metrics can move them and the dialog's height.
        const int buttons = std::max(KeypadNumericHeight(m) + 40, list + 76);
        EXPECT_EQ(d->size(), QSize(KeypadNumericWidth(m) + 584, buttons + 70));
        EXPECT_EQ(d->CountEdit(1)->geometry(), QRect(384, 20, 130, 32));
        EXPECT_EQ(d->OtherEdit()->geometry(), QRect(124, 196, 130, 32));
        // The keypad already has a target when the dialog opens, so a cashier can start with the
        // largest note without tapping an edit.
        EXPECT_EQ(d->Keypad()->TargetEdit(), d->CountEdit(0));
        // The first key replaces the shown "0".
        Key(d, d->CountEdit(0), "2");
        EXPECT_EQ(d->CountEdit(0)->text().toStdString(), "2");
        d->CountEdit(1)->setText("1,000");  // typed with its separator
        // Text that is not a number counts as zero and does not spoil the total below.
        d->CountEdit(4)->setText("abc");
        Key(d, d->OtherEdit(), "3000");
        // 2 x 50,000 + 1,000 x 10,000 + 3,000 = 10,103,000. Other is an amount in itself and is
        // not multiplied.
        EXPECT_EQ(d->CountedTotal(), 2 * 50000 + 1000 * 10000 + 3000);
        EXPECT_EQ(d->TotalLabel()->text().toStdString(), "Opening Cash Total: 10,103,000 KRW");
        SaveScreenshot(d, "shift-open-krw");
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftOpenDialog::Execute(nullptr); });
  EXPECT_TRUE(opened);
  EXPECT_EQ(LastMessage(), "Shift open completed.");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status, opening_cash_amount FROM shift_sessions"),
            "open|10103000\n");

  // Again while open: the float shows in Other and is replaced.
  const bool updated = Run<TfrmShiftOpenDialog>(
      [&](TfrmShiftOpenDialog* d) {
        // The stored float is one sum with no record of the notes behind it, so it comes back as
        // an amount in Other.
        EXPECT_EQ(d->OtherEdit()->text().toStdString(), "10,103,000");
        EXPECT_EQ(d->InfoLabel()->text().toStdString(), "Shift already open · Current float: 10,103,000 KRW");
        EXPECT_EQ(d->ConfirmButton()->Caption().toStdString(), "Update Opening Cash");
        // The largest int64 times 50,000 does not fit an int64. The total must stop at the maximum
        // instead of wrapping round to a wrong or negative amount.
        d->CountEdit(0)->setText(QString::fromStdString(std::to_string(std::numeric_limits<int64_t>::max())));
        EXPECT_EQ(d->CountedTotal(), std::numeric_limits<int64_t>::max());
        Key(d, d->OtherEdit(), "5000");
        // Clearing the huge count brings the total back to a plain sum, which shows that the limit
        // is worked out afresh and does not stick.
        Key(d, d->CountEdit(0), "0");
        EXPECT_EQ(d->OtherEdit()->text().toStdString(), "5000");
        EXPECT_EQ(d->CountEdit(0)->text().toStdString(), "0");
        EXPECT_EQ(d->CountedTotal(), 5000);
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftOpenDialog::Execute(nullptr); });
  EXPECT_TRUE(updated);
  // A single row shows that confirming again updated the open shift and did not add a second one.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT count(*), opening_cash_amount FROM shift_sessions"), "1|5000\n");
}

TEST_F(ShiftDialogsTest, ADollarStoreHasCoinsAndTheDecimalKey) {
  // Replaces the won store from SetUp. From here amounts are in cents: the first denomination,
  // 10000, is $100 and the last, 1, is $0.01.
  Store("USD", 2);
  const bool opened = Run<TfrmShiftOpenDialog>(
      [&](TfrmShiftOpenDialog* d) {
        ASSERT_EQ(d->CountEditCount(), 11);
        EXPECT_EQ(d->Denominations().back().Label, "$0.01");
        EXPECT_EQ(d->Denominations().back().Amount, 1);
        EXPECT_EQ(d->Denominations().front().Amount, 10000);
        ASSERT_NE(d->DecimalButton(), nullptr);
        const TAppKeypadMetrics m = DefaultKeypadMetrics();
        EXPECT_EQ(d->DecimalButton()->geometry(), QRect(560, KeypadNumericHeight(m) + 28, m.KeyWidth, 38));
        // 3 x 25 cents = 75, and "12.5" in Other is read as 12.50, that is 1,250 cents, though one
        // decimal was typed. Together they make the 1,325 stored below.
        Key(d, d->CountEdit(7), "3");  // three quarters
        Key(d, d->OtherEdit(), "12.5");
        EXPECT_EQ(d->OtherEdit()->text().toStdString(), "12.5");
        EXPECT_EQ(d->CountedTotal(), 75 + 1250);
        SaveScreenshot(d, "shift-open-usd");
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftOpenDialog::Execute(nullptr); });
  EXPECT_TRUE(opened);
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT opening_cash_amount FROM shift_sessions"), "1325\n");
}

TEST_F(ShiftDialogsTest, CloseIsRefusedWithACartAndWithoutThePassword) {
  // No answer to the password prompt is prepared for this call, so the cart has to be refused
  // before the prompt would come up.
  EXPECT_FALSE(TfrmShiftCloseDialog::Execute(nullptr, "20261228", true));
  EXPECT_EQ(LastMessage(), "Cannot close shift while active cart items remain.");
  EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning) << "a refusal has the warning look";
  bool prompted = false;
  // Cancelling the prompt ends Execute with false. The flag shows that the refusal came through
  // the prompt and not from an earlier check.
  WhenModalShows<TfrmAdminPasswordPrompt>([&](TfrmAdminPasswordPrompt* p) {
    prompted = true;
    Tap(p->CancelButton());
  });
  EXPECT_FALSE(TfrmShiftCloseDialog::Execute(nullptr, "20261228", false));
  EXPECT_TRUE(prompted);
  EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
}

TEST_F(ShiftDialogsTest, CloseShowsTheDifferenceAndWritesTheDay) {
  std::string error;
  // The float of 20,000 is the first part of the expected cash; the cash payment of 15,000 below
  // brings it to 35,000.
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 20000));
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, order_status, payment_status, "
       "total_amount) VALUES ('o1', 'local-default-store', 't', '20261228', 'PAID', 'paid', 15000)");
  // Expected cash follows the payment rows while the day's sales follow the orders, so the sale
  // needs both to appear in the two figures.
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
       "updated_at) VALUES ('p1', 'o1', 'cash', 15000, 't', 't', 't')");
  AnswerNextAdminPrompt(kFactoryPassword);
  const bool closed = Run<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        EXPECT_EQ(d->Caption().toStdString(), "Shift Close · Cash Count");
        EXPECT_EQ(d->ExpectedLabel()->text().toStdString(), "Expected Cash: 35,000 KRW (Total Sales 15,000 KRW / 1 orders)");
        EXPECT_EQ(d->SalesLabel()->text().toStdString(), "Net sales 15,000 KRW (1) · Refunds 0 KRW (0)");
        EXPECT_LE(d->DifferenceLabel()->geometry().bottom(), d->ConfirmButton()->y()) << "the labels sit above the buttons";
        // Nothing is counted yet, so the difference is 0 - 35,000. It is counted less expected: a
        // shortage is negative and a surplus positive.
        EXPECT_EQ(d->DifferenceLabel()->text().toStdString(), "Difference: -35,000 KRW");
        EXPECT_EQ(d->DifferenceLabel()->palette().color(QPalette::WindowText), QColor(0xEF, 0x44, 0x44));
        Key(d, d->CountEdit(1), "3");   // 3 x 10,000
        Key(d, d->CountEdit(2), "1");   // 1 x 5,000
        EXPECT_EQ(d->CountedLabel()->text().toStdString(), "Counted Cash: 35,000 KRW");
        EXPECT_EQ(d->DifferenceLabel()->text().toStdString(), "Difference: 0 KRW");
        // The red has to go once the count matches. A colour that was set and never reset would
        // show here.
        EXPECT_EQ(d->DifferenceLabel()->palette().color(QPalette::WindowText), QColor(0x1F, 0x29, 0x37));
        Key(d, d->OtherEdit(), "500");
        EXPECT_EQ(d->DifferenceLabel()->text().toStdString(), "Difference: +500 KRW");
        SaveScreenshot(d, "shift-close-krw");
        // Confirmed with 500 too much: a difference does not hold up the close, and the row keeps
        // the counted 35,500 next to the expected 35,000.
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftCloseDialog::Execute(nullptr, "20261228", false); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(LastMessage(), "Shift close completed.");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status, expected_cash_amount, actual_cash_amount FROM shift_sessions"),
            "closed|35000|35500\n");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT business_date, total_sales_amount, order_count FROM daily_closings"),
            "20261228|15000|1\n");
}

// A close or an open the database refuses is told with its cause and the
// warning look; the dialog stays open with the count, and the next Confirm,
// once the database takes it, stores it.
TEST_F(ShiftDialogsTest, ARefusedOpenOrCloseIsAWarningAndKeepsTheCountForTheNextConfirm) {
  // Takes either dialog, which is why d is auto. It counts two of the given denomination, makes
  // the database refuse the insert into the given table, confirms, checks the warning and the kept
  // count, then lifts the refusal and confirms again. Shown must be empty on entry, since exactly
  // one box is expected after the first Confirm.
  const auto refuseThenTake = [this](auto* d, QLineEdit* edit, const char* table, const std::string& refusal) {
    Key(d, edit, "2");
    const std::string counted = FromQ(edit->text());
    // RAISE(ABORT) makes SQLite fail the insert with a constraint error, which the dialog must
    // tell in its own words; the trigger's text "refused" is not in the expected message.
    ExecSql(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table +
            " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Tap(d->ConfirmButton());
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
    EXPECT_EQ(FromQ(edit->text()), counted) << "with the count";
    ASSERT_EQ(boxes_->Shown.size(), 1u);
    EXPECT_EQ(boxes_->Shown[0].Text, refusal);
    EXPECT_EQ(boxes_->Shown[0].Caption, "Warning");
    EXPECT_EQ(boxes_->Shown[0].DialogType, mtWarning);
    // Emptied so that the last message after the dialog is the one from the second Confirm.
    boxes_->Shown.clear();
    // The trigger has to go before the second tap, or that Confirm would be refused as well.
    ExecSql("DROP TRIGGER refuse");
    Tap(d->ConfirmButton());
  };
  const bool opened = Run<TfrmShiftOpenDialog>(
      [&](TfrmShiftOpenDialog* d) {
        refuseThenTake(d, d->CountEdit(1), "shift_sessions",
                       "Shift open failed: A database rule refused this change.");
      },
      [] { return TfrmShiftOpenDialog::Execute(nullptr); });
  EXPECT_TRUE(opened);
  EXPECT_EQ(LastMessage(), "Shift open completed.");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status, opening_cash_amount FROM shift_sessions"), "open|20000\n");

  // The message of the completed opening is still recorded. Left there, it would make two boxes
  // where refuseThenTake expects one.
  boxes_->Shown.clear();
  AnswerNextAdminPrompt(kFactoryPassword);
  const bool closed = Run<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        refuseThenTake(d, d->CountEdit(1), "daily_closings",
                       "Shift close failed: A database rule refused this change.");
      },
      [] { return TfrmShiftCloseDialog::Execute(nullptr, "20261228", false); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(LastMessage(), "Shift close completed.");
  // The refused attempt left nothing half done: the shift is closed with 2 x 10,000 and there is
  // one closing row.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status, actual_cash_amount FROM shift_sessions"), "closed|20000\n");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM daily_closings"), "1\n");
}

// The dialog's total and count are those the day's closing row keeps, and
// the line under them the net sales and visits of the quick report with the
// refunds between the two. A sale stored while the dialog is open changes
// nothing written: Confirm shows the new figures and asks again, and the row
// then holds what the dialog shows.
TEST_F(ShiftDialogsTest, TheCloseShowsTheFiguresItsClosingRowKeeps) {
  // Five counter sales, a table paid in two parts and a refunded card sale.
  int n = 0;
  // Stores an order under the next id, o1, o2 and so on. A parent ties it to a table's order, and
  // an empty one makes it a counter sale. No payment rows are written, so the expected cash stays
  // 0 throughout this test.
  auto order = [&](int64_t total, const std::string& status, const std::string& payment, const std::string& parent) {
    const std::string id = "o" + std::to_string(++n);
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, order_status, payment_status, "
         "total_amount, parent_table_order_id) VALUES (:id, 'local-default-store', 't', '20261228', :st, :p, :t, :pt)",
         {{"id", id}, {"st", status}, {"p", payment}, {"t", std::to_string(total)}, {"pt", parent}});
  };
  // The counter sales come to 72,500 and the two parts of the table to 35,500: 108,000 net in 5 +
  // 1 = 6 visits. With the refunded 11,500 the gross is 119,500 over 8 orders, as the two parts
  // count singly there and the refund is included.
  for (int64_t total : {20000, 15000, 12000, 10500, 15000}) order(total, "COMPLETED", "paid", "");
  order(20000, "COMPLETED", "paid", "table-3");
  order(15500, "COMPLETED", "paid", "table-3");
  order(11500, "REFUNDED", "refunded", "");
  // What the dialog says for a closing row "sales|count" and the net line.
  const auto shown = [](const std::string& row) {
    const size_t bar = row.find('|');
    return "Expected Cash: 0 KRW (Total Sales " + FormatMoneyWithSuffix(std::stoll(row.substr(0, bar))) + " / " +
           row.substr(bar + 1) + " orders)";
  };
  std::vector<std::string> expected, sales;
  AnswerNextAdminPrompt(kFactoryPassword);
  const bool closed = Run<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        // The labels are copied now because this first Confirm will replace them with new figures,
        // and the checks need both states.
        expected.push_back(FromQ(d->ExpectedLabel()->text()));
        sales.push_back(FromQ(d->SalesLabel()->text()));
        SaveScreenshot(d, "shift-close-refund-and-table");
        // A sale arrives while the cashier counts.
        order(4500, "COMPLETED", "paid", "");
        Tap(d->ConfirmButton());
        EXPECT_TRUE(d->isVisible()) << "nothing closed over figures the cashier did not see";
        ASSERT_FALSE(boxes_->Shown.empty());
        EXPECT_EQ(boxes_->Shown.back().Text,
                  "The day's sales changed while this window was open. Check the new figures and press [Confirm "
                  "Shift Close] again.");
        EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning);
        // The refused Confirm must have written neither the closing nor the shift's new status;
        // one without the other would leave the day half closed.
        EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
        EXPECT_EQ(Count("SELECT count(*) FROM shift_sessions WHERE shift_status = 'closed'"), 0);
        expected.push_back(FromQ(d->ExpectedLabel()->text()));
        sales.push_back(FromQ(d->SalesLabel()->text()));
        // Nothing has changed since the refresh, so this Confirm goes through without a further
        // question.
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftCloseDialog::Execute(nullptr, "20261228", false); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(LastMessage(), "Shift close completed.");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[0], "Expected Cash: 0 KRW (Total Sales 119,500 KRW / 8 orders)");
  EXPECT_EQ(sales[0], "Net sales 108,000 KRW (6) · Refunds -11,500 KRW (1)");
  EXPECT_EQ(expected[1], "Expected Cash: 0 KRW (Total Sales 124,000 KRW / 9 orders)");
  EXPECT_EQ(sales[1], "Net sales 112,500 KRW (7) · Refunds -11,500 KRW (1)");
  // The row holds what the dialog showed when it was confirmed.
  const std::string row = TrimText(
      SqliteShell(DbPath(), "SELECT total_sales_amount || '|' || order_count FROM daily_closings"));
  EXPECT_EQ(shown(row), expected[1]);
  // The refund is stored as a positive amount, while the dialog's line shows it with a minus.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT total_refund_amount FROM daily_closings"), "11500\n");
}

// Tables still open at the close are named as their cards name them with
// what each still owes, and the cashier is asked: No keeps the shift open
// and the dialog with its count; Yes closes the day over them.
TEST_F(ShiftDialogsTest, TheCloseNamesTheOpenTablesWithWhatTheyOweAndAsks) {
  std::string error;
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 10000));
  Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, sort_order, created_at, updated_at) VALUES "
       "('hall', 'local-default-store', 'Hall', 1, 't', 't')");
  int sort = 0;
  // Adds a table to the hall together with an order on it, whose id is "to-" plus the table's id.
  // Part payments name that id as their parent.
  const auto table = [&](const std::string& id, const std::string& name, const std::string& status, int64_t total,
                         const std::string& store = "local-default-store") {
    Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) VALUES "
         "(:id, 'hall', :n, :s, 't', 't')",
         {{"id", id}, {"n", name}, {"s", std::to_string(++sort)}});
    Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
         "updated_at) VALUES (:order, :table, :st, :status, :t, 't', 't')",
         {{"order", "to-" + id}, {"table", id}, {"st", store}, {"status", status}, {"t", std::to_string(total)}});
  };
  // Named by their number, as the default hall names them; the cards say "Table 1".
  table("t1", "1", "active", 5000);
  table("t2", "2", "active", 10000);
  table("t3", "Table 3", "active", 7000);
  table("t4", "Table 4", "closed", 9000);                    // paid and closed: not open
  table("t5", "Table 5", "active", 9000, "another-store");  // another store's
  // Table 2 had 3,700 paid ahead: 6,300 left.
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, order_status, payment_status, "
       "total_amount, parent_table_order_id) VALUES ('pre-2', 'local-default-store', 't', '20261228', 'COMPLETED', "
       "'paid', 3700, 'to-t2')");
  // What counts is the amount left, not the order's total: 5,000 + (10,000 - 3,700) + 7,000 =
  // 18,300. The paid table and the other store's table appear neither in the list nor in the sum.
  const std::string question =
      "3 tables are still open (18,300 KRW left to pay):\r\n· Table 1: 5,000 KRW\r\n· Table 2: 6,300 KRW\r\n"
      "· Table 3: 7,000 KRW\r\n\r\nAfter the close they cannot be paid until a shift is opened again. Close the "
      "shift anyway?";
  AnswerNextAdminPrompt(kFactoryPassword);
  std::string expected;
  const bool closed = Run<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        Key(d, d->CountEdit(1), "1");  // the float
        // One No for one Confirm. The single box asserted below shows that no completion message
        // followed it.
        boxes_->Answers = {mrNo};
        Tap(d->ConfirmButton());
        ASSERT_EQ(boxes_->Shown.size(), 1u);
        EXPECT_EQ(boxes_->Shown[0].Text, question);
        EXPECT_EQ(boxes_->Shown[0].DialogType, mtWarning);
        EXPECT_TRUE(d->isVisible()) << "No keeps the dialog";
        EXPECT_EQ(FromQ(d->CountEdit(1)->text()), "1") << "with its count";
        EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status FROM shift_sessions"), "open\n");
        EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
        SaveScreenshot(d, "shift-close-over-open-tables");
        // Box and answer are reset, so that the second Confirm has its own record: the question at
        // index 0, then the completion.
        boxes_->Shown.clear();
        boxes_->Answers = {mrYes};
        // Read before the tap, because a successful Confirm ends the dialog.
        expected = FromQ(d->ExpectedLabel()->text());
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftCloseDialog::Execute(nullptr, "20261228", false); });
  EXPECT_TRUE(closed);
  ASSERT_EQ(boxes_->Shown.size(), 2u);
  EXPECT_EQ(boxes_->Shown[0].Text, question) << "asked again at the next Confirm";
  EXPECT_EQ(LastMessage(), "Shift close completed.");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status || '|' || actual_cash_amount FROM shift_sessions"),
            "closed|10000\n");
  // The 3,700 paid ahead has no payment row here, so it raises the sales but not the expected
  // cash, which stays at the float.
  EXPECT_EQ(expected, "Expected Cash: 10,000 KRW (Total Sales 3,700 KRW / 1 orders)");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT total_sales_amount || '|' || order_count FROM daily_closings"),
            "3700|1\n");
  // Four, not three: the other store's table is active too, and this query does not look at the
  // store.
  EXPECT_EQ(Count("SELECT count(*) FROM table_orders WHERE status = 'active'"), 4) << "the tables stay as they were";
}

// A table opened while the cashier answers the question (a sub's order, a
// held order saved) is not closed over unnamed: the close compares the
// tables inside its write and asks again over the tables as they are now.
// Sales without an opened shift: the count, the cash expected and the
// difference are stored all the same.
TEST_F(ShiftDialogsTest, ATableOpenedDuringTheQuestionIsNamedBeforeTheClose) {
  Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, sort_order, created_at, updated_at) VALUES "
       "('hall', 'local-default-store', 'Hall', 1, 't', 't')");
  const auto table = [](const std::string& id, const std::string& name, int64_t total) {
    Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) VALUES "
         "(:id, 'hall', :n, 1, 't', 't')",
         {{"id", id}, {"n", name}});
    Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
         "updated_at) VALUES (:order, :table, 'local-default-store', 'active', :t, 't', 't')",
         {{"order", "to-" + id}, {"table", id}, {"t", std::to_string(total)}});
  };
  // No shift is opened in this test, so there is no float and the expected cash is just this
  // payment of 12,000.
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, order_status, payment_status, "
       "total_amount) VALUES ('o1', 'local-default-store', 't', '20261228', 'COMPLETED', 'paid', 12000)");
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
       "updated_at) VALUES ('p1', 'o1', 'cash', 12000, 't', 't', 't')");
  table("t1", "1", 5500);
  // The first answer comes once a second table has opened.
  struct TOpeningMeanwhile : TScriptedMessageDialogs {
    // Runs once, when the first box is asked for and before its answer is given. That puts the
    // change after the dialog has listed the tables and before it writes the close.
    std::function<void()> WhileAsked;
    int ShowStandardDialog(const std::string& caption, const std::string& text, int dialogType,
                           TMsgDlgButtons buttons, int helpContext) override {
      // The exchange empties the hook before calling it. Otherwise the next box would run it again
      // and insert table t2 a second time.
      if (WhileAsked) std::exchange(WhileAsked, nullptr)();
      return TScriptedMessageDialogs::ShowStandardDialog(caption, text, dialogType, buttons, helpContext);
    }
    int ShowQuestionDialog(const std::string& caption, const std::string& text, int dialogType, int helpContext,
                           const std::vector<TMsgDlgButtonDef>& buttons) override {
      // The same hook in the other entry point, so it does not matter which kind of box the dialog
      // asks with.
      if (WhileAsked) std::exchange(WhileAsked, nullptr)();
      return TScriptedMessageDialogs::ShowQuestionDialog(caption, text, dialogType, helpContext, buttons);
    }
  };
  // The old boxes go before the new ones are made. With a plain assignment the old destructor
  // would run after the new constructor.
  boxes_.reset();
  auto boxes = std::make_unique<TOpeningMeanwhile>();
  boxes->WhileAsked = [&] { table("t2", "2", 13500); };
  // One answer a box, in order: Yes to the first question, No to the one over the changed tables,
  // Yes at the next Confirm, and the last for the completion message.
  boxes->Answers = {mrYes, mrNo, mrYes, mrYes};
  // Ownership moves to boxes_ on the next line. The pointer stays good because boxes_ holds the
  // object until TearDown.
  TOpeningMeanwhile* shownBoxes = boxes.get();
  boxes_ = std::move(boxes);
  AnswerNextAdminPrompt(kFactoryPassword);
  const bool closed = Run<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        Key(d, d->CountEdit(1), "1");  // 10,000 counted of 12,000 expected
        Tap(d->ConfirmButton());
        ASSERT_EQ(shownBoxes->Shown.size(), 2u);
        // rfind with position 0 can only match at the start, so this compares the beginning of the
        // text and leaves the closing words of the question aside.
        EXPECT_EQ(shownBoxes->Shown[0].Text.rfind("1 tables are still open (5,500 KRW left to pay):\r\n· Table 1: "
                                                  "5,500 KRW\r\n",
                                                  0),
                  0u)
            << shownBoxes->Shown[0].Text;
        // The first Yes covered only the table named then, so it closes nothing. The new question
        // adds the second table: 5,500 + 13,500 = 19,000.
        EXPECT_EQ(shownBoxes->Shown[1].Text.rfind("The open tables changed meanwhile.\r\n2 tables are still open "
                                                  "(19,000 KRW left to pay):\r\n· Table 1: 5,500 KRW\r\n· Table "
                                                  "2: 13,500 KRW\r\n",
                                                  0),
                  0u)
            << shownBoxes->Shown[1].Text;
        EXPECT_TRUE(d->isVisible()) << "No to the tables as they are now keeps the dialog";
        EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
        // No shift row exists so far. The one read at the end of the test is written by the close
        // itself.
        EXPECT_EQ(Count("SELECT count(*) FROM shift_sessions"), 0);
        Tap(d->ConfirmButton());
      },
      [] { return TfrmShiftCloseDialog::Execute(nullptr, "20261228", false); });
  EXPECT_TRUE(closed);
  ASSERT_EQ(shownBoxes->Shown.size(), 4u);
  // A fresh Confirm lists the tables anew, so the question starts without the sentence about a
  // change.
  EXPECT_EQ(shownBoxes->Shown[2].Text.rfind("2 tables are still open (19,000 KRW left to pay):", 0), 0u);
  EXPECT_EQ(shownBoxes->Shown[3].Text, "Shift close completed.");
  // 10,000 counted - 12,000 expected = -2,000. The closing row and the shift row must agree on all
  // three amounts.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT counted_cash_amount || '|' || expected_cash_amount || '|' || "
                                  "cash_difference_amount FROM daily_closings"),
            "10000|12000|-2000\n");
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT shift_status || '|' || actual_cash_amount || '|' || expected_cash_amount "
                                  "|| '|' || cash_difference_amount FROM shift_sessions"),
            "closed|10000|12000|-2000\n");
  // Closing over open tables also leaves a trace in the log, with the sum as a plain number
  // without separators.
  EXPECT_NE(ReadLog().find("2 open tables owing 19000 closed over"), std::string::npos) << ReadLog();
}

// A long list names the first tables and counts the rest; every name shows
// as one printable line, as the table's card names it.
TEST_F(ShiftDialogsTest, TheOpenTablesQuestionNamesTheFirstTablesAndCountsTheRest) {
  // The question is built from a plain list, so this needs neither a dialog nor rows in the
  // database.
  std::vector<TOpenTableDue> tables;
  for (int i = 1; i <= 11; ++i) tables.push_back({"to-" + std::to_string(i), "T" + std::to_string(i), 1000});
  // A line break and a terminal escape in a name: the break becomes a space and the escape
  // character is dropped, while the printable "[2J" after it stays.
  tables[0].TableName = "Win\ndow\x1b[2J";
  const std::string text = TfrmShiftCloseDialog::OpenTablesQuestion(tables);
  EXPECT_EQ(text.rfind("11 tables are still open (11,000 KRW left to pay):\r\n· Table Win dow[2J: 1,000 KRW\r\n", 0),
            0u)
      << text;
  // Eight of the eleven tables are named and 11 - 8 = 3 are counted, yet the total at the top
  // covers all eleven.
  EXPECT_NE(text.find("· Table T8: 1,000 KRW\r\n… and 3 more tables\r\n\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("T9"), std::string::npos) << text;
}

}  // namespace
}  // namespace varnel::test
