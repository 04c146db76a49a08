/*
 * Spawns a program with its output on a pipe and its input from a pipe or /dev/null, then serves
 * both pipes from one poll loop. The loop ends at the end of output, or when cancellation, the
 * deadline or the output limit asks for a kill. After that the pipes are closed and the child is
 * reaped, and only a normal exit that was not cut short yields an exit code.
 */
#include "core/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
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

// A child that exits without reading its input must not end this program
// with SIGPIPE: the signal is blocked on this thread while the input is
// written, and one left pending is taken back before unblocking.
class TPipeSignalBlock {
 public:
  TPipeSignalBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~TPipeSignalBlock() {
    // A zero time-out makes sigtimedwait a poll: it takes a pending SIGPIPE or fails at once,
    // which ends the loop.
    const timespec zero{0, 0};
    for (;;) {
      const int taken = sigtimedwait(&set_, nullptr, &zero);
      if (taken == SIGPIPE || (taken < 0 && errno == EINTR)) continue;
      break;
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t set_, previous_;
};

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
  // Close-on-exec keeps these descriptors out of the executed program; the copies dup2 makes lack
  // the flag, so its standard streams survive.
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
  // The pointers refer to argv's own strings, and the list must end in a null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  // Next the parent drops its copy of the write end; while it stayed open, read would never report
  // the end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (feed) ::close(inFds[0]);
  // posix_spawn returns its error number, so the message comes from rc and not from errno.
  if (rc != 0) {
    ::close(pipeFds[0]);
    if (feed) ::close(inFds[1]);
    r.Error = std::strerror(rc);
    return r;
  }
  r.Started = true;
  // The input is written as the child takes it, between reads of its
  // output, so that neither side waits on the other past the deadline.
  std::unique_ptr<TPipeSignalBlock> pipeBlock;
  int inFd = -1;
  size_t fed = 0;
  if (feed) {
    pipeBlock = std::make_unique<TPipeSignalBlock>();
    inFd = inFds[1];
    ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  bool kill = false;
  for (;;) {
    if (options.Cancelled && options.Cancelled()) {
      r.Cancelled = kill = true;
      break;
    }
    // The shortest need sets the wait: with a cancel check and 5000 ms left it is 100, with 30 ms
    // left it is 30. With neither a check nor a time-out, -1 waits until a pipe is ready.
    int wait = options.Cancelled ? 100 : -1;
    if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        r.TimedOut = kill = true;
        break;
      }
      wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
    }
    pollfd pfd[2] = {{pipeFds[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    int pr = ::poll(pfd, inFd >= 0 ? 2 : 1, wait);
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) continue;
    if (pr < 0) break;
    if (inFd >= 0 && pfd[1].revents != 0) {
      bool closeInput = (pfd[1].revents & POLLOUT) == 0;  // the child closed its end
      if (!closeInput) {
        ssize_t w = ::write(inFd, options.StdIn.data() + fed, options.StdIn.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // A full pipe (EAGAIN) or an interrupted write is tried again in a later pass. Once
        // everything is written the pipe is closed, which is how the child sees the end of its
        // input.
        closeInput = (w < 0 && errno != EAGAIN && errno != EINTR) || fed >= options.StdIn.size();
      }
      if (closeInput) {
        ::close(inFd);
        inFd = -1;
      }
    }
    // A hang-up also sets revents, so the read below runs and returns 0 at the end of output.
    if (pfd[0].revents == 0) continue;
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.StdOut.append(buf, static_cast<size_t>(n));
    // Checked after appending, so StdOut can pass the limit by part of a read: with a limit of
    // 5000, two full reads leave 8192 bytes.
    if (options.MaxStdOutBytes > 0 && r.StdOut.size() > options.MaxStdOutBytes) {
      r.OutputTooLarge = kill = true;
      break;
    }
  }
  ::close(pipeFds[0]);
  if (inFd >= 0) ::close(inFd);
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child even after a kill, since it would otherwise remain a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!kill && WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
  return r;
}

}  // namespace varnel
