#include "printing/PrintPoolService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "i18n/UiText.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintFailureRepository.h"
#include "printing/ReceiptPrintService.h"

namespace varnel {

namespace {

constexpr const char* kReceipt = "receipt";
constexpr const char* kDrawer = "drawer";
constexpr const char* kKitchen = "kitchen";
constexpr const char* kKitchenVoid = "kitchen_void";
constexpr int kWakeWaitMs = 500;
constexpr int kPollMs = 50;
constexpr int kProgressLogMs = 1000;
// A hand-over the database refused (another connection holding the file,
// "database is locked") is stored again after this pause, doubled up to the
// cap while it keeps failing.
constexpr int kStoreRetryFirstMs = 250;
// Printed tickets stored in one write, at most.
constexpr size_t kRoutesPerWrite = 32;
constexpr int kStoreRetryCapMs = 8000;

struct TPrintPoolJob {
  std::string Kind;
  TPrinterProfile Profile;
  TPrintBytes Data;
  bool HasFallback = false;
  TPrinterProfile FallbackProfile;
  TPrintBytes FallbackData;
  int Copies = 1;
  std::string RefId;
  std::string RouteProfileCode;
  std::vector<std::string> LineKeys;
  // Kitchen tickets: the journal row that keeps the ticket until it printed.
  std::string JournalId;
  // What the job was for, kept with its failure.
  TPrintJobSummary Summary;
  // The order jobs were queued in, across the printers' queues.
  uint64_t Seq = 0;
};

struct TPrintPoolFailItem {
  std::string JobKind;
  std::string RefId;
  std::string ErrorMessage;
  std::string PrinterId;
  std::string PrinterName;
  std::string RouteCode;
  TPrintBytes Payload;
  std::string JournalId;
  TPrintJobSummary Summary;
  // What the failure handler is told; empty when another item of the same
  // report tells it.
  std::string Notice;
};

struct TPrintPoolRoutePersist {
  std::string OrderId;
  std::string ProfileCode;
  std::vector<std::string> LineKeys;
  // The printed ticket's journal row, cleared with the snapshots.
  std::string JournalId;
};

// One printer's jobs, oldest first, and the worker that prints them one
// after another: a printer that does not answer holds only these.
struct TPrinterQueue {
  std::deque<std::unique_ptr<TPrintPoolJob>> Jobs;  // under the pool's Lock
  std::unique_ptr<TPrintPoolJob> Running;           // under the pool's Lock
  std::condition_variable Wake;                     // with the pool's Lock
  std::unique_ptr<TBackgroundWorker> Worker;        // under WorkerLock
};

// One pool. It is never freed while a worker may still use it: an abandoned
// worker keeps its pool, and a test's fresh pool leaves the old one behind.
struct TPoolState {
  std::mutex Lock;  // the queues, their running jobs and both hand-over lists
  bool Created = false;
  // By printer (the transport's key); a queue, once made, lives as long as the pool.
  std::map<std::string, std::unique_ptr<TPrinterQueue>> Queues;
  uint64_t NextSeq = 0;
  std::deque<std::unique_ptr<TPrintPoolFailItem>> Failures;
  std::deque<std::unique_ptr<TPrintPoolRoutePersist>> Routes;

  std::mutex WorkerLock;

