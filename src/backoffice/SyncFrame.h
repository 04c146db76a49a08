#pragma once
// The frame every back-office sync job stands in (the sales upload, the
// catalog pull, the remaining quantities, the sales restore, the coupons):
// one worker at a time, started on the UI thread once no run is going, the
// cool-down has passed and the store is signed in; the worker's steps on the
// UI thread, which touch nothing once the job has shut down; the run's end,
// its flag cleared in a UI step and its completion posted; and the bounded
// stop at shutdown. A new sync job uses it rather than its own copy.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/AppClock.h"
#include "core/BackgroundWorker.h"

namespace varnel {

class TSyncFrame {
 public:
  enum class TRefusal { None, Closed, Running, Cooldown, SignedOut };
  struct TStopRule {
    int TimeoutMs = 5000;
    // Serve the worker's UI steps while waiting, so neither waits for the other.
    bool ServeUiSteps = true;
    // Later UI steps of the run raise "shut down" instead of running.
    bool Close = true;
  };

  explicit TSyncFrame(std::string component) : component_(std::move(component)) {}

  // The job's own state may share it.
  mutable std::mutex Lock;

  // What holds a new run back now, in this order: shut down, a run going,
  // the cool-down, no sign-in. Takes Lock.
  TRefusal Refusal() const;
  // The log's words for a refusal ("sync already running", ...).
  static const char* RefusalText(TRefusal refusal);
  bool IsRunning() const;
  bool IsRunningLocked() const { return running_; }
  bool Closed() const { return closed_; }

  // With Lock held: the run is marked going and its worker started; the
  // generation its end clears.
  uint64_t StartLocked(std::function<void(const TWorkerToken&, uint64_t generation)> body);
  // With Lock held.
  TDateTime CooldownUntilLocked() const { return cooldownUntil_; }
  void SetCooldownUntilLocked(TDateTime until) { cooldownUntil_ = until; }
  void SetCooldownUntil(TDateTime until);

  // On the worker: fn on the UI thread, waited for; raises what fn raised,
  // or "shut down" once the job was closed before the step got its turn.
  void OnUi(const std::function<void()>& fn) const;
  // On the worker, last: end (when given) and the flag cleared in one UI
  // step, then onDone posted; shutting down, the flag is cleared here and
  // nobody hears of the end.
  void Finish(const TWorkerToken& token, uint64_t generation, const std::function<void()>& end,
              const std::function<void()>& onDone);
  // Clears the flag of that run only. Takes Lock; the other with it held.
  void ClearRunning(uint64_t generation);
  void ClearRunningLocked(uint64_t generation) {
    if (generation == generation_) running_ = false;
  }

  // Shutdown: false when the worker did not end in time and was abandoned
  // (logged "<component>: shutdown wait timed out, abandoning thread").
  bool Stop(const TStopRule& rule);
  bool Stop() { return Stop(TStopRule{}); }
  // Tests: runs may start again after a stop.
  void Reopen() { closed_ = false; }

 private:
  std::string component_;
  std::atomic<bool> closed_{false};
  bool running_ = false;
  uint64_t generation_ = 0;
  TDateTime cooldownUntil_ = 0;
  std::unique_ptr<TBackgroundWorker> worker_;
};

}  // namespace varnel
