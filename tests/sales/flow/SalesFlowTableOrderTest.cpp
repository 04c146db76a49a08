// The table order behind the sale: restoring it into the cart under its
// revision, cancelling it, and two screens on one table where a settlement
// keeps the settling screen on its revision and a stale save is refused.
#include <gtest/gtest.h>

#include "core/SalesSyncSignal.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

// Each test has two menus and one member with 500 points in the database. The helpers turn a cart
// or a table's items into one line of text, so a whole state can be compared in a single
// expectation and a failure shows every field at once.
class SalesFlowTableOrderTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 4500);
    Menu("m-cake", "Cake", 6000);
    Member("c-1", "Kim", "01011112222", 500);
  }
  // Latte x2 large, cake with 500 off, 10 % off the order, the member; saved for 3 guests.
  std::string SaveRichTable(TSalesFlowService& sale) {
    // The two lines differ in everything a restore could mix up: the latte has an option, quantity
    // 2 and is taxable, while the cake has a manual discount, quantity 1 and is exempt. The tests
    // rely on this order, with the latte at index 0 and the cake at index 1.
    TCartLine& latte = sale.Cart->AddItem("m-latte", "Latte", 4500, {Option("large", 500)}, 2,
                                          TTaxTreatment::ttTaxable, "");
    (void)latte;
    TCartLine& cake = sale.Cart->AddItem("m-cake", "Cake", 6000, {}, 1, TTaxTreatment::ttExempt, "");
    cake.ManualDiscount.Kind = dkAmount;
    cake.ManualDiscount.Value = 500;
    cake.ManualDiscount.Reason = "day-old";
    TOrderDiscountState tenPercent;
    tenPercent.Kind = dkPercent;
    tenPercent.Value = 10;
    tenPercent.Reason = "regular";
    sale.SetOrderDiscount(tenPercent);
    // The balance passed here is 0 although the member's account holds 500. A restore that shows
    // 500 must therefore have read the account and not this call's value.
    sale.SetCustomer("c-1", "Kim", 0, "01011112222");
    sale.SaveTableCart(kStore, kTable, 3);
    std::string id;
    sale.GetActiveTableOrderId(kTable, id);
    return id;
  }
  // Options appear as a count only, so their ids and prices need expectations of their own. The
  // latte of SaveRichTable reads "m-latte|Latte|4500|2|none:0|taxable|1": unit price without the
  // option, quantity, discount kind and value, tax treatment, one option.
  static std::string CartText(const TSalesFlowService& sale) {
    std::string out;
    for (const auto& l : sale.Cart->Lines) {
      if (!out.empty()) out += ";";
      out += l->MenuId + "|" + l->MenuName + "|" + std::to_string(l->UnitPrice) + "|" + std::to_string(l->Quantity) +
             "|" + DiscountKindToText(l->ManualDiscount.Kind) + ":" + std::to_string(l->ManualDiscount.Value) +
             "|" + TaxTreatmentToText(l->TaxTreatment) + "|" + std::to_string(l->Options.size());
    }
    return out;
  }
  static std::string ItemIds(const std::string& tableOrderId) {
    // Items saved together can share a created_at, so rowid settles the order. Without it the text
    // could not be compared reliably with LineIds, which follows the cart's order.
    return Column("SELECT table_order_item_id FROM table_order_items WHERE table_order_id = :id ORDER BY created_at, "
                  "rowid",
                  {{"id", tableOrderId}});
  }
  // Joined with ";" to match the text ItemIds builds, which lets a cart and its stored table be
  // compared directly.
  static std::string LineIds(const TSalesFlowService& sale) {
    std::string out;
    for (const auto& l : sale.Cart->Lines) out += (out.empty() ? "" : ";") + l->LineId;
    return out;
  }
};

