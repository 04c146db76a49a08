// Paying a sale: the road of one counter sale in cash and by card through the
// manual provider, failures injected at every step of finalising, the checks
// made before the terminal is asked, attempt statuses, number conflicts and
// paying a whole table order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/SalesSyncSignal.h"
#include "data/OrderRepository.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/VanProviderManual.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

// Drives a sales flow through payment against the test database and checks what it stores as
// joined strings. A test fills a cart, finalises it directly for cash, or prepares an attempt,
// asks the terminal, records its answer and then finalises for a card. The flow's OrderId ties the
// stored order, attempts, tenders and stock events together, and coupon_ carries the coupon from
// FillRoadCart to the helpers that check it. Failures are injected with database triggers that
// abort one chosen write, so rollback, recovery marks and the messages shown can be compared step
// by step.
class SalesFlowCheckoutTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 4500, 10);
    Menu("m-cake", "Cake", 6000);
    Member("c-1", "Kim", "01011112222", 1000);
    // Reading the signal also clears it, so a later read answers for the sale under test and not
    // for anything signalled before it.
    TSalesSyncSignal::ConsumeSalesDataChanged();
  }

  // Latte x2 with a large size (+500), cake with 500 off, a 1,000 coupon and
  // the member: 16,000 gross, 15,500 after the line discount, 14,500 to pay.
  void FillRoadCart() {
    // (4,500 + 500) x 2 = 10,000 for the lattes, and 6,000 for the cake makes the 16,000 gross.
    Add("m-latte", "Latte", 4500, 2, {Option("large", 500)});
    TCartLine& cake = Add("m-cake", "Cake", 6000);
    TLineDiscountState off;
    off.Kind = dkAmount;
    off.Value = 500;
    off.Reason = "day-old";
    flow->SetLineDiscount(cake.LineId, off);
    // Kept in the fixture because Footprint and ExpectRoadSaleStored look the coupon up by its id
    // after the sale.
    coupon_ = Coupon("ROAD1000", dkAmount, 1000);
    flow->ApplyCoupon(coupon_);
    flow->SetCustomer("c-1", "Kim", 1000, "01011112222");
  }

  // Everything a sale writes, counted, with the coupon, points and stock.
  std::string Footprint() {
    // One string holds the whole state, so a rollback is proved by comparing it before and after,
    // and single parts can still be searched for, such as "order_payments=0 ". The space after
    // each count keeps 0 from matching the start of a longer value.
    std::string out;
    for (const char* t :
         {"orders", "order_items", "order_item_options", "order_tax_lines", "order_payments", "payment_attempts",
          "loyalty_transactions", "menu_remaining_qty_events", "menu_remaining_qty_payment_guards", "suspended_sales"})
      out += std::string(t) + "=" + std::to_string(Count(std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    // Needs FillRoadCart first, since the coupon id comes from coupon_. An unused coupon reads
    // "issued|", with nothing after the bar because no order has redeemed it.
    out += "coupon=" + CouponStatus(coupon_.coupon_id) + " points=" + std::to_string(Balance("c-1")) +
           " latte=" + Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'");
    return out;
  }

  // A held sale this terminal restored into the current sale.
  void RestoredHeldSale() {
    // The row is tied to the sale by restored_order_id and this terminal's id, and its status is
    // already 'restored'. Finalising the sale deletes it, which gives the tests one more write to
    // check and to make fail.
    Exec(
        "INSERT INTO suspended_sales (suspended_sale_id, store_profile_id, terminal_id, created_at, updated_at, "
        "local_revision, currency_code, currency_minor_unit, currency_display_decimals, line_count, quantity_total, "
        "total_amount_minor, snapshot_json, status, restored_order_id, restored_at) VALUES ('held-1', :s, :t, 'x', "
        "'x', 2, 'KRW', 0, 0, 2, 3, 14500, '{}', 'restored', :o, 'x')",
        {{"s", kStore}, {"t", TMultiPosSettingsService::GetTerminalId()}, {"o", flow->OrderId}});
  }

  std::string Attempt(const std::string& id) {
    // Joining with || yields NULL as soon as one part is NULL, so response_message is wrapped in
    // IFNULL; an attempt without an answer then ends in an empty part, as in
    // "cash|14500|approved|finalized|none|".
    return Rows(
        "SELECT payment_method || '|' || amount || '|' || approval_status || '|' || finalization_status || "
        "'|' || recovery_status || '|' || IFNULL(response_message, '') FROM payment_attempts WHERE "
        "payment_attempt_id = :id",
        {{"id", id}});
  }
  std::string Order() {
    // Reads the order of the current sale, so it must be called before ResetSale moves the flow
    // on. Columns come back joined by bars: "PENDING|pending|card|14500|1318|1" is an unpaid order
    // of 14,500 with a receipt.
    return Rows(
        "SELECT order_status, payment_status, IFNULL(payment_method, ''), total_amount, tax_amount, "
        "receipt_issued FROM orders WHERE order_id = :id",
        {{"id", flow->OrderId}});
  }

  // Prepares, asks the manual terminal and records its approval, as the payment popup does.
  TPaymentAttemptDraft ApprovedCardAttempt(int64_t amount, const std::string& method = "card",
                                           const std::vector<TOrderPaymentEntry>& planned = {}) {
    // The order and the attempt are stored before the terminal is asked, so an approval always has
    // a row to be recorded on. An amount of -1 stands for the whole sum due: for the road cart the
    // attempt is stored with 14,500.
    TPaymentAttemptDraft attempt;
    flow->PrepareCardAttempt(kStore, method, amount, attempt, planned);
    TCartTotals totals;
    flow->GetCartTotals(totals);
    // The terminal is asked for attempt.Amount, the amount the flow settled on, and not for the
    // argument, which may be -1.
    TVanApprovalResponse r =
        TVanPaymentService().ApproveCard(attempt.Amount, totals.Tax, attempt.PaymentAttemptId, flow->OrderId);
    // A non-fatal check, because the fatal ASSERT macros can only be used in functions that return
    // void.
    EXPECT_EQ(r.Result.Status, TVanResultStatus::vrsSuccess);
    // Finalising relies on this record: the attempt must stand as approved, with its approval
    // number, before FinalizeCardSale turns the pending order into a paid one.
    flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", r.ApprovalNo, r.VanTransactionNo,
                              r.ResponseCode, r.ResponseMessage);
    return attempt;
  }

  // What one counter sale stores, the same by cash and by card.
  void ExpectRoadSaleStored(const std::string& method, const std::string& payments, const std::string& loyalty,
                            int64_t balanceAfter) {
    const std::string id = flow->OrderId;
    // No WHERE clause, so a second order row would fail the comparison too. The price includes 10%
    // tax: 14,500 x 10 / 110 = 1,318.18, stored as 1,318, which leaves 13,182 net. The coupon is
    // stored as the order's discount, with its code in the reason.
    EXPECT_EQ(Rows("SELECT order_status, payment_status, payment_method, order_type, sales_channel, "
                   "display_order_no, subtotal_amount, total_amount, tax_amount, net_amount, receipt_issued, "
                   "order_discount_kind, order_discount_value, order_discount_reason, customer_id, customer_name "
                   "FROM orders",
                   {}),
              "CONFIRMED|paid|" + method +
                  "|store|pos|20250602-01-0001|16000|14500|1318|13182|1|amount|1000|"
                  "coupon:ROAD1000|c-1|Kim");
    // The cake's 500 off stays on its own line, apart from the coupon on the order. The latte's
    // base price is stored without the option, so 4,500 here and 500 in the option row below.
    EXPECT_EQ(Rows("SELECT menu_id, quantity, base_price_snapshot, manual_discount_kind, manual_discount_value, "
                   "manual_discount_reason FROM order_items WHERE order_id = :id ORDER BY menu_id",
                   {{"id", id}}),
              "m-cake|1|6000|amount|500|day-old;m-latte|2|4500|none|0|null");
    // The price and quantity are those of one latte, so the row says 500 and 1 although two lattes
    // were sold.
    EXPECT_EQ(Rows("SELECT o.option_group_id, o.option_item_id, o.option_item_name_snapshot, o.price_delta_snapshot, "
                   "o.quantity FROM order_item_options o JOIN order_items i ON i.order_item_id = o.order_item_id "
                   "WHERE i.order_id = :id",
                   {{"id", id}}),
              "grp-size|large|large|500|1");
    // Sorted by amount so that the card row comes before the points row whatever order they were
    // stored in.
    EXPECT_EQ(Rows("SELECT payment_method, amount, IFNULL(approval_no, '') FROM order_payments WHERE order_id = :id "
                   "ORDER BY amount DESC",
                   {{"id", id}}),
              payments);
    EXPECT_EQ(Rows("SELECT tax_code, rate_bp, tax_amount FROM order_tax_lines WHERE order_id = :id", {{"id", id}}),
              "KR_VAT|1000|1318");
    // Storage order matters here: points spent must be booked before points earned, so that each
    // balance_after follows from the row before it.
    EXPECT_EQ(Rows("SELECT transaction_kind, points_delta, balance_after FROM loyalty_transactions WHERE order_id = "
                   ":id ORDER BY rowid",
                   {{"id", id}}),
              loyalty);
    EXPECT_EQ(Balance("c-1"), balanceAfter);
    EXPECT_EQ(CouponStatus(coupon_.coupon_id), "redeemed|" + id);
    EXPECT_EQ(Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'"), "8");
    // A counter sale settles its stock under its own order id. The one row of -2 accounts for the
    // drop from 10 to 8, and a second decrement would show as another row.
    EXPECT_EQ(Rows("SELECT event_type, qty_delta, settlement_key FROM menu_remaining_qty_events"),
              "sale_decrement|-2|" + id);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM suspended_sales"), 0) << "the restored held sale is gone";
    // Consumes the signal as well, so this helper can be called once per sale.
    EXPECT_TRUE(TSalesSyncSignal::ConsumeSalesDataChanged());
    EXPECT_TRUE(flow->LoyaltyPreview.HasLoyalty);
    EXPECT_EQ(flow->LoyaltyPreview.CustomerName, "Kim");
    // The preview and the flow's own balance must both follow the stored one, or the screen would
    // go on showing the points from before the sale.
    EXPECT_EQ(flow->LoyaltyPreview.BalanceAfter, balanceAfter);
    EXPECT_EQ(flow->CustomerPointBalance, balanceAfter);
  }

  TIssuedCoupon coupon_;
};

TEST_F(SalesFlowCheckoutTest, TheRoadOfOneCounterSalePaidInCash) {
  FillRoadCart();
  RestoredHeldSale();
  TCartTotals totals;
  flow->GetCartTotals(totals);
  // Fatal checks, since the amounts expected further down mean nothing if the cart does not come
  // to 16,000 - 500 - 1,000 = 14,500.
  ASSERT_EQ(totals.Total, 14500);
  ASSERT_EQ(flow->GetAmountDue(), 14500);

  TPaymentAttemptDraft attempt;
  // With no tenders given, the whole amount due is stored as a single cash row.
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  // Points are 1% of what is paid: 14,500 earns 145, and 1,000 + 145 gives a balance of 1,145.
  ExpectRoadSaleStored("cash", "cash|14500|", "earn|145|1145", 1145);
  // Cash goes through a payment attempt too, approved and finalised within the same call, so its
  // response message stays empty.
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "cash|14500|approved|finalized|none|");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1);
  // The guard links the attempt to the key the stock was settled under; a sale without a table has
  // the order id as key and no table order.
  EXPECT_EQ(Rows("SELECT settlement_key, table_order_id FROM menu_remaining_qty_payment_guards WHERE "
                 "payment_attempt_id = :id",
                 {{"id", attempt.PaymentAttemptId}}),
            flow->OrderId + "|null");
  EXPECT_EQ(flow->LoyaltyPreview.EarnedPoints, 145);
  EXPECT_EQ(flow->LoyaltyPreview.BalanceBefore, 1000);
}

