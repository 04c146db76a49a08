// DaouVP: the stand-in agent program the launcher starts. It reads
// "DaouVP.conf" from its working folder (which must be its own folder),
// notes each start in "launches.log", and runs the loopback agent double on
// the configured port (or, with listen=0, runs without ever opening it).
// It ends on SIGTERM or after lifetime_ms, so none outlives its test.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "support/DaouAgentDouble.h"

using varnel::test::TDaouAgentAnswer;
using varnel::test::TDaouAgentDouble;
using varnel::test::TDaouAgentScript;

namespace {

std::map<std::string, std::string> ReadConf(const std::string& path) {
  std::map<std::string, std::string> conf;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) conf[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return conf;
}

int IntOf(const std::map<std::string, std::string>& conf, const std::string& key, int fallback) {
  auto it = conf.find(key);
  return it == conf.end() || it->second.empty() ? fallback : std::stoi(it->second);
}

TDaouAgentAnswer AnswerOf(const std::string& text) {
  if (text == "silence") return TDaouAgentAnswer::Silence;
  if (text == "error") return TDaouAgentAnswer::ErrorCode;
  if (text == "wrong_type") return TDaouAgentAnswer::WrongType;
  if (text == "partial_close") return TDaouAgentAnswer::PartialClose;
  if (text == "partial_open") return TDaouAgentAnswer::PartialOpen;
  return TDaouAgentAnswer::Reply;
}

}  // namespace

int main() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

  char cwd[PATH_MAX] = {0};
  if (!::getcwd(cwd, sizeof cwd)) return 2;
  const std::string folder = cwd;
  auto conf = ReadConf(folder + "/DaouVP.conf");
  {
    std::ofstream log(folder + "/launches.log", std::ios::app);
    log << ::getpid() << ' ' << folder << '\n';
  }

  TDaouAgentScript script;
  script.Answer = AnswerOf(conf["answer"]);
  if (conf.count("code")) script.Code = conf["code"];
  script.StartDelayMs = IntOf(conf, "start_delay_ms", 0);
  const int lifetimeMs = IntOf(conf, "lifetime_ms", 20000);

  std::unique_ptr<TDaouAgentDouble> agent;
  if (IntOf(conf, "listen", 1) != 0)
    agent = std::make_unique<TDaouAgentDouble>(script, static_cast<uint16_t>(IntOf(conf, "port", 0)));

  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetimeMs);
  size_t reported = 0;
  while (std::chrono::steady_clock::now() < end) {
    timespec slice{0, 50 * 1000 * 1000};
    if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) break;
    if (!agent) continue;
    auto requests = agent->Requests();
    std::ofstream log(folder + "/requests.log", std::ios::app);
    for (; reported < requests.size(); ++reported) {
      log << requests[reported].Type << ' ' << requests[reported].Problems.size();
      for (const auto& p : requests[reported].Problems) log << " | " << p;
      log << '\n';
    }
  }
  return 0;
}
