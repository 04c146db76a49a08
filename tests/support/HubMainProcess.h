#pragma once
// The main terminal of the sub-terminal tests: hub_main_double in a process of its
// own with its own data folder, started with a free port and driven over its
// standard input (one command a line, one answer line each); and this
// process as the sub terminal it approved.
#include <stdexcept>
#include <string>
#include <utility>

#include "core/ServerSessionService.h"
#include "support/ChildProcess.h"

namespace varnel::test {

class THubMainProcess {
 public:
  THubMainProcess(const std::string& dataDir, int port, const std::string& token, const std::string& subId,
                  const std::string& subName)
      : process_({HUB_MAIN_DOUBLE_PATH, dataDir, std::to_string(port), token, subId, subName}, {true, ""}) {
    if (!process_.Started()) throw std::runtime_error(std::string("cannot start ") + HUB_MAIN_DOUBLE_PATH);
    const std::string first = ReadLine(60000);
    if (first != "ready") throw std::runtime_error("the main terminal did not start: " + first);
  }

  ~THubMainProcess() {
    process_.Write("quit\n");
    process_.CloseInput();
    process_.Stop(0, 5000);
  }
  THubMainProcess(const THubMainProcess&) = delete;
  THubMainProcess& operator=(const THubMainProcess&) = delete;

  // The answer line of one command ("ok ..." or "err ...").
  std::string Command(const std::string& line) {
    process_.Write(line + "\n");
    return ReadLine(30000);
  }
  // What follows "ok " of the answer; empty on an error.
  std::string Ask(const std::string& line) {
    const std::string answer = Command(line);
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
  }

 private:
  std::string ReadLine(int timeoutMs) { return process_.ReadLine(timeoutMs).value_or("err no answer"); }

  TChildProcess process_;
};

// This process as an approved sub terminal of the main at 127.0.0.1:port.
inline void BecomeApprovedSubOf(int port, const std::string& subId, const std::string& subName,
                                const std::string& token) {
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"multi_pos_role", "sub"},
                                   {"multi_pos_instance_terminal_id", subId},
                                   {"multi_pos_device_name", subName},
                                   {"multi_pos_device_status", "approved"},
                                   {"multi_pos_device_token", token},
                                   {"multi_pos_manual_main_host", "127.0.0.1"},
                                   {"multi_pos_manual_main_port", std::to_string(port)}})
    TServerSessionService::SetAppSetting(key, value);
}

}  // namespace varnel::test