  std::atomic<bool> ShuttingDown{false};
  std::atomic<bool> TornDown{false};
  // Journal rows of this process's tickets (under Lock): the recovery of
  // an earlier run's leaves them alone.
  std::set<std::string> OwnJournal;
  // UI thread only: while staging, kitchen tickets wait here, journalled,
  // until the caller's write committed.
  bool Staging = false;
  std::vector<std::unique_ptr<TPrintPoolJob>> Staged;
  // Posted drains carry the generation they were posted in; DrainNow moves
  // it on, which cancels the ones still queued.
  std::atomic<uint64_t> DrainGeneration{0};
  // Work on the UI thread waiting to be run again after a refused store,
  // with when (steady clock), and the worker that posts it then (under
  // Lock; the worker under WorkerLock).
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> Retries;
  std::condition_variable RetryWake;  // with Lock: a retry added, or the worker's stop
  std::unique_ptr<TBackgroundWorker> RetryWorker;
  int RetryPauseMs = 0;  // UI thread only: the drains' pause after a refused store
  // UI thread only: the drains' retry waits; any refusal meanwhile joins it.
  bool DrainRetryWaiting = false;
};

// Process-wide hooks of the pool, kept across test resets of the state.
struct TPoolHooks {
  std::mutex Lock;
  TPrintFailureHandler Handler;
  IKitchenRouteSnapshotWriter* Writer = nullptr;
  TPrintPoolPrintStep PrintStep;
};

std::mutex g_stateLock;
TPoolState* g_state = nullptr;

TPoolState& State() {
  std::lock_guard<std::mutex> g(g_stateLock);
  if (!g_state) g_state = new TPoolState;
  return *g_state;
}

TPoolHooks& Hooks() {
  static auto* hooks = new TPoolHooks;
  return *hooks;
}

TPrintFailureHandler CurrentHandler() {
  std::lock_guard<std::mutex> g(Hooks().Lock);
  return Hooks().Handler;
}

void ClearHandler() {
  std::lock_guard<std::mutex> g(Hooks().Lock);
  Hooks().Handler = nullptr;
}

bool Print(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus) {
  TPrintPoolPrintStep step;
  {
    std::lock_guard<std::mutex> g(Hooks().Lock);
    step = Hooks().PrintStep;
  }
  if (step) return step(profile, bytes, checkStatus);
  return TAppPrinterManager::PrintProfile(profile, bytes, checkStatus);
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

int ElapsedMs(uint64_t since) { return static_cast<int>(GetTickCount64() - since); }

bool IsUsable(const TPrinterProfile& profile) { return !TrimText(profile.PrinterId).empty() && profile.IsEnabled; }

void EnsureCreated(TPoolState& s) {
  if (s.TornDown) return;
  std::lock_guard<std::mutex> g(s.Lock);
  s.Created = true;
}

bool IsCreated(TPoolState& s) {
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Created;
}

// The printer a job goes to: profiles naming one device share its queue.
std::string QueueKey(const TPrinterProfile& profile) {
  return TAppPrinterManager::PrinterKey(PrinterSettingOf(profile));
}

// Under the pool's Lock.
TPrinterQueue& QueueOf(TPoolState& s, const std::string& key) {
  std::unique_ptr<TPrinterQueue>& q = s.Queues[key];
  if (!q) q = std::make_unique<TPrinterQueue>();
  return *q;
}

void WakeAll(TPoolState& s) {
  std::lock_guard<std::mutex> g(s.Lock);
  for (auto& [key, q] : s.Queues) q->Wake.notify_all();
}

int PendingCountOf(TPoolState& s) {
  if (s.TornDown) return 0;
  std::lock_guard<std::mutex> g(s.Lock);
  if (!s.Created) return 0;
  int pending = 0;
  for (const auto& [key, q] : s.Queues) pending += static_cast<int>(q->Jobs.size()) + (q->Running ? 1 : 0);
  return pending;
}

void DrainFailures(TPoolState& s);
void DrainRoutes(TPoolState& s);
void RunDrains(TPoolState& s);

// Only the UI thread stores anything: a drain that finds itself elsewhere
// (no dispatcher installed) leaves the items for the next drain there.
void PostDrain(TPoolState& s, void (*drain)(TPoolState&)) {
  TPoolState* state = &s;
  const uint64_t generation = s.DrainGeneration.load();
  UiDispatcher().Post([state, generation, drain] {
    if (state->DrainGeneration.load() != generation || !IsMainThread()) return;
    // Its store would wait for a worker's write under way (a sub's save):
    // it runs once that ended instead, holding nothing of the UI thread.
    if (!DbWriteTurnFreeOrKeep([state, drain] {
          if (!state->TornDown) drain(*state);
        }))
      return;
    drain(*state);
  });
}

// Posts each retry once it is due, waiting for the next one in between,
// until the pool stops.
void RetryWorkerBody(TPoolState& s, const TWorkerToken& token) {
  std::unique_lock<std::mutex> l(s.Lock);
  while (!token.Terminated()) {
    std::vector<std::function<void()>> due;
    auto next = std::chrono::steady_clock::time_point::max();
    const auto now = std::chrono::steady_clock::now();
    for (auto it = s.Retries.begin(); it != s.Retries.end();) {
      if (it->first > now) {
        next = std::min(next, it->first);
        ++it;
        continue;
      }
      due.push_back(std::move(it->second));
      it = s.Retries.erase(it);
    }
    if (due.empty()) {
      if (next == std::chrono::steady_clock::time_point::max())
        s.RetryWake.wait(l);
      else
        s.RetryWake.wait_until(l, next);
      continue;
    }
    l.unlock();
    for (auto& work : due)
      UiDispatcher().Post([work = std::move(work)] {
        if (IsMainThread()) work();
      });
    l.lock();
  }
}

// Runs the work on the UI thread again after the pause, while the pool lives.
void RetryLater(TPoolState& s, int pauseMs, std::function<void()> work) {
  if (s.TornDown || s.ShuttingDown) return;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    s.Retries.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs), std::move(work));
  }
  s.RetryWake.notify_all();
  std::lock_guard<std::mutex> g(s.WorkerLock);
  if (s.ShuttingDown || s.RetryWorker) return;
  TPoolState* state = &s;
  s.RetryWorker =
      std::make_unique<TBackgroundWorker>([state](const TWorkerToken& token) { RetryWorkerBody(*state, token); });
}

// Appends an item for the UI thread and, unless shutting down (Shutdown
// drains the lists itself), queues its drain there.
template <typename TItem>
void HandOver(TPoolState& s, std::deque<std::unique_ptr<TItem>>& list, std::unique_ptr<TItem> item,
              void (*drain)(TPoolState&)) {
  {
    std::lock_guard<std::mutex> g(s.Lock);
    list.push_back(std::move(item));
  }
  if (!s.ShuttingDown) PostDrain(s, drain);
}

template <typename TItem>
std::unique_ptr<TItem> TakeFirst(TPoolState& s, std::deque<std::unique_ptr<TItem>>& list) {
  std::lock_guard<std::mutex> g(s.Lock);
  if (list.empty()) return nullptr;
  std::unique_ptr<TItem> item = std::move(list.front());
  list.pop_front();
  return item;
}

void ReportItem(TPoolState& s, std::unique_ptr<TPrintPoolFailItem> item) {
  if (s.TornDown) {
    LogLine(FormatSafe("[PrintPerf] pool.fail dropped (tornDown) kind=%s ref=%s", {item->JobKind, item->RefId}));
    return;
  }
  EnsureCreated(s);
  HandOver(s, s.Failures, std::move(item), DrainFailures);
}

void ReportFailure(TPoolState& s, const std::string& kind, const std::string& refId, const std::string& message,
                   const std::string& printerId = {}, const std::string& printerName = {},
                   const std::string& routeCode = {}, const TPrintBytes& payload = {},
                   const std::string& journalId = {}, const TPrintJobSummary& summary = {}) {
  auto item = std::make_unique<TPrintPoolFailItem>();
  item->JobKind = kind;
  item->RefId = refId;
  item->ErrorMessage = message;
  item->PrinterId = printerId;
  item->PrinterName = printerName;
  item->RouteCode = routeCode;
  item->Payload = payload;
  item->JournalId = journalId;
  item->Summary = summary;
  item->Notice = message;
  ReportItem(s, std::move(item));
}