TEST_F(SalesFlowTableOrderTest, RestoringBringsTheTableOrderIntoTheSaleUnderItsRevision) {
  // A second service with its own cart plays the other screen. The fixture's service has nothing
  // in it yet, so what it holds after the restore can only have come from the database.
  TSalesFlowService first;
  const std::string tableOrderId = SaveRichTable(first);
  const std::string displayNo = first.DisplayOrderNo;

  // Starting at -1 shows that the 3 was written by the restore and was not simply left in the
  // variable.
  int32_t guests = -1;
  ASSERT_TRUE(flow->RestoreActiveTableOrder(kTable, guests));
  EXPECT_EQ(guests, 3);
  EXPECT_EQ(flow->ExpectedTableOrderRevision, first.ExpectedTableOrderRevision);
  EXPECT_EQ(flow->OrderId, first.OrderId);
  EXPECT_EQ(flow->DisplayOrderNo, displayNo) << "a stored order keeps its number";
  EXPECT_EQ(CartText(*flow), "m-latte|Latte|4500|2|none:0|taxable|1;m-cake|Cake|6000|1|amount:500|exempt|0");
  EXPECT_EQ(LineIds(*flow), ItemIds(tableOrderId)) << "the cart's lines are the table's items";
  EXPECT_EQ(flow->Cart->Lines[0]->Options[0].OptionItemId, "large");
  EXPECT_EQ(flow->Cart->Lines[0]->Options[0].PriceDelta, 500);
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkPercent);
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 10);
  EXPECT_EQ(flow->CustomerId, "c-1") << "the member is kept in the table's order";
  EXPECT_EQ(flow->CustomerPhone, "01011112222");
  EXPECT_EQ(flow->CustomerPointBalance, 500);
  TCartTotals totals;
  // The total is worked out again from the restored lines, options and discounts. Comparing it
  // with the stored total_amount catches a part that is restored but no longer counted.
  flow->GetCartTotals(totals);
  EXPECT_EQ(totals.Total, Count("SELECT total_amount FROM table_orders WHERE table_order_id = :id",
                                {{"id", tableOrderId}}));

  // Saving straight back rewrites the same order under the next revision.
  flow->SaveTableCart(kStore, kTable, 4);
  // The save was accepted because the restore took over the stored revision, and one save raises
  // it by exactly one. The single row in orders shows that the order id was taken over too; with
  // an id of its own the sale would have added a second order.
  EXPECT_EQ(flow->ExpectedTableOrderRevision, first.ExpectedTableOrderRevision + 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(ItemIds(tableOrderId), LineIds(*flow));
  EXPECT_EQ(Rows("SELECT guest_count FROM table_orders"), "4");
}

// A line packed to take away stays so when the table is opened again and saved.
TEST_F(SalesFlowTableOrderTest, ATakeawayLineStaysTakeawayAcrossRestoreAndSave) {
  TSalesFlowService first;
  SaveRichTable(first);
  // The flag is set on a table that is already stored, so the save below has to carry the change
  // into existing items. The same service can save twice because it follows the revision of its
  // own first save.
  first.ToggleLineTakeaway(first.Cart->Lines[1]->LineId);
  first.SaveTableCart(kStore, kTable, 3);

  int32_t guests = 0;
  ASSERT_TRUE(flow->RestoreActiveTableOrder(kTable, guests));
  ASSERT_EQ(flow->Cart->Lines.size(), 2u);
  EXPECT_FALSE(flow->Cart->Lines[0]->IsTakeaway);
  EXPECT_TRUE(flow->Cart->Lines[1]->IsTakeaway);
  flow->SaveTableCart(kStore, kTable, 3);
  // Reading the columns after the second save covers the way back: a flag that reached the cart
  // but was lost on writing would show as "m-cake:0".
  EXPECT_EQ(Column("SELECT menu_id || ':' || is_takeaway FROM table_order_items ORDER BY created_at, rowid"),
            "m-latte:0;m-cake:1");
}

TEST_F(SalesFlowTableOrderTest, ATableWithoutAnActiveOrderRestoresNothing) {
  // The sale already has a line, which makes it visible if a restore that finds nothing clears the
  // cart or replaces the order id.
  Add("m-cake", "Cake", 6000);
  const std::string orderId = flow->OrderId;
  // The guest count is an output even on failure: it goes from 9 to 0, so a caller does not keep
  // the number of another table. The revision stays at -1, the value of a sale that holds no table
  // order.
  int32_t guests = 9;
  EXPECT_FALSE(flow->RestoreActiveTableOrder(kTable, guests));
  EXPECT_EQ(guests, 0);
  EXPECT_EQ(flow->OrderId, orderId);
  EXPECT_EQ(flow->Cart->Lines.size(), 1u);
  EXPECT_EQ(flow->ExpectedTableOrderRevision, -1);
}

