// Payment recovery: the notice of open card approvals, and the operator's two
// decisions over every attempt state, checked afterwards in the sqlite3 shell
// across orders, payments, attempts, stock and the held sale the sale came from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "i18n/MoneyFormat.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "sales/flow/HeldSaleTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"

namespace varnel::test {
namespace {

class RecoveryTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 4500, 10);
    terminal_ = TMultiPosSettingsService::GetTerminalId();
  }

  // A held sale of two lattes restored into the sale, then prepared for a card
  // payment of the amount (-1: the total).
  TPaymentAttemptDraft PrepareRestoredCardSale(int64_t amount = -1) {
    // Each held cart has lines of its own: a line id stays with the order it was paid in.
    const std::string n = std::to_string(++held_);
    InsertHeldSale("held-" + n, HeldSnapshot({HeldLine("l" + n, "m-latte", 4500, 2)}));
    THeldSales held(*flow, terminal_);
    TRestoreSaleResult restored;
    held.service->RestoreHeldSale("held-" + n, restored);
    EXPECT_TRUE(restored.Success) << restored.Message;
    TPaymentAttemptDraft attempt;
    flow->PrepareCardAttempt(kStore, "card", amount, attempt);
    return attempt;
  }
  // The approval came in, but the sale could not be stored.
  void ApproveButFailToStore(const TPaymentAttemptDraft& attempt) {
    flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", "A-77", "V-1", "00", "ok");
    FailOn("f_pay", "INSERT ON order_payments");
    EXPECT_THROW(flow->FinalizeCardSale(attempt.PaymentAttemptId, "card", {}, {}), ECardSaleNotStored);
    DropTrigger("f_pay");
  }
  static TRecoveryAttemptSummary Listed(const std::string& attemptId) {
    for (const auto& s : TPaymentAttemptRepository::ListRecoveryAttempts())
      if (s.PaymentAttemptId == attemptId) return s;
    ADD_FAILURE() << "attempt " << attemptId << " is not listed";
    return {};
  }
  // Order, tenders, attempt, stock and held sale as the sqlite3 shell reads them.
  std::string State(const TPaymentAttemptDraft& attempt) {
    return SqliteShell(DbPath(),
                       "SELECT o.order_status, o.payment_status, (SELECT COUNT(*) FROM order_payments p WHERE "
                       "p.order_id = o.order_id), a.approval_status, a.finalization_status, a.recovery_status, "
                       "IFNULL(a.approval_no, ''), (SELECT remaining_qty FROM menus WHERE menu_id = 'm-latte'), "
                       "(SELECT COUNT(*) FROM menu_remaining_qty_events WHERE order_id = o.order_id), "
                       "(SELECT IFNULL(MAX(status), 'none') FROM suspended_sales) FROM orders o JOIN "
                       "payment_attempts a ON a.order_id = o.order_id WHERE a.payment_attempt_id = '" +
                           attempt.PaymentAttemptId + "';");
  }

  std::string terminal_;
  int held_ = 0;
};