TEST_F(SalesFlowCheckoutTest, TheRoadOfOneCounterSalePaidByCardWithPoints) {
  FillRoadCart();
  RestoredHeldSale();
  // The tenders add up to the 14,500 due, but only the card's 13,500 is asked from the terminal.
  const std::vector<TOrderPaymentEntry> tenders = {Tender("card", 13500), Tender("points", 1000)};
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(13500, "mixed", tenders);
  // Prepared: a pending order, its attempt and the stock guard, nothing paid.
  EXPECT_EQ(Order(), "PENDING|pending|mixed|14500|1318|1");
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "mixed|13500|approved|pending|none|Manual card payment bypass.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
  // Points are redeemed when the sale is finalised, not when it is prepared, so a declined card
  // would leave the balance alone.
  EXPECT_EQ(Balance("c-1"), 1000);

  flow->FinalizeCardSale(attempt.PaymentAttemptId, "mixed", tenders, {attempt.PaymentAttemptId});
  // The part paid with points earns nothing: 1,000 - 1,000 = 0, then 1% of the 13,500 on the card
  // adds 135.
  ExpectRoadSaleStored("mixed", "card|13500|;points|1000|", "redeem|-1000|0;earn|135|135", 135);
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "mixed|13500|approved|finalized|none|Manual card payment bypass.");
  EXPECT_EQ(flow->LoyaltyPreview.RedeemedPoints, 1000);
  EXPECT_EQ(flow->LoyaltyPreview.EarnedPoints, 135);
  EXPECT_EQ(flow->LoyaltyPreview.BalanceBefore, 1000);
  // A finalised attempt has to drop out of the recovery list, or a sale already paid would be
  // offered for recovery.
  EXPECT_TRUE(TPaymentAttemptRepository::ListRecoveryAttemptIds().empty());
}

