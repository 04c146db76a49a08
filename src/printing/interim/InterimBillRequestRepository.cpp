/*
 * Stores interim bill requests as one row per request id and follows them from printing to a final
 * status. The insert decides who owns a request: a second one with the same id adds nothing and
 * reports so. Completing a row and failing the open ones both match only rows still marked
 * printing, so a settled result is not overwritten. Lookups fill a row struct whose Found flag
 * tells a hit from a miss, and old rows are removed by creation time.
 */
#include "printing/interim/InterimBillRequestRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Expects an opened query and reads its current row. The reset comes first so that a reused struct
// cannot keep values or Found from an earlier lookup.
void ReadRow(TSqlQuery& q, TInterimBillRequestRow& row) {
  row = TInterimBillRequestRow{};
  if (q.Eof()) return;
  row.Found = true;
  row.request_id = FieldText(q, "request_id");
  row.source = FieldText(q, "source");
  row.table_order_id = FieldText(q, "table_order_id");
  row.revision = FieldInt(q, "revision");
  row.status = FieldText(q, "status");
  row.result_code = FieldText(q, "result_code");
  row.requester = FieldText(q, "requester");
  row.created_at = FieldText(q, "created_at");
  row.completed_at = FieldText(q, "completed_at");
}

// One statement that changes rows, joining the caller's write or in its own.
void WriteStatement(const std::string& sql, const TAppDbUtils::TBind& bind) {
  // Without a database the write is dropped silently, and callers get no sign of it.
  if (!dmDatabase) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(sql);
    bind(*q);
    q->ExecSQL();
  });
}

}  // namespace

void TInterimBillRequestRepository::FindByRequestId(const std::string& requestId, TInterimBillRequestRow& row) {
  // Reset here as well because the early return below never reaches ReadRow.
  row = TInterimBillRequestRow{};
  const std::string id = TrimText(requestId);
  if (id.empty() || !dmDatabase) return;
  auto q = dmDatabase->NewQuery("SELECT * FROM interim_bill_requests WHERE request_id = :request_id");
  q->ParamByName("request_id").SetAsString(id);
  q->Open();
  ReadRow(*q, row);
  q->Close();
}

// The return value and busy give three outcomes. True means this call created the row. False with
// busy set means no write could be started and nothing was tried. False without busy means the id
// already exists or there is no database.
bool TInterimBillRequestRepository::TryInsert(const std::string& requestId, const std::string& source,
                                              const std::string& tableOrderId, int64_t revision,
                                              const std::string& status, const std::string& resultCode,
                                              const std::string& requester, bool localAttemptFailed, bool& busy) {
  busy = false;
  if (!dmDatabase) return false;
  // Joining a write someone else holds would tie this record to their commit.
  const bool started = DbBeginWrite();
  if (!started) {
    busy = true;
    return false;
  }
  bool inserted = false;
  try {
    // A duplicate id is an expected result here, not an error: the statement succeeds with 0 rows
    // affected, the write is still committed, and the caller gets false.
    auto q = dmDatabase->NewQuery(
        "INSERT INTO interim_bill_requests (  request_id, source, table_order_id, revision, status, result_code,  "
        "requester, local_attempt_failed, created_at, completed_at) VALUES (  :request_id, :source, "
        ":table_order_id, :revision, :status, :result_code,  :requester, :local_attempt_failed, :created_at, "
        ":completed_at) ON CONFLICT(request_id) DO NOTHING");
    // One timestamp serves both columns, so a request settled on insert has equal creation and
    // completion times.
    const std::string now = TAppClock::NowIso();
    q->ParamByName("request_id").SetAsString(TrimText(requestId));
    q->ParamByName("source").SetAsString(TrimText(source));
    q->ParamByName("table_order_id").SetAsString(TrimText(tableOrderId));
    q->ParamByName("revision").SetAsLargeInt(revision);
    q->ParamByName("status").SetAsString(status);
    q->ParamByName("result_code").SetAsString(resultCode);
    // Cut by code points and not bytes, so a long Korean name does not end in half a character.
    q->ParamByName("requester")
        .SetAsString(std::string(Utf8FirstCodePoints(TrimText(requester), kMaxRequesterCodePoints)));
    q->ParamByName("local_attempt_failed").SetAsInteger(localAttemptFailed ? 1 : 0);
    q->ParamByName("created_at").SetAsString(now);
    // A row still printing has no completion time; Complete or FailAllPrinting sets it later.
    if (status == "printing")
      TAppDbUtils::SetParamNull(q->ParamByName("completed_at"), TFieldType::ftString);
    else
      q->ParamByName("completed_at").SetAsString(now);
    q->ExecSQL();
    inserted = q->RowsAffected() == 1;
    DbCommitIfStarted(started);
  } catch (...) {
    // Ends the write before the exception leaves, so a failed insert does not keep it open for
    // later callers.
    DbRollbackIfStarted(started);
    throw;
  }
  return inserted;
}

