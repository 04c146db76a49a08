// Cart guards, the coupon beside the cart, the member, a new sale, and saving
// the cart to its table under the revision it was loaded with.
#include <gtest/gtest.h>

#include "data/OrderRule.h"
#include "sales/TaxService.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

// The helpers write rows straight to the database, bypassing the flow service, so a test can start
// from a table that already holds an order or payments. Both use the fixed id 'to-1': call
// OpenTable once, and before PaidPart, whose rows point at that table order.
class SalesFlowGuardsTest : public SalesFlowTest {
 protected:
  // An active table order "to-1" on the first table, its open order "ord-table".
  static void OpenTable(int64_t total) {
    // The flow later restores and saves the table order through this linked order id. The revision
    // column is left to its default, which a test below relies on being 1.
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('ord-table', :s, 'x')", {{"s", kStore}});
    // Parameters are bound as text, so the total is cast to keep the stored amount an integer that
    // compares and sums as a number.
    Exec(
        "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, status, total_amount, "
        "created_at, updated_at) VALUES ('to-1', :t, :s, 'ord-table', 'active', CAST(:total AS INTEGER), 'x', 'x')",
        {{"t", kTable}, {"s", kStore}, {"total", std::to_string(total)}});
  }
  // A paid part of the table order, with its settlement row.
  static void PaidPart(const std::string& orderId, int64_t amount, const std::string& kind) {
    // The part is a paid order of its own, tied to the table through parent_table_order_id. The
    // kind matters: 'pre_payment' counts toward the settled amount, while 'item_split' also makes
    // the table count as having an open split.
    Exec(
        "INSERT INTO orders (order_id, store_profile_id, placed_at, parent_table_order_id, payment_status, "
        "total_amount, settlement_kind) VALUES (:id, :s, 'x', 'to-1', 'paid', CAST(:amount AS INTEGER), :kind)",
        {{"id", orderId}, {"s", kStore}, {"amount", std::to_string(amount)}, {"kind", kind}});
    DbWrite([&] { TTableOrderRepository().InsertSettlement("to-1", orderId, kind, 2, 0, amount, "", "{}"); });
  }
};

// The saved-line rule depends on RememberSavedLines. Until it is called there is nothing to
// compare with and the guards let changes through; afterwards a remembered line may keep or raise
// its quantity but not go below it.
TEST_F(SalesFlowGuardsTest, OnASubTerminalSavedLinesMayOnlyGrow) {
  std::string message;
  const std::string saved = Add("m-1", "Latte", 5000, 3).LineId;
  EXPECT_TRUE(flow->CheckSavedLineReducible(saved, 1, message)) << "the main POS keeps no saved lines";
  EXPECT_TRUE(flow->CheckSavedLineEditable(saved, message));

  // The snapshot is taken between the two Add calls on purpose: Latte is remembered at 3, while
  // Tea comes later and stays free to remove.
  flow->RememberSavedLines();
  const std::string added = Add("m-2", "Tea", 3000).LineId;
  // Against the remembered 3, a quantity of 4 passes and 2 is refused. The new quantity is the
  // last argument.
  EXPECT_TRUE(flow->CanChangeLineQuantity("", saved, message, false, 4));
  EXPECT_FALSE(flow->CanChangeLineQuantity("", saved, message, false, 2));
  EXPECT_EQ(message, "Remove saved items or reduce their quantities on the main POS.");
  EXPECT_FALSE(flow->CanRemoveLine("", saved, message, false));
  EXPECT_TRUE(flow->CanRemoveLine("", added, message, false)) << "a line added here may go";
  EXPECT_FALSE(flow->CanSetLineDiscount("", saved, message, false, {}));
  EXPECT_EQ(message, "Change saved item options and discounts on the main POS.");
  EXPECT_FALSE(flow->CanChangeLineOptions("", saved, message, false, {}));

  // The changing methods enforce the same rule themselves by throwing the guard's sentence, so a
  // caller that skips the Can... question still cannot shrink a saved line.
  EXPECT_EQ(ErrorOf([&] { flow->SetLineQuantity(saved, 2); }),
            "Remove saved items or reduce their quantities on the main POS.");
  EXPECT_EQ(ErrorOf([&] { flow->RemoveLine(saved); }),
            "Remove saved items or reduce their quantities on the main POS.");
  EXPECT_EQ(ErrorOf([&] { flow->ToggleLineTakeaway(saved); }),
            "Change saved item options and discounts on the main POS.");
  EXPECT_EQ(ErrorOf([&] { flow->ReplaceLineOptions(saved, {}); }),
            "Change saved item options and discounts on the main POS.");
  // Still 3: each refused call above threw before it altered the line.
  EXPECT_EQ(flow->Cart->Lines[0]->Quantity, 3);
  flow->SetLineQuantity(saved, 5);
  flow->RemoveLine(added);
  EXPECT_EQ(flow->Cart->Lines.size(), 1u);
  EXPECT_EQ(flow->Cart->Lines[0]->Quantity, 5);
}

