// Refunds of table settlements: newest first, card voids before anything is
// written, a declined void that leaves the order paid, a repeat that voids
// only what is still approved, the refund recorded once with its taxes, and
// the table order given back what the settlement paid.
#include <gtest/gtest.h>

#include <functional>

#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/refunds/TableRefundService.h"
#include "sales/flow/TablePartsTestSupport.h"
#include "tables/TableOrderRepository.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/ScriptedVanProvider.h"

namespace varnel::test {
namespace {

// Compared with the whole error text, so a change in the service's wording breaks the out-of-turn
// check.
constexpr const char* kNewestFirst =
    "Refund a table's partial payments newest first: refund its later payments before this one.";
// Only the first part of the error. The terminal's own reason follows after "\r\n", so a declined
// void reads as this text, a line break, then "Refused".
constexpr const char* kVoidFailed = "카드 결제 취소에 실패했습니다. 승인 내역을 확인하세요.";

// Fixture for refunds of a table whose order comes to 33,000. PayAmount and PayItems build a
// request and a quote and hand both to Pay, which stores a settlement paid in cash or by card. The
// tests refund it by order id and read the outcome back from the database through Settlement,
// OrderState, Refunds and PaidQuantities. terminal_ scripts and counts the voids and dialogs_
// scripts the operator's answers, so a test can tell a refund that reached the terminal from one
// that did not.
class TableRefundTest : public TablePartsTest {
 protected:
  // The scripted terminal is in place before the table opens, so the card payments and voids of a
  // test run against it.
  void SetUp() override {
    TablePartsTest::SetUp();
    terminal_ = InstallScriptedTerminal();
    OpenTable();
  }
  // A split paid in cash, or by card with the approval number on its tender.
  TPartialSettlementResult Pay(const TDutchPayRequest& request, const TDutchPayQuote& quote, bool card) {
    // Both branches fill the same result, so the tests read OrderId and TableOrderClosed alike for
    // cash and card.
    TPartialSettlementResult r;
    if (!card) {
      r = PaySplit(request, quote, false);
    } else {
      TPaymentAttemptDraft attempt;
      // A card payment takes three steps in this order. Prepare fills attempt with the ids of the
      // attempt and its order, Approve marks it approved under "A-1", and finalize uses those ids
      // to write the settlement into r.
      flow->PrepareSplitCardAttempt(kStore, kTable, attempt, -1, "", "card", quote, request, tableOrderId, 3);
      Approve(attempt, "A-1");
      flow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, {attempt.PaymentAttemptId},
                                     {Tender("card", quote.PayAmount, "A-1")}, "card", quote, request, tableOrderId,
                                     3, kTable, r);
    }
    // Reloaded after each payment so that a second part starts from the table order as the first
    // one left it.
    Reload();
    return r;
  }
  // The quote is built on the balance at the moment of the call, so parts can follow one another:
  // 10,000 and then 23,000 use up 33,000, and the second closes the table.
  TPartialSettlementResult PayAmount(int64_t amount, bool card) {
    TDutchPayRequest request = Request(dpmAmount);
    request.Amount = amount;
    return Pay(request, TDutchPayService::BuildAmountQuote(amount, Balance(), false), card);
  }
  // Each pair is a menu id and a number of units. The pair {"*", 0} stands for everything on the
  // table, as the full settlement test uses it.
  TPartialSettlementResult PayItems(const std::vector<std::pair<std::string, int32_t>>& items, bool card) {
    TDutchPayRequest request = Request(dpmItems);
    request.Selections = Pick(items);
    return Pay(request, ItemQuote(request), card);
  }
  // Gives "kind|refund status", for example "amount_split|none". IFNULL is needed because joining
  // with a NULL in SQL makes the whole text NULL, which would lose the kind too.
  static std::string Settlement(const std::string& orderId) {
    return Text("SELECT settlement_kind || '|' || IFNULL(refund_status, '') FROM table_order_settlements WHERE "
                "order_id = :id",
                {{"id", orderId}});
  }
  // Gives "order status|payment status". Tests of an order that was not refunded cut the text at
  // the bar and compare only "|paid", so they do not depend on the order status.
  static std::string OrderState(const std::string& orderId) {
    return Text("SELECT order_status || '|' || payment_status FROM orders WHERE order_id = :id", {{"id", orderId}});
  }
  // Stays 0 while a refund has failed and 1 once it went through, also after a repeated call.
  static int64_t Refunds(const std::string& orderId) {
    return Count("SELECT COUNT(*) FROM refund_transactions WHERE order_id = :id", {{"id", orderId}});
  }
  // One number per line in menu_id order, joined by semicolons: "0;2;0" means that only the two
  // lattes are paid. The query has no filter on the table order, so it suits only tests with a
  // single one.
  static std::string PaidQuantities() {
    return Column("SELECT paid_quantity FROM table_order_items ORDER BY menu_id");
  }