// The approval takes a while; the draft of the approved sale (what its
// kitchen ticket prints) keeps the time the order was saved at, as stored.
TEST_F(SalesFlowCheckoutTest, TheDraftOfAnApprovedCardSaleKeepsTheOrdersCreationTime) {
  FillRoadCart();
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(14500);
  // Moves the fake clock on by 95 seconds between the approval and the draft, so a draft that took
  // the current time would read 12:01:35.
  clock_.AdvanceMs(95000);
  TOrderDraft draft;
  flow->BuildOrderDraft(kStore, draft);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", draft.PlacedAt), "2025-06-02 12:00:00");
  // Compares the full ISO text with the stored column, so the draft and the order row agree beyond
  // the whole seconds checked above.
  EXPECT_EQ(TAppClock::FormatIso(draft.PlacedAt),
            Rows("SELECT placed_at FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}));
  flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {attempt.PaymentAttemptId});

  // The next sale is ordered now.
  flow->ResetSale();
  Add("m-cake", "Cake", 6000);
  flow->BuildOrderDraft(kStore, draft);
  // After ResetSale no stored order lends its time, so the draft takes the clock's: 12:00:00 plus
  // 95 seconds.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", draft.PlacedAt), "2025-06-02 12:01:35");
}

TEST_F(SalesFlowCheckoutTest, AFailureAtAnyStepOfACashSaleStoresNothing) {
  FillRoadCart();
  RestoredHeldSale();
  // Taken after the held sale is in place, so the comparison also shows that a failed sale leaves
  // that row behind.
  const std::string before = Footprint();
  struct TStep {
    const char* trigger;
    const char* event;
    const char* when;
  };
  // One entry for each kind of write a cash sale makes. An entry without a condition aborts the
  // first matching write; the conditions on payment_attempts and orders pick out the later update
  // that marks the row finalised or paid. A new write in finalising needs its own entry here.
  const TStep steps[] = {
      {"f_order", "INSERT ON orders", ""},
      {"f_item", "INSERT ON order_items", ""},
      {"f_option", "INSERT ON order_item_options", ""},
      {"f_tax", "INSERT ON order_tax_lines", ""},
      {"f_attempt", "INSERT ON payment_attempts", ""},
      {"f_attempt_done", "UPDATE ON payment_attempts", "NEW.finalization_status = 'finalized'"},
      {"f_payment", "INSERT ON order_payments", ""},
      {"f_coupon", "UPDATE ON issued_coupons", ""},
      {"f_points", "INSERT ON loyalty_transactions", ""},
      {"f_paid", "UPDATE ON orders", "NEW.payment_status = 'paid'"},
      {"f_guard", "INSERT ON menu_remaining_qty_payment_guards", ""},
      {"f_stock", "INSERT ON menu_remaining_qty_events", ""},
      {"f_held", "DELETE ON suspended_sales", ""},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.trigger);
    FailOn(s.trigger, s.event, s.when);
    TPaymentAttemptDraft attempt;
    // The trigger's name in the error proves that the intended step failed and that the sale did
    // not stop earlier for another reason.
    EXPECT_NE(ErrorOf([&] {
                flow->FinalizeSale(kStore, "cash", {}, attempt);
              }).find("injected failure " + std::string(s.trigger)),
              std::string::npos);
    EXPECT_EQ(Footprint(), before);
    // A transaction left open after the failure would take the following writes into it, so the
    // rollback must also end it.
    EXPECT_FALSE(dmDatabase->IsWriteActive());
    // Nothing was stored, so there is no changed sales data to announce.
    EXPECT_FALSE(TSalesSyncSignal::ConsumeSalesDataChanged());
    // Removed before the next pass; otherwise an earlier fault would stop the sale first and the
    // later steps would never be reached.
    DropTrigger(s.trigger);
  }
  // The same sale, not reset, still goes through after all the failures, so they leave the flow
  // usable as well as the database.
  TPaymentAttemptDraft attempt;
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  EXPECT_EQ(Order(), "CONFIRMED|paid|cash|14500|1318|1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1) << "the failed tries left no attempt";
}

TEST_F(SalesFlowCheckoutTest, AFailureAfterTheCardApprovalKeepsTheApprovalForRecovery) {
  FillRoadCart();
  RestoredHeldSale();
  struct TStep {
    const char* trigger;
    const char* event;
    const char* when;
  };
  // Shorter than the cash list because the order, its lines, the attempt and the stock guard are
  // already committed when the card is prepared. The condition on payment_attempts matters: the
  // recovery mark updates the same table and has to get past the trigger.
  const TStep steps[] = {
      {"f_attempt_done", "UPDATE ON payment_attempts", "NEW.finalization_status = 'finalized'"},
      {"f_payment", "INSERT ON order_payments", ""},
      {"f_coupon", "UPDATE ON issued_coupons", ""},
      {"f_points", "INSERT ON loyalty_transactions", ""},
      {"f_paid", "UPDATE ON orders", "NEW.payment_status = 'paid'"},
      {"f_stock", "INSERT ON menu_remaining_qty_events", ""},
      {"f_held", "DELETE ON suspended_sales", ""},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.trigger);
    // Each pass adds a new approved attempt to the same pending order. The trigger is set after
    // the approval, so it can only hit the finalising.
    TPaymentAttemptDraft attempt = ApprovedCardAttempt(-1);
    FailOn(s.trigger, s.event, s.when);
    std::string shown;
    std::string cause;
    try {
      flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {attempt.PaymentAttemptId});
    } catch (const ECardSaleNotStored& e) {
      shown = e.what();
      cause = e.Cause();
    }
    DropTrigger(s.trigger);
    EXPECT_NE(shown.find("The card was approved and charged, but the sale could not be saved."), std::string::npos);
    // The cashier reads the program's sentence; the step that failed is in the log.
    EXPECT_EQ(cause, "A database rule refused this change.");
    EXPECT_NE(shown.find(cause), std::string::npos);
    EXPECT_EQ(shown.find("injected failure"), std::string::npos) << shown;
    // The log line names the attempt along with the raw error, so a failed sale can be traced from
    // the attempt id.
    EXPECT_NE(ReadLog().find("attempt=" + attempt.PaymentAttemptId + ": injected failure " + std::string(s.trigger)),
              std::string::npos);
    EXPECT_EQ(Order(), "PENDING|pending|card|14500|1318|1");
    // The order keeps its prepared state, while tenders, coupon, points, stock and the held sale
    // must look as if finalising had never started.
    const std::string fp = Footprint();
    EXPECT_NE(fp.find("order_payments=0 "), std::string::npos) << fp;
    EXPECT_NE(fp.find(" coupon=issued| points=1000 latte=10"), std::string::npos) << fp;
    EXPECT_NE(fp.find("suspended_sales=1 "), std::string::npos) << fp;
    // The card has been charged, so the approval is kept outside the rollback and the attempt is
    // marked as needing recovery.
    EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
              "card|14500|approved|pending|required|" + std::string("Finalize failed after external approval."));
    const auto open = TPaymentAttemptRepository::ListRecoveryAttemptIds();
    EXPECT_NE(std::find(open.begin(), open.end(), attempt.PaymentAttemptId), open.end());
  }
  // Without the fault the last approval completes the sale; the earlier ones stay for recovery.
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(-1);
  flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {attempt.PaymentAttemptId});
  EXPECT_EQ(Order(), "CONFIRMED|paid|card|14500|1318|1");
  // Each failed pass left one open attempt, seven in all, and the completed one is not among them.
  EXPECT_EQ(TPaymentAttemptRepository::ListRecoveryAttemptIds().size(), std::size(steps));
}

