// payment_attempts: the three states of every attempt, what needs recovery,
// finalising inside the checkout and finding the attempt a refund voids.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "PaymentsTestSupport.h"
#include "core/LocalSchemaManager.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/PaymentService.h"

namespace varnel::test {
namespace {

using R = TPaymentAttemptRepository;

// Every test starts with order-1 in place, the order that Draft uses unless told otherwise. Times
// come from the fixture's fake clock, so stamps can be compared as exact texts.
class PaymentAttemptTest : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    AddOrder("order-1", "A-001", "pending");
  }
  // The 't' times are mere fillers for columns these tests do not look at. The payment status
  // given here is what the recovery list later shows for the order.
  static void AddOrder(const std::string& id, const std::string& displayNo, const std::string& paymentStatus) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO orders (order_id, store_profile_id, placed_at, display_order_no, payment_status, created_at, "
          "updated_at) VALUES (:id, 'local-default-store', 't', :no, :ps, 't', 't')");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("no").SetAsString(displayNo);
      q->ParamByName("ps").SetAsString(paymentStatus);
      q->ExecSQL();
    });
  }
  // NewAttemptDraft fills in the rest, and the id and the three states are then overwritten. This
  // lets a test put a row directly into any combination of states, without going through the
  // updates that would normally lead there.
  static TPaymentAttemptDraft Draft(const std::string& id, const std::string& approval = "pending",
                                    const std::string& finalization = "pending", const std::string& recovery = "none",
                                    const std::string& order = "order-1", const std::string& method = "card") {
    TPaymentAttemptDraft d = TPaymentService::NewAttemptDraft(order, "local-default-terminal", method, 10000);
    d.PaymentAttemptId = id;
    d.ApprovalStatus = approval;
    d.FinalizationStatus = finalization;
    d.RecoveryStatus = recovery;
    return d;
  }
  // Both arguments are pasted into the SQL text, so pass plain names without quotes. A NULL column
  // comes back as "<null>", which keeps it apart from an empty text.
  static std::string Col(const std::string& id, const std::string& column) {
    return Value("SELECT " + column + " FROM payment_attempts WHERE payment_attempt_id = '" + id + "'");
  }
  static std::string States(const std::string& id) {
    return Value(
        "SELECT approval_status || '/' || finalization_status || '/' || recovery_status FROM "
        "payment_attempts WHERE payment_attempt_id = '" +
        id + "'");
  }
  // A set makes the comparison independent of the list's order. It also merges repeated ids, so
  // duplicates have to be caught by counting.
  static std::set<std::string> RecoveryIds() {
    auto ids = R::ListRecoveryAttemptIds();
    return {ids.begin(), ids.end()};
  }
};

TEST_F(PaymentAttemptTest, ANewDraftIsPendingWithAFreshId) {
  TPaymentAttemptDraft a = TPaymentService::NewAttemptDraft("order-1", "t-1", "card", 4500);
  TPaymentAttemptDraft b = TPaymentService::NewAttemptDraft("order-1", "t-1", "card", 4500);
  // Two drafts with identical arguments must still get different ids, since saving under an id
  // already in use replaces that row.
  EXPECT_EQ(a.PaymentAttemptId.size(), 36u);
  EXPECT_NE(a.PaymentAttemptId, b.PaymentAttemptId);
  EXPECT_EQ(a.OrderId, "order-1");
  EXPECT_EQ(a.TerminalId, "t-1");
  EXPECT_EQ(a.PaymentMethod, "card");
  EXPECT_EQ(a.Amount, 4500);
  EXPECT_EQ(a.ApprovalStatus + "/" + a.FinalizationStatus + "/" + a.RecoveryStatus, "pending/pending/none");
}

