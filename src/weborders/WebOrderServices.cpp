/*
 * Schedules the background work for web orders so that one job at a time holds the work. Requests
 * gather as flag bits; when no synchronous operation or worker is in the way, the start step takes
 * the bits it may run and hands them to a worker thread with the installed body. The worker's done
 * step, or the release of the work slot, starts whatever gathered meanwhile. Shutdown raises the
 * stop flag first, then waits for the threads while still serving their UI-thread calls. Shared
 * state sits under one non-recursive mutex, so code that holds it must not call the public methods
 * that lock it.
 */
#include "weborders/WebOrderServices.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/RetryBackOff.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "hub/MultiPosSettingsService.h"
#include "backoffice/RuntimePolicyService.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {
std::mutex g_consumerLock;
// Raised by Shutdown and lowered only by ResetForTests; while it is set no tick worker starts.
bool g_stopping = false;
// Handed to each tick worker at its start; Shutdown moves it on, so a worker can tell from
// WorkerGeneration that its run is outdated.
int g_generation = 1;
bool g_busy = false;  // a synchronous operation holds the work slot
bool g_recovering = false;
bool g_workerBusy = false;  // a tick worker runs until its done step
// Work asked for but not yet taken. Repeated requests merge: three polls asked for during a busy
// spell become one.
int g_pendingFlags = 0;
TWebOrderConsumerService::TTickBody g_tickBody;
TRetryBackOff g_publishBackOff{5000, 5000};
uint64_t g_lastBackgroundRecovery = 0;  // tick ms; 0: none yet
TWorkerSlot g_tokenRecovery;

// The tick worker: one current thread; a worker that handed over in its
// done step ends beside the next one and is freed once finished. Under
// g_consumerLock, except Stop.
class TTickWorkers {
 public:
  // Refuses while the current thread runs, and the body is then not run. A finished current worker
  // moves to ended_ and is freed by a later Reap.
  bool Start(std::function<void(const TWorkerToken&)> body) {
    Reap();
    if (Running()) return false;
    if (current_) ended_.push_back(std::move(current_));
    current_ = std::make_unique<TBackgroundWorker>(std::move(body));
    return true;
  }
  bool Running() const { return current_ && !current_->Finished(); }
  // Clears current_ without waiting for its thread, so Running() turns false while that thread
  // still finishes.
  void Detach() {
    if (current_) ended_.push_back(std::move(current_));
  }
  void Reap() {
    ended_.erase(std::remove_if(ended_.begin(), ended_.end(), [](const auto& w) { return w->Finished(); }),
                 ended_.end());
  }
  // Hands ownership to the caller, who can then wait for the threads without holding the lock.
  std::vector<std::unique_ptr<TBackgroundWorker>> TakeAll() {
    std::vector<std::unique_ptr<TBackgroundWorker>> all = std::move(ended_);
    ended_.clear();
    if (current_) all.push_back(std::move(current_));
    return all;
  }

 private:
  std::unique_ptr<TBackgroundWorker> current_;
  std::vector<std::unique_ptr<TBackgroundWorker>> ended_;
};
TTickWorkers g_tick;

void LogStale(const char* reason) {
  LogLine(std::string("WebOrderConsumerService: stale main-credential rejection discarded (") + reason + ")");
}
}  // namespace

static int TakeFlagsLocked();
static void StartTakenLocked(int flags);

// A copy to keep beside a request: if the server rejects the token, these values show whether the
// rejection still concerns the present session.
TWebOrderCredentials TWebOrderCredentials::Capture() {
  TWebOrderCredentials c;
  c.BaseUrl = TServerSessionService::GetServerBaseUrl();
  c.AuthToken = TServerSessionService::GetAuthToken();
  c.StoreId = TServerSessionService::GetServerStoreId();
  c.MainToken = TWebOrderSettingsService::GetMainToken();
  return c;
}

// A settings error counts as disabled, so it cannot escape into the start step, which calls this
// with the lock held.
bool TWebOrderConsumerService::IsConsumerEnabled() {
  try {
    return TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && TServerSessionService::IsSignedIn() &&
           TWebOrderSettingsService::HasValidMainToken();
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderConsumerService.IsConsumerEnabled: ") + e.what());
    return false;
  }
}

// Stricter than the test for starting a tick, which needs only IsConsumerEnabled: ticks can
// therefore run while web order mode is off.
bool TWebOrderConsumerService::IsConsumerActive() {
  return IsConsumerEnabled() && TWebOrderSettingsService::IsWebOrderModeActive();
}