TEST_F(SalesFlowCheckoutTest, WhenEvenTheRecoveryMarkFailsTheAttemptGoesToManualReview) {
  FillRoadCart();
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(-1);
  FailOn("f_payment", "INSERT ON order_payments");
  // Blocks just the change to 'required', so the fallback to 'manual_review' on the same row can
  // still be written.
  FailOn("f_required", "UPDATE ON payment_attempts", "NEW.recovery_status = 'required'");
  EXPECT_EQ(ErrorOf([&] { flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {}); }).find("f_payment"),
            std::string::npos)
      << "the database's text is for the log";
  EXPECT_NE(ReadLog().find("injected failure f_payment"), std::string::npos);
  // The approval survives even with both writes refused, and the attempt stays distinguishable
  // from one waiting for ordinary recovery.
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
            "card|14500|approved|pending|manual_review|Finalize failed after external approval.");
}

// A terminal library that fails by raising instead of answering.
class TRaisingProvider : public TVanProviderManual {
 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest&) override {
    throw std::runtime_error("terminal library crashed");
  }
};

TEST_F(SalesFlowCheckoutTest, ATerminalThatRaisesLeavesThePreparedAttemptOpenAndNothingPaid) {
  FillRoadCart();
  // The raising provider is registered under the id that the terminal row is given below, so
  // ApproveCard reaches it by the normal lookup.
  TVanProviderRegistry::RegisterProvider("daou_vc", [] { return std::make_shared<TRaisingProvider>(); });
  TVanTerminalConfig config;
  // The loaded config is not used afterwards; the call has to come before the UPDATE, which can
  // change a terminal row only if one is stored.
  TVanPaymentService().TryLoadTerminalConfig(config);
  Exec("UPDATE van_terminals SET provider_id = 'daou_vc'");

  TPaymentAttemptDraft attempt;
  flow->PrepareCardAttempt(kStore, "card", -1, attempt);
  EXPECT_EQ(
      ErrorOf([&] { TVanPaymentService().ApproveCard(attempt.Amount, 0, attempt.PaymentAttemptId, flow->OrderId); }),
      "terminal library crashed");
  EXPECT_FALSE(TVanPaymentGate::IsBusy()) << "the gate is left on the way out";
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "card|14500|pending|pending|none|");
  // The attempt is listed although its recovery_status is 'none': an approval still pending is
  // enough, since the card may or may not have been charged.
  const auto open = TPaymentAttemptRepository::ListRecoveryAttemptIds();
  ASSERT_EQ(open.size(), 1u) << "an outcome nobody knows goes to recovery";
  EXPECT_EQ(open[0], attempt.PaymentAttemptId);
  EXPECT_EQ(Order(), "PENDING|pending|card|14500|1318|1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
  EXPECT_EQ(CouponStatus(coupon_.coupon_id), "issued|");
}

