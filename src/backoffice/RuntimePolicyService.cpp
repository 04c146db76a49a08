/*
 * Fetches the polling intervals and real-time settings on a worker and keeps them in one snapshot
 * that the getters copy out under a lock. Tick compares the clock with the planned time and calls
 * StartFetch, which reads the session values, starts the worker and clears the plan. ExecuteFetch
 * hands the answer to ApplyResult through the UI dispatcher; that step replaces the snapshot, or
 * keeps the old one on failure, and plans the next fetch. The thread and fetch slots belong to the
 * UI thread, while the planned time and the shut-down flag are atomic.
 */
#include "backoffice/RuntimePolicyService.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/BackgroundWorker.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace RuntimePolicy {

const char* const kDefaultRealtimeSseHost = "realtime.varnel.ai";

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

namespace {

// The largest tick value, which the clock does not reach in practice, so the comparison in Tick
// stays false while it stands.
constexpr uint64_t kNoFetchPlanned = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kRetryMs = 60000;

// What one fetch got; shared with its thread.
struct TFetch {
  std::string Url;
  std::string Token;
  int Status = 0;
  std::string Body;
  std::string Error;
};

struct TModule {
  std::mutex Lock;  // the snapshot and the first initialisation
  TRuntimePolicyIntervals Snapshot = Defaults();
  bool Initialized = false;
  // Atomic because the first getter call, on whatever thread it comes, may write it through
  // EnsureInitialized while the UI thread reads it.
  std::atomic<uint64_t> NextFetchMs{kNoFetchPlanned};
  std::atomic<bool> ShutDown{false};
  // UI thread only.
  std::unique_ptr<TBackgroundWorker> Thread;
  std::shared_ptr<TFetch> Fetch;
};

// A policy is a few hundred bytes; a larger answer is not one.
constexpr size_t kMaxPolicyBytes = 256 * 1024;

// A function-local static is built on the first call, and the language guarantees that concurrent
// first calls build it once.
TModule& Module() {
  static TModule module;
  return module;
}

// Whoever comes first, a getter or Tick, plans the first fetch 8 seconds ahead. The lock is
// released on return and GetSnapshot then takes it anew, because a std::mutex must not be locked
// twice by one thread.
void EnsureInitialized() {
  TModule& m = Module();
  std::lock_guard<std::mutex> g(m.Lock);
  if (m.Initialized) return;
  m.Snapshot = Defaults();
  m.NextFetchMs = GetTickCount64() + 8000;
  m.Initialized = true;
}

TRuntimePolicyIntervals GetSnapshot() {
  EnsureInitialized();
  TModule& m = Module();
  std::lock_guard<std::mutex> g(m.Lock);
  return m.Snapshot;
}

// The value as a whole number clamped into [lo, hi]; the default when it is
// not a number or a text of digits.
int ReadClamped(const nlohmann::json& obj, const char* key, int fallback, int lo, int hi) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  int64_t v = 0;
  if (it->is_number_integer()) {
    // An unsigned value above INT64_MAX would turn negative in the conversion and end at the lower
    // bound; held at INT64_MAX it ends at the upper one.
    v = it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                                          : it->get<int64_t>();
  } else if (it->is_number_float()) {
    const double d = it->get<double>();
    // Only NaN differs from itself. It has no place in a range, so the default is used.
    if (!(d == d)) return fallback;
    // Converting a double outside the int64 range is undefined behaviour, so values near the
    // limits are replaced first. Fractions are cut: 29.9 gives 29.
    v = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
  } else if (it->is_string()) {
    auto parsed = TryStrToInt64(TrimText(it->get<std::string>()));
    if (!parsed) return fallback;
    v = *parsed;
  } else {
    return fallback;
  }
  // With the range 5 to 29 and the default 15, a value of 45 gives 29, 0 gives 5, the text "20"
  // gives 20 and null gives 15.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

void ApplyResult(const TFetch& fetch) {
  TModule& m = Module();
  // An answer that arrives after Shutdown changes neither the snapshot nor the plan.
  if (m.ShutDown) return;
  if (fetch.Status != 200) {
    LogLine(FormatSafe("RuntimePolicy: fetch failed http=%d err=%s", {fetch.Status, fetch.Error}));
    m.NextFetchMs = GetTickCount64() + kRetryMs;
    return;
  }
  try {
    // Parsing into a local first means that a body that raises leaves the old snapshot in force,
    // and that getters do not wait on the lock during the parse.
    const TRuntimePolicyIntervals next = ParsePolicy(fetch.Body);
    {
      std::lock_guard<std::mutex> g(m.Lock);
      m.Snapshot = next;
    }
    m.NextFetchMs = GetTickCount64() + static_cast<uint64_t>(next.RuntimePolicyRefreshSec) * 1000;
    LogLine(FormatSafe("RuntimePolicy: applied pending=%d pushed=%d mode=%d multiPos=%d realtime=%s refresh=%ds",
                       {next.WebOrderPendingSec, next.WebOrderPendingPushedSec, next.WebOrderModeSec,
                        next.MultiPosCloudHeartbeatSec, next.RealtimeEnabled ? "True" : "False",
                        next.RuntimePolicyRefreshSec}));
  } catch (const std::exception& e) {
    LogLine(std::string("RuntimePolicy: parse failed: ") + e.what());
    m.NextFetchMs = GetTickCount64() + kRetryMs;
  }
}

// Runs on the worker. Its own shared reference keeps the record alive even if the module drops the
// slot.
void ExecuteFetch(const std::shared_ptr<TFetch>& fetch, const TWorkerToken& token) {
  TServerHttpClient client;
  try {
    client.SetRequestHeader("Authorization", fetch->Token);
    client.SetRequestHeader("Accept", "application/json");
    client.ConnectTimeoutMs = 5000;
    client.IoTimeoutMs = 8000;
    client.MaxResponseBytes = kMaxPolicyBytes;
    client.Send("GET", fetch->Url, "", {200, 401, 403, 419, 429, 500, 502, 503, 504});
    fetch->Status = client.ResponseCode();
    fetch->Body = client.ResponseBody();
  } catch (const std::exception& e) {
    fetch->Error = e.what();
    fetch->Status = client.ResponseCode();
  }
  if (token.Terminated()) return;
  // The worker waits here until the UI thread has run the step, which is why capturing the local
  // reference is valid.
  UiDispatcher().SendSync([&] { ApplyResult(*fetch); });
}

void ReapFetchThread() {
  TModule& m = Module();
  // Only a finished thread is destroyed here. One still running may be waiting in SendSync for
  // this same UI thread, and joining it would block both.
  if (m.Thread && m.Thread->Finished()) {
    m.Thread.reset();
    m.Fetch.reset();
  }
}

void StartFetch() {
  TModule& m = Module();
  ReapFetchThread();
  if (m.Thread || m.ShutDown) return;
  if (!TServerSessionService::IsSignedIn()) {
    // Without a new time the old one would stay in the past, and each Tick would come back here
    // instead of once a minute.
    m.NextFetchMs = GetTickCount64() + kRetryMs;
    return;
  }
  std::string base = NormalizeBaseUrl(TServerSessionService::GetServerBaseUrl());
  const std::string token = TrimText(TServerSessionService::GetAuthToken());
  if (base.empty() || token.empty()) {
    m.NextFetchMs = GetTickCount64() + kRetryMs;
    return;
  }
  auto fetch = std::make_shared<TFetch>();
  fetch->Url = base + "/api/pos/runtime-policy";
  fetch->Token = token;
  try {
    m.Thread = std::make_unique<TBackgroundWorker>([fetch](const TWorkerToken& t) { ExecuteFetch(fetch, t); });
  } catch (...) {
    m.Thread.reset();
    m.NextFetchMs = GetTickCount64() + kRetryMs;
    throw;
  }
  m.Fetch = fetch;
  // Clearing the plan after the thread has started cannot erase the plan ApplyResult makes,
  // because that step needs the UI thread, which is busy here until this function returns.
  m.NextFetchMs = kNoFetchPlanned;  // only the apply step plans the next one
}

}  // namespace

