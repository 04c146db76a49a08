#pragma once
// The remaining-quantity exchange with the back office, run on the master
// terminal: pending adjustments are claimed, applied here once and
// acknowledged with their outcome; then the locally changed quantities are
// pushed as a snapshot. The worker thread only sends requests; every
// database step runs on the UI thread.
#include <functional>
#include <string>

namespace varnel {

class TMenuRemainingQtySyncService {
 public:
  // Starts a run when this is the signed-in master terminal, no run is
  // active and the last start is at least 30 seconds ago. OnDone runs on
  // the UI thread when the run ends (not after Shutdown).
  static void Start(std::function<void()> onDone);
  static bool IsRunning();
  // Adjustments applied with "applied" by the last finished run; 0 while one runs.
  static int GetLastAppliedCount();
  // Asks the run to end and waits up to 5000 ms, serving its synchronised
  // steps meanwhile; afterwards no step of that run touches the database.
  static void Shutdown();
  // Allows a start again after Shutdown, with no start remembered (tests).
  static void ResetForTests();
};

}  // namespace varnel
