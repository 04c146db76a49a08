#pragma once
// The single door to the card terminal. Every operation reads this
// terminal's registration, creates and initialises a fresh provider and runs
// behind one process-wide busy gate, so two terminal operations never run at
// the same time. No registration, or a provider that is not implemented,
// means manual mode: the manual provider approves without a device.
#include <string>

#include "data/VanTypes.h"
#include "payments/VanProviderIntf.h"

namespace varnel {

// The busy gate: an atomic test-and-set, so a second operation is refused
// whether it starts on the same thread (nested) or on another one.
class TVanPaymentGate {
 public:
  // False when an operation holds the gate; otherwise takes it.
  static bool TryEnter();
  static void Leave();
  static bool IsBusy();
};

class TVanPaymentService {
 public:
  static constexpr const char* kBusyMessage = "Another VAN operation is already in progress.";

  // One of "manual", "daou_vc", "kcp_cat", "mx_mercadopago_point",
  // "mx_clip_pinpad" (letter case ignored, not trimmed); anything else "manual".
  static std::string NormalizeProviderId(const std::string& providerId);
  // Makes sure this terminal has a registration, then reads it.
  bool TryLoadTerminalConfig(TVanTerminalConfig& config);
  std::string GetActiveProviderId();
  // Raises the initialisation result's message when it is not a success.
  IVanProviderRef CreateInitializedProvider(const std::string& providerId, const TVanTerminalConfig& config);
  TVanApprovalResponse Execute(const TVanApprovalRequest& request);
  // A card approval of the amount with its tax share, for the attempt and
  // order the sale flow prepared.
  TVanApprovalResponse ApproveCard(int64_t amount, int64_t taxAmount, const std::string& attemptId,
                                   const std::string& orderId);
};

}  // namespace varnel
