#pragma once
// The single door to the card terminal. Every operation reads this
// terminal's registration, creates and initialises a fresh provider and runs
// behind one process-wide busy gate, so two terminal operations never run at
// the same time. No registration, or a provider that is not implemented,
// means manual mode: the manual provider approves without a device.
//
// An operation comes in two steps: loading (the registration is read and the
// provider made, on the UI thread, since it reads the database) and running
// (the provider talks to its terminal, on any thread). The gate is taken by
// loading and left when the run ends, or when an operation that never ran is
// dropped. TVanBackgroundCall runs a loaded operation on a worker of its own
// and hands the outcome back on the UI thread, so a screen keeps painting
// while a terminal takes its time.
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// One loaded terminal operation. Holds the gate from loading until Run ends
// or the object goes. Loaded while another operation held the gate, it
// never reaches a provider: Run gives the busy answer.
class TVanPreparedOperation {
 public:
  ~TVanPreparedOperation();
  TVanPreparedOperation(const TVanPreparedOperation&) = delete;
  TVanPreparedOperation& operator=(const TVanPreparedOperation&) = delete;

  // Once. A provider's exception passes through, after the gate is left.
  TVanApprovalResponse Run();
  bool RefusedAsBusy() const { return FBusy; }
  // The normalised id of the provider it runs; empty when refused as busy.
  const std::string& ProviderId() const { return FProviderId; }
  const TVanApprovalRequest& Request() const { return FRequest; }

 private:
  friend class TVanPaymentService;
  TVanPreparedOperation() = default;
  void LeaveGate();

  TVanApprovalRequest FRequest;
  std::string FProviderId;
  IVanProviderRef FProvider;
  bool FHoldsGate = false;
  bool FBusy = false;
  bool FRan = false;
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
  // UI thread. Raises (with the gate left) when the provider cannot be initialised.
  std::unique_ptr<TVanPreparedOperation> Load(const TVanApprovalRequest& request);
  // Loads on the calling thread; runs there too, except on the UI thread,
  // where it runs on a worker behind a wait without Cancel.
  TVanApprovalResponse Execute(const TVanApprovalRequest& request);
  // A card approval of the amount with its tax share, for the attempt and
  // order the sale flow prepared.
  static TVanApprovalRequest CardApprovalRequest(int64_t amount, int64_t taxAmount, const std::string& attemptId,
                                                 const std::string& orderId);
  std::unique_ptr<TVanPreparedOperation> LoadCardApproval(int64_t amount, int64_t taxAmount,
                                                          const std::string& attemptId, const std::string& orderId);
  TVanApprovalResponse ApproveCard(int64_t amount, int64_t taxAmount, const std::string& attemptId,
                                   const std::string& orderId);
};

// How a run ended: the provider's answer, or the text of what it raised.
struct TVanCallOutcome {
  bool Raised = false;
  std::string Error;
  TVanApprovalResponse Response;
};

// Runs a loaded operation on a thread of its own. The outcome reaches Done
// exactly once, on the thread that made the call (the UI thread): posted
// through the UI dispatcher when the run ends, or when Poll finds it
// finished, or at the latest when Wait runs or the call is freed (both wait
// for the worker), so an answer of the terminal is never dropped.
class TVanBackgroundCall {
 public:
  using TDone = std::function<void(const TVanCallOutcome& outcome)>;

  TVanBackgroundCall(std::unique_ptr<TVanPreparedOperation> operation, TDone done);
  ~TVanBackgroundCall();
  TVanBackgroundCall(const TVanBackgroundCall&) = delete;
  TVanBackgroundCall& operator=(const TVanBackgroundCall&) = delete;

  // The worker has finished its run.
  bool Finished() const;
  // The outcome has gone to Done.
  bool Delivered() const;
  // UI thread: waits for the worker, then delivers when not yet delivered.
  void Wait();
  // UI thread: delivers a finished run not yet delivered; true when it did.
  bool Poll();

  struct TState;

 private:
  std::shared_ptr<TState> FState;
  std::thread FWorker;
};

}  // namespace varnel
