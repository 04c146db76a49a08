// The payment popup's construction, amounts, summary, history, completion
// page, receipt choice and closing rules.
#include "sales/payment/PaymentPopupModel.h"

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/ProgramStop.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/VanPaymentService.h"

namespace varnel {

namespace {

int64_t SumAmounts(const std::vector<TOrderPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries) sum += e.Amount;
  return sum;
}

std::string DefaultTitle(int column) {
  switch (column) {
    case 0: return UiText("총결제금액", "Total Amount");
    case 1: return UiText("받은금액", "Received");
    case 2: return UiText("남은금액", "Remaining");
    default: return UiText("거스름돈", "Change");
  }
}

}  // namespace


// ---- construction ----

TPaymentPopupModel::TPaymentPopupModel(int64_t total, const TDutchPayContext& dutchPay,
                                       const TPaymentPopupOptions& options, const TPaymentPopupCallbacks& callbacks,
                                       IPaymentPopupHost* host)
    : FHost(host) {
  FCallbacks = callbacks;
  // The receipt callback is handed over once the popup stands.
  FCallbacks.OnReceiptModeChanged = nullptr;
  FDutchPay = dutchPay;
  FOriginalTotal = total;
  FTotal = total;
  FIsPrePayment = options.IsPrePayment;
  FOrderTotal = options.OrderTotal;
  FOptionTaxAmount = options.TaxAmount;
  FPriorPayments = options.PriorPayments;
  FCashTendered = 0;
  FForeignIndex = -1;
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub) LoadForeignCurrencies();
  FPointBalance = options.PointBalance > 0 ? options.PointBalance : 0;
  FPointsAvailable = FPointBalance;
  FCustomerId = TrimText(options.CustomerId);
  FMethod = TPopupTender::Cash;
  FCustomMethodId.clear();
  FTaxAmount = std::clamp<int64_t>(options.TaxAmount, 0, std::max<int64_t>(total, 0));
  FReceiptChoiceOffered = options.ReceiptChoiceEnabled && FTaxAmount > 0;
  FIssueReceipt = true;
  FCompleted = false;
  FReplaceInput = false;
  FAwaitingCardResponse = false;
  FCardLocked = false;
  FCardStatus = UiText("결제 금액을 입력한 뒤 확인을 누르면 카드 승인을 진행합니다.",
                       "Enter the payment amount and press Confirm to proceed with card approval.");
  if (FIsPrePayment)
    SetInputAmount(0);
  else
    SetInputAmount(total);
  FPayments.clear();
  try {
    std::vector<TCustomPaymentMethod> methods;
    ListActiveCustomPaymentMethods(methods);
    for (const auto& m : methods) FCustomTenders.push_back({m.Id, m.Name});
  } catch (const std::exception& e) {
    // The popup opens without custom tenders rather than not at all.
    LogLine(std::string("Payment.CustomTenders: ") + e.what());
    FCustomTenders.clear();
  }
  UpdateMethodPage();
  UpdateSmartCashButtons();
  if (total <= 0) TryCompletePayment();
}

TPaymentPopupModel::~TPaymentPopupModel() {
  FDestroying = true;
  // A terminal answer still under way is taken in before the popup goes.
  WaitForCardResponse();
}

void TPaymentPopupModel::LoadForeignCurrencies() {
  try {
    TForeignTenderService::ListCurrencies(FForeignCurrencies);
  } catch (const std::exception& e) {
    LogLine(std::string("Payment.ForeignCurrencies: ") + e.what());
    FForeignCurrencies.clear();
  }
}

void TPaymentPopupModel::NotifyReceiptMode() {
  if (FCallbacks.OnReceiptModeChanged) FCallbacks.OnReceiptModeChanged(FIssueReceipt);
}

void TPaymentPopupModel::Changed() {
  if (FHost && !FDestroying) FHost->PopupChanged();
}

void TPaymentPopupModel::RequestClose(bool ok) {
  FCloseRequest = ok ? TPopupCloseRequest::Ok : TPopupCloseRequest::Cancel;
  if (FHost) FHost->ClosePopup(ok);
}

// ---- amounts ----

int64_t TPaymentPopupModel::PaidAmount() const { return SumAmounts(FPayments); }

int64_t TPaymentPopupModel::RemainingAmount() const { return std::max<int64_t>(0, FTotal - PaidAmount()); }

