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


}  // namespace varnel