using TDroppedJob = std::unique_ptr<TPrintPoolJob>;

// Every job keeps its own record with its bytes, so that each can be
// printed again; kitchen tickets are announced once, with their count.
void ReportDroppedJobs(TPoolState& s, std::vector<TDroppedJob>& jobs, const std::string& tag,
                       const std::string& singleMessage, const TUiTextPair& kitchenMessage) {
  std::vector<std::unique_ptr<TPrintPoolFailItem>> kitchen;
  for (const TDroppedJob& job : jobs) {
    LogLine(FormatSafe("[PrintPerf] %s kind=%s ref=%s", {tag, job->Kind, job->RefId}));
    auto item = std::make_unique<TPrintPoolFailItem>();
    item->JobKind = job->Kind;
    item->RefId = job->RefId;
    item->ErrorMessage = singleMessage;
    item->PrinterId = job->Profile.PrinterId;
    item->PrinterName = job->Profile.DisplayName;
    item->RouteCode = job->RouteProfileCode;
    item->Payload = job->Data;
    item->JournalId = job->JournalId;
    item->Summary = job->Summary;
    if (!SameTextAscii(job->Kind, kKitchen)) {
      item->Notice = singleMessage;
      ReportItem(s, std::move(item));
      continue;
    }
    kitchen.push_back(std::move(item));
  }
  if (kitchen.empty()) return;
  const int count = static_cast<int>(kitchen.size());
  kitchen.front()->Notice = count == 1 ? singleMessage : UiTextFormat(kitchenMessage, {count});
  for (auto& item : kitchen) ReportItem(s, std::move(item));
}

void ReportDiscarded(TPoolState& s, std::vector<TDroppedJob>& jobs) {
  ReportDroppedJobs(s, jobs, "pool.discard",
                    UiText("종료 대기 시간이 지나 출력이 취소되었습니다. 앱을 다시 연 뒤 재인쇄하세요.",
                           "Printing was cancelled after the exit wait timed out. Reopen the app and reprint."),
                    {"종료 대기 시간이 지나 주방 주문서 %d건이 취소되었습니다. 앱을 다시 연 뒤 [주문] 탭의 "
                     "[주문서]로 다시 인쇄하세요.",
                     "Exit wait timed out; %d kitchen slips were cancelled. Reopen the app and reprint with [Order "
                     "Sheet] in the Orders tab."});
}

// Takes every queued job out, in the order they were queued; with a set of
// keys, only those printers' jobs.
std::vector<TDroppedJob> TakeQueue(TPoolState& s, const std::set<std::string>* only = nullptr) {
  std::vector<TDroppedJob> taken;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    for (auto& [key, q] : s.Queues) {
      if (only && !only->count(key)) continue;
      for (auto& job : q->Jobs) taken.push_back(std::move(job));
      q->Jobs.clear();
    }
  }
  std::sort(taken.begin(), taken.end(), [](const TDroppedJob& a, const TDroppedJob& b) { return a->Seq < b->Seq; });
  return taken;
}

void EnsureWorker(TPoolState& s, const std::string& key);

void EnqueueJob(TPoolState& s, std::unique_ptr<TPrintPoolJob> job) {
  if (s.TornDown || s.ShuttingDown) return;
  const std::string key = QueueKey(job->Profile);
  std::vector<TDroppedJob> dropped;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Created) return;
    TPrinterQueue& q = QueueOf(s, key);
    // Bounded for each printer: a dead one drops its own oldest jobs, never another's.
    while (static_cast<int>(q.Jobs.size()) >= TPrintPoolService::kMaxQueuedJobs) {
      dropped.push_back(std::move(q.Jobs.front()));
      q.Jobs.pop_front();
    }
    job->Seq = s.NextSeq++;
    q.Jobs.push_back(std::move(job));
    q.Wake.notify_all();
  }
  EnsureWorker(s, key);
  if (!dropped.empty()) {
    LogLine(FormatSafe("[PrintPerf] pool.drop oldest count=%d", {static_cast<int>(dropped.size())}));
    ReportDroppedJobs(s, dropped, "pool.drop",
                      UiText("인쇄 대기열이 가득 차 출력이 취소되었습니다. 다시 인쇄하세요.",
                             "The print queue was full so printing was cancelled. Print again."),
                      {"인쇄 대기열이 가득 차 주방 주문서 %d건이 취소되었습니다. [주문] 탭의 [주문서]로 다시 "
                       "인쇄하세요.",
                       "The print queue was full; %d kitchen slips were cancelled. Reprint with [Order Sheet] in the "
                       "Orders tab."});
  }
}

void QueueRoutePersist(TPoolState& s, const std::string& orderId, const std::string& profileCode,
                       const std::vector<std::string>& lineKeys, const std::string& journalId) {
  const bool snapshots = !lineKeys.empty() && !IsBlank(orderId) && !IsBlank(profileCode);
  if (!snapshots && journalId.empty()) return;
  if (s.TornDown) {
    LogLine("[PrintPerf] pool.routePersist dropped (tornDown) order=" + orderId);
    return;
  }
  auto item = std::make_unique<TPrintPoolRoutePersist>();
  item->OrderId = orderId;
  item->ProfileCode = profileCode;
  if (snapshots) item->LineKeys = lineKeys;
  item->JournalId = journalId;
  HandOver(s, s.Routes, std::move(item), DrainRoutes);
}

void ForgetJournal(TPoolState& s, const std::string& journalId) {
  if (journalId.empty()) return;
  std::lock_guard<std::mutex> g(s.Lock);
  s.OwnJournal.erase(journalId);
}

