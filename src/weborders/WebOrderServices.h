#pragma once
// The web-order consumer's threads and the real-time channel's workers. What
// exists now: their places in shutdown.
#include <functional>

namespace varnel {

class TWorkerToken;

// Marks the real-time client as exiting, stops its event-stream workers and
// waits up to 300 ms; workers still running are left to end by themselves.
void WebOrderRealtimeShutdown();
void WebOrderRealtimeStartWorker(std::function<void(const TWorkerToken&)> body);

// Stand-ins for what the main window's timer asks of the real-time channel
// until it lands: the tick starts nothing, no command wake-up is ever
// pending, and the pending-command poll interval is the runtime policy's
// default of 1 second.
void WebOrderRealtimeTick();
bool WebOrderRealtimeTakeWakeRequest();
int WebOrderRealtimePollIntervalSeconds();

class TWebOrderConsumerService {
 public:
  static void StartTickWorker(std::function<void(const TWorkerToken&)> body);
  static void StartTokenRecovery(std::function<void(const TWorkerToken&)> body);
  // Stops both threads and waits for them without a time limit, serving
  // synchronised calls meanwhile.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  static bool Stopping();
  static int WorkerGeneration();

  // Stand-ins until the consumer lands: never enabled (no main token is
  // kept yet), and the requests and the token recovery start nothing.
  static bool IsConsumerEnabled();
  static void TryRecoverMainTokenAsync();
  static void RequestPoll();
  static void RequestModeRefresh();
  static void RequestPublishIfDirty();
};

}  // namespace varnel
