/*
 * Runs one exchange of remaining quantities per start, built around a TRun object that the worker
 * lambda owns. Start fills it with the session's values; Execute then resends kept
 * acknowledgements, fetches the pending list, claims and applies adjustments one at a time, and
 * last pushes current quantities. Worker and UI steps take turns on the fields of TRun: a UI step
 * leaves its result there (AckJson, SnapshotJson, OutboxIds) and the worker sends it once RunOnUi
 * has returned. Start time and applied count outlive the run in TModuleState, under the frame's
 * lock. An acknowledgement that fails to get through is stored in sync_checkpoints and goes out
 * first in a later run.
 */
#include "backoffice/sync/MenuRemainingQtySyncService.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "backoffice/SyncFrame.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/ValueLimits.h"
#include "data/MenuRemainingQtyService.h"

namespace varnel {

namespace {

// Kept acknowledgements share the sync_checkpoints table with other sync data, and this prefix is
// what tells them apart. Changing it would leave acknowledgements already stored unfound.
constexpr const char* kAckCheckpointPrefix = "remaining_qty_ack:";
// Outbox rows asked for in one run. There is one push per run, so a longer backlog needs several
// runs.
constexpr int kSnapshotBatch = 50;
// NowLocal differences are in days, so 30 seconds is 30 / 86400, about 0.000347.
constexpr double kStartSpacingDays = 30.0 / 86400.0;

// Guarded by the frame's lock.
struct TModuleState {
  // 0 means no start is remembered, and Start then skips the spacing check.
  TDateTime LastStart = 0;
  int LastAppliedCount = 0;
};

// Created on first use and not deleted, so it stays valid for a thread that still uses it while
// static objects are destroyed at exit.
TSyncFrame& Frame() {
  static TSyncFrame* frame = new TSyncFrame("MenuRemainingQtySync");
  return *frame;
}

TModuleState& State() {
  static TModuleState* state = new TModuleState();
  return *state;
}

// Callers capture locals by reference and read the results on the next line, so this code depends
// on the step being over when the call returns.
void RunOnUi(const std::function<void()>& fn) { Frame().OnUi(fn); }

// The pending list's transfer is held to this size (ServerApiCatalog), and so is its parse.
constexpr size_t kMaxPendingBytes = 8u * 1024u * 1024u;

// The snake_case member when present, else the camelCase one.
const char* Pick(const nlohmann::json& obj, const char* snake, const char* camel) {
  // JSON null counts as absent: with "adjustment_id" null and "adjustmentId" "A1" the camelCase
  // name is returned. It is returned too when both are missing, and the reader then treats the
  // member as missing.
  auto it = obj.find(snake);
  return it != obj.end() && !it->is_null() ? snake : camel;
}

// One adjustment of the pending list, read and checked on the worker. A
// reason says why it cannot be applied; it is then acknowledged "rejected".
struct TPendingAdjustment {
  std::string Id;
  TMenuRemainingAdjustRequest Request;
  std::string Kind;  // as received, lower case
  std::string Refused;
};

// False when the element carries no usable adjustment id (it is skipped).
bool ReadAdjustment(const nlohmann::json& adj, TPendingAdjustment& out, std::string& why) {
  out = TPendingAdjustment{};
  std::string error;
  if (!ReadJsonRecordId(adj, Pick(adj, "adjustment_id", "adjustmentId"), out.Id, error, TJsonNeed::Optional)) {
    why = error;
    return false;
  }
  // A missing id leaves why empty, so ReadPending drops the element without a log line; an
  // unreadable id is logged. Without an id there is nothing to claim or acknowledge.
  if (out.Id.empty()) return false;
  TMenuRemainingAdjustRequest& r = out.Request;
  r.AdjustmentId = out.Id;
  r.Actor = "bo_sync";
  // Keeps the first reason and lets reading go on. The request may then be half filled, so Refused
  // must be looked at before Request is used. For a missing "kind" the reader's error is kept and
  // the later "neither set nor add" is ignored.
  const auto refuse = [&](const std::string& reason) {
    if (out.Refused.empty()) out.Refused = reason;
  };
  std::string text;
  if (!ReadJsonString(adj, "kind", kMaxRecordIdChars, text, error, TJsonNeed::Required, true)) refuse(error);
  out.Kind = LowerAscii(TrimText(text));
  if (out.Kind == "set")
    r.Kind = rakSet;
  else if (out.Kind == "add")
    r.Kind = rakAdd;
  else
    refuse("\"kind\" is neither set nor add");
  if (!ReadJsonRecordId(adj, Pick(adj, "menu_pos_uid", "menuPosUid"), r.MenuId, error)) refuse(error);
  int value = 0;
  // The full 32-bit range is accepted, so an add may carry a negative value such as -3. A result
  // below zero is left to AdjustLocal, whose error ApplyOneOnMain turns into "negative_result".
  if (!ReadJsonInt(adj, "value", INT32_MIN, INT32_MAX, value, error)) refuse(error);
  r.Value = value;
  // A set carries the revision it was based on, which lets a newer local change show up as a
  // conflict. Without a base revision it expects revision 0; it does not mean that any revision
  // will do.
  if (r.Kind == rakSet) {
    int revision = 0;
    if (!ReadJsonInt(adj, Pick(adj, "base_revision", "baseRevision"), 0, INT32_MAX, revision, error,
                     TJsonNeed::Optional))
      refuse(error);
    r.HasExpectedRevision = true;
    r.ExpectedRevision = revision;
  }
  if (!ReadJsonString(adj, Pick(adj, "reason_code", "reasonCode"), kMaxRecordIdChars, r.ReasonCode, error,
                      TJsonNeed::Optional, true))
    refuse(error);
  if (!ReadJsonString(adj, "note", kMaxRecordTextChars, r.Note, error, TJsonNeed::Optional)) refuse(error);
  return true;
}

bool Contains(const std::string& lower, const char* word) { return lower.find(word) != std::string::npos; }

// ---- acknowledgements kept until the back office took them ----

void KeepAck(const std::string& adjustmentId, const std::string& body) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "INSERT INTO sync_checkpoints (checkpoint_key, checkpoint_value, updated_at) VALUES (:k, :v, :at) "
        "ON CONFLICT(checkpoint_key) DO UPDATE SET checkpoint_value = excluded.checkpoint_value, "
        "updated_at = excluded.updated_at");
    q->ParamByName("k").SetAsString(kAckCheckpointPrefix + adjustmentId);
    q->ParamByName("v").SetAsString(body);
    q->ParamByName("at").SetAsString(TAppClock::NowIso());
    q->ExecSQL();
  });
}

