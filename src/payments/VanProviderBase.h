#pragma once
// The common base of the card-terminal providers: keeps the configuration it
// was initialised with and refuses to run an operation before that.
#include <string>

#include "payments/VanProviderIntf.h"

namespace varnel {

class TVanProviderBase : public IVanProvider {
 public:
  TVanResult Initialize(const TVanTerminalConfig& config) override;
  bool CheckReady(std::string& message) override;
  // Raises "VAN provider not initialized: %s" before Initialize; otherwise
  // runs the provider's own operation.
  TVanApprovalResponse Execute(const TVanApprovalRequest& request) final;

  bool IsInitialized() const { return Initialized; }
  const TVanTerminalConfig& GetConfig() const { return Config; }

 protected:
  virtual TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) = 0;

  // A success built from a result: the result's fields, then the four texts
  // (an empty message replaces the result's message).
  static TVanApprovalResponse BuildResponse(const TVanApprovalRequest& request, const TVanResult& result,
                                            const std::string& approvalNo, const std::string& vanTransactionNo,
                                            const std::string& responseCode, const std::string& responseMessage);

  TVanTerminalConfig Config;
  bool Initialized = false;
};

// The answer of a provider that is registered but cannot talk to its
// terminal or processor yet: "%s provider is registered but not implemented yet."
TVanApprovalResponse VanNotImplementedResponse(const TVanApprovalRequest& request, const std::string& displayName);
std::string VanNotImplementedMessage(const std::string& displayName);

}  // namespace varnel
