/*
 * Stores print jobs in two tables: print_pool_journal for jobs still queued and print_failures for
 * jobs that failed. RecordQueued writes a journal row and returns its id; that id later goes to
 * ClearQueued, which deletes the row, or to FailQueued, which moves it to print_failures. Insert
 * records a failure directly, with no journal row. A failure stays open while its status is
 * 'failed', until SetStatus or DismissAll changes it. Ids of reprinted jobs whose status is not
 * stored yet wait in a text file, which KeepReprinted fills, StoreKeptReprinted empties and
 * CountFailed takes into account.
 */
#include "printing/PrintFailureRepository.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

// Declared ahead because Insert calls it before its definition further down; both unnamed
// namespaces are the same one within this source.
std::string PayloadText(const TPrintBytes& payload);

// A summary's texts come from a stored order: bounded all the same, so that
// no one record's row in the list grows without end.
constexpr size_t kSummaryNameChars = 64;
// Counted in code points, not bytes, so the stored text can take more bytes than this.
constexpr size_t kSummaryItemsChars = 200;

// Trimmed before the cut so that leading blanks don't use up the limit, and again after it because
// the cut can fall just behind a space: if the 64th code point of a name is a blank, 63 are
// stored.
std::string SummaryText(const std::string& text, size_t maxChars) {
  return TrimText(Utf8FirstCodePoints(TrimText(text), maxChars));
}

// Shared by Insert and RecordQueued, so the SQL of both must name these four parameters. A
// negative MoreItems is stored as 0.
void BindSummary(TSqlQuery& q, const TPrintJobSummary& summary) {
  q.ParamByName("ticket_table").SetAsString(SummaryText(summary.TableName, kSummaryNameChars));
  q.ParamByName("ticket_no").SetAsString(SummaryText(summary.OrderNo, kSummaryNameChars));
  q.ParamByName("ticket_items").SetAsString(SummaryText(summary.Items, kSummaryItemsChars));
  q.ParamByName("ticket_more_items").SetAsInteger(std::max<int32_t>(summary.MoreItems, 0));
}

// The query must select all four ticket columns, as ListFailed and ListQueued do.
void ReadSummary(TSqlQuery& q, TPrintFailureRecord& r) {
  r.ticket_table = FieldText(q, "ticket_table");
  r.ticket_no = FieldText(q, "ticket_no");
  r.ticket_items = FieldText(q, "ticket_items");
  r.ticket_more_items = static_cast<int32_t>(q.FieldByName("ticket_more_items").AsInteger());
}

// The file is the program's own, but read as outside input: bounded, and
// only lines that are ids the program makes count.
constexpr size_t kKeptFileMaxBytes = 64 * 1024;