  // VoidAnswers are used up one per void. With none queued the void succeeds, so tests queue only
  // the refusals they need.
  std::shared_ptr<TScriptedTerminal> terminal_;
  TScriptedMessageDialogs dialogs_;
};

// Two cash parts, 10,000 and 23,000, settle the 33,000 and close the table. Refunding them in
// reverse order has to lead back to an active table that owes 33,000.
TEST_F(TableRefundTest, CashSettlementsAreRefundedNewestFirstAndRecordedOnce) {
  const std::string split = PayAmount(10000, false).OrderId;
  const TPartialSettlementResult balance = PayAmount(23000, false);
  ASSERT_TRUE(balance.TableOrderClosed);
  ASSERT_EQ(Status(), "closed");

  // The later part is still paid, so the earlier one is refused. The next checks show that the
  // refusal left its settlement and its order untouched.
  EXPECT_EQ(ErrorOf([&] { TTableRefundService::RefundSettlement(split, "wrong one"); }), kNewestFirst);
  EXPECT_THROW(TTableRefundService::RefundSettlement(split, "wrong one"), ETableRefundOutOfTurn) << "a rule, told apart";
  EXPECT_EQ(Settlement(split), "amount_split|none");
  EXPECT_EQ(OrderState(split).substr(OrderState(split).find('|')), "|paid");

  // The notice carries what the true or false result cannot: whether the table order was reopened,
  // or why not and what it owes.
  TTableRefundNotice notice;
  ASSERT_TRUE(TTableRefundService::RefundSettlement(balance.OrderId, "guest left", notice));
  EXPECT_TRUE(notice.TableReopened) << "the settlement that closed the table reopens it";
  EXPECT_FALSE(notice.ReopenRefused);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_order_settlements WHERE reopen_refused_at IS NOT NULL"), 0);
  EXPECT_EQ(TTableOrderRepository().GetOwedByClosedTableOrder(lastTableOrderId), 0) << "active again: the table shows it";
  EXPECT_EQ(Status(), "active");
  EXPECT_EQ(Settlement(balance.OrderId).substr(Settlement(balance.OrderId).find('|')), "|completed");
  EXPECT_EQ(OrderState(balance.OrderId), "REFUNDED|refunded");
  // A cash refund points to no order payment and no card attempt, hence the two 1s from IS NULL,
  // and its approval number is empty, hence the bar at the end.
  EXPECT_EQ(Rows("SELECT refund_method, refund_amount, refund_reason, refund_status, order_payment_id IS NULL, "
                 "payment_attempt_id IS NULL, approval_no FROM refund_transactions WHERE order_id = :id",
                 {{"id", balance.OrderId}}),
            "CASH|23000|guest left|completed|1|1|");
  // Each tax line of the order must have its counterpart in the refund. This compares only the
  // counts; the sum checked next rules out counterparts that are all zero.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM refund_tax_lines r JOIN refund_transactions t ON "
                  "t.refund_transaction_id = r.refund_transaction_id WHERE t.order_id = :id",
                  {{"id", balance.OrderId}}),
            Count("SELECT COUNT(*) FROM order_tax_lines WHERE order_id = :id", {{"id", balance.OrderId}}));
  EXPECT_GT(Count("SELECT SUM(refunded_tax_amount) FROM refund_tax_lines"), 0);
  EXPECT_EQ(terminal_->VoidCount(), 0) << "no terminal for cash";

  // A repeat is answered with false instead of an exception and adds no second refund row.
  EXPECT_FALSE(TTableRefundService::RefundSettlement(balance.OrderId, "again"));
  EXPECT_EQ(Refunds(balance.OrderId), 1);
  // The split refused at the start is accepted now, because the part paid after it has been
  // refunded.
  ASSERT_TRUE(TTableRefundService::RefundSettlement(split, "then this one"));
  EXPECT_EQ(Status(), "active") << "a split that left a balance does not touch the table";
  // 23,000 came back with the first refund and 10,000 with this one.
  EXPECT_EQ(Balance(), 33000);
}

