// A table's balance refunded from the sales history after new guests sat
// down: the earlier order cannot be reopened, the cashier is told so with
// what it still owes, and after a restart the history still shows that
// order owing it. A card part the refund could not cancel on a terminal is
// told as a warning that sends staff to the terminal. Each part is refunded
// under the method it was paid with, the store's own never as cash.
// Offscreen, through the
// sale flow, the screen's refund button, its question and the admin password
// typed on its prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "core/Database.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/MoneyFormat.h"
#include "printing/AppPrinterManager.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistory.h"
#include "TablePartsScreenTest.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/CustomPaymentMethods.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "tables/TableOrderRepository.h"
#include "ui/UiAssets.h"
#include "settings/screens/AdminPasswordAnswer.h"

namespace varnel::test {
namespace {

class SalesHistoryTableRefundTest : public TablePartsScreenTest {
 protected:
  void SetUp() override {
    TablePartsScreenTest::SetUp();
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    Menu("m-set", "Set", 12000);
    Menu("m-pasta", "Pasta", 6500);
  }
  void TearDown() override {
    screen_.reset();
    HideWindows();
    boxes_.reset();
    TablePartsScreenTest::TearDown();
  }
  TfrmSalesHistory& Screen() {
    screen_ = std::make_unique<TfrmSalesHistory>(nullptr);
    screen_->resize(1280, 800);
    screen_->show();
    Pump();
    screen_->ReloadSales();
    Pump();
    return *screen_;
  }
  // The grid row of an order (1 for the first), 0 when it is not listed.
  static int RowOf(TfrmSalesHistory& s, const std::string& orderId) {
    for (size_t i = 0; i < s.Rows().size(); ++i)
      if (s.Rows()[i].OrderId == orderId) return static_cast<int>(i) + 1;
    return 0;
  }
  static std::string Cell(TfrmSalesHistory& s, int row, int col) {
    return FromQ(s.grdSales->model()->index(row, col).data().toString());
  }
  static void Select(TfrmSalesHistory& s, int row) {
    s.grdSalesSelectCell(row);
    Pump();
  }
  static void AnswerPassword(const std::string& digits) { AnswerNextAdminPrompt(digits); }
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::unique_ptr<TfrmSalesHistory> screen_;
};

// A table's older settlement asked to be refunded before the newer one: the
// rule is told as a notice in the staff's words, nothing is refunded, and
// the newer one then refunds.
TEST_F(SalesHistoryTableRefundTest, AnOlderSettlementIsRefusedWithANoticeNotAnError) {
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  const std::string prepaid = PrePay(5000, false).OrderId;
  Reload();
  const TPartialSettlementResult balance = PayBalance(false);
  TfrmSalesHistory& s = Screen();
  for (const TAppLang language : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(language);
    TThreadAppLangScope shown(language);
    SCOPED_TRACE(language == TAppLang::English ? "English" : "Korean");
    Select(s, RowOf(s, prepaid));
    // The default hall's table "1", named as its card names it.
    EXPECT_EQ(FromQ(s.lblChannelInfo->text()),
              language == TAppLang::English ? "Order type: Table (Table 1)" : "주문구분: 매장 (테이블) (테이블 1)");
    ASSERT_TRUE(s.btnRefund->isEnabled());
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerPassword("6837");
    Tap(s.btnRefund);
    ASSERT_EQ(boxes_->Shown.size(), 2u);
    EXPECT_EQ(boxes_->Shown[1].DialogType, mtInformation) << "a rule, not an error";
    EXPECT_EQ(boxes_->Shown[1].Text,
              language == TAppLang::English
                  ? "Refund a table's partial payments newest first: refund its later payments before this one."
                  : "부분 결제 취소는 가장 최근 결제건부터 순차적으로 취소해야 합니다.");
    EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", prepaid}}), "completed");
  }
  SetAppLang(TAppLang::English);
  Select(s, RowOf(s, balance.OrderId));
  boxes_->Shown.clear();
  boxes_->Answers = {mrYes};
  AnswerPassword("6837");
  Tap(s.btnRefund);
  EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", balance.OrderId}}), "REFUNDED");
}

TEST_F(SalesHistoryTableRefundTest, ARefundedBalanceWhoseTableHasNewGuestsIsToldAndStaysFindableAsOwing) {
  // Table 1 orders 12,000, prepays 5,000 and pays the 7,000 balance, which closes it.
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  const std::string prepaid = PrePay(5000, false).OrderId;
  Reload();
  const TPartialSettlementResult balance = PayBalance(false);
  ASSERT_TRUE(balance.TableOrderClosed);
  const std::string firstParty = lastTableOrderId;
  // New guests sit down and order 6,500.
  flow->ResetSale();
  Add("m-pasta", "Pasta", 6500, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  ASSERT_NE(tableOrderId, firstParty);

  TfrmSalesHistory& s = Screen();
  const int row = RowOf(s, balance.OrderId);
  ASSERT_GT(row, 0);
  Select(s, row);
  ASSERT_TRUE(s.btnRefund->isEnabled());
  boxes_->Answers = {mrYes};
  AnswerPassword("6837");
  Tap(s.btnRefund);

  // The refund is done, the reopen is not: one warning with what the order owes, no plain "completed".
  std::vector<std::string> texts;
  for (const auto& d : boxes_->Shown) texts.push_back(d.Text);
  ASSERT_EQ(texts.size(), 2u) << (texts.empty() ? "" : texts.back());
  EXPECT_EQ(texts[0], "Refund this payment?");
  const std::string owed = FormatMoneyWithSuffix(7000);
  EXPECT_EQ(texts[1],
            "The refund is complete, but the table order could not be reopened. Another order is open on Table " +
                TrimText(Rows("SELECT name FROM restaurant_tables WHERE table_id = :id", {{"id", kTable}})) +
                ". The earlier order still owes " + owed + "; the sales history shows it as unpaid.");
  EXPECT_EQ(boxes_->Shown[1].DialogType, mtWarning);
  EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", firstParty}}), "closed");
  EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", balance.OrderId}}), "REFUNDED");

  // The list was read again: the refunded balance shows its order owing.
  const int after = RowOf(s, balance.OrderId);
  ASSERT_GT(after, 0);
  EXPECT_EQ(Cell(s, after, 4), "Unpaid");
  Select(s, after);
  EXPECT_EQ(FromQ(s.lblDetailStatus->text()), "Unpaid");
  ASSERT_TRUE(s.lblOwedValue->isVisible());
  EXPECT_EQ(FromQ(s.lblOwedValue->text()), owed);
  EXPECT_FALSE(s.btnRefund->isEnabled());
  SaveScreenshot(&s, "sales-history-refund-left-table-owing");

  // After a restart the 7,000 is still found in the history, beside the new guests' open order.
  screen_.reset();
  Database::FinalizeInstance();
  OpenAndMigrate();
  TfrmSalesHistory& again = Screen();
  const int found = RowOf(again, balance.OrderId);
  ASSERT_GT(found, 0);
  EXPECT_EQ(Cell(again, found, 4), "Unpaid");
  EXPECT_EQ(again.Rows()[static_cast<size_t>(found - 1)].OwedAmount, 7000);
  Select(again, found);
  EXPECT_EQ(FromQ(again.lblOwedValue->text()), owed);
  // The prepayment is still paid: its own row is no debt.
  const int pre = RowOf(again, prepaid);
  ASSERT_GT(pre, 0);
  EXPECT_EQ(Cell(again, pre, 4), "Completed");
  Select(again, pre);
  EXPECT_FALSE(again.lblOwedValue->isVisible());
  EXPECT_EQ(TTableOrderRepository().GetRemainingAmountForTable(kTable), 6500) << "the new guests' order is untouched";
}

// The table: 12,000 paid by a card prepayment of 9,000 and 3,000 in
// cash, then new guests. The first payment is refunded from the history,
// which takes two refunds, newest first. Each tells in one warning what
// the order owes and where the history shows it, the second beside the
// manual-card warning; both are logged, and both refunded payments are
// listed unpaid with what the order owes, after a restart too.
TEST_F(SalesHistoryTableRefundTest, TwoRefundsOfAClosedTableWithNewGuestsEachTellWhatItsOrderOwes) {
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  const std::string prepaid = PrePay(9000, true).OrderId;
  Reload();
  const TPartialSettlementResult balance = PayBalance(false);
  ASSERT_TRUE(balance.TableOrderClosed);
  const std::string firstParty = lastTableOrderId;
  flow->ResetSale();
  Add("m-pasta", "Pasta", 6500, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();

  const std::string manual =
      "The refund is recorded here. The card payment went without a linked terminal (manual mode), so the POS did "
      "not cancel it: cancel it on the card terminal itself.";
  auto owing = [](int64_t owed) {
    return "The refund is complete, but the table order could not be reopened. Another order is open on Table 1. "
           "The earlier order still owes " +
           FormatMoneyWithSuffix(owed) + "; the sales history shows it as unpaid.";
  };
  auto refund = [&](const std::string& orderId) {
    TfrmSalesHistory& s = Screen();
    const int row = RowOf(s, orderId);
    EXPECT_GT(row, 0);
    Select(s, row);
    EXPECT_TRUE(s.btnRefund->isEnabled());
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerPassword("6837");
    const size_t logBefore = ReadLog().size();
    Tap(s.btnRefund);
    std::vector<std::string> texts;
    for (const auto& d : boxes_->Shown) texts.push_back(d.Text);
    EXPECT_EQ(boxes_->Shown.empty() ? mtInformation : boxes_->Shown.back().DialogType, mtWarning);
    return std::make_pair(texts, ReadLog().substr(logBefore));
  };

  const auto [first, firstLog] = refund(balance.OrderId);
  EXPECT_EQ(first, (std::vector<std::string>{"Refund this payment?", owing(3000)}));
  EXPECT_NE(firstLog.find("not reopened after refund of " + balance.OrderId), std::string::npos) << firstLog;

  // The card prepayment: the order then owes all 12,000, said with the card's warning in one box.
  const auto [second, secondLog] = refund(prepaid);
  EXPECT_EQ(second, (std::vector<std::string>{"Refund this payment?", owing(12000) + "\r\n\r\n" + manual}));
  EXPECT_NE(secondLog.find("TableRefundService: table order " + firstParty + " not reopened after refund of " +
                           prepaid + ": active_order_exists; it owes 12000"),
            std::string::npos)
      << secondLog;
  EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", prepaid}}), "REFUNDED");
  EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", firstParty}}), "closed");

  // Both refunded payments list the order unpaid with what it owes, also after a restart.
  const std::string owed = FormatMoneyWithSuffix(12000);
  for (bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "as refunded");
    if (restarted) {
      screen_.reset();
      Database::FinalizeInstance();
      OpenAndMigrate();
    }
    TfrmSalesHistory& s = Screen();
    for (const std::string& id : {balance.OrderId, prepaid}) {
      const int row = RowOf(s, id);
      ASSERT_GT(row, 0);
      EXPECT_EQ(Cell(s, row, 4), "Unpaid");
      EXPECT_EQ(s.Rows()[static_cast<size_t>(row - 1)].OwedAmount, 12000);
      Select(s, row);
      EXPECT_EQ(FromQ(s.lblDetailStatus->text()), "Unpaid");
      ASSERT_TRUE(s.lblOwedValue->isVisible());
      EXPECT_EQ(FromQ(s.lblOwedValue->text()), owed);
      EXPECT_FALSE(s.btnRefund->isEnabled());
    }
  }
  EXPECT_EQ(TTableOrderRepository().GetRemainingAmountForTable(kTable), 6500) << "the new guests' order is untouched";
}

// A balance refunded while the table is free reopens its order: the plain
// completion, and nothing is listed as owing (the table shows the balance).
TEST_F(SalesHistoryTableRefundTest, ARefundedBalanceOfAFreeTableReopensItsOrderAndOwesNothingInTheHistory) {
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  PrePay(5000, false);
  Reload();
  const TPartialSettlementResult balance = PayBalance(false);
  ASSERT_TRUE(balance.TableOrderClosed);
  TfrmSalesHistory& s = Screen();
  Select(s, RowOf(s, balance.OrderId));
  boxes_->Answers = {mrYes};
  AnswerPassword("6837");
  Tap(s.btnRefund);
  ASSERT_EQ(boxes_->Shown.size(), 2u);
  EXPECT_EQ(boxes_->Shown[1].Text, "Refund completed.");
  EXPECT_EQ(Status(), "active");
  EXPECT_EQ(Balance(), 7000);
  const int row = RowOf(s, balance.OrderId);
  EXPECT_EQ(Cell(s, row, 4), "Refunded");
  Select(s, row);
  EXPECT_FALSE(s.lblOwedValue->isVisible());
}

// A card prepayment the refund cannot cancel on a terminal: charged with no
// attempt on record, or made or voided in manual mode (no terminal linked,
// the fixture's own set-up). The refund is recorded and one warning, never
// the plain completion, says what the card terminal must still cancel.
TEST_F(SalesHistoryTableRefundTest, ACardPartNoTerminalCancelledIsToldAsAWarningForTheTerminal) {
  const std::string manual =
      "The refund is recorded here. The card payment went without a linked terminal (manual mode), so the POS did "
      "not cancel it: cancel it on the card terminal itself.";
  const struct {
    const char* name;
    bool card;
    const char* change;  // SQL on the prepayment's rows, :id its order
    std::string warning;
  } cases[] = {
      {"charged outside the program, no attempt at all", false,
       "UPDATE order_payments SET payment_method = 'card', approval_no = 'OFF-77' WHERE order_id = :id",
       "These card approvals were not voided by the POS. Cancel them on the card terminal: OFF-77"},
      {"no approved attempt names it", true,
       "UPDATE payment_attempts SET approval_no = 'A-0', approval_status = 'declined' WHERE order_id = :id",
       "These card approvals were not voided by the POS. Cancel them on the card terminal: A-1"},
      {"voided in manual mode", true, "", manual},
      {"recorded in manual mode without an approval number", true,
       "UPDATE order_payments SET approval_no = '' WHERE order_id = :id", manual},
  };
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prepaid = PrePay(5000, c.card).OrderId;
    Reload();
    if (*c.change) Exec(c.change, {{"id", prepaid}});

    TfrmSalesHistory& s = Screen();
    const int row = RowOf(s, prepaid);
    ASSERT_GT(row, 0);
    Select(s, row);
    ASSERT_TRUE(s.btnRefund->isEnabled());
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerPassword("6837");
    Tap(s.btnRefund);

    std::vector<std::string> texts;
    for (const auto& d : boxes_->Shown) texts.push_back(d.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Refund this payment?", c.warning}));
    EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning);
    EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", prepaid}}), "REFUNDED");
    EXPECT_EQ(Balance(), 12000) << "the prepayment went back to the table";
  }
}

// Three prepayments of one table, in cash, in a voucher and cash, and in a
// voucher alone, refunded newest first from the screen: each is recorded
// under what it took, and the detail names the voucher.
TEST_F(SalesHistoryTableRefundTest, EachPartIsRefundedUnderTheMethodItWasPaidWith) {
  const std::string code = "custom:" + SaveActiveCustomMethod("Gift voucher");
  Add("m-set", "Set", 12000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  const auto prePay = [&](const std::vector<TOrderPaymentEntry>& tenders, const std::string& method) {
    TPartialSettlementResult result;
    flow->PayPrePayment(kStore, kTable, result, {}, {}, tenders, method, 2);
    Reload();
    return result.OrderId;
  };
  const struct {
    std::string OrderId;
    std::string Payment;  // the detail's payment line
    std::string Refund;
  } parts[] = {
      {prePay({Tender(code, 2000)}, code), "Gift voucher", code},
      {prePay({Tender(code, 1500), Tender("cash", 1000)}, "mixed"), "Gift voucher + Cash", "MIXED"},
      {prePay({Tender("cash", 3000)}, "cash"), "Cash", "CASH"},
  };
  for (auto it = std::rbegin(parts); it != std::rend(parts); ++it) {
    SCOPED_TRACE(it->Payment);
    TfrmSalesHistory& s = Screen();
    const int row = RowOf(s, it->OrderId);
    ASSERT_GT(row, 0);
    Select(s, row);
    EXPECT_EQ(FromQ(s.lblPaymentValue->text()), it->Payment);
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerPassword("6837");
    Tap(s.btnRefund);
    ASSERT_EQ(boxes_->Shown.size(), 2u);
    EXPECT_EQ(boxes_->Shown[1].Text, "Refund completed.");
    EXPECT_EQ(Rows("SELECT refund_method || '|' || refund_amount FROM refund_transactions WHERE order_id = :id",
                   {{"id", it->OrderId}}),
              it->Refund + "|" + Rows("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", it->OrderId}}));
  }
  EXPECT_EQ(Balance(), 12000) << "every prepayment went back to the table";
}

}  // namespace
}  // namespace varnel::test
