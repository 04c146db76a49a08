#pragma once
// The card-terminal provider registered as "mx_mercadopago_point": a Mercado Pago Point terminal through the
// processor's cloud API. Registered by id with its identity and capabilities; talking to the terminal is not part of
// this build yet, so every operation answers "not implemented" and nothing is sent anywhere.
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanProviderMercadoPagoPoint : public TVanProviderBase {
 public:
  static constexpr const char* kProviderId = "mx_mercadopago_point";

  std::string GetProviderId() override;
  std::string GetDisplayName() override;
  TVanConnectionKind GetConnectionKind() override;
  TVanCapabilities GetCapabilities() override;
  // Not ready until its connection exists.
  bool CheckReady(std::string& message) override;

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;
};

}  // namespace varnel
