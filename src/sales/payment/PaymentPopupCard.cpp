// The payment popup's card approval and member points. A card approval is
// wrapped in the caller's begin and status callbacks, so the attempt is on
// disk before the terminal is asked and its outcome after; the terminal is
// asked on a worker while the popup waits with every tender shut. An outcome
// that cannot be known locks the popup against a second charge.
#include <algorithm>

#include "core/AmountMath.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "customers/LoyaltyService.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/PaymentGuidanceMessages.h"
#include "payments/VanPaymentService.h"
#include "sales/payment/PaymentPopupModel.h"

namespace varnel {

namespace {

std::string CardApprovalCaption() { return UiText("카드 승인", "Card Approval"); }

std::string IdleCardStatus() {
  return UiText("결제 금액을 입력한 뒤 확인을 누르면 카드 승인을 진행합니다.",
                "Enter the payment amount and press Confirm to proceed with card approval.");
}

int64_t SumPoints(const std::vector<TOrderPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries)
    if (SameTextAscii(e.PaymentMethod, "points")) sum += e.Amount;
  return sum;
}

}  // namespace

int64_t TPaymentPopupModel::CardTaxShare(int64_t amount) const {
  if (!FIssueReceipt || FOptionTaxAmount <= 0 || FTotal <= 0) return 0;
  return MulDivAmount(amount, FOptionTaxAmount, FTotal);
}

// ---- card ----

void TPaymentPopupModel::ConfirmCard() {
  if (TenderActionsBlocked()) return;
  const int64_t remaining = RemainingAmount();
  const int64_t entered = EnteredAmount();
  if (remaining <= 0 || entered <= 0) return;
  const int64_t amount = std::min(entered, remaining);

  std::string pointsError;
  if (!ValidatePointPayments(pointsError)) {
    AppMessageBox(nullptr, pointsError, UiText("포인트", "Points"), MB_OK | MB_ICONWARNING);
    return;
  }

  TPaymentAttemptDraft draft;
  std::string error;
  if (FCallbacks.OnBeginAttempt) {
    try {
      FCallbacks.OnBeginAttempt(draft, amount, error);
    } catch (const std::exception& e) {
      // Nothing was charged: the prepare step refused before the terminal.
      error = LoggedUserErrorText("PaymentPopup card attempt", e);
    }
  }
  // The terminal is never asked for a charge no attempt on disk stands for.
  if (error.empty() && IsBlank(draft.PaymentAttemptId))
    error = UiText("결제 시도를 기록하지 못해 카드 승인을 시작하지 않았습니다.",
                   "The payment attempt could not be recorded, so the card approval was not started.");
  if (!error.empty()) {
    FCardStatus = UiText("카드 승인 준비 중 오류가 발생했습니다.", "Could not prepare the card approval.");
    Changed();
    AppMessageBox(nullptr, error, CardApprovalCaption(), MB_OK | MB_ICONERROR);
    return;
  }

  FCardStatus = UiText("카드 승인을 처리하는 중입니다...", "Processing card approval...");
  const int64_t tax = CardTaxShare(amount);
  TVanPaymentService van;
  std::unique_ptr<TVanPreparedOperation> operation;
  try {
    FCardManual = SameTextAscii(van.GetActiveProviderId(), "manual");
    operation = van.LoadCardApproval(amount, tax, draft.PaymentAttemptId, draft.OrderId);
  } catch (const std::exception& e) {
    // The provider could not be set up: no terminal was asked, nothing was charged.
    TVanApprovalResponse refused =
        VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsUnavailable, e.what()), TVanOperation::voCreditApprove);
    FCardDraft = draft;
    FCardAmount = amount;
    ReportCardFailure(refused);
    return;
  }
  FCardDraft = draft;
  FCardAmount = amount;
  FAwaitingCardResponse = true;
  std::unique_ptr<TVanBackgroundCall> previous = std::move(FCardCall);
  previous.reset();
  FCardCall = std::make_unique<TVanBackgroundCall>(
      std::move(operation), [this](const TVanCallOutcome& outcome) { FinishCardApproval(outcome); });
  Changed();
}

void TPaymentPopupModel::WaitForCardResponse() {
  if (FCardCall) FCardCall->Wait();
}

void TPaymentPopupModel::PollCardResponse() {
  if (FCardCall) FCardCall->Poll();
}

