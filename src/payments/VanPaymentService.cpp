#include "payments/VanPaymentService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/AppThread.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/UserWait.h"
#include "i18n/UiText.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"

namespace varnel {

namespace {

std::atomic<bool> g_gateBusy{false};

const char* const kImplementedProviders[] = {"manual", "daou_vc", "kcp_cat", "mx_mercadopago_point", "mx_clip_pinpad"};

}  // namespace

bool TVanPaymentGate::TryEnter() { return !g_gateBusy.exchange(true, std::memory_order_acq_rel); }
void TVanPaymentGate::Leave() { g_gateBusy.store(false, std::memory_order_release); }
bool TVanPaymentGate::IsBusy() { return g_gateBusy.load(std::memory_order_acquire); }

// ---- a loaded operation ----

TVanPreparedOperation::~TVanPreparedOperation() { LeaveGate(); }

void TVanPreparedOperation::LeaveGate() {
  if (!FHoldsGate) return;
  FHoldsGate = false;
  TVanPaymentGate::Leave();
}

TVanApprovalResponse TVanPreparedOperation::Run() {
  if (FRan) throw std::logic_error("VAN operation already ran.");
  FRan = true;
  if (FBusy)
    return VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsUnavailable, TVanPaymentService::kBusyMessage),
                                 FRequest.Operation);
  // Leaves the gate on every way out of the run.
  struct TLease {
    TVanPreparedOperation* Op;
    ~TLease() { Op->LeaveGate(); }
  } lease{this};
  return FProvider->Execute(FRequest);
}

// ---- the service ----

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

std::unique_ptr<TVanPreparedOperation> TVanPaymentService::Load(const TVanApprovalRequest& request) {
  std::unique_ptr<TVanPreparedOperation> op(new TVanPreparedOperation());
  op->FRequest = request;
  if (!TVanPaymentGate::TryEnter()) {
    op->FBusy = true;
    return op;
  }
  // From here on the operation holds the gate; a raise frees it with the gate.
  op->FHoldsGate = true;

  TVanTerminalConfig config;
  bool loaded = TryLoadTerminalConfig(config);
  std::string providerId = loaded ? NormalizeProviderId(config.ProviderId) : TVanProviderManual::kProviderId;
  op->FProviderId = providerId;

  if (providerId != TVanProviderManual::kProviderId) {
    op->FProvider = CreateInitializedProvider(providerId, config);
  } else {
    TVanTerminalConfig manual = loaded ? config : TVanTerminalConfig();
    manual.ProviderId = TVanProviderManual::kProviderId;
    manual.ConnectionKind = TVanConnectionKind::vckManual;
    manual.TerminalTid.clear();
    manual.ConnectionValue1.clear();
    manual.ConnectionValue2.clear();
    op->FProvider = std::make_shared<TVanProviderManual>();
    op->FProvider->Initialize(manual);
  }
  return op;
}

TVanApprovalResponse TVanPaymentService::Execute(const TVanApprovalRequest& request) {
  std::shared_ptr<TVanPreparedOperation> op = Load(request);
  if (!IsMainThread()) return op->Run();
  // On the UI thread the terminal or its cloud is asked from a worker while
  // the screen stays served. A card operation cannot be taken back halfway,
  // so this wait offers no Cancel; the provider's own time-outs end it.
  struct TOutcome {
    TVanApprovalResponse Response;
    std::exception_ptr Error;
  };
  auto outcome = std::make_shared<TOutcome>();
  TUserWork work;
  work.Run = [op, outcome] {
    try {
      outcome->Response = op->Run();
    } catch (...) {
      outcome->Error = std::current_exception();
    }
  };
  work.Cancellable = false;
  RunUserWait(UiText("카드 단말기의 응답을 기다리는 중...", "Waiting for the card terminal..."), std::move(work));
  if (outcome->Error) std::rethrow_exception(outcome->Error);
  return outcome->Response;
}

TVanApprovalRequest TVanPaymentService::CardApprovalRequest(int64_t amount, int64_t taxAmount,
                                                            const std::string& attemptId, const std::string& orderId) {
  TVanApprovalRequest request;
  request.Operation = TVanOperation::voCreditApprove;
  request.Amount = amount;
  request.TaxAmount = taxAmount;
  request.ExtraAmount = 0;
  request.InstallmentMonths = 0;
  request.AttemptId = attemptId;
  request.OrderId = orderId;
  return request;
}

std::unique_ptr<TVanPreparedOperation> TVanPaymentService::LoadCardApproval(int64_t amount, int64_t taxAmount,
                                                                            const std::string& attemptId,
                                                                            const std::string& orderId) {
  return Load(CardApprovalRequest(amount, taxAmount, attemptId, orderId));
}

TVanApprovalResponse TVanPaymentService::ApproveCard(int64_t amount, int64_t taxAmount, const std::string& attemptId,
                                                     const std::string& orderId) {
  return Execute(CardApprovalRequest(amount, taxAmount, attemptId, orderId));
}

// ---- running on a worker ----

struct TVanBackgroundCall::TState {
  std::mutex Lock;
  bool Finished = false;
  bool Delivered = false;
  TVanCallOutcome Outcome;
  TDone Done;
  std::thread::id UiThread;
};

namespace {

// UI thread. Done is moved out first: it may free the call that holds the state.
void DeliverOutcome(const std::shared_ptr<TVanBackgroundCall::TState>& state) {
  TVanBackgroundCall::TDone done;
  TVanCallOutcome outcome;
  {
    std::lock_guard<std::mutex> guard(state->Lock);
    if (state->Delivered || !state->Finished) return;
    state->Delivered = true;
    done = std::move(state->Done);
    state->Done = nullptr;
    outcome = state->Outcome;
  }
  if (done) done(outcome);
}

}  // namespace

TVanBackgroundCall::TVanBackgroundCall(std::unique_ptr<TVanPreparedOperation> operation, TDone done)
    : FState(std::make_shared<TState>()) {
  FState->Done = std::move(done);
  FState->UiThread = std::this_thread::get_id();
  std::shared_ptr<TState> state = FState;
  std::shared_ptr<TVanPreparedOperation> op(std::move(operation));
  FWorker = std::thread([state, op] {
    TVanCallOutcome outcome;
    try {
      outcome.Response = op->Run();
    } catch (const std::exception& e) {
      outcome.Raised = true;
      outcome.Error = e.what();
    } catch (...) {
      outcome.Raised = true;
      outcome.Error = "unknown error";
    }
    {
      std::lock_guard<std::mutex> guard(state->Lock);
      state->Outcome = std::move(outcome);
      state->Finished = true;
    }
    // Without a dispatcher that really queues, the post runs here on the
    // worker: the answer then waits for Poll or Wait on the UI thread.
    UiDispatcher().Post([state] {
      if (std::this_thread::get_id() == state->UiThread) DeliverOutcome(state);
    });
  });
}

TVanBackgroundCall::~TVanBackgroundCall() {
  Wait();
  std::lock_guard<std::mutex> guard(FState->Lock);
  FState->Done = nullptr;
}

bool TVanBackgroundCall::Finished() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Finished;
}

bool TVanBackgroundCall::Delivered() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Delivered;
}

bool TVanBackgroundCall::Poll() {
  if (!Finished() || Delivered()) return false;
  Wait();
  return true;
}

void TVanBackgroundCall::Wait() {
  if (FWorker.joinable()) FWorker.join();
  DeliverOutcome(FState);
}

}  // namespace varnel