void TInterimBillRequestRepository::Complete(const std::string& requestId, const std::string& status,
                                             const std::string& resultCode) {
  // The status condition makes a repeated or late call harmless to the stored result: a row
  // already printed or failed is not matched. The caller is not told whether a row changed.
  WriteStatement(
      "UPDATE interim_bill_requests SET status = :status, result_code = :result_code,  completed_at = :completed_at "
      "WHERE request_id = :request_id AND status = :printing",
      [&](TSqlQuery& q) {
        q.ParamByName("status").SetAsString(status);
        q.ParamByName("result_code").SetAsString(resultCode);
        q.ParamByName("completed_at").SetAsString(TAppClock::NowIso());
        q.ParamByName("request_id").SetAsString(TrimText(requestId));
        q.ParamByName("printing").SetAsString("printing");
      });
}

void TInterimBillRequestRepository::FindPrinted(const std::string& tableOrderId, int64_t revision,
                                                TInterimBillRequestRow& row) {
  row = TInterimBillRequestRow{};
  if (!dmDatabase) return;
  // The revision must match exactly, so a bill printed at revision 3 is not found for revision 4.
  // Of several printed rows, the one completed last is returned.
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM interim_bill_requests WHERE table_order_id = :table_order_id AND revision = :revision AND "
      "status = :status ORDER BY completed_at DESC LIMIT 1");
  q->ParamByName("table_order_id").SetAsString(TrimText(tableOrderId));
  q->ParamByName("revision").SetAsLargeInt(revision);
  q->ParamByName("status").SetAsString("printed");
  q->Open();
  ReadRow(*q, row);
  q->Close();
}

// Takes each row still printing, whatever its age. A bill being printed during the call is failed
// too, and its later Complete then finds nothing to update.
void TInterimBillRequestRepository::FailAllPrinting(const std::string& resultCode) {
  WriteStatement(
      "UPDATE interim_bill_requests SET status = :status, result_code = :result_code,  completed_at = :completed_at "
      "WHERE status = :printing",
      [&](TSqlQuery& q) {
        q.ParamByName("status").SetAsString("failed");
        q.ParamByName("result_code").SetAsString(resultCode);
        q.ParamByName("completed_at").SetAsString(TAppClock::NowIso());
        q.ParamByName("printing").SetAsString("printing");
      });
}

void TInterimBillRequestRepository::DeleteCreatedBefore(const std::string& createdBefore) {
  // Rows go whatever their status. The limit is compared with stamps from TAppClock::NowIso, so it
  // must use the same format to sort correctly; a row created exactly at the limit stays.
  WriteStatement("DELETE FROM interim_bill_requests WHERE created_at < :created_before",
                 [&](TSqlQuery& q) { q.ParamByName("created_before").SetAsString(createdBefore); });
}

}  // namespace varnel
