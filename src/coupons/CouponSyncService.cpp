/*
 * Carries coupon types and issued coupons between the local database and the back office. Requests
 * only set wishes in one shared state under the frame's lock; a single worker takes them, serves
 * them and leaves when none remain. Network calls run on the worker, while session checks and
 * database steps go through OnUi to the UI thread. A pending row stays the record of unsent work:
 * it is marked synced only after its calls succeeded, so a lost request or a dead connection costs
 * nothing but time. A run without an answer starts a back-off that turns new requests away until
 * it is over.
 */
#include "coupons/CouponSyncService.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "backoffice/SyncFrame.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/DiscountTypes.h"
#include "core/JsonInput.h"
#include "core/RetryBackOff.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/ValueLimits.h"
#include "coupons/CouponRepository.h"

namespace varnel {

namespace {

using json = nlohmann::json;

// ---- the worker and its requests ----

struct TRestoreRequest {
  // Copies taken at the request, so the restore sends the coupons as the refund left them.
  std::vector<TIssuedCoupon> Coupons;
  std::string OrderId;
};

// Guarded by the frame's lock.
struct TCouponSyncState {
  bool WantSync = false;
  // 0 means no push is wanted. Several requests keep the largest size: 20 and then 50 leave 50.
  int WantIssuedBatch = 0;
  std::vector<TRestoreRequest> Restores;
  // Called when the worker runs out of work or gives up for lack of an answer, so a completion
  // means that the run is over, not that it succeeded.
  std::vector<TCouponSyncService::TOnDone> Waiting;
  TRetryBackOff BackOff{TCouponSyncService::kFirstBackoffMs, TCouponSyncService::kMaxBackoffMs};
  // Keeps the log to one skip line for each pause, however many requests arrive during it.
  bool BackoffLogged = false;
};

// Allocated once and never deleted, so no destructor at program exit can pull the lock away from a
// worker that is still finishing.
TSyncFrame& Frame() {
  static TSyncFrame* frame = new TSyncFrame("CouponSyncService");
  return *frame;
}

TCouponSyncState& State() {
  static TCouponSyncState* state = new TCouponSyncState();
  return *state;
}

void OnUi(const std::function<void()>& fn) { Frame().OnUi(fn); }

// Takes the list by value and moves it into the posted closure, so the caller may clear its own
// list at once and the completions run later, outside the frame's lock. A closed frame drops them.
void PostDone(std::vector<TCouponSyncService::TOnDone> done) {
  if (done.empty() || Frame().Closed()) return;
  UiDispatcher().Post([done = std::move(done)] {
    for (const auto& fn : done) {
      try {
        // Each completion has its own try, so one that throws does not keep the rest from being
        // called.
        fn();
      } catch (const std::exception& e) {
        LogLine(std::string("CouponSyncService: completion failed: ") + e.what());
      }
    }
  });
}

// ---- one run ----

// Where the calls of one run go, copied on the UI thread when it starts.
struct TRun {
  // Null for the Run* steps, which have no token to watch.
  const TWorkerToken* Worker = nullptr;
  std::string StoreId;  // the back office's
  std::string BaseUrl;
  std::string Token;
  // The key of the local rows. StoreId goes into the request bodies instead, and the two must not
  // be mixed up.
  std::string LocalStoreId;
  bool NoAnswer = false;        // a call got no answer: the run ends
  bool SessionChanged = false;  // signed out or switched: the answers are dropped