TEST_F(SalesFlowGuardsTest, OptionsThatWouldLeaveTheOrderRuleAreRefusedAndTheLineKeepsItsOwn) {
  const std::string id = Add("m-1", "Latte", 5000, 2).LineId;
  // The line gets a valid option first, so that the refusals below have something to preserve.
  // Replacing must check the new options before it drops the old ones.
  flow->ReplaceLineOptions(id, {{"g", "o", "Shot", "Extra", 500, 1}});
  // One option too many, each priced at 1, so the count is what breaks the rule and not the
  // amount. The next list is the reverse: a single option whose price, added to the 5000 of the
  // line, passes the largest amount.
  const std::vector<TCartLineOption> tooMany(kMaxLineOptions + 1, {"g", "o", "Shot", "Extra", 1, 1});
  const std::vector<TCartLineOption> tooDear = {{"g", "o", "Gold", "Leaf", kMaxOrderAmount, 1}};
  EXPECT_EQ(ErrorOf([&] { flow->ReplaceLineOptions(id, tooMany); }),
            OrderRuleBreachUserText(TOrderRuleBreach::Options));
  EXPECT_EQ(ErrorOf([&] { flow->ReplaceLineOptions(id, tooDear); }),
            OrderRuleBreachUserText(TOrderRuleBreach::LineTotal));
  ASSERT_EQ(flow->Cart->Lines[0]->Options.size(), 1u);
  EXPECT_EQ(flow->Cart->Lines[0]->Options[0].OptionItemName, "Extra");
}

// Every terminal reads a table's stored total: one that taxes added on top
// of the lines take past the order rule is not stored, unless the table's
// order already owed more (an order an older program kept is brought down).
TEST_F(SalesFlowGuardsTest, ATableTotalPastTheOrderRuleIsStoredOnlyWhenItBringsTheOrderDown) {
  TTaxService tax;
  // The rate of 1000 stands for 10 percent and is added on top of the price, so a cart whose lines
  // are exactly at the limit ends at 1.1 times the limit.
  tax.SaveItemExclusiveTaxSettings(kStore, TStoreTaxSettings(), {{"STD", "Standard", 1000, "standard", "", ""}});
  std::vector<TTaxDefinition> groups;
  tax.ListActiveTaxDefinitions(kStore, groups);
  ASSERT_EQ(groups.size(), 1u);
  // The lines at the rule's largest amount; a tenth on top of them.
  Add("m-gold", "Gold", kMaxOrderAmount).TaxDefinitionId = groups[0].TaxDefinitionId;
  // Caught by type and not through ErrorOf, because the test needs the breach code: the order
  // total is at fault, not the line total, which is still within the rule.
  try {
    flow->SaveTableOrderChecked(kStore, kTable, 2, "table", "pos_table");
    ADD_FAILURE() << "a total past the rule was stored";
  } catch (const EOrderRuleBreach& e) {
    EXPECT_EQ(e.Breach(), TOrderRuleBreach::OrderTotal);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0) << "nothing of the order was written";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0);

  // An order the table already holds at a larger total takes it.
  OpenTable(3 * kMaxOrderAmount);
  // The stored total is three times the limit and the new one about 1.1 times, so this save lowers
  // what the table owes and is let through although it is still past the limit.
  int32_t guests = 0;
  ASSERT_TRUE(flow->RestoreActiveTableOrder(kTable, guests));
  Add("m-gold", "Gold", kMaxOrderAmount).TaxDefinitionId = groups[0].TaxDefinitionId;
  int64_t revision = 0;
  ASSERT_TRUE(flow->SaveCurrentTableOrder(kStore, kTable, 2, "table", "pos_table", 1, revision));
  // The move from 1 to 2 shows that the row was really written; the total beside it stays above
  // the limit, so it is not cut down to fit.
  EXPECT_EQ(revision, 2);
  EXPECT_GT(Count("SELECT total_amount FROM table_orders WHERE table_order_id = 'to-1'"), kMaxOrderAmount);
}

