// Paying table T1 (Americano x2, Cappuccino: 12,000) in parts from the sales
// screen, offscreen, as a cashier does: a prepayment, split shares by
// amount, equal shares and items through the split-payment panel, and the
// balance, in cash and by card through the manual card provider. Each part's
// receipt is read back from the TCP printer double; the paid parts are summed
// with the sqlite3 shell against the table order's total.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Database.h"
#include "i18n/MoneyFormat.h"
#include "support/AfterCommitFault.h"
#include "screens/payment/untPaymentPopup.h"
#include "tables/screens/untDutchPaySectionFrame.h"
#include "SalesPaymentTestSupport.h"

namespace varnel::test {
namespace {

class SalesPartialPaymentTest : public SalesPaymentTest {
 protected:
  TfraDutchPaySection* Split() const { return screen_->DutchPaySection(); }
  void Key(const std::string& digits) {
    for (char c : digits) Tap(Split()->Key(std::string(1, c)));
  }
  // A case of a table of cases starts on a closed screen with no table orders.
  void ClearTableOrders() {
    CloseScreen();
    for (const char* t : {"table_order_settlements", "table_order_items", "table_orders"})
      Exec(std::string("DELETE FROM ") + t);
  }
  // Two Americanos, an espresso and the cheesecake ordered at table 2 from
  // the screen, and the table opened again to pay it.
  TfrmSalesMain* OrderFourLinesAndReopen() {
    TfrmSalesMain* s = Open();
    s->OpenWithContext(TableContext(2));
    Tap(Card("Americano"));
    Tap(Card("Americano"));
    Tap(Card("Espresso"));
    Tap(Tab("Dessert"));
    Tap(Card("Cheesecake"));
    s->CompleteOrder();
    s->OpenWithContext(TableContext());
    return s;
  }
  // The items tab's row of the menu, -1 when none shows it.
  int ItemRowOf(const std::string& name) const {
    int row = -1;
    for (int r = 0; r < Split()->ItemRowCount(); ++r)
      if (FromQ(Split()->ItemName(r)->text()) == name) row = r;
    return row;
  }
  // What the cashier pays from the screen, the popup shown by each.
  enum class TFlow { Counter, Table, Prepayment, SplitShare, Balance, Items };
  void StartPayment(TfrmSalesMain* s, TFlow flow) {
    switch (flow) {
      case TFlow::Counter:
      case TFlow::Table:
      case TFlow::Balance: s->PayClick(); break;
      case TFlow::Prepayment: s->PrepaymentClick(); break;
      case TFlow::SplitShare:
        s->DutchPayClick();
        Key("3000");
        Tap(Split()->ProceedButton());
        break;
      case TFlow::Items:
        s->DutchPayClick();
        Tap(Split()->TabButton(dptItems));
        Tap(Split()->ItemCheck(0));
        Tap(Split()->ProceedButton());
        break;
    }
  }
  // A first share of 3,000 in cash through the scripted popup; the balance is what is left.
  void PayAFirstShare(TfrmSalesMain* s) {
    s->DutchPayClick();
    Key("3000");
    Tap(Split()->ProceedButton());
    Tap(Split()->CancelButton());
    ASSERT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 9000);
  }
  // The amount's text as the receipts print it.
  static bool Has(const std::string& receipt, const std::string& text) { return receipt.find(text) != std::string::npos; }
};

// ---- prepayment ----

TEST_F(SalesPartialPaymentTest, APrepaymentOfTheWholeTableKeepsItOpenUntilPayTakesTheBalanceOfZero) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  s->PrepaymentClick();
  ASSERT_EQ(popup_->Calls.size(), 1u);
  const auto& call = popup_->Calls[0];
  EXPECT_EQ(call.Total, 12000);
  EXPECT_TRUE(call.Options.IsPrePayment);
  EXPECT_EQ(call.Options.TaxAmount, 1091) << "the part's share of the cart's tax";
  EXPECT_FALSE(call.Options.ReceiptChoiceEnabled);
  EXPECT_TRUE(call.Options.PriorPayments.empty());
  EXPECT_FALSE(call.Split.Active);
  // Paid in full by the prepayment, the table stays open with its order.
  EXPECT_EQ(s->PaymentMode(), 0);
  EXPECT_FALSE(s->PaymentBusy());
  EXPECT_TRUE(s->TableEntryActive());
  EXPECT_EQ(left_, 0);
  EXPECT_EQ(TableOrderTotal(order), "12000|active");
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 0);
  EXPECT_TRUE(s->SalesFlow().IsPrepaidInFull(table_));
  EXPECT_EQ(CartText().size(), 2u) << "the cart is the reloaded table order";
  EXPECT_EQ(s->PrepaidCaption(), "Prepaid");
  EXPECT_EQ(FromQ(s->btnPrepaidChip->Caption()), "Prepaid");
  EXPECT_FALSE(s->btnPrepaidChip->isHidden());
  EXPECT_EQ(FromQ(s->lblTotalValue->text()), "0");
  SaveScreenshot(s, "sales_partial_prepaid");
  std::vector<std::string> receipts = Receipts(1);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_TRUE(Has(receipts[0], "12,000")) << receipts[0];

  // Pay now offers the balance mode with nothing left to take.
  s->PayClick();
  ASSERT_EQ(popup_->Calls.size(), 2u);
  EXPECT_EQ(popup_->Calls[1].Total, 0);
  EXPECT_FALSE(popup_->Calls[1].Options.PriorPayments.empty());
  EXPECT_EQ(TableOrderTotal(order), "12000|closed");
  EXPECT_EQ(left_, 1) << "the settled table is left";
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_EQ(PaidParts(order).substr(0, 8), "2|12000|");
  EXPECT_EQ(Shell("SELECT SUM(p.amount) FROM order_payments p JOIN table_order_settlements x ON x.order_id = "
                  "p.order_id WHERE x.table_order_id = '" + order + "';"),
            "12000");
}

