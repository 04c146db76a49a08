/*
 * Stores cash receipt requests and moves them through their states. Insert creates a row as
 * IN_PROGRESS, and UpdateResult, MarkInterruptedAsCheckRequired or Resolve takes it on from there.
 * These updates name the expected state in their WHERE clause, so a row that has already moved on
 * is left alone and the changed-row count tells the caller. Reads go through ReadOne and updates
 * through Write. Issues and cancellations share the table, and a cancellation points to its issue
 * by original_cash_receipt_id.
 */
#include "payments/CashReceiptRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Must contain each column that ReadRecord reads by name; a new field needs an entry in both
// places.
constexpr const char* kColumns =
    "cash_receipt_id, order_id, kind, purpose, identity_masked, amount, tax_amount, van_provider, status, "
    "approval_no, approval_date, van_transaction_no, result_code, result_message, original_cash_receipt_id, "
    "cancelled_at, resolution, resolved_at, created_at, ended_at";

TCashReceiptRecord ReadRecord(const TSqlQuery& q) {
  TCashReceiptRecord r;
  r.CashReceiptId = FieldText(q, "cash_receipt_id");
  r.OrderId = FieldText(q, "order_id");
  r.Kind = FieldText(q, "kind");
  r.Purpose = FieldText(q, "purpose");
  r.IdentityMasked = FieldText(q, "identity_masked");
  r.Amount = FieldInt(q, "amount");
  r.TaxAmount = FieldInt(q, "tax_amount");
  r.VanProvider = FieldText(q, "van_provider");
  r.Status = FieldText(q, "status");
  r.ApprovalNo = FieldText(q, "approval_no");
  r.ApprovalDate = FieldText(q, "approval_date");
  r.VanTransactionNo = FieldText(q, "van_transaction_no");
  r.ResultCode = FieldText(q, "result_code");
  r.ResultMessage = FieldText(q, "result_message");
  r.OriginalCashReceiptId = FieldText(q, "original_cash_receipt_id");
  r.CancelledAt = FieldText(q, "cancelled_at");
  r.Resolution = FieldText(q, "resolution");
  r.ResolvedAt = FieldText(q, "resolved_at");
  r.CreatedAt = FieldText(q, "created_at");
  r.EndedAt = FieldText(q, "ended_at");
  return r;
}

// The first row of a SELECT of every column; a cleared record and false without one.
bool ReadOne(const std::string& whereAndOrder, const TAppDbUtils::TBind& bind, TCashReceiptRecord& record) {
  // Cleared before the query, so a caller that reuses a record cannot see old values when nothing
  // is found.
  record = TCashReceiptRecord();
  auto q = dmDatabase->NewQuery();
  // The condition is pasted into the SQL, so it must be fixed text with values passed as
  // parameters through bind. It may end in ORDER BY, as LIMIT follows it.
  q->SetSql(std::string("SELECT ") + kColumns + " FROM cash_receipts WHERE " + whereAndOrder + " LIMIT 1");
  bind(*q);
  q->Open();
  const bool found = !q->Eof();
  if (found) record = ReadRecord(*q);
  q->Close();
  return found;
}

// One statement in a write of its own or the caller's; rows changed.
int64_t Write(const std::string& sql, const TAppDbUtils::TBind& bind) {
  int64_t changed = 0;
  DbWrite([&] { changed = TAppDbUtils::ExecBound(sql, bind); });
  return changed;
}

}  // namespace

// The status and the creation time are set here, whatever the record holds in those fields.
// Result, approval and cancellation fields of the record are not written.
void TCashReceiptRepository::Insert(const TCashReceiptRecord& record) {
  Write(
      "INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, identity_masked, amount, tax_amount, "
      "van_provider, original_cash_receipt_id, status, created_at) VALUES (:id, :order_id, :kind, :purpose, "
      ":identity_masked, :amount, :tax_amount, :van_provider, :original_id, 'IN_PROGRESS', :now)",
      [&](TSqlQuery& q) {
        q.ParamByName("id").SetAsString(record.CashReceiptId);
        q.ParamByName("order_id").SetAsString(record.OrderId);
        q.ParamByName("kind").SetAsString(record.Kind);
        q.ParamByName("purpose").SetAsString(record.Purpose);
        q.ParamByName("identity_masked").SetAsString(record.IdentityMasked);
        q.ParamByName("amount").SetAsLargeInt(record.Amount);
        q.ParamByName("tax_amount").SetAsLargeInt(record.TaxAmount);
        q.ParamByName("van_provider").SetAsString(record.VanProvider);
        q.ParamByName("original_id").SetAsString(record.OriginalCashReceiptId);
        q.ParamByName("now").SetAsString(TAppClock::NowIso());
      });
}

// Records the outcome once. When the row has already left IN_PROGRESS, for instance through
// MarkInterruptedAsCheckRequired, nothing changes and the result is false.
bool TCashReceiptRepository::UpdateResult(const std::string& id, const std::string& status,
                                          const std::string& resultCode, const std::string& resultMessage,
                                          const std::string& approvalNo, const std::string& approvalDate,
                                          const std::string& vanTransactionNo) {
  return Write(
             "UPDATE cash_receipts SET status = :status, result_code = :result_code, result_message = "
             ":result_message, approval_no = :approval_no, approval_date = :approval_date, van_transaction_no = "
             ":van_transaction_no, ended_at = :now WHERE cash_receipt_id = :id AND status = 'IN_PROGRESS'",
             [&](TSqlQuery& q) {
               q.ParamByName("status").SetAsString(status);
               q.ParamByName("result_code").SetAsString(resultCode);
               q.ParamByName("result_message").SetAsString(resultMessage);
               q.ParamByName("approval_no").SetAsString(approvalNo);
               q.ParamByName("approval_date").SetAsString(approvalDate);
               q.ParamByName("van_transaction_no").SetAsString(vanTransactionNo);
               q.ParamByName("now").SetAsString(TAppClock::NowIso());
               q.ParamByName("id").SetAsString(id);
             }) > 0;
}

