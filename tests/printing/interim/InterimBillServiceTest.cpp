// Interim bills of a table of 33,000 paid in parts: the bill as the sales
// screen and the hub load it, its JSON, the peer's prior payments, and
// remote requests step by step on the fake clock, printed on the TCP
// printer double and recorded in interim_bill_requests (read with sqlite3).
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/interim/InterimBillRequestRepository.h"
#include "printing/interim/InterimBillService.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/TablePartsTestSupport.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

using nlohmann::json;

// Runs each test against a real test database, a loopback printer and the fake clock, with the
// table order opened by the base class. The service and the printer manager keep process-wide
// state, so both are reset before and after each test; otherwise a record or handler of one test
// could answer in the next. Request drives the service, while Shell and RequestRow look at the
// database from outside and WaitForJobs looks at the paper.
class InterimBillTest : public TablePartsTest {
 protected:
  void SetUp() override {
    TablePartsTest::SetUp();
    TAppPrinterManager::ResetForTests();
    // The service settles leftover rows once per process, on its first request. The tests that
    // seed such rows need a service that has not served any request yet.
    TInterimBillService::ResetForTests();
    TInterimBillService::SetNoticeHandler(nullptr);
    UseTcpReceiptPrinter(printer_.Port());
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    OpenTable();
  }
  void TearDown() override {
    // Cleared first, because the handlers set by tests capture locals of the test body by
    // reference, and those locals are gone by the time TearDown runs.
    TInterimBillService::SetNoticeHandler(nullptr);
    TInterimBillService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TablePartsTest::TearDown();
  }
  // Sends one request on the test's own thread and returns the filled result. Only the arguments
  // the tests vary are parameters. The defaults describe a fresh, unforced request that names no
  // expected order, so Request("req-1") alone should print on an open table.
  TInterimBillResult Request(const std::string& requestId, bool force = false, int64_t ageMs = 0,
                             const std::string& expectedOrderId = "", const std::string& requester = "Bar POS") {
    TInterimBillResult r;
    TInterimBillService::ProcessRemoteRequest(requestId, "hub", tableOrderId, expectedOrderId, requester, 10000,
                                              ageMs, false, force, r);
    return r;
  }
  // Reads through the sqlite3 shell, a connection of its own, so it sees only what the service has
  // committed. The trim takes off the newline the shell puts after its output.
  std::string Shell(const std::string& sql) const { return TrimText(SqliteShell(DbPath(), sql)); }
  std::string RequestRow(const std::string& id) const {
    // Joins a request's row as status|code|revision|completed_at, and gives an empty string when
    // there is no row. The IFNULL matters: in SQL a NULL makes the whole concatenation NULL, so a
    // row still printing would otherwise look just like a missing one.
    return Shell("SELECT status || '|' || result_code || '|' || revision || '|' || IFNULL(completed_at, 'null') "
                 "FROM interim_bill_requests WHERE request_id = '" + id + "';");
  }
  // The printer's job count once it reached n (or after 5 s).
  size_t WaitForJobs(size_t n) {
    // Waits in real time, 500 rounds of 10 ms, because the printer double runs on its own and does
    // not follow the fake clock. It returns the actual count, so an extra job fails an equality
    // check as a missing one does. If n is already reached it returns at once, and a surplus job
    // that arrives late shows up in a later step.
    for (int i = 0; i < 500 && printer_.JobCount() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return printer_.JobCount();
  }
  std::string TableOrderOrderId() const {
    return Text("SELECT order_id FROM table_orders WHERE table_order_id = :id", {{"id", tableOrderId}});
  }

  // As a member it is already listening when SetUp asks for its port, and it outlives TearDown,
  // which resets the printer manager that may still know that port.
  TTcpPrinterDouble printer_;
};

// ---- remote requests, step by step ----

TEST_F(InterimBillTest, RemoteRequestsAnswerFromTheirRecordAndNeverPrintOneRevisionTwiceWithinTenSeconds) {
  const std::string orderId = TableOrderOrderId();
  std::string upper = orderId;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One request and the answer it must get. AdvanceMs is applied before the request and adds up
  // over the steps, and Jobs is the running total of papers, not the number printed by this step.
  struct TStep {
    const char* Name;
    int64_t AdvanceMs;
    const char* RequestId;
    bool Force;
    int64_t AgeMs;
    std::string ExpectedOrderId;
    const char* Code;
    int32_t AgoSec;
    size_t Jobs;  // printer jobs after the step
  };
  // Counted from the first print, req-2 comes at 5 s, and the forced req-3 at 5 s starts a new
  // wait. So req-4 at 14 s is told 9 s and req-5 at 15 s prints. The refusal at 14 s did not
  // restart the wait. req-7 and req-8 each come 10 s later, so the wait plays no part in their
  // answers.
  const TStep steps[] = {
      {"the first request prints", 0, "req-1", false, 0, "", "printed", 0, 1},
      {"its repeat answers from the record", 1000, "req-1", false, 0, "", "printed", 0, 1},
      {"the same revision 5 s after the print", 4000, "req-2", false, 0, "", "already_printed", 5, 1},
      {"with force it prints again", 0, "req-3", true, 0, "", "printed", 0, 2},
      {"9 s after that print it still waits", 9000, "req-4", false, 0, "", "already_printed", 9, 2},
      {"10 s after it prints without force", 1000, "req-5", false, 0, "", "printed", 0, 3},
      {"a request 12000 ms old expires", 0, "req-6", false, 12000, "", "expired", 0, 3},
      {"an expected order id in other letters is the bill's", 10000, "req-7", false, 0, upper, "printed", 0, 4},
      {"another expected order id is refused", 10000, "req-8", false, 0, "ord-other", "order_not_active", 0, 4},
      {"a blank request id is invalid", 0, "  ", false, 0, "", "invalid_request", 0, 4},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    clock_.AdvanceMs(s.AdvanceMs);
    const TInterimBillResult r = Request(s.RequestId, s.Force, s.AgeMs, s.ExpectedOrderId);
    EXPECT_EQ(r.Code, s.Code);
    EXPECT_EQ(r.Printed, std::string(s.Code) == "printed");
    // Zero for each answer other than already_printed, the replay of req-1 included: that one
    // comes a second after its print but returns the recorded result.
    EXPECT_EQ(r.PrintedAgoSec, s.AgoSec);
    EXPECT_EQ(r.TableOrderId, tableOrderId);
    EXPECT_EQ(WaitForJobs(s.Jobs), s.Jobs);
  }
  // Read after all the steps and still equal to the revision stored with req-1, so printing an
  // interim bill does not itself raise the table order's revision.
  const int64_t revision = Count("SELECT local_revision FROM table_orders WHERE table_order_id = :id",
                                 {{"id", tableOrderId}});
  EXPECT_TRUE(StartsWith(RequestRow("req-1"), "printed|printed|" + std::to_string(revision) + "|"));
  EXPECT_TRUE(StartsWith(RequestRow("req-2"), "failed|already_printed|" + std::to_string(revision) + "|"));
  EXPECT_TRUE(StartsWith(RequestRow("req-6"), "failed|expired|0|")) << "refused before the bill was loaded";
  EXPECT_TRUE(StartsWith(RequestRow("req-8"), "failed|order_not_active|"));
  // Ten steps leave eight rows: the repeat of req-1 reuses its row and the blank id gets none. The
  // audit below holds four, one each for req-1, req-3, req-5 and req-7.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM interim_bill_requests;"), "8") << "no row for the invalid request";
  // Every print is in the reprint audit as a bill of the table session.
  EXPECT_EQ(Shell("SELECT COUNT(*) || '|' || MIN(operator_comment) FROM order_reprints WHERE target_type = "
                  "'table_session' AND reprint_type = 'bill' AND print_result = 'success';"),
            "4|remote hub, requested by Bar POS");
}

TEST_F(InterimBillTest, AClosedOrAnUnknownTableOrderIsNotActive) {
  TInterimBillResult r;
  TInterimBillService::ProcessRemoteRequest("req-x", "hub", "no-such-order", "", "Bar POS", 10000, 0, false, false, r);
  EXPECT_EQ(r.Code, "order_not_active");
  // An unknown table order still gets a request row, with revision 0 because there was no bill to
  // take one from. A repeat of req-x can therefore be answered from the record.
  EXPECT_TRUE(StartsWith(RequestRow("req-x"), "failed|order_not_active|0|"));
  EXPECT_TRUE(TInterimBillService::ResolveTableId(lastTableOrderId));
  // Ids are trimmed before the lookup, and an id of blanks alone finds nothing.
  EXPECT_TRUE(TInterimBillService::ResolveTableId(" " + lastTableOrderId + " "));
  EXPECT_FALSE(TInterimBillService::ResolveTableId("no-such-order"));
  EXPECT_FALSE(TInterimBillService::ResolveTableId("  "));
  // Paid to the end, the table order is closed and has nothing left to bill.
  PayBalance(false);
  EXPECT_EQ(Status(), "closed");
  EXPECT_FALSE(TInterimBillService::IsTableOrderActive(lastTableOrderId));
  EXPECT_FALSE(TInterimBillService::ResolveTableId(lastTableOrderId));
  TInterimBillService::ProcessRemoteRequest("req-y", "hub", lastTableOrderId, "", "Bar POS", 10000, 0, false, false,
                                            r);
  EXPECT_EQ(r.Code, "order_not_active");
  // The closed order had a revision of its own, but the answer carries 0, just as for an order
  // that does not exist.
  EXPECT_EQ(r.Revision, 0);
  EXPECT_EQ(printer_.JobCount(), 0u);
}

TEST_F(InterimBillTest, WithoutAPrinterNothingPrintsAndTheNoticeHandlerHearsOfIt) {
  std::vector<std::string> notices;
  // The handler gets the whole result together with the requester. The text built here proves that
  // the table name is already filled in when the handler runs.
  TInterimBillService::SetNoticeHandler([&](const TInterimBillResult& result, const std::string& requester) {
    notices.push_back(result.Code + "/" + requester + "/" + result.TableName);
  });
  // Disabling the profiles is enough; the rows remain. An enabled profile is what counts as a
  // configured printer.
  Exec("UPDATE printer_profiles SET is_enabled = 0");
  EXPECT_FALSE(TInterimBillService::IsPrinterConfigured());
  const TInterimBillResult r = Request("req-1");
  EXPECT_EQ(r.Code, "printer_not_configured");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "printer_not_configured/Bar POS/" + r.TableName);
  EXPECT_FALSE(r.TableName.empty());
  EXPECT_TRUE(StartsWith(RequestRow("req-1"), "failed|printer_not_configured|"));
  // Refusals before the printer is looked at are not attempts.
  Request("req-2", false, 20000);
  // Still one notice. The printer is still disabled at this point, so if the age were checked
  // after the printer, this old request would have been announced as well.
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(InterimBillTest, APrinterThatFailsIsRecordedFailedAuditedAndAnnounced) {
  std::vector<std::string> notices;
  TInterimBillService::SetNoticeHandler([&](const TInterimBillResult& result, const std::string&) {
    notices.push_back(result.Code);
    // The exception must stay inside the service. The result, the request row and the audit row
    // checked below all have to be complete although the handler threw.
    throw std::runtime_error("handler broke");
  });
  printer_.Refuse();
  const TInterimBillResult r = Request("req-1", false, 0, "", "Web order");
  EXPECT_EQ(r.Code, "print_failed");
  EXPECT_FALSE(r.Printed);
  EXPECT_EQ(notices, std::vector<std::string>{"print_failed"});
  EXPECT_TRUE(StartsWith(RequestRow("req-1"), "failed|print_failed|"));
  // The query has no WHERE, so it also proves that the failed attempt left exactly one audit row.
  EXPECT_EQ(Shell("SELECT print_result || '|' || operator_comment || '|' || table_order_id FROM order_reprints;"),
            "failure|remote hub, requested by Web order|" + tableOrderId);
  // A failed print is no print: the same revision prints at once when the printer is back.
  TTcpPrinterDouble back;
  UseTcpReceiptPrinter(back.Port());
  // The clock has not moved since the failure, so the ten second wait would refuse this request if
  // a failed attempt counted as a print.
  EXPECT_EQ(Request("req-2").Code, "printed");
}

TEST_F(InterimBillTest, TheFirstRequestOfAProcessSettlesWhatAnEarlierRunLeftPrintingAndForgetsOldRows) {
  // A row still printing from an earlier process. Whether paper came out cannot be known any more,
  // so the first request must close it as outcome_unknown rather than as printed or failed to
  // print.
  Exec("INSERT INTO interim_bill_requests (request_id, source, table_order_id, revision, status, created_at) VALUES "
       "('killed', 'hub', :id, 3, 'printing', :now)",
       {{"id", tableOrderId}, {"now", TAppClock::NowIso()}});
  // The fake clock stands at 2025-06-02 12:00:00, so this row is eight days old and past the seven
  // days kept.
  Exec("INSERT INTO interim_bill_requests (request_id, source, table_order_id, status, result_code, created_at, "
       "completed_at) VALUES ('old', 'hub', :id, 'printed', 'printed', '2025-05-25T12:00:00', "
       "'2025-05-25T12:00:00')",
       {{"id", tableOrderId}});
  // Six days, 23:59:59 old, one second inside the seven days. Together with the row above it pins
  // the side of the limit on which rows are kept.
  Exec("INSERT INTO interim_bill_requests (request_id, source, table_order_id, status, result_code, created_at, "
       "completed_at) VALUES ('recent', 'hub', :id, 'failed', 'expired', '2025-05-26T12:00:01', "
       "'2025-05-26T12:00:01')",
       {{"id", tableOrderId}});
  EXPECT_EQ(Request("req-1").Code, "printed");
  EXPECT_TRUE(StartsWith(RequestRow("killed"), "failed|outcome_unknown|3|"));
  EXPECT_EQ(RequestRow("old"), "") << "older than 7 days";
  EXPECT_NE(RequestRow("recent"), "");
  // Asking again with the id of the settled row returns its recorded code and revision 3 and does
  // not print the bill, although the requester never had an answer.
  const TInterimBillResult again = Request("killed");
  EXPECT_EQ(again.Code, "outcome_unknown");
  EXPECT_EQ(again.Revision, 3);
  // Once per process: a row left printing later is not swept again.
  Exec("UPDATE interim_bill_requests SET status = 'printing', completed_at = NULL WHERE request_id = 'recent'");
  // A new id, with force so that the print just made does not refuse it. It takes the full path
  // through the service, which is where a second sweep would happen.
  Request("req-2", true);
  EXPECT_TRUE(StartsWith(RequestRow("recent"), "printing|"));
  // An id whose row still says printing is answered outcome_unknown from the row itself, without
  // the sweep having changed it.
  EXPECT_EQ(Request("recent").Code, "outcome_unknown");
}

TEST_F(InterimBillTest, ARequesterIsStoredAsItsFirstEightyCodePoints) {
  std::string requester;
  // This syllable takes three bytes in UTF-8, so 80 code points are 240 bytes. A limit counted in
  // bytes would keep fewer characters and could cut one in half. The blanks around the name are
  // trimmed before the count, or they would use up two of the 80.
  for (int i = 0; i < 100; ++i) requester += "가";
  EXPECT_EQ(Request("req-1", false, 0, "", "  " + requester + "  ").Code, "printed");
  const std::string stored = Shell("SELECT requester FROM interim_bill_requests WHERE request_id = 'req-1';");
  EXPECT_EQ(Utf8CodePointCount(stored), 80u);
  EXPECT_EQ(stored, requester.substr(0, 80 * 3));
}

TEST_F(InterimBillTest, TheRemoteBillShowsTheTableLargeThePriorPaymentsAndTheBalance) {
  PrePay(10000, false);
  Reload();
  ASSERT_EQ(Request("req-1").Code, "printed");
  ASSERT_EQ(WaitForJobs(1), 1u);
  const std::string text = PrintedText(printer_.JobBytes());
  for (const char* expected : {"Interim bill", "Requested by: Bar POS", "Current Total", "Table balance",
                               "This is an intermediate bill before"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // 33,000 less the 10,000 already paid leaves 23,000 to pay, and the prior payment itself is
  // printed as a negative amount.
  EXPECT_NE(text.find("23,000"), std::string::npos) << text;
  EXPECT_NE(text.find("-10,000"), std::string::npos) << text;
  EXPECT_EQ(text.find("Guests"), std::string::npos) << "the large table line replaces the guest line\n" << text;
}

// ---- the bill, its JSON and the peer's prior payments ----

TEST_F(InterimBillTest, TheLoadedBillCarriesTheTableOrderItsPriorPaymentsAndTheTimeItWasLoaded) {
  PrePay(10000, false);
  Reload();
  // Moves 90 s past the start of the test, so the PlacedAt expected below, 12:01:30, can only be
  // the time of loading and not that of the order or the payment.
  clock_.AdvanceMs(90000);
  TInterimBillLedger ledger;
  TCartLineList lines;
  // The blanks around the id are deliberate: the bill is found all the same, and the ledger
  // carries the id without them.
  ASSERT_TRUE(TInterimBillService::LoadBillSummary(" " + tableOrderId + " ", ledger, lines));
  EXPECT_TRUE(ledger.Found);
  EXPECT_EQ(ledger.TableOrderId, tableOrderId);
  EXPECT_EQ(ledger.TableId, kTable);
  EXPECT_EQ(ledger.OrderId, TableOrderOrderId());
  // The draft keeps the full total. The 10,000 already paid is listed only in PriorPayments, so
  // whoever shows the balance has to subtract it.
  EXPECT_EQ(ledger.Draft.Totals.Total, 33000);
  EXPECT_FALSE(TrimText(ledger.Draft.TableName).empty());
  EXPECT_EQ(TAppClock::FormatIso(ledger.Draft.PlacedAt), "2025-06-02T12:01:30");
  ASSERT_EQ(ledger.PriorPayments.size(), 1u);
  EXPECT_EQ(ledger.PriorPayments[0].Amount, 10000);
  EXPECT_EQ(ledger.PriorPayments[0].SettlementKind, "pre_payment");
  EXPECT_EQ(lines.size(), 3u);
  // The ledger and the lines still hold the bill loaded above. A failed load has to empty both, or
  // a caller reusing them would show the previous table's bill.
  EXPECT_FALSE(TInterimBillService::LoadBillSummary("", ledger, lines));
  EXPECT_FALSE(ledger.Found);
  EXPECT_TRUE(lines.empty());
}

TEST_F(InterimBillTest, TheSummaryJsonKeepsItsMembersInOrderWithAmountsAsStrings) {
  PrePay(10000, true);
  Reload();
  const auto summary = TInterimBillService::SummaryToJson(tableOrderId);
  ASSERT_TRUE(summary.has_value());
  std::vector<std::string> keys;
  // The order can be checked only because the summary is an ordered JSON object. The plain
  // nlohmann json type sorts its members by name and would put currencyCode first.
  for (const auto& [key, value] : summary->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "tableOrderId", "orderId", "revision", "tableId", "tableName",
                                            "totalAmount", "currencyCode", "priorPayments"}));
  EXPECT_TRUE((*summary)["ok"].is_boolean());
  EXPECT_TRUE((*summary)["revision"].is_number_integer());
  EXPECT_EQ((*summary)["totalAmount"], "33000");
  EXPECT_EQ((*summary)["currencyCode"], "KRW");
  const auto& prior = (*summary)["priorPayments"];
  ASSERT_EQ(prior.size(), 1u);
  std::vector<std::string> priorKeys;
  for (const auto& [key, value] : prior[0].items()) {
    priorKeys.push_back(key);
    // In a prior payment each member is a string, the amount included, while the summary around it
    // keeps ok as a boolean and revision as a number.
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(priorKeys, (std::vector<std::string>{"settlementKind", "displayLabel", "paymentMethod", "amount",
                                                 "approvalNo", "paidAt", "partialOrderId"}));
  EXPECT_EQ(prior[0]["amount"], "10000");
  EXPECT_EQ(prior[0]["paymentMethod"], "card");
  EXPECT_EQ(prior[0]["approvalNo"], "A-1");
  EXPECT_EQ(prior[0]["paidAt"], "2025-06-02T12:00:00");
  EXPECT_FALSE(TInterimBillService::SummaryToJson("nope").has_value());

  // What the sub terminal reads back is what was sent.
  std::vector<TTablePriorPaymentEntry> back;
  // Goes through text, as between two terminals. The plain json type loses the member order here,
  // which does no harm because the reader finds members by name.
  const json parsed = json::parse(summary->dump());
  TInterimBillService::ParsePriorPaymentsJson(&parsed["priorPayments"], back);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Amount, 10000);
  EXPECT_EQ(TAppClock::FormatIso(back[0].PaidAt), "2025-06-02T12:00:00");

  TInterimBillResult r;
  r.Code = "already_printed";
  r.TableOrderId = "to-1";
  r.OrderId = "o-1";
  r.Revision = 7;
  r.PrintedAgoSec = 5;
  const nlohmann::ordered_json result = TInterimBillService::ResultToJson(r);
  // Compares the whole text, so the names, the order and the types are all fixed. already_printed
  // gives ok true with printed false, so a reader has to look at printed or code to know whether
  // paper came out.
  EXPECT_EQ(result.dump(),
            R"({"ok":true,"code":"already_printed","printed":false,"tableOrderId":"to-1","orderId":"o-1",)"
            R"("revision":7,"printedAgoSec":5})");
}

TEST_F(InterimBillTest, APeersPriorPaymentsAreReadObjectByObjectWithBadValuesAsZero) {
  // Eight elements, five of them objects. The text, the number and the null are skipped without an
  // entry, so the third to fifth entries checked below come from the last three objects.
  const json peer = json::parse(R"([
    {"settlementKind": "pre_payment", "displayLabel": "Prepaid", "paymentMethod": "cash", "amount": "5000",
     "approvalNo": "", "paidAt": "2025-06-02T11:00:00", "partialOrderId": "p-1"},
    "not an object", 12, null,
    {"amount": 1500, "paidAt": "yesterday", "displayLabel": null},
    {"amount": "12.5"}, {"amount": "99999999999999999999"}, {"amount": " 700 ", "approvalNo": 4411}
  ])");
  std::vector<TTablePriorPaymentEntry> entries;
  TInterimBillService::ParsePriorPaymentsJson(&peer, entries);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].SettlementKind, "pre_payment");
  EXPECT_EQ(entries[0].Amount, 5000);
  EXPECT_EQ(entries[0].PartialOrderId, "p-1");
  EXPECT_EQ(TAppClock::FormatIso(entries[0].PaidAt), "2025-06-02T11:00:00");
  EXPECT_EQ(entries[1].Amount, 1500) << "a number is read as its text";
  EXPECT_EQ(entries[1].PaidAt, 0);
  EXPECT_EQ(entries[1].DisplayLabel, "");
  // "12.5" becomes 0 and not 12: an amount that is not wholly an integer is dropped, not cut
  // short.
  EXPECT_EQ(entries[2].Amount, 0);
  // Twenty nines are above the largest 64-bit integer, about 9.2 times 10 to the 18th. The value
  // becomes 0 instead of wrapping or stopping at the limit.
  EXPECT_EQ(entries[3].Amount, 0) << "too large";
  EXPECT_EQ(entries[4].Amount, 700);
  EXPECT_EQ(entries[4].ApprovalNo, "4411");
  // The first round starts with the five entries from above, so it proves that a value that is no
  // array clears the list and does not just add nothing.
  for (const json& notArray : {json(), json::object(), json("x")}) {
    TInterimBillService::ParsePriorPaymentsJson(&notArray, entries);
    EXPECT_TRUE(entries.empty());
  }
  TInterimBillService::ParsePriorPaymentsJson(nullptr, entries);
  EXPECT_TRUE(entries.empty());
}

