#pragma once
// The server-set runtime policy: polling intervals and the real-time channel
// settings, fetched in the background and kept as one process-wide snapshot.
// Built-in defaults apply until the first good answer and for every missing
// key, and every server value is clamped to a fixed range, so a bad policy
// can never make the program poll faster or slower than those bounds.
//
// Tick, RefreshNow and Shutdown run on the UI thread; the getters may be
// called from any thread.
#include <cstdint>
#include <string>

namespace varnel {

struct TRuntimePolicyIntervals {
  int WebOrderPendingSec = 1;
  int WebOrderPendingPushedSec = 15;
  int WebOrderModeSec = 30;
  int WebOrderSafetyPublishSec = 60;
  int MultiPosCloudHeartbeatSec = 60;
  int UpdateCheckBaseSec = 21600;
  int RuntimePolicyRefreshSec = 300;
  bool RealtimeEnabled = false;
  std::string RealtimeSseHost;
  int RealtimeHeartbeatTimeoutSec = 90;
  int RealtimeTokenTtlSec = 7200;
};

namespace RuntimePolicy {

// The host of the real-time event-stream service when the policy names none.
extern const char* const kDefaultRealtimeSseHost;
// A bare host name: letters, digits, "-" and ".", at most 253 bytes.
bool IsHostName(const std::string& host);

// Once a second: starts a fetch when one is due.
void Tick();
// Makes a fetch due at once and ticks; nothing after shutdown.
void RefreshNow();
// No further fetches; waits up to 2000 ms for a running one, then leaves it.
void Shutdown();

int GetWebOrderPendingIntervalSec();
int GetWebOrderPendingPushedIntervalSec();
int GetWebOrderModeIntervalSec();
int GetWebOrderSafetyPublishIntervalSec();
int GetMultiPosHeartbeatIntervalSec();
int GetUpdateCheckBaseIntervalSec();
bool IsRealtimeEnabled();
std::string GetRealtimeHost();
int GetRealtimeHeartbeatTimeoutSec();
int GetRealtimeTokenTtlSec();

TRuntimePolicyIntervals Defaults();
// The record an answer body gives, built from the defaults. Raises for a
// body that is not a JSON object or lacks "data" or "intervals_sec".
TRuntimePolicyIntervals ParsePolicy(const std::string& body);

// Tests: the whole snapshot, the next fetch (tick ms; all bits set while a
// fetch runs), whether a fetch thread is there, and a fresh start.
TRuntimePolicyIntervals SnapshotForTests();
void SetSnapshotForTests(const TRuntimePolicyIntervals& snapshot);
uint64_t NextFetchTickForTests();
bool FetchThreadExistsForTests();
void ResetForTests();

}  // namespace RuntimePolicy

}  // namespace varnel
