#pragma once
// Runs a program with an argument vector (never through a shell) and captures
// its standard output.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

struct TChildProcessResult {
  bool Started = false;
  bool TimedOut = false;
  int ExitCode = -1;  // -1 when it did not exit normally
  std::string StdOut;
  std::string Error;  // why it could not be started
  bool Cancelled = false;
  bool OutputTooLarge = false;
};

struct TChildProcessOptions {
  // Written to the child's standard input, which is then closed (empty:
  // the child reads /dev/null). Keeps secrets out of the argument vector.
  std::string StdIn;
  // 0: no limit; past it the child is killed and OutputTooLarge set.
  size_t MaxStdOutBytes = 0;
  // Asked about every 100 ms; true kills the child and sets Cancelled.
  std::function<bool()> Cancelled;
};

// argv[0] is the program path. A time-out of 0 waits without limit; on
// time-out the child is killed.
TChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs);
TChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs,
                                    const TChildProcessOptions& options);

}  // namespace varnel
