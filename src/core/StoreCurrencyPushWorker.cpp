/*
 * Uploads currency jobs one at a time on a detached thread that lives only while there is work.
 * Request puts the job into a single waiting place and starts Run if no worker is running; Run
 * empties that place, sends, and looks again. One mutex guards both the waiting job and the
 * running flag, so a new job is either seen by the current worker or starts another.
 */
#include "core/StoreCurrencyPushWorker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/AppLog.h"
#include "core/StoreContextPeers.h"

namespace varnel {

namespace {

struct TPushState {
  std::mutex lock;
  std::condition_variable idle;
  std::optional<TStoreCurrencyPushJob> pending;
  bool running = false;
};

// Never freed: a worker may still be finishing while the process ends.
TPushState& State() {
  static TPushState* s = new TPushState();
  return *s;
}

void Send(const TStoreCurrencyPushJob& job) {
  const std::string prefix = "StoreContextService.TryPushCurrencyToServer: ";
  // An exception leaving a detached thread would end the process, so every failure stops here as a
  // log line.
  try {
    TStoreCurrencyUploadOutcome r = StoreContextPeers().UploadStoreCurrency(job.BaseUrl, job.AuthToken, job.Body);
    if (r.Success)
      LogLine(prefix + "ok " + job.CurrencyCode);
    else
      LogLine(prefix + "fail http=" + std::to_string(r.HttpStatus) + " " + r.ErrorMessage);
  } catch (const std::exception& e) {
    LogLine(prefix + e.what());
  } catch (...) {
    LogLine(prefix + "unknown error");
  }
}

void Run() {
  TPushState& s = State();
  std::unique_lock<std::mutex> lk(s.lock);
  while (s.pending) {
    TStoreCurrencyPushJob job = std::move(*s.pending);
    s.pending.reset();
    // The lock is released for the upload, so Request and IsBusy do not wait on the network.
    lk.unlock();
    Send(job);
    lk.lock();
  }
  s.running = false;
  s.idle.notify_all();
}

}  // namespace

void TStoreCurrencyPushWorker::Request(TStoreCurrencyPushJob job) {
  TPushState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.pending = std::move(job);
  if (s.running) return;
  s.running = true;
  // If the thread cannot start, the flag is taken back; otherwise later requests would wait for a
  // worker that does not exist.
  try {
    std::thread(Run).detach();
  } catch (...) {
    s.running = false;
    s.pending.reset();
    throw;
  }
}

bool TStoreCurrencyPushWorker::IsBusy() {
  TPushState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.running;
}

bool TStoreCurrencyPushWorker::WaitIdle(int timeoutMs) {
  TPushState& s = State();
  std::unique_lock<std::mutex> lk(s.lock);
  // The condition is tested before waiting, so an idle worker gives true at once, even with a
  // timeout of 0.
  return s.idle.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !s.running; });
}

}  // namespace varnel