// An approved attempt needs recovery until it is finalized, an unknown one whatever its
// finalization, and a pending one only while its finalization is pending too. The recovery state
// operator_resolved ends the need in each case. So approved/failed/none is listed, while
// pending/failed/none is not.
TEST_F(PaymentAttemptTest, TheRecoveryRuleOverATableOfStates) {
  const struct {
    const char* approval;
    const char* finalization;
    const char* recovery;
    bool needs;
  } table[] = {
      {"pending", "pending", "none", true},  // written, never answered
      {"pending", "pending", "operator_resolved", false},
      {"pending", "failed", "none", false},
      {"approved", "pending", "none", true},
      {"approved", "pending", "required", true},
      {"approved", "pending", "cancel_requested", true},
      {"approved", "failed", "none", true},
      {"approved", "finalized", "none", false},
      {"approved", "finalized", "operator_resolved", false},
      {"approved", "pending", "operator_resolved", false},
      {"unknown", "pending", "manual_review", true},
      {"unknown", "failed", "none", true},
      {"unknown", "pending", "operator_resolved", false},
      {"declined", "failed", "none", false},
      {"declined", "pending", "none", false},
      {"cancelled", "failed", "none", false},
      {"cancelled", "finalized", "recovered", false},
      {"APPROVED", "pending", "none", false},  // stored texts are compared exactly
  };
  std::set<std::string> expected;
  int n = 0;
  // The rule exists twice, once as NeedsRecovery and once in the stored lists. Each row is
  // therefore both asked directly and saved, and the list is compared after the loop. A change to
  // one side has to be made to the other.
  for (const auto& row : table) {
    std::string id = "a" + std::to_string(n++);
    EXPECT_EQ(R::NeedsRecovery(row.approval, row.finalization, row.recovery), row.needs)
        << row.approval << "/" << row.finalization << "/" << row.recovery;
    R::SaveAttempt(Draft(id, row.approval, row.finalization, row.recovery));
    if (row.needs) expected.insert(id);
  }
  EXPECT_EQ(RecoveryIds(), expected) << "the stored lists follow the same rule";

  // And every combination of the documented states agrees between the two.
  Exec("DELETE FROM payment_attempts");
  expected.clear();
  const char* approvals[] = {"pending", "approved", "declined", "unknown", "cancelled"};
  const char* finalizations[] = {"pending", "finalized", "failed"};
  const char* recoveries[] = {"none",     "manual_review", "required", "cancel_requested", "operator_resolved",
                              "recovered"};
  // Five approval, three finalization and six recovery states give 90 rows. NeedsRecovery itself
  // supplies the expected set here, so this part proves agreement between the two, while the table
  // above proves the rule.
  for (const char* a : approvals)
    for (const char* f : finalizations)
      for (const char* r : recoveries) {
        // The id spells out its states, so a failed comparison of the sets names the combination
        // at fault.
        std::string id = std::string(a) + "/" + f + "/" + r;
        R::SaveAttempt(Draft(id, a, f, r));
        if (R::NeedsRecovery(a, f, r)) expected.insert(id);
      }
  EXPECT_EQ(RecoveryIds(), expected);
  // The detailed list is compared by size, which would also show a row returned twice.
  EXPECT_EQ(R::ListRecoveryAttempts().size(), expected.size());
}