// A store the database refused: the items go back to the front of their
// list in their order, and the drains run again after a pause. One retry
// serves both lists and every refusal until it runs: one each would run
// the drains once more per refusal, and each of those runs refused again
// would add its own.
template <typename TItem>
void PutBack(TPoolState& s, std::deque<std::unique_ptr<TItem>>& list, std::vector<std::unique_ptr<TItem>> items) {
  {
    std::lock_guard<std::mutex> g(s.Lock);
    for (size_t i = items.size(); i-- > 0;) list.push_front(std::move(items[i]));
  }
  if (s.DrainRetryWaiting) return;
  s.RetryPauseMs = s.RetryPauseMs == 0 ? kStoreRetryFirstMs : std::min(s.RetryPauseMs * 2, kStoreRetryCapMs);
  s.DrainRetryWaiting = true;
  TPoolState* state = &s;
  RetryLater(s, s.RetryPauseMs, [state] {
    state->DrainRetryWaiting = false;
    if (!state->TornDown) RunDrains(*state);
  });
}

void DrainFailures(TPoolState& s) {
  while (std::unique_ptr<TPrintPoolFailItem> item = TakeFirst(s, s.Failures)) {
    if (!s.TornDown && dmDatabase) {
      try {
        // A journalled ticket becomes its failure record in one write.
        if (item->JournalId.empty() || !TPrintFailureRepository::FailQueued(item->JournalId, item->ErrorMessage))
          TPrintFailureRepository::Insert(item->JobKind, item->RefId, item->PrinterId, item->PrinterName,
                                          item->RouteCode, item->ErrorMessage, item->Payload, item->Summary);
        ForgetJournal(s, item->JournalId);
      } catch (const std::exception& e) {
        // Kept, journalled as it was, and told once it is stored: the list and its count say the same.
        LogRepeatedLine("PrintPool: failure not stored",
                        std::string("[PrintPerf] pool.fail.persist failed: ") + e.what() + " kind=" + item->JobKind +
                            " ref=" + item->RefId + "; stored again later");
        std::vector<std::unique_ptr<TPrintPoolFailItem>> back;
        back.push_back(std::move(item));
        PutBack(s, s.Failures, std::move(back));
        return;
      }
      s.RetryPauseMs = 0;
    } else {
      // No record can be written any more; the log keeps what failed.
      LogLine(FormatSafe("[PrintPerf] pool.fail not stored (%s) kind=%s ref=%s message=%s",
                         {s.TornDown ? "tornDown" : "no database", item->JobKind, item->RefId, item->ErrorMessage}));
    }
    TPrintFailureHandler handler = item->Notice.empty() ? nullptr : CurrentHandler();
    if (handler) {
      try {
        handler(item->JobKind, item->RefId, item->Notice);
      } catch (const std::exception& e) {
        LogLine(std::string("[PrintPerf] pool.fail.handler failed: ") + e.what());
      }
    }
  }
}

void DrainRoutes(TPoolState& s) {
  for (;;) {
    // The tickets printed meanwhile share one write: each write of the UI
    // thread's costs the disk's syncs, whatever it holds.
    std::vector<std::unique_ptr<TPrintPoolRoutePersist>> items;
    while (items.size() < kRoutesPerWrite) {
      std::unique_ptr<TPrintPoolRoutePersist> item = TakeFirst(s, s.Routes);
      if (!item) break;
      items.push_back(std::move(item));
    }
    if (items.empty()) return;
    IKitchenRouteSnapshotWriter* writer = nullptr;
    {
      std::lock_guard<std::mutex> g(Hooks().Lock);
      writer = Hooks().Writer;
    }
    if (!dmDatabase) {
      for (const auto& item : items)
        LogLine("[PrintPerf] pool.routePersist failed: the database is closed order=" + item->OrderId);
      continue;
    }
    try {
      // Each printed ticket leaves the journal with the record of where its lines went, in one write.
      DbWrite([&] {
        for (const auto& item : items) {
          if (!item->JournalId.empty()) TPrintFailureRepository::ClearQueued(item->JournalId);
          if (writer)
            for (const std::string& key : item->LineKeys) writer->InsertSnapshot(item->OrderId, key, item->ProfileCode);
        }
      });
    } catch (const std::exception& e) {
      LogRepeatedLine("PrintPool: printed ticket not stored",
                      std::string("[PrintPerf] pool.routePersist failed: ") + e.what() + " order=" +
                          items.front()->OrderId + "; stored again later");
      // Back in their order, ahead of what came since.
      PutBack(s, s.Routes, std::move(items));
      return;
    }
    s.RetryPauseMs = 0;
    for (const auto& item : items) {
      ForgetJournal(s, item->JournalId);
      if (!writer && !item->LineKeys.empty())
        LogLine("[PrintPerf] pool.routePersist failed: no route snapshot writer is installed order=" + item->OrderId);
    }
  }
}

void RunDrains(TPoolState& s) {
  // Moving the generation on first cancels the posted drains; what is
  // handed over after this point is posted again under the new one.
  s.DrainGeneration.fetch_add(1);
  DrainFailures(s);
  DrainRoutes(s);
}

TPrintPoolJob* TakeNextJob(TPoolState& s, TPrinterQueue& q) {
  std::lock_guard<std::mutex> g(s.Lock);
  if (q.Jobs.empty()) return nullptr;
  q.Running = std::move(q.Jobs.front());
  q.Jobs.pop_front();
  return q.Running.get();
}

void FinishJob(TPoolState& s, TPrinterQueue& q) {
  std::lock_guard<std::mutex> g(s.Lock);
  q.Running.reset();
}

std::string WithStatus(const std::string& message) { return TAppPrinterManager::ComposeErrorWithStatus(message); }