int64_t TPaymentPopupModel::ReceivedAmount() const {
  int64_t received = FCashTendered;
  for (const auto& e : FPayments)
    if (!SameTextAscii(e.PaymentMethod, "cash")) received += e.Amount;
  return received;
}

int64_t TPaymentPopupModel::ChangeAmount() const {
  const int64_t base = FIsPrePayment ? PaidAmount() : FTotal;
  return std::max<int64_t>(0, ReceivedAmount() - base);
}

int64_t TPaymentPopupModel::PriorPaidAmount() const {
  int64_t sum = 0;
  for (const auto& p : FPriorPayments) sum += p.Amount;
  return sum;
}

int64_t TPaymentPopupModel::OrderTotalAmount() const {
  return FOrderTotal > 0 ? FOrderTotal : PriorPaidAmount() + FTotal;
}

// ---- payments and completion ----

void TPaymentPopupModel::AddPayment(const std::string& method, int64_t amount, const std::string& approvalNo) {
  TOrderPaymentEntry entry;
  entry.PaymentMethod = method;
  entry.Amount = amount;
  entry.ApprovalNo = approvalNo;
  entry.PaidAt = NowLocal();
  FPayments.push_back(entry);
}

void TPaymentPopupModel::AfterPayment() {
  SetInputAmount(RemainingAmount());
  UpdateSmartCashButtons();
  TryCompletePayment();
}

bool TPaymentPopupModel::CoversDue() const { return FIsPrePayment ? PaidAmount() >= 1 : RemainingAmount() == 0; }

void TPaymentPopupModel::TryCompletePayment() {
  if (FCompleted || FAwaitingCardResponse || FCardLocked) return;
  if (!CoversDue()) return;
  bool cash = false;
  bool card = false;
  bool points = false;
  // Each of the store's own methods is a kind of its own: the order names
  // the one it was paid with, never cash.
  std::vector<std::string> customIds;
  for (const auto& e : FPayments) {
    if (SameTextAscii(e.PaymentMethod, "cash")) cash = true;
    if (SameTextAscii(e.PaymentMethod, "card")) card = true;
    if (SameTextAscii(e.PaymentMethod, "points")) points = true;
    std::string id;
    if (IsCustomPaymentMethodCode(e.PaymentMethod) && TryParseCustomPaymentMethodCode(e.PaymentMethod, id) &&
        std::find(customIds.begin(), customIds.end(), TrimText(id)) == customIds.end())
      customIds.push_back(TrimText(id));
  }
  const size_t kinds = (cash ? 1u : 0u) + (card ? 1u : 0u) + (points ? 1u : 0u) + customIds.size();
  if (kinds >= 2)
    FResultMethod = "mixed";
  else if (points)
    FResultMethod = "points";
  else if (card)
    FResultMethod = "card";
  else if (!customIds.empty())
    FResultMethod = CustomPaymentMethodCode(customIds.front());
  else
    FResultMethod = "cash";
  // The points are read again before a sale is stored on them.
  std::string error;
  if (!ValidatePointPayments(error)) {
    RefuseCompletion(error, UiText("포인트", "Points"), MB_ICONWARNING);
    return;
  }
  if (FCallbacks.OnStoreSale) {
    bool stored = false;
    FStoring = true;
    try {
      stored = FCallbacks.OnStoreSale(FResultMethod, FPayments, error);
    } catch (const std::exception& e) {
      stored = false;
      error = LoggedUserErrorText("PaymentPopup store", e);
    }
    FStoring = false;
    if (!stored) {
      if (TrimText(error).empty())
        error = UiText("결제를 저장하지 못했습니다. 다시 시도하거나 취소하세요.",
                       "The payment could not be saved. Try again or cancel.");
      RefuseCompletion(error, UiText("결제", "Payment"), MB_ICONERROR);
      return;
    }
    FSaleStored = true;
  }
  FCompleted = true;
  FStoreRefused = false;
  UpdateMethodPage();
}

namespace {

std::string NotSavedText() {
  return UiText("결제가 저장되지 않았습니다. 확인을 누르면 다시 저장합니다.",
                "The payment was not saved. Press Confirm to save it again.");
}

}  // namespace

// The tenders stay as they are; Confirm tries again, the close cancels.
void TPaymentPopupModel::RefuseCompletion(const std::string& text, const std::string& caption, unsigned icon) {
  std::string line = text;
  for (char& ch : line)
    if (ch == '\r' || ch == '\n') ch = ' ';
  LogLine("PaymentPopup: the payment was not saved (" + caption + "): " + line);
  // Every page says so until the store succeeds or the payment is cancelled,
  // and the card page's line no longer invites a new approval: Confirm now saves.
  FStoreRefused = true;
  FCardStatus = NotSavedText();
  UpdateMethodPage();
  Changed();
  AppMessageBox(nullptr, text, caption, MB_OK | icon);
}