TRuntimePolicyIntervals Defaults() {
  TRuntimePolicyIntervals d;
  d.RealtimeSseHost = kDefaultRealtimeSseHost;
  return d;
}

TRuntimePolicyIntervals ParsePolicy(const std::string& body) {
  const nlohmann::json root = ParseJsonInput(body, {kMaxPolicyBytes, 64});
  if (!root.is_object()) throw std::runtime_error("runtime_policy_not_object");
  auto data = root.find("data");
  if (data == root.end() || !data->is_object()) throw std::runtime_error("runtime_policy_data_missing");
  auto intervals = data->find("intervals_sec");
  if (intervals == data->end() || !intervals->is_object())
    throw std::runtime_error("runtime_policy_intervals_missing");
  // Starts from the defaults and not from the snapshot in force, so a key the server stops sending
  // falls back to its built-in value.
  TRuntimePolicyIntervals r = Defaults();
  const nlohmann::json& iv = *intervals;
  r.WebOrderPendingSec = ReadClamped(iv, "web_order_pending", r.WebOrderPendingSec, 1, 30);
  r.WebOrderPendingPushedSec = ReadClamped(iv, "web_order_pending_pushed", r.WebOrderPendingPushedSec, 5, 29);
  r.WebOrderModeSec = ReadClamped(iv, "web_order_mode", r.WebOrderModeSec, 10, 300);
  r.WebOrderSafetyPublishSec = ReadClamped(iv, "web_order_safety_publish", r.WebOrderSafetyPublishSec, 30, 600);
  r.MultiPosCloudHeartbeatSec = ReadClamped(iv, "multi_pos_cloud_heartbeat", r.MultiPosCloudHeartbeatSec, 30, 600);
  r.UpdateCheckBaseSec = ReadClamped(iv, "update_check_base", r.UpdateCheckBaseSec, 600, 86400);
  r.RuntimePolicyRefreshSec = ReadClamped(iv, "runtime_policy_refresh", r.RuntimePolicyRefreshSec, 60, 3600);
  auto realtime = data->find("realtime");
  if (realtime != data->end() && realtime->is_object()) {
    const nlohmann::json& rt = *realtime;
    auto enabled = rt.find("enabled");
    // Real time is on only for a JSON true; a missing key, the number 1 or the text "true" leaves
    // it off.
    r.RealtimeEnabled = enabled != rt.end() && enabled->is_boolean() && enabled->get<bool>();
    auto host = rt.find("sse_host");
    if (host != rt.end() && host->is_string()) {
      const std::string h = TrimText(host->get<std::string>());
      // A host that fails the check is dropped alone; the default host stays and the rest of the
      // policy still applies.
      if (IsHostName(h)) r.RealtimeSseHost = h;
    }
    r.RealtimeHeartbeatTimeoutSec =
        ReadClamped(rt, "heartbeat_timeout_sec", r.RealtimeHeartbeatTimeoutSec, 70, 180);
    r.RealtimeTokenTtlSec = ReadClamped(rt, "token_ttl_sec", r.RealtimeTokenTtlSec, 300, 86400);
  }
  return r;
}