void RunReceiptJob(TPoolState& s, const TPrintPoolJob& job) {
  const uint64_t start = GetTickCount64();
  TReceiptCopiesResult result;
  TReceiptPrintService::PrintReceiptCopiesWith(
      job.Profile, job.Data, job.Copies,
      [](const TPrinterProfile& p, const TPrintBytes& b) { return Print(p, b, true); }, result);
  const bool ok = IsReceiptCopiesComplete(result);
  LogLine(FormatSafe("[PrintPerf] pool.receipt order=%s copies=%d ok=%s (%d ms)",
                     {job.RefId, job.Copies, BoolText(ok), ElapsedMs(start)}));
  if (ok) return;
  std::string message;
  ReceiptCopiesMessage(result, message);
  ReportFailure(s, job.Kind, job.RefId, WithStatus(message), job.Profile.PrinterId, job.Profile.DisplayName, {},
                job.Data, {}, job.Summary);
}

void RunDrawerJob(TPoolState& s, const TPrintPoolJob& job) {
  const uint64_t start = GetTickCount64();
  const bool ok = Print(job.Profile, job.Data, false);
  LogLine(FormatSafe("[PrintPerf] pool.drawer ref=%s ok=%s (%d ms)", {job.RefId, BoolText(ok), ElapsedMs(start)}));
  if (!ok)
    ReportFailure(s, job.Kind, job.RefId, TAppPrinterManager::GetLastError(), job.Profile.PrinterId,
                  job.Profile.DisplayName, {}, job.Data);
}

void RunKitchenJob(TPoolState& s, const TPrintPoolJob& job) {
  uint64_t start = GetTickCount64();
  bool ok = Print(job.Profile, job.Data, true);
  LogLine(FormatSafe("[PrintPerf] pool.%s order=%s route=%s ok=%s (%d ms)",
                     {job.Kind, job.RefId, job.RouteProfileCode, BoolText(ok), ElapsedMs(start)}));
  std::string primaryError;
  if (!ok) primaryError = WithStatus(UiTextFormat("%s 주문서 출력에 실패했습니다.",
                                                  "Failed to print the kitchen ticket for %s.",
                                                  {job.Profile.DisplayName}));
  if (!ok && job.HasFallback && !job.FallbackData.empty()) {
    start = GetTickCount64();
    ok = Print(job.FallbackProfile, job.FallbackData, true);
    LogLine(FormatSafe("[PrintPerf] pool.%s.fallback order=%s route=%s fallback=%s ok=%s (%d ms)",
                       {job.Kind, job.RefId, job.RouteProfileCode, job.FallbackProfile.DisplayName, BoolText(ok),
                        ElapsedMs(start)}));
  }
  if (ok) {
    QueueRoutePersist(s, job.RefId, job.RouteProfileCode,
                      SameTextAscii(job.Kind, kKitchen) ? job.LineKeys : std::vector<std::string>{}, job.JournalId);
    return;
  }
  ReportFailure(s, job.Kind, job.RefId, primaryError, job.Profile.PrinterId, job.Profile.DisplayName,
                job.RouteProfileCode, job.Data, job.JournalId, job.Summary);
}

void RunJob(TPoolState& s, const TPrintPoolJob& job) {
  try {
    if (SameTextAscii(job.Kind, kReceipt))
      RunReceiptJob(s, job);
    else if (SameTextAscii(job.Kind, kDrawer))
      RunDrawerJob(s, job);
    else if (SameTextAscii(job.Kind, kKitchen) || SameTextAscii(job.Kind, kKitchenVoid))
      RunKitchenJob(s, job);
  } catch (const std::exception& e) {
    LogLine("[PrintPerf] pool.exception kind=" + job.Kind + " " + e.what());
    ReportFailure(s, job.Kind, job.RefId, e.what(), job.Profile.PrinterId, job.Profile.DisplayName,
                  job.RouteProfileCode, job.Data, job.JournalId, job.Summary);
  }
}

void WorkerBody(TPoolState& s, TPrinterQueue& q, const TWorkerToken& token) {
  while (!token.Terminated()) {
    {
      // Real time on purpose: the wait is only a fallback for a missed wake.
      std::unique_lock<std::mutex> l(s.Lock);
      q.Wake.wait_for(l, std::chrono::milliseconds(kWakeWaitMs),
                      [&] { return !q.Jobs.empty() || token.Terminated(); });
    }
    if (token.Terminated()) return;
    // A started drain empties the queue before the termination is looked at again.
    while (TPrintPoolJob* job = TakeNextJob(s, q)) {
      RunJob(s, *job);
      FinishJob(s, q);
    }
  }
}

// The printer's worker, started with its first job.
void EnsureWorker(TPoolState& s, const std::string& key) {
  if (s.TornDown || s.ShuttingDown) return;
  TPrinterQueue* q = nullptr;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    q = &QueueOf(s, key);
  }
  std::lock_guard<std::mutex> g(s.WorkerLock);
  if (s.ShuttingDown) return;
  if (q->Worker && !q->Worker->Finished()) return;
  q->Worker.reset();
  // The default thread stack here (8 MiB) is above the 4 MiB a job needs.
  TPoolState* state = &s;
  q->Worker =
      std::make_unique<TBackgroundWorker>([state, q](const TWorkerToken& token) { WorkerBody(*state, *q, token); });
}

std::unique_ptr<TPrintPoolJob> NewJob(const char* kind, const TPrinterProfile& profile, const TPrintBytes& data,
                                      const std::string& refId, int copies) {
  auto job = std::make_unique<TPrintPoolJob>();
  job->Kind = kind;
  job->Profile = profile;
  job->Data = data;
  job->RefId = refId;
  job->Copies = copies;
  return job;
}