TEST_F(PaymentAttemptTest, SaveWritesTheWholeRowAndReplacesAnEarlierOne) {
  TPaymentAttemptDraft d = Draft("att-1");
  // A terminal id of spaces alone is stored as NULL, not as a blank text.
  d.TerminalId = "  ";
  R::SaveAttempt(d);
  EXPECT_EQ(Value("SELECT order_id || '|' || payment_method || '|' || amount || '|' || sync_status || '|' || "
                  "created_at || '|' || updated_at FROM payment_attempts"),
            "order-1|card|10000|local_only|2025-06-02T12:00:00|2025-06-02T12:00:00");
  EXPECT_EQ(Col("att-1", "terminal_id"), "<null>");
  EXPECT_EQ(Col("att-1", "server_id"), "<null>");
  EXPECT_EQ(States("att-1"), "pending/pending/none");

  // Fills the approval columns first, so that the second save has something to wipe.
  R::UpdateAttemptStatus("att-1", "approved", "pending", "none", "A123", "00", "ok", "TX9");
  clock_.AdvanceMs(5000);
  // Saving is no way to change an attempt's state: it drops the approval number and the approval
  // time and even restarts created_at, here at 12:00:05. UpdateAttemptStatus is the call that
  // keeps them.
  R::SaveAttempt(Draft("att-1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1);
  EXPECT_EQ(Col("att-1", "approval_no"), "<null>") << "the whole row is replaced";
  EXPECT_EQ(Col("att-1", "approved_at"), "<null>");
  EXPECT_EQ(Col("att-1", "created_at"), "2025-06-02T12:00:05");
}

// The four texts are overwritten only by arguments that are not blank, whereas the three states
// are written each time. A caller who knows just the new state can pass empty texts without losing
// the approval number needed for a later void.
TEST_F(PaymentAttemptTest, StatusUpdatesKeepBlankTextsAndStampTheirTimes) {
  R::SaveAttempt(Draft("att-1"));
  R::UpdateAttemptStatus("att-1", "approved", "pending", "none", "A-77", "0000", "Approved", "TX-1");
  EXPECT_EQ(Col("att-1", "approved_at"), "2025-06-02T12:00:00");
  EXPECT_EQ(Col("att-1", "finalized_at"), "<null>");

  // 90000 ms is a minute and a half, which turns 12:00:00 into 12:01:30 and tells new stamps from
  // old ones.
  clock_.AdvanceMs(90000);
  R::UpdateAttemptStatus("att-1", "approved", "finalized", "none", " ", "", "\t", "");
  EXPECT_EQ(States("att-1"), "approved/finalized/none");
  EXPECT_EQ(Col("att-1", "approval_no"), "A-77") << "an empty argument keeps the stored text";
  EXPECT_EQ(Col("att-1", "response_code"), "0000");
  EXPECT_EQ(Col("att-1", "response_message"), "Approved");
  EXPECT_EQ(Col("att-1", "van_transaction_no"), "TX-1");
  EXPECT_EQ(Col("att-1", "approved_at"), "2025-06-02T12:01:30") << "stamped again, though approved before";
  EXPECT_EQ(Col("att-1", "finalized_at"), "2025-06-02T12:01:30");
  EXPECT_EQ(Col("att-1", "recovery_checked_at"), "2025-06-02T12:01:30");
  EXPECT_EQ(Col("att-1", "updated_at"), "2025-06-02T12:01:30");

  // One more second passes, so an approved_at stamped again by mistake would read 12:01:31.
  clock_.AdvanceMs(1000);
  R::UpdateAttemptStatus("att-1", "cancelled", "finalized", "recovered", "", "00", "Void done", "");
  EXPECT_EQ(Col("att-1", "approved_at"), "2025-06-02T12:01:30") << "only an approval stamps approved_at";
  EXPECT_EQ(Col("att-1", "response_message"), "Void done");

  // An unknown id is passed over: no exception and, as the count shows, no new row.
  EXPECT_NO_THROW(R::UpdateAttemptStatus("missing", "approved", "pending", "none", "", "", "", ""));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1);
}

// A crash after the terminal has answered must not lose the answer, so outside a caller's write
// each update has to be committed when it returns.
TEST_F(PaymentAttemptTest, EveryStateChangeIsStoredBeforeTheCallReturns) {
  R::SaveAttempt(Draft("att-1"));
  R::UpdateAttemptStatus("att-1", "unknown", "pending", "manual_review", "", "TIMEOUT", "No answer", "");
  // Another process sees it at once, and a reset of the connection loses nothing.
  const std::string cli = TLocalSchemaManager::FindSqliteCli();
  // The sqlite3 shell reads the file through a connection of its own and so sees committed data
  // only. Without the program this part is skipped, and the reset below still checks that nothing
  // was pending.
  if (!cli.empty()) {
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT approval_status || '/' || response_code FROM payment_attempts;"),
              "unknown/TIMEOUT\n");
  }
  dmDatabase->ResetToIdle();
  EXPECT_EQ(States("att-1"), "unknown/pending/manual_review");

  // Inside a caller's write the change joins it and goes with its rollback.
  bool started = DbBeginWrite();
  ASSERT_TRUE(started);
  R::UpdateAttemptStatus("att-1", "approved", "pending", "none", "A1", "00", "ok", "");
  // Had the update committed by itself, the rollback below could no longer take back the approval.
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the caller's write is still open";
  DbRollbackIfStarted(started);
  EXPECT_EQ(States("att-1"), "unknown/pending/manual_review");
}

