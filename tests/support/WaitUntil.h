#pragma once
// Waits for what another thread brings about (a worker's result, a double's
// count), serving nothing meanwhile. The deadline is only where a test gives
// up on a fault; a loaded machine may take long to get there.
#include <chrono>
#include <functional>
#include <thread>

namespace varnel::test {

inline constexpr int kWaitUntilMs = 30000;

// True once pred holds; false when it still did not at the deadline.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = kWaitUntilMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace varnel::test
