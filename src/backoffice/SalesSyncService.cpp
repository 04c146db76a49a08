/*
 * Uploads finished sales from the local database to the server in the background and records how
 * each attempt ended. A run starts on a worker thread, builds the payloads in UI-thread steps,
 * sends them one at a time from the worker, and goes back to the UI thread to mark rows or set a
 * cooldown. Orders that fail are held back in an in-memory table shared by both threads under its
 * own lock, while run state and cooldown live in one shared frame. The rest reads the same order
 * rows to give the status line and the list of refused sales.
 */
#include "backoffice/SalesSyncService.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "backoffice/ServerApiClient.h"
#include "backoffice/SyncFrame.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/ValueLimits.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// Shared by HasPendingOrders and ListPendingOrders, so both see the same orders as due. The outer
// parentheses keep the OR from swallowing the AND terms after it. MarkSynced and MarkSyncError
// move an order away from 'local_only', which is what takes it out of this set. GetSyncSummary
// spells out the same conditions in its own SQL, so a change here has to be repeated there or the
// pending count drifts.
constexpr const char* kDueWhere =
    "(payment_status = 'paid'    OR upper(order_status) IN ('CANCELLED', 'REFUNDED'))   AND sync_status = "
    "'local_only'   AND COALESCE(is_restored, 0) = 0   AND (legacy_cart_code IS NULL OR legacy_cart_code = '')";

// TDateTime counts in days, so minutes and seconds are divided by these before being added to a
// time.
constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecondsPerDay = 86400.0;

// ---- deferral table ----

struct TDeferEntry {
  // Picks the waiting time in DeferMinutes; it grows with further failures and goes back to zero
  // only when the entry is removed.
  int FailLevel = 0;
  int ServerErrorSweeps = 0;
  // The order revision the deferral was recorded for. A negative value matches whatever revision
  // the order has.
  int64_t Revision = -1;
  // Zero lies in the past, so a fresh entry holds nothing back until a failure sets a time.
  TDateTime RetryAt = 0;
};

// Orders the map by lowercased id, so "ab-1" and "AB-1" share one entry.
struct TCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const { return LowerAscii(a) < LowerAscii(b); }
};

// Lock guards Entries, which the worker changes during an upload and the UI thread reads and
// changes while preparing one. The table lives in memory, so a restart forgets the deferrals and
// the orders are tried again at once.
struct TDeferTable {
  std::mutex Lock;
  std::map<std::string, TDeferEntry, TCaseInsensitiveLess> Entries;
};

// Never freed: an abandoned upload thread may still use it at process end.
TDeferTable& Deferrals() {
  static TDeferTable* table = new TDeferTable();
  return *table;
}

// ---- service state ----

// The upload's own shutdown: a short wait, serving no step (the payloads
// wait on the UI thread), and the steps it waited for do nothing once run.
constexpr TSyncFrame::TStopRule kStopRule{1000, false, false};

// Lives as long as the process, like the deferral table: a run calls into it up to its last step,
// Finish.
TSyncFrame& Frame() {
  static TSyncFrame* frame = new TSyncFrame("SalesSyncService");
  return *frame;
}

// Share of the cooldown added as jitter, from 0 to 1. A negative value makes ComputeCooldownUntil
// draw a random amount instead.
std::atomic<double> g_jitterShare{-1.0};

// Runs fn on the UI thread and waits; its exception comes back to the caller.
void RunOnUi(const std::function<void()>& fn) { Frame().OnUi(fn); }

}  // namespace

// ---- TSalesUploadDeferral ----

int TSalesUploadDeferral::DeferMinutes(int failLevel) {
  // Levels 1, 2 and 3 wait 10, 30 and 120 minutes, and from level 4 on the wait stays at 360. A
  // negative level also gets the longest wait.
  if (failLevel < 0) return 360;
  if (failLevel <= 1) return 10;
  if (failLevel == 2) return 30;
  if (failLevel == 3) return 120;
  return 360;
}

