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
#include <vector>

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

// One operator notice, as the main window shows it.
struct TOperatorNotice {
  std::string Id;
  int32_t Revision = 1;
  std::string Kind;
  uint8_t Severity = 0;      // 0 other, 1 warning, 2 critical
  uint8_t Presentation = 0;  // 0 not shown, 1 toast, 2 modal
  int32_t Priority = 0;
  std::string Title;
  std::string Body;
  uint8_t DismissMode = 0;  // 0 none, 1 snooze, 2 session, 3 until end
  int32_t SnoozeSecs = 2700;
  std::string RelatedReleaseId;
};

// The operator notices and the stored entity tag of the last update check.
// Stand-in until the check delivers notices: the list stays as it was set
// (empty in the program); what the operator did with a notice is kept for
// this run only.
class TOperatorNoticeService {
 public:
  static std::string GetUpdateCheckEtag();
  static void ApplyCheckResult(const TAppUpdateCheckResult& result);
  // The notice to show now: the highest priority of those shown and not
  // hidden; of equal priorities the smaller id, byte by byte.
  static bool GetCurrentNotice(TOperatorNotice& notice);
  // Session notices hide until the program ends; others are dismissed.
  static void Dismiss(const TOperatorNotice& notice);
  // Hidden for the notice's snooze seconds (60..86400).
  static void Snooze(const TOperatorNotice& notice);
  static void Acknowledge(const TOperatorNotice& notice);
  static void SetNotices(const std::vector<TOperatorNotice>& notices);
  static void ResetForTests();
};

// One finished download, as the main window reads it.
struct TAppUpdateDownloadResult {
  bool Success = false;
  std::string InstallerPath;
  std::string Version;
  std::string ReleaseNotes;
  uint8_t CheckKind = 0;
  std::string ErrorText;
};

class TAppUpdateDownloadService {
 public:
  static void Start(TWorkerBody body);
  static void Shutdown();
  // Stand-in until downloads land: a start is accepted unless a result
  // waits, and ends at once in a failure that says downloads are not
  // available, so the badge offers a retry instead of spinning.
  static bool Start(const TAppUpdateCheckResult& release);
  static bool TakeResult(TAppUpdateDownloadResult& result);
  // Stand-in: no installer was verified in this run, so none is launched.
  static bool LaunchInstaller(const std::string& installerPath);
  static void ResetForTests();
};

// The release notes kept across the installer's restart, shown once by the
// version they belong to.
class TAppUpdateNotesService {
 public:
  static constexpr size_t kMaxNotesBytes = 4000;
  // Only a version newer than the running one with notes is stored.
  static void SavePendingNotes(const std::string& version, const std::string& notes);
  static bool TakePendingNotes(std::string& version, std::string& notes);
  static void ClearPendingNotes();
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