// A kitchen ticket of a stored order that comes once the program stopped
// printing: it stays in the journal, in the caller's write while staging, so
// that the next start lists it as a failed print with its bytes.
void KeepForNextStart(TPoolState& s, const char* kind, const TPrinterProfile& profile, const TPrintBytes& bytes,
                      const std::string& route, const std::string& orderId, const TPrintJobSummary& summary) {
  if (!IsMainThread() || !dmDatabase) {
    // Staging runs on the UI thread only, with the database open.
    if (IsMainThread() && s.Staging) throw std::runtime_error("the database is closed");
    LogLine(FormatSafe("[PrintPerf] pool.stopped ticket not kept kind=%s order=%s", {kind, orderId}));
    return;
  }
  try {
    TPrintFailureRepository::RecordQueued(kind, orderId, profile.PrinterId, profile.DisplayName, route, bytes, summary);
  } catch (const std::exception& e) {
    // Staged, the error rolls the caller's write back: its own record stays for the next start.
    if (s.Staging) throw;
    LogLine(std::string("[PrintPerf] pool.journal failed: ") + e.what() + " order=" + orderId);
    return;
  }
  LogLine(FormatSafe("[PrintPerf] pool.stopped kept for the next start kind=%s order=%s route=%s",
                     {kind, orderId, route}));
}

void ShutdownState(TPoolState& s) {
  if (s.TornDown) return;
  s.ShuttingDown = true;
  std::vector<std::pair<std::string, std::unique_ptr<TBackgroundWorker>>> workers;
  std::set<std::string> keys;
  std::unique_ptr<TBackgroundWorker> retry;
  {
    std::lock_guard<std::mutex> g(s.WorkerLock);
    std::lock_guard<std::mutex> l(s.Lock);
    for (auto& [key, q] : s.Queues) {
      keys.insert(key);
      if (q->Worker) workers.emplace_back(key, std::move(q->Worker));
    }
    // The drains below are the last try of what waits for one.
    retry = std::move(s.RetryWorker);
    s.Retries.clear();
  }
  s.DrainRetryWaiting = false;
  if (retry) {
    retry->Terminate();
    {
      // Under the lock: the worker is either before its look at the token or waiting.
      std::lock_guard<std::mutex> g(s.Lock);
      s.RetryWake.notify_all();
    }
    StopWorkerBounded(retry, TPrintPoolService::kWorkerStopWaitMs, kPollMs);
  }
  for (auto& [key, worker] : workers) worker->Terminate();
  TAppPrinterManager::CancelComWrites();
  WakeAll(s);
  // One bound for all of them: the printers' workers end side by side.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(TPrintPoolService::kWorkerStopWaitMs);
  std::set<std::string> abandoned;
  for (auto& [key, worker] : workers) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (!StopWorkerBounded(worker, static_cast<int>(std::max<int64_t>(left, 0)), kPollMs)) abandoned.insert(key);
  }
  for (const std::string& key : abandoned) keys.erase(key);
  // Jobs no worker will start are reported like discarded ones, never freed
  // unseen; a worker still busy keeps its own queue.
  std::vector<TDroppedJob> left = TakeQueue(s, &keys);
  if (!left.empty()) {
    LogLine(FormatSafe("[PrintPerf] pool.discard pending=%d", {static_cast<int>(left.size())}));
    ReportDiscarded(s, left);
  }
  if (!abandoned.empty()) {
    LogLine(FormatSafe("[PrintPerf] pool.shutdown worker still busy after %d ms; abandoning it",
                       {TPrintPoolService::kWorkerStopWaitMs}));
    ClearHandler();
    // What was handed over so far still gets its records while the
    // database is open; the abandoned worker's later failures are logged.
    RunDrains(s);
    s.TornDown = true;
    s.ShuttingDown = false;
    return;
  }
  RunDrains(s);
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Failures.empty() || !s.Routes.empty())
      LogLine(FormatSafe("[PrintPerf] pool.shutdown %d failures and %d printed tickets not stored; their kitchen "
                         "tickets stay journalled for the next start",
                         {static_cast<int64_t>(s.Failures.size()), static_cast<int64_t>(s.Routes.size())}));
    for (auto& [key, q] : s.Queues) q->Jobs.clear();
    s.Failures.clear();
    s.Routes.clear();
    s.Created = false;
  }
  ClearHandler();
  s.TornDown = true;
  s.ShuttingDown = false;
}

}  // namespace

void TPrintPoolService::EnqueueReceipt(const TPrinterProfile& profile, const TPrintBytes& bytes,
                                       const std::string& orderRef, int copies, const TPrintJobSummary& summary) {
  TPoolState& s = State();
  if (s.TornDown || s.ShuttingDown || bytes.empty()) return;
  copies = std::clamp(copies, 1, 9);
  if (!IsUsable(profile)) {
    ReportFailure(s, kReceipt, orderRef, UiText("영수증 프린터를 설정하세요.", "Configure the receipt printer."), {}, {},
                  {}, {}, {}, summary);
    return;
  }
  EnsureCreated(s);
  auto job = NewJob(kReceipt, profile, bytes, orderRef, copies);
  job->Summary = summary;
  EnqueueJob(s, std::move(job));
  LogLine(FormatSafe("[PrintPerf] pool.enqueue receipt order=%s copies=%d bytes=%d pending=%d",
                     {orderRef, copies, static_cast<int64_t>(bytes.size()), PendingCountOf(s)}));
}

bool TPrintPoolService::EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& refId) {
  TPoolState& s = State();
  if (s.TornDown || s.ShuttingDown) return false;
  if (!IsUsable(profile) || IsBlank(profile.ConnectionValue1)) return false;
  EnsureCreated(s);
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  EnqueueJob(s, NewJob(kDrawer, profile, pulse, refId, 1));
  LogLine(FormatSafe("[PrintPerf] pool.enqueue drawer ref=%s pending=%d", {refId, PendingCountOf(s)}));
  return true;
}

