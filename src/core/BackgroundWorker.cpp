/*
 * Runs a body on its own thread and stops it within a bounded wait. Owner and thread share a token
 * with two flags: the owner sets one to ask for the end, the thread sets the other as its last
 * step. Stopping is cooperative, so the body has to check the token.
 */
#include "core/BackgroundWorker.h"

#include <chrono>

namespace varnel {

TBackgroundWorker::TBackgroundWorker(std::function<void(const TWorkerToken&)> body)
    : token_(std::make_shared<TWorkerToken>()) {
  thread_ = std::thread([token = token_, body = std::move(body)] {
    // An exception leaving a thread's function would end the program; caught here, it still lets
    // the finished flag be set.
    try {
      body(*token);
    } catch (...) {
    }
    token->finished_ = true;
  });
}

TBackgroundWorker::~TBackgroundWorker() {
  if (thread_.joinable()) {
    Terminate();
    thread_.join();
  }
}

void TBackgroundWorker::Abandon() {
  if (thread_.joinable()) thread_.detach();
}

bool StopWorkerBounded(std::unique_ptr<TBackgroundWorker>& worker, int timeoutMs, int sleepMs,
                       const std::function<void()>& pump) {
  if (!worker) return true;
  worker->Terminate();
  // Real time on purpose: a test's frozen clock must not stop a shutdown.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!worker->Finished() && std::chrono::steady_clock::now() < deadline) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  }
  const bool finished = worker->Finished();
  // Must come before the reset: the destructor would otherwise join and wait without a bound.
  if (!finished) worker->Abandon();
  worker.reset();
  return finished;
}

}  // namespace varnel

namespace varnel {

bool TWorkerSlot::Start(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(lock_);
  if (worker_ && !worker_->Finished()) return false;
  worker_ = std::make_unique<TBackgroundWorker>(std::move(body));
  return true;
}

bool TWorkerSlot::Running() const {
  std::lock_guard<std::mutex> g(lock_);
  return worker_ && !worker_->Finished();
}

TWorkerSlot::TStopResult TWorkerSlot::Stop(int timeoutMs, int sleepMs, const std::function<void()>& pump) {
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Taken out under the lock but stopped outside it, so pump may call Running without a
    // deadlock.
    worker = std::move(worker_);
  }
  if (!worker) return TStopResult::NoWorker;
  return StopWorkerBounded(worker, timeoutMs, sleepMs, pump) ? TStopResult::Finished : TStopResult::Abandoned;
}

}  // namespace varnel