// The paid amount is a floor for the cart's total: each guard works out what the total would be
// after the change and refuses if it falls under 12000. Being exactly at the floor is allowed.
TEST_F(SalesFlowGuardsTest, APartlyPaidTableKeepsItsTotalAtLeastAtThePaidAmount) {
  OpenTable(30000);
  PaidPart("ord-part", 12000, "pre_payment");
  ASSERT_EQ(flow->GetTableSettledAmount(kTable), 12000);
  std::string message;
  EXPECT_TRUE(flow->CheckNotBelowPrepaid(kTable, message, 12000));
  EXPECT_FALSE(flow->CheckNotBelowPrepaid(kTable, message, 11999));
  EXPECT_EQ(message, "미리 결제한 금액 이하로 주문 금액을 변경할 수 없습니다.");
  EXPECT_TRUE(flow->CheckNotBelowPrepaid("", message, 0)) << "a counter sale has nothing paid";

  // The two lines add up to 11999 + 1 = 12000, exactly the paid amount, so any reduction, even by
  // 1, must be refused.
  const std::string big = Add("m-1", "Set", 11999).LineId;
  const std::string small = Add("m-2", "Candy", 1).LineId;
  EXPECT_FALSE(flow->CanRemoveLine(kTable, small, message, false));
  // Raising the small line to 2 gives 12001 and passes, while taking the big one to 0 would leave
  // 1 and is refused.
  EXPECT_TRUE(flow->CanChangeLineQuantity(kTable, small, message, false, 2));
  EXPECT_FALSE(flow->CanChangeLineQuantity(kTable, big, message, false, 0));
  TLineDiscountState tenOff;
  tenOff.Kind = dkAmount;
  tenOff.Value = 10;
  // Ten off the line gives 11990, and the order discount below gives 11999; both are under the
  // floor. The option priced at -100 brings the total to 11900, so a change of options is checked
  // by its price too.
  EXPECT_FALSE(flow->CanSetLineDiscount(kTable, big, message, false, tenOff));
  TOrderDiscountState orderOff;
  orderOff.Kind = dkAmount;
  orderOff.Value = 1;
  EXPECT_FALSE(flow->CanSetOrderDiscount(kTable, orderOff, message, false));
  EXPECT_FALSE(flow->CanChangeLineOptions(kTable, big, message, false, {Option("small", -100)}));

  // Raising a quantity never asks, even while the cart is already below the paid amount.
  flow->RemoveLine(big);
  EXPECT_TRUE(flow->CanChangeLineQuantity(kTable, small, message, false, 2));
  EXPECT_EQ(flow->Cart->Lines.size(), 1u) << "guards change nothing";
}