void DropKeptAck(const std::string& adjustmentId) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery("DELETE FROM sync_checkpoints WHERE checkpoint_key = :k");
    q->ParamByName("k").SetAsString(kAckCheckpointPrefix + adjustmentId);
    q->ExecSQL();
  });
}

// Returns pairs of adjustment id and acknowledgement text, longest unchanged first. The prefix is
// compared with substr because its underscores would be wildcards in LIKE. It has 18 characters,
// so the key "remaining_qty_ack:A1" gives the id "A1".
std::vector<std::pair<std::string, std::string>> KeptAcks() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string prefix = kAckCheckpointPrefix;
  auto q = dmDatabase->NewQuery(
      "SELECT checkpoint_key, checkpoint_value FROM sync_checkpoints "
      "WHERE substr(checkpoint_key, 1, :n) = :p ORDER BY updated_at, checkpoint_key");
  q->ParamByName("n").SetAsInteger(static_cast<int>(prefix.size()));
  q->ParamByName("p").SetAsString(prefix);
  q->Open();
  while (!q->Eof()) {
    out.emplace_back(q->FieldByName("checkpoint_key").AsString().substr(prefix.size()),
                     q->FieldByName("checkpoint_value").AsString());
    q->Next();
  }
  q->Close();
  return out;
}