void TPrintPoolService::EnqueueKitchenTicket(const TPrinterProfile& profile, const TPrintBytes& bytes, bool isVoid,
                                             const std::vector<std::string>* lineKeys, const std::string& route,
                                             const std::string& orderId, const TPrintBytes& fallbackBytes,
                                             const TPrinterProfile& fallbackProfile, const TPrintJobSummary& summary) {
  TPoolState& s = State();
  if (bytes.empty()) return;
  const char* kind = isVoid ? kKitchenVoid : kKitchen;
  if (s.TornDown || s.ShuttingDown) {
    KeepForNextStart(s, kind, profile, bytes, route, orderId, summary);
    return;
  }
  if (!IsUsable(profile)) {
    ReportFailure(s, kind, orderId, UiText("사용 가능한 주방 프린터가 없습니다.", "No available kitchen printer."), {}, {},
                  {}, {}, {}, summary);
    return;
  }
  EnsureCreated(s);
  auto job = NewJob(kind, profile, bytes, orderId, 1);
  job->Summary = summary;
  if (IsUsable(fallbackProfile) && !fallbackBytes.empty()) {
    job->HasFallback = true;
    job->FallbackProfile = fallbackProfile;
    job->FallbackData = fallbackBytes;
  }
  job->RouteProfileCode = route;
  if (!isVoid && lineKeys && !lineKeys->empty()) job->LineKeys = *lineKeys;
  // Recorded before it is queued, so that a crash before the print leaves
  // it as a failure with its bytes at the next start.
  if (s.Staging) {
    // A staged ticket without its journal row would be lost: the error rolls the caller's write back.
    if (!IsMainThread() || !dmDatabase) throw std::runtime_error("kitchen tickets are staged on the UI thread only");
    job->JournalId = TPrintFailureRepository::RecordQueued(kind, orderId, profile.PrinterId, profile.DisplayName,
                                                           route, bytes, summary);
    {
      std::lock_guard<std::mutex> g(s.Lock);
      s.OwnJournal.insert(job->JournalId);
    }
    LogLine(FormatSafe("[PrintPerf] pool.stage %s order=%s route=%s bytes=%d",
                       {kind, orderId, route, static_cast<int64_t>(bytes.size())}));
    s.Staged.push_back(std::move(job));
    return;
  }
  if (IsMainThread() && dmDatabase) {
    try {
      job->JournalId = TPrintFailureRepository::RecordQueued(kind, orderId, profile.PrinterId, profile.DisplayName,
                                                             route, bytes, summary);
      std::lock_guard<std::mutex> g(s.Lock);
      s.OwnJournal.insert(job->JournalId);
    } catch (const std::exception& e) {
      LogLine(std::string("[PrintPerf] pool.journal failed: ") + e.what() + " order=" + orderId);
    }
  }
  EnqueueJob(s, std::move(job));
  LogLine(FormatSafe("[PrintPerf] pool.enqueue %s order=%s route=%s bytes=%d pending=%d",
                     {kind, orderId, route, static_cast<int64_t>(bytes.size()), PendingCountOf(s)}));
}

bool TPrintPoolService::HasPendingJob(const std::string& refId) {
  const std::string ref = TrimText(refId);
  if (ref.empty()) return false;
  TPoolState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (!s.Created) return false;
  auto matches = [&](const TPrintPoolJob& job) {
    return (SameTextAscii(job.Kind, kKitchen) || SameTextAscii(job.Kind, kKitchenVoid)) && job.RefId == ref;
  };
  for (const auto& [key, q] : s.Queues) {
    if (q->Running && matches(*q->Running)) return true;
    if (std::any_of(q->Jobs.begin(), q->Jobs.end(), [&](const auto& job) { return matches(*job); })) return true;
  }
  return false;
}

int TPrintPoolService::PendingCount() { return PendingCountOf(State()); }

int TPrintPoolService::WaitForPendingJobs(int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  int pending = PendingCount();
  if (pending == 0) {
    DrainNow();
    return 0;
  }
  LogLine(FormatSafe("[PrintPerf] pool.wait begin pending=%d timeoutMs=%d", {pending, timeoutMs}));
  const uint64_t start = GetTickCount64();
  uint64_t lastProgress = start;
  for (;;) {
    const uint64_t now = GetTickCount64();
    pending = PendingCount();
    if (pending == 0 || timeoutMs == 0 || now - start >= static_cast<uint64_t>(timeoutMs)) break;
    if (now - lastProgress >= static_cast<uint64_t>(kProgressLogMs)) {
      LogLine(FormatSafe("[PrintPerf] pool.wait pending=%d elapsedMs=%d", {pending, static_cast<int>(now - start)}));
      lastProgress = now;
    }
    AppSleepMs(kPollMs);
    UiDispatcher().ProcessPending();
  }
  DrainNow();
  LogLine(FormatSafe("[PrintPerf] pool.wait done remaining=%d elapsedMs=%d", {pending, ElapsedMs(start)}));
  return pending;
}

int TPrintPoolService::DiscardPending() {
  TPoolState& s = State();
  if (s.TornDown || !IsCreated(s)) return 0;
  std::vector<TDroppedJob> discarded = TakeQueue(s);
  if (discarded.empty()) return 0;
  const int count = static_cast<int>(discarded.size());
  LogLine(FormatSafe("[PrintPerf] pool.discard pending=%d", {count}));
  ReportDiscarded(s, discarded);
  DrainNow();
  return count;
}