void TPaymentPopupModel::FinishCardApproval(const TVanCallOutcome& outcome) {
  FAwaitingCardResponse = false;
  TVanApprovalResponse response = outcome.Response;
  if (outcome.Raised) {
    // What the terminal did is unknown: the card may have been charged.
    LogLine("[PaymentPerf] card approval raised attempt=" + FCardDraft.PaymentAttemptId + ": " + outcome.Error);
    response = VanResponseFromResult(MakeVanResult(TVanResultStatus::vrsNoResponse, outcome.Error),
                                     TVanOperation::voCreditApprove);
  }
  if (!VanResponseSucceeded(response)) {
    ReportCardFailure(response);
    return;
  }
  if (FCallbacks.OnAttemptStatus)
    FCallbacks.OnAttemptStatus(FCardDraft.PaymentAttemptId, "approved", "none", response.ApprovalNo,
                               response.VanTransactionNo, response.ResponseCode, response.ResponseMessage);
  FApprovedAttemptIds.push_back(FCardDraft.PaymentAttemptId);
  if (FCardManual) ++FManualCardCount;
  if (FDestroying) return;
  AddPayment("card", FCardAmount, FCardManual ? std::string() : response.ApprovalNo);
  FCardStatus = IdleCardStatus();
  AfterPayment();
  UpdateMethodPage();
  Changed();
}

void TPaymentPopupModel::ReportCardFailure(const TVanApprovalResponse& response) {
  const TVanResultStatus status = response.Result.Status;
  const bool unknown = status == TVanResultStatus::vrsNoResponse || status == TVanResultStatus::vrsBadResponse;
  if (unknown) FCardLocked = true;
  if (FCallbacks.OnAttemptStatus)
    FCallbacks.OnAttemptStatus(FCardDraft.PaymentAttemptId, unknown ? "unknown" : "declined",
                               unknown ? "manual_review" : "none", response.ApprovalNo, response.VanTransactionNo,
                               response.ResponseCode, response.ResponseMessage);
  if (FDestroying) return;
  TPaymentIncidentGuide guide;
  BuildIncidentGuide(ClassifyVanResponse(response), response.ResponseMessage, guide);
  FCardStatus = guide.OperatorMessage;
  Changed();
  std::string text;
  FormatGuideText(guide, text);
  AppMessageBox(nullptr, text, CardApprovalCaption(), MB_OK | MB_ICONWARNING);
}

// ---- points ----

int64_t TPaymentPopupModel::AvailablePoints() const { return std::clamp<int64_t>(FPointsAvailable, 0, kMaxTypedAmount); }

void TPaymentPopupModel::RefreshPointBalance() {
  if (FCustomerId.empty()) return;
  int64_t balance = 0;
  try {
    TLoyaltyService loyalty;
    if (!loyalty.TryGetPointBalance(FCustomerId, balance)) balance = 0;
  } catch (const std::exception& e) {
    LogLine(std::string("Payment.RefreshPointBalance: ") + e.what());
    balance = 0;
  }
  FPointBalance = balance;
  FPointsAvailable = std::max<int64_t>(0, balance - SumPoints(FPayments));
}

bool TPaymentPopupModel::ValidatePointPayments(std::string& error) {
  error.clear();
  const int64_t used = SumPoints(FPayments);
  if (used <= 0) return true;
  RefreshPointBalance();
  if (FPointBalance < used) {
    error = UiText("포인트 잔액이 부족합니다. 포인트 결제를 다시 진행하세요.",
                   "Insufficient point balance. Re-apply the points payment.");
    return false;
  }
  return true;
}

void TPaymentPopupModel::ConfirmPoints() {
  if (TenderActionsBlocked() || !HasPointBalance()) return;
  RefreshPointBalance();
  if (AvailablePoints() == 0) {
    AppMessageBox(nullptr, UiText("사용 가능한 포인트가 없습니다.", "No points available."), UiText("포인트", "Points"),
                  MB_OK | MB_ICONWARNING);
    Changed();
    return;
  }
  const int64_t remaining = RemainingAmount();
  const int64_t entered = EnteredAmount();
  if (remaining <= 0 || entered <= 0) return;
  const int64_t amount = std::min({entered, remaining, AvailablePoints()});
  AddPayment("points", amount);
  FPointsAvailable = std::max<int64_t>(0, FPointsAvailable - amount);
  AfterPayment();
  if (!FCompleted) SetInputAmount(std::min(RemainingAmount(), AvailablePoints()));
}

}  // namespace varnel
