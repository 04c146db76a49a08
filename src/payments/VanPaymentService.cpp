#include "payments/VanPaymentService.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"

namespace varnel {

namespace {

std::atomic<bool> g_gateBusy{false};

const char* const kImplementedProviders[] = {"manual", "daou_vc", "kcp_cat", "mx_mercadopago_point", "mx_clip_pinpad"};

// Leaves the gate on every way out of an operation.
struct TGateLease {
  ~TGateLease() { TVanPaymentGate::Leave(); }
};

}  // namespace

bool TVanPaymentGate::TryEnter() { return !g_gateBusy.exchange(true, std::memory_order_acq_rel); }
void TVanPaymentGate::Leave() { g_gateBusy.store(false, std::memory_order_release); }
bool TVanPaymentGate::IsBusy() { return g_gateBusy.load(std::memory_order_acquire); }

std::string TVanPaymentService::NormalizeProviderId(const std::string& providerId) {
  for (const char* id : kImplementedProviders)
    if (SameTextAscii(providerId, id)) return id;
  return TVanProviderManual::kProviderId;
}

bool TVanPaymentService::TryLoadTerminalConfig(TVanTerminalConfig& config) {
  std::string terminalId = TStoreContextService::GetTerminalId();
  TVanTerminalRepository::EnsureTerminal(terminalId);
  return TVanTerminalRepository::TryGetByTerminal(terminalId, config);
}

std::string TVanPaymentService::GetActiveProviderId() {
  TVanTerminalConfig config;
  if (!TryLoadTerminalConfig(config)) return TVanProviderManual::kProviderId;
  return NormalizeProviderId(config.ProviderId);
}

IVanProviderRef TVanPaymentService::CreateInitializedProvider(const std::string& providerId,
                                                              const TVanTerminalConfig& config) {
  IVanProviderRef provider = TVanProviderRegistry::CreateProvider(providerId);
  TVanResult init = provider->Initialize(config);
  if (!VanResultSucceeded(init)) throw std::runtime_error(init.Message);
  return provider;
}

TVanApprovalResponse TVanPaymentService::Execute(const TVanApprovalRequest& request) {
  if (!TVanPaymentGate::TryEnter())
    return VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsUnavailable, kBusyMessage), request.Operation);
  TGateLease lease;

  TVanTerminalConfig config;
  bool loaded = TryLoadTerminalConfig(config);
  std::string providerId = loaded ? NormalizeProviderId(config.ProviderId) : TVanProviderManual::kProviderId;

  IVanProviderRef provider;
  if (providerId != TVanProviderManual::kProviderId) {
    provider = CreateInitializedProvider(providerId, config);
  } else {
    TVanTerminalConfig manual;
    if (!TryLoadTerminalConfig(manual)) manual = TVanTerminalConfig();
    manual.ProviderId = TVanProviderManual::kProviderId;
    manual.ConnectionKind = TVanConnectionKind::vckManual;
    manual.TerminalTid.clear();
    manual.ConnectionValue1.clear();
    manual.ConnectionValue2.clear();
    provider = std::make_shared<TVanProviderManual>();
    provider->Initialize(manual);
  }
  return provider->Execute(request);
}

TVanApprovalResponse TVanPaymentService::ApproveCard(int64_t amount, int64_t taxAmount, const std::string& attemptId,
                                                     const std::string& orderId) {
  TVanApprovalRequest request;
  request.Operation = TVanOperation::voCreditApprove;
  request.Amount = amount;
  request.TaxAmount = taxAmount;
  request.ExtraAmount = 0;
  request.InstallmentMonths = 0;
  request.AttemptId = attemptId;
  request.OrderId = orderId;
  return Execute(request);
}

}  // namespace varnel
