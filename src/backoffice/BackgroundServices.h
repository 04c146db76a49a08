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

}  // namespace varnel
