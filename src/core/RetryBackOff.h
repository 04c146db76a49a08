#pragma once
// The pause after calls to a peer that did not answer (the back office, the
// web-order service, the main terminal's hub): none while calls get through;
// after a failure the first pause, doubled by each further failure up to the
// cap; one call that gets through ends it. Times are the process clock's
// ticks (GetTickCount64), which tests move by hand. Not locked: its owner
// guards it when threads share it.
#include <algorithm>
#include <cstdint>

#include "core/AppClock.h"

namespace varnel {

class TRetryBackOff {
 public:
  TRetryBackOff(int firstMs, int capMs) : firstMs_(std::max(1, firstMs)), capMs_(std::max(firstMs_, capMs)) {}

  // A call failed: the pause before the next one, counted from now (ms).
  int Failed() {
    pauseMs_ = pauseMs_ == 0 ? firstMs_ : static_cast<int>(std::min<int64_t>(int64_t{pauseMs_} * 2, capMs_));
    until_ = GetTickCount64() + static_cast<uint64_t>(pauseMs_);
    return pauseMs_;
  }
  // A call got through: no pause any more.
  void Succeeded() {
    pauseMs_ = 0;
    until_ = 0;
  }
  // For a cap that follows a setting; never below the first pause.
  void SetCapMs(int capMs) { capMs_ = std::max(firstMs_, capMs); }

  // The pause of the last failure; 0 while calls get through.
  int PauseMs() const { return pauseMs_; }
  bool Failing() const { return pauseMs_ > 0; }
  // The pause has run out, or there is none: the next call may go.
  bool Due() const { return until_ == 0 || GetTickCount64() >= until_; }

 private:
  int firstMs_;
  int capMs_;
  int pauseMs_ = 0;
  uint64_t until_ = 0;
};

}  // namespace varnel
