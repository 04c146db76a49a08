#pragma once
// Log-package uploads: the newest log files packed as one zip, registered
// with the back office, put into its storage and confirmed, on a worker
// thread of their own; the start-up removal of folders left by earlier
// packages; and the service's place in shutdown.
//
// The back-office calls come through IDiagLogUploadApi, which the
// back-office client installs at start-up (this library sits below it).
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

struct TDiagLogRegisterAnswer {
  bool Success = false;
  int HttpStatus = 0;
  std::string UploadUrl;
  std::string UploadContentType;
  int64_t UploadContentLength = 0;
  std::string ErrorMessage;
  bool RateLimited = false;
};

struct TDiagLogPutAnswer {
  bool Success = false;
  int HttpStatus = 0;
  std::string ErrorMessage;
};

struct TDiagLogCompleteAnswer {
  bool Success = false;
  int HttpStatus = 0;
  std::string ErrorMessage;
  bool RateLimited = false;
  int RetryAfterSec = 0;
  std::string ErrorCode;
};

class IDiagLogUploadApi {
 public:
  virtual ~IDiagLogUploadApi() = default;
  virtual TDiagLogRegisterAnswer Register(const std::string& baseUrl, const std::string& token,
                                          const std::string& body) = 0;
  virtual TDiagLogPutAnswer PutFile(const std::string& uploadUrl, const std::string& contentType,
                                    int64_t contentLength, const std::string& filePath) = 0;
  virtual TDiagLogCompleteAnswer Complete(const std::string& baseUrl, const std::string& token,
                                          const std::string& incidentId) = 0;
};

// Not owned; nullptr leaves uploads failing with "server not reachable".
void SetDiagLogUploadApi(IDiagLogUploadApi* api);

class TDiagLogUploadService {
 public:
  // Result codes of the done callback.
  static constexpr int kNoLogFiles = 1;
  static constexpr int kAlreadyRunning = 2;
  static constexpr int kRegisterFailed = 3;
  static constexpr int kNoStoreName = 4;
  static constexpr int kServerUnreachable = 5;
  static constexpr int kRateLimited = 6;
  static constexpr int kStorageNotConfigured = 7;
  static constexpr int kStorageUploadFailed = 8;
  static constexpr int kCompleteFailed = 9;
  static constexpr int kPackFailed = 10;
  static constexpr int kStoredNotConfirmed = 11;
  // The pause between two manual uploads, counted from the start of the last one.
  static constexpr int kCooldownSeconds = 120;
  // At most this many bytes of log files go into one package (newest first).
  static constexpr int64_t kMaxPackageSourceBytes = 32 * 1024 * 1024;

  using TProgressCallback = std::function<void(int stage, int percent)>;
  using TDoneCallback =
      std::function<void(bool success, const std::string& reference, int code, const std::string& detail)>;

  // The diagnostics folder "as-diag" in the data folder.
  static std::string GetDiagnosticsDirectory();
  // Removes every "manual-log-*" folder in it; returns how many went.
  static int CleanupStaleFolders();
  // Clears the callbacks and signals a running upload.
  static void Shutdown();
  static void SetProgressCallback(std::function<void(int)> callback);
  static bool HasProgressCallback();

  static bool IsUploadRunning();
  // True with the whole seconds left (at least 1) while the next manual upload must wait.
  static bool GetCooldownRemaining(int& seconds);
  // UI thread. Already running: done(false, "", 2, "") at once. Otherwise
  // starts the worker with a new reference (the upload's incident id). Both
  // callbacks arrive on the UI thread; the running flag is cleared and the
  // callbacks detached before done runs.
  static void StartManualUpload(const std::string& storeName, const std::string& memo, TProgressCallback progress,
                                TDoneCallback done);
  // Detaches both callbacks; a running upload then finishes without reporting.
  static void ClearCallbacks();
  // Waits (bounded, serving the UI dispatcher) for a finished worker; tests.
  static bool WaitIdleForTests(int timeoutMs);
  // Forgets the pause and the running state; tests.
  static void ResetForTests();
};

}  // namespace varnel
