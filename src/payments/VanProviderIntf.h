#pragma once
// What every card-terminal provider offers. A provider takes one request and
// fills one response; terminal, agent, library and network failures come back
// as a result status with an English message, never as an exception.
#include <functional>
#include <memory>
#include <string>

#include "data/VanTypes.h"

namespace varnel {

class IVanProvider {
 public:
  virtual ~IVanProvider() = default;
  virtual std::string GetProviderId() = 0;
  virtual std::string GetDisplayName() = 0;
  virtual TVanConnectionKind GetConnectionKind() = 0;
  virtual TVanCapabilities GetCapabilities() = 0;
  virtual TVanResult Initialize(const TVanTerminalConfig& config) = 0;
  virtual TVanApprovalResponse Execute(const TVanApprovalRequest& request) = 0;
  virtual bool CheckReady(std::string& message) = 0;
};

// The provider lives as long as a reference to it is held.
using IVanProviderRef = std::shared_ptr<IVanProvider>;
using TVanProviderFactory = std::function<IVanProviderRef()>;

}  // namespace varnel