TEST_F(RecoveryTest, EveryAttemptStateAndDecisionLeavesTheStoreConsistent) {
  struct TCase {
    const char* name;
    std::function<void(const TPaymentAttemptDraft&)> reach;
    bool confirm;  // else marked as checked
    bool result;
    const char* state;
  };
  const TCase cases[] = {
      {"approved, not finalised: confirmed", [this](const TPaymentAttemptDraft& a) { ApproveButFailToStore(a); }, true, true,
       "CONFIRMED|paid|1|approved|finalized|operator_resolved|A-77|8|1|none\n"},
      {"approved, not finalised: checked", [this](const TPaymentAttemptDraft& a) { ApproveButFailToStore(a); }, false, true,
       "PENDING|pending|0|approved|pending|operator_resolved|A-77|10|0|held\n"},
      {"unknown outcome: confirmed",
       [this](const TPaymentAttemptDraft& a) {
         flow->RecordAttemptStatus(a.PaymentAttemptId, "unknown", "none", "", "", "", "no answer");
       },
       true, true, "CONFIRMED|paid|1|approved|finalized|operator_resolved|A-77|8|1|none\n"},
      {"unknown outcome: checked",
       [this](const TPaymentAttemptDraft& a) {
         flow->RecordAttemptStatus(a.PaymentAttemptId, "unknown", "none", "", "", "", "no answer");
       },
       false, true, "PENDING|pending|0|unknown|pending|operator_resolved||10|0|held\n"},
      {"pending after a restart: confirmed", [](const TPaymentAttemptDraft&) {}, true, true,
       "CONFIRMED|paid|1|approved|finalized|operator_resolved|A-77|8|1|none\n"},
      {"pending after a restart: checked", [](const TPaymentAttemptDraft&) {}, false, true,
       "PENDING|pending|0|pending|pending|operator_resolved||10|0|held\n"},
  };
  for (const TCase& c : cases) {
    Exec("DELETE FROM suspended_sales");
    Exec("DELETE FROM menu_remaining_qty_events");
    Exec("DELETE FROM menu_remaining_qty_payment_guards");
    Exec("UPDATE menus SET remaining_qty = 10");
    flow->ResetSale();
    const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
    c.reach(attempt);
    const TRecoveryAttemptSummary summary = Listed(attempt.PaymentAttemptId);
    const bool result = c.confirm ? TPaymentRecoveryService::ConfirmApproval(summary, " A-77 ")
                                  : TPaymentRecoveryService::MarkChecked(summary);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(State(attempt), c.state) << c.name;
    EXPECT_TRUE(TPaymentAttemptRepository::ListRecoveryAttemptIds().empty()) << c.name;
    EXPECT_FALSE(dmDatabase->IsWriteActive()) << c.name;
  }
}

TEST_F(RecoveryTest, ADeclinedAttemptIsNotListedAndCannotBeMarked) {
  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "declined", "none", "", "", "05", "declined");
  EXPECT_TRUE(TPaymentAttemptRepository::ListRecoveryAttemptIds().empty());
  TRecoveryAttemptSummary summary;
  summary.PaymentAttemptId = attempt.PaymentAttemptId;
  summary.OrderId = attempt.OrderId;
  summary.ApprovalStatus = "declined";
  summary.FinalizationStatus = "failed";
  summary.RecoveryStatus = "none";
  EXPECT_FALSE(TPaymentRecoveryService::MarkChecked(summary));
  EXPECT_EQ(State(attempt), "PENDING|pending|0|declined|failed|none||10|0|restored\n");
  // After a restart the slot is freed: nothing was paid.
  TRestartReclaimResult r;
  TSuspendedSaleService::RecoverAfterRestart(r);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(State(attempt), "PENDING|pending|0|declined|failed|none||10|0|held\n");
}