// ---- one run ----

struct TRun {
  std::string BaseUrl, AuthToken, ServerStoreId, TerminalId;
  std::function<void()> OnDone;
  TPendingAdjustment Current;  // the adjustment being applied
  // Tells the worker that AckJson and AckAdjustmentId belong together and may be sent. It stays
  // false when ApplyOneOnMain throws before its end.
  bool AckReady = false;
  std::string AckJson, AckAdjustmentId;
  std::string SnapshotJson;
  std::vector<std::string> OutboxIds;
  bool SnapshotPushed = false;
  int AppliedCount = 0;

  void Execute(const TWorkerToken& token, uint64_t generation);
  // False when no answer came: the run ends there.
  bool SendAck(const std::string& adjustmentId, const std::string& ackJson);
  // Reads the pending list; false (logged) when it is refused.
  bool ReadPending(const std::string& body, std::vector<TPendingAdjustment>& out);
  void ApplyOneOnMain();
  void BuildSnapshotPayload();
  void MarkOutboxSent();
  void FinishRun();
};

bool TRun::SendAck(const std::string& adjustmentId, const std::string& ackJson) {
  // The store id is added on sending. KeepAck gets the text without it, so a kept acknowledgement
  // holds just the outcome.
  nlohmann::ordered_json body = ParseOrderedJsonInput(ackJson);
  body["storeId"] = ServerStoreId;
  const std::string text = body.dump();
  const TServerCatalogResult r = TServerApiClient::AckRemainingQtyAdjustment(BaseUrl, AuthToken, adjustmentId, text);
  if (r.Success) {
    // Also runs for an acknowledgement that was not kept before; the delete then matches no row.
    RunOnUi([&] { DropKeptAck(adjustmentId); });
    return true;
  }
  LogLine("MenuRemainingQtySync: ack failed " + adjustmentId);
  // Kept so that the next run sends it again until answered.
  RunOnUi([&] { KeepAck(adjustmentId, ackJson); });
  // Status 0 stands for no answer and ends the run. An answer such as HTTP 500 returns true, so
  // the run goes on with the next item while this acknowledgement stays kept.
  return r.HttpStatus != 0;
}

bool TRun::ReadPending(const std::string& body, std::vector<TPendingAdjustment>& out) {
  out.clear();
  nlohmann::json root;
  std::string error;
  if (!TryParseJsonInput(body, root, error, {kMaxPendingBytes, 64})) {
    LogLine("MenuRemainingQtySync: pending answer refused: " + error);
    return false;
  }
  auto data = root.is_object() ? root.find("data") : root.end();
  // The order of the tests matters: data may be dereferenced only after the root is known to be an
  // object and the member was found.
  if (!root.is_object() || data == root.end() || !data->is_array()) {
    LogLine("MenuRemainingQtySync: pending answer refused: no \"data\" list");
    return false;
  }
  out.reserve(data->size());
  for (const nlohmann::json& element : *data) {
    // Elements that are not objects are passed over. An adjustment with an id but bad content does
    // enter the list, so that it is claimed and answered as "rejected".
    if (!element.is_object()) continue;
    TPendingAdjustment adj;
    std::string why;
    if (ReadAdjustment(element, adj, why))
      out.push_back(std::move(adj));
    else if (!why.empty())
      LogLine("MenuRemainingQtySync: adjustment skipped: " + why);
  }
  return true;
}