void Tick() {
  TModule& m = Module();
  if (m.ShutDown) return;
  EnsureInitialized();
  try {
    ReapFetchThread();
    if (GetTickCount64() >= m.NextFetchMs.load()) StartFetch();
  } catch (const std::exception& e) {
    LogLine(std::string("RuntimePolicy.Tick: ") + e.what());
  }
}

// During a running fetch the time set here starts nothing new, and the apply step of that fetch
// overwrites it.
void RefreshNow() {
  TModule& m = Module();
  if (m.ShutDown) return;
  EnsureInitialized();
  // A running fetch is not doubled: StartFetch returns while its thread exists.
  m.NextFetchMs = GetTickCount64();
  Tick();
}

void Shutdown() {
  TModule& m = Module();
  // Set before the wait, so that an answer arriving meanwhile or later is ignored by ApplyResult.
  m.ShutDown = true;
  if (!m.Thread) return;
  // Real time: a frozen test clock must not hold up a shutdown.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (!m.Thread->Finished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (m.Thread->Finished()) {
    m.Thread.reset();
    m.Fetch.reset();
  } else {
    // Left running and referenced: its late answer finds the shut-down flag.
    m.Thread->Terminate();
  }
}

// Each getter takes its own copy of the snapshot, so two calls in a row can return values of
// different policies if one was applied in between.
int GetWebOrderPendingIntervalSec() { return GetSnapshot().WebOrderPendingSec; }
int GetWebOrderPendingPushedIntervalSec() { return GetSnapshot().WebOrderPendingPushedSec; }
int GetWebOrderModeIntervalSec() { return GetSnapshot().WebOrderModeSec; }
int GetWebOrderSafetyPublishIntervalSec() { return GetSnapshot().WebOrderSafetyPublishSec; }
int GetMultiPosHeartbeatIntervalSec() { return GetSnapshot().MultiPosCloudHeartbeatSec; }
int GetUpdateCheckBaseIntervalSec() { return GetSnapshot().UpdateCheckBaseSec; }
bool IsRealtimeEnabled() { return GetSnapshot().RealtimeEnabled; }
std::string GetRealtimeHost() { return GetSnapshot().RealtimeSseHost; }
int GetRealtimeHeartbeatTimeoutSec() { return GetSnapshot().RealtimeHeartbeatTimeoutSec; }
int GetRealtimeTokenTtlSec() { return GetSnapshot().RealtimeTokenTtlSec; }

TRuntimePolicyIntervals SnapshotForTests() { return GetSnapshot(); }
uint64_t NextFetchTickForTests() { return Module().NextFetchMs.load(); }
bool FetchThreadExistsForTests() { return Module().Thread != nullptr; }

void SetSnapshotForTests(const TRuntimePolicyIntervals& snapshot) {
  // Must come first: otherwise the next getter would do the first initialisation and put the
  // defaults over this snapshot.
  EnsureInitialized();
  TModule& m = Module();
  std::lock_guard<std::mutex> g(m.Lock);
  m.Snapshot = snapshot;
}

void ResetForTests() {
  TModule& m = Module();
  // A fetch may wait for its apply step: serve it, then let the thread go.
  if (m.Thread) {
    m.Thread->Terminate();
    while (!m.Thread->Finished()) {
      UiDispatcher().ProcessPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  m.Thread.reset();
  m.Fetch.reset();
  std::lock_guard<std::mutex> g(m.Lock);
  m.Snapshot = Defaults();
  // The next Tick or getter initialises again and replaces the empty plan below with a first fetch
  // 8 seconds ahead.
  m.Initialized = false;
  m.NextFetchMs = kNoFetchPlanned;
  m.ShutDown = false;
}

}  // namespace RuntimePolicy

}  // namespace varnel