// Raises the level and holds the order back from now. A first failure at 10:00 allows a retry at
// 10:10; if that retry fails at 10:10, the next one comes at 10:40. The old entry must survive its
// expiry for this, so it is removed by Clear and not by time. A blank id is ignored.
void TSalesUploadDeferral::RecordFailure(const std::string& orderId, TDateTime now, int64_t revision) {
  if (TrimText(orderId).empty()) return;
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  TDeferEntry& e = t.Entries[orderId];
  ++e.FailLevel;
  e.Revision = revision;
  e.RetryAt = now + DeferMinutes(e.FailLevel) / kMinutesPerDay;
}

// Counts runs that stopped at this order and defers it on the third. Starting from a new entry,
// the count goes 1, 2 and returns false, then reaches 3, is set back to 0, raises the level to 1
// and returns true with a 10 minute wait. Three more such runs are needed for level 2.
bool TSalesUploadDeferral::RecordServerErrorSweep(const std::string& orderId, TDateTime now, int64_t revision) {
  if (TrimText(orderId).empty()) return false;
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  auto [it, created] = t.Entries.try_emplace(orderId);
  TDeferEntry& e = it->second;
  if (created) {
    e.Revision = revision;
  } else if (e.Revision != revision) {
    // An edited order starts counting again; its level stays.
    e.Revision = revision;
    e.ServerErrorSweeps = 0;
  }
  if (++e.ServerErrorSweeps <= 2) return false;
  e.ServerErrorSweeps = 0;
  ++e.FailLevel;
  e.RetryAt = now + DeferMinutes(e.FailLevel) / kMinutesPerDay;
  return true;
}

// An order is held back while its retry time is ahead and its revision is the recorded one.
// Recorded at revision 4 and edited to 5, it is due again at once, since the edit may have cured
// the failure.
bool TSalesUploadDeferral::IsDeferred(const std::string& orderId, TDateTime now, int64_t revision) {
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.Entries.find(orderId);
  if (it == t.Entries.end()) return false;
  const TDeferEntry& e = it->second;
  return (e.Revision < 0 || e.Revision == revision) && e.RetryAt > now;
}

void TSalesUploadDeferral::Clear(const std::string& orderId) {
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  t.Entries.erase(orderId);
}

// Counts entries whose wait has run out as well, so it can exceed the number of orders held back
// now.
int TSalesUploadDeferral::Count() {
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  return static_cast<int>(t.Entries.size());
}

void TSalesUploadDeferral::ClearAll() {
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  t.Entries.clear();
}

// Copies the entry out under the lock. The output arguments stay untouched when the order has no
// entry.
bool TSalesUploadDeferral::Peek(const std::string& orderId, int& failLevel, int& serverErrorSweeps,
                                int64_t& revision, TDateTime& retryAt) {
  TDeferTable& t = Deferrals();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.Entries.find(orderId);
  if (it == t.Entries.end()) return false;
  failLevel = it->second.FailLevel;
  serverErrorSweeps = it->second.ServerErrorSweeps;
  revision = it->second.Revision;
  retryAt = it->second.RetryAt;
  return true;
}

// ---- the run ----

namespace {

// One upload run. The worker owns it through a shared pointer, so an
// abandoned thread keeps what it reads.
class TSalesSyncThread {
 public:
  std::string BaseUrl;
  std::string AuthToken;
  int MaxCount = 20;
  // The three vectors run in parallel: one index names the order, its JSON and the revision that
  // JSON was built from. An empty payload means the build failed, and Upload skips that order.
  std::vector<std::string> OrderIds;
  std::vector<std::string> Payloads;
  std::vector<int64_t> ExpectedRevisions;
  bool ListLoaded = false;
  size_t PrepareIndex = 0;
  bool AllPrepared = false;
  int SyncedCount = 0;
  // From here to MarkResult, the fields carry values between the worker and the UI steps. They
  // need no lock because the worker waits in RunOnUi while a step uses them.
  size_t CurrentIndex = 0;
  std::string CurrentServerId;
  int CurrentStatus = 0;
  std::string CurrentMessage;
  int RetryAfterSeconds = 0;
  bool MarkResult = false;
  TSalesSyncService::TOnDone OnDone;

