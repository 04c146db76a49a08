#pragma once
// The hall snapshot that web and guest ordering pages show: the catalog
// (categories, menus with their option groups, the groups with their items,
// currency and tax), every table with its place on the layout and its active
// order, and the active orders. Menus that are hidden or track a remaining
// quantity are never offered, as the table-order write refuses the latter.
//
// Two ways out: PublishSnapshotNow builds and sends the whole snapshot at
// once, holding the work slot; the background publish builds it in short
// UI-thread steps (the catalog, the tables list, then at most three active
// orders a step), uploads it from the worker's thread and leaves the catalog
// out while its hash matches the last one published.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "weborders/WebOrderServices.h"

namespace varnel {

// The phased build of one background snapshot. UI thread.
class TWebOrderSnapshotBuild {
 public:
  static constexpr int kOrdersPerStep = 3;

  // full: the catalog is always kept and no hash is sent.
  explicit TWebOrderSnapshotBuild(int workerGeneration, bool full = false);

  // One step; PhaseDone once built or failed.
  void Step();
  void ReleaseParts();

  int WorkerGeneration = 0;
  bool Full = false;
  int Phase = 0;
  int Phase2Steps = 0;
  bool PhaseDone = false;
  bool Built = false;
  std::string Error;
  int32_t SnapshotGeneration = 0;
  std::string CatalogHash;
  bool CatalogOmitted = false;
  std::string Body;  // the snapshot's JSON text once built
  nlohmann::ordered_json Snapshot;

 private:
  std::optional<nlohmann::ordered_json> catalog_;
  int64_t catalogCounter_ = 0;
  nlohmann::ordered_json tables_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json orders_ = nlohmann::ordered_json::array();
  int64_t layoutCounter_ = 0;
  std::vector<std::pair<std::string, size_t>> occupied_;  // table id, index in tables_
  size_t nextOccupied_ = 0;
};

// One background publish: the worker's copies, its build and its outcome.
struct TWebOrderPublishWork {
  explicit TWebOrderPublishWork(int generation) : Generation(generation), Build(generation) {}
  int Generation;
  TWebOrderCredentials Credentials;
  TWebOrderSnapshotBuild Build;
  bool Uploaded = false;  // an upload was attempted
  bool Published = false;
  std::string PublishError;
  bool CredentialRejected = false;
};

class TWebOrderSnapshotPublisher {
 public:
  static constexpr int kWorkSlotWaitMs = 3000;

  // The whole snapshot now, catalog included. UI thread.
  static bool PublishSnapshotNow(std::string& errorCode);
  // The catalog object, with 1 plus the menus and option groups written.
  static std::optional<nlohmann::ordered_json> BuildCatalogJson(int64_t& catalogCounter, std::string& errorText);
  static std::optional<nlohmann::ordered_json> BuildHallSnapshot(std::string& errorText);

  // The background publish on the worker's thread: the build steps and the
  // result step through synchronised calls, the upload on this thread. Does
  // nothing while the snapshot is clean; stops between steps when asked.
  static void RunBackgroundPublish(TWebOrderPublishWork& work, const std::function<bool()>& stopRequested);
  // UI thread: the hash, the dirty flag and a rejected token after an upload.
  static void ApplyPublishResult(TWebOrderPublishWork& work);

  static std::string LastPublishedCatalogHash();
  // Module end and tests: no catalog counts as published.
  static void ForgetPublishedCatalog();
};

}  // namespace varnel