// Clears the stored token only if role, store, address, login and token still match those the
// request used. If A is rejected after B was stored, the answer is discarded and B stays. Takes
// the lock through Stopping(), so call it without the lock.
void TWebOrderConsumerService::HandleMainCredentialRejected(const std::string& mainToken, const std::string& storeId,
                                                            const std::string& authToken,
                                                            const std::string& baseUrl) {
  if (Stopping()) return;
  if (!TServerSessionService::IsSignedIn()) return LogStale("logged out");
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Main) return LogStale("role is not main");
  if (TServerSessionService::GetServerStoreId() != storeId) return LogStale("store changed");
  if (TServerSessionService::GetServerBaseUrl() != baseUrl) return LogStale("server url changed");
  if (TServerSessionService::GetAuthToken() != authToken) return LogStale("auth token changed");
  const std::string stored = TWebOrderSettingsService::GetMainToken();
  if (TrimText(mainToken).empty() || !SameTextAscii(TrimText(mainToken), stored)) return LogStale("token already rotated");
  if (!TWebOrderSettingsService::HasValidMainToken()) return;
  TWebOrderSettingsService::SetMainToken(std::string());
  LogLine("WebOrderConsumerService: server rejected main token (main_credential_invalid); cleared for re-recovery");
}

void TWebOrderConsumerService::HandleMainCredentialRejected(const TWebOrderCredentials& used) {
  HandleMainCredentialRejected(used.MainToken, used.StoreId, used.AuthToken, used.BaseUrl);
}

// Tries at least once, even with a zero or negative timeout. True obliges the caller to call
// ReleaseWorkSlot, as no tick starts before that; on false, errorCode tells a timeout from a
// shutdown.
bool TWebOrderConsumerService::TryAcquireWorkSlot(int timeoutMs, std::string& errorCode) {
  errorCode.clear();
  const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(g_consumerLock);
      if (g_stopping) break;
      // Running() is needed besides g_workerBusy: a worker from StartTickWorker never sets that
      // flag.
      if (!g_busy && !g_workerBusy && !g_tick.Running()) {
        g_busy = true;
        return true;
      }
    }
    if (GetTickCount64() >= deadline) {
      errorCode = "snapshot_publish_busy";
      return false;
    }
    // Serving the calls lets a running worker finish its UI-thread steps.
    UiDispatcher().ProcessPending();
    // The lock is free here and while calls are served: both a posted start and the worker's done
    // step need it.
    AppSleepMs(10);
  }
  errorCode = "shutting_down";
  return false;
}

void TWebOrderConsumerService::ReleaseWorkSlot() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_busy = false;
  if (!g_stopping) StartTakenLocked(TakeFlagsLocked());
}
// Background attempts are granted at least 60 s apart: after one at tick 100000, 159999 is refused
// and 160000 passes. A foreground attempt skips that limit and leaves its time stamp alone. Only a
// caller that got true may call EndRecovery.
bool TWebOrderConsumerService::BeginRecovery(bool background) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  if (g_recovering) return false;
  if (background) {
    const uint64_t now = GetTickCount64();
    if (g_stopping || (g_lastBackgroundRecovery != 0 && now - g_lastBackgroundRecovery < 60000)) return false;
    g_lastBackgroundRecovery = now;
  }
  g_recovering = true;
  return true;
}

void TWebOrderConsumerService::EndRecovery() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_recovering = false;
}

void TWebOrderConsumerService::SetTickWorkerBody(TTickBody body) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_tickBody = std::move(body);
}

// With the lock held: the next worker's flags, or 0 when none may start.
static int TakeFlagsLocked() {
  // With no body installed the flags stay pending rather than being lost.
  if (g_stopping || g_busy || g_workerBusy || g_tick.Running() || !g_tickBody) return 0;
  if (TWebOrderSnapshotDirty::IsDirty()) g_pendingFlags |= TWebOrderConsumerService::kTickPublish;
  int flags = g_pendingFlags;
  // A publish after a failure waits its turn; the other work goes on.
  if (!g_publishBackOff.Due()) flags &= ~TWebOrderConsumerService::kTickPublish;
  // Returning before the bits are cleared keeps them for a later start. With poll and publish
  // pending during a back-off, poll alone is taken and publish stays.
  if (flags == 0 || !TWebOrderConsumerService::IsConsumerEnabled()) return 0;
  g_pendingFlags &= ~flags;
  // Set in the same locked step that takes the flags, so no second start can slip in before the
  // thread exists.
  g_workerBusy = true;
  return flags;
}