  void Execute(const TWorkerToken& token, uint64_t generation);

 private:
  // The synchronised steps; each does nothing once the run was told to end.
  void PreparePayloads(const TWorkerToken& token);
  void MarkCurrentSynced(const TWorkerToken& token);
  void MarkCurrentSyncError(const TWorkerToken& token);
  void ApplyCooldown(const TWorkerToken& token);
  void Upload(const TWorkerToken& token);
};

void ReportHttpFailure(const std::string& message) {
  DiagIncidentBus::ReportRepeatedFailure("sync", "sales_upload_http", message, "{}", 3);
}

// Loads the order list on the first call, then builds at most four payloads per call so that the
// UI thread gets control back in between. Twenty orders take five calls; an empty list sets
// AllPrepared on the first.
void TSalesSyncThread::PreparePayloads(const TWorkerToken& token) {
  if (token.Terminated()) return;
  if (!ListLoaded) {
    ListLoaded = true;
    OrderIds = TSalesSyncService::ListPendingOrders(MaxCount);
    Payloads.assign(OrderIds.size(), std::string());
    ExpectedRevisions.assign(OrderIds.size(), 0);
  }
  for (int built = 0; built < 4 && PrepareIndex < OrderIds.size(); ++built, ++PrepareIndex) {
    const std::string& id = OrderIds[PrepareIndex];
    try {
      TSalesSyncService::BuildPayloadJson(id, ExpectedRevisions[PrepareIndex], Payloads[PrepareIndex]);
    } catch (const std::exception& e) {
      LogLine("SalesSyncService: BuildPayloadJson failed for " + id + ": " + e.what());
      // Drops whatever the failed build may have left, so that a partial payload is not uploaded.
      Payloads[PrepareIndex].clear();
    }
    // The revision is read again because a failed build may not have delivered one. If that read
    // fails too it gives -1, and the deferral then holds for any revision.
    if (Payloads[PrepareIndex].empty())
      TSalesUploadDeferral::RecordFailure(id, NowLocal(), TSalesSyncService::ReadLocalRevision(id));
  }
  if (PrepareIndex >= OrderIds.size()) AllPrepared = true;
}

void TSalesSyncThread::MarkCurrentSynced(const TWorkerToken& token) {
  // Cleared first, so that a stopped run or an exception reads as "not marked" and not as the
  // result of the previous order.
  MarkResult = false;
  if (token.Terminated()) return;
  try {
    MarkResult = TSalesSyncService::MarkSynced(OrderIds[CurrentIndex], CurrentServerId, ExpectedRevisions[CurrentIndex]);
  } catch (const std::exception& e) {
    LogLine(std::string("TSalesSyncThread.MarkCurrentSynced: Exception: ") + e.what());
  }
}

void TSalesSyncThread::MarkCurrentSyncError(const TWorkerToken& token) {
  MarkResult = false;
  if (token.Terminated()) return;
  try {
    MarkResult = TSalesSyncService::MarkSyncError(OrderIds[CurrentIndex], ExpectedRevisions[CurrentIndex],
                                                  CurrentStatus, CurrentMessage);
  } catch (const std::exception& e) {
    LogLine(std::string("TSalesSyncThread.MarkCurrentSyncError: Exception: ") + e.what());
  }
}

void TSalesSyncThread::ApplyCooldown(const TWorkerToken& token) {
  if (token.Terminated()) return;
  Frame().SetCooldownUntil(TSalesSyncService::ComputeCooldownUntil(RetryAfterSeconds));
}

// Sends the orders oldest first and sorts the answers into three groups. Trouble that would hit
// the next order as well (network, expired token, rate limit, server unavailable) ends the batch.
// A success or a refusal of this one sale is written to its row and the loop goes on. Other
// failures defer the order and the loop goes on too.
void TSalesSyncThread::Upload(const TWorkerToken& token) {
  for (CurrentIndex = 0; CurrentIndex < OrderIds.size(); ++CurrentIndex) {
    if (token.Terminated()) return;
    const std::string id = OrderIds[CurrentIndex];
    if (Payloads[CurrentIndex].empty()) continue;
    TServerUploadResult r;
    try {
      r = TServerApiClient::UploadPosSale(BaseUrl, AuthToken, Payloads[CurrentIndex]);
    } catch (const std::exception& e) {
      LogLine("TSalesSyncThread.Execute: network exception for " + id + ": " + e.what() + " — aborting batch");
      ReportHttpFailure(e.what());
      return;
    }
    const int status = r.HttpStatus;
    // Expired tokens and rate limits are handled before the general status checks, so they neither
    // count against the order nor mark it.
    if (r.AuthExpired) {
      LogLine("TSalesSyncThread.Execute: token expired, aborting remaining uploads");
      return;
    }
    if (r.RateLimited) {
      RetryAfterSeconds = r.RetryAfterSec;
      RunOnUi([&] { ApplyCooldown(token); });
      LogLine("TSalesSyncThread.Execute: rate limited (429), aborting batch, cooldown set");
      return;
    }
    // Without success, 0, 403, 404, 5xx and 200 to 399 end the batch, as they say little about the
    // sale itself. The order stays 'local_only' and is due again.
    if (!r.Success && (status == 0 || status == 403 || status == 404 || status >= 500 ||
                       (status >= 200 && status <= 399))) {
      LogLine("TSalesSyncThread.Execute: server unavailable (HTTP " + std::to_string(status) + "), aborting batch");
      // A 2xx without the server's id counts like a server error, so such an
      // order is held back after three runs instead of blocking every later sale.
      const bool sweep = status >= 500 || (status >= 200 && status <= 299);
      // A 503 or a 200 without an id counts against the order; 0, 302, 403 and 404 do not. The
      // batch ends even when the order has just been deferred: the next run leaves it out in
      // ListPendingOrders and begins with the sale after it.
      if (sweep && TSalesUploadDeferral::RecordServerErrorSweep(id, NowLocal(), ExpectedRevisions[CurrentIndex])) {
        if (status >= 500)
          LogLine("TSalesSyncThread.Execute: " + id + " got 5xx on repeated sweeps; deferred so later sales can upload");
        else
          LogLine("TSalesSyncThread.Execute: " + id +
                  " got answers without a server id on repeated sweeps; deferred so later sales can upload");
      }
      ReportHttpFailure("HTTP " + std::to_string(status) + " " + r.ErrorMessage);
      return;
    }
    if (r.Success) {
      // The row is not marked, so the sale stays pending and is sent again later. With 600 seconds
      // plus jitter, capped at 900, the cooldown lasts 10 to 15 minutes.
      if (r.SyncSchemaVersion < 2) {
        RetryAfterSeconds = 600;
        RunOnUi([&] { ApplyCooldown(token); });
        LogLine("TSalesSyncThread.Execute: server did not acknowledge schema v2; keep pending and abort batch");
        return;
      }
      CurrentServerId = r.ServerId;
      RunOnUi([&] { MarkCurrentSynced(token); });
      // False when the order was edited while its payload was under way, and also when the run was
      // stopped or the write threw. The row then stays pending and a later run sends its current
      // state.
      if (MarkResult) {
        TSalesUploadDeferral::Clear(id);
        ++SyncedCount;
        DiagIncidentBus::ClearRepeatedFailure("sync", "sales_upload_fail");
        DiagIncidentBus::ClearRepeatedFailure("sync", "sales_upload_http");
      } else {
        LogLine("TSalesSyncThread.Execute: local revision changed during upload; keep pending " + id);
      }
      continue;
    }
    // The server refused the content of this sale, so sending the same data again would not help.
    // The row becomes 'sync_error', leaves the due set and shows up in ListRefusedSales; its
    // deferral is no longer needed.
    if (status == 400 || status == 409 || status == 422) {
      CurrentStatus = status;
      CurrentMessage = r.ErrorMessage;
      RunOnUi([&] { MarkCurrentSyncError(token); });
      TSalesUploadDeferral::Clear(id);
      LogLine("TSalesSyncThread.Execute: quarantined order " + id + " (HTTP " + std::to_string(status) +
              "): " + r.ErrorMessage);
      DiagIncidentBus::ReportRepeatedFailure("sync", "sales_upload_fail", r.ErrorMessage, "{}", 1);
      continue;
    }
    // Reached by the remaining statuses, such as 413. The order waits by its level while the loop
    // carries on with the next one.
    TSalesUploadDeferral::RecordFailure(id, NowLocal(), ExpectedRevisions[CurrentIndex]);
    LogLine("TSalesSyncThread.Execute: upload failed for " + id + " (HTTP " + std::to_string(status) +
            "), deferred: " + r.ErrorMessage);
    DiagIncidentBus::ReportRepeatedFailure("sync", "sales_upload_fail", r.ErrorMessage, "{}", 3);
  }
}

// Payloads are built on the UI thread and the network calls stay on the worker. The loop tests the
// token as well as AllPrepared, because PreparePayloads returns without progress once the run is
// stopped and would otherwise be called forever.
void TSalesSyncThread::Execute(const TWorkerToken& token, uint64_t generation) {
  try {
    while (!AllPrepared && !token.Terminated()) RunOnUi([&] { PreparePayloads(token); });
    if (!OrderIds.empty())
      LogLine("TSalesSyncThread.Execute: Thread started. " + std::to_string(OrderIds.size()) + " order(s) pending");
    Upload(token);
    LogLine("TSalesSyncThread.Execute: Thread finished. Synced=" + std::to_string(SyncedCount) + "/" +
            std::to_string(OrderIds.size()));
  } catch (const std::exception& e) {
    LogLine(std::string("TSalesSyncThread.Execute: ") + e.what());
  }
  // Placed after the catch, so it is reached after a full run, an early return from Upload and a
  // logged exception alike.
  Frame().Finish(token, generation, {}, OnDone);
}

}  // namespace

