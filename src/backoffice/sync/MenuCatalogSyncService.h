#pragma once
// The two-way menu catalog sync with the back office. A run pushes every
// locally changed row in one batch, applies the answer row by row (server
// ids, drops, conflicts, rejected rows), then pulls the server's snapshot and
// merges it in small chunks without overwriting rows changed here and not yet
// pushed. The worker thread only makes the two calls; every database step
// runs on the UI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backoffice/sync/CatalogPullMerger.h"
#include "core/AppClock.h"

namespace varnel {

class TDbReadConnection;
class TWorkerToken;

// What one push carries; copied into the run's thread.
struct TCatalogPushBatch {
  std::string BodyJson;  // empty: nothing to push
  std::vector<std::string> CategoryIds;
  std::vector<int64_t> CategorySeqs;
  std::vector<std::string> OptionGroupIds;
  std::vector<int64_t> OptionGroupSeqs;
  std::vector<std::string> OptionItemIds;
  std::vector<int64_t> OptionItemSeqs;
  std::vector<std::string> MenuIds;
  std::vector<int64_t> MenuSeqs;
  std::vector<std::string> LinkIds;
  std::vector<int64_t> LinkSeqs;
  bool StoreSettingsPending = false;
  std::string ImagesEnabledValue;
  std::string ImagesEnabledUpdatedAt;
  int32_t PendingRowCount = 0;
};

class TMenuCatalogSyncThread;

class TMenuCatalogSyncService {
 public:
  // Outcome codes of a run.
  static constexpr int kOutcomeBaseline = 0;    // started with a stored etag; nothing pushed
  static constexpr int kOutcomePullOnly = 1;    // no stored etag yet
  static constexpr int kOutcomePushed = 2;      // the push was accepted
  static constexpr int kOutcomeDeadLetter = 3;  // rejected as bad or conflicting
  static constexpr int kOutcomeFailed = 4;      // network, exception, other status
  static constexpr int kOutcomeAuthExpired = 5;
  static constexpr int kOutcomeRateLimited = 6;
  static constexpr int kMenuBatchCap = 80;
  // The most rows of one refused pull (and of the stored rows) listed.
  static constexpr size_t kMaxListedRefusals = 100;

  static bool IsRunning();
  // Any thread; never raises.
  static void MarkLocalChange() noexcept;
  // A local change is marked and the last mark is at least 5 whole seconds old.
  static bool HasSettledLocalChange();
  // A settled local change that a run could push now: signed in, no run
  // busy, no rate-limit cool-down.
  static bool IsPushDue();
  // The local time of the last mark; empty when none waits.
  static std::string LocalChangeMarkedAt();
  static void ClearLocalChangeForTests();
  // A manual sync ignores a server rate limit once.
  static void ClearCooldown();
  static int GetLastOutcome();
  // The last batch held the most menus one push carries; the rest goes next run.
  static bool WasMenuBatchCapped();
  // The last run's pull ended with "not modified" or a complete merge.
  static bool WasPullApplied();
  // The last run's pull was refused: a row of the snapshot is beyond what
  // the store holds, so none of it was taken.
  static bool WasPullRefused();
  // Why the last run took nothing of the server's catalog, in the program's
  // words (an answer that failed, a transfer that failed, a merge the
  // database refused); empty when its pull was applied or refused, or when
  // no cause is known.
  static std::string LastPullFailure();
  // The refused pull's issues still open: the rows it named and the stored
  // rows the same bounds refuse.
  static int GetPullRefusalCount(const std::string& storeProfileId);
  // Rows to push and rows the server rejected, over the five catalog tables;
  // held links count in neither. False (with a log line, and the program's
  // sentence for the cause in failure when given) when it failed.
  static bool GetSyncPendingSummary(const std::string& storeProfileId, int& pending, int& errors,
                                    std::string* failure = nullptr);
  static int GetSyncHoldCount(const std::string& storeProfileId);
  // Every rejected row of the store is pending again.
  static void RetrySyncErrors(const std::string& storeProfileId);

  using TOnDone = std::function<void(TMenuCatalogSyncThread* sender)>;
  // On the UI thread: starts one run, or logs why not. OnDone runs on the UI
  // thread after the run; it is never called when the start was refused, nor
  // after Shutdown.
  static void Start(TOnDone onDone);