TEST_F(InterimBillTest, PrintingLocallyAndItsAuditRow) {
  TInterimBillLedger ledger;
  TCartLineList lines;
  ASSERT_TRUE(TInterimBillService::LoadBillSummary(tableOrderId, ledger, lines));
  std::string preview;
  // Built once and sent three times below. The bytes do not depend on the printer, so only the
  // state of the printer decides the three outcomes.
  const TPrintBytes bytes =
      TReceiptTemplates::BuildInterimBill(ledger.Draft, lines, preview, ledger.PriorPayments, "");
  EXPECT_NE(preview.find("Current Total"), std::string::npos);
  std::string status;
  EXPECT_TRUE(TInterimBillService::PrintLocal(bytes, status));
  EXPECT_EQ(status, "printed");
  // PrintLocal leaves no audit row of its own. Of three local attempts only this call is found in
  // order_reprints at the end, so a caller that prints locally must also record it.
  TInterimBillService::RecordBillPrint(" " + tableOrderId, true, "sales screen");
  printer_.Refuse();
  EXPECT_FALSE(TInterimBillService::PrintLocal(bytes, status));
  EXPECT_EQ(status, "print_failed");
  Exec("DELETE FROM printer_profiles");
  EXPECT_FALSE(TInterimBillService::PrintLocal(bytes, status));
  EXPECT_EQ(status, "printer_not_configured");
  // A blank table order id writes nothing. The query below has no WHERE, so a second row would add
  // a line to its output and fail the comparison.
  TInterimBillService::RecordBillPrint("  ", false, "nothing");
  EXPECT_EQ(Shell("SELECT target_type || '|' || IFNULL(order_id, 'null') || '|' || table_order_id || '|' || "
                  "reprint_type || '|' || print_result || '|' || operator_comment FROM order_reprints;"),
            "table_session|null|" + tableOrderId + "|bill|success|sales screen");
  EXPECT_EQ(WaitForJobs(1), 1u);
}