std::string TPaymentPopupModel::StatusLineText() const { return StoreRefused() ? NotSavedText() : FCardStatus; }

void TPaymentPopupModel::CompleteConfirmClick() {
  if (!FCompleted) return;
  RequestClose(true);
}

// ---- receipt choice ----

void TPaymentPopupModel::SetIssueReceipt(bool issue) {
  if (!FReceiptChoiceOffered) return;
  if (FCompleted || FAwaitingCardResponse || FCardLocked || !FPayments.empty() || !FApprovedAttemptIds.empty())
    return;
  FIssueReceipt = issue;
  FTotal = issue ? FOriginalTotal : std::max<int64_t>(0, FOriginalTotal - FTaxAmount);
  SetInputAmount(RemainingAmount());
  UpdateMethodPage();
  UpdateSmartCashButtons();
  Changed();
  NotifyReceiptMode();
}

// ---- closing ----

bool TPaymentPopupModel::ConfirmCloseOverApprovals() {
  int64_t cardAmount = 0;
  for (const auto& e : FPayments)
    if (SameTextAscii(e.PaymentMethod, "card")) cardAmount += e.Amount;
  const std::string amount = FormatMoney(cardAmount);
  std::string text;
  if (FManualCardCount == static_cast<int>(FApprovedAttemptIds.size()))
    text = UiTextFormat("수동 카드 결제를 입력했습니다. 금액: %s", "A manual card payment of %s is entered.", {amount}) +
           "\r\n" + UiText("창을 닫으면 이 입력을 취소합니다.", "Closing this window cancels this entry.") + "\r\n" +
           UiText("카드 단말기에서 이미 결제했다면 단말기에서도 취소하세요.",
                  "If the card terminal already charged the card, cancel it on the terminal too.") +
           "\r\n" + UiText("창을 닫을까요?", "Close this window?");
  else
    text = UiTextFormat(
        "이미 승인된 카드 결제(%s)가 있습니다.\r\n결제 취소는 카드 승인을 자동으로 취소하지 않으며, 별도의 취소/환불 "
        "처리가 필요합니다.\r\n그래도 결제를 취소하시겠습니까?",
        "A card payment of %s has already been approved.\r\nClosing does not automatically cancel that approval - a "
        "separate void/refund is required.\r\nClose anyway?",
        {amount});
  const int answer = AppMessageBox(nullptr, text, UiText("승인된 카드 결제 확인", "Approved Card Payment"),
                                   MB_YESNO | MB_ICONWARNING);
  if (answer != IDYES) return false;
  AbandonApprovals();
  return true;
}

void TPaymentPopupModel::AbandonApprovals() {
  const std::vector<std::string> ids = FApprovedAttemptIds;
  if (FCallbacks.OnAbandonAttempts) FCallbacks.OnAbandonAttempts(ids);
  FApprovedAttemptIds.clear();
  FManualCardCount = 0;
}

bool TPaymentPopupModel::CanClose(bool okResult) {
  if (FAwaitingCardResponse) {
    FCardStatus = UiText("카드 승인 응답을 기다리는 중입니다. 완료 후 닫아주세요.",
                         "Waiting for card approval response. Please wait until it finishes.");
    Changed();
    return false;
  }
  if (FStoring) return false;
  // A stored sale has nothing left to cancel.
  if (FCompleted && (okResult || FSaleStored)) return true;
  if (FApprovedAttemptIds.empty()) return true;
  // A stop of the program asks nobody: the approvals go where the cashier's
  // Yes sends them (a manual entry cancelled, a terminal's approval to
  // payment recovery), and the payment is cancelled.
  if (ProgramStopRequested()) {
    LogLine(FormatSafe("PaymentPopup: the program is stopping; the payment is cancelled and %d approved card "
                       "attempt(s) handed on",
                       {static_cast<int64_t>(FApprovedAttemptIds.size())}));
    AbandonApprovals();
    return true;
  }
  // Approved cards are never left behind unannounced, however the window closes.
  return ConfirmCloseOverApprovals();
}

void TPaymentPopupModel::CloseButtonClick() {
  if (FAwaitingCardResponse) return;
  if (!CanClose(false)) return;
  RequestClose(FCompleted && FSaleStored);
}

