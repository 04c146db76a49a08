// One catalog sync run: its start and guards, the push, the pull with its
// chunked merge, and the bounded stop at shutdown. Only the two calls run on
// the worker; every other step runs on the UI thread.
#include <stdexcept>

#include "backoffice/ServerApiClient.h"
#include "backoffice/sync/CatalogPullMerger.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "backoffice/sync/MenuCatalogSyncState.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

constexpr int kChunkRows = 200;

TSyncFrame& Frame() { return CatalogSyncState().Frame; }

void RunOnUi(const std::function<void()>& fn) { Frame().OnUi(fn); }

// A refused start is logged once for its reason, until a run starts or the
// reason changes.
void LogSkip(TCatalogSyncState& s, const std::string& reason) {
  if (s.LastSkip == reason) return;
  s.LastSkip = reason;
  LogLine("MenuCatalogSyncService: skip, " + reason);
}

// Why a call to the back office brought nothing to act on, in the program's
// words: an answer is told by its status, a transfer that failed (or an
// answer that did not arrive whole) by the sentence its client gave.
std::string CallFailureText(const TServerCatalogResult& r) {
  if (r.AuthExpired || r.RateLimited || r.HttpStatus >= 300) return ServerStatusText(r.HttpStatus);
  return TrimText(r.ErrorMessage).empty() ? TransportFailureText(TTransportFailure::Other) : r.ErrorMessage;
}

}  // namespace

TMenuCatalogSyncThread::TMenuCatalogSyncThread(std::string baseUrl, std::string authToken,
                                               std::string serverStoreId, std::string storeProfileId,
                                               std::string etagKey, std::string ifNoneMatch,
                                               TCatalogPushBatch batch, int initialOutcome)
    : baseUrl_(std::move(baseUrl)),
      authToken_(std::move(authToken)),
      serverStoreId_(std::move(serverStoreId)),
      storeProfileId_(std::move(storeProfileId)),
      etagKey_(std::move(etagKey)),
      ifNoneMatch_(std::move(ifNoneMatch)),
      batch_(std::move(batch)),
      outcome_(initialOutcome) {}

TMenuCatalogSyncThread::~TMenuCatalogSyncThread() = default;

bool TMenuCatalogSyncThread::IsSessionUnchanged() const {
  return TServerSessionService::IsSignedIn() &&
         TMenuCatalogSyncService::BuildEtagKey(TServerSessionService::GetServerBaseUrl(),
                                               TServerSessionService::GetServerStoreId(),
                                               TStoreContextService::GetStoreId()) == etagKey_;
}

void TMenuCatalogSyncThread::ApplyPushMappings() {
  if (!IsSessionUnchanged()) {
    LogLine("MenuCatalogSyncThread.ApplyPushMappings: session changed, discard response");
    return;
  }
  try {
    TMenuCatalogSyncService::ApplyPushMappings(body_, batch_);
    if (TMenuCatalogSyncService::HasServerSideDrop(body_)) {
      LogLine("MenuCatalogSyncThread.ApplyPushMappings: server-side drop, forcing full pull");
      ifNoneMatch_.clear();
    }
  } catch (const std::exception& e) {
    LogLine(std::string("MenuCatalogSyncThread.ApplyPushMappings: ") + e.what());
  }
}

void TMenuCatalogSyncThread::MarkPushDeadLetter() {
  if (!IsSessionUnchanged()) {
    LogLine("MenuCatalogSyncThread.MarkPushDeadLetter: session changed, discard response");
    return;
  }
  try {
    TMenuCatalogSyncService::MarkPushDeadLetter(body_, batch_);
  } catch (const std::exception& e) {
    LogLine(std::string("MenuCatalogSyncThread.MarkPushDeadLetter: ") + e.what());
  }
}

void TMenuCatalogSyncThread::ApplyCooldown() {
  if (IsSessionUnchanged())
    TMenuCatalogSyncService::SetCooldownUntil(TMenuCatalogSyncService::NextCooldownUntil(retryAfterSec_));
}

void TMenuCatalogSyncThread::FailWith(const std::string& cause) {
  if (failure_.empty()) failure_ = cause;
}