// Accepts 36 characters in groups of 8-4-4-4-12 with dashes between them and lowercase hex digits
// elsewhere. An id with uppercase digits is refused, so a change in how ids are written must be
// matched here or KeepReprinted drops them silently.
bool IsFailureId(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A file that can't be opened, such as one not written yet, counts as an empty list. Duplicate
// lines collapse in the set.
std::set<std::string> ReadKept(const std::string& path) {
  std::set<std::string> ids;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ids;
  // One byte more than the limit is asked for, so that a file of exactly 65536 bytes can be told
  // from a longer one.
  std::string text(kKeptFileMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kKeptFileMaxBytes) {
    LogLine("PrintFailureRepository: the kept reprints file is too large; it is read no further");
    // The cut can split a line. An id takes 37 bytes with its line end, so 1771 whole ids fit and
    // the 9 bytes left over fail IsFailureId.
    text.resize(kKeptFileMaxBytes);
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (IsFailureId(TrimText(line))) ids.insert(TrimText(line));
  return ids;
}

// Written whole, an empty list too: a cut never brings back ids already stored.
void WriteKept(const std::string& path, const std::set<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += id + "\n";
  WriteFileWhole(path, text);
}

}  // namespace

// A blank job kind records nothing and raises nothing. The row starts as 'failed' with an empty
// resolved_at and gets an id of its own, which the caller is not told.
void TPrintFailureRepository::Insert(const std::string& jobKind, const std::string& refId,
                                     const std::string& printerId, const std::string& printerName,
                                     const std::string& routeCode, const std::string& errorMessage,
                                     const TPrintBytes& payload, const TPrintJobSummary& summary) {
  const std::string kind = TrimText(jobKind);
  if (kind.empty()) return;
  const std::string payloadB64 = PayloadText(payload);
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "INSERT INTO print_failures (  failure_id, job_kind, ref_id, printer_id, printer_name, route_code,   "
        "error_message, payload_b64, status, created_at, resolved_at, ticket_table, ticket_no, ticket_items, "
        "ticket_more_items) VALUES (  :failure_id, :job_kind, :ref_id, :printer_id, :printer_name, :route_code,   "
        ":error_message, :payload_b64, 'failed', :created_at, '', :ticket_table, :ticket_no, :ticket_items, "
        ":ticket_more_items)",
        [&](TSqlQuery& q) {
          BindSummary(q, summary);
          q.ParamByName("failure_id").SetAsString(TAppId::NewId());
          q.ParamByName("job_kind").SetAsString(kind);
          q.ParamByName("ref_id").SetAsString(TrimText(refId));
          q.ParamByName("printer_id").SetAsString(TrimText(printerId));
          q.ParamByName("printer_name").SetAsString(TrimText(printerName));
          q.ParamByName("route_code").SetAsString(TrimText(routeCode));
          q.ParamByName("error_message").SetAsString(TrimText(errorMessage));
          q.ParamByName("payload_b64").SetAsString(payloadB64);
          q.ParamByName("created_at").SetAsString(TAppClock::NowIso());
        });
  });
}

// Replaces whatever records held, newest failure first. A limit below 1 means 100.
void TPrintFailureRepository::ListFailed(int limit, std::vector<TPrintFailureRecord>& records) {
  records.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT failure_id, job_kind, ref_id, printer_id, printer_name, route_code,        error_message, "
      "payload_b64, status, created_at, resolved_at, ticket_table, ticket_no, ticket_items, ticket_more_items FROM "
      "print_failures WHERE status = 'failed' ORDER BY created_at DESC LIMIT :limit");
  q->ParamByName("limit").SetAsInteger(limit < 1 ? 100 : limit);
  for (q->Open(); !q->Eof(); q->Next()) {
    TPrintFailureRecord r;
    r.failure_id = FieldText(*q, "failure_id");
    r.job_kind = FieldText(*q, "job_kind");
    r.ref_id = FieldText(*q, "ref_id");
    r.printer_id = FieldText(*q, "printer_id");
    r.printer_name = FieldText(*q, "printer_name");
    r.route_code = FieldText(*q, "route_code");
    r.error_message = FieldText(*q, "error_message");
    r.payload_b64 = FieldText(*q, "payload_b64");
    r.status = FieldText(*q, "status");
    r.created_at = FieldText(*q, "created_at");
    r.resolved_at = FieldText(*q, "resolved_at");
    ReadSummary(*q, r);
    records.push_back(std::move(r));
  }
  q->Close();
}

// Starts from the rows marked 'failed' and takes off one for each kept id whose row is still among
// them. With 5 failed rows and 3 kept ids, one of them already dismissed, the result is 5 - 2 = 3.
int TPrintFailureRepository::CountFailed() {
  int64_t open =
      TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM print_failures WHERE status = 'failed'", [](TSqlQuery&) {});
  // As the list counts: a job printed again whose status waits to be stored is not open.
  for (const std::string& id : ReadKept(KeptReprintedPath()))
    open -= TAppDbUtils::ScalarInt(
        "SELECT COUNT(*) FROM print_failures WHERE failure_id = :failure_id AND status = 'failed'",
        [&](TSqlQuery& q) { q.ParamByName("failure_id").SetAsString(id); });
  // The counts are separate queries, so rows may change between them; the result is held at 0 or
  // above.
  return static_cast<int>(std::max<int64_t>(open, 0));
}

