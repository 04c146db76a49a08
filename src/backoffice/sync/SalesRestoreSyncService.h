#pragma once
// Brings a store's past sales back from the back office onto a fresh
// terminal, one page a run. The worker thread only fetches; each page is
// written on the UI thread in one write, with its checkpoints, so a page that
// fails leaves nothing and is fetched again.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel {

class TSalesRestoreSyncService {
 public:
  // Signed in and the restore for this server, store and profile not complete.
  static bool HasPendingRestore();
  static bool IsRunning();
  // Fetches one page unless a run is active, a cool-down holds or the
  // restore is complete. OnDone runs on the UI thread when the run ends.
  static void Start(std::function<void()> onDone);
  // Reads a page's text (on the worker): its size, nesting and shape are
  // checked before anything is written; raises with the reason otherwise.
  static nlohmann::json ReadPage(const std::string& pageJson);
  // Writes one read page and its checkpoints in one write; raises, and
  // leaves nothing, when a record is refused or a write fails.
  static void ApplyPage(const nlohmann::json& page, const std::string& prefix, const std::string& fromDate);
  static void ApplyPageJson(const std::string& pageJson, const std::string& prefix, const std::string& fromDate);
  static std::string CheckpointPrefix();
  static std::string ReadCheckpoint(const std::string& key);
  static int GetRestoreMonths();
  static std::string NormalizeTimestamp(const std::string& text);
  // Asks the run to end and waits up to 5000 ms, serving its synchronised
  // steps meanwhile; afterwards no step of that run touches the database.
  static void Shutdown();
  // Allows starts again after Shutdown and clears the cool-down (tests).
  static void ResetForTests();
};

}  // namespace varnel