// ---- views ----

TPopupSummaryKind TPaymentPopupModel::SummaryKind() const {
  if (FDutchPay.Active) return TPopupSummaryKind::DutchPay;
  if (FIsPrePayment) return TPopupSummaryKind::PrePayment;
  if (!FPriorPayments.empty()) return TPopupSummaryKind::PriorPayments;
  return TPopupSummaryKind::Plain;
}

std::array<TPopupSummaryColumn, 4> TPaymentPopupModel::Summary() const {
  std::array<TPopupSummaryColumn, 4> c;
  for (int i = 0; i < 4; ++i) c[static_cast<size_t>(i)].Title = DefaultTitle(i);
  switch (SummaryKind()) {
    case TPopupSummaryKind::DutchPay:
      c[0] = {UiText("이번 결제", "This Payment"), FormatMoney(FTotal), false};
      c[1].Value = FormatMoney(PaidAmount());
      c[2].Value = FormatMoney(RemainingAmount());
      c[2].Emphasised = true;
      c[3] = {UiText("분할 결제", "Split payment"), FDutchPay.Label, false};
      break;
    case TPopupSummaryKind::PrePayment:
      c[0] = {UiText("선결제 금액", "Prepayment Amount"), FormatMoney(FTotal), false};
      c[1].Value = FormatMoney(PaidAmount());
      c[2] = {c[2].Title, FormatMoney(RemainingAmount()), true};
      c[3] = {UiText("거스름돈", "Change"), FormatMoney(ChangeAmount()), true};
      break;
    case TPopupSummaryKind::PriorPayments:
      c[0] = {UiText("주문 금액", "Order Total"), FormatMoney(OrderTotalAmount()), false};
      c[1] = {UiText("이전 결제", "Previously paid"), FormatMoney(PriorPaidAmount()), false};
      c[2] = {UiText("이번 결제", "This Payment"), FormatMoney(PaidAmount()), false};
      c[3] = {UiText("남은 금액", "Remaining"), FormatMoney(RemainingAmount()), true};
      break;
    case TPopupSummaryKind::Plain:
      c[0] = {UiText("총 결제금액", "Total Amount"), FormatMoney(FTotal), false};
      c[1] = {UiText("받은 금액", "Received"), FormatMoney(PaidAmount()), false};
      c[2] = {UiText("남은 금액", "Remaining"), FormatMoney(RemainingAmount()), true};
      c[3] = {UiText("거스름돈", "Change"), FormatMoney(ChangeAmount()), true};
      break;
  }
  return c;
}

std::string TPaymentPopupModel::PaymentMethodTitle(const std::string& method) {
  if (SameTextAscii(method, "cash")) return UiText("현금 결제", "Cash Payment");
  if (SameTextAscii(method, "card")) return UiText("카드 결제", "Card Payment");
  if (SameTextAscii(method, "points")) return UiText("포인트 결제", "Points Payment");
  if (SameTextAscii(method, "mixed")) return UiText("복합 결제", "Mixed Payment");
  if (IsCustomPaymentMethodCode(method)) return PaymentMethodLabel(method);
  return method;
}

std::vector<TPopupHistoryRow> TPaymentPopupModel::HistoryRows() const {
  std::vector<TPopupHistoryRow> rows;
  for (const auto& p : FPriorPayments) {
    const std::string title = PaymentMethodTitle(p.PaymentMethod);
    const std::string label = TrimText(p.DisplayLabel);
    rows.push_back({label.empty() ? title : p.DisplayLabel + " \xC2\xB7 " + title, FormatMoney(p.Amount)});
  }
  for (const auto& e : FPayments) {
    std::string text = PaymentMethodTitle(e.PaymentMethod);
    if (!IsBlank(e.TenderCurrency))
      text += " (" + e.TenderCurrency + " " + FormatMinorUnits(e.TenderMinorUnit, e.TenderMinorUnit, e.TenderAmount) +
              ")";
    rows.push_back({text, FormatMoney(e.Amount)});
  }
  return rows;
}

std::string TPaymentPopupModel::CompleteTitle() const { return UiText("결제 완료", "Payment Complete"); }

std::string TPaymentPopupModel::CompleteMessage() const {
  return UiText("결제 처리가 정상적으로 완료되었습니다", "Payment was completed successfully.");
}

