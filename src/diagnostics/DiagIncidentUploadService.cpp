/*
 * Records diagnostic incidents in the diag_incident_uploads table and sends them to the back
 * office from a background thread. Report limits each kind (domain and error code), then writes a
 * row if the UI thread is free to do so, or else holds the incident in a bounded queue that
 * StorePending empties later. Drain turns 'pending' and 'failed' rows into a job; the worker only
 * sends, and posts each outcome back for MarkRow to write. g_lock guards the upload state and
 * g_busLock the incident state, and neither is taken while the other is held.
 */
#include "diagnostics/DiagIncidentUploadService.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

// Log lines stay short; an exception text can be long.
std::string Clip(const std::string& text, size_t maxBytes) {
  // The dots come after the cut, so the result can be up to 3 bytes longer than maxBytes: a limit
  // of 300 gives at most 303.
  if (text.size() <= maxBytes) return text;
  return std::string(Utf8CutToBytes(text, maxBytes)) + "...";
}

// ---- the stored rows ----

constexpr const char* kColumns =
    "incident_id, domain, severity, error_code, payload_json, status, created_at, last_error";

TDiagIncidentRow ReadRow(const TSqlQuery& q) {
  TDiagIncidentRow r;
  r.IncidentId = FieldText(q, "incident_id");
  r.Domain = FieldText(q, "domain");
  r.Severity = FieldText(q, "severity");
  r.ErrorCode = FieldText(q, "error_code");
  r.PayloadJson = FieldText(q, "payload_json");
  r.Status = FieldText(q, "status");
  r.CreatedAt = FieldText(q, "created_at");
  r.LastError = FieldText(q, "last_error");
  return r;
}

// whereAndOrder goes into the SQL as it stands, so it must be fixed text with named parameters;
// the values come in through bind.
std::vector<TDiagIncidentRow> SelectRows(const std::string& whereAndOrder, const TAppDbUtils::TBind& bind) {
  std::vector<TDiagIncidentRow> rows;
  auto q = dmDatabase->NewQuery();
  q->SetSql(std::string("SELECT ") + kColumns + " FROM diag_incident_uploads " + whereAndOrder);
  bind(*q);
  q->Open();
  for (; !q->Eof(); q->Next()) rows.push_back(ReadRow(*q));
  q->Close();
  return rows;
}

int64_t Write(const std::string& sql, const TAppDbUtils::TBind& bind) {
  int64_t changed = 0;
  DbWrite([&] { changed = TAppDbUtils::ExecBound(sql, bind); });
  return changed;
}

// The database can be read here: the UI thread and an open connection.
bool CanReadNow() { return IsMainThread() && dmDatabase && dmDatabase->Connection().Connected(); }

// The database takes a row now: readable, and no write running that a
// rollback could take the incident down with.
bool CanStoreNow() { return CanReadNow() && !dmDatabase->IsWriteActive(); }

// A stored row as the bus reported it.
TDiagIncident IncidentOfRow(const TDiagIncidentRow& row) {
  TDiagIncident i;
  i.IncidentId = row.IncidentId;
  i.Domain = row.Domain;
  i.Severity = row.Severity;
  i.ErrorCode = row.ErrorCode;
  i.CreatedAt = row.CreatedAt;
  // Message and context live only in the payload. One that cannot be parsed leaves both at their
  // defaults, and the incident is still returned with its column values.
  try {
    const nlohmann::ordered_json payload = ParseOrderedJsonInput(row.PayloadJson);
    if (payload.is_object()) {
      if (payload.contains("message") && payload["message"].is_string()) i.Message = payload["message"].get<std::string>();
      if (payload.contains("context")) i.ContextJson = payload["context"].dump();
    }
  } catch (const std::exception&) {
  }
  return i;
}

