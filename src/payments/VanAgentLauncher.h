#pragma once
// Makes sure a provider's local agent answers on its TCP port, starting the
// agent program from the vendor module folder when it is not running. Every
// wait is bounded and can be shortened by the caller; the sleep between
// probes can be replaced (tests move a clock instead of waiting).
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

struct TVanAgentWait {
  int32_t ProbeConnectTimeoutMs = 2000;
  int32_t ProbeReadTimeoutMs = 2000;
  int32_t PollIntervalMs = 500;
  // How long a started (or already running) agent gets to open its port.
  int32_t StartTimeoutMs = 15000;
  // Empty: the calling thread sleeps.
  std::function<void(int32_t)> Sleep;
};

class TVanAgentLauncher {
 public:
  // Whether a process runs whose program file has the file name of exePath
  // (letter case ignored).
  static bool IsProcessRunning(const std::string& exePath);
  // Starts the program detached, in its own folder, without arguments.
  static bool StartAgent(const std::string& exePath, std::string& message);
  static bool IsAgentReachable(const std::string& host, uint16_t port, std::string& message,
                               const TVanAgentWait& wait = {});
  // Probes every PollIntervalMs until timeoutMs have been slept away.
  static bool WaitForAgent(const std::string& host, uint16_t port, int32_t timeoutMs, std::string& message,
                           const TVanAgentWait& wait = {});
  // On success an informational text, on failure the reason.
  static bool EnsureAgentRunning(const std::string& providerId, const std::string& host, uint16_t port,
                                 std::string& message, const TVanAgentWait& wait = {});
};

}  // namespace varnel
