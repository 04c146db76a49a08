#pragma once
// A peer's answer held until the UI thread has turned a given number of
// times while it was held. The test's UI loop reports its turns; a UI thread
// blocked on the transfer makes none, so the answer never comes that way and
// the test fails at its deadline. No clock is read to judge the UI thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace varnel::test {

class TUiTurnGate {
 public:
  explicit TUiTurnGate(int turns) : turns_(turns) {}
  TUiTurnGate(const TUiTurnGate&) = delete;
  TUiTurnGate& operator=(const TUiTurnGate&) = delete;

  // When set, a turn counts only while this holds too (the client's
  // transfer still under way): turns after the client gave up do not.
  std::function<bool()> UnderWay;

  // The peer's side, on its handler thread: waits until the UI thread has
  // turned `turns` times since this call. False when deadlineMs passed, or
  // stop() held, first.
  bool Hold(int deadlineMs = 20000, const std::function<bool()>& stop = {}) {
    std::unique_lock<std::mutex> g(lock_);
    ++holds_;
    ++holding_;
    const long long until = counted_ + turns_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    bool turned = false;
    for (;;) {
      if (counted_ >= until) {
        turned = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      if (stop) {
        g.unlock();
        const bool stopping = stop();
        g.lock();
        if (stopping) break;
      }
      changed_.wait_for(g, std::chrono::milliseconds(10));
    }
    --holding_;
    ++(turned ? opened_ : timedOut_);
    changed_.notify_all();
    return turned;
  }

  // The UI thread's side, around each turn of its loop: whether the turn
  // about to begin can count, then that it ended.
  bool TurnMayCount() const {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (holding_ == 0) return false;
    }
    return !UnderWay || UnderWay();
  }
  void TurnEnded(bool mayCount) {
    if (!mayCount || !TurnMayCount()) return;
    std::lock_guard<std::mutex> g(lock_);
    ++counted_;
    changed_.notify_all();
  }

  int Holds() const { return Read(holds_); }
  int Holding() const { return Read(holding_); }
  int Opened() const { return Read(opened_); }      // released by the UI's turns
  int TimedOut() const { return Read(timedOut_); }  // reached the deadline or the peer's stop

 private:
  int Read(const int& value) const {
    std::lock_guard<std::mutex> g(lock_);
    return value;
  }

  const int turns_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  long long counted_ = 0;
  int holds_ = 0;
  int holding_ = 0;
  int opened_ = 0;
  int timedOut_ = 0;
};

}  // namespace varnel::test
