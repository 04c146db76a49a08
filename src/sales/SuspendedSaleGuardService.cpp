/*
 * Decides whether a sale may be held or restored and classes the payment of an order. Both checks
 * start from kNotFound and replace it only once a definite answer is reached, so missing facts and
 * exceptions end in a refusal. Conditions that need only the request or the terminal's role are
 * tested before the state source is asked. CheckHold and ClassifyPayment share
 * ClassOfPaymentState, so they judge the same payment facts alike.
 */
#include "sales/SuspendedSaleGuardService.h"

#include <stdexcept>

#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "printing/PrintPoolService.h"

namespace varnel {

namespace {

bool IsSubTerminal() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

// All three statuses must agree. A declined attempt whose finalization is not "failed", or whose
// recovery is anything but "none", does not count as failed.
bool SafelyFailed(const TSuspendedSaleAttemptState& attempt) {
  return (SameTextAscii(attempt.ApprovalStatus, "declined") || SameTextAscii(attempt.ApprovalStatus, "cancelled")) &&
         SameTextAscii(attempt.FinalizationStatus, "failed") && SameTextAscii(attempt.RecoveryStatus, "none");
}

// The first condition met gives the code, so the order matters: a linked sale without lines
// reports kNotPlainSale, not kNoLines. Order type and channel are compared exactly, case included.
uint8_t HoldRequestCode(const TSuspendedSaleHoldRequest& r) {
  using namespace SuspendedSaleCode;
  if (IsSubTerminal()) return kSubTerminal;
  if (r.IsLinked) return kNotPlainSale;
  if (!IsBlank(r.LinkedRef) || !IsBlank(r.SecondRef) || !IsBlank(r.ThirdRef)) return kNotPlainSale;
  if (r.OrderType != "store" || r.SalesChannel != "pos") return kNotPlainSale;
  for (bool flag : r.ActivityFlags)
    if (flag) return kActivity;
  for (bool flag : r.FurtherFlags)
    if (flag) return kFurtherFlag;
  // A sale with lines but a blank id cannot be looked up, hence kNotFound.
  if (r.LineCount > 0) return IsBlank(r.SaleId) ? kNotFound : kAllowed;
  return kNoLines;
}

}  // namespace

TSuspendedSaleGuardService::TSuspendedSaleGuardService(ISuspendedSaleGuardStateSourceRef stateSource,
                                                       TPendingJobQuery pendingJob)
    : StateSource(std::move(stateSource)), PendingJob(std::move(pendingJob)) {
  // Refused here because the methods use StateSource without testing it.
  if (!StateSource) throw std::invalid_argument("Guard state source is required");
  if (!PendingJob) PendingJob = [](const std::string& saleId) { return TPrintPoolService::HasPendingJob(saleId); };
}

// "Nothing paid" is the last result, reached only when no fact speaks against it. An order that
// was not found, with no payments and no attempts, therefore gives kNothingPaid.
uint8_t TSuspendedSaleGuardService::ClassOfPaymentState(const TSuspendedSalePaymentState& state) {
  using namespace SuspendedSalePayment;
  if (!state.Known) return kUndecided;
  // Tested before HasPayments, as a paid order with payment rows would otherwise come out
  // undecided.
  if (state.OrderFound && SameTextAscii(state.PaymentStatus, "paid")) return kPaid;
  if (state.HasPayments) return kUndecided;
  if (state.OrderFound && (state.OrderStatus != "PENDING" || state.PaymentStatus != "pending")) return kUndecided;
  // One attempt that did not clearly fail is enough to leave the payment undecided.
  for (const TSuspendedSaleAttemptState& attempt : state.Attempts)
    if (SameTextAscii(attempt.RecoveryStatus, "operator_resolved") || !SafelyFailed(attempt)) return kUndecided;
  return kNothingPaid;
}

uint8_t TSuspendedSaleGuardService::ClassifyPayment(const std::string& orderId) {
  try {
    return ClassOfPaymentState(StateSource->GetPaymentState(orderId));
  } catch (...) {
    // What cannot be read may have been paid.
    return SuspendedSalePayment::kUndecided;
  }
}

void TSuspendedSaleGuardService::CheckRestore(int32_t cartLineCount, const std::string& terminalId,
                                              TSuspendedSaleEligibilityResult& result,
                                              const TSuspendedSaleSnapshot& snapshot) {
  using namespace SuspendedSaleCode;
  result.SetCode(kNotFound);
  if (cartLineCount != 0) {
    result.SetCode(kCartNotEmpty);
    return;
  }
  try {
    if (IsSubTerminal()) {
      result.SetCode(kSubTerminal);
      return;
    }
    // Returns with the kNotFound set at the start, as does an unknown state below.
    if (IsBlank(terminalId) || snapshot.Lines.empty()) return;
    const TSuspendedSaleRestoreState state = StateSource->GetRestoreState(terminalId, snapshot);
    if (!state.Known) return;
    // When several obstacles apply, only the first is reported: a busy slot before an unavailable
    // item, and that before changed settings.
    if (state.TerminalSlotBusy) {
      result.SetCode(kSlotBusy);
    } else if (state.ItemUnavailable) {
      result.SetCode(kItemUnavailable);
    } else if (state.StoreCurrencyCode != snapshot.CurrencyCode ||
               state.StoreCurrencyMinorUnit != snapshot.CurrencyMinorUnit ||
               state.TaxSettingsFingerprint != snapshot.TaxSettingsFingerprint) {
      result.SetCode(kSettingsChanged);
    } else {
      result.SetCode(kAllowed);
      // Must follow SetCode, which clears the notices.
      result.Notices = state.Notices;
    }
  } catch (...) {
    // Also takes back a kAllowed already set if copying the notices raises.
    result.SetCode(kNotFound);
  }
}

void TSuspendedSaleGuardService::CheckHold(const TSuspendedSaleHoldRequest& request,
                                           TSuspendedSaleEligibilityResult& result) {
  using namespace SuspendedSaleCode;
  result.SetCode(kNotFound);
  try {
    const uint8_t code = HoldRequestCode(request);
    if (code != kAllowed) {
      result.SetCode(code);
      return;
    }
    // The sale's id is passed as the order id.
    const TSuspendedSalePaymentState state = StateSource->GetPaymentState(request.SaleId);
    if (!state.Known) return;
    // Paid and undecided both block the hold with the same code. The print query runs only when
    // nothing is paid.
    if (ClassOfPaymentState(state) != SuspendedSalePayment::kNothingPaid)
      result.SetCode(kPaymentActivity);
    else if (PendingJob(request.SaleId))
      result.SetCode(kPrintPending);
    else
      result.SetCode(kAllowed);
  } catch (...) {
    result.SetCode(kNotFound);
  }
}

}  // namespace varnel
