#pragma once
// A program a test starts in a process of its own: its standard output read
// line by line, its standard input written when the test asks for one, and
// stopped by a signal with a bounded wait for its end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varnel::test {

struct TChildProcessOptions {
  bool WithInput = false;
  // "NAME=value": that variable replaced in (or added to) this process's environment.
  std::string ReplacedVariable;
};

class TChildProcess {
 public:
  explicit TChildProcess(std::vector<std::string> argv, const TChildProcessOptions& options = {}) {
    // A child that went away must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return;
    if (options.WithInput && ::pipe2(toChild, O_CLOEXEC) != 0) {
      ::close(fromChild[0]);
      ::close(fromChild[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.WithInput) posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> env;
    const std::string& replaced = options.ReplacedVariable;
    const std::string name = replaced.substr(0, replaced.find('=') + 1);
    for (char** e = environ; *e; ++e)
      if (name.empty() || std::string(*e).rfind(name, 0) != 0) env.push_back(*e);
    if (!replaced.empty()) env.push_back(replaced);
    std::vector<char*> envp, args;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (args.size() < 2 || ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fromChild[1]);
    out_ = fromChild[0];
    if (options.WithInput) {
      ::close(toChild[0]);
      in_ = toChild[1];
    }
  }
  ~TChildProcess() {
    CloseInput();
    if (Running()) Stop(SIGKILL);
    if (out_ >= 0) ::close(out_);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (pid_ <= 0 || ended_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == 0) return true;
    ended_ = true;
    return false;
  }

  // False once the child no longer reads.
  bool Write(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(in_, text.data() + sent, text.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The next whole line; none when the output ended or no line came in time.
  std::optional<std::string> ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends the signal (none when 0), waits up to waitMs for the end, then
  // kills the child; the wait status.
  int Stop(int signal, int waitMs = 30000) {
    if (pid_ <= 0) return status_;
    if (signal != 0 && Running()) ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string buffer_;
};

}  // namespace varnel::test
