#pragma once
// A poll or a renewal the UI thread starts and never waits for: the request
// runs on a worker and its answer is applied on the UI thread through the
// dispatcher's Post, while the screen goes on showing the last known state.
// A newer request supersedes an older one, whose answer is then dropped, and
// so does the owner going away. The request must own what it touches
// (copies, shared pointers): it is never waited for.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/UiDispatcher.h"

namespace varnel {

template <typename TAnswer>
class TLatestRequest {
 public:
  // what names the request in the log when it fails.
  explicit TLatestRequest(std::string what) : what_(std::move(what)) {}
  ~TLatestRequest() { Drop(); }
  TLatestRequest(const TLatestRequest&) = delete;
  TLatestRequest& operator=(const TLatestRequest&) = delete;

  // UI thread. ask runs on a worker; apply gets its answer on the UI thread
  // unless a newer Start or a Drop came first.
  void Start(std::function<TAnswer()> ask, std::function<void(TAnswer&)> apply) {
    Drop();
    const uint64_t mine = ++state_->Generation;
    state_->Pending = true;
    worker_ = std::make_unique<TBackgroundWorker>(
        [state = state_, mine, what = what_, ask = std::move(ask), apply = std::move(apply)](const TWorkerToken&) {
          auto answer = std::make_shared<std::optional<TAnswer>>();
          try {
            *answer = ask();
          } catch (const std::exception& e) {
            LogLine(what + ": the request failed: " + e.what());
          }
          UiDispatcher().Post([state, mine, answer, apply] {
            // Without a UI dispatcher the call would run here, on the worker.
            if (!IsMainThread() || state->Generation != mine) return;
            state->Pending = false;
            if (answer->has_value()) apply(**answer);
          });
        });
  }
  // UI thread: the request out is forgotten; its answer is not applied.
  void Drop() {
    ++state_->Generation;
    state_->Pending = false;
    if (worker_ && !worker_->Finished()) worker_->Abandon();
    worker_.reset();
  }
  // UI thread: a request is out and its answer not applied yet.
  bool Pending() const { return state_->Pending; }

 private:
  // Touched on the UI thread only.
  struct TState {
    uint64_t Generation = 0;
    bool Pending = false;
  };
  std::string what_;
  std::shared_ptr<TState> state_ = std::make_shared<TState>();
  std::unique_ptr<TBackgroundWorker> worker_;
};

}  // namespace varnel
