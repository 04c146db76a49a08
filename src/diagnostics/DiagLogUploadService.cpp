/*
 * Packs the newest log files into a zip on a worker thread, registers it with the back office,
 * puts it into storage and confirms it. StartManualUpload reads the settings on the UI thread into
 * a TUploadJob, and the worker passes that copy through RunUpload, deletes the package folder and
 * hands the outcome to ReportDone. Progress and result travel back as calls posted to the UI
 * dispatcher, so the running flag stays set until the UI thread serves the queue. Both threads
 * share the g_ variables under g_lock, and callbacks are called after that lock is released.
 */
#include "diagnostics/DiagLogUploadService.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace fs = std::filesystem;

namespace varnel {

namespace {

// Guards the variables below. It is not recursive, so a callback that calls back into the service
// must not be run while it is held.
std::mutex g_lock;
// Set by SetProgressCallback and kept from one upload to the next, unlike g_manualProgress, which
// belongs to a single upload.
std::function<void(int)> g_progress;
// Polled between the steps of RunUpload; it does not interrupt a back-office call already in
// progress. The next StartManualUpload clears it.
bool g_cancelRequested = false;
IDiagLogUploadApi* g_api = nullptr;
bool g_running = false;
bool g_hasLastStart = false;
// Has a meaning while g_hasLastStart is true. The steady clock keeps the pause right when the
// system time is changed.
std::chrono::steady_clock::time_point g_lastStart;
TDiagLogUploadService::TProgressCallback g_manualProgress;
TDiagLogUploadService::TDoneCallback g_manualDone;
// Moved out under g_lock and destroyed after the lock is released.
std::unique_ptr<TBackgroundWorker> g_worker;

// What the worker needs, read on the UI thread (a worker never reads settings).
struct TUploadJob {
  std::string StoreName;
  std::string Memo;
  std::string Reference;
  std::string BaseUrl;
  std::string Token;
  std::string ServerStoreId;
  std::string TerminalId;
  std::string AppVersion;
  std::string LogFolder;
  std::string PackageFolder;
};

// The defaults, no success and code 0, are also what a cancelled upload returns.
struct TUploadResult {
  bool Success = false;
  int Code = 0;
  std::string Detail;
};

bool Cancelled() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_cancelRequested;
}

// The callbacks are looked up when the posted call runs, not when it is posted, so ClearCallbacks
// also silences progress still waiting in the queue. They are copied so that the lock is free
// while they run.
void ReportProgress(int stage, int percent) {
  UiDispatcher().Post([stage, percent] {
    TDiagLogUploadService::TProgressCallback progress;
    std::function<void(int)> legacy;
    {
      std::lock_guard<std::mutex> g(g_lock);
      progress = g_manualProgress;
      legacy = g_progress;
    }
    if (progress) progress(stage, percent);
    if (legacy) legacy(percent);
  });
}

// Clears the running flag even when no done callback is left. It does so before calling done, so
// done may start the next upload itself.
void ReportDone(const std::string& reference, const TUploadResult& result) {
  UiDispatcher().Post([reference, result] {
    TDiagLogUploadService::TDoneCallback done;
    {
      std::lock_guard<std::mutex> g(g_lock);
      done = std::move(g_manualDone);
      g_manualDone = nullptr;
      g_manualProgress = nullptr;
      g_running = false;
    }
    if (done) done(result.Success, reference, result.Code, result.Detail);
  });
}

// Size is the length seen during the scan. WriteZip works from it, so lines appended to a live log
// afterwards do not move the packed range.
struct TLogFile {
  fs::path Path;
  int64_t Size = 0;
  fs::file_time_type Written;
};

// The log files of the folder, newest first, within the package's byte budget.
std::vector<TLogFile> FindLogFiles(const std::string& folder) {
  std::vector<TLogFile> files;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return files;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code fe;
    // A linked file could bring content from outside the log folder into the package.
    if (e.is_symlink(fe) || !e.is_regular_file(fe)) continue;
    if (LowerAscii(e.path().extension().string()) != ".log") continue;
    TLogFile f;
    f.Path = e.path();
    f.Size = static_cast<int64_t>(e.file_size(fe));
    f.Written = e.last_write_time(fe);
    // A failed file_size yields -1, which the size test rejects even though last_write_time has
    // since overwritten the error code.
    if (!fe && f.Size > 0) files.push_back(f);
  }
  std::sort(files.begin(), files.end(), [](const TLogFile& a, const TLogFile& b) { return a.Written > b.Written; });
  std::vector<TLogFile> kept;
  int64_t total = 0;
  for (const TLogFile& f : files) {
    // A file counts for at most the whole budget of 32 MiB, and the newest is kept whatever its
    // size. With files of 20, 10, 5 and 1 MiB the first two are kept (30); the third would make 35
    // and ends the search, so the 1 MiB file is not tried. After a newest file of 50 MiB nothing
    // else fits.
    const int64_t size = std::min(f.Size, TDiagLogUploadService::kMaxPackageSourceBytes);
    if (!kept.empty() && total + size > TDiagLogUploadService::kMaxPackageSourceBytes) break;
    kept.push_back(f);
    total += size;
  }
  return kept;
}

