// A child process fed on stdin, bounded in what it may print, and stopped
// when its caller asks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "core/ChildProcess.h"

namespace varnel {
namespace {

TEST(ChildProcessTest, StdinReachesTheChildAndArgumentsStayOutOfAShell) {
  TChildProcessOptions options;
  options.StdIn = "{\"password\":\"p w;$(x)\"}\n";
  const TChildProcessResult r = RunChildProcess({"/bin/cat"}, 5000, options);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.StdOut, options.StdIn);
  const TChildProcessResult plain = RunChildProcess({"/bin/cat"}, 5000);
  EXPECT_EQ(plain.StdOut, "") << "without input the child reads /dev/null";
}

TEST(ChildProcessTest, AChildThatReadsNothingDoesNotEndTheCaller) {
  TChildProcessOptions options;
  options.StdIn = std::string(1 << 20, 'x');  // more than a pipe holds
  const TChildProcessResult r = RunChildProcess({"/bin/true"}, 5000, options);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 0);
  // One that neither reads nor exits still ends at the deadline.
  const auto start = std::chrono::steady_clock::now();
  const TChildProcessResult stuck = RunChildProcess({"/bin/sleep", "20"}, 300, options);
  EXPECT_TRUE(stuck.TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ChildProcessTest, TooMuchOutputAndACancelStopTheChild) {
  TChildProcessOptions bounded;
  bounded.MaxStdOutBytes = 64 * 1024;
  const TChildProcessResult big = RunChildProcess({"/usr/bin/yes"}, 10000, bounded);
  EXPECT_TRUE(big.OutputTooLarge);
  EXPECT_EQ(big.ExitCode, -1);

  TChildProcessOptions cancel;
  const auto start = std::chrono::steady_clock::now();
  cancel.Cancelled = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(150); };
  const TChildProcessResult stopped = RunChildProcess({"/bin/sleep", "20"}, 0, cancel);
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace varnel