TEST_F(SalesPartialPaymentTest, APrepaymentAsksForTheBalanceWhenTheCartIsMore) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  s->DutchPayClick();
  ASSERT_EQ(s->SubMode(), 2);
  Key("3000");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 9000);
  EXPECT_EQ(s->PrepaidCaption(), "Paid earlier");
  Tap(Split()->CancelButton());
  EXPECT_EQ(s->SubMode(), 0);
  s->PrepaymentClick();
  ASSERT_EQ(popup_->Calls.size(), 2u);
  EXPECT_EQ(popup_->Calls[1].Total, 9000) << "the cart is 12,000, the table owes 9,000";
  EXPECT_EQ(popup_->Calls[1].Options.TaxAmount, 9000 * 1091 / 12000);
}

// ---- split shares ----

TEST_F(SalesPartialPaymentTest, SharesByAmountAndEqualSharesEachPrintTheirReceiptAndTheLastLeavesTheTable) {
  TfrmSalesMain* s = Open();
  OpenSavedTable(3);
  const std::string order = TableOrderId();
  s->DutchPayClick();
  ASSERT_EQ(s->SubMode(), 2);
  ASSERT_TRUE(Split()->isVisible());
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(table_), TSubTableBlockReason::DutchPayActive);
  EXPECT_EQ(kitchen_->TablesChanged, 1) << "the board shows the table busy";
  SaveScreenshot(s, "sales_partial_split_amount");

  // 3,000 by amount, in cash.
  Key("3000");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 1u);
  EXPECT_EQ(popup_->Calls[0].Total, 3000);
  EXPECT_TRUE(popup_->Calls[0].Split.Active);
  EXPECT_FALSE(popup_->Calls[0].Options.IsPrePayment);
  EXPECT_EQ(s->SubMode(), 2) << "split payment goes on";
  EXPECT_EQ(Split()->SplitState().TableBalance, 9000);

  // Equal shares of the 9,000 left among three guests: the first by card.
  popup_->Scripts = {TScriptedPaymentPopup::Card(), TScriptedPaymentPopup::Cash(), TScriptedPaymentPopup::Cash()};
  Tap(Split()->TabButton(dptEqualShares));
  EXPECT_EQ(Split()->GuestCounter(), 3);
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 2u);
  EXPECT_EQ(popup_->Calls[1].Total, 3000);
  ASSERT_EQ(popup_->Calls[1].AttemptIds.size(), 1u);
  EXPECT_EQ(Split()->Tab(), dptEqualShares);
  EXPECT_EQ(FromQ(Split()->ProceedButton()->Caption()), "Proceed to next payment");
  EXPECT_NE(FromQ(Split()->HintLabel()->text()).find("Payment 2 of remaining balance"), std::string::npos);
  SaveScreenshot(s, "sales_partial_split_equal_next");
  Tap(Split()->ProceedButton());
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 3000);
  // The last share settles the table: split payment ends and the screen leaves it.
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 4u);
  EXPECT_EQ(left_, 1);
  EXPECT_EQ(s->SubMode(), 0);
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(table_), TSubTableBlockReason::None);
  EXPECT_EQ(TableOrderTotal(order), "12000|closed");
  EXPECT_EQ(PaidParts(order), "4|12000|12000");
  EXPECT_EQ(Shell("SELECT approval_status || '|' || finalization_status FROM payment_attempts WHERE payment_method "
                  "= 'card';"),
            "approved|finalized");

  const std::vector<std::string> receipts = Receipts(4);
  ASSERT_EQ(receipts.size(), 4u);
  EXPECT_TRUE(Has(receipts[0], "3,000")) << receipts[0];
  EXPECT_TRUE(Has(receipts[0], "9,000")) << "what the table still owes\n" << receipts[0];
  EXPECT_TRUE(Has(receipts[1], "Card")) << receipts[1];
  EXPECT_TRUE(Has(receipts[1], "6,000")) << receipts[1];
  EXPECT_TRUE(Has(receipts[2], "3,000")) << receipts[2];
  for (const std::string& r : receipts) EXPECT_TRUE(Has(r, "Thank you for your visit")) << r;
}