// What the back office receives, less the terminal's identity (added when sent).
std::string IncidentPayload(const TDiagIncident& incident) {
  nlohmann::ordered_json body;
  body["incident_id"] = incident.IncidentId;
  body["domain"] = incident.Domain;
  body["severity"] = incident.Severity;
  body["error_code"] = incident.ErrorCode;
  body["message"] = incident.Message;
  // The context is the caller's JSON text; one that does not read goes as text.
  TJsonInputLimits limits;
  limits.MaxBytes = 64 * 1024;
  limits.MaxDepth = 16;
  // Parsing first nests the context as real JSON instead of an escaped string. A malformed text,
  // or one past the limits (64 * 1024 = 65,536 bytes, depth 16), becomes {"text": "..."} cut to
  // 500 bytes plus dots, so a bad context does not cost the incident itself.
  try {
    body["context"] = ParseOrderedJsonInput(incident.ContextJson, limits);
  } catch (const std::exception&) {
    body["context"] = nlohmann::ordered_json{{"text", Clip(incident.ContextJson, 500)}};
  }
  body["occurred_at"] = incident.CreatedAt;
  // The replace handler writes U+FFFD for invalid UTF-8; the default one would throw, and the
  // incident would not be stored.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns false instead of throwing, which lets Report and StorePending keep the incident in
// memory. OR IGNORE makes a second insert of the same incident_id a success that changes nothing.
bool StoreIncident(const TDiagIncident& incident) {
  try {
    Write(
        "INSERT OR IGNORE INTO diag_incident_uploads (incident_id, domain, severity, error_code, payload_json, "
        "status, created_at) VALUES (:id, :domain, :severity, :code, :payload, 'pending', :created)",
        [&](TSqlQuery& q) {
          q.ParamByName("id").SetAsString(incident.IncidentId);
          q.ParamByName("domain").SetAsString(incident.Domain);
          q.ParamByName("severity").SetAsString(incident.Severity);
          q.ParamByName("code").SetAsString(incident.ErrorCode);
          q.ParamByName("payload").SetAsString(IncidentPayload(incident));
          q.ParamByName("created").SetAsString(incident.CreatedAt);
        });
    return true;
  } catch (const std::exception& e) {
    LogLine(std::string("[DiagIncident] store failed: ") + Clip(e.what(), 300));
    return false;
  }
}

// ---- the upload ----

enum class TOutcome { Sent, Failed, Rejected };

struct TSendResult {
  TOutcome Outcome = TOutcome::Failed;
  std::string Reason;
};

// 409 counts as sent because the back office already holds the record. Without an error text, 503
// gives Failed with "HTTP 503" and is tried again, while 400 gives Rejected with "HTTP 400", which
// Drain does not select again.
TSendResult Classify(const TDiagIncidentSendAnswer& a) {
  if (a.Success || a.HttpStatus == 409) return {TOutcome::Sent, ""};
  std::string reason = TrimText(a.ErrorMessage);
  if (reason.empty()) reason = a.HttpStatus == 0 ? "no answer" : "HTTP " + std::to_string(a.HttpStatus);
  reason = Clip(reason, 300);
  // No answer, an expired session, a busy or broken server: the record itself
  // was fine, so it is sent again later.
  const bool retry = a.HttpStatus == 0 || a.AuthExpired || a.RateLimited || a.HttpStatus == 401 ||
                     a.HttpStatus == 419 || a.HttpStatus == 429 || a.HttpStatus >= 500;
  return {retry ? TOutcome::Failed : TOutcome::Rejected, reason};
}

struct TUploadItem {
  std::string IncidentId;
  std::string Body;
};

// Everything the worker needs, copied on the UI thread beforehand, so that the thread touches
// neither the database nor the session services.
struct TUploadJob {
  std::string BaseUrl;
  std::string Token;
  std::vector<TUploadItem> Items;
};

// Guards the variables below. The worker takes it too, to set the cooldown, so a worker that is
// still running must not be joined while it is held.
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_upload;
IDiagIncidentUploadApi* g_api = nullptr;
bool g_running = false;
bool g_stopped = false;
std::chrono::steady_clock::time_point g_cooldownUntil{};

void MarkRow(const std::string& id, const TSendResult& result) {
  // Only the UI thread writes; a mark that cannot be written leaves the row
  // to be sent again, and the back office answers a repeat with 409.
  if (!CanStoreNow()) return;
  try {
    const char* status =
        result.Outcome == TOutcome::Sent ? "sent" : result.Outcome == TOutcome::Failed ? "failed" : "rejected";
    // The status condition keeps a row that was cancelled by opt-out during the upload from being
    // turned back into sent or failed.
    Write(
        "UPDATE diag_incident_uploads SET status = :status, last_error = :error WHERE incident_id = :id AND status "
        "IN ('pending', 'failed')",
        [&](TSqlQuery& q) {
          q.ParamByName("status").SetAsString(status);
          TAppDbUtils::SetParamTextOrNull(q.ParamByName("error"), result.Reason);
          q.ParamByName("id").SetAsString(id);
        });
    LogLine("[DiagIncidentUpload] " + id + " " + status + (result.Reason.empty() ? "" : ": " + result.Reason));
  } catch (const std::exception& e) {
    LogLine(std::string("[DiagIncidentUpload] mark failed: ") + Clip(e.what(), 300));
  }
}

void RunUpload(const TUploadJob& job, IDiagIncidentUploadApi* api, const TWorkerToken& token) {
  for (const TUploadItem& item : job.Items) {
    // Checked between records only, so a send in progress runs to its end.
    if (token.Terminated()) break;
    TDiagIncidentSendAnswer answer;
    try {
      answer = api->Send(job.BaseUrl, job.Token, item.Body);
    } catch (const std::exception& e) {
      answer.ErrorMessage = e.what();
    }
    const TSendResult result = Classify(answer);
    UiDispatcher().Post([id = item.IncidentId, result] { MarkRow(id, result); });
    // A rejected record says nothing about the next one, so the loop goes on after it as after a
    // sent one; only Failed ends the run.
    if (result.Outcome != TOutcome::Failed) continue;
    // The rest would meet the same server: they wait for the next drain.
    if (answer.RateLimited || answer.HttpStatus == 429) {
      // A retry time of zero or less takes the default, and the clamp then keeps the pause between
      // 1 second and the maximum.
      const int seconds = std::clamp(answer.RetryAfterSec > 0 ? answer.RetryAfterSec
                                                               : TDiagIncidentUploadService::kDefaultCooldownSec,
                                     1, TDiagIncidentUploadService::kMaxCooldownSec);
      std::lock_guard<std::mutex> g(g_lock);
      g_cooldownUntil = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }
    break;
  }
}

// The body as sent: the stored record with this terminal's identity.
bool BuildBody(const TDiagIncidentRow& row, const std::string& appVersion, const std::string& terminalId,
               const std::string& storeId, std::string& body, std::string& error) {
  nlohmann::ordered_json payload;
  try {
    payload = ParseOrderedJsonInput(row.PayloadJson);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (!payload.is_object()) {
    error = "the stored record is not an object";
    return false;
  }
  // The identity is added when sending rather than stored, so it has the values current at the
  // upload. The id is written again from the column, so that body and row agree.
  payload["incident_id"] = row.IncidentId;
  payload["app_version"] = appVersion;
  payload["terminal_id"] = terminalId;
  payload["store_id"] = storeId;
  body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return true;
}

}  // namespace

// The api is not owned. A running upload keeps the pointer it was started with, so that object
// must outlive the upload even after another one is set.
void SetDiagIncidentUploadApi(IDiagIncidentUploadApi* api) {
  std::lock_guard<std::mutex> g(g_lock);
  g_api = api;
}

bool TDiagIncidentUploadService::StartUpload(std::function<void(const TWorkerToken&)> body) {
  // Declared before the guard and so destroyed after it: the old worker goes away with g_lock
  // already released.
  std::unique_ptr<TBackgroundWorker> finished;
  std::lock_guard<std::mutex> g(g_lock);
  // g_running may already be false here, because the worker posts that reset before its thread
  // ends. Drain then leaves the rows for a later call.
  if (g_upload && !g_upload->Finished()) return false;
  finished = std::move(g_upload);  // joined at once: it has ended
  g_upload = std::make_unique<TBackgroundWorker>(std::move(body));
  return true;
}

// force skips the automatic-upload setting and the cooldown, but not the checks for shutdown, a
// running upload, a missing api or sign-in. Queued incidents are stored before any of these
// checks, so they reach the table even when nothing is sent.
void TDiagIncidentUploadService::Drain(int limit, bool force) {
  try {
    DiagIncidentBus::StorePending();
    if (!force && !TStoreContextService::IsDiagAutoIncidentEnabled()) return;
    IDiagIncidentUploadApi* api = nullptr;
    {
      std::lock_guard<std::mutex> g(g_lock);
      if (g_stopped || g_running || !g_api) return;
      if (!force && std::chrono::steady_clock::now() < g_cooldownUntil) return;
      api = g_api;
    }
    // CanStoreNow also confines the rest to the UI thread, at a moment when MarkRow can write.
    if (!TServerSessionService::IsSignedIn() || !CanStoreNow()) return;
    const int count = limit > 0 ? limit : kDefaultDrainLimit;
    // New rows go first, so that records which keep failing cannot crowd them out of the limit.
    // Within a status the oldest leads, and incident_id settles equal times.
    const std::vector<TDiagIncidentRow> rows =
        SelectRows("WHERE status IN ('pending', 'failed') ORDER BY CASE status WHEN 'pending' THEN 0 ELSE 1 END, "
                   "created_at, incident_id LIMIT :limit",
                   [&](TSqlQuery& q) { q.ParamByName("limit").SetAsInteger(count); });
    if (rows.empty()) return;
    TUploadJob job;
    job.BaseUrl = TServerSessionService::GetServerBaseUrl();
    job.Token = TServerSessionService::GetAuthToken();
    const std::string appVersion = GetAppVersion();
    const std::string terminalId = TStoreContextService::GetTerminalId();
    const std::string storeId = TServerSessionService::GetServerStoreId();
    for (const TDiagIncidentRow& row : rows) {
      TUploadItem item;
      item.IncidentId = row.IncidentId;
      std::string error;
      if (!BuildBody(row, appVersion, terminalId, storeId, item.Body, error)) {
        // Rejecting takes the row out of the selection; left pending, it would use up a place in
        // later drains.
        MarkRow(row.IncidentId, {TOutcome::Rejected, "stored record unreadable: " + Clip(error, 200)});
        continue;
      }
      job.Items.push_back(std::move(item));
    }
    if (job.Items.empty()) return;
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_running = true;
    }
    const bool started = StartUpload([job, api](const TWorkerToken& token) {
      try {
        RunUpload(job, api, token);
      } catch (const std::exception& e) {
        LogLine(std::string("[DiagIncidentUpload] upload: ") + Clip(e.what(), 300));
      }
      // Posted behind the row marks instead of being done on the worker: if the flag fell earlier,
      // a drain could select rows whose marks are still waiting and send them twice.
      UiDispatcher().Post([] {
        std::lock_guard<std::mutex> g(g_lock);
        g_running = false;
      });
    });
    if (!started) {
      std::lock_guard<std::mutex> g(g_lock);
      g_running = false;
    }
  } catch (const std::exception& e) {
    LogLine(std::string("[DiagIncidentUpload] drain: ") + Clip(e.what(), 300));
  }
}