// The badge's count and the list hold the same attempts at every step of a
// card payment: nothing while the payment is open on this terminal (prepared,
// then approved), the attempt once the payment ended without storing the sale.
TEST_F(RecoveryTest, TheBadgeAndTheListCountTheSameAttemptsAndNotAnOpenPayment) {
  const auto counted = [] {
    std::vector<std::string> ids;
    TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(ids);
    std::vector<TRecoveryAttemptSummary> listed;
    TPaymentRecoveryService::ListAttemptsNeedingRecovery(listed);
    std::string a, b;
    for (const auto& id : ids) a += id + ";";
    for (const auto& l : listed) b += l.PaymentAttemptId + ";";
    EXPECT_EQ(a, b) << "the badge and the list differ";
    int count = -1;
    TPaymentRecoveryService::HasAttemptsNeedingRecovery(count);
    EXPECT_EQ(count, static_cast<int>(ids.size())) << "the shift close counts them too";
    return ids;
  };
  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  TPaymentRecoveryService::NoteAttemptInProgress(attempt.PaymentAttemptId);
  EXPECT_TRUE(counted().empty()) << "prepared, the terminal is being asked";
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", "A-77", "V-1", "00", "ok");
  EXPECT_TRUE(counted().empty()) << "approved, the cashier still on the completion page";
  TPaymentRecoveryService::EndAttemptsInProgress();
  EXPECT_EQ(counted(), std::vector<std::string>{attempt.PaymentAttemptId}) << "the payment ended, the sale unstored";

  // A sale stored in the end leaves nothing to count, open or not.
  Exec("DELETE FROM suspended_sales");
  flow->ResetSale();
  const TPaymentAttemptDraft stored = PrepareRestoredCardSale();
  TPaymentRecoveryService::NoteAttemptInProgress(stored.PaymentAttemptId);
  flow->RecordAttemptStatus(stored.PaymentAttemptId, "approved", "none", "A-78", "V-2", "00", "ok");
  flow->FinalizeCardSale(stored.PaymentAttemptId, "card", {}, {});
  TPaymentRecoveryService::EndAttemptsInProgress();
  EXPECT_EQ(counted(), std::vector<std::string>{attempt.PaymentAttemptId});
}

TEST_F(RecoveryTest, ConfirmingTwiceStoresOnePaymentAndTakesStockOnce) {
  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  ApproveButFailToStore(attempt);
  const TRecoveryAttemptSummary summary = Listed(attempt.PaymentAttemptId);
  ASSERT_TRUE(TPaymentRecoveryService::ConfirmApproval(summary, "A-77"));
  const std::string completedAt = Text("SELECT completed_at FROM orders");
  clock_.SetLocal(2025, 6, 2, 12, 30, 0);
  EXPECT_TRUE(TPaymentRecoveryService::ConfirmApproval(summary, "A-77"));
  EXPECT_EQ(State(attempt), "CONFIRMED|paid|1|approved|finalized|operator_resolved|A-77|8|1|none\n");
  EXPECT_EQ(Text("SELECT completed_at FROM orders"), completedAt) << "no longer pending: untouched";
  EXPECT_EQ(Rows("SELECT payment_method, amount, approval_no FROM order_payments"), "card|9000|A-77");
}

TEST_F(RecoveryTest, AnOrderThatCannotBeCompletedKeepsItsApprovalForAManualReview) {
  struct TCase {
    const char* name;
    int64_t cardAmount;
    std::function<void(const std::string& orderId)> spoil;
  };
  const TCase cases[] = {
      {"mixed tenders: the card paid part of it", 5000, [](const std::string&) {}},
      {"a part payment of a table", -1,
       [](const std::string& id) {
         TSalesFlowService table;
         table.Cart->AddItem("m-latte", "Latte", 4500, {}, 1, TTaxTreatment::ttTaxable, "");
         table.SaveTableCart(kStore, kTable, 1);
         Exec("UPDATE orders SET parent_table_order_id = (SELECT table_order_id FROM table_orders) WHERE order_id = "
              ":id",
              {{"id", id}});
       }},
  };
  for (const TCase& c : cases) {
    Exec("DELETE FROM suspended_sales");
    flow->ResetSale();
    const TPaymentAttemptDraft attempt = PrepareRestoredCardSale(c.cardAmount);
    c.spoil(attempt.OrderId);
    flow->RecordAttemptStatus(attempt.PaymentAttemptId, "unknown", "none", "", "", "", "");
    EXPECT_FALSE(TPaymentRecoveryService::ConfirmApproval(Listed(attempt.PaymentAttemptId), "A-9")) << c.name;
    EXPECT_EQ(State(attempt), "PENDING|pending|0|approved|pending|manual_review|A-9|10|0|restored\n") << c.name;
    EXPECT_EQ(Listed(attempt.PaymentAttemptId).RecoveryStatus, "manual_review") << c.name << ": still to be handled";
  }
}