  // Asked before each further row or database step. Neither flag is ever set back, so a run that
  // has ended stays ended; new work needs a new TRun.
  bool Ended() const { return NoAnswer || SessionChanged || (Worker && Worker->Terminated()); }
};

// A store id of blanks counts as no store, since every body sent needs one.
bool SignedInWithStore() {
  return TServerSessionService::IsSignedIn() && !TrimText(TServerSessionService::GetServerStoreId()).empty();
}

// On the UI thread: the session of the run; false when signed out or without a store.
bool OpenSession(TRun& run) {
  // Starts false and turns true only at the end of the closure, so the run opens only with all
  // four values copied in one visit to the UI thread.
  bool open = false;
  OnUi([&] {
    if (!SignedInWithStore()) return;
    run.StoreId = TrimText(TServerSessionService::GetServerStoreId());
    run.BaseUrl = TServerSessionService::GetServerBaseUrl();
    run.Token = TServerSessionService::GetAuthToken();
    run.LocalStoreId = TStoreContextService::GetStoreId();
    open = true;
  });
  return open;
}

// The token is not compared: a renewed token for the same store and address does not discard the
// answers.
bool IsSessionUnchanged(const TRun& run) {
  return SignedInWithStore() && TrimText(TServerSessionService::GetServerStoreId()) == run.StoreId &&
         TServerSessionService::GetServerBaseUrl() == run.BaseUrl &&
         TStoreContextService::GetStoreId() == run.LocalStoreId;
}

// A database step of the run with what an answer brought; dropped (and the
// run ended) once the session is no longer the run's.
void Apply(TRun& run, const std::function<void()>& fn) {
  if (run.Ended()) return;
  OnUi([&] {
    // A call may take long enough for the user to sign out or switch stores. The check sits in the
    // same closure as the write, so nothing else on the UI thread can come between them and an old
    // store's answer cannot reach the new store's rows.
    if (!IsSessionUnchanged(run)) {
      run.SessionChanged = true;
      return;
    }
    fn();
  });
  if (run.SessionChanged) LogLine("CouponSyncService: session changed, answer discarded");
}

// A call that got no answer ends the run: every further call would wait as long.
bool NoAnswer(TRun& run, const TServerCatalogResult& r) {
  // Status 0 stands for no answer at all. A 404 or 500 is an answer, and the caller deals with it
  // for that row alone.
  if (r.HttpStatus != 0) return false;
  run.NoAnswer = true;
  LogLine("CouponSyncService: no answer from the back office, run ended (" + r.ErrorMessage + ")");
  return true;
}

// A run waits on the network, which would freeze the UI. Calling it from there is a programming
// error, so it throws instead of being logged.
void RefuseUiThread() {
  if (IsMainThread()) throw std::logic_error("CouponSyncService: a run's steps never run on the UI thread");
}

// Compact JSON text; a stray byte that is not UTF-8 is replaced rather than
// ending the run.
std::string JsonText(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string StatusText(const TServerCatalogResult& r) { return std::to_string(r.HttpStatus); }

// Every further call would fail the same way.
bool MustStop(const TServerCatalogResult& r) { return r.AuthExpired || r.RateLimited; }

// The order is the one whose redemption is undone. The coupon is not in the body; its id is passed
// to the call separately.
std::string RestoreBody(const std::string& storeId, const std::string& orderId) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["redeemedOrderId"] = orderId;
  return JsonText(j);
}

std::string RedeemBody(const std::string& storeId, const TIssuedCoupon& c) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["redeemedOrderId"] = c.redeemed_order_id;
  j["redeemedAt"] = c.redeemed_at;
  return JsonText(j);
}

std::string VoidBody(const std::string& storeId, const TIssuedCoupon& c) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["reason"] = c.void_reason;
  return JsonText(j);
}

// A server id: a printable record id, or a whole number written out.
bool ReadServerId(const json& object, std::string& serverId, std::string& error) {
  const auto it = object.find("id");
  // No id is not an error. serverId is left as it was, so the caller's starting value stands.
  if (it == object.end() || it->is_null()) return true;
  if (it->is_number_integer() || it->is_number_unsigned()) {
    // A numeric id is kept as text, like the others: 42 becomes "42". The range handed over starts
    // at 0, as no negative id is accepted.
    int64_t n = 0;
    if (!JsonValueToInt64(*it, "id", 0, std::numeric_limits<int64_t>::max(), n, error)) return false;
    serverId = std::to_string(n);
    return true;
  }
  std::string text;
  if (!JsonValueToString(*it, "id", kMaxRecordIdChars, text, error, true)) return false;
  if (!text.empty() && !IsPrintableRecordId(text)) {
    error = "\"id\" is not a record id";
    return false;
  }
  serverId = text;
  return true;
}

// The "id" of an accepted push's data, when there is one; false (with the
// reason logged) when the answer names it in a form no record holds.
bool TakeServerId(const TServerCatalogResult& r, const std::string& rowId, std::string& serverId) {
  json root;
  std::string error;
  // Only a body that looks like JSON and cannot be read is refused. An empty or plain text body of
  // an accepted push passes, and serverId keeps its value.
  if (LooksLikeJson(r.Body) && !TryParseJsonInput(r.Body, root, error)) {
    LogLine("CouponSyncService: answer refused id=" + rowId + ": " + error);
    return false;
  }
  json data;
  if (!TCouponSyncService::ParseResponseData(r.Body, data)) return true;
  std::string id;
  if (!ReadServerId(data, id, error)) {
    LogLine("CouponSyncService: answer refused id=" + rowId + ": " + error);
    return false;
  }
  // An id that is absent or empty must not wipe the one the caller already knows.
  if (!id.empty()) serverId = id;
  return true;
}

// The discount members a coupon type and an issued coupon share, in the back office's order.
template <typename TRecord>
void AddDiscountMembers(nlohmann::ordered_json& j, const TRecord& r) {
  // The kind travels as text, while the amounts stay in minor units. The members keep the order of
  // these lines because ordered_json does not sort its keys.
  j["discountKind"] = DiscountKindToText(CouponDiscountKind(r.discount_kind));
  j["discountAmountMinor"] = r.discount_amount_minor;
  j["discountPercent"] = r.discount_percent;
  j["maxDiscountAmountMinor"] = r.max_discount_amount_minor;
  j["minOrderAmountMinor"] = r.min_order_amount_minor;
}

