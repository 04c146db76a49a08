#pragma once
// A UI-thread dispatcher for tests without an event loop. The thread that
// creates it plays the UI thread: Post queues until the test calls RunPending
// (or ProcessPending), SendSync from that thread runs at once, and SendSync
// from a worker waits until the UI thread serves it. It installs itself and
// restores the inline dispatcher when it goes.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/UiDispatcher.h"

namespace varnel::test {

class TTestUiDispatcher final : public IUiDispatcher {
 public:
  TTestUiDispatcher();
  ~TTestUiDispatcher() override;

  void SendSync(const std::function<void()>& fn) override;
  void Post(std::function<void()> fn) override;
  void ProcessPending() override;

  // Runs what is queued now and what those calls queue; the count run.
  int RunPending();
  // Runs the first queued call only; false when none was queued.
  bool RunOne();
  size_t PendingCount() const;
  // Serves calls until pred holds or timeoutMs passes; true when it held.
  // The default is only where a test gives up: a loaded machine may take long.
  bool ServeUntil(const std::function<bool()>& pred, int timeoutMs = 30000);
  // Runs fn on a thread of its own, as a service's worker would, serving its
  // UI steps meanwhile; returns what fn returned and raises what it raised.
  template <typename TFn>
  auto RunOnWorker(TFn fn) -> decltype(fn()) {
    using TResult = decltype(fn());
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::conditional_t<std::is_void_v<TResult>, int, TResult> result{};
    std::thread worker([&] {
      try {
        if constexpr (std::is_void_v<TResult>)
          fn();
        else
          result = fn();
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      Post([] {});  // wakes the serving loop
    });
    ServeUntil([&] { return done.load(); }, 120000);
    worker.join();
    RunPending();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<TResult>) return result;
  }

 private:
  std::thread::id uiThread_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace varnel::test