TEST_F(SalesPartialPaymentTest, ItemSharesWithTwoCardsOnOnePendingPartialOrder) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  s->DutchPayClick();
  Tap(Split()->TabButton(dptItems));
  ASSERT_EQ(Split()->Tab(), dptItems);
  ASSERT_EQ(Split()->ItemRowCount(), 2);
  EXPECT_EQ(Split()->ItemSelectableQuantity(0), 2);
  // One Americano in cash.
  Tap(Split()->ItemCheck(0));
  EXPECT_EQ(Split()->ItemSelectedQuantity(0), 1);
  EXPECT_EQ(FromQ(Split()->ItemsPayLabel()->text()).substr(0, 5), "4,000");
  SaveScreenshot(s, "sales_partial_split_items");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 1u);
  EXPECT_EQ(popup_->Calls[0].Total, 4000);
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 8000);
  ASSERT_EQ(Split()->Tab(), dptItems) << "the items view comes back with the rows refreshed";
  EXPECT_EQ(Split()->ItemSelectableQuantity(0), 1);

  // Everything left, paid with two cards of 4,000 each in the same share.
  TScriptedPaymentPopup::TScript twoCards;
  twoCards.Tenders = {{"card", 4000, true}, {"card", -1, true}};
  popup_->Scripts = {twoCards};
  Tap(Split()->ItemCheck(0));
  Tap(Split()->ItemCheck(1));
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 2u);
  EXPECT_EQ(popup_->Calls[1].Total, 8000) << "every remaining unit pays the balance";
  ASSERT_EQ(popup_->Calls[1].AttemptIds.size(), 2u);
  EXPECT_EQ(Shell("SELECT COUNT(DISTINCT order_id) FROM payment_attempts WHERE payment_attempt_id IN ('" +
                  popup_->Calls[1].AttemptIds[0] + "', '" + popup_->Calls[1].AttemptIds[1] + "');"),
            "1")
      << "the second card reuses the pending partial order";
  EXPECT_EQ(TableOrderTotal(order), "12000|closed");
  EXPECT_EQ(PaidParts(order), "2|12000|12000");
  EXPECT_EQ(left_, 1);
  const std::vector<std::string> receipts = Receipts(2);
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_TRUE(Has(receipts[0], "Americano")) << receipts[0];
  EXPECT_TRUE(Has(receipts[1], "Cappuccino")) << receipts[1];
}

// Americano x3 at 1,000 off the line and a Cappuccino: one Americano paid
// by items, then the guest paying the rest taps "+" on rows not yet ticked;
// each tap ticks its row, and what is offered is what the ticked rows at
// their quantities owe, which is the balance.
TEST_F(SalesPartialPaymentTest, PlusOnAnyRowOffersWhatTheTickedRowsOwe) {
  Exec("UPDATE menus SET auto_discount_kind = 'amount', auto_discount_value = 1000 WHERE menu_id = 'm-americano'");
  TfrmSalesMain* s = Open();
  screen_->OpenWithContext(TableContext(2));
  for (int i = 0; i < 3; ++i) Tap(Card("Americano"));
  Tap(Card("Cappuccino"));
  screen_->CompleteOrder();
  screen_->OpenWithContext(TableContext());
  const std::string order = TableOrderId();
  ASSERT_EQ(TableOrderTotal(order), "15000|active");

  s->DutchPayClick();
  Tap(Split()->TabButton(dptItems));
  ASSERT_EQ(Split()->ItemRowCount(), 2);
  Tap(Split()->ItemCheck(0));
  EXPECT_EQ(FromQ(Split()->ItemsPayLabel()->text()).substr(0, 5), "3,667") << "one of three carries 333 of the 1,000";
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 1u);
  EXPECT_EQ(popup_->Calls[0].Total, 3667);
  ASSERT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 11333);
  ASSERT_EQ(Split()->Tab(), dptItems);
  ASSERT_EQ(Split()->ItemSelectableQuantity(0), 2);

  // The rest, by "+" alone.
  Tap(Split()->ItemPlus(0));
  EXPECT_TRUE(Split()->ItemCheck(0)->isChecked()) << "the tap ticks the row";
  Tap(Split()->ItemPlus(0));
  Tap(Split()->ItemPlus(1));
  EXPECT_EQ(Split()->ItemSelectedQuantity(0), 2);
  EXPECT_EQ(Split()->ItemSelectedQuantity(1), 1);
  EXPECT_FALSE(Split()->ItemPlus(0)->isEnabled()) << "no more than is left to pay";
  EXPECT_EQ(FromQ(Split()->ItemsPayLabel()->text()).substr(0, 6), "11,333");
  SaveScreenshot(s, "sales_partial_split_items_plus");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 2u);
  EXPECT_EQ(popup_->Calls[1].Total, 11333);
  EXPECT_EQ(TableOrderTotal(order), "15000|closed");
  EXPECT_EQ(PaidParts(order), "2|15000|15000");
}

TEST_F(SalesPartialPaymentTest, ACardWhoseApprovalWasNotReportedIsPreparedWhenTheShareIsSaved) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  s->DutchPayClick();
  popup_->Scripts = {TScriptedPaymentPopup::Card(false)};
  Key("5000");
  Tap(Split()->ProceedButton());
  EXPECT_TRUE(s->ApprovedAttemptIds().empty());
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 7000);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM payment_attempts WHERE payment_method = 'card' AND finalization_status = "
                  "'finalized';"),
            "1");
  EXPECT_EQ(PaidParts(order), "1|5000|5000");
}

// ---- items after other shares ----