// ASCII letters of either case, compared by range so that the locale plays no part. "krw" passes
// and is not turned into upper case; "K1W" and "KR" fail.
bool IsCurrencyCodeText(const std::string& code) {
  if (code.size() != 3) return false;
  for (unsigned char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// A stamp text as stored; empty or a time stamp the clock module reads.
bool ReadStamp(const json& o, const char* key, std::string& out, std::string& error) {
  if (!ReadJsonString(o, key, 40, out, error, TJsonNeed::Optional, true)) return false;
  // Blank text passes here, and PullTypesIn then fills in the time of the pull.
  TDateTime value = 0;
  if (!TrimText(out).empty() && !TAppClock::TryParseTimestamp(out, value)) {
    error = std::string("\"") + key + "\" is not a time stamp";
    return false;
  }
  return true;
}

// ---- the operations ----

int PushTypesIn(TRun& run, int batchSize) {
  TCouponRepository repository;
  std::vector<TCouponDefinition> rows;
  // The rows are copied out in one visit to the UI thread, so no database access is held open
  // while the calls wait on the network.
  OnUi([&] { repository.ListPendingDefinitions(run.LocalStoreId, batchSize, rows); });
  const std::string now = TAppClock::NowIso();
  int synced = 0;
  for (const TCouponDefinition& row : rows) {
    if (run.Ended()) break;
    // One type goes out per call, so a refused type does not hold back the ones after it.
    const TServerCatalogResult r = TServerApiClient::PushCouponDefinitions(
        run.BaseUrl, run.Token, JsonText(TCouponSyncService::BuildDefinitionJson(row, run.StoreId)));
    if (NoAnswer(run, r)) break;
    if (MustStop(r)) {
      LogLine("CouponSyncService: abort def push http=" + StatusText(r));
      break;
    }
    if (r.Success) {
      std::string serverId;
      // An answer with an unusable id leaves the row unmarked, so it is still pending for a later
      // run.
      if (!TakeServerId(r, row.definition_id, serverId)) continue;
      Apply(run, [&] { repository.MarkDefinitionSynced(row.definition_id, serverId, now); });
      if (!run.SessionChanged) ++synced;
      continue;
    }
    // Only a type the back office rejected is marked as an error. After any other failure the row
    // is left untouched and can be sent again.
    if (r.Rejected) Apply(run, [&] { repository.MarkDefinitionSyncError(row.definition_id); });
    LogLine("CouponSyncService: definition push failed id=" + row.definition_id + " http=" + StatusText(r));
  }
  return synced;
}

// Works in two phases: the whole answer is checked first, then stored in short transactions.
// Returns the number of types handed to the repository, or 0 when the answer was unusable or the
// session changed on the way.
int PullTypesIn(TRun& run) {
  const TServerCatalogResult r =
      TServerApiClient::DownloadCouponDefinitions(run.BaseUrl, run.Token, run.StoreId, false);
  if (NoAnswer(run, r) || MustStop(r) || !r.Success) {
    LogLine("CouponSyncService: pull definitions failed http=" + StatusText(r));
    return 0;
  }
  const json root = ParseJsonInput(r.Body);  // a body that is not JSON raises
  if (!root.is_object()) return 0;
  auto data = root.find("data");
  if (data == root.end() || !data->is_array()) return 0;

  // Every type is read and checked here, off the UI thread; one the store
  // could not hold refuses the whole answer, so nothing of it is stored.
  const std::string now = TAppClock::NowIso();
  std::vector<TCouponDefinition> types;
  for (size_t i = 0; i < data->size(); ++i) {
    const json& item = (*data)[i];
    if (!item.is_object()) continue;
    // A type without a posUid has no local id to be stored under, so it is skipped. This differs
    // from a malformed type, which refuses the whole answer.
    const auto posUid = item.find("posUid");
    if (posUid == item.end() || posUid->is_null() ||
        (posUid->is_string() && TrimText(posUid->get<std::string>()).empty()))
      continue;
    TCouponDefinition d;
    std::string error;
    if (!TCouponSyncService::ReadPulledDefinition(item, d, error)) {
      LogLine("CouponSyncService: pull refused, type " + std::to_string(i) + " (" + DescribeJsonValue(*posUid, 40) +
              "): " + error);
      return 0;
    }
    d.store_profile_id = run.LocalStoreId;
    // Set here and not read from the answer, since a row that came from the back office has
    // nothing left to send.
    d.sync_status = "synced";
    d.last_synced_at = now;
    // The order matters: created_at falls back on updated_at, which by now is never blank. With
    // both missing, both become the time of the pull.
    if (TrimText(d.updated_at).empty()) d.updated_at = now;
    if (TrimText(d.created_at).empty()) d.created_at = d.updated_at;
    types.push_back(std::move(d));
  }

  TCouponRepository repository;
  size_t next = 0;
  // Each pass stores one chunk in its own visit to the UI thread, so the user's input gets its
  // turn between chunks. A session change seen by Apply ends the loop; chunks committed before it
  // stay.
  while (next < types.size() && !run.Ended()) {
    Apply(run, [&] {
      const bool started = DbBeginWrite();
      try {
        const uint64_t start = GetTickCount64();
        int rows = 0;
        // A chunk ends at the row limit or the time limit, whichever comes first. The test for
        // rows == 0 lets the first row through whatever the clock says, so a very slow upsert
        // still gives a chunk of one and the loop moves on.
        while (next < types.size() && rows < TCouponSyncService::kPullChunkRows &&
               (rows == 0 || GetTickCount64() - start < TCouponSyncService::kPullChunkMs)) {
          repository.UpsertDefinitionFromServer(types[next++]);
          ++rows;
        }
        DbCommitIfStarted(started);
      } catch (...) {
        // Undoes this chunk only, and only if it opened the transaction itself. The exception goes
        // on, so the pull ends here and a half-stored chunk is not counted as done.
        DbRollbackIfStarted(started);
        throw;
      }
    });
  }
  return run.SessionChanged ? 0 : static_cast<int>(next);
}

// Tells the back office that a refund gave these coupons back. It works from the coupons it is
// handed, not from the pending rows. What fails here keeps its pending restore, which PushIssuedIn
// sends later.
int PushRestoredIn(TRun& run, const std::vector<TIssuedCoupon>& coupons, const std::string& orderId) {
  TCouponRepository repository;
  const std::string now = TAppClock::NowIso();
  int synced = 0;
  for (const TIssuedCoupon& coupon : coupons) {
    if (run.Ended()) break;
    // Starts with the id already known, so an answer that names none does not lose it.
    std::string serverId = coupon.server_id;
    const TServerCatalogResult r = TServerApiClient::RestoreIssuedCoupon(
        run.BaseUrl, run.Token, RestoreBody(run.StoreId, orderId), coupon.coupon_id);
    if (NoAnswer(run, r)) break;
    if (MustStop(r)) {
      LogLine("CouponSyncService: abort restore push http=" + StatusText(r));
      break;
    }
    if (r.Success) {
      if (!TakeServerId(r, coupon.coupon_id, serverId)) continue;
    } else if (r.HttpStatus == 404) {
      // The back office never received the coupon: upload it instead.
      const TServerCatalogResult upload = TServerApiClient::PushIssuedCoupons(
          run.BaseUrl, run.Token, JsonText(TCouponSyncService::BuildIssuedCouponJson(coupon, run.StoreId)));
      if (NoAnswer(run, upload)) break;
      if (MustStop(upload)) {
        LogLine("CouponSyncService: abort restore push http=" + StatusText(upload));
        break;
      }
      if (!upload.Success) {
        Apply(run, [&] { repository.MarkIssuedSyncError(coupon.coupon_id); });
        LogLine("CouponSyncService: upload after restore 404 failed id=" + coupon.coupon_id +
                " http=" + StatusText(upload));
        continue;
      }
      // The upload alone is enough: its body carries no redemption, so the back office then holds
      // the coupon as one not yet used.
      if (!TakeServerId(upload, coupon.coupon_id, serverId)) continue;
    } else {
      if (r.Rejected) Apply(run, [&] { repository.MarkIssuedSyncError(coupon.coupon_id); });
      LogLine("CouponSyncService: restore failed id=" + coupon.coupon_id + " http=" + StatusText(r));
      continue;
    }
    // Reached after a restore or an upload that succeeded; the other paths have left the loop body
    // by now. Marking the row also ends its pending restore.
    Apply(run, [&] { repository.MarkIssuedSynced(coupon.coupon_id, serverId, now); });
    if (!run.SessionChanged) ++synced;
  }
  return synced;
}

// One status call of a row; false when the run must end (no answer, expired
// session, rate limit).
bool StatusCall(TRun& run, const TServerCatalogResult& r, TCouponRepository& repository, const TIssuedCoupon& row,
                bool& ok, bool notFoundIsDone, const char* failure) {
  // The result and ok answer two questions. False means that the whole run must stop; true with ok
  // false means that only this row failed. ok is never set to true here, so the caller must start
  // it that way.
  if (NoAnswer(run, r)) return false;
  if (MustStop(r)) {
    LogLine("CouponSyncService: abort issued push http=" + StatusText(r));
    return false;
  }
  // With notFoundIsDone a 404 leaves ok true and the row goes on to its next call. Without it, the
  // same 404 fails the row.
  if (!r.Success && !(notFoundIsDone && r.HttpStatus == 404)) {
    if (r.Rejected) Apply(run, [&] { repository.MarkIssuedSyncError(row.coupon_id); });
    LogLine(failure + row.coupon_id);
    ok = false;
  }
  return true;
}

int PushIssuedIn(TRun& run, int batchSize) {
  TCouponRepository repository;
  std::vector<TIssuedCoupon> rows;
  // Rows already marked synced are not read again, so a row that stops halfway below is sent from
  // its first step next time. That is why no step marks it early.
  OnUi([&] { repository.ListPendingIssued(run.LocalStoreId, batchSize, rows); });
  const std::string now = TAppClock::NowIso();
  int synced = 0;

  for (const TIssuedCoupon& row : rows) {
    if (run.Ended()) break;
    std::string serverId = row.server_id;
    bool ok = true;

    // The upsert goes first for every pending row, whatever its status.
    const TServerCatalogResult upsert = TServerApiClient::PushIssuedCoupons(
        run.BaseUrl, run.Token, JsonText(TCouponSyncService::BuildIssuedCouponJson(row, run.StoreId)));
    if (NoAnswer(run, upsert)) break;
    if (MustStop(upsert)) {
      LogLine("CouponSyncService: abort issued push http=" + StatusText(upsert));
      break;
    }
    if (!upsert.Success) {
      if (upsert.Rejected) Apply(run, [&] { repository.MarkIssuedSyncError(row.coupon_id); });
      LogLine("CouponSyncService: issued upsert failed id=" + row.coupon_id + " http=" + StatusText(upsert));
      continue;
    }
    if (!TakeServerId(upsert, row.coupon_id, serverId)) continue;

    const std::string restoreOrderId = TrimText(row.pending_restore_order_id);
    // A skipped upsert of a redeemed or voided coupon is no obstacle, since the status call below
    // still goes out. For a coupon in status issued no such call follows.
    if (TCouponSyncService::IsSkippedResponse(upsert.Body) && row.status == csIssued) {
      // The back office did not take the upsert; only a pending restore can settle the row.
      if (restoreOrderId.empty()) {
        Apply(run, [&] { repository.MarkIssuedSyncError(row.coupon_id); });
        LogLine("CouponSyncService: upsert skipped without restore order id=" + row.coupon_id);
        continue;
      }
      const TServerCatalogResult r = TServerApiClient::RestoreIssuedCoupon(
          run.BaseUrl, run.Token, RestoreBody(run.StoreId, restoreOrderId), row.coupon_id);
      // A 404 is a failure here: the upsert was not taken either, so nothing would have settled
      // the row.
      if (!StatusCall(run, r, repository, row, ok, false, "CouponSyncService: restore after skip failed id=")) break;
      if (ok) {
        Apply(run, [&] { repository.MarkIssuedSynced(row.coupon_id, serverId, now); });
        if (!run.SessionChanged) ++synced;
      }
      continue;
    }

    // A refund's restore goes out before anything else the row needs, so a
    // coupon redeemed or voided again after the refund reaches the back
    // office in the order it happened. A 404 means it never held the
    // redemption: nothing to restore.
    if (!restoreOrderId.empty()) {
      // Example: a coupon redeemed in order A, refunded, then redeemed in order B. The calls are
      // the upsert, the restore for A and then the redeem for B. With the last two swapped, the
      // restore would come after the newer redemption.
      const TServerCatalogResult restore = TServerApiClient::RestoreIssuedCoupon(
          run.BaseUrl, run.Token, RestoreBody(run.StoreId, restoreOrderId), row.coupon_id);
      if (!StatusCall(run, restore, repository, row, ok, true, "CouponSyncService: restore failed id=")) break;
      // Without the restore the redeem or void must not go out either, or the order of events
      // would be broken. The row waits for the next run.
      if (!ok) continue;
    }

    // Then the one status call of the row's state.
    if (row.status == csRedeemed) {
      const TServerCatalogResult r = TServerApiClient::RedeemIssuedCoupon(
          run.BaseUrl, run.Token, RedeemBody(run.StoreId, row), row.coupon_id);
      if (!StatusCall(run, r, repository, row, ok, false, "CouponSyncService: redeem failed id=")) break;
    } else if (row.status == csVoided) {
      const TServerCatalogResult r =
          TServerApiClient::VoidIssuedCoupon(run.BaseUrl, run.Token, VoidBody(run.StoreId, row), row.coupon_id);
      if (!StatusCall(run, r, repository, row, ok, false, "CouponSyncService: void failed id=")) break;
    }

    // A coupon in status issued needs no status call, so ok still holds from the upsert. Marking
    // comes last because it also ends the pending restore; done earlier, a failed redeem or void
    // would be forgotten.
    if (ok) {
      Apply(run, [&] { repository.MarkIssuedSynced(row.coupon_id, serverId, now); });
      if (!run.SessionChanged) ++synced;
    }
  }
  return synced;
}

void SyncIn(TRun& run) {
  // The order counts. Local types go out before the pull, which leaves rows with unsent changes
  // alone, and before the issued coupons, which name their type by its id. Each push takes at most
  // 50 rows; the rest wait for another run.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"CouponSyncService.SyncNow def push: ", [&] { PushTypesIn(run, 50); }},
      {"CouponSyncService.SyncNow pull: ", [&] { PullTypesIn(run); }},
      {"CouponSyncService.SyncNow issued push: ", [&] { PushIssuedIn(run, 50); }},
  };
  for (const auto& [prefix, step] : steps) {
    if (run.Ended()) return;
    // A step that throws is logged and the next one still runs. A pull answered with something
    // other than JSON, for example, does not hold back the issued coupons.
    try {
      step();
    } catch (const std::exception& e) {
      LogLine(prefix + std::string(e.what()));
    }
  }
}

// One operation in a run of its own on the calling worker (the Run* steps).
template <typename TFn>
auto InOwnRun(TFn fn) -> decltype(fn(std::declval<TRun&>())) {
  RefuseUiThread();
  TRun run;
  // Without a session the result is the empty value of the step's type, which is 0 for the counts.
  if (!OpenSession(run)) return {};
  return fn(run);
}

// ---- the worker ----

void ServeRequests(const TWorkerToken& token, uint64_t generation) {
  for (;;) {
    bool sync = false;
    int issued = 0;
    std::vector<TRestoreRequest> restores;
    {
      TCouponSyncState& s = State();
      std::lock_guard<std::mutex> g(Frame().Lock);
      // The look for work and the clearing of the running mark happen under one hold of the lock
      // that Request also takes. A request therefore either is seen here or finds no worker and
      // starts one; it cannot fall in between.
      if (!s.WantSync && s.WantIssuedBatch == 0 && s.Restores.empty()) {
        Frame().ClearRunningLocked(generation);
        PostDone(std::move(s.Waiting));
        s.Waiting.clear();
        return;
      }
      // Taking the wishes leaves the state empty, so what is asked during the run is gathered for
      // the next pass.
      std::swap(sync, s.WantSync);
      std::swap(issued, s.WantIssuedBatch);
      restores.swap(s.Restores);
    }
    // A new run for each pass reads the session again, so requests made after a switch of stores
    // go out under the new one.
    TRun run;
    run.Worker = &token;
    try {
      if (OpenSession(run)) {
        // Restores go first. A sync includes a push of issued coupons, so a batch asked for at the
        // same time gets no push of its own.
        for (const TRestoreRequest& r : restores) {
          if (run.Ended()) break;
          PushRestoredIn(run, r.Coupons, r.OrderId);
        }
        if (sync)
          SyncIn(run);
        else if (issued > 0 && !run.Ended())
          PushIssuedIn(run, issued);
      }
    } catch (const std::exception& e) {
      LogLine(std::string("CouponSyncService: ") + e.what());
    }
    TCouponSyncState& s = State();
    std::lock_guard<std::mutex> g(Frame().Lock);
    // Once stopped, the worker leaves without another pass and without posting completions.
    if (Frame().Closed() || token.Terminated()) {
      Frame().ClearRunningLocked(generation);
      return;
    }
    // Any run that did not lack an answer resets the back-off, even one whose rows were refused:
    // the back office can be reached. The loop then looks for requests that came in meanwhile.
    if (!run.NoAnswer) {
      s.BackOff.Succeeded();
      continue;
    }
    // What the run did not send stays pending in the rows; the next run after
    // the back-off sends it with everything else.
    const int pauseMs = s.BackOff.Failed();
    s.BackoffLogged = false;
    // Whole seconds, rounded down: 2500 ms is logged as 2 s.
    LogLine("CouponSyncService: back office unreachable, next run in " + std::to_string(pauseMs / 1000) + " s");
    s.WantSync = false;
    s.WantIssuedBatch = 0;
    // The restores can be dropped because their rows still carry the pending restore order, which
    // PushIssuedIn reads.
    s.Restores.clear();
    Frame().ClearRunningLocked(generation);
    PostDone(std::move(s.Waiting));
    s.Waiting.clear();
    return;
  }
}

// Reads the session directly, where the worker goes through OnUi, so it belongs on the UI thread.
// add runs while the frame's lock is held and must not take that lock itself.
void Request(const std::function<void(TCouponSyncState&)>& add, TCouponSyncService::TOnDone onDone) {
  if (Frame().Closed()) return;
  if (!SignedInWithStore()) {
    // Nothing will run, but the caller still gets its completion, posted like the others and not
    // called from inside the request.
    if (onDone) PostDone({std::move(onDone)});
    return;
  }
  TCouponSyncState& s = State();
  std::lock_guard<std::mutex> g(Frame().Lock);
  // A running worker takes the wish on its next pass, so neither a second worker nor a look at the
  // back-off is needed.
  if (Frame().IsRunningLocked()) {
    add(s);
    if (onDone) s.Waiting.push_back(std::move(onDone));
    return;
  }
  // The wish is not kept for later. The first request after the pause finds the rows still
  // pending.
  if (!s.BackOff.Due()) {
    if (!s.BackoffLogged) LogLine("CouponSyncService: skip, waiting out the back-off; the rows stay pending");
    s.BackoffLogged = true;
    if (onDone) PostDone({std::move(onDone)});
    return;
  }
  // The wish is in place before the worker starts; otherwise its first look could find nothing and
  // end it.
  add(s);
  if (onDone) s.Waiting.push_back(std::move(onDone));
  Frame().StartLocked(ServeRequests);
}

}  // namespace

