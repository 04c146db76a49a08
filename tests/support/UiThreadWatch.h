#pragma once
// The test thread plays the UI thread's event loop: it serves what workers
// hand to the dispatcher and "ticks" between turns. The longest turn is what
// a timer on the UI thread would have waited at most; a turn that waited on
// the network would last as long as the network did.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "support/TestUiDispatcher.h"

namespace varnel::test {

struct TUiWatch {
  bool Done = false;                     // done() held before the deadline
  std::chrono::milliseconds LongestTurn{0};
  int Turns = 0;
};

// first runs as the first turn (the UI thread's own call that starts the
// work); then turns serve the dispatcher until done() holds.
inline TUiWatch ServeWatchingUi(TTestUiDispatcher& ui, const std::function<void()>& first,
                                const std::function<bool()>& done, int deadlineMs = 20000) {
  TUiWatch w;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  bool firstTurn = true;
  while (firstTurn || (!(w.Done = done()) && std::chrono::steady_clock::now() < deadline)) {
    const auto start = std::chrono::steady_clock::now();
    if (firstTurn) {
      if (first) first();
      firstTurn = false;
    } else {
      ui.RunPending();
    }
    w.LongestTurn = std::max(w.LongestTurn, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start));
    ++w.Turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return w;
}

}  // namespace varnel::test
