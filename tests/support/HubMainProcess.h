#pragma once
// The main terminal of the sub-terminal tests: hub_main_double in a process of its
// own with its own data folder, started with a free port and driven over its
// standard input (one command a line, one answer line each).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varnel::test {

class THubMainProcess {
 public:
  THubMainProcess(const std::string& dataDir, int port, const std::string& token, const std::string& subId,
                  const std::string& subName) {
    // A main that went away must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const std::string program = HUB_MAIN_DOUBLE_PATH;
    const std::string portText = std::to_string(port);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(dataDir.c_str()),
                            const_cast<char*>(portText.c_str()), const_cast<char*>(token.c_str()),
                            const_cast<char*>(subId.c_str()),   const_cast<char*>(subName.c_str()), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    const std::string first = ReadLine(60000);
    if (first != "ready") throw std::runtime_error("the main terminal did not start: " + first);
  }

  ~THubMainProcess() {
    if (pid_ > 0) {
      Write("quit\n");
      ::close(in_);
      int status = 0;
      for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    ::close(out_);
  }
  THubMainProcess(const THubMainProcess&) = delete;
  THubMainProcess& operator=(const THubMainProcess&) = delete;

  // The answer line of one command ("ok ..." or "err ...").
  std::string Command(const std::string& line) {
    Write(line + "\n");
    return ReadLine(30000);
  }
  // What follows "ok " of the answer; empty on an error.
  std::string Ask(const std::string& line) {
    const std::string answer = Command(line);
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
  }

 private:
  void Write(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(in_, text.data() + sent, text.size() - sent);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  std::string ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "err timeout";
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "err closed";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace varnel::test