// A void that is declined must leave all state such that the same call can simply be made again.
// The test follows one card payment for two lattes through a refusal and then a success.
TEST_F(TableRefundTest, ADeclinedVoidLeavesTheOrderPaidAndTheNextCallVoidsWhatIsStillApproved) {
  const std::string order = PayItems({{"m-latte", 2}}, true).OrderId;
  ASSERT_EQ(PaidQuantities(), "0;2;0");
  // Only one answer is queued, so the first void is declined and the second gets the terminal's
  // default success.
  terminal_->VoidAnswers.push_back(TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "51", "Refused"));

  EXPECT_EQ(ErrorOf([&] { TTableRefundService::RefundSettlement(order, "r"); }), std::string(kVoidFailed) + "\r\nRefused");
  EXPECT_EQ(Settlement(order), "item_split|failed");
  EXPECT_EQ(OrderState(order).substr(OrderState(order).find('|')), "|paid");
  // The attempt has to stay approved after the decline, since that is how the next call finds what
  // is left to void.
  EXPECT_EQ(Rows("SELECT approval_status || '|' || finalization_status FROM payment_attempts WHERE order_id = :id",
                 {{"id", order}}),
            "approved|finalized");
  EXPECT_EQ(Refunds(order), 0);
  EXPECT_EQ(PaidQuantities(), "0;2;0");

  ASSERT_TRUE(TTableRefundService::RefundSettlement(order, "r"));
  EXPECT_EQ(terminal_->VoidCount(), 2) << "the declined one and the one that went through";
  // The void changes the approval and recovery states, while the finalization state still records
  // that the payment had been completed.
  EXPECT_EQ(Rows("SELECT approval_status || '|' || finalization_status || '|' || recovery_status FROM "
                 "payment_attempts WHERE order_id = :id",
                 {{"id", order}}),
            "cancelled|finalized|recovered");
  EXPECT_EQ(Settlement(order), "item_split|completed");
  EXPECT_EQ(PaidQuantities(), "0;0;0") << "the lattes are unpaid again";
  EXPECT_EQ(Rows("SELECT refund_method FROM refund_transactions WHERE order_id = :id", {{"id", order}}), "CARD");
  // This decline, code 51, fails without asking the operator. Only an answer that the payment was
  // already cancelled leads to a question.
  EXPECT_TRUE(dialogs_.Shown.empty());
}

// The money is already back on the card when the database write fails. The state void_done keeps
// that fact, so the second call goes on with the record alone and the void count stays at 1.
TEST_F(TableRefundTest, AFailureAfterTheVoidsIsRepeatedWithoutTouchingTheTerminalAgain) {
  const std::string order = PayAmount(10000, true).OrderId;
  // Makes the insert of the refund row fail, which comes after the void. The trigger's name
  // appears in the error, which proves that the failure is this one.
  FailOn("f_refund", "INSERT ON refund_transactions");
  EXPECT_NE(ErrorOf([&] { TTableRefundService::RefundSettlement(order, "r"); }).find("f_refund"), std::string::npos);
  // void_done has survived although the refund row was not written, so it does not depend on the
  // write that failed.
  EXPECT_EQ(Settlement(order), "amount_split|void_done");
  EXPECT_EQ(OrderState(order).substr(OrderState(order).find('|')), "|paid");
  EXPECT_EQ(terminal_->VoidCount(), 1);
  // The trigger has to go before the repeat, or the same insert would fail again.
  DropTrigger("f_refund");

  ASSERT_TRUE(TTableRefundService::RefundSettlement(order, "r"));
  EXPECT_EQ(terminal_->VoidCount(), 1);
  EXPECT_EQ(Refunds(order), 1);
}

