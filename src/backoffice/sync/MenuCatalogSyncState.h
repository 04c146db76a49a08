#pragma once
// The catalog sync's class-level state, shared by the service and its run.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backoffice/SyncFrame.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppClock.h"

namespace varnel {

struct TCatalogSyncState {
  // The run, its worker and the cool-down.
  TSyncFrame Frame{"MenuCatalogSync"};
  // The fields below.
  std::mutex Lock;
  bool LocalChange = false;
  TDateTime LocalChangeAt = 0;
  std::string LocalChangeAtIso;
  int LastOutcome = 0;
  bool MenuBatchCapped = false;
  bool PullApplied = false;
  bool PullRefused = false;
  std::string PullFailure;
  // The reason of the last refused start; the same one is logged once.
  std::string LastSkip;
  std::optional<TMenuCatalogSyncService::TScriptedRun> Script;
  std::shared_ptr<TMenuCatalogSyncThread> Run;
};

TCatalogSyncState& CatalogSyncState();

}  // namespace varnel
