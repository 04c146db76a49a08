#pragma once
// The web-order consumer: the gate every web-order operation asks first, the
// rule that drops a rejected main token, the work slot that keeps synchronous
// work and the tick worker apart, and the consumer's threads with their place
// in shutdown; beside it, the real-time channel's workers.
#include <functional>
#include <string>

#include "weborders/WebOrderApiClient.h"

namespace varnel {

class TWorkerToken;

// The real-time channel (WebOrderRealtimeClient.cpp), on the UI thread.
// Once a second: starts, restarts or stops the event-stream worker.
void WebOrderRealtimeTick();
// Whether an event asked for a poll since the last call; clears the request.
bool WebOrderRealtimeTakeWakeRequest();
// The pending-poll interval: the slower "pushed" one while the stream is
// connected, the normal one otherwise.
int WebOrderRealtimePollIntervalSeconds();
// Stops the worker and waits up to 300 ms; workers still running are left to
// end by themselves. Later ticks do nothing.
void WebOrderRealtimeShutdown();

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
  static bool TickWorkerRunning();
  // False when one still runs.
  static bool StartTokenRecovery(std::function<void(const TWorkerToken&)> body);
  // Stops both threads and waits for them without a time limit, serving
  // synchronised calls meanwhile.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  static bool Stopping();
  static int WorkerGeneration();
  // Tests: running again after a shutdown, the slot free.
  static void ResetForTests();

  // The recovery mark that keeps the synchronous and the background
  // bootstrap apart. Background starts also need 60 s since the last one.
  // False while another recovery runs (or too soon, or stopping).
  static bool BeginRecovery(bool background);
  static void EndRecovery();

  // The store's mode and the main token (orders/WebOrderMode.cpp). UI
  // thread; failures come back as snake_case codes, never raised.
  static bool RefreshMode(std::string& errorCode);
  // The same in two steps, for a screen that never waits on it: the call
  // (any thread), then its answer stored on the UI thread.
  static TWebOrderApiResult FetchMode(const std::string& baseUrl, const std::string& authToken);
  static bool ApplyMode(const TWebOrderApiResult& result, std::string& errorCode);
  static bool TryBeginModeTransition(const std::string& targetMode, std::string& errorCode);
  static bool TryAckModeTransition(std::string& errorCode);
  static bool TryEnableWebOrder(std::string& errorCode);
  static bool TryDisableWebOrder(std::string& errorCode);
  // One bootstrap call; stores nothing. Any thread.
  static bool TryRecoverMainToken(const std::string& baseUrl, const std::string& authToken,
                                  const std::string& terminalId, std::string& errorCode, std::string& token);
  // A bootstrap on the UI thread that stores the new token.
  static bool TryRecoverMainTokenNow(std::string& errorCode);
  // Once a second while the consumer is disabled: a background bootstrap at
  // most once a minute while the token is missing.
  static void TryRecoverMainTokenAsync();

  // Background work, merged into one tick worker at a time: 1 poll the
  // pending commands, 2 publish the snapshot, 4 refresh the mode. Any thread;
  // flags wait while the consumer is disabled or a worker runs.
  static constexpr int kTickPoll = 1, kTickPublish = 2, kTickMode = 4;
  static void RequestTick(int flags);
  static void RequestPoll();
  static void RequestModeRefresh();
  static void RequestPublishIfDirty();
  // The tick worker's body, which orders installs (it reaches the command
  // loop and the snapshot). Without one, requests stay pending.
  using TTickBody = std::function<void(int generation, int flags, const TWorkerToken&)>;
  static void SetTickWorkerBody(TTickBody body);
  // The body's last step, on the UI thread: frees the slot and starts the
  // next worker when flags are pending or the snapshot is still dirty.
  static void TickWorkerDone();
  // A background publish failed (true) or succeeded: after a failure the
  // next publish waits 5 s, doubling up to the safety-publish interval;
  // polls go on meanwhile. UI thread.
  static void NotePublishOutcome(bool failed);
  static int PublishBackoffMs();
};

}  // namespace varnel
