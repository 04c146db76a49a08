/*
 * Lets one process per database key hold a file lock, and makes a later process wake the first and
 * give way. Acquire derives the key from the database path, takes a non-blocking flock in a
 * per-user folder and writes a small block with its process id; PublishMainWindow later rewrites
 * that block with the window. If the lock is taken, TryActivate polls the block and the process
 * table and calls the installed activator, so SetActivator has to come before Acquire for that to
 * succeed. The descriptors stay open until Release, because closing the lock descriptor gives up
 * the lock.
 */
#include "core/startup/AppSingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/AppLog.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// Guards the two descriptors and the activator pointer. It is not recursive, so code holding it
// must not call another function here that takes it.
std::mutex g_lock;
int g_lockFd = -1;
int g_blockFd = -1;
IInstanceActivator* g_activator = nullptr;
int g_retryPauseMs = 100;

// Stores the lowest byte first whatever the machine's own order, so 0x01020304 becomes 04 03 02 01
// and GetU32 reads back the same number.
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetU32(const unsigned char* p) {
  // Each byte is widened before the shift; a plain int could overflow when a top byte of 0x80 or
  // more moves up 24 bits.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The layout is magic at offset 0, process id at 4 and window at 8, and ReadBlock has to match it.
// Writing at offset 0 replaces the old block in place; a short write counts as failure.
bool WriteBlock(int fd, const TInstanceBlock& b) {
  unsigned char buf[12];
  PutU32(buf, b.Magic);
  PutU32(buf + 4, b.ProcessId);
  PutU32(buf + 8, b.MainWindow);
  return ::pwrite(fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf);
}

// Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but may
// not be signalled. Pid 0 is excluded because kill would then address the caller's own process
// group.
bool ProcessAlive(uint32_t pid) { return pid != 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Another process running the same program file, found by its executable name.
uint32_t FindOtherProcessByExeName() {
  const std::string mine = ExtractFileName(GetExePath());
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  uint32_t found = 0;
  while (dirent* e = ::readdir(d)) {
    auto pid = TryStrToInt64(e->d_name);
    // Entries of /proc that are not numbers are not processes, and our own pid would match our own
    // name.
    if (!pid || *pid == ::getpid()) continue;
    char target[4096];
    std::string link = std::string("/proc/") + e->d_name + "/exe";
    // readlink adds no terminator, so one byte of the buffer is kept back for it. Processes whose
    // link cannot be read are skipped.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (SameTextAscii(ExtractFileName(target), mine)) {
      found = static_cast<uint32_t>(*pid);
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The pid only decides whether a try is worthwhile; the activator itself gets the key. With the
// default pause, 40 failed tries wait about 4 seconds in total, plus the time spent in Activate.
// Without an activator the loop runs to its end and returns false.
bool TryActivate(const std::string& key) {
  IInstanceActivator* activator;
  {
    // The pointer is copied under the lock and used after it, so the sleeps and the Activate call
    // do not block other users of the lock.
    std::lock_guard<std::mutex> g(g_lock);
    activator = g_activator;
  }
  for (int attempt = 0; attempt < 40; ++attempt) {
    TInstanceBlock block;
    uint32_t pid = 0;
    if (TAppSingleInstance::ReadBlock(key, block) && block.Magic == TAppSingleInstance::kMagic &&
        ProcessAlive(block.ProcessId))
      pid = block.ProcessId;
    // Covers a block that is absent, unfinished or left behind by a process that has ended.
    if (pid == 0) pid = FindOtherProcessByExeName();
    // The first copy answers on its activation channel once its window exists;
    // until then (window 0 in the block) the try fails and is repeated.
    if (pid != 0 && pid != static_cast<uint32_t>(::getpid()) && activator && activator->Activate(key)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_retryPauseMs));
  }
  return false;
}

}  // namespace

std::string TAppSingleInstance::KeyOfText(const std::string& text) {
  uint32_t h = 5381;
  // The bytes are taken as unsigned, so non-ASCII path bytes are not sign-extended. For "a": 5381
  // * 33 = 177573 (0x2B5A5), xor 0x61 gives 0x2B5C4, printed as 0002B5C4. Empty text gives
  // 00001505.
  for (unsigned char b : text) h = (h * 33) ^ b;
  char buf[9];
  std::snprintf(buf, sizeof buf, "%.8X", h);
  return buf;
}

std::string TAppSingleInstance::InstanceKey() {
  std::string path;
  try {
    path = LowerAscii(TLocalSchemaManager::GetDatabasePath());
  } catch (...) {
    // Processes that cannot get the path share this fixed name, and therefore one key.
    path = "varnel-ai.db";
  }
  return KeyOfText(path);
}

std::string TAppSingleInstance::RuntimeDirectory() {
  std::string xdg = GetEnv("XDG_RUNTIME_DIR");
  if (!xdg.empty() && DirectoryExists(xdg)) return IncludeTrailingPathDelimiter(xdg) + "varnel-ai";
  std::string tmp = GetEnv("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  // The temporary folder is shared between users, so the user id goes into the name: user 1000
  // gets /tmp/varnel-ai-1000 when neither variable is set.
  return IncludeTrailingPathDelimiter(tmp) + "varnel-ai-" + std::to_string(::getuid());
}

std::string TAppSingleInstance::LockPath(const std::string& key) {
  return IncludeTrailingPathDelimiter(RuntimeDirectory()) + "VarnelAI.instance." + key + ".lock";
}

std::string TAppSingleInstance::BlockPath(const std::string& key) {
  return IncludeTrailingPathDelimiter(RuntimeDirectory()) + "VarnelAI.hwnd." + key;
}

bool TAppSingleInstance::ReadBlock(const std::string& key, TInstanceBlock& block) {
  int fd = ::open(BlockPath(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  unsigned char buf[12];
  bool ok = ::pread(fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf);
  ::close(fd);
  // The caller's block is left untouched on failure. A file just extended to 12 zero bytes reads
  // successfully, but its magic of 0 makes TryActivate ignore it.
  if (!ok) return false;
  block.Magic = GetU32(buf);
  block.ProcessId = GetU32(buf + 4);
  block.MainWindow = GetU32(buf + 8);
  return true;
}

// The pointer is borrowed, and TryActivate uses it outside the lock, so the object must stay alive
// while an Acquire may be running.
void TAppSingleInstance::SetActivator(IInstanceActivator* activator) {
  std::lock_guard<std::mutex> g(g_lock);
  g_activator = activator;
}

void TAppSingleInstance::SetRetryPauseForTests(int ms) { g_retryPauseMs = ms; }

bool TAppSingleInstance::Acquire(std::string& errorText) {
  errorText.clear();
  const std::string key = InstanceKey();
  bool mayRun = true;
  {
    std::lock_guard<std::mutex> g(g_lock);
    const std::string dir = RuntimeDirectory();
    struct stat st {};
    // The folder must be ours: another user must not be able to hold our lock.
    bool dirOk = (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && ::lstat(dir.c_str(), &st) == 0 &&
                 S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
    // O_CLOEXEC keeps a started child program from inheriting the descriptor and holding the lock
    // after this process ends. Without a usable folder or file the process runs on unlocked
    // instead of refusing to start.
    int fd = dirOk ? ::open(LockPath(key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
    if (fd < 0) {
      LogLine("AppSingleInstance: CreateMutex failed, continuing");
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      mayRun = false;
    } else {
      g_lockFd = fd;
      int bfd = ::open(BlockPath(key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      // The lock is already held here, so a failed block does not stop the start; a later copy
      // then relies on the process search.
      if (bfd < 0 || ::ftruncate(bfd, 12) != 0) {
        if (bfd >= 0) ::close(bfd);
        LogLine("AppSingleInstance: CreateFileMapping failed");
      } else {
        g_blockFd = bfd;
        WriteBlock(bfd, TInstanceBlock{kMagic, static_cast<uint32_t>(::getpid()), 0});
      }
    }
  }
  if (mayRun) {
    LogLine("AppSingleInstance: acquired for " + key);
    return true;
  }
  // Runs after the lock guard's scope has ended, because TryActivate takes the same mutex.
  if (TryActivate(key)) {
    LogLine("AppSingleInstance: activated existing instance");
    return false;
  }
  errorText = UiText("Varnel AI가 이미 실행 중입니다.", "Varnel AI is already running.") + "\r\n\r\n" +
              UiText("이미 열린 창을 확인해 주세요. 창이 보이지 않으면 작업 관리자에서 varnel.ai.exe를 종료한 뒤 "
                     "다시 실행하세요.",
                     "Switch to the open window. If it is not visible, end varnel.ai.exe in Task Manager and "
                     "start again.");
  LogLine("AppSingleInstance: duplicate instance, existing window not found");
  return false;
}

void TAppSingleInstance::PublishMainWindow(uint64_t windowHandle) {
  std::lock_guard<std::mutex> g(g_lock);
  // Without the block there is nowhere to publish, and 0 is the value that stands for "no window
  // yet". A handle such as 0x100000000 has zero low bits and is therefore stored as 1.
  if (g_blockFd < 0 || windowHandle == 0) return;
  // Only "published or not" matters to a later copy; keep a non-zero 32-bit value.
  uint32_t w = static_cast<uint32_t>(windowHandle) ? static_cast<uint32_t>(windowHandle) : 1u;
  WriteBlock(g_blockFd, TInstanceBlock{kMagic, static_cast<uint32_t>(::getpid()), w});
}

void TAppSingleInstance::Release() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_blockFd >= 0) ::close(g_blockFd);
  if (g_lockFd >= 0) ::close(g_lockFd);
  // The files stay on disk, which is harmless because the lock belongs to the open descriptor.
  // Resetting to -1 makes a second Release do nothing and stops later publishing.
  g_blockFd = g_lockFd = -1;
}

}  // namespace varnel