// ---- TSalesSyncService ----

void TSalesSyncService::Start(TOnDone onDone, int maxCount) {
  // Refusal is asked before the database is touched. When the start is refused or nothing is due,
  // the method returns without calling onDone.
  const TSyncFrame::TRefusal refusal = Frame().Refusal();
  if (refusal != TSyncFrame::TRefusal::None) {
    LogLine(std::string("SalesSyncService: skip, ") + TSyncFrame::RefusalText(refusal));
    return;
  }
  if (!HasPendingOrders()) return;
  auto run = std::make_shared<TSalesSyncThread>();
  // Token and address are read once here, so the whole run uses the same session even if the
  // sign-in changes meanwhile.
  run->AuthToken = TServerSessionService::GetAuthToken();
  run->BaseUrl = TServerSessionService::GetServerBaseUrl();
  run->MaxCount = maxCount > 0 ? maxCount : 20;
  run->OnDone = std::move(onDone);
  std::lock_guard<std::mutex> g(Frame().Lock);
  // The lambda holds its own shared pointer to the run, which keeps the run alive after this
  // method returns.
  Frame().StartLocked([run](const TWorkerToken& token, uint64_t generation) { run->Execute(token, generation); });
}

bool TSalesSyncService::IsRunning() { return Frame().IsRunning(); }