// ---- the one connection ----

TEST_F(InterimBillTest, ARequestServedWhileTheUiThreadIsInsideAWriteIsMainBusyAndWritesNothing) {
  Exec("INSERT INTO interim_bill_requests (request_id, source, table_order_id, status, created_at) VALUES "
       "('left', 'hub', :id, 'printing', :now)",
       {{"id", tableOrderId}, {"now", TAppClock::NowIso()}});
  // From here the test's thread plays the UI thread: work that another thread hands to it runs
  // only while ServeUntil is being called.
  TTestUiDispatcher dispatcher;
  auto fromHubThread = [&](const std::string& id) {
    // launch::async is required. With the default policy the call might be deferred, and then
    // wait_for never reports ready. The id is copied because the thread may still run after this
    // lambda has returned.
    return std::async(std::launch::async, [&, id] {
      TInterimBillResult r;
      TInterimBillService::ProcessRemoteRequest(id, "hub", tableOrderId, "", "Bar POS", 10000, 0, false, false, r);
      return r;
    });
  };
  // The sale's write is open when the hub's request reaches the UI thread.
  const bool started = DbBeginWrite();
  ASSERT_TRUE(started);
  Exec("UPDATE table_orders SET note = 'being saved' WHERE table_order_id = :id", {{"id", tableOrderId}});
  auto pending = fromHubThread("req-busy");
  // Polls the future with a zero wait while serving. A plain get() here would hang, since the
  // request waits for this very thread to do its database work.
  ASSERT_TRUE(dispatcher.ServeUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    20000));
  const TInterimBillResult busy = pending.get();
  DbRollbackIfStarted(started);
  EXPECT_EQ(busy.Code, "main_busy");
  EXPECT_FALSE(busy.Printed);
  // The refusal must leave no row: a recorded main_busy would answer the later repeat of the same
  // id, which has to be able to print.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM interim_bill_requests WHERE request_id = 'req-busy'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_reprints"), 0);
  EXPECT_EQ(printer_.JobCount(), 0u);
  EXPECT_TRUE(StartsWith(RequestRow("left"), "printing|")) << "the sweep waits for a write of its own";

  // Outside the write the same request id prints, and the sweep runs.
  auto next = fromHubThread("req-busy");
  ASSERT_TRUE(
      dispatcher.ServeUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
  EXPECT_EQ(next.get().Code, "printed");
  EXPECT_TRUE(StartsWith(RequestRow("left"), "failed|outcome_unknown|"));
  EXPECT_TRUE(StartsWith(RequestRow("req-busy"), "printed|printed|"));
}