// The body is copied into the thread, so a later SetTickWorkerBody affects only workers started
// after it.
static void StartTakenLocked(int flags) {
  if (flags == 0) return;
  const int generation = g_generation;
  TWebOrderConsumerService::TTickBody body = g_tickBody;
  if (!g_tick.Start([body, generation, flags](const TWorkerToken& token) { body(generation, flags, token); }))
    g_workerBusy = false;
}

void TWebOrderConsumerService::RequestTick(int flags) {
  if (flags == 0) return;
  const bool ui = IsMainThread();
  {
    std::lock_guard<std::mutex> g(g_consumerLock);
    if (g_stopping) return;
    g_pendingFlags |= flags;
    if (ui) StartTakenLocked(TakeFlagsLocked());
  }
  // The start decision reads settings: from another thread it runs on the UI thread.
  if (!ui)
    UiDispatcher().Post([] {
      std::lock_guard<std::mutex> g(g_consumerLock);
      if (!g_stopping) StartTakenLocked(TakeFlagsLocked());
    });
}

void TWebOrderConsumerService::RequestPoll() { RequestTick(kTickPoll); }
void TWebOrderConsumerService::RequestModeRefresh() { RequestTick(kTickMode); }
// TakeFlagsLocked adds the publish bit itself when the snapshot is dirty, so a publish can also go
// along with a poll.
void TWebOrderConsumerService::RequestPublishIfDirty() {
  if (TWebOrderSnapshotDirty::IsDirty()) RequestTick(kTickPublish);
}

// A tick body must reach this step at its end, even when stopping, or g_workerBusy stays set and
// blocks further ticks.
void TWebOrderConsumerService::TickWorkerDone() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_workerBusy = false;
  if (g_stopping) return;
  // The ending worker still runs this step: the next one starts beside it.
  g_tick.Detach();
  StartTakenLocked(TakeFlagsLocked());
}

void TWebOrderConsumerService::NotePublishOutcome(bool failed) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  if (!failed) {
    g_publishBackOff.Succeeded();
    return;
  }
  // The cap is read again at each failure, in milliseconds: an interval of 60 s gives 60000.
  g_publishBackOff.SetCapMs(RuntimePolicy::GetWebOrderSafetyPublishIntervalSec() * 1000);
  const int pauseMs = g_publishBackOff.Failed();
  LogLine("WebOrder publish: next try in " + std::to_string(pauseMs / 1000) + " s");
}

int TWebOrderConsumerService::PublishBackoffMs() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_publishBackOff.PauseMs();
}

bool TWebOrderConsumerService::TickWorkerRunning() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_workerBusy || g_tick.Running();
}

void TWebOrderConsumerService::StartTickWorker(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  if (g_stopping || g_busy || g_workerBusy) return;
  g_tick.Start(std::move(body));
}

bool TWebOrderConsumerService::StartTokenRecovery(std::function<void(const TWorkerToken&)> body) {
  return g_tokenRecovery.Start(std::move(body));
}

bool TWebOrderConsumerService::Stopping() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_stopping;
}

int TWebOrderConsumerService::WorkerGeneration() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_generation;
}

// The lock is released before the waiting starts, because the ending workers take it in their done
// step.
void TWebOrderConsumerService::Shutdown(const std::function<void()>& pumpSynchronised) {
  {
    std::lock_guard<std::mutex> g(g_consumerLock);
    g_stopping = true;
    // Wraps to 1, so the number stays positive.
    g_generation = g_generation == INT_MAX ? 1 : g_generation + 1;
    g_busy = false;
    g_pendingFlags = 0;
  }
  // Without a time limit, as these threads may hold a web order half applied.
  std::vector<std::unique_ptr<TBackgroundWorker>> workers;
  {
    std::lock_guard<std::mutex> g(g_consumerLock);
    workers = g_tick.TakeAll();
  }
  for (auto& w : workers) {
    w->Terminate();
    // Their synchronised steps do nothing once stopping: serve them so they end.
    while (!w->Finished()) {
      if (pumpSynchronised)
        pumpSynchronised();
      else
        UiDispatcher().ProcessPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    w.reset();
  }
  g_tokenRecovery.Stop(INT_MAX, 10, pumpSynchronised);
}

// Shutdown comes first and outside the lock, which it takes itself. The generation and the
// installed body are kept.
void TWebOrderConsumerService::ResetForTests() {
  Shutdown();
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_stopping = false;
  g_busy = false;
  g_recovering = false;
  g_lastBackgroundRecovery = 0;
  g_workerBusy = false;
  g_pendingFlags = 0;
  g_publishBackOff.Succeeded();
}

}  // namespace varnel
