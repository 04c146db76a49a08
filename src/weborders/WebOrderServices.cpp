#include "weborders/WebOrderServices.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
std::mutex g_realtimeLock;
bool g_realtimeExiting = false;
std::vector<std::unique_ptr<TBackgroundWorker>> g_realtimeWorkers;

std::mutex g_consumerLock;
bool g_stopping = false;
int g_generation = 0;
TWorkerSlot g_tick, g_tokenRecovery;
}  // namespace

void WebOrderRealtimeStartWorker(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_realtimeLock);
  if (!g_realtimeExiting) g_realtimeWorkers.push_back(std::make_unique<TBackgroundWorker>(std::move(body)));
}

void WebOrderRealtimeShutdown() {
  std::vector<std::unique_ptr<TBackgroundWorker>> workers;
  {
    std::lock_guard<std::mutex> g(g_realtimeLock);
    g_realtimeExiting = true;
    workers.swap(g_realtimeWorkers);
  }
  if (workers.empty()) return;
  for (auto& w : workers) w->Terminate();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  auto reap = [&] {
    workers.erase(std::remove_if(workers.begin(), workers.end(), [](const auto& w) { return w->Finished(); }),
                  workers.end());
  };
  for (reap(); !workers.empty() && std::chrono::steady_clock::now() < deadline; reap())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!workers.empty()) {
    LogLine("WebOrderRealtime: " + std::to_string(workers.size()) + " worker(s) left to process exit");
    for (auto& w : workers) w->Abandon();
  }
}

void WebOrderRealtimeTick() {}
bool WebOrderRealtimeTakeWakeRequest() { return false; }
int WebOrderRealtimePollIntervalSeconds() { return 1; }

bool TWebOrderConsumerService::IsConsumerEnabled() { return false; }
void TWebOrderConsumerService::TryRecoverMainTokenAsync() {}
void TWebOrderConsumerService::RequestPoll() {}
void TWebOrderConsumerService::RequestModeRefresh() {}
void TWebOrderConsumerService::RequestPublishIfDirty() {}

void TWebOrderConsumerService::StartTickWorker(std::function<void(const TWorkerToken&)> body) {
  g_tick.Start(std::move(body));
}

void TWebOrderConsumerService::StartTokenRecovery(std::function<void(const TWorkerToken&)> body) {
  g_tokenRecovery.Start(std::move(body));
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
  }
  // Without a time limit, as these threads may hold a web order half applied.
  g_tick.Stop(INT_MAX, 10, pumpSynchronised);
  g_tokenRecovery.Stop(INT_MAX, 10, pumpSynchronised);
}

}  // namespace varnel
