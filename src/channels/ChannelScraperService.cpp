#include "channels/ChannelScraperService.h"

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
TWorkerSlot g_task;
}  // namespace

void TChannelScraperService::StartTask(std::function<void(const TWorkerToken&)> body) { g_task.Start(std::move(body)); }

bool TChannelScraperService::IsRunning() { return g_task.Running(); }

void TChannelScraperService::Shutdown() {
  if (g_task.Stop(1500, 50) == TWorkerSlot::TStopResult::Abandoned)
    LogLine("ChannelScraper: shutdown wait timed out, abandoning scraper thread");
}

}  // namespace varnel
