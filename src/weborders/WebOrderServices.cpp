#include "weborders/WebOrderServices.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "hub/MultiPosSettingsService.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel {

namespace {
std::mutex g_consumerLock;
bool g_stopping = false;
int g_generation = 1;
bool g_busy = false;  // a synchronous operation holds the work slot
bool g_recovering = false;
uint64_t g_lastBackgroundRecovery = 0;  // tick ms; 0: none yet
TWorkerSlot g_tick, g_tokenRecovery;

void LogStale(const char* reason) {
  LogLine(std::string("WebOrderConsumerService: stale main-credential rejection discarded (") + reason + ")");
}
}  // namespace

TWebOrderCredentials TWebOrderCredentials::Capture() {
  TWebOrderCredentials c;
  c.BaseUrl = TServerSessionService::GetServerBaseUrl();
  c.AuthToken = TServerSessionService::GetAuthToken();
  c.StoreId = TServerSessionService::GetServerStoreId();
  c.MainToken = TWebOrderSettingsService::GetMainToken();
  return c;
}

bool TWebOrderConsumerService::IsConsumerEnabled() {
  try {
    return TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && TServerSessionService::IsSignedIn() &&
           TWebOrderSettingsService::HasValidMainToken();
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderConsumerService.IsConsumerEnabled: ") + e.what());
    return false;
  }
}

bool TWebOrderConsumerService::IsConsumerActive() {
  return IsConsumerEnabled() && TWebOrderSettingsService::IsWebOrderModeActive();
}

void TWebOrderConsumerService::HandleMainCredentialRejected(const std::string& mainToken, const std::string& storeId,
                                                            const std::string& authToken,
                                                            const std::string& baseUrl) {
  if (Stopping()) return;
  if (!TServerSessionService::IsSignedIn()) return LogStale("logged out");
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Main) return LogStale("role is not main");
  if (TServerSessionService::GetServerStoreId() != storeId) return LogStale("store changed");
  if (TServerSessionService::GetServerBaseUrl() != baseUrl) return LogStale("server url changed");
  if (TServerSessionService::GetAuthToken() != authToken) return LogStale("auth token changed");
  const std::string stored = TWebOrderSettingsService::GetMainToken();
  if (TrimText(mainToken).empty() || !SameTextAscii(TrimText(mainToken), stored)) return LogStale("token already rotated");
  if (!TWebOrderSettingsService::HasValidMainToken()) return;
  TWebOrderSettingsService::SetMainToken(std::string());
  LogLine("WebOrderConsumerService: server rejected main token (main_credential_invalid); cleared for re-recovery");
}

void TWebOrderConsumerService::HandleMainCredentialRejected(const TWebOrderCredentials& used) {
  HandleMainCredentialRejected(used.MainToken, used.StoreId, used.AuthToken, used.BaseUrl);
}

bool TWebOrderConsumerService::TryAcquireWorkSlot(int timeoutMs, std::string& errorCode) {
  errorCode.clear();
  const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(g_consumerLock);
      if (g_stopping) break;
      if (!g_busy && !g_tick.Running()) {
        g_busy = true;
        return true;
      }
    }
    if (GetTickCount64() >= deadline) {
      errorCode = "snapshot_publish_busy";
      return false;
    }
    // Serving the calls lets a running worker finish its UI-thread steps.
    UiDispatcher().ProcessPending();
    AppSleepMs(10);
  }
  errorCode = "shutting_down";
  return false;
}

void TWebOrderConsumerService::ReleaseWorkSlot() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_busy = false;
}
bool TWebOrderConsumerService::BeginRecovery(bool background) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  if (g_recovering) return false;
  if (background) {
    const uint64_t now = GetTickCount64();
    if (g_stopping || (g_lastBackgroundRecovery != 0 && now - g_lastBackgroundRecovery < 60000)) return false;
    g_lastBackgroundRecovery = now;
  }
  g_recovering = true;
  return true;
}

void TWebOrderConsumerService::EndRecovery() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_recovering = false;
}

void TWebOrderConsumerService::RequestPoll() {}
void TWebOrderConsumerService::RequestModeRefresh() {}
void TWebOrderConsumerService::RequestPublishIfDirty() {}

void TWebOrderConsumerService::StartTickWorker(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_consumerLock);
  if (g_stopping || g_busy) return;
  g_tick.Start(std::move(body));
}

bool TWebOrderConsumerService::StartTokenRecovery(std::function<void(const TWorkerToken&)> body) {
  return g_tokenRecovery.Start(std::move(body));
}

bool TWebOrderConsumerService::Stopping() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_stopping;
}

int TWebOrderConsumerService::WorkerGeneration() {
  std::lock_guard<std::mutex> g(g_consumerLock);
  return g_generation;
}

void TWebOrderConsumerService::Shutdown(const std::function<void()>& pumpSynchronised) {
  {
    std::lock_guard<std::mutex> g(g_consumerLock);
    g_stopping = true;
    g_generation = g_generation == INT_MAX ? 1 : g_generation + 1;
    g_busy = false;
  }
  // Without a time limit, as these threads may hold a web order half applied.
  g_tick.Stop(INT_MAX, 10, pumpSynchronised);
  g_tokenRecovery.Stop(INT_MAX, 10, pumpSynchronised);
}

void TWebOrderConsumerService::ResetForTests() {
  Shutdown();
  std::lock_guard<std::mutex> g(g_consumerLock);
  g_stopping = false;
  g_busy = false;
  g_recovering = false;
  g_lastBackgroundRecovery = 0;
}

}  // namespace varnel
