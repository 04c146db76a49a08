#include "channels/ChannelScraperService.h"

#include <mutex>
#include <optional>

#include "core/AppLog.h"
#include "channels/ChannelScraperTasks.h"
#include "core/BackgroundWorker.h"
#include "i18n/UserErrorText.h"

namespace varnel {

namespace {

TWorkerSlot g_task;
std::mutex g_lock;  // guards the runner and the result
TChannelScraperTaskRunner g_runner;
std::optional<TChannelScraperTaskResult> g_result;
// Each start numbers its task, so that an old task's late result never
// lands as the answer to a newer one.
uint64_t g_generation = 0;

TChannelScraperTaskResult NoBrowser(const TChannelScraperTaskRequest& request, const TWorkerToken&) {
  TChannelScraperTaskResult r;
  r.ErrorCode = TChannelScraperService::kLoaderMissing;
  r.Message = "The browser the scraper needs is not available on this system (" + request.TaskKind + ").";
  return r;
}

}  // namespace

bool TChannelScraperService::IsBusy() { return g_task.Running(); }

bool TChannelScraperService::StartTask(const TChannelScraperTaskRequest& request) {
  // Held across the start: the task publishes under the same lock, so it
  // cannot land before its generation is the current one.
  std::lock_guard<std::mutex> g(g_lock);
  const TChannelScraperTaskRunner runner =
      g_runner ? g_runner
               : (IsChannelAdapterTask(request.TaskKind) ? TChannelScraperTaskRunner(RunChannelAdapterTask)
                                                         : TChannelScraperTaskRunner(NoBrowser));
  const uint64_t generation = g_generation + 1;
  const bool started = g_task.Start([request, runner, generation](const TWorkerToken& token) {
    TChannelScraperTaskResult result;
    try {
      result = runner(request, token);
    } catch (const std::exception& e) {
      result = TChannelScraperTaskResult();
      result.ErrorCode = "task_failed";
      result.Message = LoggedUserErrorText("ChannelScraper: task " + request.TaskKind, e);
    }
    result.TaskKind = request.TaskKind;
    result.ChannelCode = request.ChannelCode;
    LogLine("ChannelScraper: task " + request.TaskKind + " channel=" + request.ChannelCode +
            (result.Success ? " ok" : " failed code=" + result.ErrorCode));
    std::lock_guard<std::mutex> publish(g_lock);
    if (generation == g_generation) g_result = std::move(result);
  });
  if (!started) {
    LogLine("ChannelScraper: skip " + request.TaskKind + ", a task is running");
    return false;
  }
  g_generation = generation;
  g_result.reset();  // an earlier task's result nobody took
  return true;
}

bool TChannelScraperService::StartListStores(const std::string& channelCode, const std::string& accountId,
                                             const std::string& password) {
  return StartTask({"list_stores", channelCode, accountId, password, "", "", 0, "", "", 0});
}

bool TChannelScraperService::StartCollectMenu(const std::string& channelCode, const std::string& accountId,
                                              const std::string& password, const std::string& targetStoreId,
                                              const std::string& targetOwnerId) {
  return StartTask({"collect_menu", channelCode, accountId, password, targetStoreId, targetOwnerId, 0, "", "", 0});
}

bool TChannelScraperService::TryTakeResult(TChannelScraperTaskResult& result) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_result) return false;
  result = std::move(*g_result);
  g_result.reset();
  return true;
}

void TChannelScraperService::SetTaskRunner(TChannelScraperTaskRunner runner) {
  std::lock_guard<std::mutex> g(g_lock);
  g_runner = std::move(runner);
}

void TChannelScraperService::StartTask(std::function<void(const TWorkerToken&)> body) { g_task.Start(std::move(body)); }

bool TChannelScraperService::IsRunning() { return g_task.Running(); }

void TChannelScraperService::Shutdown() {
  if (g_task.Stop(1500, 50) == TWorkerSlot::TStopResult::Abandoned)
    LogLine("ChannelScraper: shutdown wait timed out, abandoning scraper thread");
}

}  // namespace varnel