// A table of 16,600 (Americano x2, Espresso 2,600, Cheesecake 6,000) for two
// guests, paid in mixes of amounts, equal shares and items through the split
// panel and the popup. The items tab always shows what the table still
// owes, an item payment never asks more than that (the items that settle
// the table take exactly the rest), and the paid parts never add up to more
// than the table order.
TEST_F(SalesPartialPaymentTest, ItemsPaidAfterOtherSharesAskAtMostWhatTheTableOwes) {
  struct TStep {
    char Kind;                       // 'a' amount, 'e' one equal share, 'i' items
    std::string Amount;              // 'a': the digits keyed
    std::vector<std::string> Items;  // 'i': one unit of each, a name twice for two
    int64_t Asked;                   // what the popup is asked to take
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  };
  const TCase cases[] = {
      {"5,000 by amount, an equal share, the cake",
       {{'a', "5000", {}, 5000}, {'e', "", {}, 5800}, {'i', "", {"Cheesecake"}, 5800}}},
      {"an equal share, then the cake and the espresso",
       {{'e', "", {}, 8300}, {'i', "", {"Cheesecake", "Espresso"}, 8300}}},
      {"10,000 by amount, an americano, the cake",
       {{'a', "10000", {}, 10000}, {'i', "", {"Americano"}, 4000}, {'i', "", {"Cheesecake"}, 2600}}},
      {"the cake, 5,000 by amount, everything left",
       {{'i', "", {"Cheesecake"}, 6000},
        {'a', "5000", {}, 5000},
        {'i', "", {"Americano", "Americano", "Espresso"}, 5600}}},
      {"the cake, an equal share, the espresso",
       {{'i', "", {"Cheesecake"}, 6000}, {'e', "", {}, 5300}, {'i', "", {"Espresso"}, 2600}, {'i', "", {"Americano"}, 2700}}},
  };
  Exec("UPDATE menus SET base_price = 2600 WHERE name = 'Espresso'");
  Exec("UPDATE menus SET base_price = 6000 WHERE name = 'Cheesecake'");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearTableOrders();
    TfrmSalesMain* s = OrderFourLinesAndReopen();
    left_ = 0;
    const std::string order = TableOrderId();
    ASSERT_EQ(TableOrderTotal(order), "16600|active");
    popup_->Calls.clear();
    s->DutchPayClick();
    ASSERT_EQ(s->SubMode(), 2);
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const TStep& step = c.Steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const int64_t owed = s->SalesFlow().GetTableRemainingAmount(table_);
      ASSERT_GT(owed, 0);
      if (step.Kind == 'a') {
        Tap(Split()->TabButton(dptAmount));
        Key(step.Amount);
      } else if (step.Kind == 'e') {
        Tap(Split()->TabButton(dptEqualShares));
      } else {
        Tap(Split()->TabButton(dptItems));
        ASSERT_EQ(Split()->Tab(), dptItems);
        EXPECT_EQ(FromQ(Split()->ItemsAfterLabel()->text()), FormatMoneyWithSuffix(owed))
            << "the items tab shows what the table still owes";
        for (const std::string& name : step.Items) {
          const int row = ItemRowOf(name);
          ASSERT_GE(row, 0) << name;
          if (Split()->ItemSelectedQuantity(row) == 0)
            Tap(Split()->ItemCheck(row));
          else
            Tap(Split()->ItemPlus(row));
        }
        EXPECT_EQ(FromQ(Split()->ItemsPayLabel()->text()), FormatMoneyWithSuffix(step.Asked));
      }
      const size_t calls = popup_->Calls.size();
      Tap(Split()->ProceedButton());
      ASSERT_EQ(popup_->Calls.size(), calls + 1) << LastMessage();
      EXPECT_EQ(popup_->Calls.back().Total, step.Asked);
      EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), owed - step.Asked);
    }
    EXPECT_EQ(TableOrderTotal(order), "16600|closed");
    EXPECT_EQ(PaidParts(order), std::to_string(c.Steps.size()) + "|16600|16600");
    EXPECT_EQ(s->SubMode(), 0);
    EXPECT_EQ(left_, 1);
  }
}

// The cake paid by items after 5,000 by amount and an equal share of 5,800
// takes the 5,800 left, and its receipt says so. The 200 of it the two
// shares paid is no discount: not on the tab, not on the paper, not in the
// stored part, whose subtotal is what it took.
TEST_F(SalesPartialPaymentTest, TheCakeAfterTwoSharesTakesTheRestAndItsReceiptShowsIt) {
  Exec("UPDATE menus SET base_price = 2600 WHERE name = 'Espresso'");
  Exec("UPDATE menus SET base_price = 6000 WHERE name = 'Cheesecake'");
  TfrmSalesMain* s = OrderFourLinesAndReopen();
  const std::string order = TableOrderId();
  s->DutchPayClick();
  Key("5000");
  Tap(Split()->ProceedButton());
  Tap(Split()->TabButton(dptEqualShares));
  Tap(Split()->ProceedButton());
  Tap(Split()->TabButton(dptItems));
  EXPECT_EQ(FromQ(Split()->TitleLabel()->text()), "Split payment · Table T1") << "the table as its card names it";
  EXPECT_EQ(FromQ(Split()->ItemsAfterLabel()->text()), FormatMoneyWithSuffix(5800));
  const int cake = ItemRowOf("Cheesecake");
  ASSERT_GE(cake, 0);
  EXPECT_FALSE(Split()->ItemsPaidEarlierLabel()->isVisible()) << "nothing paid earlier before an item is chosen";
  Tap(Split()->ItemCheck(cake));
  EXPECT_EQ(FromQ(Split()->ItemsPayLabel()->text()), FormatMoneyWithSuffix(5800));
  EXPECT_EQ(FromQ(Split()->ItemsAfterLabel()->text()), FormatMoneyWithSuffix(0));
  EXPECT_EQ(FromQ(Split()->ItemsDiscountLabel()->text()), FormatMoneyWithSuffix(0)) << "no discount was given";
  EXPECT_TRUE(Split()->ItemsPaidEarlierLabel()->isVisible());
  EXPECT_EQ(FromQ(Split()->ItemsPaidEarlierCaption()->text()), "Paid by earlier payments");
  EXPECT_EQ(FromQ(Split()->ItemsPaidEarlierLabel()->text()), "-" + FormatMoneyWithSuffix(200));
  SaveScreenshot(s, "sales_partial_split_items_after_shares");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(popup_->Calls.size(), 3u);
  EXPECT_EQ(popup_->Calls[2].Total, 5800);
  EXPECT_EQ(Shell("SELECT s.settlement_kind || '|' || o.subtotal_amount || '|' || o.discount_amount || '|' || "
                  "o.total_amount || '|' || (SELECT group_concat(i.menu_name_snapshot || ':' || i.line_total_amount || "
                  "':' || i.line_discount_amount || ':' || i.order_discount_allocated_amount) FROM order_items i WHERE "
                  "i.order_id = o.order_id) FROM table_order_settlements s JOIN orders o ON o.order_id = s.order_id "
                  "WHERE s.table_order_id = '" +
                  order + "' ORDER BY s.created_at DESC, s.rowid DESC LIMIT 1;"),
            "full|5800|0|5800|Cheesecake:6000:0:0");
  EXPECT_EQ(Shell("SELECT SUM(discount_amount) || '|' || SUM(subtotal_amount) FROM orders WHERE "
                  "parent_table_order_id = '" + order + "';"),
            "0|16600")
      << "the parts' subtotals add up to the table and none of them is a discount";
  EXPECT_EQ(PaidParts(order), "3|16600|16600");
  const std::vector<std::string> receipts = Receipts(3);
  ASSERT_EQ(receipts.size(), 3u);
  EXPECT_TRUE(Has(receipts[2], "Cheesecake")) << receipts[2];
  EXPECT_TRUE(Has(receipts[2], "Paid by earlier payments              -200")) << receipts[2];
  EXPECT_TRUE(Has(receipts[2], "Subtotal  1 item(s)                  5,800")) << receipts[2];
  EXPECT_TRUE(Has(receipts[2], "Total Paid                           5,800")) << receipts[2];
  EXPECT_FALSE(Has(receipts[2], "Discount")) << receipts[2];
}

