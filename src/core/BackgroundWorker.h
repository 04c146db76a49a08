#pragma once
// A background service's worker thread and the bounded stop every service
// uses at shutdown: ask the thread to end, wait a bounded time, and abandon
// it (let it end by itself) when it does not finish in time.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varnel {

// What a worker's body sees of its thread: whether it was asked to end.
class TWorkerToken {
 public:
  bool Terminated() const { return terminated_; }

 private:
  friend class TBackgroundWorker;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};

class TBackgroundWorker {
 public:
  explicit TBackgroundWorker(std::function<void(const TWorkerToken&)> body);
  // Asks the thread to end and waits for it when it was not abandoned.
  ~TBackgroundWorker();
  TBackgroundWorker(const TBackgroundWorker&) = delete;
  TBackgroundWorker& operator=(const TBackgroundWorker&) = delete;

  void Terminate() { token_->terminated_ = true; }
  bool Terminated() const { return token_->terminated_; }
  bool Finished() const { return token_->finished_; }
  // Lets the thread run on by itself; this object can then be freed at once.
  void Abandon();

 private:
  std::shared_ptr<TWorkerToken> token_;
  std::thread thread_;
};

// Asks the worker to terminate and waits up to timeoutMs, sleeping sleepMs
// between looks and calling pump (when given) in each pass so that the
// waiting thread keeps serving the worker's synchronised calls. Returns true
// when the worker finished; false when it was abandoned. Either way the
// worker object is freed and the pointer cleared.
bool StopWorkerBounded(std::unique_ptr<TBackgroundWorker>& worker, int timeoutMs, int sleepMs,
                       const std::function<void()>& pump = {});

}  // namespace varnel

namespace varnel {

// One service's worker under the service's lock: started at most once at a
// time, taken out and stopped with a bounded wait at shutdown.
class TWorkerSlot {
 public:
  enum class TStopResult { NoWorker, Finished, Abandoned };

  // False when a worker is already there.
  bool Start(std::function<void(const TWorkerToken&)> body);
  bool Running() const;
  TStopResult Stop(int timeoutMs, int sleepMs, const std::function<void()>& pump = {});

 private:
  mutable std::mutex lock_;
  std::unique_ptr<TBackgroundWorker> worker_;
};

}  // namespace varnel