// A blank id is ignored and an unknown one updates no row. resolved_at is stamped whatever the
// status. StoreKeptReprinted depends on a failed write leaving here as an exception, so don't
// swallow it.
void TPrintFailureRepository::SetStatus(const std::string& failureId, const std::string& status) {
  if (IsBlank(failureId)) return;
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "UPDATE print_failures SET status = :status, resolved_at = :now WHERE failure_id = :failure_id",
        [&](TSqlQuery& q) {
          q.ParamByName("status").SetAsString(status);
          q.ParamByName("now").SetAsString(TAppClock::NowIso());
          q.ParamByName("failure_id").SetAsString(failureId);
        });
  });
}

// Limited to 'failed' rows so that those already reprinted or dismissed keep their status and
// resolved_at.
void TPrintFailureRepository::DismissAll() {
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "UPDATE print_failures SET status = 'dismissed', resolved_at = :now WHERE status = 'failed'",
        [&](TSqlQuery& q) { q.ParamByName("now").SetAsString(TAppClock::NowIso()); });
  });
}

namespace {

// Printer bytes are not text, so they are stored as Base64; an empty payload becomes an empty
// string.
std::string PayloadText(const TPrintBytes& payload) {
  return payload.empty() ? std::string()
                         : Base64Encode(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace

// Unlike Insert, a blank job kind is stored too: the caller always gets an id, and needs it to end
// the entry with ClearQueued or FailQueued.
std::string TPrintFailureRepository::RecordQueued(const std::string& jobKind, const std::string& refId,
                                                  const std::string& printerId, const std::string& printerName,
                                                  const std::string& routeCode, const TPrintBytes& payload,
                                                  const TPrintJobSummary& summary) {
  const std::string id = TAppId::NewId();
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "INSERT INTO print_pool_journal (job_id, job_kind, ref_id, printer_id, printer_name, route_code, payload_b64, "
        "created_at, ticket_table, ticket_no, ticket_items, ticket_more_items) VALUES (:job_id, :job_kind, :ref_id, "
        ":printer_id, :printer_name, :route_code, :payload_b64, :created_at, :ticket_table, :ticket_no, "
        ":ticket_items, :ticket_more_items)",
        [&](TSqlQuery& q) {
          BindSummary(q, summary);
          q.ParamByName("job_id").SetAsString(id);
          q.ParamByName("job_kind").SetAsString(TrimText(jobKind));
          q.ParamByName("ref_id").SetAsString(TrimText(refId));
          q.ParamByName("printer_id").SetAsString(TrimText(printerId));
          q.ParamByName("printer_name").SetAsString(TrimText(printerName));
          q.ParamByName("route_code").SetAsString(TrimText(routeCode));
          q.ParamByName("payload_b64").SetAsString(PayloadText(payload));
          q.ParamByName("created_at").SetAsString(TAppClock::NowIso());
        });
  });
  return id;
}

void TPrintFailureRepository::ClearQueued(const std::string& jobId) {
  if (IsBlank(jobId)) return;
  DbWrite([&] {
    TAppDbUtils::ExecBound("DELETE FROM print_pool_journal WHERE job_id = :job_id",
                           [&](TSqlQuery& q) { q.ParamByName("job_id").SetAsString(jobId); });
  });
}

