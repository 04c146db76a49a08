#pragma once
// The test thread plays the UI thread's event loop: it serves what workers
// hand to the dispatcher and "ticks" between turns. A UI thread that waited
// on the network would have no turn that both began and ended while a
// transfer was under way; one that goes on has such turns, however slowly a
// loaded machine runs them.
#include <chrono>
#include <functional>
#include <thread>

#include "support/TestUiDispatcher.h"

namespace varnel::test {

struct TUiWatch {
  bool Done = false;                     // done() held before the deadline
  int Turns = 0;
  int TurnsDuringTransfer = 0;  // turns that began and ended while underWay() held
};

// first runs as the first turn (the UI thread's own call that starts the
// work); then turns serve the dispatcher until done() holds.
inline TUiWatch ServeWatchingUi(TTestUiDispatcher& ui, const std::function<void()>& first,
                                const std::function<bool()>& done, const std::function<bool()>& underWay,
                                int deadlineMs = 20000) {
  TUiWatch w;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  bool firstTurn = true;
  while (firstTurn || (!(w.Done = done()) && std::chrono::steady_clock::now() < deadline)) {
    const bool transferBefore = underWay && underWay();
    if (firstTurn) {
      if (first) first();
      firstTurn = false;
    } else {
      ui.RunPending();
    }
    if (transferBefore && underWay()) ++w.TurnsDuringTransfer;
    ++w.Turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return w;
}

}  // namespace varnel::test