// A table its prepayment paid in full owes nothing: the split panel does
// not open on the cart's total, and nothing more is taken.
TEST_F(SalesPartialPaymentTest, ATablePrepaidInFullHasNothingToSplit) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  s->PrepaymentClick();
  ASSERT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 0);
  boxes_->Shown.clear();
  s->DutchPayClick();
  EXPECT_EQ(s->SubMode(), 0);
  EXPECT_TRUE(Shown("No remaining table balance.")) << LastMessage();
  EXPECT_EQ(popup_->Calls.size(), 1u);
  EXPECT_EQ(PaidParts(order), "1|12000|12000");
}

// ---- stored before the completion page ----

// Every part is stored the moment the popup's cash covers it: the paid part
// is in the file (as the sqlite3 shell reads it) while its completion page
// shows, before its receipt. Closing the page by its close button ends the
// part just as Confirm does: its receipt, then the table's next state.
TEST_F(SalesPartialPaymentTest, EveryPartIsStoredBeforeTheCompletionPageShows) {
  struct TCase {
    const char* Name;
    TFlow Flow;
    bool CloseButton;
    const char* PaidOnPage;  // parts | their totals | their payments
    int64_t RemainingAfter;
    bool TableLeft;
  };
  const TCase cases[] = {
      {"prepayment, Confirm", TFlow::Prepayment, false, "1|12000|12000", 0, false},
      {"prepayment, close button", TFlow::Prepayment, true, "1|12000|12000", 0, false},
      {"split share, Confirm", TFlow::SplitShare, false, "1|3000|3000", 9000, false},
      {"split share, close button", TFlow::SplitShare, true, "1|3000|3000", 9000, false},
      {"balance, Confirm", TFlow::Balance, false, "2|12000|12000", 0, true},
      {"balance, close button", TFlow::Balance, true, "2|12000|12000", 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearTableOrders();
    boxes_->Shown.clear();
    TfrmSalesMain* s = Open();
    OpenSavedTable();
    const std::string order = TableOrderId();
    if (c.Flow == TFlow::Balance) PayAFirstShare(s);
    s->SetPaymentPopup(nullptr);  // the payment window itself
    const size_t receiptsBefore = printer_.JobCount();
    std::string paidOnPage;
    size_t receiptsOnPage = 0;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FSmartCashButtons[0]);  // what is due
      Tap(p->FWorkActionButton);
      ASSERT_TRUE(p->FCompleteWorkPanel->isVisible());
      paidOnPage = PaidParts(order);
      receiptsOnPage = printer_.JobCount();
      Tap(c.CloseButton ? p->FCloseButton : p->FCompleteConfirmButton);
    });
    StartPayment(s, c.Flow);
    EXPECT_EQ(paidOnPage, c.PaidOnPage) << "the page showed a part not stored";
    EXPECT_EQ(receiptsOnPage, receiptsBefore) << "the receipt waits for the page to close";
    EXPECT_EQ(PaidParts(order), c.PaidOnPage) << "stored once";
    EXPECT_EQ(Receipts(receiptsBefore + 1).size(), receiptsBefore + 1);
    EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), c.RemainingAfter);
    EXPECT_EQ(left_ == 1, c.TableLeft);
    EXPECT_EQ(s->TableEntryActive(), !c.TableLeft);
    EXPECT_FALSE(s->PaymentBusy());
    EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
    if (c.Flow == TFlow::SplitShare) {
      EXPECT_EQ(s->SubMode(), 2) << "split payment goes on";
    }
    popup_->Scripts.clear();
    s->SetPaymentPopup(popup_);
  }
}

