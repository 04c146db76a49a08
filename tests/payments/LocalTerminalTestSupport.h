#pragma once
// What the local-terminal tests share: a program folder of their own (the
// program "runs" from it, so the vendor module folder lies inside it), the
// doubles installed into it, fast timings with a recording sleep, and the
// end of every DaouVP process a test started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "payments/VanAgentLauncher.h"
#include "payments/VanProviderDaouVC.h"
#include "support/DaouAgentDouble.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace varnel::test {

class TLocalTerminalSite {
 public:
  explicit TLocalTerminalSite(const std::string& root) : root_(root + "/program") {
    EXPECT_TRUE(agentName_.Held());
    ForceDirectories(root_);
    SetExePathOverrideForTests(root_ + "/varnel");
  }
  ~TLocalTerminalSite() {
    StopAgents();
    SetExePathOverrideForTests("");
  }

  const std::string& Root() const { return root_; }
  std::string ExeDir() const { return root_ + "/"; }
  // "lib/Van" (or another spelling) inside the program folder, created.
  std::string ModuleDir(const std::string& name = "lib/Van") const {
    ForceDirectories(root_ + "/" + name);
    return root_ + "/" + name;
  }

  // The DaouVP double in the module folder with its configuration lines.
  std::string InstallAgent(const std::vector<std::string>& conf, const std::string& folder = "lib/Van") {
    std::string dir = ModuleDir(folder);
    std::string path = dir + "/DaouVP";
    CopyFileBytes(VARNEL_FAKE_DAOUVP, path);
    ::chmod(path.c_str(), 0755);
    std::string text;
    for (const auto& line : conf) text += line + "\n";
    WriteFileBytes(dir + "/DaouVP.conf", text);
    agentDirs_.push_back(dir);
    return path;
  }
  // The pids that the DaouVP in `dir` noted, waiting (up to the wait's deadline) for `count`.
  static std::vector<pid_t> Launches(const std::string& dir, size_t count = 0) {
    std::vector<pid_t> pids;
    WaitUntil([&] {
      pids.clear();
      for (const auto& line : SplitLines(ReadFileBytes(dir + "/launches.log")))
        if (!TrimText(line).empty()) pids.push_back(static_cast<pid_t>(std::stol(line)));
      return pids.size() >= count;
    });
    return pids;
  }
  // Copies a built library into the program folder under `relative`.
  std::string InstallLibrary(const std::string& built, const std::string& relative) {
    std::string path = root_ + "/" + relative;
    ForceDirectories(ExtractFileDir(path));
    CopyFileBytes(built, path);
    return path;
  }

  // Ends the DaouVP processes this test started (by their noted pids).
  void StopAgents() {
    for (const auto& dir : agentDirs_) {
      for (pid_t pid : Launches(dir)) {
        if (::kill(pid, SIGTERM) != 0) continue;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    agentDirs_.clear();
  }

 private:
  // The program finds a running agent by its name among the machine's
  // processes: one test at a time starts a DaouVP, or counts on none running.
  TMachineTurn agentName_{"program-DaouVP"};
  std::string root_;
  std::vector<std::string> agentDirs_;
};

// A fixture (DataDirTest or one built on it) with a program folder of its own.
template <typename Base>
class WithLocalTerminalSite : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    site_ = std::make_unique<TLocalTerminalSite>(this->temp_->Path());
  }
  // The agents end before the data folder goes.
  void TearDown() override {
    site_.reset();
    Base::TearDown();
  }
  std::unique_ptr<TLocalTerminalSite> site_;
};

// Waits that move a fake clock instead of sleeping, and note each sleep.
struct TRecordedWait {
  TFakeClock clock;
  std::vector<int32_t> sleeps;
  TVanAgentWait Wait(int32_t probeTimeoutMs = 500) {
    TVanAgentWait w;
    w.ProbeConnectTimeoutMs = probeTimeoutMs;
    w.ProbeReadTimeoutMs = probeTimeoutMs;
    w.Sleep = [this](int32_t ms) {
      sleeps.push_back(ms);
      clock.AdvanceMs(ms);
    };
    return w;
  }
};

// Short real time-outs for an agent on loopback, and the recorded wait.
inline TDaouTimings FastDaouTimings(TRecordedWait& wait) {
  TDaouTimings t;
  t.ConnectTimeoutMs = 1000;
  t.ReadTimeoutMs = 400;
  t.InterByteTimeoutMs = 150;
  t.Agent = wait.Wait();
  return t;
}

inline std::string Where(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace varnel::test