TEST_F(PaymentAttemptTest, FinalizingNeedsTheCheckoutWriteAndTheMatchingApprovedAttempts) {
  AddOrder("order-2", "A-002", "pending");
  // Three of these rows each miss a different condition for order-1: "cancel" has a cancellation
  // requested, "declined" was not approved, and "other-order" belongs to order-2.
  R::SaveAttempt(Draft("ok-1", "approved", "pending", "none"));
  R::SaveAttempt(Draft("ok-2", "approved", "pending", "none"));
  R::SaveAttempt(Draft("cancel", "approved", "pending", "cancel_requested"));
  R::SaveAttempt(Draft("declined", "declined", "failed", "none"));
  R::SaveAttempt(Draft("other-order", "approved", "pending", "none", "order-2"));

  EXPECT_NO_THROW(R::FinalizeApprovedAttempts("order-1", {})) << "nothing to do needs no write";
  // The ids are valid here, so the missing write is the one reason to refuse. Finalizing has to
  // succeed or fail together with the rest of the checkout.
  try {
    R::FinalizeApprovedAttempts("order-1", {"ok-1"});
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Checkout transaction is required to finalize approved attempts.");
  }
  EXPECT_EQ(States("ok-1"), "approved/pending/none");

  const struct {
    std::vector<std::string> ids;
    bool ok;
  } cases[] = {
      {{"ok-1", "cancel"}, false}, {{"ok-1", "declined"}, false}, {{"other-order"}, false},
      {{"missing"}, false},        {{"ok-1", "ok-2"}, true},
  };
  // The one good case stands last because it finalizes ok-1; placed earlier, it would break the
  // check that each refused case leaves ok-1 pending. The trace shows the last id, which is the
  // offending one in every refused case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ids.back());
    bool started = DbBeginWrite();
    try {
      R::FinalizeApprovedAttempts("order-1", c.ids);
      DbCommitIfStarted(started);
      EXPECT_TRUE(c.ok);
    } catch (const std::runtime_error& e) {
      // The rollback belongs to the caller: the repository throws, and whatever was already
      // written for ok-1 goes with the caller's write.
      DbRollbackIfStarted(started);
      EXPECT_FALSE(c.ok);
      EXPECT_STREQ(e.what(), "Approved payment attempt does not match the active checkout.");
    }
    // A refused checkout leaves even its first attempt unfinalised.
    if (!c.ok) {
      EXPECT_EQ(States("ok-1"), "approved/pending/none");
    }
  }
  EXPECT_EQ(States("ok-1"), "approved/finalized/none");
  EXPECT_EQ(States("ok-2"), "approved/finalized/none");
  EXPECT_EQ(Col("ok-2", "finalized_at"), "2025-06-02T12:00:00");
  EXPECT_EQ(States("cancel"), "approved/pending/cancel_requested");
}

TEST_F(PaymentAttemptTest, TheRecoveryListJoinsTheOrderAndMarksManualApprovals) {
  AddOrder("order-2", "A-002", "paid");
  R::SaveAttempt(Draft("older", "approved", "pending", "none"));
  // The update changes the state to required and stores a bypass text that differs from the usual
  // one in its padding and in its letter case.
  R::UpdateAttemptStatus("older", "approved", "pending", "required", "", "00", "  manual CARD payment bypass. ", "");
  // A second between the saves gives the rows different times, so the expected order, newest
  // first, is well defined. The third row is finalized and must not be listed.
  clock_.AdvanceMs(1000);
  R::SaveAttempt(Draft("newer", "unknown", "pending", "manual_review", "order-2"));
  clock_.AdvanceMs(1000);
  R::SaveAttempt(Draft("done", "approved", "finalized", "none"));

  auto list = R::ListRecoveryAttempts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].PaymentAttemptId, "newer");
  EXPECT_EQ(list[0].DisplayOrderNo, "A-002");
  EXPECT_EQ(list[0].OrderPaymentStatus, "paid");
  EXPECT_FALSE(list[0].IsManualBypass);
  EXPECT_EQ(list[1].PaymentAttemptId, "older");
  EXPECT_EQ(list[1].OrderId, "order-1");
  EXPECT_EQ(list[1].Amount, 10000);
  EXPECT_EQ(list[1].PaymentMethod, "card");
  EXPECT_EQ(list[1].RecoveryStatus, "required");
  EXPECT_TRUE(list[1].IsManualBypass) << "the list compares trimmed and in any case";
  EXPECT_FALSE(R::IsManualBypassAttempt("older")) << "the single check compares the exact text";

  // The padding does no harm to the single check, so it was the different letter case that made
  // "older" fail it.
  R::UpdateAttemptStatus("done", "approved", "finalized", "none", "", "", " Manual card payment bypass. ", "");
  EXPECT_TRUE(R::IsManualBypassAttempt("done"));
  // The blank message keeps the stored bypass text, so the changed answer comes from the approval
  // status alone.
  R::UpdateAttemptStatus("done", "cancelled", "failed", "none", "", "", "", "");
  EXPECT_FALSE(R::IsManualBypassAttempt("done")) << "only approved attempts";
}