// What fails after a part is committed (here the board's tables-changed
// notice) leaves it stored: the popup shows its completion page, no error,
// and a second Confirm could not store the part twice.
TEST_F(SalesPartialPaymentTest, AFaultAfterAPartIsCommittedLeavesItStoredOnce) {
  class TFailingNotice : public TRecordingTableKitchen {
   public:
    bool Fail = false;
    void NotifyTablesChanged() override {
      if (Fail) throw std::runtime_error("board gone");
      TRecordingTableKitchen::NotifyTablesChanged();
    }
  };
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  auto notice = std::make_shared<TFailingNotice>();
  s->SetTableKitchenService(notice);
  s->SetPaymentPopup(nullptr);  // the payment window itself
  s->DutchPayClick();
  bool completed = false;
  std::string paidOnPage;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    notice->Fail = true;
    Tap(p->FSmartCashButtons[0]);  // what is due
    Tap(p->FWorkActionButton);
    notice->Fail = false;
    completed = p->Model().Completed();
    // A cashier who saw an error would press Confirm again.
    if (!completed) Tap(p->FWorkActionButton);
    paidOnPage = PaidParts(order);
    Tap(p->FCloseButton);
  });
  Key("3000");
  Tap(Split()->ProceedButton());
  EXPECT_TRUE(completed) << LastMessage();
  EXPECT_EQ(paidOnPage, "1|3000|3000");
  EXPECT_EQ(PaidParts(order), "1|3000|3000") << "stored once";
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 9000);
  EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
  EXPECT_FALSE(s->PaymentBusy());
}

// A fault of the database just after a payment's commit, in every flow:
// the commit's own check fails, or the next read of the table orders does.
// The payment is stored once all the same: the popup shows its completion
// page at the first Confirm, a second Confirm could store nothing more, the
// failure is in the log, and an approved card is finalised, never left for
// recovery to cancel.
TEST_F(SalesPartialPaymentTest, AFaultJustAfterAPaymentsCommitLeavesItStoredOnceInEveryFlow) {
  struct TCase {
    const char* Name;
    TFlow Flow;
    bool Card;
    const char* ReadTable;  // "": the statement right after the commit fails
    int64_t Paid;
    int64_t Left;  // what the table owes after it
  };
  const TCase cases[] = {
      {"counter sale", TFlow::Counter, false, "", 4000, 0},
      {"counter sale by card", TFlow::Counter, true, "", 4000, 0},
      {"whole table", TFlow::Table, false, "", 12000, 0},
      {"whole table by card", TFlow::Table, true, "", 12000, 0},
      {"prepayment", TFlow::Prepayment, false, "", 12000, 0},
      {"prepayment, the table read after", TFlow::Prepayment, false, "table_orders", 12000, 0},
      {"card prepayment", TFlow::Prepayment, true, "", 12000, 0},
      {"card prepayment, the table read after", TFlow::Prepayment, true, "table_orders", 12000, 0},
      {"split share", TFlow::SplitShare, false, "", 3000, 9000},
      {"split share, the table read after", TFlow::SplitShare, false, "table_orders", 3000, 9000},
      {"balance", TFlow::Balance, false, "", 9000, 0},
      {"balance, the table read after", TFlow::Balance, false, "table_orders", 9000, 0},
      {"item payment", TFlow::Items, false, "", 4000, 8000},
      {"item payment, the table read after", TFlow::Items, false, "table_orders", 4000, 8000},
  };
  const auto payments = [&] { return Shell("SELECT COUNT(*) || '|' || IFNULL(SUM(amount), 0) FROM order_payments;"); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearTableOrders();
    boxes_->Shown.clear();
    TfrmSalesMain* s = Open();
    if (c.Flow == TFlow::Counter) {
      s->OpenWithContext(TSalesEntryContext());
      Tap(Card("Americano"));
    } else {
      OpenSavedTable();
    }
    if (c.Flow == TFlow::Balance) PayAFirstShare(s);
    s->SetPaymentPopup(nullptr);  // the payment window itself
    const std::string before = payments();
    const int64_t countBefore = std::stoll(before.substr(0, before.find('|')));
    const int64_t sumBefore = std::stoll(before.substr(before.find('|') + 1));
    bool completedAtFirst = false;
    int raised = 0;
    std::string onPage;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      TAfterCommitFault fault(dmDatabase->RawHandle(), c.ReadTable);
      if (c.Card) {
        Tap(p->FCardButton);
        p->Model().ClearInput();
        for (char d : std::to_string(c.Paid)) Tap(p->FKeypadButtons[d == '0' ? 10 : static_cast<size_t>(d - '1')]);
        Tap(p->FWorkActionButton);
        p->Model().WaitForCardResponse();
        Pump();
      } else {
        Tap(p->FSmartCashButtons[0]);  // what is due
        Tap(p->FWorkActionButton);
      }
      completedAtFirst = p->Model().Completed();
      // A cashier who saw an error would press Confirm again.
      if (!completedAtFirst) Tap(p->FWorkActionButton);
      fault.Disarm();
      raised = fault.Raised();
      onPage = payments();
      boxes_->Answers = {IDYES, IDYES};
      Tap(p->Model().Completed() ? p->FCompleteConfirmButton : p->FCloseButton);
    });
    StartPayment(s, c.Flow);
    boxes_->Answers.clear();
    const std::string once = std::to_string(countBefore + 1) + "|" + std::to_string(sumBefore + c.Paid);
    EXPECT_TRUE(completedAtFirst) << LastMessage();
    EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
    EXPECT_EQ(onPage, once) << "stored once while the page shows";
    EXPECT_EQ(payments(), once) << "stored once";
    if (!*c.ReadTable) {
      EXPECT_EQ(raised, 1) << "the fault was injected";
      EXPECT_NE(ReadLog().find("SalesMain: the payment is stored; a step after its commit failed: "),
                std::string::npos);
    }
    if (c.Card) {
      EXPECT_EQ(Shell("SELECT approval_status || '|' || finalization_status || '|' || recovery_status FROM "
                      "payment_attempts WHERE payment_method = 'card' ORDER BY created_at DESC, rowid DESC LIMIT 1;"),
                "approved|finalized|none");
    }
    EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), c.Left);
    EXPECT_FALSE(s->PaymentBusy());
    popup_->Scripts.clear();
  }
}

