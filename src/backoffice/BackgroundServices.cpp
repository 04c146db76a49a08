#include "backoffice/BackgroundServices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using TStop = TWorkerSlot::TStopResult;

void StopOrLog(TWorkerSlot& slot, int timeoutMs, int sleepMs, const char* abandonLine) {
  if (slot.Stop(timeoutMs, sleepMs) == TStop::Abandoned) LogLine(abandonLine);
}

std::mutex g_aiLock;
bool g_aiStarted = false;
TWorkerBody g_aiBody;
TWorkerSlot g_aiRefresh;
std::atomic<bool> g_remainingQtyRunActive{false};

}  // namespace

void TAiPolicyService::SetRefreshBodyForTests(TWorkerBody body) {
  std::lock_guard<std::mutex> g(g_aiLock);
  g_aiBody = std::move(body);
}

void TAiPolicyService::StartRefresh() {
  std::lock_guard<std::mutex> g(g_aiLock);
  if (g_aiStarted) return;
  g_aiStarted = true;
  // What the refresh will need, read on this (the UI) thread.
  const std::string etag = TServerSessionService::GetAppSetting("ai_policy_etag");
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  TWorkerBody body = g_aiBody ? g_aiBody : TWorkerBody([etag, baseUrl](const TWorkerToken&) {});
  g_aiRefresh.Start(std::move(body));
}

bool TAiPolicyService::Started() {
  std::lock_guard<std::mutex> g(g_aiLock);
  return g_aiStarted;
}

void TAiPolicyService::Shutdown() {
  StopOrLog(g_aiRefresh, 1000, 50, "AiPolicyService: shutdown wait timed out, abandoning thread");
  std::lock_guard<std::mutex> g(g_aiLock);
  g_aiStarted = false;
}

bool TMenuCatalogSyncService::IsPushDue() { return false; }
bool TMenuCatalogSyncService::IsRunning() { return false; }
void TMenuCatalogSyncService::Start(TOnDone) {}

bool TSalesRestoreSyncService::IsRunning() { return false; }
bool TSalesRestoreSyncService::NeedsRestore() { return false; }
void TSalesRestoreSyncService::Start(std::function<void()>) {}

bool TMenuRemainingQtySyncService::IsRunning() { return g_remainingQtyRunActive; }
void TMenuRemainingQtySyncService::Start(std::function<void()>) {}
int TMenuRemainingQtySyncService::GetLastAppliedCount() { return 0; }

void TMenuRemainingQtySyncService::SetRunActive(bool active) { g_remainingQtyRunActive = active; }
bool TMenuRemainingQtySyncService::RunActive() { return g_remainingQtyRunActive; }
void TMenuRemainingQtySyncService::Shutdown() {
  // No signal: a running sync is given up to five seconds to end by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  while (g_remainingQtyRunActive && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace varnel
