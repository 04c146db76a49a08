#pragma once
// The KCP CAT terminal, on a COM port or the local network, driven through
// the KCP library: one library transaction per operation. The library is
// loaded on the first operation and unloaded with the provider. It uses only
// the configuration given to Initialize.
#include <string>

#include "payments/KcpCatDll.h"
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderKcpCat : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "kcp_cat";

  TVanProviderKcpCat() = default;
  ~TVanProviderKcpCat() override;

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  // Whether the library loads.
  bool CheckReady(std::string& message) override;

  TVanApprovalResponse ExecuteTransaction(const TVanApprovalRequest& request);

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;
  bool ApprovalsCarryNumbers() const override { return true; }

 private:
  TKcpCatDll Dll;
};

}  // namespace varnel
