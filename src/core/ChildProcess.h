#pragma once
// Runs a program with an argument vector (never through a shell) and captures
// its standard output.
#include <string>
#include <vector>

namespace varnel {

struct TChildProcessResult {
  bool Started = false;
  bool TimedOut = false;
  int ExitCode = -1;  // -1 when it did not exit normally
  std::string StdOut;
  std::string Error;  // why it could not be started
};

// argv[0] is the program path. A time-out of 0 waits without limit; on
// time-out the child is killed.
TChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace varnel
