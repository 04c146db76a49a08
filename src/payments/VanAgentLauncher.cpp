#include "payments/VanAgentLauncher.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "payments/VanModulePaths.h"
#include "payments/VanTcpAgentTransport.h"

extern char** environ;

namespace varnel {

namespace {

// The kernel keeps at most 15 bytes of a process name.
constexpr size_t kCommLength = 15;

// A process may end while its files are read: that reads as nothing.
std::string ReadSmallFile(const std::string& path) {
  std::string bytes;
  ReadFileHead(path, 4096, bytes);
  return bytes;
}

// A process that has exited but was not yet collected is not running.
bool IsZombie(const std::string& procDir) {
  std::string stat = ReadSmallFile(procDir + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

std::string ExecutableName(const std::string& procDir) {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink((procDir + "/exe").c_str(), buf.data(), buf.size());
  if (n <= 0) return std::string();
  std::string target(buf.data(), static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (EndsWith(target, kDeleted)) target.resize(target.size() - kDeleted.size());
  return ExtractFileName(target);
}

void SleepFor(const TVanAgentWait& wait, int32_t ms) {
  if (wait.Sleep) {
    wait.Sleep(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

bool TVanAgentLauncher::IsProcessRunning(const std::string& exePath) {
  std::string wanted = LowerAscii(ExtractFileName(exePath));
  if (wanted.empty()) return false;
  std::string wantedComm = wanted.substr(0, kCommLength);
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (!found) {
    dirent* entry = ::readdir(proc);
    if (!entry) break;
    std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string dir = "/proc/" + pid;
    if (IsZombie(dir)) continue;
    // The program file when it can be read (own processes), else the
    // kernel's short name, which is all that is shown of other users'.
    std::string exe = ExecutableName(dir);
    if (!exe.empty()) {
      found = LowerAscii(exe) == wanted;
      continue;
    }
    std::string comm = TrimText(ReadSmallFile(dir + "/comm"));
    if (!comm.empty() && LowerAscii(comm) == wantedComm) found = true;
  }
  ::closedir(proc);
  return found;
}

bool TVanAgentLauncher::StartAgent(const std::string& exePath, std::string& message) {
  message.clear();
  if (!FileExists(exePath)) {
    message = "VAN agent executable not found: " + exePath;
    return false;
  }
  TSpawnSetup setup;
  std::string folder = ExtractFileDir(exePath);
  if (folder.empty()) folder = "/";
  // Its own folder, no terminal, no inherited descriptors, its own session:
  // the agent outlives this program.
  int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  if (rc == 0)
    rc = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (rc == 0) {
    std::vector<char*> argv{const_cast<char*>(exePath.c_str()), nullptr};
    rc = posix_spawn(&pid, exePath.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  }
  if (rc != 0) {
    message = "Failed to start VAN agent (" + exePath + "). Error code: " + std::to_string(rc);
    return false;
  }
  // Collect the agent when it ends, so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool TVanAgentLauncher::IsAgentReachable(const std::string& host, uint16_t port, std::string& message,
                                         const TVanAgentWait& wait) {
  TVanTcpAgentTransport transport(host, port, wait.ProbeConnectTimeoutMs, wait.ProbeReadTimeoutMs);
  return transport.Probe(message);
}

bool TVanAgentLauncher::WaitForAgent(const std::string& host, uint16_t port, int32_t timeoutMs, std::string& message,
                                     const TVanAgentWait& wait) {
  message.clear();
  const int32_t interval = wait.PollIntervalMs > 0 ? wait.PollIntervalMs : 1;
  int64_t elapsed = 0;
  while (elapsed < timeoutMs) {
    message.clear();
    if (IsAgentReachable(host, port, message, wait)) return true;
    SleepFor(wait, interval);
    elapsed += interval;
  }
  if (message.empty())
    message = "VAN agent did not respond on " + host + ":" + std::to_string(port) + " within " +
              std::to_string(timeoutMs) + " ms.";
  return false;
}

bool TVanAgentLauncher::EnsureAgentRunning(const std::string& providerId, const std::string& host, uint16_t port,
                                           std::string& message, const TVanAgentWait& wait) {
  const std::string where = host + ":" + std::to_string(port);
  if (IsAgentReachable(host, port, message, wait)) {
    message = "VAN agent is already running on " + where + ".";
    return true;
  }
  std::string path = TVanModulePaths::AgentExecutablePath(providerId);
  if (path.empty()) {
    message = "No launchable VAN agent is configured for provider: " + providerId;
    return false;
  }
  bool launched = false;
  if (!IsProcessRunning(path)) {
    if (!StartAgent(path, message)) return false;
    launched = true;
  }
  if (WaitForAgent(host, port, wait.StartTimeoutMs, message, wait)) {
    message = launched ? "VAN agent started and connected on " + where + "."
                       : "VAN agent process was running and connected on " + where + ".";
    return true;
  }
  if (launched) {
    message += " (agent was launched from " + path + ")";
  } else if (IsProcessRunning(path)) {
    message += " (agent process exists but TCP port is unavailable)";
  }
  return false;
}

}  // namespace varnel
