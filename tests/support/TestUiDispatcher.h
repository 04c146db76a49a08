#pragma once
// A UI-thread dispatcher for tests without an event loop. The thread that
// creates it plays the UI thread: Post queues until the test calls RunPending
// (or ProcessPending), SendSync from that thread runs at once, and SendSync
// from a worker waits until the UI thread serves it. It installs itself and
// restores the inline dispatcher when it goes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
  bool ServeUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

 private:
  std::thread::id uiThread_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace varnel::test