// Sets the time only on an issue not yet cancelled, so a second call returns false and keeps the
// first time. The status stays as it is; the filled cancelled_at is what takes the issue out of
// TryGetActiveIssueByOrder.
bool TCashReceiptRepository::MarkIssueCancelled(const std::string& issueId) {
  return Write(
             "UPDATE cash_receipts SET cancelled_at = :now WHERE cash_receipt_id = :id AND kind = 'ISSUE' AND "
             "cancelled_at = ''",
             [&](TSqlQuery& q) {
               q.ParamByName("now").SetAsString(TAppClock::NowIso());
               q.ParamByName("id").SetAsString(issueId);
             }) > 0;
}

// Settles a row whose outcome is still open, either IN_PROGRESS or CHECK_REQUIRED. A row in
// another state is not touched and gives false.
bool TCashReceiptRepository::Resolve(const std::string& id, const std::string& status, const std::string& resolution,
                                     const std::string& approvalNo, const std::string& approvalDate) {
  // A blank approval number or date keeps the stored one, so settling without these details does
  // not erase what an earlier answer left.
  return Write(
             "UPDATE cash_receipts SET status = :status, resolution = :resolution, "
             "approval_no = CASE WHEN :approval_no = '' THEN approval_no ELSE :approval_no END, "
             "approval_date = CASE WHEN :approval_date = '' THEN approval_date ELSE :approval_date END, "
             "resolved_at = :now WHERE cash_receipt_id = :id AND status IN ('IN_PROGRESS', 'CHECK_REQUIRED')",
             [&](TSqlQuery& q) {
               q.ParamByName("status").SetAsString(status);
               q.ParamByName("resolution").SetAsString(resolution);
               q.ParamByName("approval_no").SetAsString(approvalNo);
               q.ParamByName("approval_date").SetAsString(approvalDate);
               q.ParamByName("now").SetAsString(TAppClock::NowIso());
               q.ParamByName("id").SetAsString(id);
             }) > 0;
}

// Unsettled issues count as active too, so the caller also finds one whose outcome is unknown. The
// test is against an empty string, and SQL would not match a NULL cancelled_at.
bool TCashReceiptRepository::TryGetActiveIssueByOrder(const std::string& orderId, TCashReceiptRecord& record) {
  return ReadOne(
      "order_id = :order_id AND kind = 'ISSUE' AND status IN ('IN_PROGRESS', 'APPROVED', 'RESOLVED', "
      "'CHECK_REQUIRED') AND cancelled_at = ''",
      [&](TSqlQuery& q) { q.ParamByName("order_id").SetAsString(orderId); }, record);
}

// Finds a cancellation of this issue that is not settled yet. With several, the one created last
// is returned.
bool TCashReceiptRepository::TryGetPendingCancel(const std::string& issueId, TCashReceiptRecord& record) {
  return ReadOne(
      "kind = 'CANCEL' AND original_cash_receipt_id = :issue_id AND status IN ('IN_PROGRESS', 'CHECK_REQUIRED') "
      "ORDER BY created_at DESC",
      [&](TSqlQuery& q) { q.ParamByName("issue_id").SetAsString(issueId); }, record);
}

bool TCashReceiptRepository::TryGetById(const std::string& id, TCashReceiptRecord& record) {
  return ReadOne(
      "cash_receipt_id = :id", [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(id); }, record);
}

// Has no id filter: it takes each row still IN_PROGRESS. Called while a request is running, it
// would move that row as well, and the later UpdateResult would change nothing. Returns the number
// of rows moved.
int TCashReceiptRepository::MarkInterruptedAsCheckRequired(const std::string& message) {
  return static_cast<int>(
      Write("UPDATE cash_receipts SET status = 'CHECK_REQUIRED', result_message = :msg, ended_at = :now WHERE status = "
            "'IN_PROGRESS'",
            [&](TSqlQuery& q) {
              q.ParamByName("msg").SetAsString(message);
              q.ParamByName("now").SetAsString(TAppClock::NowIso());
            }));
}

int TCashReceiptRepository::CountPending() {
  // Counts issues and cancellations together, in the same two states that Resolve accepts.
  return static_cast<int>(TAppDbUtils::ScalarInt(
      "SELECT COUNT(*) AS cnt FROM cash_receipts WHERE status IN ('IN_PROGRESS', 'CHECK_REQUIRED')", nullptr));
}

// Masks by length in bytes after trimming. Eleven characters such as ABCDEFGHIJK become
// ABC****HIJK: three kept, 11 - 7 = 4 stars, four kept.
std::string TCashReceiptRepository::MaskIdentity(const std::string& text) {
  const std::string t = TrimText(text);
  const size_t n = t.size();
  if (n == 0) return std::string();
  // Up to four characters are hidden completely, as keeping two at each end would show them all.
  if (n <= 4) return std::string(n, '*');
  // Five to seven characters keep two at each end, so 5 gives one star and 7 gives three. The rule
  // below would leave no star at 7, and for less the unsigned n - 7 would wrap to a huge count.
  if (n <= 7) return t.substr(0, 2) + std::string(n - 4, '*') + t.substr(n - 2);
  return t.substr(0, 3) + std::string(n - 7, '*') + t.substr(n - 4);
}

}  // namespace varnel