TEST_F(SalesFlowCheckoutTest, WhatFinalisingWouldRefuseIsRefusedBeforeTheTerminalIsAsked) {
  FillRoadCart();
  // Each case spoils one thing, names the refusal it expects and puts the state back, because all
  // cases share one cart. The points cases carry planned tenders, since the balance and the member
  // matter only when points are to be spent.
  struct TCase {
    const char* name;
    std::function<void()> spoil;
    std::vector<TOrderPaymentEntry> planned;
    const char* expected;
    std::function<void()> undo;
  };
  const TCase cases[] = {
      {"stock",
       [] { Exec("UPDATE menus SET remaining_qty = 1 WHERE menu_id = 'm-latte'"); },
       {},
       "Not enough remaining quantity.",
       [] { Exec("UPDATE menus SET remaining_qty = 10 WHERE menu_id = 'm-latte'"); }},
      {"coupon used elsewhere",
       [this] {
         // Marks the coupon as redeemed by another order while it is still applied to this cart;
         // undoing it must also clear redeemed_order_id.
         Exec("UPDATE issued_coupons SET status = 'redeemed', redeemed_order_id = 'other' WHERE coupon_id = :id",
              {{"id", coupon_.coupon_id}});
       },
       {},
       "This coupon was already used.",
       [this] {
         Exec("UPDATE issued_coupons SET status = 'issued', redeemed_order_id = NULL WHERE coupon_id = :id",
              {{"id", coupon_.coupon_id}});
       }},
      {"coupon on a sub terminal",
       [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); },
       {},
       "Coupons can only be used on the main POS.",
       [] { TServerSessionService::SetAppSetting("multi_pos_role", "standalone"); }},
      {"points beyond the balance",
       [] {},
       {Tender("card", 12500), Tender("points", 2000)},
       "Insufficient points. balance=1000 requested=2000",
       [] {}},
      {"points without a member",
       [this] { flow->ClearCustomer(); },
       {Tender("card", 13500), Tender("points", 1000)},
       "Point payment requires an attached customer.",
       [this] { flow->SetCustomer("c-1", "Kim", 1000, "01011112222"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    TPaymentAttemptDraft attempt;
    EXPECT_NE(ErrorOf([&] { flow->PrepareCardAttempt(kStore, "card", -1, attempt, c.planned); }).find(c.expected),
              std::string::npos);
    // Both tables stay empty, so a refusal leaves neither an attempt to recover nor a pending
    // order behind.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0);
    c.undo();
  }
  TPaymentAttemptDraft attempt;
  // With all cases undone the same cart is accepted, which shows that the refusals came from the
  // spoiled state.
  flow->PrepareCardAttempt(kStore, "card", -1, attempt, {Tender("card", 13500), Tender("points", 1000)});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1);
}

TEST_F(SalesFlowCheckoutTest, ARefusalThatRacesTheApprovalIsReportedAsACardCharged) {
  FillRoadCart();
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(-1);
  // Another sale took the stock while the terminal was busy.
  Exec("UPDATE menus SET remaining_qty = 1 WHERE menu_id = 'm-latte'");
  // Preparing passed with 10 lattes in stock, but finalising checks again and finds 1 for the 2
  // sold. The message has to give both facts: that the card was charged and why the sale was not
  // stored.
  const std::string shown = ErrorOf([&] { flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {}); });
  EXPECT_NE(shown.find("approved and charged"), std::string::npos);
  EXPECT_NE(shown.find("Not enough remaining quantity."), std::string::npos);
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
            "card|14500|approved|pending|required|Finalize failed after external approval.");
  EXPECT_EQ(CouponStatus(coupon_.coupon_id), "issued|");
}