void TMenuCatalogSyncThread::ApplyPullChunk() {
  if (mergeDone_ || mergeAborted_) return;
  if (!IsSessionUnchanged()) {
    LogLine("MenuCatalogSyncThread.ApplyPullChunk: session changed, discard merge");
    FailWith(UiText("동기화 중에 로그인이나 매장이 바뀌어 받은 메뉴를 적용하지 않았습니다.",
                    "The sign-in or the store changed during the sync, so the menus received were not applied."));
    mergeAborted_ = true;
    merger_.reset();
    return;
  }
  try {
    if (!merger_) merger_ = std::make_unique<TCatalogPullMerger>(TCatalogPullMerger::TCheckedSnapshot{std::move(snapshot_)},
                                                             etagKey_, storeProfileId_);
    if (merger_->Step(kChunkRows)) {
      mergeDone_ = true;
      merger_.reset();
    }
  } catch (const std::exception& e) {
    // Chunks already committed stay; the etag is not stored, so the next run pulls again.
    LogLine(std::string("MenuCatalogSyncThread.ApplyPullChunk: ") + e.what());
    FailWith(UserErrorText(e));
    mergeAborted_ = true;
    merger_.reset();
  }
}

void TMenuCatalogSyncThread::FreeMerger() { merger_.reset(); }

void TMenuCatalogSyncThread::FinishRun() {
  {
    TCatalogSyncState& s = CatalogSyncState();
    std::lock_guard<std::mutex> g(s.Lock);
    s.LastOutcome = outcome_;
    s.PullApplied = pullApplied_;
    s.PullRefused = !refusals_.empty();
    s.PullFailure = pullApplied_ || !refusals_.empty() ? std::string() : failure_;
  }
  // A refused pull is listed with the sync errors until a pull is taken.
  if ((!refusals_.empty() || pullApplied_) && IsSessionUnchanged()) {
    try {
      if (!refusals_.empty())
        TMenuCatalogSyncService::RecordPullRefusals(storeProfileId_, refusals_, storedRefusals_);
      else
        TMenuCatalogSyncService::ClearPullRefusals(storeProfileId_);
    } catch (const std::exception& e) {
      LogLine(std::string("MenuCatalogSyncThread.FinishRun: ") + e.what());
    }
  }
  // Web orders republish the menu.
  TWebOrderSnapshotDirty::MarkDirty();
}

void TMenuCatalogSyncThread::Push(const TWorkerToken& token, bool& goOn) {
  goOn = false;
  TServerCatalogResult r;
  try {
    r = TServerApiClient::SyncMenuCatalog(baseUrl_, authToken_, batch_.BodyJson);
  } catch (const std::exception& e) {
    outcome_ = TMenuCatalogSyncService::kOutcomeFailed;
    LogLine(std::string("MenuCatalogSyncThread: push HTTP exception: ") + e.what());
    FailWith(UserErrorText(e));
    DiagIncidentBus::ReportRepeatedFailure("catalog", "push_http", e.what(), "{}", 3);
    return;
  }
  if (token.Terminated()) return;
  if (!r.Success && !r.Rejected) FailWith(CallFailureText(r));
  if (r.AuthExpired) {
    outcome_ = TMenuCatalogSyncService::kOutcomeAuthExpired;
    LogLine("MenuCatalogSyncThread: token expired, aborting");
  } else if (r.RateLimited) {
    outcome_ = TMenuCatalogSyncService::kOutcomeRateLimited;
    retryAfterSec_ = r.RetryAfterSec;
    RunOnUi([&] { ApplyCooldown(); });
    LogLine("MenuCatalogSyncThread: push rate limited (429), cooldown set, skip pull");
  } else if (r.Success) {
    outcome_ = TMenuCatalogSyncService::kOutcomePushed;
    body_ = r.Body;
    RunOnUi([&] { ApplyPushMappings(); });
    DiagIncidentBus::ClearRepeatedFailure("catalog", "push_fail");
    goOn = true;
  } else if (r.Rejected) {
    outcome_ = TMenuCatalogSyncService::kOutcomeDeadLetter;
    LogLine("MenuCatalogSyncThread: push dead-letter (" + r.ErrorMessage + ")");
    body_ = r.Body;
    RunOnUi([&] { MarkPushDeadLetter(); });
    DiagIncidentBus::Report("catalog", "error", "push_dead_letter", "{}", r.ErrorMessage);
    DiagIncidentBus::ClearRepeatedFailure("catalog", "push_fail");
    goOn = true;
  } else {
    outcome_ = TMenuCatalogSyncService::kOutcomeFailed;
    LogLine("MenuCatalogSyncThread: push failed (" + r.ErrorMessage + "), retry next sweep");
    DiagIncidentBus::ReportRepeatedFailure("catalog", "push_fail", r.ErrorMessage, "{}", 3);
  }
}