// Returns true only when a journal row was moved. A blank id, or a job already cleared or moved,
// gives false and adds no failure, so a second call for the same job makes no duplicate.
bool TPrintFailureRepository::FailQueued(const std::string& jobId, const std::string& errorMessage) {
  if (IsBlank(jobId)) return false;
  bool moved = false;
  DbWrite([&] {
    auto bindId = [&](TSqlQuery& q) { q.ParamByName("job_id").SetAsString(jobId); };
    if (TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM print_pool_journal WHERE job_id = :job_id", bindId) == 0) return;
    TAppDbUtils::ExecBound(
        "INSERT INTO print_failures (failure_id, job_kind, ref_id, printer_id, printer_name, route_code, "
        "error_message, payload_b64, status, created_at, resolved_at, ticket_table, ticket_no, ticket_items, "
        "ticket_more_items) SELECT :failure_id, job_kind, ref_id, printer_id, printer_name, route_code, "
        ":error_message, payload_b64, 'failed', :created_at, '', ticket_table, ticket_no, ticket_items, "
        "ticket_more_items FROM print_pool_journal WHERE job_id = :job_id",
        [&](TSqlQuery& q) {
          // The failure gets a new id, and created_at is the time of the failure, not of the
          // queueing. The other columns are copied from the journal row.
          q.ParamByName("failure_id").SetAsString(TAppId::NewId());
          q.ParamByName("error_message").SetAsString(TrimText(errorMessage));
          q.ParamByName("created_at").SetAsString(TAppClock::NowIso());
          q.ParamByName("job_id").SetAsString(jobId);
        });
    // Must follow the insert, which reads its values from this row.
    TAppDbUtils::ExecBound("DELETE FROM print_pool_journal WHERE job_id = :job_id", bindId);
    moved = true;
  });
  return moved;
}

// Oldest first, with rowid settling the order of jobs that share a created_at.
void TPrintFailureRepository::ListQueued(std::vector<TPrintFailureRecord>& records) {
  records.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT job_id, job_kind, ref_id, printer_id, printer_name, route_code, payload_b64, created_at, ticket_table, "
      "ticket_no, ticket_items, ticket_more_items FROM print_pool_journal ORDER BY created_at, rowid");
  for (q->Open(); !q->Eof(); q->Next()) {
    TPrintFailureRecord r;
    // Holds the journal's job id here, so it belongs with ClearQueued and FailQueued; SetStatus
    // would find no failure under it.
    r.failure_id = FieldText(*q, "job_id");
    r.job_kind = FieldText(*q, "job_kind");
    r.ref_id = FieldText(*q, "ref_id");
    r.printer_id = FieldText(*q, "printer_id");
    r.printer_name = FieldText(*q, "printer_name");
    r.route_code = FieldText(*q, "route_code");
    r.payload_b64 = FieldText(*q, "payload_b64");
    r.status = "queued";
    r.created_at = FieldText(*q, "created_at");
    ReadSummary(*q, r);
    records.push_back(std::move(r));
  }
  q->Close();
}

std::string TPrintFailureRepository::KeptReprintedPath() {
  return IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "reprinted_not_recorded.txt";
}

// Anything that is not a well-formed id is ignored. The file is rewritten only when the id is new
// to it.
void TPrintFailureRepository::KeepReprinted(const std::string& failureId) {
  if (!IsFailureId(failureId)) return;
  const std::string path = KeptReprintedPath();
  std::set<std::string> ids = ReadKept(path);
  if (ids.insert(failureId).second) WriteKept(path, ids);
}

// Tries each kept id on its own, so one that fails doesn't hold back the others, and returns those
// still not stored. With 3 kept ids and a failure on the second, two are marked 'reprinted' and
// the file and the result keep one.
std::set<std::string> TPrintFailureRepository::StoreKeptReprinted() {
  const std::string path = KeptReprintedPath();
  std::set<std::string> ids = ReadKept(path);
  if (ids.empty()) return ids;
  const size_t before = ids.size();
  for (auto it = ids.begin(); it != ids.end();) {
    try {
      SetStatus(*it, "reprinted");
      // Reached only once SetStatus has returned, so an id whose write raised stays in the set.
      // erase hands back the next position, as the old iterator is no longer valid.
      it = ids.erase(it);
    } catch (const std::exception& e) {
      LogLine(std::string("PrintFailureRepository: reprinted record still not stored: ") + e.what());
      ++it;
    }
  }
  // Written after the statuses are stored: if the program stops in between, the ids are still in
  // the file and are marked again next time instead of being lost.
  if (ids.size() != before) WriteKept(path, ids);
  return ids;
}

}  // namespace varnel
