#pragma once
// The back-office services' worker threads as far as start-up and shutdown
// need them: the AI policy refresh, update check and download, and the
// remaining-quantity sync. Their work itself comes with the sync and update
// features; each keeps its bounded, logged stop. The sales upload, runtime
// policy, launch telemetry, sign-in and avatar have modules of their own.
//
// Beside them, stand-ins for what the main window asks of the services still
// to come (update check results, operator notices, catalog sync, sales
// restore, remaining-quantity runs): each answers as a service with nothing
// to do (not running, nothing due) and starts nothing, until it lands.
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

class TWorkerToken;
using TWorkerBody = std::function<void(const TWorkerToken&)>;

class TAiPolicyService {
 public:
  // Once per process: reads the policy tag and the server address, starts the refresh thread.
  static void StartRefresh();
  static void Shutdown();
  static bool Started();
  static void SetRefreshBodyForTests(TWorkerBody body);
};

// One update check's outcome, as the main window reads it.
struct TAppUpdateCheckResult {
  bool Success = false;
  bool NoRelease = false;
  bool NotModified = false;
  std::string ReleaseId;
  std::string Version;
  std::string ReleaseNotes;
  std::string UpdateMode;  // "required" or "optional"
  bool Force = false;
  uint8_t CheckKind = 0;  // 1 first after start, 2 periodic, 3 manual
  std::string ErrorText;
};

class TAppUpdateCheckService {
 public:
  static void Start(TWorkerBody body);
  static void Shutdown();
  // Stand-in: no check runs, so a start always succeeds and no result ever waits.
  static bool Start(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind, bool force,
                    const std::string& etag, const std::string& terminalRole);
  static bool TakeResult(TAppUpdateCheckResult& result);
};

// Stand-in: the stored entity tag of the last update check; results change nothing yet.
class TOperatorNoticeService {
 public:
  static std::string GetUpdateCheckEtag();
  static void ApplyCheckResult(const TAppUpdateCheckResult& result);
};

class TAppUpdateDownloadService {
 public:
  static void Start(TWorkerBody body);
  static void Shutdown();
};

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