TEST_F(SalesFlowCheckoutTest, WithoutAReceiptTheCardIsChargedWhatTheOrderIsStoredWith) {
  TStoreContextService::SetTotalRoundingUnit(100);
  Add("m-cake", "Set", 10550);
  flow->SetIssueReceipt(false);
  // Without a receipt the included tax comes off: 10,550 / 1.1 = 9,590.9, so 9,591, and rounding
  // down to the unit of 100 gives 9,500. The 91 cut off is stored as the rounding adjustment.
  ASSERT_EQ(flow->GetAmountDue(), 9500);
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(flow->GetAmountDue());
  EXPECT_EQ(Order(), "PENDING|pending|card|9500|0|0");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_tax_lines"), 0);
  EXPECT_EQ(Rows("SELECT tax_amount FROM order_items"), "0");
  EXPECT_EQ(Rows("SELECT rounding_adjustment_amount FROM orders"), "91");
  flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {});
  EXPECT_EQ(Order(), "CONFIRMED|paid|card|9500|0|0");
  EXPECT_EQ(Rows("SELECT SUM(amount) FROM order_payments"), "9500") << "the tenders sum to the stored total";
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "card|9500|approved|finalized|none|Manual card payment bypass.");

  // ResetSale keeps the choice of no receipt, so the cash sale comes to the same 9,500 with no
  // tax.
  flow->ResetSale();
  Add("m-cake", "Set", 10550);
  TPaymentAttemptDraft cash;
  flow->FinalizeSale(kStore, "cash", {}, cash);
  EXPECT_EQ(Order(), "CONFIRMED|paid|cash|9500|0|0");
  EXPECT_EQ(Rows("SELECT amount FROM order_payments WHERE order_id = :id", {{"id", flow->OrderId}}), "9500");
}

TEST_F(SalesFlowCheckoutTest, TheTerminalsAnswersAreRecordedOnTheAttempt) {
  Add("m-cake", "Cake", 6000);
  TPaymentAttemptDraft attempt;
  flow->PrepareCardAttempt(kStore, "card", 6000, attempt);
  // The status is stored as the terminal spelled it, and a refusal closes the attempt as failed.
  // It adds nothing to ApprovalOutcomes, which holds approvals for a later replay.
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "Declined", "none", "", "", "51", "Insufficient funds");
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "card|6000|Declined|failed|none|Insufficient funds");
  EXPECT_TRUE(flow->ApprovalOutcomes.empty());

  TPaymentAttemptDraft second;
  flow->PrepareCardAttempt(kStore, "card", 6000, second);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 1) << "the same order row, a second attempt";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 2);
  flow->RecordAttemptStatus(second.PaymentAttemptId, "approved", "none", "A1", "V1", "00", "first");
  // A second approval for the same attempt replaces the first, both in memory and in the row, so a
  // replay cannot bring back the outdated numbers.
  flow->RecordAttemptStatus(second.PaymentAttemptId, "approved", "none", "A2", "V2", "00", "again");
  ASSERT_EQ(flow->ApprovalOutcomes.size(), 1u);
  EXPECT_EQ(flow->ApprovalOutcomes[0].ApprovalNo, "A2");
  EXPECT_EQ(flow->ApprovalOutcomes[0].VanTransactionNo, "V2");
  EXPECT_EQ(Rows("SELECT approval_no || '|' || van_transaction_no FROM payment_attempts WHERE payment_attempt_id = "
                 ":id",
                 {{"id", second.PaymentAttemptId}}),
            "A2|V2");

  // An approval with terminal numbers is not cancelled on the spot: it stays approved, with a
  // cancel requested and its last message kept.
  flow->AbandonAttempt(second.PaymentAttemptId);
  EXPECT_EQ(Attempt(second.PaymentAttemptId), "card|6000|approved|pending|cancel_requested|again");
  // Finalising an attempt the popup asked to cancel does not replay its approval.
  const std::string shown =
      ErrorOf([&] { flow->FinalizeCardSale(second.PaymentAttemptId, "card", {}, {second.PaymentAttemptId}); });
  // Although the attempt is named in the checkout and its approval is still in memory, the cancel
  // request wins and no tender is stored.
  EXPECT_NE(shown.find("Approved payment attempt does not match the active checkout."), std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);

  // A manual bypass closed by the popup is simply cancelled.
  TPaymentAttemptDraft manual = ApprovedCardAttempt(6000);
  flow->AbandonAttempt(manual.PaymentAttemptId);
  EXPECT_EQ(Attempt(manual.PaymentAttemptId),
            "card|6000|cancelled|failed|none|Manual card entry cancelled when the payment popup closed.");
}

TEST_F(SalesFlowCheckoutTest, AnAttemptOutsideTheCheckoutIsRefusedAndKeptForRecovery) {
  Add("m-cake", "Cake", 6000);
  TPaymentAttemptDraft attempt = ApprovedCardAttempt(6000);
  const std::string shown =
      ErrorOf([&] { flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {"some-other-attempt"}); });
  EXPECT_NE(shown.find("Primary payment attempt is outside this checkout."), std::string::npos);
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
            "card|6000|approved|pending|required|Finalize failed after external approval.");
  // Replaying writes approvals back into the database, so it is refused unless the caller has
  // already opened the checkout's transaction.
  EXPECT_EQ(ErrorOf([&] { flow->ReplayApprovalOutcomes({attempt.PaymentAttemptId}); }),
            "Checkout transaction is required to replay approvals.");
}

