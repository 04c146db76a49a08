#include "channels/ChannelScraperService.h"

#include <memory>
#include <mutex>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_task;
bool g_running = false;
}  // namespace

void TChannelScraperService::StartTask(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_task) return;
  g_task = std::make_unique<TBackgroundWorker>(std::move(body));
  g_running = true;
}

bool TChannelScraperService::IsRunning() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_running;
}

void TChannelScraperService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> task;
  {
    std::lock_guard<std::mutex> g(g_lock);
    task = std::move(g_task);
  }
  if (task && !StopWorkerBounded(task, 1500, 50))
    LogLine("ChannelScraper: shutdown wait timed out, abandoning scraper thread");
  std::lock_guard<std::mutex> g(g_lock);
  g_running = false;
}

}  // namespace varnel
