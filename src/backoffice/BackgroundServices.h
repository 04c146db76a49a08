#pragma once
// The back-office services' worker threads as far as start-up and shutdown
// need them: the remaining-quantity sync. Their
// work itself comes with the sync features; each keeps its bounded, logged
// stop. The sales upload, runtime policy, AI policy, launch telemetry, sign-in, avatar,
// update check, download and notices have modules of their own.
//
// Beside them, stand-ins for what the main window asks of the services still
// to come (catalog sync, sales restore, remaining-quantity runs): each
// answers as a service with nothing to do (not running, nothing due) and
// starts nothing, until it lands.
#include <cstdint>
#include <functional>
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

// Stand-in: nothing is ever due or running; a start does nothing. The
// local-change mark is real: catalog writes set it so that the sync, once it
// runs, pushes them.
class TMenuCatalogSyncService {
 public:
  using TOnDone = std::function<void(TMenuCatalogSyncThread* sender)>;
  // Any thread; never raises.
  static void MarkLocalChange() noexcept;
  // Whether a local change waits, and the local time of the last mark.
  static bool HasLocalChange();
  static std::string LocalChangeMarkedAt();
  static void ClearLocalChangeForTests();
  static bool IsPushDue();
  static bool IsRunning();
  static void Start(TOnDone onDone);
};

// Stand-in: nothing to restore; a start does nothing.
class TSalesRestoreSyncService {
 public:
  static bool IsRunning();
  static bool NeedsRestore();
  static void Start(std::function<void()> onDone);
};

class TMenuRemainingQtySyncService {
 public:
  // Marks a sync run active or ended (the run itself belongs to the sync).
  static void SetRunActive(bool active);
  static bool RunActive();
  static void Shutdown();
  // Stand-in: a start does nothing; running is RunActive.
  static bool IsRunning();
  static void Start(std::function<void()> onDone);
  static int GetLastAppliedCount();
};

}  // namespace varnel
