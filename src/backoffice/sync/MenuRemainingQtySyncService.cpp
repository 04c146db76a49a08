#include "backoffice/sync/MenuRemainingQtySyncService.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "backoffice/sync/SyncUiCall.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/MenuRemainingQtyService.h"

namespace varnel {

namespace {

constexpr const char* kAckCheckpointPrefix = "remaining_qty_ack:";
constexpr int kSnapshotBatch = 50;
constexpr double kStartSpacingDays = 30.0 / 86400.0;

struct TModuleState {
  std::mutex Lock;
  bool Running = false;
  TDateTime LastStart = 0;
  int LastAppliedCount = 0;
  std::unique_ptr<TBackgroundWorker> Thread;
};

TModuleState& State() {
  static TModuleState* state = new TModuleState();
  return *state;
}

// Set by Shutdown on the UI thread: a step that comes later touches nothing.
std::atomic<bool> g_closed{false};

void RunOnUi(const std::function<void()>& fn) { RunOnUiUnlessClosed(g_closed, fn); }

std::string Member(const nlohmann::json& obj, const char* snake, const char* camel) {
  std::string v = JsonStr(&obj, snake);
  return v.empty() ? JsonStr(&obj, camel) : v;
}

int64_t IntMember(const nlohmann::json& obj, const char* snake, const char* camel) {
  auto it = obj.find(snake);
  if (it == obj.end() || !it->is_number_integer()) it = obj.find(camel);
  if (it == obj.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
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
  std::string PendingJson;
  size_t CurrentIndex = 0;
  bool AckReady = false;
  std::string AckJson, AckAdjustmentId;
  std::string SnapshotJson;
  std::vector<std::string> OutboxIds;
  bool SnapshotPushed = false;
  int AppliedCount = 0;

  void Execute(const TWorkerToken& token);
  void SendAck(const std::string& adjustmentId, const std::string& ackJson);
  void ApplyOneOnMain();
  void BuildSnapshotPayload();
  void MarkOutboxSent();
  void FinishRun();
};

void TRun::SendAck(const std::string& adjustmentId, const std::string& ackJson) {
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(ackJson);
  body["storeId"] = ServerStoreId;
  const std::string text = body.dump();
  const TServerCatalogResult r = TServerApiClient::AckRemainingQtyAdjustment(BaseUrl, AuthToken, adjustmentId, text);
  if (r.Success) {
    RunOnUi([&] { DropKeptAck(adjustmentId); });
    return;
  }
  LogLine("MenuRemainingQtySync: ack failed " + adjustmentId);
  // Kept so that the next run sends it again until answered.
  RunOnUi([&] { KeepAck(adjustmentId, ackJson); });
}

void TRun::Execute(const TWorkerToken& token) {
  try {
    std::vector<std::pair<std::string, std::string>> kept;
    RunOnUi([&] { kept = KeptAcks(); });
    for (const auto& [id, ack] : kept) {
      if (token.Terminated()) break;
      SendAck(id, ack);
    }
    const TServerCatalogResult pending =
        token.Terminated() ? TServerCatalogResult()
                           : TServerApiClient::ListPendingRemainingQtyAdjustments(BaseUrl, AuthToken, ServerStoreId);
    if (!token.Terminated() && !pending.Success)
      LogLine("MenuRemainingQtySync: pending failed HTTP " + std::to_string(pending.HttpStatus));
    nlohmann::json root;
    if (pending.Success) {
      PendingJson = pending.Body;
      root = nlohmann::json::parse(PendingJson, nullptr, false);
    }
    if (pending.Success && root.is_object() && root.contains("data") && root["data"].is_array()) {
      const nlohmann::json& data = root["data"];
      for (size_t i = 0; i < data.size() && !token.Terminated(); ++i) {
        if (!data[i].is_object()) continue;
        const std::string id = Member(data[i], "adjustment_id", "adjustmentId");
        if (TrimText(id).empty()) continue;
        const nlohmann::ordered_json claimBody = {{"storeId", ServerStoreId}, {"terminalId", TerminalId}};
        const TServerCatalogResult claim =
            TServerApiClient::ClaimRemainingQtyAdjustment(BaseUrl, AuthToken, id, claimBody.dump());
        if (claim.HttpStatus == 409) continue;  // another terminal took it
        if (!claim.Success) {
          LogLine("MenuRemainingQtySync: claim failed " + id);
          continue;
        }
        CurrentIndex = i;
        RunOnUi([&] { ApplyOneOnMain(); });
        if (AckReady && !TrimText(AckAdjustmentId).empty() && !token.Terminated()) SendAck(AckAdjustmentId, AckJson);
      }
      if (!token.Terminated()) {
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
    }
  } catch (const std::exception& e) {
    LogLine(std::string("MenuRemainingQtySync: ") + e.what());
  }
  if (token.Terminated()) {
    FinishRun();
    return;  // shutting down: nobody waits for the completion handler
  }
  try {
    RunOnUi([&] { FinishRun(); });
  } catch (...) {
    FinishRun();
  }
  if (OnDone) UiDispatcher().Post(OnDone);
}

void TRun::ApplyOneOnMain() {
  AckReady = false;
  AckJson.clear();
  AckAdjustmentId.clear();
  try {
    const nlohmann::json root = nlohmann::json::parse(PendingJson, nullptr, false);
    if (!root.is_object() || !root.contains("data") || !root["data"].is_array()) return;
    const nlohmann::json& data = root["data"];
    if (CurrentIndex >= data.size() || !data[CurrentIndex].is_object()) return;
    const nlohmann::json& adj = data[CurrentIndex];
    TMenuRemainingAdjustRequest request;
    request.AdjustmentId = Member(adj, "adjustment_id", "adjustmentId");
    request.MenuId = Member(adj, "menu_pos_uid", "menuPosUid");
    const std::string kind = LowerAscii(JsonStr(&adj, "kind"));
    request.Kind = kind == "set" ? rakSet : rakAdd;
    if (request.Kind == rakSet) {
      request.HasExpectedRevision = true;
      request.ExpectedRevision = static_cast<int32_t>(IntMember(adj, "base_revision", "baseRevision"));
    }
    const int64_t value = IntMember(adj, "value", "value");
    request.Value = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    request.ReasonCode = Member(adj, "reason_code", "reasonCode");
    request.Note = JsonStr(&adj, "note");
    request.Actor = "bo_sync";

    std::string status = "applied", errorCode;
    int32_t qtyAfter = 0, revision = 0;
    TMenuRemainingQtyService service;
    std::string claimStatus, claimResult;
    if (service.Repository().TryGetAdjustmentClaim(request.AdjustmentId, claimStatus, claimResult) &&
        claimStatus == "applied") {
      // Applied by an earlier run whose acknowledgement was lost: tell the same result again.
      const nlohmann::json result = nlohmann::json::parse(claimResult, nullptr, false);
      if (result.is_object()) {
        qtyAfter = static_cast<int32_t>(JsonInt64(&result, "balanceAfter"));
        revision = static_cast<int32_t>(JsonInt64(&result, "revisionAfter"));
      }
    } else {
      try {
        // Its own write: a failure leaves nothing of this adjustment behind.
        service.AdjustLocal(request, qtyAfter, revision);
        ++AppliedCount;
      } catch (const std::exception& e) {
        const std::string lower = LowerAscii(e.what());
        const std::string& id = request.AdjustmentId;
        qtyAfter = 0;
        revision = 0;
        if (Contains(lower, "revision conflict")) {
          status = "conflict";
          errorCode = "revision_conflict";
          LogLine("MenuRemainingQtySync apply conflict adj=" + id + " menu=" + request.MenuId + " kind=" + kind +
                  " value=" + std::to_string(request.Value) +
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
    nlohmann::ordered_json ack;
    ack["status"] = status;
    ack["qtyAfter"] = qtyAfter;
    ack["appliedRevision"] = revision;
    if (!errorCode.empty()) ack["errorCode"] = errorCode;
    AckJson = ack.dump();
    AckAdjustmentId = request.AdjustmentId;
    AckReady = true;
  } catch (const std::exception& e) {
    LogLine(std::string("MenuRemainingQtySync ApplyOneOnMain: ") + e.what());
  }
}

void TRun::BuildSnapshotPayload() {
  SnapshotJson.clear();
  OutboxIds.clear();
  TMenuRemainingQtyRepository repository;
  std::vector<TMenuRemainingOutboxRow> rows;
  repository.ListPendingOutbox(kSnapshotBatch, rows);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& row : rows) {
    OutboxIds.push_back(row.OutboxId);
    const nlohmann::json payload = nlohmann::json::parse(row.PayloadJson, nullptr, false);
    if (!payload.is_object()) continue;
    const std::string menuId = JsonStr(&payload, "menuId");
    TMenuRemainingQtyState state;
    if (menuId.empty() || !repository.TryGetMenuState(menuId, state)) continue;
    nlohmann::ordered_json item;
    item["menuPosUid"] = menuId;
    item["remainingQty"] = state.Configured ? nlohmann::ordered_json(state.RemainingQty) : nullptr;
    item["trackFlag"] = state.Tracked;
    item["revision"] = state.Revision;
    item["posUpdatedAt"] = state.UpdatedAt;
    items.push_back(item);
  }
  if (items.empty()) return;
  nlohmann::ordered_json body;
  body["storeId"] = ServerStoreId;
  body["ledgerGeneration"] = "1";
  body["items"] = items;
  SnapshotJson = body.dump();
}

void TRun::MarkOutboxSent() {
  if (!SnapshotPushed) return;
  TMenuRemainingQtyRepository repository;
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    for (const auto& id : OutboxIds)
      if (!TrimText(id).empty()) repository.MarkOutboxSent(id, now);
  });
}

void TRun::FinishRun() {
  TModuleState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.LastAppliedCount = AppliedCount;
  s.Running = false;
}

}  // namespace

void TMenuRemainingQtySyncService::Start(std::function<void()> onDone) {
  if (g_closed) return;
  if (!TStoreContextService::IsMasterTerminal() || !TServerSessionService::IsSignedIn()) return;
  TModuleState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  const TDateTime now = NowLocal();
  if (s.Running || (s.LastStart != 0 && now - s.LastStart < kStartSpacingDays)) return;
  auto run = std::make_shared<TRun>();
  run->BaseUrl = TServerSessionService::GetServerBaseUrl();
  run->AuthToken = TServerSessionService::GetAuthToken();
  run->ServerStoreId = TServerSessionService::GetServerStoreId();
  run->TerminalId = TStoreContextService::GetTerminalId();
  run->OnDone = std::move(onDone);
  s.LastStart = now;
  s.LastAppliedCount = 0;
  if (TrimText(run->AuthToken).empty() || TrimText(run->ServerStoreId).empty() || TrimText(run->TerminalId).empty())
    return;
  s.Running = true;
  s.Thread.reset();  // the previous run has ended; its thread is done
  try {
    s.Thread = std::make_unique<TBackgroundWorker>([run](const TWorkerToken& token) { run->Execute(token); });
  } catch (...) {
    s.Running = false;
    throw;
  }
}

bool TMenuRemainingQtySyncService::IsRunning() {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Running;
}

int TMenuRemainingQtySyncService::GetLastAppliedCount() {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().LastAppliedCount;
}

void TMenuRemainingQtySyncService::Shutdown() {
  TModuleState& s = State();
  StopSyncWorker(g_closed, s.Lock, s.Thread, s.Running, "MenuRemainingQtySync");
}

void TMenuRemainingQtySyncService::ResetForTests() {
  Shutdown();
  std::lock_guard<std::mutex> g(State().Lock);
  State().LastStart = 0;
  State().LastAppliedCount = 0;
  g_closed = false;
}

}  // namespace varnel
