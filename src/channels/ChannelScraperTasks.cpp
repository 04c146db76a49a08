#include "channels/ChannelScraperTasks.h"

#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "channels/DeliveryMenuNormalizer.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/ChildProcess.h"
#include "core/JsonInput.h"
#include "core/PathUtils.h"

namespace varnel {

namespace {

constexpr const char* kAdapterFileName = "varnel-channel-adapter";
constexpr const char* kProtocolError = "adapter_protocol_error";
constexpr int kAuthenticateTimeoutMs = 3 * 60 * 1000;
constexpr int kCollectTimeoutMs = 15 * 60 * 1000;
// A sales and a reviews payload, each within the payload limit, plus lines.
constexpr size_t kMaxAdapterOutput = 2 * kMaxDeliveryPayloadBytes + 1024 * 1024;

std::mutex g_pathLock;
std::string g_adapterPath;

TChannelScraperTaskResult Failed(const char* code, const std::string& message) {
  TChannelScraperTaskResult r;
  r.ErrorCode = code;
  r.Message = message;
  return r;
}

std::string PayloadText(const nlohmann::json& result, const char* name) {
  auto it = result.find(name);
  if (it == result.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string TextMember(const nlohmann::json& result, const char* name) {
  auto it = result.find(name);
  return it != result.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

bool TChannelScraperService::StartAuthenticate(const std::string& channelCode, const std::string& accountId,
                                               const std::string& password) {
  TChannelScraperTaskRequest request;
  request.TaskKind = kAuthenticateTask;
  request.ChannelCode = channelCode;
  request.AccountId = accountId;
  request.Password = password;
  return StartTask(request);
}

bool TChannelScraperService::StartCollect(const std::string& channelCode, const std::string& accountId,
                                          const std::string& password, int lookbackDays,
                                          const std::string& startDate, const std::string& endDate,
                                          int reviewLookbackDays) {
  TChannelScraperTaskRequest request;
  request.TaskKind = kCollectTask;
  request.ChannelCode = channelCode;
  request.AccountId = accountId;
  request.Password = password;
  request.LookbackDays = lookbackDays;
  request.StartDate = startDate;
  request.EndDate = endDate;
  request.ReviewLookbackDays = reviewLookbackDays;
  return StartTask(request);
}

void TChannelScraperService::SetAdapterPath(const std::string& path) {
  std::lock_guard<std::mutex> g(g_pathLock);
  g_adapterPath = path;
}

std::string TChannelScraperService::AdapterPath() {
  std::lock_guard<std::mutex> g(g_pathLock);
  return g_adapterPath.empty() ? GetExeDirectory() + kAdapterFileName : g_adapterPath;
}

bool IsChannelAdapterTask(const std::string& taskKind) {
  return taskKind == TChannelScraperService::kAuthenticateTask || taskKind == TChannelScraperService::kCollectTask;
}

TChannelScraperTaskResult ParseChannelAdapterOutput(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  nlohmann::json last;
  while (std::getline(lines, line)) {
    nlohmann::json j;
    std::string error;
    if (!TryParseJsonInput(line, j, error, {kMaxAdapterOutput, 64})) continue;
    if (j.is_object() && TextMember(j, "type") == "result") last = std::move(j);
  }
  if (last.is_null()) return Failed(kProtocolError, "The channel adapter gave no result.");
  TChannelScraperTaskResult r;
  auto success = last.find("success");
  r.Success = success != last.end() && success->is_boolean() && success->get<bool>();
  r.ErrorCode = TextMember(last, "error_code");
  r.Message = TextMember(last, "message");
  r.PayloadJson = PayloadText(last, "collection");
  r.ReviewsPayloadJson = PayloadText(last, "reviews");
  if (!r.Success && r.ErrorCode.empty()) r.ErrorCode = "task_failed";
  return r;
}

TChannelScraperTaskResult RunChannelAdapterTask(const TChannelScraperTaskRequest& request,
                                                const TWorkerToken& token) {
  const std::string program = TChannelScraperService::AdapterPath();
  if (::access(program.c_str(), X_OK) != 0)
    return Failed(TChannelScraperService::kAdapterNotInstalled, "No channel adapter is installed.");
  nlohmann::json line = {{"type", "request"},
                         {"task", request.TaskKind},
                         {"channel_code", request.ChannelCode},
                         {"account_id", request.AccountId},
                         {"password", request.Password},
                         {"lookback_days", request.LookbackDays},
                         {"start_date", request.StartDate},
                         {"end_date", request.EndDate},
                         {"review_lookback_days", request.ReviewLookbackDays}};
  TChildProcessOptions options;
  options.StdIn = line.dump() + "\n";
  options.MaxStdOutBytes = kMaxAdapterOutput;
  options.Cancelled = [&token] { return token.Terminated(); };
  const int timeout = request.TaskKind == TChannelScraperService::kCollectTask ? kCollectTimeoutMs
                                                                                : kAuthenticateTimeoutMs;
  const TChildProcessResult run = RunChildProcess({program}, timeout, options);
  if (!run.Started) return Failed("adapter_start_failed", "The channel adapter could not be started: " + run.Error);
  if (run.Cancelled) return Failed("task_cancelled", "The channel task was stopped.");
  if (run.TimedOut) return Failed("adapter_timeout", "The channel adapter did not finish in time.");
  if (run.OutputTooLarge) return Failed(kProtocolError, "The channel adapter's answer is too large.");
  TChannelScraperTaskResult r = ParseChannelAdapterOutput(run.StdOut);
  if (r.ErrorCode == kProtocolError)
    LogLine("ChannelScraper: adapter exit=" + std::to_string(run.ExitCode) + " gave no result line");
  return r;
}

}  // namespace varnel
