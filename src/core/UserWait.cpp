/*
 * Runs work on a background worker while the installed wait keeps the UI thread busy until the
 * worker finishes or the user cancels. Off the main thread there is no worker and no wait.
 */
#include "core/UserWait.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

// Exceptions end here in the log, so RunUserWait returns true for failed work too; the work must
// report its own outcome.
void RunLogged(const std::function<void()>& run) {
  try {
    if (run) run();
  } catch (const std::exception& e) {
    LogLine(std::string("UserWait: the work failed: ") + e.what());
  } catch (...) {
    LogLine("UserWait: the work failed");
  }
}

// Without a screen to show: the caller serves the UI dispatcher.
class TPlainWait final : public IUserWait {
 public:
  bool Wait(const std::string&, const TUserWork&, const std::function<bool()>& done) override {
    while (!done()) Turn();
    return true;
  }
  bool WaitBriefly(int maxMs, const std::function<bool()>& done) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) Turn();
    return done();
  }

 private:
  static void Turn() {
    UiDispatcher().ProcessPending();
    // The short sleep keeps the waiting loop from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

TPlainWait g_plain;
std::atomic<IUserWait*> g_wait{&g_plain};

}  // namespace

bool RunUserWait(const std::string& caption, TUserWork work) {
  if (!IsMainThread()) {
    RunLogged(work.Run);
    return true;
  }
  // Run is moved into the worker, so the work passed to Wait no longer carries it.
  auto worker = std::make_unique<TBackgroundWorker>(
      [run = std::move(work.Run)](const TWorkerToken&) { RunLogged(run); });
  const TBackgroundWorker* w = worker.get();
  const bool waited = UserWait().Wait(caption, work, [w] { return w->Finished(); });
  // Work that finished just as the user cancelled counts as done, and Cancel is not called.
  if (waited || worker->Finished()) return true;
  if (work.Cancel) work.Cancel();
  // A cancelled work ends by itself; nothing here waits for the network.
  worker->Abandon();
  return false;
}

void SetUserWait(IUserWait* wait) { g_wait.store(wait ? wait : &g_plain); }

IUserWait& UserWait() { return *g_wait.load(); }

}  // namespace varnel