void TDiagIncidentUploadService::CancelPendingOnOptOut() {
  // Takes failed rows as well as pending ones, since Drain would send both. A running upload is
  // not stopped, but MarkRow leaves the cancelled rows as they are. There is no catch here, so a
  // write error reaches the caller.
  Write(
      "UPDATE diag_incident_uploads SET status = 'cancelled', last_error = 'opt-out' WHERE status IN ('pending', "
      "'failed')",
      [](TSqlQuery&) {});
}

bool TDiagIncidentUploadService::IsUploadRunning() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_running;
}

std::vector<TDiagIncidentRow> TDiagIncidentUploadService::ListStored() {
  // Rows of every status, oldest first; rowid settles equal times.
  return SelectRows("ORDER BY created_at, rowid", [](TSqlQuery&) {});
}

void TDiagIncidentUploadService::Shutdown() {
  std::lock_guard<std::mutex> g(g_lock);
  // Stays set, so a later Drain returns before it starts a worker; only ResetForTests clears it.
  g_stopped = true;
  if (!g_upload) return;
  g_upload->Terminate();
  // No wait: the thread ends by itself once it sees the request.
  g_upload->Abandon();
  g_upload.reset();
}

bool TDiagIncidentUploadService::WaitIdleForTests(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // g_running is cleared by a posted task, so the loop has to run the dispatcher's queue itself;
  // merely sleeping on the UI thread would last until the timeout.
  while (std::chrono::steady_clock::now() < until) {
    UiDispatcher().ProcessPending();
    if (!IsUploadRunning()) {
      // Runs what was posted between the first pass and the check.
      UiDispatcher().ProcessPending();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void TDiagIncidentUploadService::ResetForTests() {
  WaitIdleForTests(10000);
  // Declared outside the block so that its destructor runs after g_lock is released; a worker
  // still running may need that lock to finish.
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(g_lock);
    worker = std::move(g_upload);
    g_running = false;
    g_stopped = false;
    g_cooldownUntil = {};
  }
}

namespace DiagIncidentBus {

namespace {
// Guards the bus state below against reports from several threads. std::mutex is not recursive, so
// a function here that locks it must not be called with it held.
std::mutex g_busLock;
std::deque<TDiagIncident> g_queue;
bool g_busStopped = false;
std::map<std::pair<std::string, std::string>, int> g_repeated;  // (domain, code) -> consecutive failures

// The bound of one kind: its window and what was recorded and left out.
struct TKindCount {
  uint64_t WindowStart = 0;
  size_t InWindow = 0;
  // Outlives the window: it returns to 0 only when the kind is recorded again, and that incident's
  // message then carries the number.
  size_t NotRecorded = 0;
};
std::map<std::pair<std::string, std::string>, TKindCount> g_kinds;

// Incidents of the kind not sent yet: stored ("pending" or "failed") and waiting in memory.
size_t UnsentOfKind(const std::string& domain, const std::string& errorCode) {
  size_t unsent = 0;
  // Off the UI thread, or when the query fails, only the queue is counted, so the result can be
  // lower than the real number. The query runs before the lock is taken, so reporting threads do
  // not wait for the database.
  try {
    if (CanReadNow())
      unsent = static_cast<size_t>(TAppDbUtils::ScalarInt(
          "SELECT COUNT(*) FROM diag_incident_uploads WHERE status IN ('pending', 'failed') AND domain = :domain "
          "AND error_code = :code",
          [&](TSqlQuery& q) {
            q.ParamByName("domain").SetAsString(domain);
            q.ParamByName("code").SetAsString(errorCode);
          }));
  } catch (const std::exception&) {
  }
  std::lock_guard<std::mutex> g(g_busLock);
  for (const TDiagIncident& i : g_queue) unsent += i.Domain == domain && i.ErrorCode == errorCode ? 1 : 0;
  return unsent;
}

// Whether the kind takes one more incident now; when it does, how many of
// it were left out before, and when it does not, whether this is the first
// left out since the last one recorded.
bool TakeKindRoom(const std::string& domain, const std::string& errorCode, size_t& leftOutBefore,
                  bool& firstLeftOut) {
  // Counted before the lock because UnsentOfKind takes it as well.
  const size_t unsent = UnsentOfKind(domain, errorCode);
  const uint64_t now = GetTickCount64();
  std::lock_guard<std::mutex> g(g_busLock);
  TKindCount& k = g_kinds[{domain, errorCode}];
  // A window starts with the first incident after the last one ran out, not at fixed times. The
  // test for 0 also covers a kind seen for the first time, whose WindowStart is not set yet.
  if (k.InWindow == 0 || now - k.WindowStart >= kIncidentKindWindowMs) {
    k.WindowStart = now;
    k.InWindow = 0;
  }
  if (k.InWindow >= kMaxIncidentsPerKindPerWindow || unsent >= kMaxUnsentIncidentsPerKind) {
    firstLeftOut = ++k.NotRecorded == 1;
    return false;
  }
  ++k.InWindow;
  // After three were left out, the next recorded one gets leftOutBefore = 3 and the count
  // restarts, so the refusal after that is a first one again and is logged.
  leftOutBefore = k.NotRecorded;
  k.NotRecorded = 0;
  return true;
}

// Back at the front of the queue, oldest first, within its bound.
void Requeue(std::vector<TDiagIncident>& incidents) {
  std::lock_guard<std::mutex> g(g_busLock);
  // Pushing in reverse keeps the order: B, C put back before a queued D gives B, C, D. If that is
  // too many, the oldest are dropped from the front.
  for (auto it = incidents.rbegin(); it != incidents.rend(); ++it) g_queue.push_front(std::move(*it));
  while (g_queue.size() > kMaxQueuedIncidents) g_queue.pop_front();
}
}  // namespace

bool Report(const std::string& domain, const std::string& severity, const std::string& errorCode,
            const std::string& contextJson, const std::string& message) {
  try {
    {
      std::lock_guard<std::mutex> g(g_busLock);
      if (g_busStopped) return false;
    }
    size_t leftOut = 0;
    bool firstLeftOut = false;
    if (!TakeKindRoom(domain, errorCode, leftOut, firstLeftOut)) {
      if (firstLeftOut)
        LogLine("[DiagIncident] domain=" + domain + " code=" + errorCode +
                ": too many of this kind; further ones are counted, not recorded");
      // True although nothing was recorded: the incident has been counted, and
      // ReportRepeatedFailure may clear its own count.
      return true;
    }
    const std::string note =
        leftOut > 0 ? " (" + std::to_string(leftOut) + " more of this kind were not recorded)" : std::string();
    TDiagIncident incident;
    incident.IncidentId = TAppId::NewId();
    incident.Domain = domain;
    incident.Severity = severity;
    incident.ErrorCode = errorCode;
    incident.ContextJson = contextJson.empty() ? "{}" : contextJson;
    // The message is cut to leave room for the note, so both together stay within kMaxMessageBytes
    // and a long message does not push the number out.
    incident.Message = std::string(Utf8CutToBytes(message, kMaxMessageBytes - note.size())) + note;
    incident.CreatedAt = TAppClock::NowIso();
    // The context may carry order data; only the fixed fields are logged.
    LogLine("[DiagIncident] domain=" + domain + " severity=" + severity + " code=" + errorCode +
            " message=" + Clip(message, 300));
    if (CanStoreNow() && StoreIncident(incident)) {
      // A successful write shows that the database takes rows now, so incidents queued earlier
      // follow at once.
      StorePending();
      return true;
    }
    bool dropped = false;
    {
      std::lock_guard<std::mutex> g(g_busLock);
      // When the queue is full the oldest incident gives way to the newest. The drop is only noted
      // here and logged once the lock is released.
      if (g_queue.size() >= kMaxQueuedIncidents) {
        g_queue.pop_front();
        dropped = true;
      }
      g_queue.push_back(incident);
    }
    if (dropped) LogLine("[DiagIncident] queue full; oldest incident dropped");
    // Stored once the UI thread is free of the write that is running now.
    UiDispatcher().Post([] { StorePending(); });
    return true;
  } catch (...) {
    return false;
  }
}

void ReportRepeatedFailure(const std::string& domain, const std::string& errorCode, const std::string& message,
                           const std::string& contextJson, int threshold) {
  if (threshold <= 0) threshold = 3;
  {
    std::lock_guard<std::mutex> g(g_busLock);
    if (g_busStopped) return;
    // With threshold 3 the first and second failures return here and the third is reported. A
    // successful report clears the count, so three more are needed for the next one; a failed
    // report keeps it, so the very next failure tries again.
    if (++g_repeated[{domain, errorCode}] < threshold) return;
  }
  // Report takes the bus lock itself.
  if (Report(domain, "error", errorCode, contextJson, message)) {
    std::lock_guard<std::mutex> g(g_busLock);
    g_repeated.erase({domain, errorCode});
  }
}

void ClearRepeatedFailure(const std::string& domain, const std::string& errorCode) {
  std::lock_guard<std::mutex> g(g_busLock);
  g_repeated.erase({domain, errorCode});
}

int RepeatedFailureCount(const std::string& domain, const std::string& errorCode) {
  std::lock_guard<std::mutex> g(g_busLock);
  // find instead of operator[], so that asking does not add an entry.
  auto it = g_repeated.find({domain, errorCode});
  return it == g_repeated.end() ? 0 : it->second;
}

std::vector<TDiagIncident> PendingIncidents() {
  // Copies only: rows and queue stay as they are. If the query fails, the queued incidents are
  // still returned.
  std::vector<TDiagIncident> all;
  try {
    if (CanReadNow())
      for (const TDiagIncidentRow& row :
           SelectRows("WHERE status IN ('pending', 'failed') ORDER BY created_at, rowid", [](TSqlQuery&) {}))
        all.push_back(IncidentOfRow(row));
  } catch (const std::exception&) {
  }
  std::lock_guard<std::mutex> g(g_busLock);
  all.insert(all.end(), g_queue.begin(), g_queue.end());
  return all;
}

// Moves the oldest incidents out of the queue. The caller then holds them alone and must store
// them or put them back, as StorePending does through Requeue.
std::vector<TDiagIncident> TakePending(size_t maxCount) {
  std::lock_guard<std::mutex> g(g_busLock);
  std::vector<TDiagIncident> taken;
  while (!g_queue.empty() && taken.size() < maxCount) {
    taken.push_back(std::move(g_queue.front()));
    g_queue.pop_front();
  }
  return taken;
}

size_t StorePending() {
  try {
    if (!CanStoreNow()) return 0;
    // Taking the queue out first lets the writes run without the bus lock, so other threads can go
    // on reporting meanwhile.
    std::vector<TDiagIncident> waiting = TakePending(kMaxQueuedIncidents);
    size_t stored = 0;
    for (; stored < waiting.size(); ++stored)
      if (!StoreIncident(waiting[stored])) break;
    // Storing stops at the first failure. With five waiting and the third failing, two are stored,
    // the last three go back to the front in order, and the result is 2.
    if (stored < waiting.size()) {
      std::vector<TDiagIncident> rest(std::make_move_iterator(waiting.begin() + static_cast<std::ptrdiff_t>(stored)),
                                      std::make_move_iterator(waiting.end()));
      Requeue(rest);
    }
    return stored;
  } catch (...) {
    return 0;
  }
}

void Shutdown() {
  std::lock_guard<std::mutex> g(g_busLock);
  // Ends new reports only. Incidents already queued stay, and StorePending can still write them.
  g_busStopped = true;
}

void ResetForTests() {
  try {
    // Done before the bus lock is taken; if the rows cannot be deleted, the state in memory is
    // cleared all the same.
    if (CanStoreNow()) Write("DELETE FROM diag_incident_uploads", [](TSqlQuery&) {});
  } catch (const std::exception&) {
  }
  std::lock_guard<std::mutex> g(g_busLock);
  g_queue.clear();
  g_repeated.clear();
  g_kinds.clear();
  g_busStopped = false;
}

}  // namespace DiagIncidentBus

}  // namespace varnel