// MarkOperatorResolved is given the row as the operator saw it and acts only if the stored states
// still match. Otherwise it returns false and leaves the row as it is, so a checkout that
// finalizes in the meantime is not overwritten.
TEST_F(PaymentAttemptTest, MarkingResolvedLosesToAChangeMadeSinceTheListWasRead) {
  R::SaveAttempt(Draft("att-1", "approved", "pending", "required"));
  R::SaveAttempt(Draft("att-2", "unknown", "pending", "manual_review"));
  auto list = R::ListRecoveryAttempts();
  ASSERT_EQ(list.size(), 2u);
  // Both attempts were saved at the same fake time, so their order in the list is not relied on
  // and they are picked by id. The references point into list, which has to stay alive and
  // unchanged.
  const auto& first = list[0].PaymentAttemptId == "att-1" ? list[0] : list[1];
  const auto& second = list[0].PaymentAttemptId == "att-1" ? list[1] : list[0];

  R::UpdateAttemptStatus("att-1", "approved", "finalized", "none", "", "", "", "");
  EXPECT_FALSE(R::MarkOperatorResolved(first));
  EXPECT_EQ(States("att-1"), "approved/finalized/none");

  EXPECT_TRUE(R::MarkOperatorResolved(second));
  EXPECT_EQ(States("att-2"), "unknown/pending/operator_resolved");
  EXPECT_TRUE(R::ListRecoveryAttemptIds().empty());
  // The row in hand still says manual_review while the stored one is now operator_resolved, so a
  // repeated click counts as a stale one.
  EXPECT_FALSE(R::MarkOperatorResolved(second)) << "already resolved";
}

// An exact approval number is preferred; failing that, the oldest approved card attempt without a
// number is taken. An approved attempt that carries a different number is never voided in its
// place.
TEST_F(PaymentAttemptTest, TheAttemptARefundVoidsIsFoundByItsApprovalNumber) {
  struct TAttempt {
    const char* id;
    const char* order;
    const char* approval;
    const char* method;
    const char* approvalNo;
  };
  const TAttempt attempts[] = {
      {"o2-voided", "order-2", "cancelled", "card", "111"},  {"o3-numbered", "order-3", "approved", "card", "222"},
      {"o4-first", "order-4", "approved", "CARD", ""},       {"o4-second", "order-4", "approved", "card", ""},
      {"o5-cash", "order-5", "approved", "cash", ""},        {"o6-declined", "order-6", "declined", "card", "333"},
      {"o6-approved", "order-6", "approved", "card", "333"},
  };
  for (const char* o : {"order-2", "order-3", "order-4", "order-5", "order-6", "order-7"}) AddOrder(o, o, "paid");
  for (const TAttempt& a : attempts) {
    // The attempt is saved as pending and then updated, because the update is what stores the
    // approval number and, for approvals, the approval time.
    R::SaveAttempt(Draft(a.id, "pending", "pending", "none", a.order, a.method));
    R::UpdateAttemptStatus(a.id, a.approval, "finalized", "none", a.approvalNo, "00", "ok", "");
    // The step of a second makes "oldest" clear for order-4, whose two attempts are otherwise
    // alike. The first one's method, "CARD", also shows that the method is matched in any letter
    // case.
    clock_.AdvanceMs(1000);
  }
  const struct {
    const char* order;
    const char* approvalNo;
    // 0 means found, 1 that the attempt with this number is already cancelled, 2 that the order
    // has no card attempt to void, and 3 that it has an approved one whose number differs. Thus
    // 999 gives 3 for order-3, while 555 gives 0 for order-4, whose attempts have no numbers.
    int status;
    const char* id;
  } cases[] = {
      {"order-2", "111", 1, ""},               // already voided
      {"order-3", "999", 3, ""},               // approved card attempt, but not this one
      {"order-3", " 222 ", 0, "o3-numbered"},  // trimmed number
      {"order-4", "", 0, "o4-first"},          // the oldest without a number
      {"order-4", "555", 0, "o4-first"},       // an unknown number falls back to it
      {"order-5", "", 2, ""},                  // no card attempt
      {"order-6", "333", 0, "o6-approved"},    // approved first among equal numbers
      {"order-7", "", 2, ""},                  // no attempts at all
      {"", "111", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + c.approvalNo);
    TRefundAttemptRef ref = R::FindApprovedCardAttempt(c.order, c.approvalNo);
    EXPECT_EQ(ref.Status, c.status);
    EXPECT_EQ(ref.PaymentAttemptId, c.id);
    // The approval time is filled in exactly when an attempt was found, so a caller can rely on it
    // with status 0 and must not use it otherwise.
    EXPECT_EQ(ref.ApprovedAt.empty(), c.status != 0);
  }
  EXPECT_TRUE(R::HasApprovedCardAttempt("order-4"));
  // The approved attempt of order-5 was paid in cash, which leaves no card approval to void; a
  // blank order id matches nothing.
  EXPECT_FALSE(R::HasApprovedCardAttempt("order-5"));
  EXPECT_FALSE(R::HasApprovedCardAttempt(" "));
}

}  // namespace
}  // namespace varnel::test
