// STAND-IN for the print pool; see the header.
#include "printing/PrintingStandIns.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"

namespace varnel {

namespace {

// Holds its own copy of the profile, so a job prints with the settings it was queued with even if
// they change meanwhile.
struct TPoolJob {
  std::string Kind;
  TPrinterProfile Profile;
  TPrintBytes Data;
  std::string RefId;
};

// One worker sends the queued jobs in order; it is started by the first job
// and stopped by Shutdown or at exit.
class TStandInPool {
 public:
  ~TStandInPool() { Stop(); }

  // Returns false once the pool is stopped. Otherwise pending counts this job, those ahead of it
  // and the one being sent: two waiting, one printing and this one give 4.
  bool Enqueue(TPoolJob job, int& pending) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tornDown_) return false;
    queue_.push_back(std::move(job));
    pending = static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
    // The thread starts while the lock is held, so it waits in Run until this method lets go.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_all();
    return true;
  }
  // Looks only at waiting jobs; the one being sent has already left the queue.
  bool HasKitchenJob(const std::string& reference) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TPoolJob& job : queue_)
      if (StartsWith(job.Kind, "kitchen") && job.RefId == reference) return true;
    return false;
  }
  // Returns how many jobs are left, so 0 means all were processed and more means the time ran out.
  // A negative time-out only checks.
  int WaitEmpty(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                   [this] { return queue_.empty() && !running_; });
    return static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
  }
  // Drops the waiting jobs but lets the one being sent finish, since join waits for it. A second
  // call finds no thread to join, so Shutdown followed by the destructor works.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tornDown_ = true;
      queue_.clear();
      wake_.notify_all();
    }
    // Joined outside the lock, because the worker needs it to finish its job and see the stop
    // flag.
    if (worker_.joinable()) worker_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return tornDown_ || !queue_.empty(); });
      if (tornDown_) return;
      TPoolJob job = std::move(queue_.front());
      queue_.pop_front();
      // Set before the lock is released; otherwise WaitEmpty could see an empty queue and report
      // idle while this job is still going out.
      running_ = true;
      // Printing can take seconds, and other threads must be able to queue jobs meanwhile.
      lock.unlock();
      const bool ok = TAppPrinterManager::PrintProfile(job.Profile, job.Data, false);
      LogLine("[PrintPerf] pool." + job.Kind + " ref=" + job.RefId + " ok=" + (ok ? "true" : "false"));
      lock.lock();
      running_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TPoolJob> queue_;
  bool running_ = false;
  bool tornDown_ = false;
  std::thread worker_;
};

// Created on first use; its destructor stops the worker at exit.
TStandInPool& Pool() {
  static TStandInPool pool;
  return pool;
}

}  // namespace

// True means queued, not printed: the outcome of the send goes only to the log. A missing,
// disabled or targetless printer is refused before anything is queued.
bool TPrintPoolService::EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& reference) {
  if (IsBlank(profile.PrinterId) || !profile.IsEnabled || IsBlank(profile.ConnectionValue1)) return false;
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  int pending = 0;
  if (!Pool().Enqueue({"drawer", profile, pulse, reference}, pending)) return false;
  LogLine(FormatSafe("[PrintPerf] pool.enqueue drawer ref=%s pending=%d", {reference, pending}));
  return true;
}

// A blank reference never matches, so jobs queued without one are not taken for a pending order.
bool TPrintPoolService::HasPendingJob(const std::string& reference) {
  const std::string ref = TrimText(reference);
  return !ref.empty() && Pool().HasKitchenJob(ref);
}

int TPrintPoolService::WaitForPendingJobs(int timeoutMs) { return Pool().WaitEmpty(timeoutMs); }

// Final for the process: jobs offered afterwards are refused and the worker is not started again.
void TPrintPoolService::Shutdown() { Pool().Stop(); }

}  // namespace varnel