TEST_F(SalesFlowCheckoutTest, ADisplayNumberTakenMeanwhileIsRetriedTwice) {
  // Orders stored under numbers the counter does not know about yet.
  auto takeNumber = [](int seq) {
    // The number has 16 characters, such as 20250602-01-0001, so the buffer has room to spare. Its
    // date must match the fake clock's day, or it would never collide with a new sale.
    char no[32];
    std::snprintf(no, sizeof no, "20250602-01-%04d", seq);
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, display_order_no) VALUES (:id, :s, 'x', :no)",
         {{"id", "taken-" + std::to_string(seq)}, {"s", kStore}, {"no", no}});
  };
  takeNumber(1);
  takeNumber(2);
  Add("m-cake", "Cake", 6000);
  TPaymentAttemptDraft attempt;
  // The counter offers 0001 and 0002, both taken, and the second retry succeeds with 0003.
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  EXPECT_EQ(Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}),
            "20250602-01-0003");
  EXPECT_FALSE(flow->LoyaltyPreview.HasLoyalty) << "a sale without a member leaves the points preview alone";

  takeNumber(4);
  takeNumber(5);
  // With 0004 to 0006 taken, the first try and both retries collide, so the conflict reaches the
  // caller and no order is stored.
  takeNumber(6);
  flow->ResetSale();
  Add("m-cake", "Cake", 6000);
  const std::string error = ErrorOf([&] { flow->PrepareCardAttempt(kStore, "card", -1, attempt); });
  EXPECT_TRUE(TSalesFlowService::IsDisplayOrderNoConflict(error)) << error;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", flow->OrderId}}), 0);
}

// A sale is one synced write: its daily number is counted in the sale's own
// commit, and a sale that fails takes its number back with it.
TEST_F(SalesFlowCheckoutTest, ASaleIsOneCommitThatCountsItsDailyNumber) {
  // Lists the daily numbers with their payment status, so a gap, a repeated number or an unpaid
  // leftover shows in one comparison.
  const auto numbers = [] {
    return Rows("SELECT terminal_daily_sequence, payment_status FROM orders ORDER BY terminal_daily_sequence");
  };
  // The first sale of a terminal also stores the terminal's defaults.
  Add("m-latte", "Latte", 4500);
  TPaymentAttemptDraft attempt;
  flow->FinalizeSale(kStore, "cash", {}, attempt);

  flow->ResetSale();
  Add("m-latte", "Latte", 4500);
  // Counted from the second sale on, because the first one also commits the terminal's defaults.
  uint64_t before = dmDatabase->CommittedWrites();
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  EXPECT_EQ(dmDatabase->CommittedWrites() - before, 1u) << "a counter sale";

  flow->ResetSale();
  Add("m-latte", "Latte", 4500);
  FailOn("f_pay", "INSERT ON order_payments");
  before = dmDatabase->CommittedWrites();
  EXPECT_FALSE(ErrorOf([&] { flow->FinalizeSale(kStore, "cash", {}, attempt); }).empty());
  EXPECT_EQ(dmDatabase->CommittedWrites(), before) << "nothing of the failed sale is kept, its number neither";
  EXPECT_EQ(numbers(), "1|paid;2|paid");
  DropTrigger("f_pay");
  before = dmDatabase->CommittedWrites();
  // The sale that failed is paid again without a reset and gets number 3, so the failure used up
  // no number.
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  EXPECT_EQ(dmDatabase->CommittedWrites() - before, 1u) << "the sale paid again";

  flow->ResetSale();
  Add("m-latte", "Latte", 4500);
  before = dmDatabase->CommittedWrites();
  flow->FinalizeTableSale(kStore, kTable, "cash", {}, 2, attempt);
  EXPECT_EQ(dmDatabase->CommittedWrites() - before, 1u) << "a table paid whole";
  // The table sale draws its number from the same daily counter as the counter sales.
  EXPECT_EQ(numbers(), "1|paid;2|paid;3|paid;4|paid");
}

// Reuses the menu, member and helpers of the checkout fixture under a suite name of its own.
class TableCheckoutTest : public SalesFlowCheckoutTest {};

