#pragma once
// The back-office services still to come. The remaining-quantity sync and the
// sales restore live in backoffice/sync. The sales upload, runtime policy, AI policy, launch telemetry, sign-in, avatar,
// update check, download and notices have modules of their own.
//
// Beside them, stand-ins for what the main window asks of the services still
// to come (catalog sync): each
// answers as a service with nothing to do (not running, nothing due) and
// starts nothing, until it lands.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backoffice/AiPolicyService.h"
#include "backoffice/AppUpdateClient.h"
#include "backoffice/AppUpdateDownloadService.h"
#include "backoffice/OperatorNoticeService.h"

namespace varnel {

// What a catalog sync run hands its completion handler.
class TMenuCatalogSyncThread {
 public:
  // Remote changes were merged into the local catalog.
  bool PullApplied = false;
};

// Stand-in: nothing is ever due, and no run calls the server: a start that
// passes the guards ends with the run a test scripted, or is skipped without
// a script. The local-change mark, the counters and the retry are real:
// catalog writes set the mark so that the sync, once it runs, pushes them.
// Everything but the mark is used on the UI thread only.
class TMenuCatalogSyncService {
 public:
  using TOnDone = std::function<void(TMenuCatalogSyncThread* sender)>;
  struct TScriptedRun {
    int Outcome = 0;
    bool MenuBatchCapped = false;
    bool PullApplied = false;
  };
  // Any thread; never raises.
  static void MarkLocalChange() noexcept;
  // Whether a local change waits, and the local time of the last mark.
  static bool HasLocalChange();
  static std::string LocalChangeMarkedAt();
  static void ClearLocalChangeForTests();
  static bool IsPushDue();
  static bool IsRunning();
  // A manual sync ignores a rate limit once.
  static void ClearCooldown();
  // The last run: outcome 0..6 (0 etag baseline, 1 pull only, 2 pushed,
  // 3 dead-lettered, 4 push failed, 5 sign-in expired, 6 rate limited),
  // whether its batch held 80 menus, whether its pull was applied.
  static int GetLastOutcome();
  static bool WasMenuBatchCapped();
  static bool WasPullApplied();
  // Catalog rows of the store waiting to be sent and refused by the server
  // (items through their group's store, links through their menu's); false,
  // with both 0, when counting failed.
  static bool GetSyncPendingSummary(const std::string& storeProfileId, int& pending, int& errors);
  // Menu-option links of the store held for a decision; 0 on failure.
  static int GetSyncHoldCount(const std::string& storeProfileId);
  // Every refused row of the store goes back to waiting, in one write.
  static void RetrySyncErrors(const std::string& storeProfileId);
  // Starts a run unless one runs, a rate limit holds or the store is not
  // signed in (each logged). The completion is posted on the UI thread
  // through the dispatcher; never called when skipped.
  static void Start(TOnDone onDone);
  // Tests only: runs end with this instead of calling the server.
  static void ScriptRunsForTests(std::optional<TScriptedRun> script);
};

}  // namespace varnel