// Packs the files; the tail of a file longer than the budget (the newest lines).
bool WriteZip(const std::string& zipPath, const std::vector<TLogFile>& files, std::string& error) {
  int code = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    error = "zip_open failed (" + std::to_string(code) + ")";
    return false;
  }
  for (const TLogFile& f : files) {
    const int64_t length = std::min(f.Size, TDiagLogUploadService::kMaxPackageSourceBytes);
    // Starts where the last "length" bytes begin: a 50 MiB file is read from offset 18 MiB for 32
    // MiB, a smaller one from 0. libzip reads the data in zip_close, so the log files must still
    // be there then.
    zip_source_t* src = zip_source_file(za, f.Path.string().c_str(), static_cast<zip_uint64_t>(f.Size - length),
                                        static_cast<zip_int64_t>(length));
    if (!src) {
      error = zip_strerror(za);
      zip_discard(za);
      return false;
    }
    if (zip_file_add(za, f.Path.filename().string().c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      error = zip_strerror(za);
      // The archive takes over the source when the add succeeds; after a failed add it still has
      // to be freed here.
      zip_source_free(src);
      zip_discard(za);
      return false;
    }
  }
  if (zip_close(za) != 0) {
    error = zip_strerror(za);
    // A failed zip_close leaves the archive open, so it must be discarded to release it.
    zip_discard(za);
    return false;
  }
  return true;
}

bool IsServerUnreachable(int status) { return status == 0; }

