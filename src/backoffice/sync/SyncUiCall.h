#pragma once
// The sync workers' one way onto the UI thread: a step waits for its turn
// there, and once the service shut down it touches nothing.
#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>

#include "core/UiDispatcher.h"

namespace varnel {

// Runs fn on the UI thread and waits; raises what fn raised, or "shut down"
// when closed was set before the step got its turn.
inline void RunOnUiUnlessClosed(const std::atomic<bool>& closed, const std::function<void()>& fn) {
  std::exception_ptr error;
  UiDispatcher().SendSync([&] {
    try {
      if (closed) throw std::runtime_error("shut down");
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

}  // namespace varnel