void TMenuCatalogSyncThread::Pull(const TWorkerToken& token) {
  TServerCatalogResult r;
  try {
    r = TServerApiClient::DownloadMenuCatalogSnapshot(baseUrl_, authToken_, serverStoreId_, ifNoneMatch_);
  } catch (const std::exception& e) {
    LogLine(std::string("MenuCatalogSyncThread: pull HTTP exception: ") + e.what());
    FailWith(UserErrorText(e));
    return;
  }
  if (token.Terminated()) return;
  if (!r.Success && !r.NotModified) FailWith(CallFailureText(r));
  if (r.NotModified) {
    pullApplied_ = true;
    LogLine("MenuCatalogSyncThread: catalog unchanged (304), skip merge");
  } else if (r.RateLimited) {
    retryAfterSec_ = r.RetryAfterSec;
    RunOnUi([&] { ApplyCooldown(); });
    LogLine("MenuCatalogSyncThread: pull rate limited (429), cooldown set");
  } else if (r.Success) {
    // Read and checked here, off the UI thread: a snapshot with one value no
    // store could hold is refused before any of it is stored.
    std::string reason;
    refusals_.clear();
    if (!TryParseJsonInput(r.Body, snapshot_, reason, TCatalogPullMerger::SnapshotLimits())) {
      TCatalogPullRefusal whole;
      whole.EntityType = TCatalogPullRefusal::kWholeCatalog;
      whole.Reason = whole.Detail = reason;
      refusals_.push_back(std::move(whole));
    } else {
      TCatalogPullMerger::CheckSnapshot(snapshot_, refusals_, TMenuCatalogSyncService::kMaxListedRefusals);
    }
    if (!refusals_.empty()) {
      // The owner is told at the run's end, with every refused row listed.
      snapshot_ = nlohmann::json();
      LogLine("MenuCatalogSyncThread: pull refused: " + refusals_.front().Reason);
      // The store's own rows are judged by the same bounds here, off the UI thread.
      TDbReadSource source;
      RunOnUi([&] { source = TDbReadConnection::Source(); });
      try {
        TDbReadConnection db(source);
        storedRefusals_ = TMenuCatalogSyncService::StoredRowsBeyondBounds(db, storeProfileId_);
      } catch (const std::exception& e) {
        LogLine(std::string("MenuCatalogSyncThread: stored rows not checked: ") + e.what());
      }
      return;
    }
    mergeAborted_ = false;
    while (!token.Terminated() && !mergeDone_ && !mergeAborted_) RunOnUi([&] { ApplyPullChunk(); });
    pullApplied_ = mergeDone_;
    if (mergeAborted_) LogLine("MenuCatalogSyncThread: pull merge aborted");
  } else {
    LogLine("MenuCatalogSyncThread: pull failed (" + r.ErrorMessage + ")");
  }
}

void TMenuCatalogSyncThread::Execute(const TWorkerToken& token) {
  try {
    bool goOn = true;
    if (!batch_.BodyJson.empty()) Push(token, goOn);
    if (goOn && !token.Terminated()) Pull(token);
  } catch (const std::exception& e) {
    LogLine(std::string("MenuCatalogSyncThread: ") + e.what());
    FailWith(UserErrorText(e));
  }
  // The final steps; after Shutdown they touch nothing (the service freed the merge).
  try {
    RunOnUi([&] { FreeMerger(); });
    RunOnUi([&] { FinishRun(); });
  } catch (const std::exception& e) {
    LogLine(std::string("MenuCatalogSyncThread: ") + e.what());
  }
}

void TMenuCatalogSyncThread::ExecuteScripted(const TMenuCatalogSyncService::TScriptedRun& script) {
  outcome_ = script.Outcome;
  pullApplied_ = script.PullApplied;
  try {
    // A scripted rate limit holds later runs as a real one does.
    if (outcome_ == TMenuCatalogSyncService::kOutcomeRateLimited)
      RunOnUi([] { TMenuCatalogSyncService::SetCooldownUntil(TMenuCatalogSyncService::NextCooldownUntil(0)); });
    RunOnUi([&] { FinishRun(); });
  } catch (const std::exception&) {
  }
}