TEST_F(RecoveryTest, ConfirmingCompletesTheCouponThePointsAndTheTable) {
  // A coupon and a member on a counter sale.
  Member("cust-1", "Kim", "01012345678", 0);
  TIssuedCoupon coupon = Coupon("SAVE5", dkAmount, 500);
  Add("m-latte", "Latte", 4500, 2);
  flow->ApplyCoupon(coupon);
  flow->SetCustomer("cust-1", "Kim", 0, "01012345678");
  TPaymentAttemptDraft attempt;
  flow->PrepareCardAttempt(kStore, "card", -1, attempt);
  ApproveButFailToStore(attempt);
  ASSERT_EQ(CouponStatus(coupon.coupon_id), "issued|");
  ASSERT_TRUE(TPaymentRecoveryService::ConfirmApproval(Listed(attempt.PaymentAttemptId), "A-77"));
  EXPECT_EQ(CouponStatus(coupon.coupon_id), "redeemed|" + attempt.OrderId);
  EXPECT_EQ(Balance("cust-1"), 85) << "1% of the 8,500 paid";
  EXPECT_EQ(Rows("SELECT amount FROM order_payments WHERE order_id = :id", {{"id", attempt.OrderId}}), "8500");

  // A whole table paid by card.
  flow->ResetSale();
  Add("m-latte", "Latte", 4500, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  int32_t guests = 0;
  flow->RestoreActiveTableOrder(kTable, guests);
  TPaymentAttemptDraft tableAttempt;
  flow->PrepareTableCardAttempt(kStore, kTable, "card", 2, -1, tableAttempt);
  flow->RecordAttemptStatus(tableAttempt.PaymentAttemptId, "approved", "none", "T-1", "", "00", "ok");
  FailOn("f_pay", "INSERT ON order_payments");
  EXPECT_THROW(flow->FinalizeTableCardSale(tableAttempt.PaymentAttemptId, kTable, "card", {}, {}), ECardSaleNotStored);
  DropTrigger("f_pay");
  ASSERT_EQ(Text("SELECT status FROM table_orders WHERE table_id = :t", {{"t", kTable}}), "active");
  ASSERT_TRUE(TPaymentRecoveryService::ConfirmApproval(Listed(tableAttempt.PaymentAttemptId), "T-1"));
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT t.status, o.payment_status FROM table_orders t JOIN orders o ON "
                                  "o.order_id = t.order_id WHERE t.table_id = '" + std::string(kTable) + "';"),
            "closed|paid\n");
}

TEST_F(RecoveryTest, BlankInputsAndAnAttemptWithoutOrderTouchOnlyWhatTheyMay) {
  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  TRecoveryAttemptSummary summary = Listed(attempt.PaymentAttemptId);
  EXPECT_FALSE(TPaymentRecoveryService::ConfirmApproval(summary, "  "));
  TRecoveryAttemptSummary blank = summary;
  blank.PaymentAttemptId = " ";
  EXPECT_FALSE(TPaymentRecoveryService::ConfirmApproval(blank, "A-1"));
  EXPECT_EQ(State(attempt), "PENDING|pending|0|pending|pending|none||10|0|restored\n");

  summary.OrderId = "";
  EXPECT_TRUE(TPaymentRecoveryService::ConfirmApproval(summary, "A-1"));
  EXPECT_EQ(State(attempt), "PENDING|pending|0|approved|finalized|operator_resolved|A-1|10|0|restored\n");
}

TEST_F(RecoveryTest, MarkingAnAttemptThatChangedMeanwhileChangesNothing) {
  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  const TRecoveryAttemptSummary summary = Listed(attempt.PaymentAttemptId);
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", "A-5", "", "00", "ok");
  EXPECT_FALSE(TPaymentRecoveryService::MarkChecked(summary));
  EXPECT_EQ(State(attempt), "PENDING|pending|0|approved|pending|none|A-5|10|0|restored\n");
}