// Runs on the worker. Each step either goes on or returns with its own code; a cancellation
// returns code 0 without detail.
TUploadResult RunUpload(const TUploadJob& job) {
  TUploadResult r;
  if (TrimText(job.StoreName).empty()) {
    r.Code = TDiagLogUploadService::kNoStoreName;
    return r;
  }
  // Taken once, so a later SetDiagLogUploadApi does not switch clients in mid-upload. The object
  // is not owned and has to outlive the upload.
  IDiagLogUploadApi* api = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock);
    api = g_api;
  }
  ReportProgress(0, 10);
  const std::vector<TLogFile> files = FindLogFiles(job.LogFolder);
  if (files.empty()) {
    r.Code = TDiagLogUploadService::kNoLogFiles;
    return r;
  }
  if (Cancelled()) return r;
  ReportProgress(1, 30);
  const std::string zipName = "varnel-logs-" + job.Reference + ".zip";
  const std::string zipPath = IncludeTrailingPathDelimiter(job.PackageFolder) + zipName;
  std::string error;
  // A folder that cannot be made becomes an error text here; the test below then skips WriteZip
  // and ends with kPackFailed.
  try {
    ForceDirectories(job.PackageFolder);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty() || !WriteZip(zipPath, files, error)) {
    LogLine("[DiagLogUpload] package not made: " + error);
    r.Code = TDiagLogUploadService::kPackFailed;
    r.Detail = error;
    return r;
  }
  // The same size goes into the registration and into PutFile, so both describe one finished
  // package.
  const int64_t zipSize = GetFileSize64(zipPath);
  if (Cancelled()) return r;
  if (!api || job.BaseUrl.empty()) {
    r.Code = TDiagLogUploadService::kServerUnreachable;
    r.Detail = "no back-office address";
    return r;
  }

  ReportProgress(2, 50);
  nlohmann::ordered_json body;
  body["incident_id"] = job.Reference;
  body["store_name"] = job.StoreName;
  body["memo"] = job.Memo;
  body["store_id"] = job.ServerStoreId;
  body["terminal_id"] = job.TerminalId;
  body["app_version"] = job.AppVersion;
  body["file_name"] = zipName;
  body["file_count"] = files.size();
  body["size_bytes"] = zipSize;
  body["content_type"] = "application/zip";
  // Invalid UTF-8, for example in the memo, is written as the replacement character; the default
  // handler would throw instead.
  const TDiagLogRegisterAnswer reg =
      api->Register(job.BaseUrl, job.Token, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reg.Success) {
    r.Detail = reg.ErrorMessage;
    if (IsServerUnreachable(reg.HttpStatus))
      r.Code = TDiagLogUploadService::kServerUnreachable;
    else if (reg.RateLimited || reg.HttpStatus == 429)
      r.Code = TDiagLogUploadService::kRateLimited;
    else if (reg.HttpStatus == 503)
      r.Code = TDiagLogUploadService::kStorageNotConfigured;
    else
      r.Code = TDiagLogUploadService::kRegisterFailed;
    return r;
  }
  // Last point at which a cancellation keeps the file from being put. Once it is stored, the first
  // Complete call is made even after a cancellation.
  if (Cancelled()) return r;

  ReportProgress(3, 70);
  const TDiagLogPutAnswer put = api->PutFile(reg.UploadUrl, reg.UploadContentType, zipSize, zipPath);
  if (!put.Success) {
    r.Code = TDiagLogUploadService::kStorageUploadFailed;
    r.Detail = put.ErrorMessage;
    return r;
  }

  ReportProgress(4, 90);
  // The file is stored now: a completion that does not come through is
  // reported as such, so the cashier does not send the same package twice.
  TDiagLogCompleteAnswer done = api->Complete(job.BaseUrl, job.Token, job.Reference);
  // Retries once, and for a pause of 1 to 10 seconds: a 503 asking for 5 seconds is tried again
  // after 5, one asking for 30 goes straight to the result below.
  if (!done.Success && (done.RateLimited || done.HttpStatus == 503) && done.RetryAfterSec > 0 &&
      done.RetryAfterSec <= 10 && !Cancelled()) {
    // In short steps: a shutdown must not wait out the server's pause.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(done.RetryAfterSec);
    while (std::chrono::steady_clock::now() < until && !Cancelled())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Cancelled()) done = api->Complete(job.BaseUrl, job.Token, job.Reference);
  }
  if (done.Success) {
    r.Success = true;
    return r;
  }
  r.Detail = done.ErrorMessage;
  // These answers leave open whether the back office took note of the stored file. A 404, say, is
  // a clear refusal and gives kCompleteFailed.
  const bool noAnswer = done.HttpStatus == 0 || done.HttpStatus >= 500 || done.RateLimited;
  r.Code = noAnswer ? TDiagLogUploadService::kStoredNotConfirmed : TDiagLogUploadService::kCompleteFailed;
  return r;
}

void RemovePackageFolder(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace

void SetDiagLogUploadApi(IDiagLogUploadApi* api) {
  std::lock_guard<std::mutex> g(g_lock);
  g_api = api;
}

std::string TDiagLogUploadService::GetDiagnosticsDirectory() {
  return IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "as-diag";
}

// Meant for start-up: it does not look at the running flag, and the folder of a running upload has
// the same prefix. The prefix must match the one StartManualUpload builds.
int TDiagLogUploadService::CleanupStaleFolders() {
  const std::string dir = GetDiagnosticsDirectory();
  if (!DirectoryExists(dir)) return 0;
  int removed = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // Never follow a link out of the diagnostics folder.
    if (e.is_symlink() || !e.is_directory()) continue;
    if (!StartsWith(e.path().filename().string(), "manual-log-")) continue;
    fs::remove_all(e.path());
    ++removed;
  }
  return removed;
}

void TDiagLogUploadService::SetProgressCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> g(g_lock);
  g_progress = std::move(callback);
}

bool TDiagLogUploadService::HasProgressCallback() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_progress);
}