// ---- requests ----

void TCouponSyncService::SyncNow(TOnDone onDone) {
  // Repeated calls merge: two made during a run lead to one more sync, after which both
  // completions are called.
  Request([](TCouponSyncState& s) { s.WantSync = true; }, std::move(onDone));
}

void TCouponSyncService::PushIssuedCoupons(int batchSize) {
  // A size of 0 would read as no push wanted, and the worker would start for nothing.
  if (batchSize < 1) return;
  Request([batchSize](TCouponSyncState& s) { s.WantIssuedBatch = std::max(s.WantIssuedBatch, batchSize); }, {});
}

void TCouponSyncService::PushRestoredCoupons(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId) {
  if (coupons.empty() || TrimText(orderId).empty()) return;
  // Capturing by reference is enough, since Request calls the closure before it returns, if at
  // all; the push_back makes the copy.
  Request([&](TCouponSyncState& s) { s.Restores.push_back({coupons, orderId}); }, {});
}

bool TCouponSyncService::IsRunning() {
  return Frame().IsRunning();
}

bool TCouponSyncService::IsBackingOff() {
  std::lock_guard<std::mutex> g(Frame().Lock);
  return !State().BackOff.Due();
}

void TCouponSyncService::Shutdown() {
  Frame().Stop();
}

