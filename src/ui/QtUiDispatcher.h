#pragma once
// The UI-thread dispatcher on Qt: queued invocations on the application object.
#include "core/UiDispatcher.h"

namespace varnel {

class TQtUiDispatcher final : public IUiDispatcher {
 public:
  void SendSync(const std::function<void()>& fn) override;
  void Post(std::function<void()> fn) override;
  void ProcessPending() override;
};

}  // namespace varnel