TEST_F(SalesFlowGuardsTest, SplitsAndItemPaymentsStopCartChanges) {
  std::string message;
  // The second argument says that a split is being paid on this screen; it blocks even a counter
  // sale, which has no table id.
  EXPECT_FALSE(flow->CanAddItem("", true, message));
  EXPECT_EQ(message, "분할 결제 진행 중에는 장바구니를 수정할 수 없습니다.");
  EXPECT_TRUE(flow->CanAddItem("", false, message));
  // A guard that passes also empties the message, so a sentence left by an earlier refusal is not
  // shown again.
  EXPECT_EQ(message, "");

  OpenTable(20000);
  PaidPart("ord-split", 5000, "item_split");
  EXPECT_TRUE(flow->HasOpenSplit(kTable));
  EXPECT_FALSE(flow->CanAddItem(kTable, false, message));
  EXPECT_EQ(message, "분할 결제 진행 중에는 품목을 추가할 수 없습니다.");

  // One of two units is now paid. The same CanAddItem call that gave the split sentence above now
  // gives the item payment one, so paid items are reported ahead of an open split.
  Exec(
      "INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_id, menu_name_snapshot, quantity, "
      "paid_quantity, created_at, updated_at) VALUES ('ti-1', 'to-1', 'm-1', 'Set', 2, 1, 'x', 'x')");
  const std::string line = Add("m-1", "Set", 10000, 2).LineId;
  const std::string itemPayments =
      "The order of a table with item payments cannot be changed. To change it, refund the item payments in "
      "[Sales history] first.";
  EXPECT_FALSE(flow->CanAddItem(kTable, false, message));
  EXPECT_EQ(message, itemPayments);
  EXPECT_FALSE(flow->CanChangeLineQuantity(kTable, line, message, false, 3));
  EXPECT_EQ(message, itemPayments);
  EXPECT_TRUE(flow->CanChangeLineQuantity("", line, message, false, 3)) << "the counter sale is not that table";
}

TEST_F(SalesFlowGuardsTest, TheCouponFollowsTheLinesAsAnOrderDiscount) {
  const TIssuedCoupon fiveThousand = Coupon("AMT5000", dkAmount, 5000);
  const std::string line = Add("m-1", "Tea", 3000).LineId;
  flow->ApplyCoupon(fiveThousand);
  EXPECT_TRUE(flow->HasCoupon());
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkAmount);
  // The coupon is worth 5000 but the lines come to 3000, so the discount stops at 3000. When the
  // quantity goes to 3 the lines come to 9000 and the full 5000 applies: the discount is worked
  // out again on line changes, not fixed when the coupon is applied.
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 3000) << "never more than the lines";
  EXPECT_EQ(flow->Cart->OrderDiscount.Reason, "coupon:AMT5000");
  flow->SetLineQuantity(line, 3);
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 5000);

  // Ten percent with a cap of 2000: on 50000 the percentage alone would give 5000, so the cap
  // decides and the total is 48000.
  const TIssuedCoupon tenPercent = Coupon("PCT10", dkPercent, 0, 10, 2000);
  flow->RemoveCoupon();
  EXPECT_FALSE(flow->HasCoupon());
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkNone);
  flow->ResetSale();
  Add("m-1", "Set", 50000);
  flow->ApplyCoupon(tenPercent);
  TCartTotals totals;
  flow->GetCartTotals(totals);
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 2000) << "capped";
  EXPECT_EQ(totals.Total, 48000);

  std::string message;
  TOrderDiscountState manual;
  manual.Kind = dkPercent;
  manual.Value = 5;
  // Guard and setter differ here. The guard refuses a manual discount while a coupon is on, but
  // SetOrderDiscount called directly replaces the coupon's discount and clears AppliedCouponId
  // with it.
  EXPECT_FALSE(flow->CanSetOrderDiscount("", manual, message, false));
  EXPECT_EQ(message, "A coupon is applied. Remove the coupon before applying a discount.");
  flow->SetOrderDiscount(manual);
  EXPECT_EQ(flow->AppliedCouponId, "") << "a discount of another kind drops the coupon";
  EXPECT_FALSE(flow->HasCoupon());
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 5);
  EXPECT_TRUE(flow->CanSetOrderDiscount("", manual, message, false));
}