void TSalesSyncService::Shutdown() { Frame().Stop(kStopRule); }

// Does not look at deferrals. When the due orders are all held back, a run still starts, finds an
// empty list and finishes with nothing sent.
bool TSalesSyncService::HasPendingOrders() {
  auto q = dmDatabase->NewQuery(std::string("SELECT 1 FROM orders WHERE ") + kDueWhere + " LIMIT 1");
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

std::vector<std::string> TSalesSyncService::ListPendingOrders(int maxCount) {
  const TDateTime now = NowLocal();
  // Reads extra rows to make up for those skipped below. With maxCount 20 and 3 entries in the
  // table the limit is 23, so three deferred orders still leave 20 to send. The extra is capped at
  // 500; beyond that the list may come out shorter than maxCount.
  const int deferred = std::min(TSalesUploadDeferral::Count(), 500);
  auto q = dmDatabase->NewQuery(std::string("SELECT order_id, COALESCE(local_revision, 1) AS local_revision FROM "
                                            "orders WHERE ") +
                                kDueWhere + " ORDER BY completed_at ASC LIMIT :max_count");
  q->ParamByName("max_count").SetAsInteger(maxCount + deferred);
  q->Open();
  std::vector<std::string> ids;
  while (!q->Eof() && static_cast<int>(ids.size()) < maxCount) {
    const std::string id = FieldText(*q, "order_id");
    const int64_t revision = FieldInt(*q, "local_revision", 1);
    if (!TSalesUploadDeferral::IsDeferred(id, now, revision)) ids.push_back(id);
    q->Next();
  }
  q->Close();
  return ids;
}

// Gives -1 when the order does not exist or the read fails, which RecordFailure stores as "any
// revision". A null revision in the row reads as 1.
int64_t TSalesSyncService::ReadLocalRevision(const std::string& orderId) {
  try {
    auto q = dmDatabase->NewQuery(
        "SELECT COALESCE(local_revision, 1) AS local_revision FROM orders WHERE order_id = :order_id");
    q->ParamByName("order_id").SetAsString(orderId);
    q->Open();
    const int64_t revision = q->Eof() ? -1 : FieldInt(*q, "local_revision", 1);
    q->Close();
    return revision;
  } catch (const std::exception& e) {
    LogLine("SalesSyncService: ReadLocalRevision failed for " + orderId + ": " + e.what());
    return -1;
  }
}

bool TSalesSyncService::MarkSynced(const std::string& orderId, const std::string& serverId,
                                   int64_t expectedRevision) {
  bool changed = false;
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    // The revision in the WHERE clause guards against edits during the upload. If revision 5 was
    // sent and the row is now at 6, no row matches, the result is false and the newer state stays
    // pending.
    changed = TAppDbUtils::ExecBound(
                  "UPDATE orders SET   sync_status = 'synced',   server_id = :server_id,   last_synced_at = :now "
                  "WHERE order_id = :order_id AND local_revision = :expected_revision AND sync_status = "
                  "'local_only'",
                  [&](TSqlQuery& q) {
                    q.ParamByName("server_id").SetAsString(serverId);
                    q.ParamByName("now").SetAsString(now);
                    q.ParamByName("order_id").SetAsString(orderId);
                    q.ParamByName("expected_revision").SetAsLargeInt(expectedRevision);
                  }) > 0;
    // Items, options and payments must not be marked as uploaded when the order itself was not.
    if (!changed) return;
    auto bind = [&](TSqlQuery& q) {
      q.ParamByName("now").SetAsString(now);
      q.ParamByName("order_id").SetAsString(orderId);
    };
    TAppDbUtils::ExecBound(
        "UPDATE order_items SET sync_status = 'synced', last_synced_at = :now WHERE order_id = :order_id", bind);
    // Options carry no order id in this query, so they are reached through the items of the order.
    TAppDbUtils::ExecBound(
        "UPDATE order_item_options SET sync_status = 'synced', last_synced_at = :now WHERE order_item_id IN "
        "(SELECT order_item_id FROM order_items WHERE order_id = :order_id)",
        bind);
    TAppDbUtils::ExecBound(
        "UPDATE order_payments SET sync_status = 'synced', last_synced_at = :now WHERE order_id = :order_id", bind);
  });
  return changed;
}

