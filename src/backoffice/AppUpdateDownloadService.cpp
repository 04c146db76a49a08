#include "backoffice/AppUpdateDownloadService.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/UpdateSignatureVerifier.h"
#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "i18n/UserErrorText.h"

extern char** environ;

namespace varnel {

namespace {

struct TVerifiedInstaller {
  std::string Path;
  uint64_t Size = 0;
  std::string Sha256;
};

std::mutex g_lock;
bool g_running = false;
bool g_ready = false;
TAppUpdateDownloadResult g_pending;
TVerifiedInstaller g_verified;
std::unique_ptr<TBackgroundWorker> g_worker;

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The updates folder, made if missing, and only ever the user's own: a
// link, another owner or wider rights are refused.
std::string PrepareUpdatesDirectory() {
  const std::string dir = TAppUpdateDownloadService::UpdatesDirectory();
  ForceDirectories(ExtractFileDir(dir));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error(Errno("Cannot create " + dir));
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    throw std::runtime_error("Update folder is not this user's own folder: " + dir);
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error(Errno("Cannot restrict " + dir));
  return dir;
}

std::string FormatStatus(const char* pattern, int value) {
  std::string s = pattern;
  const size_t at = s.find("%d");
  return at == std::string::npos ? s : s.replace(at, 2, std::to_string(value));
}

void Download(const TAppUpdateCheckResult& release, TAppUpdateDownloadResult& result, std::string& tmpPath) {
  if (!StartsWith(LowerAscii(release.DownloadUrl), "https://"))
    throw std::runtime_error("Update download URL must use HTTPS");
  if (release.PackageSize == 0 || release.Sha256.size() != 64)
    throw std::runtime_error("Update integrity metadata is incomplete");
  // The id names the file; only digits can never step out of the folder.
  if (!IsUpdateReleaseId(release.ReleaseId)) throw std::runtime_error("Incomplete update manifest");
  const std::string dir = PrepareUpdatesDirectory();
  const std::string finalPath = dir + "/varnel-ai-release-" + release.ReleaseId + ".exe";
  tmpPath = finalPath + ".tmp";
  ::unlink(tmpPath.c_str());

  TServerHttpClient http;
  http.UseFailover = false;
  http.ConnectTimeoutMs = 15000;
  http.IoTimeoutMs = 120000;
  http.SetRequestHeader("User-Agent", AppUpdateUserAgent());
  // More than the announced size is not the announced file: stop there.
  http.MaxResponseBytes = static_cast<size_t>(release.PackageSize);
  {
    TFd out(::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) throw std::runtime_error(Errno("Cannot create " + tmpPath));
    http.BodySink = [&out](const char* data, size_t size) { return WriteAll(out.Get(), data, size); };
    http.Send("GET", release.DownloadUrl, "", {});
    if (::fsync(out.Get()) != 0) throw std::runtime_error(Errno("Cannot write " + tmpPath));
  }
  if (http.ResponseCode() != 200) throw std::runtime_error(FormatStatus("Installer download failed (HTTP %d)", http.ResponseCode()));
  if (GetFileSize64(tmpPath) != static_cast<int64_t>(release.PackageSize))
    throw std::runtime_error("Installer size verification failed");
  const std::string sha = LowerAscii(Sha256FileHex(tmpPath));
  if (!SameTextAscii(sha, release.Sha256)) throw std::runtime_error("Installer SHA-256 verification failed");
  const int code = VerifyUpdateSignature(release.AppCode, release.Platform, release.Version, release.PackageSize, sha,
                                         release.SignatureKeyId, release.Signature);
  if (!IsUpdateSignatureAccepted(code))
    throw std::runtime_error(FormatStatus("Installer signature verification failed (%d)", code));
  if (::rename(tmpPath.c_str(), finalPath.c_str()) != 0) throw std::runtime_error("Failed to finalize installer download");
  tmpPath.clear();
  result.Success = true;
  result.InstallerPath = finalPath;
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_verified = {finalPath, release.PackageSize, sha};
  }
  LogLine("AppUpdateDownload: verified " + release.Version);
}

void RunDownload(const TAppUpdateCheckResult& release) {
  TAppUpdateDownloadResult result;
  result.ReleaseId = release.ReleaseId;
  result.Version = release.Version;
  result.ReleaseNotes = release.ReleaseNotes;
  result.CheckKind = release.CheckKind;
  std::string tmpPath;
  try {
    Download(release, result, tmpPath);
  } catch (const std::exception& e) {
    result.Success = false;
    result.InstallerPath.clear();
    result.ErrorText = UserErrorText(e);
    if (!tmpPath.empty()) ::unlink(tmpPath.c_str());
    LogLine(std::string("AppUpdateDownload: ") + e.what());
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_pending = result;
  g_ready = true;
  g_running = false;
}

// The installer's bytes, read without following a link, in a sealed
// anonymous file: what was checked is what runs, whatever happens to the
// file on disk afterwards. -1 when it cannot be read.
int SealedCopy(const std::string& path, std::string& error) {
  TFd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.Get() < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // Not close-on-exec: the child executes this very descriptor.
  const int mem = static_cast<int>(::memfd_create("varnel-update-installer", MFD_ALLOW_SEALING));
  if (mem < 0) {
    error = std::strerror(errno);
    return -1;
  }
  std::vector<char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(in.Get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(mem, buf.data(), static_cast<size_t>(n)))) {
      error = std::strerror(errno);
      ::close(mem);
      return -1;
    }
    if (n == 0) break;
  }
  if (::fcntl(mem, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = std::strerror(errno);
    ::close(mem);
    return -1;
  }
  return mem;
}

bool SealedMatches(int mem, uint64_t size, const std::string& sha) {
  struct stat st{};
  if (::fstat(mem, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) return false;
  std::ifstream f("/proc/self/fd/" + std::to_string(mem), std::ios::binary);
  if (!f) return false;
  try {
    return SameTextAscii(Sha256StreamHex(f), sha);
  } catch (const std::exception&) {
    return false;
  }
}

// Runs the sealed copy in a detached grandchild with the argument vector;
// true once the program image was replaced (a close-on-exec pipe stays
// silent on success and carries errno on failure).
bool SpawnSealed(int mem, const std::vector<std::string>& args, int& code) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    code = errno;
    return false;
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    code = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipefd[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    ::fexecve(mem, argv.data(), environ);
    const int err = errno;
    (void)!::write(pipefd[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(pipefd[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(pipefd[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    code = err;
    return false;
  }
  code = 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string TAppUpdateDownloadService::UpdatesDirectory() {
  std::string dir = TLocalSchemaManager::GetDataDirectory();
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/updates";
}

bool TAppUpdateDownloadService::Start(const TAppUpdateCheckResult& release) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_running || g_ready) return false;
  // The previous thread has left its body; freeing it only joins its end.
  g_worker.reset();
  g_running = true;
  try {
    g_worker = std::make_unique<TBackgroundWorker>([release](const TWorkerToken&) { RunDownload(release); });
  } catch (...) {
    g_running = false;
    throw;
  }
  return true;
}

bool TAppUpdateDownloadService::TakeResult(TAppUpdateDownloadResult& result) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_ready) return false;
  result = g_pending;
  g_ready = false;
  return true;
}

bool TAppUpdateDownloadService::LaunchInstaller(const std::string& installerPath) {
  try {
    struct stat st{};
    if (::lstat(installerPath.c_str(), &st) != 0) {
      LogLine("AppUpdateDownload: installer missing: " + installerPath);
      return false;
    }
    TVerifiedInstaller verified;
    {
      std::lock_guard<std::mutex> g(g_lock);
      verified = g_verified;
    }
    if (verified.Path.empty() || ExpandFileName(verified.Path) != ExpandFileName(installerPath)) {
      LogLine("AppUpdateDownload: installer was not verified in this session: " + installerPath);
      return false;
    }
    std::string error;
    TFd mem(SealedCopy(installerPath, error));
    if (mem.Get() < 0) {
      LogLine("AppUpdateDownload: installer could not be locked: " + error);
      return false;
    }
    if (!SealedMatches(mem.Get(), verified.Size, verified.Sha256)) {
      LogLine("AppUpdateDownload: installer changed after verification, not launched");
      return false;
    }
    const std::string logPath = installerPath + "." + FormatDateTime("yyyymmdd-hhnnss-zzz", NowLocal()) + ".log";
    std::string programDir = GetExeDirectory();
    while (programDir.size() > 1 && programDir.back() == '/') programDir.pop_back();
    const std::vector<std::string> args = {installerPath,   "/VERYSILENT",       "/SUPPRESSMSGBOXES",
                                           "/NORESTART",    "/DIR=" + programDir, "/LOG=" + logPath};
    int code = 0;
    const bool started = SpawnSealed(mem.Get(), args, code);
    LogLine(std::string("AppUpdateDownload: installer launch accepted=") + (started ? "True" : "False") +
            " shell_code=" + std::to_string(code) + " log=" + logPath);
    return started;
  } catch (const std::exception& e) {
    LogLine(std::string("AppUpdateDownload: installer launch failed: ") + e.what());
    return false;
  }
}

void TAppUpdateDownloadService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(g_lock);
    worker = std::move(g_worker);
  }
  if (worker && !StopWorkerBounded(worker, 3000, 50))
    LogLine("AppUpdateDownload: shutdown wait timed out, abandoning download thread");
  std::lock_guard<std::mutex> g(g_lock);
  g_running = false;
  g_ready = false;
}

void TAppUpdateDownloadService::ResetForTests() {
  std::lock_guard<std::mutex> g(g_lock);
  g_ready = false;
  g_pending = TAppUpdateDownloadResult{};
  g_verified = TVerifiedInstaller{};
}

}  // namespace varnel
