/*
 * Runs one background job at a time and ties together its start, its steps on the UI thread and
 * its end. Lock guards the running flag, the generation, the cool-down and the worker handle,
 * while closed_ is atomic and read without it. A run goes from StartLocked through OnUi steps to
 * Finish, and its generation number keeps a late end from clearing the flag of a newer run.
 */
#include "backoffice/SyncFrame.h"

#include <exception>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/UiDispatcher.h"

namespace varnel {

TSyncFrame::TRefusal TSyncFrame::Refusal() const {
  if (closed_) return TRefusal::Closed;
  {
    std::lock_guard<std::mutex> g(Lock);
    if (running_) return TRefusal::Running;
    if (cooldownUntil_ != 0 && NowLocal() < cooldownUntil_) return TRefusal::Cooldown;
  }
  if (!TServerSessionService::IsSignedIn()) return TRefusal::SignedOut;
  return TRefusal::None;
}

const char* TSyncFrame::RefusalText(TRefusal refusal) {
  switch (refusal) {
    case TRefusal::Closed:
      return "shut down";
    case TRefusal::Running:
      return "sync already running";
    case TRefusal::Cooldown:
      return "rate-limit cooldown active";
    case TRefusal::SignedOut:
      return "not logged in to server";
    case TRefusal::None:
      break;
  }
  return "";
}

bool TSyncFrame::IsRunning() const {
  std::lock_guard<std::mutex> g(Lock);
  return running_;
}

uint64_t TSyncFrame::StartLocked(std::function<void(const TWorkerToken&, uint64_t generation)> body) {
  running_ = true;
  const uint64_t generation = ++generation_;
  worker_.reset();  // the previous run has ended; its thread is done
  try {
    worker_ = std::make_unique<TBackgroundWorker>(
        [body = std::move(body), generation](const TWorkerToken& token) { body(token, generation); });
  } catch (...) {
    // Without a thread nobody will call Finish; a flag left set would refuse later runs as
    // Running.
    running_ = false;
    throw;
  }
  return generation;
}

void TSyncFrame::SetCooldownUntil(TDateTime until) {
  std::lock_guard<std::mutex> g(Lock);
  cooldownUntil_ = until;
}

void TSyncFrame::OnUi(const std::function<void()>& fn) const {
  std::exception_ptr error;
  UiDispatcher().SendSync([&] {
    try {
      // Read when the step gets its turn, not when it was queued, so a step still waiting when
      // Stop closes the job raises instead of running fn.
      if (closed_) throw std::runtime_error("shut down");
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

void TSyncFrame::Finish(const TWorkerToken& token, uint64_t generation, const std::function<void()>& end,
                        const std::function<void()>& onDone) {
  const auto clear = [&] {
    if (end) end();
    ClearRunning(generation);
  };
  if (token.Terminated()) {
    clear();
    return;  // shutting down: nobody waits for the completion handler
  }
  try {
    OnUi(clear);
  } catch (...) {
    // The UI step raised, as it does once the job is closed, so the end is done on this thread;
    // otherwise the flag would stay set.
    clear();
  }
  if (onDone) UiDispatcher().Post(onDone);
}

void TSyncFrame::ClearRunning(uint64_t generation) {
  std::lock_guard<std::mutex> g(Lock);
  ClearRunningLocked(generation);
}

bool TSyncFrame::Stop(const TStopRule& rule) {
  if (rule.Close) closed_ = true;
  std::unique_ptr<TBackgroundWorker> thread;
  {
    std::lock_guard<std::mutex> g(Lock);
    // Moved out so that the wait below runs without Lock: the worker takes Lock in ClearRunning
    // and could not end while it was held here.
    thread = std::move(worker_);
  }
  bool finished = true;
  if (thread) {
    std::function<void()> pump;
    if (rule.ServeUiSteps) pump = [] { UiDispatcher().ProcessPending(); };
    finished = StopWorkerBounded(thread, rule.TimeoutMs, 50, pump);
    if (!finished) LogLine(component_ + ": shutdown wait timed out, abandoning thread");
  }
  std::lock_guard<std::mutex> g(Lock);
  running_ = false;
  return finished;
}

}  // namespace varnel