void TRun::Execute(const TWorkerToken& token, uint64_t generation) {
  try {
    // Every request below stops the run when no answer comes: the next run
    // (30 s later at the soonest) picks up what is left.
    bool answered = true;
    std::vector<std::pair<std::string, std::string>> kept;
    // Kept acknowledgements go out before the pending list is requested, so outcomes already
    // settled here reach the back office ahead of new work.
    RunOnUi([&] { kept = KeptAcks(); });
    for (const auto& [id, ack] : kept) {
      if (token.Terminated() || !answered) break;
      answered = SendAck(id, ack);
    }
    TServerCatalogResult pending;
    if (answered && !token.Terminated()) {
      pending = TServerApiClient::ListPendingRemainingQtyAdjustments(BaseUrl, AuthToken, ServerStoreId);
      if (!token.Terminated() && !pending.Success)
        LogLine("MenuRemainingQtySync: pending failed HTTP " + std::to_string(pending.HttpStatus));
    }
    // Read once, here: the UI thread gets one checked adjustment at a time.
    std::vector<TPendingAdjustment> adjustments;
    const bool listed = pending.Success && ReadPending(pending.Body, adjustments);
    pending.Body.clear();
    // A list that failed or was refused also means no snapshot push in this run; the outbox rows
    // stay pending.
    if (listed) {
      for (size_t i = 0; i < adjustments.size() && answered && !token.Terminated(); ++i) {
        const std::string& id = adjustments[i].Id;
        const nlohmann::ordered_json claimBody = {{"storeId", ServerStoreId}, {"terminalId", TerminalId}};
        const TServerCatalogResult claim =
            TServerApiClient::ClaimRemainingQtyAdjustment(BaseUrl, AuthToken, id, claimBody.dump());
        if (claim.HttpStatus == 409) continue;  // another terminal took it
        if (!claim.Success) {
          LogLine("MenuRemainingQtySync: claim failed " + id);
          // With an HTTP error the loop moves on to the next adjustment; with status 0 answered
          // turns false and the loop condition ends it.
          answered = claim.HttpStatus != 0;
          continue;
        }
        // id refers into the element moved from here, so from this line on the code uses
        // AckAdjustmentId, which ApplyOneOnMain sets.
        Current = std::move(adjustments[i]);
        RunOnUi([&] { ApplyOneOnMain(); });
        // A stop may have come during the UI step. The adjustment is then applied but neither
        // acknowledged nor kept; when it is listed and claimed again, ApplyOneOnMain finds it
        // applied and reports the stored result.
        if (AckReady && !TrimText(AckAdjustmentId).empty() && !token.Terminated())
          answered = SendAck(AckAdjustmentId, AckJson);
      }
      if (answered && !token.Terminated()) {
        // Built after the adjustments, so the quantities they produced are already in this
        // snapshot.
        RunOnUi([&] { BuildSnapshotPayload(); });
        if (!TrimText(SnapshotJson).empty()) {
          const TServerCatalogResult push =
              TServerApiClient::PushRemainingQtySnapshots(BaseUrl, AuthToken, SnapshotJson);
          SnapshotPushed = push.Success;
          if (SnapshotPushed)
            RunOnUi([&] { MarkOutboxSent(); });
          else
            LogLine("MenuRemainingQtySync: snapshot push failed HTTP " + std::to_string(push.HttpStatus));
        }
      }
      if (!answered) LogLine("MenuRemainingQtySync: no answer from the back office, run ended");
    }
  } catch (const std::exception& e) {
    LogLine(std::string("MenuRemainingQtySync: ") + e.what());
  }
  // Stands after the catch, so a run that threw is finished in the same way as one that went
  // through.
  Frame().Finish(token, generation, [this] { FinishRun(); }, OnDone);
}

