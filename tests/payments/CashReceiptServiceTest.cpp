// Cash receipts through a scripted terminal: the row on disk before the
// terminal is asked, the answers it stores, the refusals, manual settlement,
// the start-up note and the masking of identifiers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PaymentsTestSupport.h"
#include "i18n/AppLanguage.h"
#include "payments/CashReceiptRepository.h"
#include "payments/CashReceiptService.h"

namespace varnel::test {
namespace {

using S = TVanResultStatus;
using P = TCashReceiptPurpose;
using R = TCashReceiptRepository;
using Svc = TCashReceiptService;

// Builds a terminal answer for the operation that was asked. The transaction number is derived
// from the approval number: "AP-1001" gives "T-AP-1001", and an empty one stays empty, so tests
// can tell the two fields apart.
TVanApprovalResponse Answer(const TVanApprovalRequest& request, S status, const std::string& message,
                            const std::string& approvalNo = "", const std::string& code = "") {
  TVanApprovalResponse r = VanResponseFromResult(MakeVanResult(status, message), request.Operation);
  r.ApprovalNo = approvalNo;
  r.VanTransactionNo = approvalNo.empty() ? "" : "T-" + approvalNo;
  r.ResponseCode = code;
  return r;
}

// Gives every test a configured terminal that approves until told otherwise. Tests change its
// answer with Reply or by replacing Body, call the service, then read the stored row back through
// SQL.
class CashReceiptTest : public PaymentsDbTest {
 protected:
  // The order matters: Reply writes through terminal_, which is filled by Script on the line
  // before it.
  void SetUp() override {
    PaymentsDbTest::SetUp();
    Configure("mx_clip_pinpad", "PINPAD-1", "clip-key-0001", "");
    terminal_ = Script("mx_clip_pinpad");
    Reply(S::vrsSuccess, "OK", "AP-1001", "00");
  }
  // The scripted terminal records what it was asked and answers this.
  void Reply(S status, const std::string& message, const std::string& approvalNo = "", const std::string& code = "") {
    // The arguments are captured by value because the terminal is asked long after Reply has
    // returned. Setting Body again changes later answers, while asked_ keeps growing across them.
    terminal_->Body = [=, this](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
      asked_.push_back(r);
      return Answer(r, status, message, approvalNo, code);
    };
  }
  // The columns text is pasted in as an SQL expression, so callers can join several columns with
  // || and compare one string. A NULL among them would make the whole result NULL.
  std::string Row(const std::string& id, const std::string& columns) {
    return Value("SELECT " + columns + " FROM cash_receipts WHERE cash_receipt_id = '" + id + "'");
  }
  // Finds the newest issue of the order. The rowid breaks ties, because issues made without moving
  // the fake clock share the same created_at.
  std::string IssueId(const std::string& orderId) {
    return Value("SELECT cash_receipt_id FROM cash_receipts WHERE kind = 'ISSUE' AND order_id = '" + orderId +
                 "' ORDER BY created_at DESC, rowid DESC LIMIT 1");
  }
  // Looks across all orders, so it has to be read before another cancel is started.
  std::string LastCancelId() {
    return Value("SELECT cash_receipt_id FROM cash_receipts WHERE kind = 'CANCEL' ORDER BY rowid DESC LIMIT 1");
  }
  // The defaults stand for an ordinary issue: 11000 in total with 1000 tax, and a customer number
  // written with dashes.
  bool Issue(const std::string& orderId, std::string& message, P purpose = P::IncomeDeduction,
             const std::string& identity = "010-1234-5678") {
    return Svc::IssueReceipt(orderId, purpose, 11000, 1000, identity, message);
  }