// ---- the start and the stop ----

void TMenuCatalogSyncService::Start(TOnDone onDone) {
  TCatalogSyncState& s = CatalogSyncState();
  const TSyncFrame::TRefusal refusal = Frame().Refusal();
  std::optional<TScriptedRun> script;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    script = s.Script;
    // A scripted run stands in for the back office: it needs no sign-in.
    if (refusal == TSyncFrame::TRefusal::Closed) return;
    if (refusal != TSyncFrame::TRefusal::None && !(script && refusal == TSyncFrame::TRefusal::SignedOut)) {
      LogSkip(s, TSyncFrame::RefusalText(refusal));
      return;
    }
  }
  std::shared_ptr<TMenuCatalogSyncThread> run;
  bool capped = false;
  int initialOutcome = kOutcomeBaseline;
  if (script) {
    run = std::make_shared<TMenuCatalogSyncThread>("", "", "", "", "", "", TCatalogPushBatch(), script->Outcome);
    capped = script->MenuBatchCapped;
  } else {
    const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
    const std::string serverStoreId = TServerSessionService::GetServerStoreId();
    const std::string storeId = TStoreContextService::GetStoreId();
    const std::string etagKey = BuildEtagKey(baseUrl, serverStoreId, storeId);
    const std::string etag = ReadSettingValue(etagKey);
    TCatalogPushBatch batch;
    if (etag.empty()) {
      LogLine("MenuCatalogSyncService: no baseline etag \xE2\x80\x94 skip push, pull only");
      initialOutcome = kOutcomePullOnly;
    } else {
      try {
        ReleaseHeldLinks(storeId);
        BuildPushBatch(storeId, batch);
      } catch (const std::exception& e) {
        LogLine(std::string("MenuCatalogSyncService: BuildPushBatch failed: ") + e.what());
        return;
      }
    }
    LogLine("MenuCatalogSyncService: starting sync thread, pending rows=" + std::to_string(batch.PendingRowCount));
    capped = static_cast<int>(batch.MenuIds.size()) >= kMenuBatchCap;
    run = std::make_shared<TMenuCatalogSyncThread>(baseUrl, TServerSessionService::GetAuthToken(), serverStoreId,
                                                   storeId, etagKey, etag == "legacy" ? std::string() : etag,
                                                   std::move(batch), initialOutcome);
  }
  std::lock_guard<std::mutex> g(s.Lock);
  s.LastSkip.clear();
  s.LocalChange = false;
  s.LocalChangeAtIso.clear();
  s.LastOutcome = script ? script->Outcome : initialOutcome;
  s.MenuBatchCapped = capped;
  std::lock_guard<std::mutex> frame(Frame().Lock);
  s.Run = run;
  try {
    Frame().StartLocked([run, script, onDone](const TWorkerToken& token, uint64_t generation) {
      if (script)
        run->ExecuteScripted(*script);
      else
        run->Execute(token);
      // Shutting down: nobody waits for the completion handler.
      if (Frame().Closed() || token.Terminated()) {
        Frame().ClearRunning(generation);
        return;
      }
      // The run ends and reports in one UI step, so a caller that sees it
      // no longer running has had its completion.
      UiDispatcher().Post([run, onDone, generation] {
        Frame().ClearRunning(generation);
        if (onDone) onDone(run.get());
      });
    });
  } catch (...) {
    s.Run.reset();
    throw;
  }
}

void TMenuCatalogSyncService::Shutdown() {
  TCatalogSyncState& s = CatalogSyncState();
  Frame().Stop();
  std::shared_ptr<TMenuCatalogSyncThread> run;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    run = std::move(s.Run);
  }
  // On the UI thread, before the database closes: the run's steps no longer
  // get their turn, so nothing else touches its merge.
  if (run) run->FreeMerger();
}

void TMenuCatalogSyncService::ResetForTests() {
  Shutdown();
  TCatalogSyncState& s = CatalogSyncState();
  Frame().SetCooldownUntil(0);
  std::lock_guard<std::mutex> g(s.Lock);
  s.LocalChange = false;
  s.LocalChangeAtIso.clear();
  s.LastOutcome = 0;
  s.MenuBatchCapped = false;
  s.PullApplied = false;
  s.PullRefused = false;
  s.PullFailure.clear();
  s.LastSkip.clear();
  s.Script.reset();
  Frame().Reopen();
}

}  // namespace varnel