// Uses the same revision guard as MarkSynced, so a sale edited after it was sent is not branded
// with a refusal of its old content.
bool TSalesSyncService::MarkSyncError(const std::string& orderId, int64_t expectedRevision, int httpStatus,
                                      const std::string& serverMessage) {
  // The server's words come from outside: shown later as the reason, so
  // only what a screen can show, and bounded.
  const std::string reason = std::string(
      Utf8FirstCodePoints(TrimText(PrintableDisplayText(serverMessage)), kMaxRecordTextChars));
  bool changed = false;
  DbWrite([&] {
    changed = TAppDbUtils::ExecBound(
                  "UPDATE orders SET   sync_status = 'sync_error', sync_error_status = :http_status, "
                  "sync_error_message = :message, sync_error_at = :now WHERE order_id = :order_id AND "
                  "local_revision = :expected_revision AND sync_status = 'local_only'",
                  [&](TSqlQuery& q) {
                    q.ParamByName("order_id").SetAsString(orderId);
                    q.ParamByName("expected_revision").SetAsLargeInt(expectedRevision);
                    q.ParamByName("http_status").SetAsInteger(httpStatus);
                    // A message with nothing left after trimming is stored as null;
                    // ListRefusedSales turns it back into an empty string.
                    if (reason.empty())
                      q.ParamByName("message").Clear();
                    else
                      q.ParamByName("message").SetAsString(reason);
                    q.ParamByName("now").SetAsString(TAppClock::NowIso());
                  }) > 0;
  });
  return changed;
}