// When the terminal says the payment was cancelled before, the operator decides. No is treated
// like a declined void and leaves the refund failed; Yes counts the void as done and the refund
// completes.
TEST_F(TableRefundTest, AnAlreadyCancelledAnswerNeedsTheOperatorsYes) {
  const std::string order = PayAmount(10000, true).OrderId;
  terminal_->VoidAnswers.push_back(TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "7001", "이미 취소된 거래"));
  dialogs_.Answers.push_back(mrNo);
  EXPECT_EQ(ErrorOf([&] { TTableRefundService::RefundSettlement(order, "r"); }),
            std::string(kVoidFailed) + "\r\n이미 취소된 거래");
  EXPECT_EQ(Settlement(order), "amount_split|failed");

  // The first call used up both queued answers, so the terminal's refusal and the operator's reply
  // are queued again.
  terminal_->VoidAnswers.push_back(TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "7001", "이미 취소된 거래"));
  dialogs_.Answers.push_back(mrYes);
  ASSERT_TRUE(TTableRefundService::RefundSettlement(order, "r"));
  // One question for each call: an earlier No is not remembered.
  EXPECT_EQ(dialogs_.Shown.size(), 2u);
  EXPECT_EQ(Settlement(order), "amount_split|completed");
}

// Amounts past 32 bits reach the terminal whole: voided in full where the
// terminal takes them, refused with its reason where its field is narrower.
TEST_F(TableRefundTest, AVoidBeyondThirtyTwoBitsIsSentWholeOrRefusedNeverCut) {
  // Cut to its low 32 bits this amount would be 15,000, a plausible price, so a lost upper half
  // would show up here as a wrong amount and not as an obvious error.
  constexpr int64_t kLarge = 4294967296LL + 15000;  // 2^32 + 15,000
  // Two units at this price join the 33,000 already on the table, so paying one unit twice leaves
  // a balance and neither part closes the table.
  Menu("m-gold", "Gold", kLarge);
  Add("m-gold", "Gold", kLarge, 2);
  flow->SaveTableCart(kStore, kTable, 3);
  Reload();
  const std::string first = PayAmount(kLarge, true).OrderId;
  const std::string second = PayAmount(kLarge, true).OrderId;

  // The second part goes first because refunds run from the newest back.
  ASSERT_TRUE(TTableRefundService::RefundSettlement(second, "r"));
  ASSERT_EQ(terminal_->VoidCount(), 1);
  EXPECT_EQ(terminal_->Requests.back().Amount, kLarge);
  EXPECT_EQ(Rows("SELECT refund_amount FROM refund_transactions WHERE order_id = :id", {{"id", second}}),
            std::to_string(kLarge));

  // A terminal whose frame holds 32 bits refuses the whole amount.
  Exec("UPDATE van_terminals SET provider_id = 'daou_vc', terminal_tid = '1234567'");
  // With the second part refunded, this one is next in turn, so the error can only come from the
  // amount. The limit of 2,147,483,647 is the largest signed 32-bit number.
  const std::string error = ErrorOf([&] { TTableRefundService::RefundSettlement(first, "r"); });
  EXPECT_EQ(error, std::string(kVoidFailed) + "\r\nAmount exceeds the Daou VC limit of 2147483647.");
  // A refusal for the amount ends like a declined void: the refund is marked failed, the order
  // stays paid and no refund row is written.
  EXPECT_EQ(Settlement(first), "amount_split|failed");
  EXPECT_EQ(OrderState(first).substr(OrderState(first).find('|')), "|paid");
  EXPECT_EQ(Refunds(first), 0);
}