TEST_F(SalesFlowTableOrderTest, ATableOrderWithoutItsOrderIdFindsTheOrderThatHoldsItsItems) {
  TSalesFlowService first;
  SaveRichTable(first);
  // With the link gone, the order can only be found through its rows in order_items. The save that
  // follows writes the link back, as the last check of this part shows.
  Exec("UPDATE table_orders SET order_id = NULL");
  int32_t guests = 0;
  ASSERT_TRUE(flow->RestoreActiveTableOrder(kTable, guests));
  EXPECT_EQ(flow->OrderId, first.OrderId);
  flow->SaveTableCart(kStore, kTable, 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 1) << "the next save rewrites the same order";
  EXPECT_EQ(Rows("SELECT order_id FROM table_orders"), first.OrderId);

  // Items no order holds: the sale gets an order of its own.
  Exec("UPDATE table_orders SET order_id = NULL");
  // Now neither the link nor the item rows lead to an order. The restore still succeeds, but the
  // sale must not claim the old order's id, so its id is neither empty nor the first one.
  Exec("DELETE FROM order_items");
  TSalesFlowService third;
  ASSERT_TRUE(third.RestoreActiveTableOrder(kTable, guests));
  EXPECT_FALSE(third.OrderId.empty());
  EXPECT_NE(third.OrderId, first.OrderId);
}