// Turns the server's requested wait into an end time. Zero or less becomes 30 seconds and longer
// waits are cut to 600; then up to the same length again is added, so that many tills do not
// return together. The total is capped at 900. With 60 seconds and a share of 0.5, 30 are added
// and the wait is 90.
TDateTime TSalesSyncService::ComputeCooldownUntil(int seconds) {
  int s = seconds <= 0 ? 30 : std::min(seconds, 600);
  int extra = 0;
  const double share = g_jitterShare.load();
  if (share >= 0) {
    extra = static_cast<int>(std::min(share, 1.0) * s + 0.5);
  } else {
    // One generator serves all calls and changes its state with each draw, hence the lock.
    static std::mutex randomLock;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard<std::mutex> g(randomLock);
    extra = std::uniform_int_distribution<int>(0, s)(random);
  }
  const int total = std::min(s + extra, 900);
  return NowLocal() + total / kSecondsPerDay;
}

TDateTime TSalesSyncService::CooldownUntil() {
  std::lock_guard<std::mutex> g(Frame().Lock);
  return Frame().CooldownUntilLocked();
}

// When signed out, returns the default summary without a query. The pending count includes
// deferred orders, since they are not on the server either.
TSalesSyncSummary TSalesSyncService::GetSyncSummary() {
  TSalesSyncSummary summary;
  summary.LoggedIn = TServerSessionService::IsSignedIn();
  if (!summary.LoggedIn) return summary;
  auto q = dmDatabase->NewQuery(
      "SELECT   COALESCE(SUM(CASE WHEN sync_status = 'local_only'     AND (payment_status = 'paid'       OR "
      "upper(order_status) IN ('CANCELLED', 'REFUNDED'))     THEN 1 ELSE 0 END), 0) AS pending_count,   "
      "COALESCE(MAX(CASE WHEN sync_status = 'synced'     THEN last_synced_at END), '') AS last_synced_at, "
      "COALESCE(SUM(CASE WHEN sync_status = 'sync_error' THEN 1 ELSE 0 END), 0) AS refused_count FROM orders "
      "WHERE COALESCE(is_restored, 0) = 0   AND (legacy_cart_code IS NULL OR legacy_cart_code = '')");
  q->Open();
  if (!q->Eof()) {
    summary.PendingCount = static_cast<int>(FieldInt(*q, "pending_count"));
    summary.LastSyncedAt = TrimText(FieldText(*q, "last_synced_at"));
    summary.RefusedCount = static_cast<int>(FieldInt(*q, "refused_count"));
  }
  q->Close();
  return summary;
}