// Turns the claimed adjustment in Current into one acknowledgement. The old one is cleared first;
// otherwise an exception here would leave the previous adjustment's acknowledgement ready to be
// sent again.
void TRun::ApplyOneOnMain() {
  AckReady = false;
  AckJson.clear();
  AckAdjustmentId.clear();
  try {
    const TMenuRemainingAdjustRequest& request = Current.Request;
    const std::string& id = request.AdjustmentId;
    std::string status = "applied", errorCode;
    int32_t qtyAfter = 0, revision = 0;
    TMenuRemainingQtyService service;
    std::string claimStatus, claimResult;
    if (!Current.Refused.empty()) {
      // Nothing of it is applied; the back office hears why it was refused.
      status = "rejected";
      errorCode = "apply_failed";
      LogLine("MenuRemainingQtySync apply rejected(invalid) adj=" + id + ": " + Current.Refused);
    } else if (service.Repository().TryGetAdjustmentClaim(id, claimStatus, claimResult) &&
               claimStatus == "applied") {
      // Applied by an earlier run whose acknowledgement was lost: tell the same result again.
      nlohmann::json result;
      std::string error;
      // A stored result with balanceAfter 7 and revisionAfter 3 is told again as qtyAfter 7 and
      // appliedRevision 3. AdjustLocal is not called in this branch, so a repeated add of 5 is not
      // added here a second time.
      if (TryParseJsonInput(claimResult, result, error) && result.is_object()) {
        qtyAfter = static_cast<int32_t>(JsonInt64(&result, "balanceAfter"));
        revision = static_cast<int32_t>(JsonInt64(&result, "revisionAfter"));
      }
    } else {
      try {
        // Its own write: a failure leaves nothing of this adjustment behind.
        service.AdjustLocal(request, qtyAfter, revision);
        // Counts adjustments applied in this run; results told again from an earlier run are left
        // out.
        ++AppliedCount;
      } catch (const std::exception& e) {
        // The outcome is chosen from words in the exception text, tested in this order. Rewording
        // a message where it is thrown changes the code sent: without "revision conflict" in it, a
        // conflict would go out as "rejected".
        const std::string lower = LowerAscii(e.what());
        qtyAfter = 0;
        revision = 0;
        if (Contains(lower, "revision conflict")) {
          status = "conflict";
          errorCode = "revision_conflict";
          LogLine("MenuRemainingQtySync apply conflict adj=" + id + " menu=" + request.MenuId +
                  " kind=" + Current.Kind + " value=" + std::to_string(request.Value) +
                  " expectedRev=" + std::to_string(request.ExpectedRevision) + ": " + e.what());
        } else if (Contains(lower, "not configured")) {
          status = "rejected";
          errorCode = "not_configured";
          LogLine("MenuRemainingQtySync apply rejected(not_configured) adj=" + id + " menu=" + request.MenuId +
                  ": " + e.what());
        } else if (Contains(lower, "negative")) {
          status = "rejected";
          errorCode = "negative_result";
          LogLine("MenuRemainingQtySync apply rejected(negative) adj=" + id + " menu=" + request.MenuId +
                  " value=" + std::to_string(request.Value) + ": " + e.what());
        } else {
          status = "rejected";
          errorCode = "apply_failed";
          LogLine("MenuRemainingQtySync apply failed adj=" + id + " menu=" + request.MenuId + ": " + e.what());
        }
      }
    }
    // A success reads {"status":"applied","qtyAfter":7,"appliedRevision":3}; errorCode is added
    // for the other outcomes, where both numbers are 0.
    nlohmann::ordered_json ack;
    ack["status"] = status;
    ack["qtyAfter"] = qtyAfter;
    ack["appliedRevision"] = revision;
    if (!errorCode.empty()) ack["errorCode"] = errorCode;
    AckJson = ack.dump();
    AckAdjustmentId = id;
    AckReady = true;
  } catch (const std::exception& e) {
    LogLine(std::string("MenuRemainingQtySync ApplyOneOnMain: ") + e.what());
  }
}

