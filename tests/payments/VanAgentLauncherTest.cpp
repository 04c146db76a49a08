// Finding, starting and waiting for the local agent program: the module
// folder, the process check, the detached start and the probe loop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "LocalTerminalTestSupport.h"
#include "payments/VanModulePaths.h"

namespace varnel::test {
namespace {

using VanAgentLauncherTest = WithLocalTerminalSite<DataDirTest>;

// Drives the launcher's static calls against a site folder made for each test, checking both the
// bool that comes back and the text left in the caller's message string. The path runs from a
// provider id to a program name and folder, then to a process check, a detached start and a probe
// loop on the TCP port. Tests that pass a recorded wait check the sleeps asked for without
// spending the time, while the last one really sleeps. Processes are matched by file name across
// the whole machine, so checks on one agent use its pid.
TEST_F(VanAgentLauncherTest, TheModuleFolderIsLibVanBesideTheProgramElseLibVanCapitalised) {
  const std::string root = site_->Root() + "/";
  // With neither folder there, the capitalised path still comes back, so an error text can name a
  // place where the program was looked for.
  EXPECT_EQ(TVanModulePaths::ModuleFolder(), root + "Lib/Van") << "neither exists";
  site_->ModuleDir("Lib/Van");
  EXPECT_EQ(TVanModulePaths::ModuleFolder(), root + "Lib/Van");
  site_->ModuleDir("lib/Van");
  // The lower-case folder wins once it exists. This needs a file system that tells lib from Lib.
  EXPECT_EQ(TVanModulePaths::ModuleFolder(), root + "lib/Van") << "both exist";

  // Ids match in any case but are not trimmed: DAOU_VC finds the program, while the leading space
  // in " daou_vc" makes it an unknown id.
  const struct {
    const char* id;
    const char* name;
  } cases[] = {{"daou_vc", "DaouVP"}, {"DAOU_VC", "DaouVP"}, {" daou_vc", ""}, {"kcp_cat", ""}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(TVanModulePaths::AgentExecutableName(c.id), c.name) << c.id;
    // An id without a program gives an empty path, not the bare folder. Both folders exist by now,
    // so the expected path starts with lib/Van.
    EXPECT_EQ(TVanModulePaths::AgentExecutablePath(c.id), *c.name ? root + "lib/Van/" + c.name : "") << c.id;
  }
}

TEST_F(VanAgentLauncherTest, TheProcessCheckFindsAProgramByItsFileNameInAnyCase) {
  // The arguments in cmdline are separated by NUL bytes, so c_str() ends the text after the
  // program's own path and drops the rest.
  std::string self = ExtractFileName(ReadFileBytes("/proc/self/cmdline").c_str());
  // Linux keeps at most 15 characters in a process's comm entry. A longer name shows that the
  // check compares the full file name.
  ASSERT_GT(self.size(), 15u) << "a name longer than the kernel's short one";
  EXPECT_TRUE(TVanAgentLauncher::IsProcessRunning("/anywhere/else/" + self));
  EXPECT_TRUE(TVanAgentLauncher::IsProcessRunning(UpperAscii(self)));
  // One character short must not match, which rules out a prefix comparison.
  EXPECT_FALSE(TVanAgentLauncher::IsProcessRunning(self.substr(0, self.size() - 1)));
  // A path ending in a slash has no file name, and an empty name must match no process.
  EXPECT_FALSE(TVanAgentLauncher::IsProcessRunning("/opt/van/"));
  EXPECT_FALSE(TVanAgentLauncher::IsProcessRunning(""));
  // Other tests may run an agent at the same time: a name no process has.
  EXPECT_FALSE(TVanAgentLauncher::IsProcessRunning("DaouVP-absent-" + std::to_string(::getpid())));
}

TEST_F(VanAgentLauncherTest, TheAgentStartsDetachedInItsOwnFolderAndIsThenFoundRunning) {
  std::string path = site_->InstallAgent({"listen=0"});
  // The old text must be gone after a successful start, so callers can reuse one string.
  std::string message = "stale";
  ASSERT_TRUE(TVanAgentLauncher::StartAgent(path, message));
  EXPECT_EQ(message, "");
  auto pids = TLocalTerminalSite::Launches(ExtractFileDir(path), 1);
  ASSERT_EQ(pids.size(), 1u);
  // The log holds one line per launch, the pid and then the working folder, so comparing the whole
  // file also rules out a second launch.
  EXPECT_EQ(ReadFileBytes(ExtractFileDir(path) + "/launches.log"),
            std::to_string(pids[0]) + " " + ExtractFileDir(path) + "\n")
      << "its working folder is its own";
  // A process whose session id equals its pid leads that session, so it is cut off from the
  // terminal session of the program that started it.
  EXPECT_EQ(::getsid(pids[0]), pids[0]) << "a session of its own";
  std::vector<char> target(256);
  // readlink writes no ending NUL, so the string is built from the returned length. A failure
  // gives -1, hence an empty string that fails the comparison.
  ssize_t n = ::readlink(("/proc/" + std::to_string(pids[0]) + "/fd/0").c_str(), target.data(), target.size());
  EXPECT_EQ(std::string(target.data(), n > 0 ? static_cast<size_t>(n) : 0), "/dev/null");
  EXPECT_TRUE(TVanAgentLauncher::IsProcessRunning(path));
  EXPECT_TRUE(TVanAgentLauncher::IsProcessRunning("daouvp"));

  site_->StopAgents();
  // By its process, not its name: another test's agent may carry the same name.
  char exe[256];
  EXPECT_LT(::readlink(("/proc/" + std::to_string(pids[0]) + "/exe").c_str(), exe, sizeof exe), 0)
      << "an ended agent is not running";
}

TEST_F(VanAgentLauncherTest, AMissingOrUnrunnableProgramIsNotStarted) {
  std::string message;
  std::string missing = site_->ModuleDir() + "/DaouVP";
  EXPECT_FALSE(TVanAgentLauncher::StartAgent(missing, message));
  EXPECT_EQ(message, "VAN agent executable not found: " + missing);

  // The file now exists but has no execute bit, so running it fails with EACCES, which is 13 on
  // Linux, even for root.
  WriteFileBytes(missing, "not a program");
  ::chmod(missing.c_str(), 0644);
  EXPECT_FALSE(TVanAgentLauncher::StartAgent(missing, message));
  EXPECT_EQ(message, "Failed to start VAN agent (" + missing + "). Error code: 13");
}

TEST_F(VanAgentLauncherTest, WaitingProbesEveryHalfSecondUntilTheTimeIsSleptAway) {
  TRecordedWait rec;
  uint16_t port = TDaouAgentDouble::FreePort();
  std::string message;
  uint64_t start = rec.clock.TickMs();
  EXPECT_FALSE(TVanAgentLauncher::WaitForAgent("127.0.0.1", port, 15000, message, rec.Wait()));
  // 15000 ms in steps of 500 ms makes 30 sleeps. The recorded clock moves by just those sleeps, so
  // the refused probes add nothing to the total.
  EXPECT_EQ(rec.sleeps, std::vector<int32_t>(30, 500));
  EXPECT_EQ(rec.clock.TickMs() - start, 15000u);
  EXPECT_EQ(message, "TCP connect failed (" + Where(port) + "): Connection refused") << "the last probe's reason";

  rec.sleeps.clear();
  // With no time to wait there is no probe reason to pass on, so the general text with the limit
  // is used instead.
  EXPECT_FALSE(TVanAgentLauncher::WaitForAgent("127.0.0.1", port, 0, message, rec.Wait()));
  EXPECT_TRUE(rec.sleeps.empty());
  EXPECT_EQ(message, "VAN agent did not respond on " + Where(port) + " within 0 ms.");

  TDaouAgentDouble agent;
  rec.sleeps.clear();
  EXPECT_TRUE(TVanAgentLauncher::WaitForAgent("127.0.0.1", agent.Port(), 15000, message, rec.Wait()));
  EXPECT_TRUE(rec.sleeps.empty()) << "answered at the first probe";
}

TEST_F(VanAgentLauncherTest, AnAgentAlreadyListeningIsUsedAndOnlyTheDaouProviderHasAProgram) {
  TRecordedWait rec;
  TDaouAgentDouble agent;
  std::string message;
  // The port is tried before the provider is looked at, so a listening agent is accepted even for
  // an id that has no program to start.
  EXPECT_TRUE(TVanAgentLauncher::EnsureAgentRunning("kcp_cat", "127.0.0.1", agent.Port(), message, rec.Wait()));
  EXPECT_EQ(message, "VAN agent is already running on " + Where(agent.Port()) + ".");

  uint16_t port = TDaouAgentDouble::FreePort();
  EXPECT_FALSE(TVanAgentLauncher::EnsureAgentRunning("kcp_cat", "127.0.0.1", port, message, rec.Wait()));
  EXPECT_EQ(message, "No launchable VAN agent is configured for provider: kcp_cat");
  EXPECT_FALSE(TVanAgentLauncher::EnsureAgentRunning("daou_vc", "127.0.0.1", port, message, rec.Wait()));
  // No module folder was made in this test, so the path shows the capitalised fallback.
  EXPECT_EQ(message, "VAN agent executable not found: " + site_->Root() + "/Lib/Van/DaouVP");
  // Both refusals come before the probe loop, so a missing program costs the caller no waiting.
  EXPECT_TRUE(rec.sleeps.empty());
}

TEST_F(VanAgentLauncherTest, AnAgentThatNeverListensIsLaunchedOnceAndProbedFor15Seconds) {
  TRecordedWait rec;
  uint16_t port = TDaouAgentDouble::FreePort();
  std::string path = site_->InstallAgent({"listen=0", "port=" + std::to_string(port)});
  std::string message;
  uint64_t start = rec.clock.TickMs();
  EXPECT_FALSE(TVanAgentLauncher::EnsureAgentRunning("DAOU_VC", "127.0.0.1", port, message, rec.Wait()));
  // The last probe's reason comes first, and the bracketed part tells which route was taken, here
  // a fresh launch.
  EXPECT_EQ(message,
            "TCP connect failed (" + Where(port) + "): Connection refused (agent was launched from " + path + ")");
  EXPECT_EQ(rec.sleeps, std::vector<int32_t>(30, 500));
  EXPECT_EQ(rec.clock.TickMs() - start, 15000u);
  ASSERT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path), 1).size(), 1u);

  // The process is there now: no second start, and the text says so.
  rec.sleeps.clear();
  EXPECT_FALSE(TVanAgentLauncher::EnsureAgentRunning("daou_vc", "127.0.0.1", port, message, rec.Wait()));
  EXPECT_EQ(message, "TCP connect failed (" + Where(port) +
                         "): Connection refused (agent process exists but TCP port is unavailable)");
  // An existing process gets the full wait again, since it may still be opening its port.
  EXPECT_EQ(rec.sleeps.size(), 30u);
  EXPECT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path)).size(), 1u) << "launched once";
}