  // Tests only: when set, a started run ends with this outcome without
  // calling the server (still on the worker, completion through the UI
  // dispatcher). Such a start needs no sign-in and reads no database; the
  // running flag and the cool-down still refuse it.
  struct TScriptedRun {
    int Outcome = 0;
    bool MenuBatchCapped = false;
    bool PullApplied = false;
  };
  static void ScriptRunsForTests(std::optional<TScriptedRun> script);

  // Shutdown: ends the run (5000 ms at most, serving its synchronised steps
  // meanwhile) and frees its merge; afterwards no step touches the database.
  static void Shutdown();
  // Allows starts again after Shutdown; clears the flags, the cool-down and
  // the local-change mark (tests).
  static void ResetForTests();

  // ---- steps of a run (UI thread) ----
  static void ReleaseHeldLinks(const std::string& storeProfileId);
  static void BuildPushBatch(const std::string& storeProfileId, TCatalogPushBatch& batch);
  static void ApplyPushMappings(const std::string& responseBody, const TCatalogPushBatch& batch);
  static bool HasServerSideDrop(const std::string& responseBody);
  static void MarkPushDeadLetter(const std::string& responseBody, const TCatalogPushBatch& batch);
  // The store's own rows (stored before the pull's bounds) that those bounds
  // refuse, up to kMaxListedRefusals; read on the run's worker.
  static std::vector<TCatalogPullRefusal> StoredRowsBeyondBounds(TDbReadConnection& db,
                                                                 const std::string& storeProfileId);
  // A refused pull: the issues of an earlier one are superseded, and the
  // refused rows and the stored rows the same bounds refuse are listed with
  // the sync errors.
  static void RecordPullRefusals(const std::string& storeProfileId, const std::vector<TCatalogPullRefusal>& refusals,
                                 const std::vector<TCatalogPullRefusal>& stored);
  // A pull taken: its issues are resolved.
  static void ClearPullRefusals(const std::string& storeProfileId);
  static std::string BuildEtagKey(const std::string& baseUrl, const std::string& serverStoreId,
                                  const std::string& storeProfileId);
  static TDateTime NextCooldownUntil(int retryAfterSec);
  // app_settings' value for the key, trimmed; empty when absent.
  static std::string ReadSettingValue(const std::string& key);
  static TDateTime CooldownUntil();
  static void SetCooldownUntil(TDateTime until);
};

// One run: the push, the pull and the chunked merge. Created by Start with
// copies of the session values and the batch; it touches no shared state
// outside its synchronised steps.
class TMenuCatalogSyncThread {
 public:
  TMenuCatalogSyncThread(std::string baseUrl, std::string authToken, std::string serverStoreId,
                         std::string storeProfileId, std::string etagKey, std::string ifNoneMatch,
                         TCatalogPushBatch batch, int initialOutcome);
  ~TMenuCatalogSyncThread();
  TMenuCatalogSyncThread(const TMenuCatalogSyncThread&) = delete;
  TMenuCatalogSyncThread& operator=(const TMenuCatalogSyncThread&) = delete;

  int Outcome() const { return outcome_; }
  bool PullApplied() const { return pullApplied_; }

  void Execute(const TWorkerToken& token);
  // Tests: the scripted run's body.
  void ExecuteScripted(const TMenuCatalogSyncService::TScriptedRun& script);

  // Synchronised steps (UI thread).
  bool IsSessionUnchanged() const;
  void ApplyPushMappings();
  void MarkPushDeadLetter();
  void ApplyCooldown();
  void ApplyPullChunk();
  void FreeMerger();
  void FinishRun();

 private:
  void Push(const TWorkerToken& token, bool& goOn);
  void Pull(const TWorkerToken& token);
  // The first cause kept: a later step's failure follows from it.
  void FailWith(const std::string& cause);

  std::string baseUrl_, authToken_, serverStoreId_, storeProfileId_, etagKey_, ifNoneMatch_;
  TCatalogPushBatch batch_;
  std::string body_;
  nlohmann::json snapshot_;  // the pulled snapshot, read and checked on the worker
  int retryAfterSec_ = 0;
  bool mergeDone_ = false;
  bool mergeAborted_ = false;
  std::unique_ptr<TCatalogPullMerger> merger_;
  int outcome_ = 0;
  bool pullApplied_ = false;
  std::string failure_;  // why nothing of the server's catalog was taken
  std::vector<TCatalogPullRefusal> refusals_;  // of a refused pull: refused when any
  std::vector<TCatalogPullRefusal> storedRefusals_;  // the store's rows the same bounds refuse
};

}  // namespace varnel
