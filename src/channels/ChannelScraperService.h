#pragma once
// The scraper's task thread: one task at a time in the whole program, its
// result handed over once to whoever polls for it. The browser that does
// the work does not run in this program: the account tasks (sign-in and
// collection) go to the channel adapter program (ChannelScraperTasks.h),
// "adapter_not_installed" without one; the menu tasks end with
// "webview2_loader_missing". Tests install a runner or a scripted adapter.
#include <functional>
#include <string>

namespace varnel {

class TWorkerToken;

struct TChannelScraperTaskRequest {
  std::string TaskKind;  // "list_stores", "collect_menu", ...
  std::string ChannelCode;
  std::string AccountId;
  std::string Password;  // never logged
  std::string TargetStoreId;
  std::string TargetOwnerId;
  // Collection windows ("collect"): days and dates "yyyy-mm-dd".
  int LookbackDays = 0;
  std::string StartDate;
  std::string EndDate;
  int ReviewLookbackDays = 0;
};

struct TChannelScraperTaskResult {
  std::string TaskKind;
  std::string ChannelCode;
  bool Success = false;
  std::string ErrorCode;  // "webview2_loader_missing", "webview2_init_failed", ...
  std::string Message;
  std::string PayloadJson;         // a collection's sales payload
  std::string ReviewsPayloadJson;  // a collection's reviews, empty when none came
};

// Runs one task on the task thread and answers its result.
using TChannelScraperTaskRunner =
    std::function<TChannelScraperTaskResult(const TChannelScraperTaskRequest&, const TWorkerToken&)>;

class TChannelScraperService {
 public:
  static constexpr const char* kLoaderMissing = "webview2_loader_missing";
  static constexpr const char* kAdapterNotInstalled = "adapter_not_installed";
  static constexpr const char* kAuthenticateTask = "authenticate";
  static constexpr const char* kCollectTask = "collect";

  // A task is running (its result may not be taken yet).
  static bool IsBusy();
  static bool StartListStores(const std::string& channelCode, const std::string& accountId,
                              const std::string& password);
  static bool StartCollectMenu(const std::string& channelCode, const std::string& accountId,
                               const std::string& password, const std::string& targetStoreId,
                               const std::string& targetOwnerId);
  // Account tasks run by the channel adapter program (ChannelScraperTasks.cpp).
  static bool StartAuthenticate(const std::string& channelCode, const std::string& accountId,
                                const std::string& password);
  static bool StartCollect(const std::string& channelCode, const std::string& accountId, const std::string& password,
                           int lookbackDays, const std::string& startDate, const std::string& endDate,
                           int reviewLookbackDays);
  // The adapter program; empty restores the one beside this program's executable.
  static void SetAdapterPath(const std::string& path);
  static std::string AdapterPath();
  // Any task; false while another one runs. A result not yet taken is dropped.
  static bool StartTask(const TChannelScraperTaskRequest& request);
  // The finished task's result, once; false while none is ready.
  static bool TryTakeResult(TChannelScraperTaskResult& result);
  // nullptr restores the built-in runner.
  static void SetTaskRunner(TChannelScraperTaskRunner runner);

  // Takes the task thread out, asks it to end and waits up to 1500 ms.
  static void Shutdown();
  static bool IsRunning();
  // Starts a bare task thread (tests of the shutdown).
  static void StartTask(std::function<void(const TWorkerToken&)> body);
};

}  // namespace varnel
