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
  // One that neither reads nor exits still ends at the deadline: killed,
  // not waited for to its own end.
  const TChildProcessResult stuck = RunChildProcess({"/bin/sleep", "20"}, 300, options);
  EXPECT_TRUE(stuck.TimedOut);
  EXPECT_EQ(stuck.ExitCode, -1);
}

TEST(ChildProcessTest, TooMuchOutputAndACancelStopTheChild) {
  TChildProcessOptions bounded;
  bounded.MaxStdOutBytes = 64 * 1024;
  const TChildProcessResult big = RunChildProcess({"/usr/bin/yes"}, 10000, bounded);
  EXPECT_TRUE(big.OutputTooLarge);
  EXPECT_EQ(big.ExitCode, -1);

  // Cancelled at its second question: killed then, not waited for.
  TChildProcessOptions cancel;
  int asked = 0;
  cancel.Cancelled = [&asked] { return ++asked >= 2; };
  const TChildProcessResult stopped = RunChildProcess({"/bin/sleep", "20"}, 0, cancel);
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_FALSE(stopped.TimedOut);
  EXPECT_EQ(stopped.ExitCode, -1);
  EXPECT_EQ(asked, 2) << "not asked again once cancelled";
}

}  // namespace
}  // namespace varnel
