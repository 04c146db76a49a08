#include "hub/server/HubStoreBatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/AppLog.h"
#include "core/SafeFormat.h"

namespace varnel {

namespace {

struct TEntry {
  THubStoreBatch::TStore* Store = nullptr;
  std::string LogDevice;
  bool Done = false;
  bool Leads = false;
};

struct TBatchState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TEntry*> Waiting;
  bool Leading = false;
  THubStoreBatch::TCounts Counts;
};

// Lives for the process: a stop that timed out may leave readers that still reach it.
TBatchState& State() {
  static auto* state = new TBatchState;
  return *state;
}

// What SQLite took back by itself with a failed statement: the whole write,
// the stores before this one with it.
class EBatchLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One store in its savepoint; its own failure stays its own.
void RunInSavepoint(TEntry& e) {
  const TLogDeviceScope device(e.LogDevice);
  dmDatabase->Connection().ExecuteDirect("SAVEPOINT hub_store");
  try {
    e.Store->Body();
    dmDatabase->Connection().ExecuteDirect("RELEASE hub_store");
    return;
  } catch (...) {
    e.Store->Failure = std::current_exception();
  }
  if (dmDatabase->SqliteInTransaction()) {
    dmDatabase->ExecRawQuiet("ROLLBACK TO hub_store");
    dmDatabase->ExecRawQuiet("RELEASE hub_store");
  }
  if (!dmDatabase->SqliteInTransaction()) throw EBatchLost("the shared write ended with a store's failure");
}

// Under the lock: the next waiting store the write can take, or none.
TEntry* TakeNext(TBatchState& s, const std::vector<TEntry*>& taken, size_t weight, const TDbReadSource& source) {
  if (taken.size() >= THubStoreBatch::kMostStores || weight >= THubStoreBatch::kMostWeight) return nullptr;
  std::map<std::string, size_t> perDevice;
  for (const TEntry* e : taken) ++perDevice[e->Store->Device];
  for (auto it = s.Waiting.begin(); it != s.Waiting.end(); ++it) {
    TEntry* e = *it;
    if (perDevice[e->Store->Device] >= THubStoreBatch::kMostPerDevice) continue;
    if (e->Store->Source != source) continue;
    // A large store waits for a write of its own rather than stretch this one.
    if (weight + e->Store->Weight > THubStoreBatch::kMostWeight) continue;
    s.Waiting.erase(it);
    return e;
  }
  return nullptr;
}

// The leader's write: itself first, then the stores waiting, as they come,
// within the bounds.
void RunBatch(TBatchState& s, TEntry& leader) {
  std::vector<TEntry*> taken;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    s.Waiting.erase(std::find(s.Waiting.begin(), s.Waiting.end(), &leader));
  }
  taken.push_back(&leader);
  std::exception_ptr shared;
  try {
    TDbKeptWriteConnection db(leader.Store->Source);
    db->Write([&] {
      const auto begun = std::chrono::steady_clock::now();
      size_t weight = 0;
      for (size_t at = 0; at < taken.size(); ++at) {
        RunInSavepoint(*taken[at]);
        weight += taken[at]->Store->Weight;
        if (std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(THubStoreBatch::kBodyBudgetMs))
          break;
        // The cashier's own write goes before the stores still waiting.
        if (DbUiWaitsForWrite()) break;
        std::lock_guard<std::mutex> g(s.Lock);
        if (TEntry* next = TakeNext(s, taken, weight, leader.Store->Source)) taken.push_back(next);
      }
    });
  } catch (const std::exception& e) {
    shared = std::current_exception();
    LogLine(FormatSafe("LocalHubHttpServer: a shared write of %d stores failed: %s",
                       {static_cast<int64_t>(taken.size()), LogValue(e.what(), 1000)}));
  } catch (...) {
    // Whatever it was, its stores are told and the next write is handed on.
    shared = std::current_exception();
  }
  std::lock_guard<std::mutex> g(s.Lock);
  ++s.Counts.Writes;
  s.Counts.Stores += taken.size();
  s.Counts.MostInOne = std::max(s.Counts.MostInOne, taken.size());
  std::map<std::string, size_t> perDevice;
  for (const TEntry* e : taken)
    s.Counts.MostOfOneDevice = std::max(s.Counts.MostOfOneDevice, ++perDevice[e->Store->Device]);
  for (TEntry* e : taken) {
    // Nothing of the write is in the file: no store of it was made.
    if (shared) e->Store->Failure = shared;
    e->Done = true;
  }
}

}  // namespace

void THubStoreBatch::Store(TStore& store) {
  TBatchState& s = State();
  store.Failure = nullptr;
  TEntry me;
  me.Store = &store;
  me.LogDevice = CurrentLogDevice();
  std::unique_lock<std::mutex> g(s.Lock);
  s.Waiting.push_back(&me);
  if (!s.Leading) {
    s.Leading = true;
    me.Leads = true;
  }
  s.Changed.wait(g, [&] { return me.Done || me.Leads; });
  if (me.Done) return;
  g.unlock();
  RunBatch(s, me);
  g.lock();
  // The longest waiting store runs the next write.
  if (s.Waiting.empty())
    s.Leading = false;
  else
    s.Waiting.front()->Leads = true;
  s.Changed.notify_all();
}

THubStoreBatch::TCounts THubStoreBatch::CountsForTests() {
  std::lock_guard<std::mutex> g(State().Lock);
  THubStoreBatch::TCounts counts = State().Counts;
  counts.Waiting = State().Waiting.size();
  return counts;
}

}  // namespace varnel
