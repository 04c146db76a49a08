#pragma once
// The multi-terminal coordinator thread and the local hub it runs. What
// exists now: its worker slot and its timed place in shutdown.
#include <functional>

namespace varnel {

class TWorkerToken;

class TMultiPosCoordinator {
 public:
  static void Start(std::function<void(const TWorkerToken&)> body);
  // The main window's first show. Until the coordinator's cycle lands this
  // only records the start (once; ignored after shutdown).
  static void Start();
  static bool StartRequested();
  // Stops the worker (up to 3000 ms, serving synchronised calls), then the hub.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  // The hub server's stop; installed by the hub when it runs.
  static void SetHubStop(std::function<void()> stop);
  static void ResetForTests();
};

}  // namespace varnel
