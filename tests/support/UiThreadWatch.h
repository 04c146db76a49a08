#pragma once
// The test thread plays the UI thread's event loop: it serves what workers
// hand to the dispatcher and "ticks" between turns, reporting each turn to
// the gate the peer holds its answers on (support/UiTurnGate.h). A UI thread
// that waited on the network would turn no more while an answer is held, so
// the answer would never come by its turns; one that goes on opens every
// hold, however slowly a loaded machine runs.
#include <chrono>
#include <functional>
#include <thread>

#include "support/TestUiDispatcher.h"
#include "support/UiTurnGate.h"

namespace varnel::test {

struct TUiWatch {
  bool Done = false;  // done() held before the deadline
  int Turns = 0;
};

// first runs as the first turn (the UI thread's own call that starts the
// work); then turns serve the dispatcher until done() holds.
inline TUiWatch ServeWatchingUi(TTestUiDispatcher& ui, const std::function<void()>& first,
                                const std::function<bool()>& done, TUiTurnGate& gate, int deadlineMs = 30000) {
  TUiWatch w;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  bool firstTurn = true;
  while (firstTurn || (!(w.Done = done()) && std::chrono::steady_clock::now() < deadline)) {
    const bool mayCount = gate.TurnMayCount();
    if (firstTurn) {
      if (first) first();
      firstTurn = false;
    } else {
      ui.RunPending();
    }
    gate.TurnEnded(mayCount);
    ++w.Turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return w;
}

}  // namespace varnel::test
