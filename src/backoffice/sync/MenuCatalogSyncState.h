#pragma once
// The catalog sync's class-level state, shared by the service and its run.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppClock.h"

namespace varnel {

class TBackgroundWorker;

struct TCatalogSyncState {
  std::mutex Lock;
  bool Running = false;
  TDateTime CooldownUntil = 0;
  bool LocalChange = false;
  TDateTime LocalChangeAt = 0;
  std::string LocalChangeAtIso;
  int LastOutcome = 0;
  bool MenuBatchCapped = false;
  bool PullApplied = false;
  // The reason of the last refused start; the same one is logged once.
  std::string LastSkip;
  std::optional<TMenuCatalogSyncService::TScriptedRun> Script;
  std::unique_ptr<TBackgroundWorker> Worker;
  std::shared_ptr<TMenuCatalogSyncThread> Run;
};

TCatalogSyncState& CatalogSyncState();

// Set by Shutdown on the UI thread: a step that comes later touches nothing.
extern std::atomic<bool> g_catalogSyncClosed;

}  // namespace varnel
