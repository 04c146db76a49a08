#pragma once
// A background worker's one way onto the UI thread: a step waits for its
// turn there, and once its service shut down it touches nothing.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/UiDispatcher.h"

namespace varnel {

// Runs fn on the UI thread and waits; raises what fn raised, or "shut down"
// when closed was set before the step got its turn.
inline void RunOnUiUnlessClosed(const std::atomic<bool>& closed, const std::function<void()>& fn) {
  std::exception_ptr error;
  UiDispatcher().SendSync([&] {
    try {
      if (closed) throw std::runtime_error("shut down");
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

// Closes the service, then waits at most 5 s for its worker while serving the
// steps it sends to the UI thread, so neither waits for the other.
inline void StopSyncWorker(std::atomic<bool>& closed, std::mutex& lock, std::unique_ptr<TBackgroundWorker>& worker,
                           bool& running, const std::string& component) {
  closed = true;
  std::unique_ptr<TBackgroundWorker> thread;
  {
    std::lock_guard<std::mutex> g(lock);
    thread = std::move(worker);
  }
  if (thread && !StopWorkerBounded(thread, 5000, 50, [] { UiDispatcher().ProcessPending(); }))
    LogLine(component + ": shutdown wait timed out, abandoning thread");
  std::lock_guard<std::mutex> g(lock);
  running = false;
}

}  // namespace varnel