void TCouponSyncService::ResetForTests() {
  // The worker is stopped before the lock is taken, as it needs that lock to finish. Reopening
  // comes last, once the state is empty.
  Shutdown();
  TCouponSyncState& s = State();
  std::lock_guard<std::mutex> g(Frame().Lock);
  s.WantSync = false;
  s.WantIssuedBatch = 0;
  s.Restores.clear();
  s.Waiting.clear();
  s.BackOff.Succeeded();
  s.BackoffLogged = false;
  Frame().Reopen();
}

// ---- the steps of a run ----

int TCouponSyncService::RunDefinitionPush(int batchSize) {
  // Returns the number of types marked synced. Like the other Run* steps it works on the calling
  // thread and throws on the UI thread.
  return InOwnRun([&](TRun& run) { return PushTypesIn(run, batchSize); });
}

int TCouponSyncService::RunDefinitionPull() {
  return InOwnRun([&](TRun& run) { return PullTypesIn(run); });
}

int TCouponSyncService::RunIssuedPush(int batchSize) {
  return InOwnRun([&](TRun& run) { return PushIssuedIn(run, batchSize); });
}

int TCouponSyncService::RunRestoredPush(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId) {
  if (coupons.empty() || TrimText(orderId).empty()) return 0;
  return InOwnRun([&](TRun& run) { return PushRestoredIn(run, coupons, orderId); });
}

