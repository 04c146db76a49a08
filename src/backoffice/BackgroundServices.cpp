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

std::atomic<bool> g_remainingQtyRunActive{false};
std::mutex g_catalogChangeLock;
bool g_catalogChanged = false;
std::string g_catalogChangedAt;

}  // namespace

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