  TThreadAppLangScope english_{TAppLang::English};
  std::shared_ptr<TScriptedProvider> terminal_;
  // Requests in the order the terminal received them. A test that installs its own Body has to
  // append here itself, or the request is not kept.
  std::vector<TVanApprovalRequest> asked_;
};

TEST_F(CashReceiptTest, TheIssueIsOnDiskInProgressWhenTheTerminalIsAskedAndApprovedAfter) {
  std::string onDisk;
  // Runs inside the Issue call below, before the terminal's answer exists. What it reads is
  // therefore the state that would survive if the program stopped during the request.
  terminal_->Body = [&](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    asked_.push_back(r);
    // Another connection sees the committed row.
    onDisk = SqliteShell(DbPath(),
                         "SELECT status || '|' || kind || '|' || purpose || '|' || identity_masked || '|' || "
                         "amount || '|' || tax_amount || '|' || van_provider FROM cash_receipts");
    return Answer(r, S::vrsSuccess, "Approved", "CR12345678", "0000");
  };
  std::string message;
  // The blanks around the number are deliberate: the request must carry it trimmed. The masked
  // form keeps three characters in front and four at the end, so eleven digits leave four stars.
  ASSERT_TRUE(Issue("order-1", message, P::IncomeDeduction, " 01012345678 "));
  // The line break at the end comes from the shell's output, not from the row.
  EXPECT_EQ(onDisk, "IN_PROGRESS|ISSUE|INCOME|010****5678|11000|1000|mx_clip_pinpad\n");
  EXPECT_EQ(message, "Cash receipt issued. (Approval: CR12345678)");

  const std::string id = IssueId("order-1");
  ASSERT_EQ(asked_.size(), 1u);
  const TVanApprovalRequest& r = asked_[0];
  EXPECT_EQ(r.Operation, TVanOperation::voCashReceiptApprove);
  EXPECT_EQ(r.Amount, 11000);
  EXPECT_EQ(r.TaxAmount, 1000);
  EXPECT_EQ(r.CustomerIdentity, "01012345678") << "the terminal gets the identifier unmasked";
  EXPECT_EQ(r.CashReceiptPurpose, 0);
  // The row's id doubles as the attempt id, which ties the terminal's request to its record.
  EXPECT_EQ(r.AttemptId, id);
  EXPECT_EQ(r.OrderId, "order-1");
  EXPECT_EQ(r.OriginalApprovalNo, "");
  // The two empty fields at the end are cancelled_at and original_cash_receipt_id. They have to be
  // stored as empty text, since a NULL would wipe out the whole concatenation.
  EXPECT_EQ(Row(id,
                "status || '|' || approval_no || '|' || approval_date || '|' || van_transaction_no || '|' || "
                "result_code || '|' || result_message || '|' || created_at || '|' || ended_at || '|' || "
                "cancelled_at || '|' || original_cash_receipt_id"),
            "APPROVED|CR12345678|20250602|T-CR12345678|0000|Approved|2025-06-02T12:00:00|2025-06-02T12:00:00||");
  EXPECT_EQ(R::CountPending(), 0);
  EXPECT_EQ(ReadLog().find("01012345678"), std::string::npos) << "the customer's number never reaches the log";
  EXPECT_NE(ReadLog().find("identity=010****5678"), std::string::npos);
}

TEST_F(CashReceiptTest, EachTerminalAnswerLeavesItsStatusOnTheRow) {
  // An outcome that is certain ends as APPROVED or FAILED. A missing or unusable answer becomes
  // CHECK_REQUIRED, because the terminal may have issued the receipt all the same. An empty
  // response message is replaced by a general failure text.
  const struct {
    S status;
    const char* responseMessage;
    const char* row;
    const char* message;
    bool ok;
    const char* approvalNo = "AP-1";  // an approval without its number names none
  } cases[] = {
      {S::vrsSuccess, "OK", "APPROVED", "Cash receipt issued. (Approval: AP-1)", true},
      {S::vrsSuccess, "OK", "APPROVED", "Cash receipt issued.", true, ""},
      {S::vrsDeclined, "Card company refused", "FAILED", "Card company refused", false},
      {S::vrsNoResponse, "Terminal did not answer", "CHECK_REQUIRED", "Terminal did not answer", false},
      {S::vrsBadResponse, "", "CHECK_REQUIRED", "Cash receipt issue failed.", false},
      {S::vrsUnavailable, "Agent not running", "FAILED", "Agent not running", false},
      {S::vrsNotSupported, "", "FAILED", "Cash receipt issue failed.", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own order, because a row left in CHECK_REQUIRED blocks a further issue
    // for the same order.
    const std::string order = "order-" + std::to_string(++n);
    SCOPED_TRACE(order);
    terminal_->Body = [&](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
      TVanApprovalResponse a = Answer(r, c.status, c.responseMessage, c.approvalNo, "77");
      // Set again after Answer so that the empty messages of the table reach the service empty,
      // whatever the helpers put there.
      a.ResponseMessage = c.responseMessage;
      return a;
    };
    std::string message;
    EXPECT_EQ(Issue(order, message), c.ok);
    EXPECT_EQ(message, c.message);
    const std::string id = IssueId(order);
    EXPECT_EQ(Row(id, "status"), c.row);
    const std::string no = c.approvalNo;
    EXPECT_EQ(Row(id, "result_code || '|' || approval_no || '|' || van_transaction_no"),
              "77|" + no + "|" + (no.empty() ? "" : "T-" + no));
    EXPECT_EQ(Row(id, "approval_date"), c.ok ? "20250602" : "") << "only an approval is dated";
  }
  // The two are the no-response and bad-response rows; failed and approved ones are not pending.
  EXPECT_EQ(R::CountPending(), 2);

  // A terminal path that raises: stored as an exception, reported as its text.
  terminal_->Body = [](const TVanApprovalRequest&, const TVanTerminalConfig&) -> TVanApprovalResponse {
    throw std::runtime_error("agent crashed");
  };
  std::string message;
  EXPECT_FALSE(Issue("order-x", message));
  EXPECT_EQ(message, "agent crashed");
  EXPECT_EQ(Row(IssueId("order-x"), "status || '|' || result_code || '|' || result_message"),
            "FAILED|EXCEPTION|agent crashed");

  // Another terminal operation holds the gate.
  ASSERT_TRUE(TVanPaymentGate::TryEnter());
  EXPECT_FALSE(Issue("order-busy", message));
  TVanPaymentGate::Leave();
  EXPECT_EQ(message, "Another VAN operation is already in progress.");
  EXPECT_EQ(Row(IssueId("order-busy"), "status"), "FAILED");
}

// Manual mode, chosen or the fallback of a provider this build does not
// drive: nothing goes to a terminal, so the issue and the cancel are only
// recorded and the texts send staff to their own terminal.
TEST_F(CashReceiptTest, InManualModeTheReceiptIsOnlyRecordedAndTheTextsSaySo) {
  // The second provider falls back to manual mode, and its rows name "manual" as the provider
  // rather than the configured code.
  for (const char* provider : {"manual", "kis_vc"}) {
    SCOPED_TRACE(provider);
    Configure(provider);
    const std::string order = std::string("order-") + provider;
    std::string message;
    ASSERT_TRUE(Issue(order, message));
    EXPECT_EQ(message,
              "The cash receipt is recorded here only. In manual mode no request went to a terminal: issue it on the "
              "card terminal itself.");
    EXPECT_EQ(message.find("Approval"), std::string::npos);
    EXPECT_EQ(Row(IssueId(order), "status || '|' || van_provider || '|' || approval_no"), "APPROVED|manual|");

    // Starts as the opposite of the expected value, as does the flag in the linked case further
    // down, so the service has to write it both times.
    bool manual = false;
    ASSERT_TRUE(Svc::CancelReceipt(order, message, manual));
    EXPECT_TRUE(manual);
    EXPECT_EQ(message,
              "The cash receipt cancel is recorded here only. In manual mode no request went to a terminal: cancel "
              "it on the card terminal itself.");
    EXPECT_EQ(Row(LastCancelId(), "status || '|' || van_provider"), "APPROVED|manual");
  }
  EXPECT_TRUE(asked_.empty()) << "the scripted terminal was never asked";

  // A linked terminal's cancel is its own.
  Configure("mx_clip_pinpad", "PINPAD-1", "clip-key-0001", "");
  std::string message;
  ASSERT_TRUE(Issue("order-linked", message));
  bool manual = true;
  ASSERT_TRUE(Svc::CancelReceipt("order-linked", message, manual));
  EXPECT_FALSE(manual);
  EXPECT_EQ(message, "Cash receipt cancelled.");
}

TEST_F(CashReceiptTest, ASelfIssueAlwaysSendsTheStoreNumber) {
  std::string message;
  // The number passed in is ignored for this purpose: the request carries 0100001234 instead, and
  // the row masks that number as 010***1234.
  ASSERT_TRUE(Issue("order-self", message, P::SelfIssue, "01099998888"));
  EXPECT_EQ(asked_[0].CustomerIdentity, "0100001234");
  EXPECT_EQ(asked_[0].CashReceiptPurpose, 2);
  EXPECT_EQ(Row(IssueId("order-self"), "purpose || '|' || identity_masked"), "SELF|010***1234");

  // Dashes count as characters when masking: twelve in all, so three are kept in front, four at
  // the end, and five become stars.
  ASSERT_TRUE(Issue("order-biz", message, P::ExpenseProof, "123-45-67890"));
  EXPECT_EQ(asked_[1].CashReceiptPurpose, 1);
  EXPECT_EQ(Row(IssueId("order-biz"), "purpose || '|' || identity_masked"), "EXPENSE|123*****7890");

  // Values outside the enum fall back to the income deduction, as text and as code.
  EXPECT_EQ(Svc::PurposeText(static_cast<P>(7)), "INCOME");
  EXPECT_EQ(Svc::PurposeCode(static_cast<P>(-1)), 0);
}

TEST_F(CashReceiptTest, TheServiceRefusesWhatWouldIssueTwiceOrCancelBlindly) {
  std::string message;
  EXPECT_FALSE(Issue(" ", message));
  EXPECT_EQ(message, "Invalid order or amount.");
  EXPECT_FALSE(Svc::IssueReceipt("order-1", P::IncomeDeduction, 0, 0, "01012345678", message));
  EXPECT_EQ(message, "Invalid order or amount.");
  EXPECT_FALSE(Svc::CancelReceipt("order-1", message));
  EXPECT_EQ(message, "No live cash receipt to cancel.");
  // The refusals above happen before anything is inserted, so they leave no trace in the table.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts"), 0);

  // Unresolved: no second issue, no cancel.
  Reply(S::vrsNoResponse, "No answer");
  EXPECT_FALSE(Issue("order-1", message));
  EXPECT_FALSE(Issue("order-1", message));
  EXPECT_EQ(message, "A cash receipt already exists or needs review for this order.");
  EXPECT_FALSE(Svc::CancelReceipt("order-1", message));
  EXPECT_EQ(message, "Issue outcome is unknown. Resolve the issue first.");
  EXPECT_EQ(asked_.size(), 1u) << "the terminal was asked once";

  // Approved: no second issue either.
  Reply(S::vrsSuccess, "OK", "AP-2");
  EXPECT_TRUE(Issue("order-2", message));
  EXPECT_FALSE(Issue("order-2", message));
  EXPECT_EQ(message, "A cash receipt already exists or needs review for this order.");

  // After a failed issue a new one may start.
  Reply(S::vrsDeclined, "Refused");
  EXPECT_FALSE(Issue("order-3", message));
  Reply(S::vrsSuccess, "OK", "AP-3");
  EXPECT_TRUE(Issue("order-3", message));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts WHERE order_id = 'order-3'"), 2);

  {
    // A nested scope switches the language for this block, showing that the text is chosen at the
    // time of the call.
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_FALSE(Issue("", message));
    EXPECT_EQ(message, "발급 대상 주문 또는 금액이 올바르지 않습니다.");
  }
}

TEST_F(CashReceiptTest, ACancelSendsTheIssuesApprovalAndEndsTheIssue) {
  std::string message;
  Reply(S::vrsSuccess, "OK", "AP-77", "00");
  ASSERT_TRUE(Issue("order-1", message));
  const std::string issue = IssueId("order-1");

  Reply(S::vrsSuccess, "Cancelled", "CX-1", "00");
  // One minute passes between issue and cancel, so the cancelled_at checked at the end, 12:01:00,
  // cannot be mistaken for the issue's own time.
  clock_.AdvanceMs(60000);
  ASSERT_TRUE(Svc::CancelReceipt("order-1", message));
  EXPECT_EQ(message, "Cash receipt cancelled.");
  const std::string cancel = LastCancelId();
  ASSERT_EQ(asked_.size(), 2u);
  const TVanApprovalRequest& r = asked_[1];
  EXPECT_EQ(r.Operation, TVanOperation::voCashReceiptVoid);
  EXPECT_EQ(r.Amount, 11000);
  EXPECT_EQ(r.TaxAmount, 1000);
  // The approval number, its date and the transaction number all come from the issue's row, since
  // CancelReceipt is given nothing but the order.
  EXPECT_EQ(r.OriginalApprovalNo, "AP-77");
  EXPECT_EQ(r.OriginalApprovalDate, "20250602");
  EXPECT_EQ(r.OriginalTransactionNo, "T-AP-77");
  EXPECT_EQ(r.AttemptId, cancel);
  EXPECT_EQ(r.OrderId, "order-1");
  EXPECT_EQ(r.CustomerIdentity, "") << "a cancel sends no identifier";
  EXPECT_EQ(r.CashReceiptPurpose, 0);
  // The cancel is a row of its own that points back to the issue. Purpose, amount and masked
  // number are taken over from it, as the caller supplies none of them.
  EXPECT_EQ(Row(cancel,
                "kind || '|' || status || '|' || purpose || '|' || identity_masked || '|' || amount || '|' || "
                "original_cash_receipt_id || '|' || approval_no"),
            "CANCEL|APPROVED|INCOME|010******5678|11000|" + issue + "|CX-1");
  EXPECT_EQ(Row(issue, "cancelled_at"), "2025-06-02T12:01:00");

  // No longer live: nothing to cancel, a new issue may start.
  EXPECT_FALSE(Svc::CancelReceipt("order-1", message));
  EXPECT_EQ(message, "No live cash receipt to cancel.");
  Reply(S::vrsSuccess, "OK", "AP-78");
  EXPECT_TRUE(Issue("order-1", message));
}

TEST_F(CashReceiptTest, ALostCancelAwaitsResolutionAndItsResolutionDecidesTheIssue) {
  std::string message;
  // Both passes lose the cancel's answer in the same way and differ only in what staff decide.
  // Separate orders keep the second pass free of the first one's rows.
  for (bool approved : {true, false}) {
    SCOPED_TRACE(approved ? "resolved as approved" : "resolved as not approved");
    const std::string order = approved ? "order-a" : "order-b";
    Reply(S::vrsSuccess, "OK", "AP-5");
    ASSERT_TRUE(Issue(order, message));
    const std::string issue = IssueId(order);

    // The answer counts as lost although it carries a number. CX-5 is stored with the row all the
    // same, and a resolution without a number relies on that.
    Reply(S::vrsNoResponse, "Terminal did not answer", "CX-5");
    EXPECT_FALSE(Svc::CancelReceipt(order, message));
    EXPECT_EQ(message, "Terminal did not answer");
    const std::string cancel = LastCancelId();
    EXPECT_EQ(Row(cancel, "status"), "CHECK_REQUIRED");
    EXPECT_EQ(Row(issue, "cancelled_at"), "") << "the issue stays live";
    // A second cancel is refused while the first is open, because the first may have gone through
    // at the terminal.
    EXPECT_FALSE(Svc::CancelReceipt(order, message));
    EXPECT_EQ(message, "A cancel attempt is already pending review.");

    // The decision on the cancel row carries over to the issue: approved stamps the issue's
    // cancelled_at, not approved leaves it live and open to a new cancel.
    EXPECT_TRUE(Svc::ResolveManually(cancel, approved, "", ""));
    EXPECT_FALSE(Svc::ResolveManually(cancel, approved, "", "")) << "settled once";
    if (approved) {
      EXPECT_EQ(Row(cancel, "status || '|' || resolution || '|' || approval_no || '|' || resolved_at"),
                "RESOLVED|APPROVED_MANUAL|CX-5|2025-06-02T12:00:00")
          << "an empty approval number keeps the reported one";
      EXPECT_EQ(Row(issue, "cancelled_at"), "2025-06-02T12:00:00");
      EXPECT_FALSE(Svc::CancelReceipt(order, message));
      EXPECT_EQ(message, "No live cash receipt to cancel.");
    } else {
      EXPECT_EQ(Row(cancel, "status || '|' || resolution"), "FAILED|NOT_APPROVED_MANUAL");
      EXPECT_EQ(Row(issue, "cancelled_at"), "");
      Reply(S::vrsSuccess, "Cancelled", "CX-6");
      EXPECT_TRUE(Svc::CancelReceipt(order, message)) << "the live issue can be cancelled again";
    }
  }
}

TEST_F(CashReceiptTest, AnUnresolvedIssueIsSettledByHandAndFinalRowsStayAsTheyAre) {
  std::string message;
  Reply(S::vrsBadResponse, "Garbled answer", "AP-9");
  EXPECT_FALSE(Issue("order-1", message));
  const std::string issue = IssueId("order-1");
  // A number and date given by hand replace the reported ones: AP-10 takes the place of AP-9.
  // Blank arguments would keep what the terminal sent.
  EXPECT_TRUE(Svc::ResolveManually(issue, true, "AP-10", "20250601"));
  EXPECT_EQ(Row(issue, "status || '|' || resolution || '|' || approval_no || '|' || approval_date"),
            "RESOLVED|APPROVED_MANUAL|AP-10|20250601");
  EXPECT_FALSE(Issue("order-1", message)) << "a resolved issue is live";

  Reply(S::vrsSuccess, "OK", "AP-11");
  ASSERT_TRUE(Issue("order-2", message));
  const std::string approved = IssueId("order-2");
  // Only unresolved rows can be settled by hand. An approved row refuses and keeps its empty
  // resolution, and an unknown id returns false as well.
  EXPECT_FALSE(Svc::ResolveManually(approved, false, "", ""));
  EXPECT_EQ(Row(approved, "status || '|' || resolution"), "APPROVED|");
  EXPECT_FALSE(Svc::ResolveManually("no-such-row", true, "X", "Y"));

  // A late answer for a row no longer in progress is not stored.
  EXPECT_FALSE(R::UpdateResult(issue, "FAILED", "99", "late", "", "", ""));
  EXPECT_EQ(Row(issue, "status"), "RESOLVED");
}

TEST_F(CashReceiptTest, StartUpMarksInterruptedRequestsForCheckingAndReadersClearTheirRecord) {
  TCashReceiptRecord row;
  row.CashReceiptId = "cr-1";
  row.OrderId = "order-1";
  row.Kind = "ISSUE";
  row.Purpose = "INCOME";
  row.Status = "APPROVED";  // ignored: a new row is always in progress
  row.Amount = 5000;
  R::Insert(row);
  row.CashReceiptId = "cr-2";
  row.OrderId = "order-2";
  // The record is reused with a new id and order, so both rows begin in the same state and differ
  // only through the update that follows.
  R::Insert(row);
  ASSERT_TRUE(R::UpdateResult("cr-2", "APPROVED", "00", "OK", "A", "20250602", ""));
  EXPECT_EQ(R::CountPending(), 1);

  clock_.AdvanceMs(5000);
  // Touches only rows still in progress, so the approved cr-2 keeps its status. Cr-1 moves from
  // one pending status to another, which leaves the pending count at 1, and a second run finds
  // nothing to change.
  EXPECT_EQ(R::MarkInterruptedAsCheckRequired(R::kRestartMessage), 1);
  EXPECT_EQ(Row("cr-1", "status || '|' || result_message || '|' || ended_at"),
            "CHECK_REQUIRED|App restarted while a cash receipt request was in progress.|2025-06-02T12:00:05");
  EXPECT_EQ(Row("cr-2", "status"), "APPROVED");
  EXPECT_EQ(R::CountPending(), 1);
  EXPECT_EQ(R::MarkInterruptedAsCheckRequired(R::kRestartMessage), 0);

  TCashReceiptRecord read;
  ASSERT_TRUE(R::TryGetById("cr-1", read));
  EXPECT_EQ(read.Status, "CHECK_REQUIRED");
  EXPECT_EQ(read.Amount, 5000);
  ASSERT_TRUE(R::TryGetActiveIssueByOrder("order-1", read));
  EXPECT_EQ(read.CashReceiptId, "cr-1");
  // The same record is read into again on purpose. It still holds cr-1 with 5000, and a failed
  // lookup has to clear both, so a caller cannot go on with the previous receipt's data.
  EXPECT_FALSE(R::TryGetById("cr-404", read));
  EXPECT_EQ(read.CashReceiptId, "");
  EXPECT_EQ(read.Amount, 0);
  EXPECT_FALSE(R::TryGetPendingCancel("cr-1", read));
}

// Blanks at the ends are trimmed, then the length decides: up to four characters become all stars,
// five to seven keep two on each side, and eight or more keep three in front and four at the end.
// So "1234567" gives "12***67", while "12345678" gives "123*5678". Inner dashes count as
// characters, so "12-345-678" keeps "12-" and "-678".
TEST(CashReceiptMasking, IdentifiersAreMaskedByTheirLength) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"7", "*"},
      {"1234", "****"},
      {"12345", "12*45"},
      {"1234567", "12***67"},
      {"12345678", "123*5678"},
      {"01012345678", "010****5678"},
      {"12-345-678", "12-***-678"},
      {" 010-1234-5678 ", "010******5678"},
      {"0100001234", "010***1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(TCashReceiptRepository::MaskIdentity(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace varnel::test