// ---- the receipt step ----

TEST_F(SalesPartialPaymentTest, AReceiptWithoutARecordedBalancePrintsTheOneTheScreenGives) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  s->DutchPayClick();
  Key("2000");
  Tap(Split()->ProceedButton());
  ASSERT_EQ(Receipts(1).size(), 1u);
  const std::string part = Shell("SELECT order_id FROM table_order_settlements;");
  Exec("UPDATE table_order_settlements SET meta_json = '{}'");
  TOrderPaymentEntry cash;
  cash.PaymentMethod = "cash";
  cash.Amount = 2000;
  s->FinishPartialSettlement(part, "cash", 7777, {cash});
  const std::vector<std::string> receipts = Receipts(2);
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_TRUE(Has(receipts[1], "7,777")) << receipts[1];
  EXPECT_FALSE(Has(receipts[0], "7,777"));
}

TEST_F(SalesPartialPaymentTest, ReceiptModesPreviewAndOffAndAMissingPrinter) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  s->DutchPayClick();
  // Preview: shown, and printed only when the cashier chooses to.
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Preview);
  preview_->PrintAnswers = {false, true};
  auto payThousand = [&] {
    Key("1000");
    Tap(Split()->ProceedButton());
  };
  payThousand();
  payThousand();
  ASSERT_EQ(preview_->Shown.size(), 2u);
  EXPECT_NE(preview_->Shown[0].Text.find("1,000"), std::string::npos);
  EXPECT_EQ(Receipts(1).size(), 1u);
  // Off: nothing.
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
  payThousand();
  EXPECT_EQ(preview_->Shown.size(), 2u);
  // At once without a printer: paid, with the printer message.
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
  Exec("DELETE FROM printer_profiles");
  payThousand();
  EXPECT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 8000);
  EXPECT_EQ(LastMessage(), "Payment completed. Receipt printing failed.\r\n\r\nSet up a receipt printer.\r\nSave the "
                           "connection in Settings > Receipt Printer.");
  EXPECT_EQ(Receipts(1).size(), 1u);
}

// ---- refusals and failures ----

TEST_F(SalesPartialPaymentTest, RefusalsAndFailuresOfAPrepaymentLeaveTheTableAsItWas) {
  auto saved = [&] { OpenSavedTable(); };
  auto failingSave = [&] {
    OpenSavedTable();
    Exec("CREATE TRIGGER fail_part BEFORE INSERT ON table_order_settlements BEGIN SELECT RAISE(ABORT, 'disk full'); "
         "END");
  };
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    TScriptedPaymentPopup::TScript Popup;
    const char* Message;  // the start of the last box; empty for none
    const char* Incident;
  };
  TScriptedPaymentPopup::TScript odd;
  odd.Method = "bitcoin";
  const TCase cases[] = {
      {"an empty table", [&] { screen_->OpenWithContext(TableContext()); }, TScriptedPaymentPopup::Cash(),
       "There are no items in the order.", ""},
      {"the counter", [&] { screen_->OpenWithContext(TSalesEntryContext()); }, TScriptedPaymentPopup::Cash(), "", ""},
      {"a popup closed without paying", saved, TScriptedPaymentPopup::Cancelled(), "", ""},
      {"a method the screen does not know", saved, odd, "Invalid payment method.", ""},
      {"the save fails", failingSave, TScriptedPaymentPopup::Cash(), "Payment processing error: ", "pre_payment"},
      {"the save fails after a card approval", failingSave, TScriptedPaymentPopup::Card(),
       "The card was approved, but saving the payment failed.\r\nCheck approval history and recovery status before "
       "retrying.\r\n\r\n",
       "pre_payment"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CloseScreen();
    Exec("DROP TRIGGER IF EXISTS fail_part");
    for (const char* t : {"table_order_settlements", "table_order_items", "table_orders"})
      Exec(std::string("DELETE FROM ") + t);
    DiagIncidentBus::ResetForTests();
    TfrmSalesMain* s = Open();
    c.Arrange();
    popup_->Scripts = {c.Popup};
    boxes_->Shown.clear();
    const size_t calls = popup_->Calls.size();
    s->PrepaymentClick();
    if (*c.Message)
      EXPECT_EQ(LastMessage().substr(0, std::string(c.Message).size()), c.Message);
    else
      EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
    EXPECT_EQ(s->PaymentMode(), 0);
    EXPECT_FALSE(s->PaymentBusy());
    EXPECT_TRUE(s->SalesFlow().GetIssueReceipt());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM table_order_settlements"), 0) << "nothing paid";
    if (*c.Incident) {
      ASSERT_FALSE(IncidentCodes().empty());
      EXPECT_EQ(IncidentCodes().back(), c.Incident);
    }
    if (std::string(c.Name) == "the counter" || std::string(c.Name) == "an empty table")
      EXPECT_EQ(popup_->Calls.size(), calls);
    if (std::string(c.Name).find("fails") != std::string::npos) {
      EXPECT_TRUE(s->TableEntryActive());
      EXPECT_EQ(CartText().size(), 2u) << "the cart is kept";
    }
  }
  Exec("DROP TRIGGER IF EXISTS fail_part");
  EXPECT_EQ(Shell("SELECT recovery_status FROM payment_attempts WHERE approval_status = 'approved';"),
            Shell("SELECT recovery_status FROM payment_attempts WHERE approval_status = 'approved' AND "
                  "recovery_status <> 'none';"))
      << "the approved card of the failed save is left for recovery";
}