std::vector<TPopupLabelValue> TPaymentPopupModel::CompleteRows() const {
  std::vector<TPopupLabelValue> rows;
  std::string customId;
  const std::string method = TryParseCustomPaymentMethodCode(FResultMethod, customId) && !IsBlank(customId)
                                 ? CustomTenderTitle(TrimText(customId))
                                 : PaymentMethodTitle(FResultMethod);
  rows.push_back({UiText("결제 수단", "Payment Method"), method});
  if (!FPriorPayments.empty()) {
    rows.push_back({UiText("주문 금액", "Order Total"), FormatMoney(OrderTotalAmount())});
    rows.push_back({UiText("이전 결제", "Previously paid"), FormatMoney(PriorPaidAmount())});
    rows.push_back({UiText("이번 결제", "This Payment"), FormatMoney(PaidAmount())});
  } else {
    rows.push_back({UiText("총 결제 금액", "Total Amount"), FormatMoney(FIsPrePayment ? PaidAmount() : FTotal)});
    rows.push_back({UiText("받은 금액", "Received"), FormatMoney(ReceivedAmount())});
    rows.push_back({UiText("거스름돈", "Change"), FormatMoney(ChangeAmount())});
  }
  return rows;
}

TPopupPage TPaymentPopupModel::Page() const {
  if (FCompleted) return TPopupPage::Complete;
  return FMethod == TPopupTender::Card ? TPopupPage::Card : TPopupPage::Cash;
}

std::string TPaymentPopupModel::MethodChipText() const {
  switch (FMethod) {
    case TPopupTender::Cash: return UiText("현금", "Cash");
    case TPopupTender::Points: return UiText("포인트", "Points");
    case TPopupTender::Card: return UiText("카드", "Card");
    case TPopupTender::Custom: return CustomTenderTitle(FCustomMethodId);
  }
  return std::string();
}

std::string TPaymentPopupModel::CustomTenderTitle(const std::string& id) const {
  for (const auto& t : FCustomTenders)
    if (t.Id == id) return t.Name;
  return PaymentMethodTitle(CustomPaymentMethodCode(id));
}

std::string TPaymentPopupModel::ActionCaption() const { return FCompleted ? std::string() : UiText("확인", "Confirm"); }

TPopupControlStates TPaymentPopupModel::ControlStates() const {
  TPopupControlStates s;
  const bool open = !FCompleted && RemainingAmount() > 0 && !CoversDue();
  const bool tenders = open && !FCardLocked && !FAwaitingCardResponse;
  s.Keypad = open;
  s.CashButton = tenders;
  s.CardButton = tenders;
  s.CustomButtons = tenders;
  s.PointsVisible = HasPointBalance();
  s.PointsButton = tenders && HasPointBalance() && AvailablePoints() > 0;
  for (int i = 0; i < kSuggestionCount; ++i) {
    const int64_t tag = FSuggestionTags[static_cast<size_t>(i)];
    // A refused store's line takes their room: nothing more is taken then.
    s.SuggestionVisible[static_cast<size_t>(i)] =
        FMethod == TPopupTender::Cash && !FCompleted && !FStoreRefused && tag >= 1;
    s.SuggestionEnabled[static_cast<size_t>(i)] = tenders && FMethod == TPopupTender::Cash && tag > 0;
  }
  s.CompleteConfirm = FCompleted;
  s.ReceiptButtonsVisible = FReceiptChoiceOffered && !FCompleted;
  s.ReceiptButtonsEnabled = s.ReceiptButtonsVisible && FPayments.empty() && FApprovedAttemptIds.empty() &&
                            !FAwaitingCardResponse && !FCardLocked;
  s.ActionVisible = !FCompleted;
  // With the tenders covering what is due, Confirm stores the sale again.
  s.ActionEnabled = !FCompleted && !FCardLocked && !FAwaitingCardResponse &&
                    (CoversDue() || (RemainingAmount() > 0 && EnteredAmount() > 0 &&
                                     (FMethod != TPopupTender::Points || AvailablePoints() > 0)));
  const bool cashPage = FMethod == TPopupTender::Cash && !FCompleted;
  s.CurrencyChipsVisible = cashPage && !FForeignCurrencies.empty();
  s.AddUsdVisible = cashPage && FForeignCurrencies.empty() && SameTextAscii(GetStoreCurrencyCode(), "MXN") &&
                    TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
  s.RateLineVisible = FForeignIndex >= 0;
  s.StatusLineVisible = (FMethod == TPopupTender::Card && !FCompleted) || StoreRefused();
  s.MethodChipVisible = !FCompleted;
  return s;
}

}  // namespace varnel
