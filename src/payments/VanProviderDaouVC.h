#pragma once
// The Daou IC reader, reached through the Daou agent on a local TCP port
// (127.0.0.1:23738 unless configured). Each operation makes sure the agent
// runs, sends one fixed-width frame and reads one reply. It uses only the
// configuration given to Initialize and the timings given here, so it may
// run on any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "payments/VanAgentLauncher.h"
#include "payments/VanProviderBase.h"
#include "payments/VanTcpAgentTransport.h"

namespace varnel {

struct TDaouTimings {
  int32_t ConnectTimeoutMs = 5000;
  int32_t ReadTimeoutMs = 60000;
  int32_t InterByteTimeoutMs = 1000;
  // The whole reply, on the process clock: a reply dripped inside its
  // pauses still ends.
  int32_t ReplyDeadlineMs = 60000;
  TVanAgentWait Agent;
};

class TVanProviderDaouVC : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "daou_vc";
  static constexpr const char* kDefaultHost = "127.0.0.1";
  static constexpr uint16_t kDefaultPort = 23738;

  explicit TVanProviderDaouVC(TDaouTimings timings = {});

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  // Whether the agent answers, starting it when needed.
  bool CheckReady(std::string& message) override;

  std::string GetAgentHost() const;
  // The configured port; 23738 when blank, not a number or outside 1..65535.
  uint16_t GetAgentPort() const;
  std::string GetTerminalTid() const;
  std::unique_ptr<TVanTcpAgentTransport> CreateTransport() const;
  bool EnsureAgent(std::string& message);

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;
  bool ApprovalsCarryNumbers() const override { return true; }

 private:
  TDaouTimings Timings;
};

}  // namespace varnel
