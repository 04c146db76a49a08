/*
 * Calls from any thread go into one queue guarded by a mutex and run on the thread that drains it,
 * which a test makes its UI thread. Post adds at the back and wakes ServeUntil; RunPending and
 * RunOne take from the front, so calls run in the order they were posted. SendSync builds on Post:
 * off the UI thread it queues a wrapper and blocks until that has run, so the UI thread must keep
 * draining meanwhile.
 */
#include "support/TestUiDispatcher.h"

#include <chrono>

namespace varnel::test {

TTestUiDispatcher::TTestUiDispatcher() : uiThread_(std::this_thread::get_id()) { SetUiDispatcher(this); }

TTestUiDispatcher::~TTestUiDispatcher() {
  SetUiDispatcher(nullptr);
  RunPending();
}

void TTestUiDispatcher::SendSync(const std::function<void()>& fn) {
  if (std::this_thread::get_id() == uiThread_) {
    fn();
    return;
  }
  std::mutex doneM;
  std::condition_variable doneCv;
  bool done = false;
  Post([&] {
    fn();
    // Set and notified under the lock: doneM and doneCv live on the waiting thread's stack, and it
    // cannot return while the lock is held.
    std::lock_guard<std::mutex> g(doneM);
    done = true;
    doneCv.notify_all();
  });
  std::unique_lock<std::mutex> lock(doneM);
  doneCv.wait(lock, [&] { return done; });
}

void TTestUiDispatcher::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void TTestUiDispatcher::ProcessPending() { RunPending(); }

int TTestUiDispatcher::RunPending() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> g(m_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run with m_ released, as fn may itself call Post, which takes m_.
    fn();
    ++ran;
  }
}

bool TTestUiDispatcher::RunOne() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> g(m_);
    if (queue_.empty()) return false;
    fn = std::move(queue_.front());
    queue_.pop_front();
  }
  fn();
  return true;
}

size_t TTestUiDispatcher::PendingCount() const {
  std::lock_guard<std::mutex> g(m_);
  return queue_.size();
}

bool TTestUiDispatcher::ServeUntil(const std::function<bool()>& pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    RunPending();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The predicate may turn true without a call being queued: look again soon.
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return !queue_.empty(); });
  }
}

}  // namespace varnel::test