TEST_F(SalesPartialPaymentTest, SplitPaymentIsRefusedWithACouponAndOnAnEmptyCart) {
  TfrmSalesMain* s = Open();
  s->OpenWithContext(TableContext());
  s->DutchPayClick();
  EXPECT_EQ(LastMessage(), "There are no items in the order.");
  OpenSavedTable();
  TOrderDiscountState coupon;
  coupon.Kind = dkAmount;
  coupon.Value = 1000;
  coupon.Reason = "coupon:ABC12345";
  s->SalesFlow().Cart->SetOrderDiscount(coupon);
  ASSERT_TRUE(s->SalesFlow().HasCoupon());
  s->DutchPayClick();
  EXPECT_EQ(LastMessage(), "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon.");
  EXPECT_EQ(s->SubMode(), 0);
  s->PrepaymentClick();
  EXPECT_EQ(LastMessage(), "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon.");
  EXPECT_TRUE(popup_->Calls.empty());
}

TEST_F(SalesPartialPaymentTest, WhileSplittingTheScreenIsLockedAndLeavingTheTableEndsTheSplit) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  s->DutchPayClick();
  ASSERT_EQ(s->SubMode(), 2);
  EXPECT_TRUE(s->IsInteractionLocked());
  boxes_->Shown.clear();
  s->PrepaymentClick();
  EXPECT_EQ(LastMessage(), "Finish split payment first. Use Proceed or Cancel.");
  EXPECT_TRUE(popup_->Calls.empty());
  std::string reason;
  EXPECT_TRUE(s->GetTableMoveBlockReason(table_, reason));
  EXPECT_EQ(reason, "Close split payment before you move or merge the table.");
  s->DeactivateTableEditLock();
  EXPECT_EQ(s->SubMode(), 0);
  EXPECT_FALSE(Split()->isVisible());
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(table_), TSubTableBlockReason::None);
}

// ---- in English ----

// A table's cart in English says every caption in English: its VAT with the
// rate before anything is paid, and what remains once a part is paid, with
// the part paid earlier and its lines beside it.
TEST_F(SalesPartialPaymentTest, ATablesCartInEnglishShowsNoKoreanBeforeOrAfterAPartIsPaid) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  EXPECT_EQ(FromQ(s->lblTaxLabel->text()), "VAT (10%)");
  EXPECT_EQ(FromQ(s->lblTotalLabel->text()), "Amount Due");
  EXPECT_EQ(KoreanShownIn(s), std::vector<std::string>{});
  PayAFirstShare(s);
  EXPECT_EQ(FromQ(s->lblTotalLabel->text()), "Remaining");
  EXPECT_EQ(FromQ(s->lblTotalValue->text()), "9,000");
  EXPECT_EQ(FromQ(s->lblPrepaidCaption->text()), "Paid earlier");
  EXPECT_EQ(KoreanShownIn(s), std::vector<std::string>{});
  SaveScreenshot(s, "sales_partial_english_remaining");
}

// With a part paid, the table's header holds its chip, the guests, "Paid
// earlier" with the amount and "Help": in either language (English texts are
// the longer) and at every kiosk size each shows whole, and none covers another.
TEST_F(SalesPartialPaymentTest, TheHeadersPaidEarlierChipAndHelpNeverCoverEachOther) {
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SCOPED_TRACE(static_cast<int>(lang));
    ClearTableOrders();
    SetAppLang(lang);
    TfrmSalesMain* s = Open();
    OpenSavedTable();
    PayAFirstShare(s);
    ASSERT_EQ(FromQ(s->btnPrepaidChip->Caption()), lang == TAppLang::English ? "Paid earlier" : "기결제");
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{1280, 800}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      s->resize(w, h);
      Pump();
      const QRect header = s->pnlTableHeader->rect();
      const std::pair<const char*, QWidget*> parts[] = {
          {"table", s->btnTableChip},    {"name", s->lblTableName},          {"guests", s->btnGuestsChip},
          {"paid", s->btnPrepaidChip},   {"amount", s->lblPrepaidAmount},   {"help", s->btnHelpChip}};
      for (const auto& [name, part] : parts) {
        EXPECT_TRUE(part->isVisible()) << name;
        EXPECT_TRUE(header.contains(part->geometry())) << name;
      }
      for (size_t i = 0; i < std::size(parts); ++i)
        for (size_t j = i + 1; j < std::size(parts); ++j)
          EXPECT_FALSE(parts[i].second->geometry().intersects(parts[j].second->geometry()))
              << parts[i].first << " and " << parts[j].first;
      // Each chip is as wide as its caption asks.
      for (TAppTileButton* chip : {s->btnPrepaidChip, s->btnHelpChip, s->btnGuestsChip})
        EXPECT_GE(chip->width(), chip->fontMetrics().horizontalAdvance(chip->Caption())) << FromQ(chip->Caption());
      EXPECT_GE(s->lblPrepaidAmount->width(), s->lblPrepaidAmount->fontMetrics().horizontalAdvance("3,000"));
    }
    if (lang == TAppLang::English) SaveScreenshot(s, "sales_partial_header_english");
  }
}

}  // namespace
}  // namespace varnel::test