// Signed out gives an empty text. Two refused and three pending give the refusal part, then "Not
// uploaded: 3" and the last upload time. The "Uploaded to server" wording needs both counts to be
// zero.
std::string TSalesSyncService::FormatSyncStatus(const TSalesSyncSummary& summary) {
  if (!summary.LoggedIn) return std::string();
  std::string last;
  if (!summary.LastSyncedAt.empty())
    last = UiTextFormat("마지막 전송 %s", "last upload %s",
                        {TAppClock::FormatTimestampText(summary.LastSyncedAt, "mm\"/\"dd hh:nn")});
  else
    last = UiText("전송 기록 없음", "no upload yet");
  std::string text;
  // A refused sale is missing on the server: the line never reads as uploaded while one is.
  if (summary.RefusedCount > 0)
    text = UiTextFormat("서버가 거부한 매출 %d건", "%d sales refused by the server", {summary.RefusedCount}) + " · ";
  if (summary.PendingCount > 0)
    return text + UiTextFormat("서버 미전송 %d건 · %s", "Not uploaded: %d · %s", {summary.PendingCount, last});
  if (summary.RefusedCount > 0) return text + last;
  return UiTextFormat("서버 전송 완료 · %s", "Uploaded to server · %s", {last});
}

// Newest refusal first. Rows without a refusal time sort last, and placed_at and rowid settle ties
// so that the order stays stable between calls.
std::vector<TRefusedSale> TSalesSyncService::ListRefusedSales(int maxCount) {
  std::vector<TRefusedSale> sales;
  if (maxCount <= 0) return sales;
  auto q = dmDatabase->NewQuery(
      "SELECT order_id, display_order_no, placed_at, total_amount, COALESCE(sync_error_status, 0) AS http_status, "
      "COALESCE(sync_error_message, '') AS message, COALESCE(sync_error_at, '') AS refused_at FROM orders "
      "WHERE sync_status = 'sync_error' AND COALESCE(is_restored, 0) = 0 AND (legacy_cart_code IS NULL OR "
      "legacy_cart_code = '') ORDER BY COALESCE(sync_error_at, '') DESC, placed_at DESC, rowid DESC LIMIT :max_count");
  q->ParamByName("max_count").SetAsInteger(maxCount);
  for (q->Open(); !q->Eof(); q->Next()) {
    TRefusedSale s;
    s.OrderId = FieldText(*q, "order_id");
    s.DisplayOrderNo = FieldText(*q, "display_order_no");
    s.PlacedAt = FieldText(*q, "placed_at");
    s.TotalAmount = FieldInt(*q, "total_amount");
    const int64_t status = FieldInt(*q, "http_status");
    // A stored status outside 0 to 999 is shown as 0, which also keeps the narrowing to int in
    // range.
    s.HttpStatus = status >= 0 && status <= 999 ? static_cast<int>(status) : 0;
    s.Reason = FieldText(*q, "message");
    s.RefusedAt = FieldText(*q, "refused_at");
    sales.push_back(std::move(s));
  }
  q->Close();
  return sales;
}

void TSalesSyncService::ResetForTests() {
  // Stopping comes first, because a run still going could set a cooldown or add deferrals after
  // they were cleared.
  Shutdown();
  Frame().SetCooldownUntil(0);
  TSalesUploadDeferral::ClearAll();
  g_jitterShare = -1.0;
}

// A share of 0 makes cooldowns exact, values above 1 act as 1, and a negative one brings the
// random jitter back.
void TSalesSyncService::SetCooldownJitterForTests(double share) { g_jitterShare = share; }

}  // namespace varnel
