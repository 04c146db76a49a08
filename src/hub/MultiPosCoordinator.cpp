/*
 * Runs one background worker and ends it before the hub at shutdown. Shutdown sets
 * g_shutdownStarted first, then stops the worker, then calls the installed hub stop; from the
 * first step on, Start without a body does nothing. g_lock guards the flags and g_hubStop and is
 * not held while the worker is awaited or the hub stop runs, so either may read the flags
 * meanwhile.
 */
#include "hub/MultiPosCoordinator.h"

#include <mutex>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
std::mutex g_lock;
bool g_shutdownStarted = false;
bool g_startRequested = false;
std::function<void()> g_hubStop;
TWorkerSlot g_worker;

void StopHub() {
  std::function<void()> stop;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The stop stays installed after it ran and a repeated Shutdown calls it again, so it must
    // bear more than one call.
    stop = g_hubStop;
  }
  if (stop) stop();
}
}  // namespace

void TMultiPosCoordinator::Start(std::function<void(const TWorkerToken&)> body) { g_worker.Start(std::move(body)); }

void TMultiPosCoordinator::Start() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_shutdownStarted || g_startRequested) return;
  g_startRequested = true;
  LogLine("MultiPosCoordinator.Start");
}

bool TMultiPosCoordinator::StartRequested() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_startRequested;
}

void TMultiPosCoordinator::SetHubStop(std::function<void()> stop) {
  std::lock_guard<std::mutex> g(g_lock);
  g_hubStop = std::move(stop);
}

void TMultiPosCoordinator::ResetForTests() {
  g_worker.Stop(3000, 10);
  std::lock_guard<std::mutex> g(g_lock);
  g_shutdownStarted = false;
  g_startRequested = false;
  g_hubStop = nullptr;
}

void TMultiPosCoordinator::Shutdown(const std::function<void()>& pumpSynchronised) {
  const uint64_t begin = GetTickCount64();
  LogLine("MultiPosCoordinator.Shutdown: begin");
  bool already;
  {
    std::lock_guard<std::mutex> g(g_lock);
    already = g_shutdownStarted;
    // Read and set under one lock, so of two concurrent calls only one goes on to stop the worker.
    g_shutdownStarted = true;
  }
  if (already) {
    LogLine("MultiPosCoordinator.Shutdown: already started; Hub Stop only");
    StopHub();
    return;
  }
  const uint64_t workerStart = GetTickCount64();
  switch (g_worker.Stop(3000, 10, pumpSynchronised)) {
    case TWorkerSlot::TStopResult::Finished:
      LogElapsed("MultiPosCoordinator.Shutdown: worker stopped", workerStart);
      break;
    // A worker that outlasts the 3000 ms does not hold up shutdown: the hub is stopped all the
    // same.
    case TWorkerSlot::TStopResult::Abandoned:
      LogElapsed("MultiPosCoordinator.Shutdown: worker wait timed out", workerStart);
      break;
    case TWorkerSlot::TStopResult::NoWorker:
      LogLine("MultiPosCoordinator.Shutdown: no worker");
      break;
  }
  const uint64_t hubStart = GetTickCount64();
  StopHub();
  LogElapsed("MultiPosCoordinator.Shutdown: LocalHubHttpServer.Stop", hubStart);
  LogElapsed("MultiPosCoordinator.Shutdown: done", begin);
}

}  // namespace varnel
