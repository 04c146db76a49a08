#include "core/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varnel {

namespace {

// Writes the whole text to the pipe and closes it. A child that exits
// without reading must not end this program with SIGPIPE: the signal is
// blocked on this thread and a pending one taken back before unblocking.
void FeedAndClose(int fd, const std::string& text) {
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (broken) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

TChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs) {
  return RunChildProcess(argv, timeoutMs, TChildProcessOptions());
}

TChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs,
                                    const TChildProcessOptions& options) {
  TChildProcessResult r;
  if (argv.empty()) {
    r.Error = "no program";
    return r;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    r.Error = std::strerror(errno);
    return r;
  }
  const bool feed = !options.StdIn.empty();
  int inFds[2] = {-1, -1};
  if (feed && ::pipe2(inFds, O_CLOEXEC) != 0) {
    r.Error = std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (feed)
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (feed) ::close(inFds[0]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    if (feed) ::close(inFds[1]);
    r.Error = std::strerror(rc);
    return r;
  }
  r.Started = true;
  if (feed) FeedAndClose(inFds[1], options.StdIn);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  bool kill = false;
  for (;;) {
    if (options.Cancelled && options.Cancelled()) {
      r.Cancelled = kill = true;
      break;
    }
    int wait = options.Cancelled ? 100 : -1;
    if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        r.TimedOut = kill = true;
        break;
      }
      wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
    }
    pollfd pfd{pipeFds[0], POLLIN, 0};
    int pr = ::poll(&pfd, 1, wait);
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) continue;
    if (pr < 0) break;
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.StdOut.append(buf, static_cast<size_t>(n));
    if (options.MaxStdOutBytes > 0 && r.StdOut.size() > options.MaxStdOutBytes) {
      r.OutputTooLarge = kill = true;
      break;
    }
  }
  ::close(pipeFds[0]);
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!kill && WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
  return r;
}

}  // namespace varnel