TEST_F(SalesFlowGuardsTest, ACouponDiscountRestoredWithoutItsCouponMustBeCheckedAgain) {
  Add("m-1", "Set", 20000);
  TOrderDiscountState restored;
  restored.Kind = dkAmount;
  restored.Value = 1000;
  restored.Reason = "coupon:OLD12345";
  // Set on the cart itself, not through the flow, so AppliedCouponId stays empty as it would after
  // a reload. HasCoupon still answers true, since the "coupon:" prefix in the reason marks the
  // discount as a coupon's.
  flow->Cart->SetOrderDiscount(restored);
  EXPECT_TRUE(flow->HasCoupon());
  EXPECT_EQ(ErrorOf([&] { flow->EnsureCouponChecked(); }),
            "The coupon must be checked again. Open the table again and pay.");
  EXPECT_EQ(ErrorOf([&] { flow->EnsureNoCouponForPartial(); }),
            "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon.");

  bool changed = false;
  std::string message;
  // With no coupon id to go by, the code is taken from the reason text. The result says whether
  // the coupon still stands, and changed says whether the cart was altered, so the caller knows to
  // show the new total.
  EXPECT_FALSE(flow->RevalidateCoupon(kStore, changed, message)) << "no such coupon";
  EXPECT_TRUE(changed);
  EXPECT_EQ(message, "The coupon (OLD12345) cannot be used, so its discount was removed. Coupon not found.");
  EXPECT_FALSE(flow->HasCoupon());
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkNone);
}

TEST_F(SalesFlowGuardsTest, RevalidatingKeepsAGoodCouponAndDropsOneUsedElsewhere) {
  const TIssuedCoupon coupon = Coupon("GOOD0001", dkAmount, 1000);
  Add("m-1", "Set", 20000);
  flow->ApplyCoupon(coupon);
  // Starts as true so that the false below proves the call writes it even when it has nothing to
  // change.
  bool changed = true;
  std::string message;
  EXPECT_TRUE(flow->RevalidateCoupon(kStore, changed, message));
  EXPECT_FALSE(changed);
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 1000);

  // Another order redeems the coupon after it was applied here. Checking only when it is applied
  // would miss this, hence the second check against the database.
  Exec("UPDATE issued_coupons SET status = 'redeemed', redeemed_order_id = 'elsewhere' WHERE coupon_id = :id",
       {{"id", coupon.coupon_id}});
  EXPECT_FALSE(flow->RevalidateCoupon(kStore, changed, message));
  EXPECT_TRUE(changed);
  EXPECT_NE(message.find("GOOD0001"), std::string::npos);
  EXPECT_NE(message.find("This coupon was already used."), std::string::npos);
  EXPECT_EQ(flow->AppliedCouponId, "");
  EXPECT_EQ(flow->Cart->OrderDiscount.Value, 0);
}

// A coupon the database cannot check is taken off with the program's
// sentence for the refusal; the database's words go to the log.
TEST_F(SalesFlowGuardsTest, ACouponTheDatabaseCannotCheckIsRemovedWithTheProgramsSentence) {
  const TIssuedCoupon coupon = Coupon("DBER0001", dkAmount, 1000);
  Add("m-1", "Set", 20000);
  flow->ApplyCoupon(coupon);
  Exec("ALTER TABLE issued_coupons RENAME TO issued_coupons_elsewhere");
  bool changed = false;
  std::string message;
  EXPECT_FALSE(flow->RevalidateCoupon(kStore, changed, message));
  // The name is put back right after the call, so the failure is limited to that one check.
  Exec("ALTER TABLE issued_coupons_elsewhere RENAME TO issued_coupons");
  EXPECT_TRUE(changed);
  EXPECT_EQ(message,
            "The coupon (DBER0001) cannot be used, so its discount was removed. The coupon could not be checked. The "
            "database could not complete this action.");
  EXPECT_EQ(TransportWordIn(message), "") << message;
  // The raw database reason must reach the log, since the message on the screen leaves it out.
  EXPECT_NE(ReadLog().find("SalesFlow.RecheckCoupon: failed: no such table: issued_coupons"), std::string::npos);
  EXPECT_EQ(flow->AppliedCouponId, "");
}

// The same table passes with nothing paid and is refused after a part payment of 5000: the
// settlement decides, not the open table order.
TEST_F(SalesFlowGuardsTest, ACouponIsForTablesWithNothingPaidYet) {
  OpenTable(20000);
  std::string message;
  EXPECT_TRUE(flow->CanUseCouponOnTable(kTable, message));
  PaidPart("ord-part", 5000, "pre_payment");
  EXPECT_FALSE(flow->CanUseCouponOnTable(kTable, message));
  EXPECT_EQ(message, "A coupon cannot be used on a table that is already partly paid.");
}

