#pragma once
// The back-office services' worker threads as far as start-up and shutdown
// need them: the AI policy refresh, update check and download, and the
// remaining-quantity sync. Their work itself comes with the sync and update
// features; each keeps its bounded, logged stop. The sales upload, runtime
// policy and launch telemetry have modules of their own.
#include <functional>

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

class TAppUpdateCheckService {
 public:
  static void Start(TWorkerBody body);
  static void Shutdown();
};

class TAppUpdateDownloadService {
 public:
  static void Start(TWorkerBody body);
  static void Shutdown();
};

class TMenuRemainingQtySyncService {
 public:
  // Marks a sync run active or ended (the run itself belongs to the sync).
  static void SetRunActive(bool active);
  static bool RunActive();
  static void Shutdown();
};

}  // namespace varnel
