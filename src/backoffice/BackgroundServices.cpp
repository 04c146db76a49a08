#include "backoffice/BackgroundServices.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/AppClock.h"
#include "core/AppLog.h"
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
TWorkerSlot g_aiRefresh, g_updateCheck, g_updateDownload;
std::atomic<bool> g_remainingQtyRunActive{false};
std::mutex g_catalogChangeLock;
bool g_catalogChanged = false;
std::string g_catalogChangedAt;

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

void TAppUpdateCheckService::Start(TWorkerBody body) { g_updateCheck.Start(std::move(body)); }
void TAppUpdateCheckService::Shutdown() {
  StopOrLog(g_updateCheck, 1000, 50, "AppUpdateCheck: shutdown wait timed out, abandoning update check thread");
}

bool TAppUpdateCheckService::Start(const std::string&, const std::string&, uint8_t, bool, const std::string&,
                                   const std::string&) {
  return true;
}

bool TAppUpdateCheckService::TakeResult(TAppUpdateCheckResult&) { return false; }

std::string TOperatorNoticeService::GetUpdateCheckEtag() {
  return TrimText(TServerSessionService::GetAppSetting("pos_update_check_etag"));
}

void TOperatorNoticeService::ApplyCheckResult(const TAppUpdateCheckResult&) {}

void TAppUpdateDownloadService::Start(TWorkerBody body) { g_updateDownload.Start(std::move(body)); }
void TAppUpdateDownloadService::Shutdown() {
  StopOrLog(g_updateDownload, 3000, 50, "AppUpdateDownload: shutdown wait timed out, abandoning download thread");
}

void TMenuCatalogSyncService::MarkLocalChange() noexcept {
  try {
    std::string at = TAppClock::NowIso();
    std::lock_guard<std::mutex> g(g_catalogChangeLock);
    g_catalogChanged = true;
    g_catalogChangedAt = std::move(at);
  } catch (...) {
  }
}

bool TMenuCatalogSyncService::HasLocalChange() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  return g_catalogChanged;
}

std::string TMenuCatalogSyncService::LocalChangeMarkedAt() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  return g_catalogChangedAt;
}

void TMenuCatalogSyncService::ClearLocalChangeForTests() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  g_catalogChanged = false;
  g_catalogChangedAt.clear();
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
