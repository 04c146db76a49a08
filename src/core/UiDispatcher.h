#pragma once
// How worker threads reach the UI thread: run a function there and wait
// (SendSync), post one (Post), and let a waiting UI thread serve pending
// calls (ProcessPending). The UI layer installs its implementation at
// start-up; without one, calls run on the calling thread.
#include <functional>

namespace varnel {

class IUiDispatcher {
 public:
  virtual ~IUiDispatcher() = default;
  virtual void SendSync(const std::function<void()>& fn) = 0;
  virtual void Post(std::function<void()> fn) = 0;
  virtual void ProcessPending() = 0;
};

IUiDispatcher& UiDispatcher();
// nullptr restores the inline dispatcher.
void SetUiDispatcher(IUiDispatcher* dispatcher);
// False while the inline dispatcher serves: a worker's Post would then run
// on the worker itself.
bool UiDispatcherInstalled();

}  // namespace varnel