TEST_F(RecoveryTest, TheNoticeExplainsEachAttempt) {
  TRecoveryAttemptSummary card;
  card.PaymentAttemptId = "a1";
  card.OrderId = "o1";
  card.DisplayOrderNo = " 0602-0001 ";
  card.PaymentMethod = "CARD";
  card.Amount = 9000;
  card.ApprovalStatus = "approved";
  card.FinalizationStatus = "pending";
  card.RecoveryStatus = "required";
  std::string text;
  TPaymentRecoveryService::BuildRecoveryNotice({card}, text);
  EXPECT_EQ(text, "There is 1 payment attempt that needs recovery.\r\n\r\nReview the items below and take the next "
                  "action.\r\n\r\n1. Order No. 0602-0001 / Card / " +
                      FormatMoneyWithSuffix(9000) +
                      "\r\nThe attempt is recorded as approved, but finalization is incomplete.\r\nCompare the order "
                      "with the actual payment records. Do not charge again before checking.");

  TRecoveryAttemptSummary manual = card;
  manual.DisplayOrderNo = "";
  manual.PaymentMethod = "voucher";
  manual.IsManualBypass = true;
  manual.OrderPaymentStatus = "PAID";
  TRecoveryAttemptSummary unknown = card;
  unknown.ApprovalStatus = "unknown";
  unknown.PaymentMethod = "mixed";
  TPaymentRecoveryService::BuildRecoveryNotice({manual, unknown}, text);
  EXPECT_EQ(text.rfind("There are 2 payment attempts that need recovery.", 0), 0u);
  EXPECT_NE(text.find("1. Order ID o1 / voucher / "), std::string::npos);
  EXPECT_NE(text.find("A manual card payment was recorded, but finalization is incomplete.\r\nThe order is recorded "
                      "as paid. Check for duplicate payments.\r\nCompare the order"),
            std::string::npos);
  EXPECT_NE(text.find("2. Order No. 0602-0001 / Mixed / " + FormatMoneyWithSuffix(9000) +
                      "\r\nNo terminal response was received, so approval status is unknown.\r\nDo not insert the "
                      "card again. Check with inquiry first."),
            std::string::npos);

  TPaymentRecoveryService::BuildRecoveryNotice({}, text);
  EXPECT_EQ(text, "There are no payment attempts that need recovery.");
  TPaymentRecoveryService::BuildStartupNotice({}, text);
  EXPECT_EQ(text, "");

  const TPaymentAttemptDraft attempt = PrepareRestoredCardSale();
  std::vector<std::string> ids;
  TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(ids);
  int count = 0;
  EXPECT_TRUE(TPaymentRecoveryService::HasAttemptsNeedingRecovery(count));
  EXPECT_EQ(count, 1);
  TPaymentRecoveryService::BuildStartupNotice(ids, text);
  EXPECT_EQ(text.rfind("There is 1 payment attempt that needs recovery.", 0), 0u);
  EXPECT_NE(text.find("\r\n\r\nFor items you have checked, select [Mark as checked] for the order under [Check "
                      "payments] at the top."),
            std::string::npos);
}

TEST_F(RecoveryTest, TheResolveTestIgnoresLetterCase) {
  const struct {
    const char *a, *f, *r;
    bool can;
  } cases[] = {
      {"APPROVED", "pending", "none", true},   {"approved", "FINALIZED", "none", false},
      {"Unknown", "pending", "required", true}, {"pending", "Pending", "none", true},
      {"pending", "failed", "none", false},    {"approved", "pending", "Operator_Resolved", false},
      {"declined", "failed", "none", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TPaymentRecoveryService::CanOperatorResolve(c.a, c.f, c.r), c.can) << c.a << c.f << c.r;
}

}  // namespace
}  // namespace varnel::test
