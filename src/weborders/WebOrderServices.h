#pragma once
// The web-order consumer: the gate every web-order operation asks first, the
// rule that drops a rejected main token, the work slot that keeps synchronous
// work and the tick worker apart, and the consumer's threads with their place
// in shutdown; beside it, the real-time channel's workers.
#include <functional>
#include <string>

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

// What a web-order call needs of the session, copied on the UI thread so a
// worker thread never reads settings.
struct TWebOrderCredentials {
  std::string BaseUrl;
  std::string AuthToken;
  std::string StoreId;  // the signed-in back-office store
  std::string MainToken;
  // UI thread.
  static TWebOrderCredentials Capture();
};

class TWebOrderConsumerService {
 public:
  // Main role, signed in and a valid main token. An exception inside is
  // logged and reads as false. Any thread (settings from the cache there).
  static bool IsConsumerEnabled();
  // Enabled, and the cached web-order mode is active: commands are polled.
  static bool IsConsumerActive();
  // A call made with these credentials was answered "main_credential_invalid":
  // clears the stored main token unless the rejection is stale (signed out,
  // no longer main, another store, server or session, or the token already
  // replaced). UI thread.
  static void HandleMainCredentialRejected(const std::string& mainToken, const std::string& storeId,
                                           const std::string& authToken, const std::string& baseUrl);
  static void HandleMainCredentialRejected(const TWebOrderCredentials& used);

  // The work slot: true once neither a tick worker nor another synchronous
  // operation holds it; waits up to timeoutMs on the process clock, serving
  // synchronised calls meanwhile so a running worker can finish. False with
  // "snapshot_publish_busy" after the wait, "shutting_down" once stopping.
  // UI thread; every true is paired with ReleaseWorkSlot.
  static bool TryAcquireWorkSlot(int timeoutMs, std::string& errorCode);
  static void ReleaseWorkSlot();

  // The tick worker (one at a time; it holds the work slot while it runs)
  // and the token recovery thread.
  static void StartTickWorker(std::function<void(const TWorkerToken&)> body);
  static void StartTokenRecovery(std::function<void(const TWorkerToken&)> body);
  // Stops both threads and waits for them without a time limit, serving
  // synchronised calls meanwhile.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  static bool Stopping();
  static int WorkerGeneration();
  // Tests: running again after a shutdown, the slot free.
  static void ResetForTests();

  // Stand-ins until the tick worker and the token recovery land: the
  // requests and the recovery start nothing.
  static void TryRecoverMainTokenAsync();
  static void RequestPoll();
  static void RequestModeRefresh();
  static void RequestPublishIfDirty();
};

}  // namespace varnel