void TPrintPoolService::DrainNow() {
  if (!IsMainThread()) return;
  RunDrains(State());
}

void TPrintPoolService::SetFailureHandler(TPrintFailureHandler handler) {
  std::lock_guard<std::mutex> g(Hooks().Lock);
  Hooks().Handler = std::move(handler);
}

int TPrintPoolService::RecoverUnprintedJobs() {
  TPoolState& s = State();
  if (s.TornDown || s.ShuttingDown || !IsMainThread() || !dmDatabase) return 0;
  std::vector<TPrintFailureRecord> rows;
  try {
    TPrintFailureRepository::ListQueued(rows);
  } catch (const std::exception& e) {
    LogLine(std::string("[PrintPerf] pool.recover failed: ") + e.what());
    return 0;
  }
  std::set<std::string> own;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    own = s.OwnJournal;
  }
  const std::string message =
      UiText("프로그램이 닫힐 때 아직 인쇄되지 않은 주방 주문서입니다. 주방에 확인한 뒤 필요하면 다시 인쇄하세요.",
             "This kitchen ticket had not printed when the program closed. Check with the kitchen, then reprint it "
             "if needed.");
  std::vector<std::unique_ptr<TPrintPoolFailItem>> items;
  for (const TPrintFailureRecord& row : rows) {
    if (own.count(row.failure_id)) continue;
    LogLine(FormatSafe("[PrintPerf] pool.recover kind=%s ref=%s", {row.job_kind, row.ref_id}));
    auto item = std::make_unique<TPrintPoolFailItem>();
    item->JobKind = row.job_kind;
    item->RefId = row.ref_id;
    item->ErrorMessage = message;
    item->PrinterId = row.printer_id;
    item->PrinterName = row.printer_name;
    item->RouteCode = row.route_code;
    item->JournalId = row.failure_id;
    items.push_back(std::move(item));
  }
  if (items.empty()) return 0;
  const int count = static_cast<int>(items.size());
  items.front()->Notice =
      count == 1 ? message
                 : UiTextFormat({"프로그램이 닫힐 때 주방 주문서 %d건이 아직 인쇄되지 않았습니다. 주방에 확인한 뒤 출력 "
                                 "실패 내역에서 필요한 것만 다시 인쇄하세요.",
                                 "%d kitchen tickets had not printed when the program closed. Check with the kitchen, "
                                 "then reprint the ones needed from the failed print jobs."},
                                {count});
  LogLine(FormatSafe("[PrintPerf] pool.recover unprinted=%d", {count}));
  for (auto& item : items) ReportItem(s, std::move(item));
  return count;
}

void TPrintPoolService::StageKitchenTickets() {
  if (IsMainThread()) State().Staging = true;
}

void TPrintPoolService::ReleaseStagedKitchenTickets() {
  if (!IsMainThread()) return;
  TPoolState& s = State();
  s.Staging = false;
  std::vector<std::unique_ptr<TPrintPoolJob>> staged = std::move(s.Staged);
  s.Staged.clear();
  for (auto& job : staged) EnqueueJob(s, std::move(job));
}

void TPrintPoolService::LeaveStagedKitchenTickets() {
  if (!IsMainThread()) return;
  TPoolState& s = State();
  s.Staging = false;
  std::lock_guard<std::mutex> g(s.Lock);
  for (const auto& job : s.Staged) s.OwnJournal.erase(job->JournalId);
  s.Staged.clear();
}

void TPrintPoolService::WriteWithKitchenTickets(const std::function<void()>& write) {
  StageKitchenTickets();
  const uint64_t committed = dmDatabase ? dmDatabase->CommittedWrites() : 0;
  try {
    DbWrite(write);
  } catch (...) {
    if (!dmDatabase || dmDatabase->CommittedWrites() == committed) {
      LeaveStagedKitchenTickets();
      throw;
    }
    try {
      throw;
    } catch (const std::exception& e) {
      LogLine(std::string("[PrintPerf] pool.stage raised after the commit: ") + e.what());
    } catch (...) {
      LogLine("[PrintPerf] pool.stage raised after the commit");
    }
  }
  ReleaseStagedKitchenTickets();
}

void TPrintPoolService::Shutdown() { ShutdownState(State()); }

void TPrintPoolService::ShutdownAtExit(int waitMs) {
  if (State().TornDown) return;
  LogLine("[PrintPerf] pool.exit begin");
  WaitForPendingJobs(waitMs);
  DiscardPending();
  DrainNow();
  SetFailureHandler(nullptr);
  Shutdown();
  LogLine("[PrintPerf] pool.exit done");
}

void TPrintPoolService::RetryLater(int pauseMs, std::function<void()> work) {
  if (work) varnel::RetryLater(State(), std::max(0, pauseMs), std::move(work));
}

size_t TPrintPoolService::RetriesWaitingForTests() {
  TPoolState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Retries.size();
}

void TPrintPoolService::SetRouteSnapshotWriter(IKitchenRouteSnapshotWriter* writer) {
  std::lock_guard<std::mutex> g(Hooks().Lock);
  Hooks().Writer = writer;
}

void TPrintPoolService::SetPrintStepForTests(TPrintPoolPrintStep step) {
  std::lock_guard<std::mutex> g(Hooks().Lock);
  Hooks().PrintStep = std::move(step);
}

void TPrintPoolService::ResetForTests() {
  Shutdown();
  {
    std::lock_guard<std::mutex> g(g_stateLock);
    // An abandoned worker may still use the old pool, so it is left alive.
    g_state = new TPoolState;
  }
  std::lock_guard<std::mutex> g(Hooks().Lock);
  Hooks().Handler = nullptr;
  Hooks().Writer = nullptr;
  Hooks().PrintStep = nullptr;
}

}  // namespace varnel