TEST_F(VanAgentLauncherTest, AnAgentThatStartsLateIsWaitedFor) {
  uint16_t port = TDaouAgentDouble::FreePort();
  std::string path = site_->InstallAgent({"port=" + std::to_string(port), "start_delay_ms=700"});
  std::string message;
  // Real sleeps: the agent opens its port 0.7 s after it starts.
  EXPECT_TRUE(TVanAgentLauncher::EnsureAgentRunning("daou_vc", "127.0.0.1", port, message));
  // Probes come before sleeps, so they fall at about 0, 500 and 1000 ms after the launch. A port
  // opened at 700 ms is met by the third.
  EXPECT_EQ(message, "VAN agent started and connected on " + Where(port) + ".");
  EXPECT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path), 1).size(), 1u);
  EXPECT_TRUE(TVanAgentLauncher::EnsureAgentRunning("daou_vc", "127.0.0.1", port, message));
  EXPECT_EQ(message, "VAN agent is already running on " + Where(port) + ".");

  // An agent that was already starting is waited for without a second start.
  site_->StopAgents();
  uint16_t port2 = TDaouAgentDouble::FreePort();
  // This copy lies outside the module folder, yet it is still recognised, because the process
  // check looks at the file name and not the path.
  std::string path2 = site_->InstallAgent({"port=" + std::to_string(port2), "start_delay_ms=700"}, "spare/Van");
  ASSERT_TRUE(TVanAgentLauncher::StartAgent(path2, message));
  ASSERT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path2), 1).size(), 1u);
  EXPECT_TRUE(TVanAgentLauncher::EnsureAgentRunning("daou_vc", "127.0.0.1", port2, message));
  EXPECT_EQ(message, "VAN agent process was running and connected on " + Where(port2) + ".");
  EXPECT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path2)).size(), 1u);
}

}  // namespace
}  // namespace varnel::test