// The stored payload supplies just the menu id; quantity, flag and revision are read fresh. Two
// rows for one menu therefore both send its current state, not the older value.
void TRun::BuildSnapshotPayload() {
  SnapshotJson.clear();
  OutboxIds.clear();
  TMenuRemainingQtyRepository repository;
  std::vector<TMenuRemainingOutboxRow> rows;
  repository.ListPendingOutbox(kSnapshotBatch, rows);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& row : rows) {
    // Noted before the checks below, so a row that yields no item is marked sent together with the
    // batch it came in.
    OutboxIds.push_back(row.OutboxId);
    nlohmann::json payload;
    std::string error;
    if (!TryParseJsonInput(row.PayloadJson, payload, error) || !payload.is_object()) continue;
    const std::string menuId = JsonStr(&payload, "menuId");
    TMenuRemainingQtyState state;
    if (menuId.empty() || !repository.TryGetMenuState(menuId, state)) continue;
    nlohmann::ordered_json item;
    item["menuPosUid"] = menuId;
    // null says that no quantity is configured, which keeps it distinct from a configured 0.
    item["remainingQty"] = state.Configured ? nlohmann::ordered_json(state.RemainingQty) : nullptr;
    item["trackFlag"] = state.Tracked;
    item["revision"] = state.Revision;
    item["posUpdatedAt"] = state.UpdatedAt;
    items.push_back(item);
  }
  // SnapshotJson stays empty, which Execute takes as nothing to push.
  if (items.empty()) return;
  nlohmann::ordered_json body;
  body["storeId"] = ServerStoreId;
  body["ledgerGeneration"] = "1";
  body["items"] = items;
  SnapshotJson = body.dump();
}

// Marks the ids collected by BuildSnapshotPayload. A row added while the push was under way is not
// among them and stays pending.
void TRun::MarkOutboxSent() {
  if (!SnapshotPushed) return;
  TMenuRemainingQtyRepository repository;
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    for (const auto& id : OutboxIds)
      if (!TrimText(id).empty()) repository.MarkOutboxSent(id, now);
  });
}

// Takes the frame's lock, a std::mutex that is not recursive, so it must be called without that
// lock held.
void TRun::FinishRun() {
  std::lock_guard<std::mutex> g(Frame().Lock);
  State().LastAppliedCount = AppliedCount;
}

}  // namespace

void TMenuRemainingQtySyncService::Start(std::function<void()> onDone) {
  if (Frame().Closed()) return;
  if (!TStoreContextService::IsMasterTerminal() || !TServerSessionService::IsSignedIn()) return;
  TModuleState& s = State();
  std::lock_guard<std::mutex> g(Frame().Lock);
  const TDateTime now = NowLocal();
  // After a start at 12:00:00 another at 12:00:20 is turned away and one at 12:00:31 goes ahead.
  // The early returns of this method drop onDone without calling it.
  if (Frame().IsRunningLocked() || (s.LastStart != 0 && now - s.LastStart < kStartSpacingDays)) return;
  auto run = std::make_shared<TRun>();
  run->BaseUrl = TServerSessionService::GetServerBaseUrl();
  run->AuthToken = TServerSessionService::GetAuthToken();
  run->ServerStoreId = TServerSessionService::GetServerStoreId();
  run->TerminalId = TStoreContextService::GetTerminalId();
  run->OnDone = std::move(onDone);
  // Set before the credentials are checked, so a start that lacks a token or an id also begins the
  // 30-second wait.
  s.LastStart = now;
  s.LastAppliedCount = 0;
  if (TrimText(run->AuthToken).empty() || TrimText(run->ServerStoreId).empty() || TrimText(run->TerminalId).empty())
    return;
  Frame().StartLocked([run](const TWorkerToken& token, uint64_t generation) { run->Execute(token, generation); });
}

bool TMenuRemainingQtySyncService::IsRunning() { return Frame().IsRunning(); }

int TMenuRemainingQtySyncService::GetLastAppliedCount() {
  std::lock_guard<std::mutex> g(Frame().Lock);
  return State().LastAppliedCount;
}

void TMenuRemainingQtySyncService::Shutdown() { Frame().Stop(); }

void TMenuRemainingQtySyncService::ResetForTests() {
  // Must come before the lock is taken, because FinishRun of a run that is ending needs the same
  // lock.
  Shutdown();
  std::lock_guard<std::mutex> g(Frame().Lock);
  State().LastStart = 0;
  State().LastAppliedCount = 0;
  Frame().Reopen();
}

}  // namespace varnel
