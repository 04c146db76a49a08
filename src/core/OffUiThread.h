#pragma once
// Work that waits on the network and that the UI thread asked for (a request
// the user started) runs on a worker; the UI thread meanwhile keeps serving
// its events through UiBusyWait, which lets the user cancel a long wait.
// Called off the UI thread, the work simply runs in place.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/PlatformSeams.h"

namespace varnel {

// False when the user cancelled: the worker then ends on its own and what it
// produces is dropped, so work must own all it touches (capture by value or
// through shared pointers).
inline bool RunOffUiThread(const std::string& waitText, std::function<void()> work) {
  if (!IsMainThread()) {
    work();
    return true;
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto worker = std::make_unique<TBackgroundWorker>([work = std::move(work), finished](const TWorkerToken&) {
    try {
      work();
    } catch (...) {
      // work reports its own failures; nothing may escape the thread
    }
    *finished = true;
  });
  const bool waited = UiBusyWait().Wait(waitText, [finished] { return finished->load(); });
  if (!waited && !*finished) {
    worker->Abandon();
    return false;
  }
  return true;
}

}  // namespace varnel