// The hub's and the web orders' threads print themselves: a printer that does
// not answer holds up the request, never the screen. The printer manager
// keeps the reason of a failed print per thread, so it tells where it ran.
TEST_F(InterimBillTest, ARemoteBillPrintsOnTheRequestersThreadAndTheUiThreadOnlyReadsAndRecords) {
  TTestUiDispatcher dispatcher;
  printer_.Refuse();
  TAppPrinterManager::ClearLastError();
  std::string workerError;
  auto pending = std::async(std::launch::async, [&] {
    TInterimBillResult r;
    TInterimBillService::ProcessRemoteRequest("req-dead", "hub", tableOrderId, "", "Bar POS", 10000, 0, false, false,
                                              r);
    // Has to be read inside the worker, because the printer manager keeps the error per thread and
    // the test's thread would not see it.
    workerError = TAppPrinterManager::GetLastError();
    return r;
  });
  ASSERT_TRUE(dispatcher.ServeUntil(
      [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
  const TInterimBillResult r = pending.get();
  EXPECT_EQ(r.Code, "print_failed");
  EXPECT_FALSE(workerError.empty()) << "the requester's thread tried the printer";
  EXPECT_EQ(TAppPrinterManager::GetLastError(), "") << "the UI thread never did";
  EXPECT_TRUE(StartsWith(RequestRow("req-dead"), "failed|print_failed|"));
  EXPECT_EQ(Shell("SELECT print_result FROM order_reprints;"), "failure");
}

// Requests that meet while the bill prints: one paper, whatever the order.
TEST_F(InterimBillTest, RequestsThatMeetWhileTheBillPrintsPrintItOnce) {
  struct TCase {
    const char* Name;
    const char* SecondId;
    std::vector<std::string> SecondCodes;  // what the second may answer
  };
  // Which answer comes depends on whether the first print has been recorded when the second
  // request is looked up. A repeated id reads its own row, still printing or already printed;
  // another id meets either the print in progress or the finished one.
  const TCase cases[] = {
      {"the same request sent again", "req-a", {"outcome_unknown", "printed"}},
      {"another terminal's request for the same revision", "req-b", {"main_busy", "already_printed"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without this the second case would find req-a already answered and get its recorded result
    // without printing.
    Exec("DELETE FROM interim_bill_requests");
    // A printer that holds its answers keeps the first print waiting for its confirmation.
    TTcpPrinterDouble slow;
    slow.HoldAnswers();
    UseTcpReceiptPrinter(slow.Port());
    TAppPrinterManager::ResetForTests();
    // Far above the 20000 allowed to each ServeUntil, so the held print cannot run out of time
    // while the second request is being answered.
    TAppPrinterManager::SetConfirmDeadlineForTests(120000);
    TTestUiDispatcher dispatcher;
    auto send = [&](const std::string& id) {
      return std::async(std::launch::async, [this, id] {
        TInterimBillResult r;
        TInterimBillService::ProcessRemoteRequest(id, "hub", tableOrderId, "", "Bar POS", 10000, 0, false, false, r);
        return r;
      });
    };
    auto first = send("req-a");
    ASSERT_TRUE(dispatcher.ServeUntil(
        [&] {
          // The row of req-a shows that its print is under way, which is the moment the second
          // request has to arrive. The other condition ends the wait early if the first request
          // finishes without leaving a row.
          return Count("SELECT COUNT(*) FROM interim_bill_requests WHERE request_id = 'req-a'") > 0 ||
                 first.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        20000));
    auto second = send(c.SecondId);
    ASSERT_TRUE(dispatcher.ServeUntil(
        [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    // Only after the second request has its answer, which proves that it does not wait for the
    // first one's printer.
    slow.ReleaseAnswers();
    ASSERT_TRUE(dispatcher.ServeUntil(
        [&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(first.get().Code, "printed");
    const std::string code = second.get().Code;
    EXPECT_NE(std::find(c.SecondCodes.begin(), c.SecondCodes.end(), code), c.SecondCodes.end()) << code;
    // The count is taken once the printer has gone quiet, so that a second paper still on its way
    // would be included.
    ASSERT_TRUE(slow.WaitForQuiet());
    EXPECT_EQ(slow.JobCount(), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_reprints WHERE print_result = 'success'"), 1);
    Exec("DELETE FROM order_reprints");
  }
}

TEST_F(InterimBillTest, TheRequestRowsKeepTheirColumns) {
  TInterimBillRequestRepository repo;
  bool busy = true;
  // The arguments carry blanks to show that they are stored trimmed, and busy starts as true so
  // that the false below must have been written by the call.
  ASSERT_TRUE(repo.TryInsert(" r-1 ", " hub ", " to-1 ", 4, "printing", "", "Bar", true, busy));
  EXPECT_FALSE(busy);
  // A failed insert has two meanings, and busy tells them apart: here it stays false, so the id is
  // taken and trying again with the same id is no use.
  EXPECT_FALSE(repo.TryInsert("r-1", "hub", "to-1", 5, "failed", "x", "Bar", false, busy)) << "the id is taken";
  EXPECT_FALSE(busy);
  TInterimBillRequestRow row;
  repo.FindByRequestId(" r-1", row);
  ASSERT_TRUE(row.Found);
  EXPECT_EQ(row.source, "hub");
  EXPECT_EQ(row.table_order_id, "to-1");
  EXPECT_EQ(row.revision, 4);
  EXPECT_EQ(row.status, "printing");
  EXPECT_EQ(row.completed_at, "");
  EXPECT_EQ(Text("SELECT local_attempt_failed FROM interim_bill_requests"), "1");
  // A row that is still printing does not count as printed. The row object was Found a moment ago,
  // so the lookup also has to reset it on a miss.
  repo.FindPrinted("to-1", 4, row);
  EXPECT_FALSE(row.Found);
  repo.Complete("r-1", "printed", "printed");
  // The late result must not replace the first one. Otherwise a confirmed print could turn into a
  // failure and the same revision would be printed again.
  repo.Complete("r-1", "failed", "late");
  repo.FindPrinted("to-1", 4, row);
  ASSERT_TRUE(row.Found) << "a finished row is not finished again";
  EXPECT_EQ(row.completed_at, TAppClock::NowIso());
  repo.FindByRequestId("  ", row);
  EXPECT_FALSE(row.Found);
}

}  // namespace
}  // namespace varnel::test
