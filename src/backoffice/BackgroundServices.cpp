#include "backoffice/BackgroundServices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

std::mutex g_catalogChangeLock;
bool g_catalogChanged = false;
std::string g_catalogChangedAt;

// The run state; the UI thread's only.
bool g_syncRunning = false;
std::chrono::steady_clock::time_point g_cooldownUntil{};
int g_lastOutcome = 0;
bool g_lastBatchCapped = false;
bool g_lastPullApplied = false;
std::optional<TMenuCatalogSyncService::TScriptedRun> g_script;

// A rate-limited run holds further runs this long, as the server's default.
constexpr auto kRateLimitCooldown = std::chrono::seconds(30);

// The store's rows of the five catalog tables with their sync state: items
// through their group's store, links through their menu's.
constexpr const char* kStoreCatalogRows =
    "SELECT sync_status FROM menu_categories WHERE store_profile_id = :store "
    "UNION ALL SELECT sync_status FROM option_groups WHERE store_profile_id = :store "
    "UNION ALL SELECT i.sync_status FROM option_items i JOIN option_groups g ON g.option_group_id = i.option_group_id "
    "WHERE g.store_profile_id = :store "
    "UNION ALL SELECT sync_status FROM menus WHERE store_profile_id = :store "
    "UNION ALL SELECT l.sync_status FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id "
    "WHERE m.store_profile_id = :store";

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
bool TMenuCatalogSyncService::IsRunning() { return g_syncRunning; }
void TMenuCatalogSyncService::ClearCooldown() { g_cooldownUntil = {}; }
int TMenuCatalogSyncService::GetLastOutcome() { return g_lastOutcome; }
bool TMenuCatalogSyncService::WasMenuBatchCapped() { return g_lastBatchCapped; }
bool TMenuCatalogSyncService::WasPullApplied() { return g_lastPullApplied; }

bool TMenuCatalogSyncService::GetSyncPendingSummary(const std::string& storeProfileId, int& pending, int& errors) {
  pending = 0;
  errors = 0;
  try {
    auto q = dmDatabase->NewQuery(std::string("SELECT sync_status, COUNT(*) AS n FROM (") + kStoreCatalogRows +
                                  ") WHERE sync_status IN ('local_only', 'pending_sync', 'sync_error') "
                                  "GROUP BY sync_status");
    q->ParamByName("store").SetAsString(storeProfileId);
    q->Open();
    int p = 0, e = 0;
    for (; !q->Eof(); q->Next()) {
      const int n = static_cast<int>(q->FieldByName("n").AsLargeInt());
      if (q->FieldByName("sync_status").AsString() == "sync_error") e += n;
      else p += n;
    }
    q->Close();
    pending = p;
    errors = e;
    return true;
  } catch (const std::exception& ex) {
    LogLine(std::string("GetSyncPendingSummary failed: ") + ex.what());
    return false;
  }
}

int TMenuCatalogSyncService::GetSyncHoldCount(const std::string& storeProfileId) {
  try {
    return static_cast<int>(TAppDbUtils::ScalarInt(
        "SELECT COUNT(*) FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id "
        "WHERE m.store_profile_id = :store AND l.sync_status = 'sync_hold'",
        [&](TSqlQuery& q) { q.ParamByName("store").SetAsString(storeProfileId); }));
  } catch (const std::exception& ex) {
    LogLine(std::string("GetSyncHoldCount failed: ") + ex.what());
    return 0;
  }
}

void TMenuCatalogSyncService::RetrySyncErrors(const std::string& storeProfileId) {
  static const char* const kRetry[] = {
      "UPDATE menu_categories SET sync_status = 'pending_sync', updated_at = :now "
      "WHERE store_profile_id = :store AND sync_status = 'sync_error'",
      "UPDATE option_groups SET sync_status = 'pending_sync', updated_at = :now "
      "WHERE store_profile_id = :store AND sync_status = 'sync_error'",
      "UPDATE option_items SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = 'sync_error' "
      "AND option_group_id IN (SELECT option_group_id FROM option_groups WHERE store_profile_id = :store)",
      "UPDATE menus SET sync_status = 'pending_sync', updated_at = :now "
      "WHERE store_profile_id = :store AND sync_status = 'sync_error'",
      "UPDATE menu_option_groups SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = 'sync_error' "
      "AND menu_id IN (SELECT menu_id FROM menus WHERE store_profile_id = :store)",
  };
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    for (const char* sql : kRetry)
      TAppDbUtils::ExecBound(sql, [&](TSqlQuery& q) {
        q.ParamByName("now").SetAsString(now);
        q.ParamByName("store").SetAsString(storeProfileId);
      });
  });
}

void TMenuCatalogSyncService::Start(TOnDone onDone) {
  if (g_syncRunning) return LogLine("MenuCatalogSyncService: skip, sync already running");
  if (std::chrono::steady_clock::now() < g_cooldownUntil)
    return LogLine("MenuCatalogSyncService: skip, rate-limit cooldown active");
  if (!TServerSessionService::IsSignedIn()) return LogLine("MenuCatalogSyncService: skip, not logged in to server");
  if (!g_script) return LogLine("MenuCatalogSyncService: skip, no catalog sync client in this build");
  const TScriptedRun run = *g_script;
  g_syncRunning = true;
  UiDispatcher().Post([run, onDone = std::move(onDone)] {
    g_lastOutcome = run.Outcome;
    g_lastBatchCapped = run.MenuBatchCapped;
    g_lastPullApplied = run.PullApplied;
    if (run.Outcome == 6) g_cooldownUntil = std::chrono::steady_clock::now() + kRateLimitCooldown;
    g_syncRunning = false;
    if (!onDone) return;
    TMenuCatalogSyncThread sender;
    sender.PullApplied = run.PullApplied;
    try {
      onDone(&sender);
    } catch (const std::exception& e) {
      LogLine(std::string("MenuCatalogSyncService: completion failed: ") + e.what());
    }
  });
}

void TMenuCatalogSyncService::ScriptRunsForTests(std::optional<TScriptedRun> script) {
  g_script = script;
  g_syncRunning = false;
  g_cooldownUntil = {};
  g_lastOutcome = 0;
  g_lastBatchCapped = false;
  g_lastPullApplied = false;
}


}  // namespace varnel