TEST_F(TableCheckoutTest, AWholeTablePaidInCashClosesItAndTakesItsStockOnce) {
  Add("m-latte", "Latte", 4500, 2);
  flow->SaveTableCart(kStore, kTable, 3);
  std::string tableOrderId;
  // Read before paying, since the table order is closed by the sale and is then no longer the
  // active one.
  flow->GetActiveTableOrderId(kTable, tableOrderId);
  ASSERT_FALSE(tableOrderId.empty());
  TPaymentAttemptDraft attempt;
  flow->FinalizeTableSale(kStore, kTable, "cash", {}, 0, attempt);
  // A guest count of 0 in the call falls back to the 3 saved with the table. Unlike a counter
  // sale, the order ends as 'completed' and not 'CONFIRMED'.
  EXPECT_EQ(Rows("SELECT order_status, payment_status, order_type, sales_channel, guest_count_snapshot, "
                 "table_name_snapshot FROM orders WHERE order_id = :id",
                 {{"id", flow->OrderId}}),
            "completed|paid|table|pos_table|3|1");
  EXPECT_EQ(Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", tableOrderId}}), "closed");
  // A table settles its stock under the table order's id and not the order's, and the single row
  // shows that the two lattes were taken once.
  EXPECT_EQ(Rows("SELECT settlement_key, table_order_id FROM menu_remaining_qty_events"),
            tableOrderId + "|" + tableOrderId);
  EXPECT_EQ(Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'"), "8");
}

TEST_F(TableCheckoutTest, ATableWithoutAnActiveOrderIsStoredAndNothingIsClosed) {
  Add("m-latte", "Latte", 4500, 2);
  TPaymentAttemptDraft attempt;
  flow->FinalizeTableSale(kStore, kTable, "cash", {}, 2, attempt);
  // With no table order to read from, the guest count comes from the call.
  EXPECT_EQ(Rows("SELECT order_status, payment_status, guest_count_snapshot FROM orders"), "completed|paid|2");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_events"), 0) << "no stock decrement";
}

TEST_F(TableCheckoutTest, AFailedTableSaleRollsBackAndIsReported) {
  Add("m-latte", "Latte", 4500, 2);
  flow->SaveTableCart(kStore, kTable, 3);
  FailOn("f_close", "UPDATE ON table_orders", "NEW.status = 'closed'");
  TPaymentAttemptDraft attempt;
  // No card was charged, so the database's own error comes through here, unlike in a card sale.
  EXPECT_NE(ErrorOf([&] { flow->FinalizeTableSale(kStore, kTable, "cash", {}, 0, attempt); }).find("f_close"),
            std::string::npos);
  // Saving the table had already stored the order as pending; the rollback returns to that state
  // and does not remove the row.
  EXPECT_EQ(Rows("SELECT order_status, payment_status FROM orders"), "PENDING|pending");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 0);
  EXPECT_EQ(Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'"), "10");
  const auto incidents = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(incidents.size(), 1u);
  EXPECT_EQ(incidents[0].ErrorCode, "local_table_finalize");
  EXPECT_EQ(incidents[0].Message, "Local table payment finalize rolled back.");
}

TEST_F(TableCheckoutTest, AChangeMadeElsewhereIsRefusedBeforeTheTerminalAndNeverAfterTheApproval) {
  Add("m-latte", "Latte", 4500, 2);
  flow->SaveTableCart(kStore, kTable, 3);
  const std::string orderId = flow->OrderId;

  // Another terminal adds to the table after this screen loaded it.
  TSalesFlowService other;
  // The second flow shares the order and the revision the first one loaded, so both start from the
  // same state and the later save is the outdated one.
  other.OrderId = orderId;
  other.ExpectedTableOrderRevision = flow->ExpectedTableOrderRevision;
  other.Cart->AddItem("m-cake", "Cake", 6000, {}, 1, TTaxTreatment::ttTaxable, "");
  // This save replaces the lattes with a single cake and raises the table's revision, which leaves
  // the first flow one step behind.
  other.SaveTableCart(kStore, kTable, 3);

  TPaymentAttemptDraft attempt;
  EXPECT_EQ(ErrorOf([&] { flow->PrepareTableCardAttempt(kStore, kTable, "card", 3, -1, attempt); }),
            "Another terminal changed this table order. Refresh the screen and try again.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 0) << "the terminal is never asked";
  EXPECT_EQ(Rows("SELECT total_amount FROM table_orders WHERE status = 'active'"), "6000") << "theirs stays";

  // The screen reloads the table (its revision) and pays; a change after the approval does not stop the close.
  flow->ExpectedTableOrderRevision = other.ExpectedTableOrderRevision;
  flow->PrepareTableCardAttempt(kStore, kTable, "card", 3, -1, attempt);
  // Preparing saves the screen's cart to the table, which raises the revision by one more.
  EXPECT_EQ(flow->ExpectedTableOrderRevision, other.ExpectedTableOrderRevision + 1);
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", "T1", "", "00", "ok");
  // Changes the revision and the guest count behind the flow's back. Refusing now would leave a
  // charged card without a sale, so finalising must close the table all the same.
  Exec("UPDATE table_orders SET local_revision = local_revision + 5, guest_count = 9 WHERE status = 'active'");
  flow->FinalizeTableCardSale(attempt.PaymentAttemptId, kTable, "card", {}, {attempt.PaymentAttemptId});
  // The total is 2 x 4,500 = 9,000, the cart the card was charged for, and not the 6,000 the other
  // terminal had saved.
  EXPECT_EQ(
      Rows("SELECT order_status, payment_status, total_amount FROM orders WHERE order_id = :id", {{"id", orderId}}),
      "completed|paid|9000");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE status = 'active'"), 0);
  EXPECT_EQ(Rows("SELECT approval_status, finalization_status, approval_no FROM payment_attempts"),
            "approved|finalized|T1");
}

TEST_F(TableCheckoutTest, AFailedTableCardSaleIsFlaggedAndReported) {
  Add("m-latte", "Latte", 4500, 2);
  flow->SaveTableCart(kStore, kTable, 3);
  TPaymentAttemptDraft attempt;
  flow->PrepareTableCardAttempt(kStore, kTable, "card", 3, -1, attempt);
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", "T1", "", "00", "ok");
  // Closing the table is made to fail after the approval is recorded, so the rollback has to undo
  // the sale but keep the attempt.
  FailOn("f_close", "UPDATE ON table_orders", "NEW.status = 'closed'");
  EXPECT_NE(ErrorOf([&] {
              flow->FinalizeTableCardSale(attempt.PaymentAttemptId, kTable, "card", {}, {attempt.PaymentAttemptId});
            }).find("approved and charged"),
            std::string::npos);
  EXPECT_EQ(Rows("SELECT approval_status, finalization_status, recovery_status, response_message FROM "
                 "payment_attempts"),
            "approved|pending|required|Table finalize failed after external approval.");
  // The table stays open and its stock untouched, so it can still be settled once the charged
  // attempt is dealt with.
  EXPECT_EQ(Rows("SELECT status FROM table_orders"), "active");
  EXPECT_EQ(Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'"), "10");
  const auto incidents = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(incidents.size(), 1u);
  // The code differs from the cash case's 'local_table_finalize', so a rollback with a charged
  // card can be told from one without.
  EXPECT_EQ(incidents[0].ErrorCode, "table_finalize_after_approval");
}

}  // namespace
}  // namespace varnel::test