// The callbacks go first, because the wait below serves the UI queue and must not call into
// screens that are closing.
void TDiagLogUploadService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_progress = nullptr;
    g_manualProgress = nullptr;
    g_manualDone = nullptr;
    g_cancelRequested = true;
    worker = std::move(g_worker);
  }
  if (worker) {
    worker->Terminate();
    StopWorkerBounded(worker, 3000, 20, [] { UiDispatcher().ProcessPending(); });
  }
}

bool TDiagLogUploadService::IsUploadRunning() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_running;
}

bool TDiagLogUploadService::GetCooldownRemaining(int& seconds) {
  seconds = 0;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_hasLastStart) return false;
  const auto elapsed = std::chrono::steady_clock::now() - g_lastStart;
  const auto left = std::chrono::seconds(kCooldownSeconds) - elapsed;
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  // Rounded up, so a caller never shows 0 while the pause lasts: 30.4 s after the start 89.6 s are
  // left, reported as 90.
  seconds = std::max<int>(1, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()));
  return true;
}

void TDiagLogUploadService::StartManualUpload(const std::string& storeName, const std::string& memo,
                                              TProgressCallback progress, TDoneCallback done) {
  std::unique_ptr<TBackgroundWorker> finished;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_running) {
      // Posted rather than called, since g_lock is held here and done may call the service.
      if (done) UiDispatcher().Post([done] { done(false, std::string(), kAlreadyRunning, std::string()); });
      return;
    }
    finished = std::move(g_worker);  // the previous worker has ended (it cleared the running flag)
  }
  finished.reset();
  TUploadJob job;
  job.StoreName = TrimText(storeName);
  job.Memo = TrimText(memo);
  job.Reference = TAppId::NewId();
  job.BaseUrl = TServerSessionService::GetServerBaseUrl();
  job.Token = TServerSessionService::GetAuthToken();
  job.ServerStoreId = TServerSessionService::GetServerStoreId();
  job.TerminalId = TStoreContextService::GetTerminalId();
  job.AppVersion = GetAppVersion();
  job.LogFolder = GetLogDirectory();
  job.PackageFolder = IncludeTrailingPathDelimiter(GetDiagnosticsDirectory()) + "manual-log-" + job.Reference;
  // Held until g_worker is set, so the new worker cannot read the cancel flag or the client before
  // this upload's state is complete.
  std::lock_guard<std::mutex> g(g_lock);
  g_running = true;
  g_cancelRequested = false;
  g_hasLastStart = true;
  // Counted from here whatever the outcome, so a failed upload starts the pause too.
  g_lastStart = std::chrono::steady_clock::now();
  g_manualProgress = std::move(progress);
  g_manualDone = std::move(done);
  g_worker = std::make_unique<TBackgroundWorker>([job](const TWorkerToken&) {
    TUploadResult result;
    // Keeps a std::exception inside the thread body, so the folder is still removed and done still
    // reported.
    try {
      result = RunUpload(job);
    } catch (const std::exception& e) {
      LogLine(std::string("[DiagLogUpload] upload raised: ") + e.what());
      result.Code = kPackFailed;
      result.Detail = e.what();
    }
    RemovePackageFolder(job.PackageFolder);
    LogLine("[DiagLogUpload] manual upload end ref=" + job.Reference + " success=" + (result.Success ? "1" : "0") +
            " code=" + std::to_string(result.Code));
    ReportDone(job.Reference, result);
  });
}

void TDiagLogUploadService::ClearCallbacks() {
  std::lock_guard<std::mutex> g(g_lock);
  g_manualProgress = nullptr;
  g_manualDone = nullptr;
}

// Call it on the UI thread: the running flag is cleared by a posted call, so sleeping without
// serving the queue would never see the upload end.
bool TDiagLogUploadService::WaitIdleForTests(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    UiDispatcher().ProcessPending();
    if (!IsUploadRunning()) {
      std::unique_ptr<TBackgroundWorker> worker;
      {
        std::lock_guard<std::mutex> g(g_lock);
        worker = std::move(g_worker);
      }
      worker.reset();
      UiDispatcher().ProcessPending();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The installed client and the SetProgressCallback callback stay in place.
void TDiagLogUploadService::ResetForTests() {
  WaitIdleForTests(5000);
  std::lock_guard<std::mutex> g(g_lock);
  g_running = false;
  g_hasLastStart = false;
  g_cancelRequested = false;
  g_manualProgress = nullptr;
  g_manualDone = nullptr;
}

}  // namespace varnel