TEST_F(SalesFlowTableOrderTest, PaidItemsAreNotRestoredIntoTheCart) {
  Add("m-latte", "Latte", 4500, 3);
  Add("m-cake", "Cake", 6000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  // The cart's line ids are also the table's item ids, which is why they can be handed to the
  // repository below as they are.
  const std::string latte = flow->Cart->Lines[0]->LineId;
  const std::string cake = flow->Cart->Lines[1]->LineId;
  // Of 3 lattes 2 are paid, so the restored line has quantity 1. The one cake is fully paid, so
  // its line is left out altogether and does not come back with quantity 0.
  DbWrite([&] {
    TTableOrderRepository().AddPaidQuantity(latte, 2);
    TTableOrderRepository().AddPaidQuantity(cake, 1);
  });
  TSalesFlowService other;
  int32_t guests = 0;
  ASSERT_TRUE(other.RestoreActiveTableOrder(kTable, guests));
  EXPECT_EQ(CartText(other), "m-latte|Latte|4500|1|none:0|taxable|0") << "what is left to pay";
}

TEST_F(SalesFlowTableOrderTest, CancellingATableOrder) {
  Add("m-latte", "Latte", 4500, 2);
  flow->SaveTableCart(kStore, kTable, 2);
  const int64_t revision = flow->ExpectedTableOrderRevision;
  // Saving the table may already have raised the signal. Consuming it here means that the checks
  // below see only what the cancellations do.
  TSalesSyncSignal::ConsumeSalesDataChanged();
  struct TCase {
    const char* table;
    int64_t revision;
    const char* reason;
  };
  // An unknown or empty table is reported before the revision matters, since those rows carry the
  // right revision. For the real table the revision must match exactly: one too high is refused,
  // and -1 does not mean "skip the check".
  const TCase refusals[] = {
      {"", revision, "not_found"},
      {"local-hall-table-2", revision, "not_found"},
      {kTable, -1, "revision_conflict"},
      {kTable, revision + 1, "revision_conflict"},
  };
  for (const TCase& c : refusals) {
    // The text is filled beforehand to show that each refusal replaces it. The successful call
    // further down leaves it empty.
    std::string reason = "stale";
    EXPECT_FALSE(flow->CancelActiveTableOrder(c.table, reason, c.revision)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_FALSE(TSalesSyncSignal::ConsumeSalesDataChanged());
  // A refusal must also end the write it may have begun; one left open would take the next
  // statements into its transaction.
  EXPECT_FALSE(dmDatabase->IsWriteActive());

  std::string reason;
  ASSERT_TRUE(flow->CancelActiveTableOrder(kTable, reason, revision));
  EXPECT_EQ(reason, "");
  // Cancelling counts as a change of its own and raises the revision by one, so a screen still
  // holding the old revision is out of step. The order behind the table is cancelled with it.
  EXPECT_EQ(Rows("SELECT status, local_revision FROM table_orders"), "cancelled|" + std::to_string(revision + 1));
  EXPECT_EQ(Rows("SELECT order_status FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}), "CANCELLED");
  EXPECT_TRUE(TSalesSyncSignal::ConsumeSalesDataChanged());

  // A table with a payment on it stays.
  flow->ResetSale();
  Add("m-cake", "Cake", 6000);
  flow->SaveTableCart(kStore, kTable, 2);
  TPartialSettlementResult result;
  // Only 1000 of the 6000 is paid. The revision handed to the cancellation below is the current
  // one, so the part payment alone is the reason for the refusal.
  flow->PayPrePayment(kStore, kTable, result, {}, {}, {Tender("cash", 1000)}, "cash", 2);
  EXPECT_FALSE(flow->CancelActiveTableOrder(kTable, reason, flow->ExpectedTableOrderRevision));
  EXPECT_EQ(reason, "has_payment");
  // The cancelled row from the first half is still in the table, so the query has to pick out the
  // active one.
  EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE status = 'active'"), "active");
}

// Two screens on one table; this one pays the cake by items.
class TwoEditorsTest : public SalesFlowTableOrderTest {
 protected:
  // The other screen restores after the save and before anything else is written, so both start on
  // the same revision with the same two lines. The order matters: a restore ahead of the save
  // would find no table order.
  void SetUp() override {
    SalesFlowTableOrderTest::SetUp();
    Add("m-latte", "Latte", 4500, 2);
    Add("m-cake", "Cake", 6000, 1);
    flow->SaveTableCart(kStore, kTable, 2);
    flow->GetActiveTableOrderId(kTable, tableOrderId);
    int32_t guests = 0;
    ASSERT_TRUE(other.RestoreActiveTableOrder(kTable, guests));
  }
  // Pays one cake, the line at index 1. The quote is built from the same selections and table
  // order that the request carries, and from what the table still owes at that moment, so it has
  // to be made right before the settlement.
  TPartialSettlementResult PayTheCake() {
    TDutchPayRequest request;
    request.Mode = dpmItems;
    request.TableId = kTable;
    request.TableOrderId = tableOrderId;
    request.Selections = {{flow->Cart->Lines[1]->LineId, 1}};
    const TDutchPayQuote quote =
        flow->DutchPayService->BuildItemQuote(tableOrderId, flow->Cart->Lines, flow->Cart->OrderDiscount,
                                              request.Selections, 0, flow->GetTableRemainingAmount(kTable));
    TPartialSettlementResult result;
    flow->FinalizeSplitPayment(kStore, kTable, result, {}, "cash", quote, request, tableOrderId, 2);
    return result;
  }
  std::string tableOrderId;
  TSalesFlowService other;
};

// The screen that settles follows the revision its own settlement made; the
// other one's save is refused.
TEST_F(TwoEditorsTest, ASettlementKeepsItsScreenOnTheRevisionAndAStaleSaveIsRefused) {
  // Taken before the payment because the settlement itself changes both the stored revision and
  // the one this screen holds.
  const int64_t before = flow->ExpectedTableOrderRevision;
  PayTheCake();
  const int64_t stored = Count("SELECT local_revision FROM table_orders");
  EXPECT_GT(stored, before) << "the paid quantity raised the stored revision";
  EXPECT_EQ(flow->ExpectedTableOrderRevision, stored);

  // The extra latte exists only in the other screen's cart. The refused save must not write it, so
  // the stored quantity stays at 2 and does not become 3.
  other.Cart->AddItem("m-latte", "Latte", 4500, {}, 1, TTaxTreatment::ttTaxable, "");
  EXPECT_EQ(ErrorOf([&] { other.SaveTableCart(kStore, kTable, 2); }),
            "Another terminal changed this table order. Refresh the screen and try again.");
  EXPECT_EQ(ErrorOf([&] { flow->SaveTableCart(kStore, kTable, 2); }), "<no error>") << "the settling screen saves on";
  EXPECT_EQ(Count("SELECT SUM(quantity) FROM table_order_items WHERE menu_id = 'm-latte'"), 2) << "no latte was added";
}

TEST_F(TwoEditorsTest, AChangeMadeElsewhereBeforeASettlementStaysAConflict) {
  // This time the other screen saves first, with success, and the stored revision moves on while
  // the settling screen knows nothing of it.
  other.Cart->AddItem("m-latte", "Latte", 4500, {}, 1, TTaxTreatment::ttTaxable, "");
  other.SaveTableCart(kStore, kTable, 2);

  const int64_t stale = flow->ExpectedTableOrderRevision;
  // The table now owes 3 lattes at 4500 and a cake at 6000, 19500 in all; paying the cake leaves
  // 13500. The settlement counts the latte added elsewhere, although this screen's cart still
  // shows 2.
  EXPECT_EQ(PayTheCake().RemainingAmount, 13500);
  // Following the revision here would let the next save overwrite the third latte without a
  // warning. It is followed only when the settlement started from the revision this screen already
  // held.
  EXPECT_EQ(flow->ExpectedTableOrderRevision, stale) << "the revision it did not see is not taken over";
  // The setting changes only the wording: the same kind of conflict is now put down to a web order
  // and not to another terminal.
  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "web_order");
  EXPECT_EQ(ErrorOf([&] { flow->SaveTableCart(kStore, kTable, 2); }),
            "A web order changed this table order first. Refresh the screen and try again.");
  EXPECT_EQ(Count("SELECT SUM(quantity) FROM table_order_items WHERE menu_id = 'm-latte'"), 3) << "theirs stays";
}

}  // namespace
}  // namespace varnel::test
