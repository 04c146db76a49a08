#include "core/UserWait.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

std::atomic<TUserWaitHook> g_hook{nullptr};

// Without a screen to show: the work on a worker, the caller serving the UI
// dispatcher until it ends.
bool PlainWait(TUserWork work) {
  std::unique_ptr<TBackgroundWorker> worker = StartUserWorker(std::move(work.Run));
  while (!worker->Finished()) {
    UiDispatcher().ProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

std::unique_ptr<TBackgroundWorker> StartUserWorker(std::function<void()> run) {
  return std::make_unique<TBackgroundWorker>([run = std::move(run)](const TWorkerToken&) {
    try {
      if (run) run();
    } catch (const std::exception& e) {
      LogLine(std::string("UserWait: the work failed: ") + e.what());
    } catch (...) {
      LogLine("UserWait: the work failed");
    }
  });
}

bool RunUserWait(const std::string& caption, TUserWork work) {
  if (TUserWaitHook hook = g_hook.load()) return hook(caption, std::move(work));
  return PlainWait(std::move(work));
}

void SetUserWaitHook(TUserWaitHook hook) { g_hook = hook; }

}  // namespace varnel