// A table can hold only one active order. When a new one was opened after the settlement, the
// refund still completes, but the old order stays closed and its debt has to be reported.
TEST_F(TableRefundTest, AFullItemSettlementGivesBackItsItemsAndReopensTheTableUnlessAnotherOrderIsOpen) {
  const TPartialSettlementResult all = PayItems({{"*", 0}}, false);
  ASSERT_TRUE(all.TableOrderClosed);
  // Paid by items, yet recorded as "full" and not "item_split", because the selection covered the
  // whole order.
  ASSERT_EQ(Settlement(all.OrderId), "full|none");
  ASSERT_EQ(PaidQuantities(), "2;2;2");
  // Kept aside before the new cart is saved, since the later checks need the id of the order that
  // was closed.
  const std::string closedTableOrder = lastTableOrderId;

  // Meanwhile the table took a new order.
  flow->ResetSale();
  // One tea for 5,000 is enough to give the table another active order.
  Add("m-tea", "Tea", 5000, 1);
  flow->SaveTableCart(kStore, kTable, 1);

  TTableRefundNotice notice;
  ASSERT_TRUE(TTableRefundService::RefundSettlement(all.OrderId, "r", notice));
  EXPECT_FALSE(notice.TableReopened);
  EXPECT_TRUE(notice.ReopenRefused);
  // A fixed code for the program, separate from the translated sentence in Message.
  EXPECT_EQ(notice.ReopenRefusedReason, "active_order_exists");
  // The closed order owes all it was paid for again; the operator reads how much.
  EXPECT_EQ(notice.OwedAmount, 33000);
  EXPECT_NE(notice.Message.find(FormatMoneyWithSuffix(33000)), std::string::npos) << notice.Message;
  // The refunded part names the order that owes, so the debt is found after a restart.
  EXPECT_EQ(Rows("SELECT table_order_id FROM table_order_settlements WHERE order_id = :id AND reopen_refused_at IS "
                 "NOT NULL",
                 {{"id", all.OrderId}}),
            closedTableOrder);
  // The amount owed is worked out for the closed order alone, so the 5,000 of the new order is not
  // in it.
  EXPECT_EQ(TTableOrderRepository().GetOwedByClosedTableOrder(closedTableOrder), 33000);
  EXPECT_EQ(OrderState(all.OrderId), "REFUNDED|refunded");
  EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", closedTableOrder}}), "closed");
  // Filtered by table order because the new tea has a line of its own by now. The items are given
  // back even though the order stays closed.
  EXPECT_EQ(Rows("SELECT GROUP_CONCAT(paid_quantity) FROM table_order_items WHERE table_order_id = :id",
                 {{"id", closedTableOrder}}),
            "0,0,0");
}

// A prepayment leaves the table open, so there is nothing to reopen after its refund. An unknown
// order id returns false and leaves a log entry instead of throwing.
TEST_F(TableRefundTest, APrePaymentNeverReopensAndAnOrderThatIsNoSettlementIsRefused) {
  const std::string pre = PrePay(5000, false).OrderId;
  ASSERT_TRUE(TTableRefundService::RefundSettlement(pre, "r"));
  EXPECT_EQ(Status(), "active");
  EXPECT_EQ(Settlement(pre), "pre_payment|completed");
  EXPECT_FALSE(TTableRefundService::RefundSettlement("no-such-order", "r"));
  EXPECT_NE(ReadLog().find("TableRefundService: order no-such-order is not a valid settlement or already refunded."),
            std::string::npos);
}