void TCouponSyncService::RunSync() {
  // Spelled out instead of using InOwnRun, whose empty return value does not exist for a step that
  // returns nothing.
  RefuseUiThread();
  TRun run;
  if (OpenSession(run)) SyncIn(run);
}

// ---- bodies and answers ----

nlohmann::ordered_json TCouponSyncService::BuildDefinitionJson(const TCouponDefinition& d,
                                                               const std::string& serverStoreId) {
  nlohmann::ordered_json j;
  j["storeId"] = serverStoreId;
  // The local id is what the back office knows the type by; ReadPulledDefinition reads the same
  // member back into definition_id, so a pulled type meets its own row.
  j["posUid"] = d.definition_id;
  j["name"] = d.name;
  AddDiscountMembers(j, d);
  j["validDays"] = d.valid_days;
  j["currencyCode"] = d.currency_code;
  j["currencyMinorUnit"] = d.currency_minor_unit;
  j["isActive"] = d.is_active;
  return j;
}

int64_t TCouponSyncService::JsonInt64OrDefault(const nlohmann::json& object, const std::string& key,
                                               int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  // Asked first because the library also counts unsigned numbers as integers. 9223372036854775808
  // is one above the largest int64_t and would turn negative in a plain read; here it gives the
  // fallback.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? fallback : static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    // 3.0 gives 3, while 2.5 gives the fallback. The upper bound is excluded because 2^63 itself
    // does not fit, and the largest int64_t rounds up to it as a double.
    const double v = it->get<double>();
    // Only a whole number inside the range of the type.
    if (!std::isfinite(v) || v != std::trunc(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
      return fallback;
    return static_cast<int64_t>(v);
  }
  // Text such as " 12 " gives 12; text that is no number gives the fallback, as do null, true and
  // nested values.
  if (it->is_string()) return TryStrToInt64(TrimText(it->get<std::string>())).value_or(fallback);
  return fallback;
}

// Says nothing of the coupon's status, redemption or voiding. That is why PushIssuedIn follows the
// upsert with a restore, redeem or void call where the row needs one.
nlohmann::ordered_json TCouponSyncService::BuildIssuedCouponJson(const TIssuedCoupon& c,
                                                                 const std::string& serverStoreId) {
  nlohmann::ordered_json j;
  j["storeId"] = serverStoreId;
  j["posUid"] = c.coupon_id;
  j["definitionPosUid"] = c.definition_id;
  // Left out when blank, so a coupon that came from no order does not name an empty one.
  if (!TrimText(c.source_order_id).empty()) j["sourceOrderId"] = c.source_order_id;
  j["issuedBy"] = c.issued_by;
  j["couponCode"] = c.coupon_code;
  j["qrPayload"] = c.qr_payload;
  AddDiscountMembers(j, c);
  j["currencyCode"] = c.currency_code;
  j["currencyMinorUnit"] = c.currency_minor_unit;
  j["issuedAt"] = c.issued_at;
  j["expiresAt"] = c.expires_at;
  return j;
}

bool TCouponSyncService::ParseResponseData(const std::string& body, nlohmann::json& data) {
  // Cleared first, so after a false result data is null and holds nothing of an earlier answer.
  data = nlohmann::json();
  json root;
  std::string error;
  if (!TryParseJsonInput(body, root, error) || !root.is_object()) return false;
  auto it = root.find("data");
  if (it == root.end() || !it->is_object()) return false;
  data = std::move(*it);
  return true;
}

bool TCouponSyncService::IsSkippedResponse(const std::string& body) {
  json root;
  std::string error;
  if (!TryParseJsonInput(body, root, error) || !root.is_object()) return false;
  auto it = root.find("skipped");
  // Only a true boolean at the top level counts. The text "true", the number 1 and an unreadable
  // body all mean not skipped.
  return it != root.end() && it->is_boolean() && it->get<bool>();
}

bool TCouponSyncService::ReadPulledDefinition(const nlohmann::json& o, TCouponDefinition& d, std::string& error) {
  // Starts from a fresh record, so an absent optional member keeps its default, here the currency
  // and the kind "amount". On false the record may be half filled and must not be used; the store,
  // sync state and missing stamps are the caller's to set.
  d = TCouponDefinition();
  d.currency_code = "KRW";
  std::string kind = "amount";
  if (!ReadJsonString(o, "posUid", kMaxRecordIdChars, d.definition_id, error, TJsonNeed::Required, true))
    return false;
  if (!IsPrintableRecordId(d.definition_id)) {
    error = "\"posUid\" is not a record id";
    return false;
  }
  // The chain stops at the first member that fails, so error describes that one. The bounds apply
  // to members that are present: a validDays of 0 lies outside them, while a missing one keeps the
  // default.
  if (!ReadJsonShownText(o, "name", kMaxCatalogNameChars, d.name, error, TJsonNeed::Optional, true) ||
      !ReadJsonString(o, "discountKind", 16, kind, error, TJsonNeed::Optional, true) ||
      !ReadJsonInt64(o, "discountAmountMinor", 0, kMaxAmountMinor, d.discount_amount_minor, error,
                     TJsonNeed::Optional) ||
      !ReadJsonInt(o, "discountPercent", 0, 100, d.discount_percent, error, TJsonNeed::Optional) ||
      !ReadJsonInt64(o, "maxDiscountAmountMinor", 0, kMaxAmountMinor, d.max_discount_amount_minor, error,
                     TJsonNeed::Optional) ||
      !ReadJsonInt64(o, "minOrderAmountMinor", 0, kMaxAmountMinor, d.min_order_amount_minor, error,
                     TJsonNeed::Optional) ||
      !ReadJsonInt(o, "validDays", 1, std::numeric_limits<int32_t>::max(), d.valid_days, error,
                   TJsonNeed::Optional) ||
      !ReadJsonString(o, "currencyCode", 3, d.currency_code, error, TJsonNeed::Optional, true) ||
      !ReadJsonInt(o, "currencyMinorUnit", 0, kMaxCurrencyMinorUnit, d.currency_minor_unit, error,
                   TJsonNeed::Optional) ||
      !ReadJsonBool(o, "isActive", d.is_active, error, TJsonNeed::Optional) ||
      !ReadServerId(o, d.server_id, error) || !ReadStamp(o, "updatedAt", d.updated_at, error) ||
      !ReadStamp(o, "createdAt", d.created_at, error))
    return false;
  // " Percent " is read as "percent". Any other word is refused instead of falling back on a kind,
  // which could turn a percentage into an amount.
  const std::string kindText = LowerAscii(TrimText(kind));
  if (kindText != "amount" && kindText != "percent") {
    error = "\"discountKind\" is neither \"amount\" nor \"percent\"";
    return false;
  }
  d.discount_kind = CouponDiscountKind(TextToDiscountKind(kindText));
  // The read above limits only the length, so "K1" would get through it; three letters are
  // required here.
  if (!IsCurrencyCodeText(d.currency_code)) {
    error = "\"currencyCode\" is not a currency code";
    return false;
  }
  return true;
}

}  // namespace varnel
