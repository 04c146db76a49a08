/*
 * Orders reach the database along two paths: Sell drives a TSalesFlowService from cart to
 * finalized sale, and PosOrder and ChannelOrder insert finished rows with whatever date and status
 * a test names. State, Attempts, Points and Stock then read the outcome as plain text through the
 * sqlite shell, not through the sale classes. SetUp has to run first, because Sell depends on the
 * latte, the member c-1 and the scripted terminal it puts in place. Sell also replaces the
 * inherited flow, so afterwards flow belongs to the latest sale.
 */
#pragma once
// Fixture of the sales history tests: the sale-flow database with one
// tracked menu and a member, the scripted card terminal, sales stored
// through the sale flow (cash or card) and counter and delivery rows
// written straight into their tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/OrderRepository.h"
#include "payments/VanPaymentService.h"
#include "printing/AppPrinterManager.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/ScriptedVanProvider.h"
#include "support/TestEnv.h"

namespace varnel::test {

class SalesHistoryTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    // Reset before and after a test, so printer state neither arrives from an earlier test nor
    // passes to the next.
    TAppPrinterManager::ResetForTests();
    terminal_ = InstallScriptedTerminal();
    Menu("m-latte", "Latte", 4500, 10);
    Member("c-1", "Lee", "01011112222", 2000);
  }
  void TearDown() override {
    TAppPrinterManager::ResetForTests();
    SalesFlowTest::TearDown();
  }
  // The shell's answer without its last line break.
  std::string Sql(const std::string& sql) {
    std::string out = SqliteShell(DbPath(), sql);
    // The emptiness check must come first, since back() on an empty string is undefined. Breaks
    // between several rows stay in the answer.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  static void PosOrder(const std::string& id, const std::string& placedAt, const std::string& status,
                       const std::string& payment, int64_t total) {
    // The business date is cut from placedAt, which must start as YYYY-MM-DD: 2025-06-02T10:05:00
    // loses its dashes and its first 8 characters give 20250602.
    Exec(
        "INSERT INTO orders (order_id, store_profile_id, display_order_no, placed_at, business_date, order_status, "
        "payment_status, total_amount, order_type) VALUES (:id, :s, :id, :p, substr(replace(:p, '-', ''), 1, 8), :st, "
        ":pay, :t, 'store')",
        {{"id", id}, {"s", kStore}, {"p", placedAt}, {"st", status}, {"pay", payment}, {"t", std::to_string(total)}});
  }
  static void ChannelOrder(const std::string& id, const std::string& channel, const std::string& placedAt,
                           const std::string& status, int64_t total) {
    // Here sale_date keeps its dashes (2025-06-02), unlike business_date in orders. The payout is
    // the total less a fixed fee of 300, so 10000 gives 9700.
    Exec(
        "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
        "pay_type, total_amount_minor, commission_fee_minor, net_payout_minor, shop_name, created_at, updated_at) "
        "VALUES (:id, :c, 'N' || :id, :p, substr(:p, 1, 10), :st, 'card', :t, 300, :t - 300, 'Shop', 'x', 'x')",
        {{"id", id}, {"c", channel}, {"p", placedAt}, {"st", status}, {"t", std::to_string(total)}});
  }
  static std::string Ids(const std::vector<TSaleHistorySummary>& rows) {
    std::string out;
    // Row order is kept, so one comparison checks both which orders came back and their sequence;
    // no rows give an empty string.
    for (const auto& r : rows) out += (out.empty() ? "" : ",") + r.OrderId;
    return out;
  }

  // One latte sold to the member through the sale flow; card tenders go to the scripted terminal.
  std::string Sell(const std::vector<TOrderPaymentEntry>& tenders, const std::string& method, bool card,
                   const TIssuedCoupon* coupon = nullptr) {
    flow = std::make_unique<TSalesFlowService>();
    Add("m-latte", "Latte", 4500);
    if (coupon) flow->ApplyCoupon(*coupon);
    flow->SetCustomer("c-1", "Lee", 2000, "01011112222");
    TPaymentAttemptDraft attempt;
    // The card flag picks the path, not the tenders: with false, even a card tender is finalized
    // without the terminal.
    if (!card) {
      flow->FinalizeSale(kStore, method, tenders, attempt);
      return flow->OrderId;
    }
    // The terminal is asked for the card share alone: card 3000 with cash 1500 prepares an attempt
    // of 3000.
    int64_t cardAmount = 0;
    for (const auto& t : tenders)
      if (t.PaymentMethod == "card") cardAmount += t.Amount;
    flow->PrepareCardAttempt(kStore, method, cardAmount, attempt, tenders);
    TCartTotals totals;
    flow->GetCartTotals(totals);
    TVanApprovalResponse r =
        TVanPaymentService().ApproveCard(attempt.Amount, totals.Tax, attempt.PaymentAttemptId, flow->OrderId);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a refusal the steps below still run.
    EXPECT_EQ(r.Result.Status, TVanResultStatus::vrsSuccess);
    flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", r.ApprovalNo, r.VanTransactionNo,
                              r.ResponseCode, r.ResponseMessage);
    std::vector<TOrderPaymentEntry> stored = tenders;
    for (auto& t : stored)
      if (t.PaymentMethod == "card") t.ApprovalNo = r.ApprovalNo;
    flow->FinalizeCardSale(attempt.PaymentAttemptId, method, stored, {attempt.PaymentAttemptId});
    return flow->OrderId;
  }
  std::string State(const std::string& orderId) {
    // Without a refund this reads like COMPLETED|paid|0| with nothing after the last bar. IFNULL
    // is needed because joining a NULL would turn the whole answer into NULL.
    return Sql(
        "SELECT order_status || '|' || payment_status || '|' || (SELECT COUNT(*) FROM refund_transactions "
        "WHERE order_id = o.order_id) || '|' || IFNULL((SELECT refund_method || ':' || refund_amount FROM "
        "refund_transactions WHERE order_id = o.order_id), '') FROM orders o WHERE order_id = '" +
        orderId + "'");
  }
  std::string Attempts(const std::string& orderId) {
    // The inner query fixes the order, with the id breaking ties, because group_concat by itself
    // promises none.
    return Sql(
        "SELECT group_concat(approval_status || '/' || recovery_status, ',') FROM (SELECT * FROM "
        "payment_attempts WHERE order_id = '" +
        orderId + "' ORDER BY created_at, payment_attempt_id)");
  }
  std::string Points() { return Sql("SELECT point_balance FROM loyalty_accounts WHERE customer_id = 'c-1'"); }
  std::string Stock() { return Sql("SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'"); }

  std::shared_ptr<TScriptedTerminal> terminal_;
};

}  // namespace varnel::test