TEST_F(SalesFlowGuardsTest, TheMemberAndANewSale) {
  Member("c-1", "Kim", "01011112222", 750);
  // The id and the name are trimmed on the way in; the lookup by "c-1" below depends on it. The
  // balance of 5 is what the caller passed and stands until RefreshCustomerPoints reads the stored
  // 750.
  flow->SetCustomer("  c-1 ", " Kim ", 5, " 010 ");
  EXPECT_TRUE(flow->HasCustomer());
  EXPECT_EQ(flow->GetCustomerName(), "Kim");
  EXPECT_EQ(flow->GetCustomerPointBalance(), 5);
  flow->RefreshCustomerPoints();
  EXPECT_EQ(flow->GetCustomerPointBalance(), 750);
  // This member has no loyalty account. The refresh creates one and replaces the passed 9 with its
  // balance of 0.
  flow->SetCustomer("c-new", "New", 9, "");
  Exec("INSERT INTO customers (customer_id, name, created_at, updated_at) VALUES ('c-new', 'New', 'x', 'x')");
  flow->RefreshCustomerPoints();
  EXPECT_EQ(flow->GetCustomerPointBalance(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = 'c-new'"), 1) << "account made";

  const std::string firstOrder = flow->OrderId;
  Add("m-1", "Set", 1000);
  flow->ApplyCoupon(Coupon("RESET001", dkAmount, 100));
  flow->RememberSavedLines();
  flow->ExpectedTableOrderRevision = 3;
  flow->DisplayOrderNo = "x";
  flow->SetIssueReceipt(false);
  flow->SetEmployee("e-1", "Lee");
  // State of the sale goes: lines, coupon, member, saved quantities, display number and loaded
  // revision. The receipt switch and the employee belong to the screen and survive.
  flow->ResetSale();
  EXPECT_NE(flow->OrderId, firstOrder);
  EXPECT_EQ(flow->OrderId.size(), 36u);
  EXPECT_TRUE(flow->Cart->Lines.empty());
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkNone);
  EXPECT_FALSE(flow->HasCoupon());
  EXPECT_FALSE(flow->HasCustomer());
  EXPECT_TRUE(flow->SavedLineQuantities->empty());
  // -1 stands for no table order loaded. A revision left over from the last sale would make the
  // next table's save look like an update of something it never read.
  EXPECT_EQ(flow->ExpectedTableOrderRevision, -1);
  EXPECT_EQ(flow->DisplayOrderNo, "");
  EXPECT_FALSE(flow->GetIssueReceipt()) << "the screen's switches stay";
  EXPECT_TRUE(flow->HasEmployee());
}

class TableCartSaveTest : public SalesFlowTest {
 protected:
  // Gives "order id|revision|total" for the active table order, or an empty text if there is none,
  // so one comparison covers the link, the revision and the amount.
  static std::string TableOrderRow() {
    return Rows(
        "SELECT order_id || '|' || local_revision || '|' || total_amount FROM table_orders WHERE status = "
        "'active'");
  }
};

TEST_F(TableCartSaveTest, TheFirstSaveCreatesTheTableOrderAndItsPendingOrder) {
  flow->SaveTableCart(kStore, kTable, 2);
  EXPECT_EQ(TableOrderRow(), "") << "an empty cart saves nothing";
  Add("m-1", "Set", 12000, 1, {Option("large", 1000)});
  flow->SaveTableCart(kStore, kTable, 2);
  ASSERT_EQ(TableOrderRow(), flow->OrderId + "|1|13000");
  // SaveTableCart takes no revision argument: it works from this field and stores the new revision
  // in it, which lets the second save below succeed without a reload.
  EXPECT_EQ(flow->ExpectedTableOrderRevision, 1);
  EXPECT_EQ(Rows("SELECT order_type, sales_channel, order_status, payment_status, guest_count_snapshot, "
                 "table_name_snapshot, total_amount FROM orders WHERE order_id = :id",
                 {{"id", flow->OrderId}}),
            "table|pos_table|PENDING|pending|2|1|13000");
  Add("m-2", "Tea", 3000);
  flow->SaveTableCart(kStore, kTable, 3);
  EXPECT_EQ(TableOrderRow(), flow->OrderId + "|2|16000") << "the same screen saves again under its new revision";
}

TEST_F(TableCartSaveTest, AChangeMadeElsewhereIsAConflictThatWritesNothing) {
  Add("m-1", "Set", 12000);
  flow->SaveTableCart(kStore, kTable, 2);

  // Another terminal that never loaded the table order.
  TSalesFlowService other;
  other.Cart->AddItem("m-9", "Other", 1000, {}, 1, TTaxTreatment::ttTaxable, "");
  // Starts at 7 to show that a conflict resets it to 0. SaveCurrentTableOrder reports the conflict
  // by returning false, whereas SaveTableCart turns it into an exception with a sentence for the
  // user.
  int64_t revision = 7;
  EXPECT_FALSE(other.SaveCurrentTableOrder(kStore, kTable, 1, "table", "pos_table", -1, revision));
  EXPECT_EQ(revision, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", other.OrderId}}), 0);

  // A terminal that loaded revision 1 saves first; this screen still holds 1.
  other.OrderId = flow->OrderId;
  other.ExpectedTableOrderRevision = 1;
  other.SaveTableCart(kStore, kTable, 1);
  EXPECT_EQ(TableOrderRow(), flow->OrderId + "|2|1000");
  EXPECT_EQ(ErrorOf([&] { flow->SaveTableCart(kStore, kTable, 2); }),
            "Another terminal changed this table order. Refresh the screen and try again.");
  // The conflict is the same as before; this setting changes just the sentence, which now names a
  // web order as the cause.
  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "hybrid");
  EXPECT_EQ(ErrorOf([&] { flow->SaveTableCart(kStore, kTable, 2); }),
            "A web order changed this table order first. Refresh the screen and try again.");
  EXPECT_EQ(TableOrderRow(), flow->OrderId + "|2|1000");

  // Linked to another order than this sale's.
  TSalesFlowService stranger;
  // The revision 2 is current, but this service still has its own fresh order id, so the save is
  // refused on the link alone.
  stranger.ExpectedTableOrderRevision = 2;
  stranger.Cart->AddItem("m-9", "Other", 1000, {}, 1, TTaxTreatment::ttTaxable, "");
  EXPECT_FALSE(stranger.SaveCurrentTableOrder(kStore, kTable, 1, "table", "pos_table", 2, revision));
}

TEST_F(TableCartSaveTest, WithPaidItemsOnlyTheMemberOfTheOrderChanges) {
  Add("m-1", "Set", 12000, 2);
  flow->SaveTableCart(kStore, kTable, 2);
  // A paid unit freezes the lines. The quantity of 5 set below would make 60000, yet the save
  // returns true, leaves 24000 and revision 1 in place, and writes just the member to the order.
  Exec("UPDATE table_order_items SET paid_quantity = 1");
  flow->SetCustomer("c-1", "Kim", 0, "0101");
  flow->SetLineQuantity(flow->Cart->Lines[0]->LineId, 5);
  int64_t revision = 0;
  ASSERT_TRUE(flow->SaveCurrentTableOrder(kStore, kTable, 2, "table", "pos_table", 1, revision));
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(TableOrderRow(), flow->OrderId + "|1|24000");
  EXPECT_EQ(
      Rows("SELECT customer_id || '|' || customer_name FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}),
      "c-1|Kim");
}

TEST_F(TableCartSaveTest, ATakenNumberIsRetriedAndAnyOtherFailureRollsBackAndIsReported) {
  // Occupies the first two numbers, so the save has to get past two collisions before it lands on
  // 0003. Those retries are normal running and must raise no incident.
  for (const char* no : {"20250602-01-0001", "20250602-01-0002"})
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, display_order_no) VALUES (:no, :s, 'x', :no)",
         {{"no", no}, {"s", kStore}});
  Add("m-1", "Set", 12000);
  flow->SaveTableCart(kStore, kTable, 2);
  EXPECT_EQ(Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}),
            "20250602-01-0003");
  EXPECT_TRUE(DiagIncidentBus::PendingIncidents().empty());

  TSalesFlowService second;
  second.Cart->AddItem("m-1", "Set", 12000, {}, 1, TTaxTreatment::ttTaxable, "");
  // A trigger makes the item insert fail, which is not a number collision and so is not retried.
  // The order and table order rows must both be gone afterwards, and one incident is left for the
  // failure.
  FailOn("f_items", "INSERT ON table_order_items");
  EXPECT_NE(ErrorOf([&] { second.SaveTableCart(kStore, "local-hall-table-2", 2); }).find("f_items"), std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", second.OrderId}}), 0)
      << "the order row goes with the table order";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE table_id = 'local-hall-table-2'"), 0);
  const auto incidents = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(incidents.size(), 1u);
  EXPECT_EQ(incidents[0].Domain, "order");
  EXPECT_EQ(incidents[0].ErrorCode, "save_table_order");
  EXPECT_EQ(incidents[0].Message, "SaveCurrentTableOrder transaction rolled back.");
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

// The web-order loop saves a table order inside its own write, beside the
// command's result: the save then commits nothing of its own, takes back only
// its part when it fails, and goes with the caller's rollback.
TEST_F(TableCartSaveTest, InsideACallersWriteTheSaveJoinsItAndTakesBackOnlyItsOwnPart) {
  auto mark = [](const char* key) {
    Exec("INSERT INTO sync_checkpoints (checkpoint_key, checkpoint_value, updated_at) VALUES (:k, 'v', 'x')",
         {{"k", key}});
  };
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, display_order_no) VALUES ('taken', :s, 'x', "
       "'20250602-01-0001')",
       {{"s", kStore}});
  Add("m-1", "Set", 12000);
  DbWrite([&] {
    mark("before");
    flow->SaveTableCart(kStore, kTable, 2);
    // A save that committed on its own would have closed the write here, and the caller's later
    // mark would no longer share a transaction with the table order.
    EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the caller's write is still open";
    mark("after");
  });
  EXPECT_EQ(TableOrderRow(), flow->OrderId + "|1|12000");
  EXPECT_EQ(Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}),
            "20250602-01-0002")
      << "the taken number is retried inside the caller's write, as it is in a write of its own: the next free one";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints WHERE checkpoint_key IN ('before', 'after')"), 2);

  TSalesFlowService failing;
  failing.Cart->AddItem("m-1", "Set", 12000, {}, 1, TTaxTreatment::ttTaxable, "");
  FailOn("f_items", "INSERT ON table_order_items");
  DbWrite([&] {
    mark("kept");
    // The error is caught inside the caller's block, so DbWrite ends normally and commits. "kept"
    // therefore survives while the failed save's order row does not.
    EXPECT_FALSE(ErrorOf([&] { failing.SaveTableCart(kStore, "local-hall-table-2", 2); }).empty());
    EXPECT_TRUE(dmDatabase->IsWriteActive());
  });
  // Without this the next save would fail on the trigger too, and the test would no longer show a
  // successful save being undone.
  Exec("DROP TRIGGER f_items");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints WHERE checkpoint_key = 'kept'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", failing.OrderId}}), 0);

  TSalesFlowService undone;
  undone.Cart->AddItem("m-1", "Set", 12000, {}, 1, TTaxTreatment::ttTaxable, "");
  // Here the save itself succeeds and the caller fails after it. The exception leaves the block,
  // so the whole write is rolled back, the finished save included, and the error still reaches the
  // caller.
  EXPECT_THROW(DbWrite([&] {
                 undone.SaveTableCart(kStore, "local-hall-table-3", 2);
                 throw std::runtime_error("the caller failed");
               }),
               std::runtime_error);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", undone.OrderId}}), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE table_id = 'local-hall-table-3'"), 0);
}

}  // namespace
}  // namespace varnel::test