// The table paid in two parts closed and took new guests; the part that
// closed it is refunded first, then the earlier one. Whatever the earlier
// part was, its refund leaves the closed order owing all it was paid for:
// the operator is told so with the amount, the table named as its card
// names it, the log says so, and the part names the order so the history
// lists it. A table free again by then takes its order back instead.
TEST_F(TableRefundTest, AnyPartRefundedWhileItsClosedOrderCannotReopenTellsWhatTheOrderOwes) {
  // PayFirst makes the earlier part and returns its order id. GuestsLeft tells whether the new
  // guests' order is cancelled between the two refunds, which frees the table.
  struct TCase {
    const char* Name;
    std::function<std::string()> PayFirst;
    bool GuestsLeft;
  };
  // The payments are functions so that they run inside the loop, against the table opened for
  // their case. Called here, they would all pay the same table.
  const TCase cases[] = {
      {"a cash prepayment", [&] { return PrePay(9000, false).OrderId; }, false},
      {"a card prepayment", [&] { return PrePay(9000, true).OrderId; }, false},
      {"a share by amount", [&] { return PayAmount(9000, false).OrderId; }, false},
      {"a card share by amount", [&] { return PayAmount(9000, true).OrderId; }, false},
      {"an equal share",
       [&] {
         TDutchPayRequest request = Request(dpmEqualShares);
         request.ShareCount = 1;
         return Pay(request, TDutchPayService::BuildEqualSharesQuote(3, 1, Balance(), 0, false), false).OrderId;
       },
       false},
      {"items", [&] { return PayItems({{"m-cake", 1}}, false).OrderId; }, false},
      {"a share by amount, the new guests gone", [&] { return PayAmount(9000, false).OrderId; }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case uses the same table, so the orders of the case before are cleared first.
    ClearTableOrders();
    flow->ResetSale();
    OpenTable();
    const std::string first = c.PayFirst();
    Reload();
    // Read from the stored order, because the share and item cases do not state their amount.
    const int64_t firstAmount = Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", first}});
    const TPartialSettlementResult balance = PayBalance(false);
    ASSERT_TRUE(balance.TableOrderClosed);
    const std::string closed = lastTableOrderId;
    flow->ResetSale();
    Add("m-tea", "Tea", 5000, 1);
    flow->SaveTableCart(kStore, kTable, 1);

    TTableRefundNotice notice;
    ASSERT_TRUE(TTableRefundService::RefundSettlement(balance.OrderId, "r", notice));
    ASSERT_TRUE(notice.ReopenRefused);
    // Only the closing part is refunded so far. After a first part of 9,000 the closed order owes
    // 24,000.
    EXPECT_EQ(notice.OwedAmount, 33000 - firstAmount);
    // The new order is cancelled, so the table is free when the earlier part is refunded.
    if (c.GuestsLeft) {
      std::string reason;
      DbWrite([&] { TTableOrderRepository().CancelActiveTableOrder(kTable, -1, reason); });
    }

    // Only text logged after this point is searched, so lines from the first refund or an earlier
    // case cannot satisfy the check.
    const size_t logBefore = ReadLog().size();
    // The same notice is passed again on purpose. It still holds the refusal of the first refund,
    // so the free table's case also shows that the service clears old values.
    ASSERT_TRUE(TTableRefundService::RefundSettlement(first, "r", notice));
    const std::string log = ReadLog().substr(logBefore);
    const std::string marked = Rows("SELECT table_order_id FROM table_order_settlements WHERE order_id = :id AND "
                                    "reopen_refused_at IS NOT NULL",
                                    {{"id", first}});
    if (c.GuestsLeft) {
      EXPECT_TRUE(notice.TableReopened) << "the free table shows what its order owes";
      EXPECT_FALSE(notice.ReopenRefused);
      EXPECT_EQ(notice.Message, "");
      EXPECT_EQ(marked, "");
      EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", closed}}), "active");
      // The debt is counted in one place: an active order owes it as its remaining amount, and
      // then the amount owed by closed orders is 0.
      EXPECT_EQ(TTableOrderRepository().GetRemainingAmount(closed), 33000);
      EXPECT_EQ(TTableOrderRepository().GetOwedByClosedTableOrder(closed), 0);
      continue;
    }
    EXPECT_FALSE(notice.TableReopened);
    EXPECT_TRUE(notice.ReopenRefused);
    EXPECT_EQ(notice.ReopenRefusedReason, "active_order_exists");
    // Both parts are back: with a first part of 9,000, the 24,000 from before plus 9,000.
    EXPECT_EQ(notice.OwedAmount, 33000);
    EXPECT_EQ(notice.Message,
              "The refund is complete, but the table order could not be reopened. Another order is open on Table 1. "
              "The earlier order still owes " +
                  FormatMoneyWithSuffix(33000) + "; the sales history shows it as unpaid.");
    EXPECT_NE(log.find("TableRefundService: table order " + closed + " not reopened after refund of " + first +
                       ": active_order_exists; it owes 33000"),
              std::string::npos)
        << log;
    EXPECT_EQ(marked, closed);
    EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", closed}}), "closed");
    EXPECT_EQ(TTableOrderRepository().GetOwedByClosedTableOrder(closed), 33000);
  }
}

// The warning names the table as the table's card does, in either language.
TEST_F(TableRefundTest, TheOwingWarningNamesTheTableAsItsCardDoes) {
  // Name is the stored table name and Sentence the part of the warning that must contain it. The
  // stored name "1" gets the word for table put before it, while "Table 7" must not become "Table
  // Table 7".
  struct TCase {
    const char* Name;  // restaurant_tables.name
    TAppLang Lang;
    const char* Sentence;
  };
  const TCase cases[] = {
      {"1", TAppLang::English, "Another order is open on Table 1."},
      {"1", TAppLang::Korean, "테이블 1에 다른 주문이 열려 있습니다."},
      {"Terrace", TAppLang::English, "Another order is open on Table Terrace."},
      {"Table 7", TAppLang::English, "Another order is open on Table 7."},
      {"테이블 7", TAppLang::Korean, "테이블 7에 다른 주문이 열려 있습니다."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearTableOrders();
    // Renamed before the table is opened, so the whole case runs under the new name.
    Exec("UPDATE restaurant_tables SET name = :name WHERE table_id = :id", {{"name", c.Name}, {"id", kTable}});
    flow->ResetSale();
    OpenTable();
    const TPartialSettlementResult all = PayAmount(33000, false);
    ASSERT_TRUE(all.TableOrderClosed);
    flow->ResetSale();
    Add("m-tea", "Tea", 5000, 1);
    flow->SaveTableCart(kStore, kTable, 1);
    TTableRefundNotice notice;
    {
      // The language applies to the refund call alone, because the message is put together during
      // that call. It is compared after the scope has ended.
      const TThreadAppLangScope lang(c.Lang);
      ASSERT_TRUE(TTableRefundService::RefundSettlement(all.OrderId, "r", notice));
    }
    EXPECT_NE(notice.Message.find(c.Sentence), std::string::npos) << notice.Message;
  }
}

// A latte part refunded and paid again in other sizes: the table still owes
// exactly what the line owed, whatever was refunded between the parts.
class DiscountedTableRefundTest : public TablePartsTest {
 protected:
  // Pays units of the latte line in cash and returns the total stored on the new order. It reloads
  // first, so a refund made since the last payment is taken into account.
  int64_t PayLattes(int32_t units) {
    Reload();
    TDutchPayRequest request = Request(dpmItems);
    request.Selections = Pick({{"m-latte", units}});
    const TPartialSettlementResult r = PaySplit(request, ItemQuote(request), false);
    lastOrder_ = r.OrderId;
    return Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", r.OrderId}});
  }
  // The order of the latest PayLattes call, overwritten by the next, so a refund through it hits
  // the newest part.
  std::string lastOrder_;
};

// Three lattes at 5,500 less 1,000 come to 15,500, which does not divide by three: one unit is
// 5,166.67 and is paid as 5,167. Paying, refunding and paying again must not gain or lose the odd
// unit of money.
TEST_F(DiscountedTableRefundTest, ARefundedPartIsPaidAgainAtWhatItTook) {
  TLineDiscountState thousandOff;
  thousandOff.Kind = dkAmount;
  thousandOff.Value = 1000;
  OpenDiscountedTable(5500, thousandOff);
  const std::string id = tableOrderId;
  const int64_t total = Count("SELECT total_amount FROM table_orders WHERE table_order_id = :id", {{"id", id}});
  ASSERT_EQ(total, 15500 + 6000);

  ASSERT_EQ(PayLattes(1), 5167);
  ASSERT_EQ(PayLattes(1), 5167);
  ASSERT_TRUE(TTableRefundService::RefundSettlement(lastOrder_, "wrong guest"));
  EXPECT_EQ(Rows("SELECT paid_quantity FROM table_order_items WHERE menu_id = 'm-latte'"), "1");
  // 21,500 less the first latte's 5,167 leaves 16,333.
  EXPECT_EQ(Balance(), total - 5167);
  Reload();
  TCartTotals shown;
  flow->GetCartTotals(shown);
  // The total shown in the cart and the stored balance are worked out separately and must agree to
  // the last unit after the refund.
  EXPECT_EQ(shown.Total, Balance()) << "the refunded units owe again what they took";

  // What is left of the line after the first unit: 15,500 less 5,167. Two units at the rounded
  // 5,167 would give 10,334, one too many.
  EXPECT_EQ(PayLattes(2), 10333) << "the two after the first, as if the refund had never been";
  Reload();
  TDutchPayRequest request = Request(dpmItems);
  request.Selections = Pick({{"m-cake", 1}});
  const TPartialSettlementResult cake = PaySplit(request, ItemQuote(request), false);
  EXPECT_TRUE(cake.TableOrderClosed);
  EXPECT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", cake.OrderId}}), 6000);
  // Counts only orders still paid, so the refunded latte drops out: 5,167 + 10,333 + 6,000 =
  // 21,500.
  EXPECT_EQ(Count("SELECT SUM(total_amount) FROM orders WHERE parent_table_order_id = :id AND payment_status = "
                  "'paid'",
                  {{"id", id}}),
            total);
}

}  // namespace
}  // namespace varnel::test
