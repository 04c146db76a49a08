#pragma once
// What the payment popup knows and does, without a window: the amount due,
// the payments taken (cash with change, foreign cash, custom tenders, card
// through the terminal, member points), the receipt choice, what each view
// shows, and when the popup may complete or close. The popup's window draws
// this state and forwards the cashier's taps; tests drive it directly.
//
// Sources by theme: PaymentPopupModel.cpp (construction, amounts, summary,
// history, completion, receipt choice, closing), PaymentPopupTenders.cpp
// (typed amount and keypad, cash suggestions, tender choice, cash, foreign
// cash and custom tenders) and PaymentPopupCard.cpp (card approval and
// member points).
//
// Amounts are 64-bit minor units of the store currency. A typed amount is
// held to 0..2147483647 minor units. The popup writes no sale data itself:
// card attempts are recorded through the caller's callbacks, one before and
// one after every terminal call, and the moment the tenders cover what is
// due the caller stores the sale, so the completion page only ever reports
// a sale already stored. UI thread only; the terminal itself is asked on a
// worker, and its answer comes back through the UI dispatcher.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "sales/payment/PaymentPopupTypes.h"
#include "data/VanTypes.h"
#include "payments/ForeignTenderService.h"
#include "tables/DutchPayService.h"

namespace varnel {

class TVanBackgroundCall;
struct TVanCallOutcome;

// What the popup needs from around it: the customer display, a text query
// for exchange rates, a redraw after a terminal answer, and the end of the
// modal run. The window implements it; tests script it.
class IPaymentPopupHost {
 public:
  virtual ~IPaymentPopupHost() = default;
  virtual void ShowPaymentQr(const std::string& paymentMethodId, const std::string& title, int64_t amount) = 0;
  virtual void HidePaymentQr() = 0;
  // True with the text when the cashier accepted.
  virtual bool QueryText(const std::string& title, const std::string& prompt, std::string& text) = 0;
  virtual void PopupChanged() = 0;
  // OK: the sale is complete (stored, when the caller stores it); else cancelled.
  virtual void ClosePopup(bool ok) = 0;
};

// The tender in use.
enum class TPopupTender { Cash, Card, Points, Custom };
// The page the work area shows.
enum class TPopupPage { Cash, Card, Complete };
// What the popup asked of its host last.
enum class TPopupCloseRequest { None, Ok, Cancel };
// Which summary the first matching context gives.
enum class TPopupSummaryKind { DutchPay, PrePayment, PriorPayments, Plain };

struct TPopupSummaryColumn {
  std::string Title;
  std::string Value;
  bool Emphasised = false;
};

struct TPopupHistoryRow {
  std::string Method;
  std::string Amount;
};

struct TPopupLabelValue {
  std::string Title;
  std::string Value;
};

struct TPopupCustomTender {
  std::string Id;
  std::string Name;
};

struct TPopupCurrencyChip {
  std::string Code;
  int Tag = -1;  // -1 the store currency, else the foreign currency's index
  bool Selected = false;
};

// What is enabled or shown now; the window applies it to its controls.
struct TPopupControlStates {
  bool Keypad = false;
  bool CashButton = false;
  bool CardButton = false;
  bool PointsButton = false;
  bool PointsVisible = false;
  bool CustomButtons = false;
  std::array<bool, 6> SuggestionEnabled{};
  std::array<bool, 6> SuggestionVisible{};
  bool CompleteConfirm = false;
  bool ReceiptButtonsVisible = false;
  bool ReceiptButtonsEnabled = false;
  bool ActionVisible = false;
  bool ActionEnabled = false;
  bool CurrencyChipsVisible = false;
  bool AddUsdVisible = false;
  bool RateLineVisible = false;
  bool StatusLineVisible = false;
  bool MethodChipVisible = false;
};

class TPaymentPopupModel {
 public:
  static constexpr int64_t kMaxTypedAmount = 2147483647;
  // The cash handed over in one popup, store-currency and converted foreign
  // cash together, stays below the foreign conversion's own ceiling.
  static constexpr int64_t kMaxCashTendered = TForeignTenderService::kMaxConvertedAmount;
  static constexpr int kSuggestionCount = 6;
  static constexpr int kKeyCount = 12;

  // Construction as the popup opens: foreign currencies (not on a sub
  // terminal), custom tenders, points, the typed amount; an amount due of 0
  // or less completes at once. The host may be null (then nothing is told).
  TPaymentPopupModel(int64_t total, const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
                     const TPaymentPopupCallbacks& callbacks, IPaymentPopupHost* host);
  ~TPaymentPopupModel();
  TPaymentPopupModel(const TPaymentPopupModel&) = delete;
  TPaymentPopupModel& operator=(const TPaymentPopupModel&) = delete;

  void SetHost(IPaymentPopupHost* host) { FHost = host; }
  // Stored after construction, so the refreshes made while building never fire it.
  void SetReceiptModeChanged(TPaymentReceiptModeEvent event) { FCallbacks.OnReceiptModeChanged = std::move(event); }
  void NotifyReceiptMode();

  // ---- what the cashier does ----
  void KeypadPress(int tag);
  void SmartCashPress(int index);
  void CashClick();
  void CardClick();
  void PointsClick();
  void CustomTenderClick(int tag);
  void CurrencyChipClick(int tag);
  void AddUsdRateClick();
  void ExchangeRateLabelClick();
  void ActionButtonClick();
  void SetIssueReceipt(bool issue);
  void CompleteConfirmClick();
  // The header close button: refused while a card answer is awaited or the
  // sale is being stored; once stored it simply closes; before that it asks
  // before closing over approved card attempts.
  void CloseButtonClick();
  // Every close of the window (also its own close box) asks this. While a
  // card answer is awaited or the sale is being stored it refuses; a stored
  // sale closes at once; otherwise, with approved attempts and no confirmed
  // completion, it asks the approved-card question and on Yes abandons them
  // first (once the program is stopping, it abandons them without asking).
  // okResult: the completion page was confirmed.
  bool CanClose(bool okResult);

  // ---- the typed amount ----
  void SetInputAmount(int64_t amount);
  int64_t EnteredAmount() const;
  int ActiveMinorUnit() const;
  void ClearInput();
  void InputBackspace();
  void InputDecimalPoint();
  void InputDigit(const std::string& digit);
  void SelectPaymentMethod(TPopupTender tender);
  void SelectForeignCurrency(int index);
  std::vector<int64_t> BuildSmartCashAmounts() const;

  // ---- amounts ----
  int64_t PaidAmount() const;
  int64_t RemainingAmount() const;
  int64_t ReceivedAmount() const;
  int64_t ChangeAmount() const;
  int64_t PriorPaidAmount() const;
  int64_t OrderTotalAmount() const;
  int64_t Total() const { return FTotal; }
  int64_t OriginalTotal() const { return FOriginalTotal; }
  int64_t TaxAmount() const { return FTaxAmount; }
  int64_t CashTendered() const { return FCashTendered; }
  // The tax share a card of the amount carries.
  int64_t CardTaxShare(int64_t amount) const;

  // ---- card and points ----
  void ConfirmCard();
  void ConfirmPoints();
  bool ValidatePointPayments(std::string& error);
  void RefreshPointBalance();
  bool HasPointBalance() const { return FPointBalance > 0; }
  int64_t AvailablePoints() const;

  // ---- what the views show ----
  TPopupSummaryKind SummaryKind() const;
  std::array<TPopupSummaryColumn, 4> Summary() const;
  std::vector<TPopupHistoryRow> HistoryRows() const;
  bool HistoryEmpty() const { return FPayments.empty() && FPriorPayments.empty(); }
  // Title, message, then the method row and three label and value rows.
  std::string CompleteTitle() const;
  std::string CompleteMessage() const;
  std::vector<TPopupLabelValue> CompleteRows() const;
  TPopupPage Page() const;
  std::string MethodChipText() const;
  std::string InputAmountText() const;
  std::string CurrencyLabelText() const;
  std::string RateLineText() const;
  std::string ClearKeyCaption() const;
  std::string CardStatusText() const { return FCardStatus; }
  // The line over the work page: the card's state on the card page, and on
  // every page, while a covered payment's store was refused, that it is not
  // saved yet.
  std::string StatusLineText() const;
  std::string ActionCaption() const;
  std::vector<TPopupCurrencyChip> CurrencyChips() const;
  TPopupControlStates ControlStates() const;
  // The six suggestion amounts (0 for an unused button).
  const std::array<int64_t, 6>& SuggestionTags() const { return FSuggestionTags; }
  const std::vector<TPopupCustomTender>& CustomTenders() const { return FCustomTenders; }
  static std::string PaymentMethodTitle(const std::string& method);
  // "custom:<id>" gives the tender's name.
  std::string CustomTenderTitle(const std::string& id) const;

  // ---- state ----
  TPopupTender Method() const { return FMethod; }
  const std::string& CustomMethodId() const { return FCustomMethodId; }
  // The one method the order is stored under: "cash", "card", "points", a
  // store method's "custom:<id>", or "mixed" for tenders of two kinds or more.
  const std::string& ResultMethod() const { return FResultMethod; }
  const std::vector<TOrderPaymentEntry>& Payments() const { return FPayments; }
  const std::string& InputText() const { return FInputText; }
  bool ReplaceInput() const { return FReplaceInput; }
  bool IssueReceipt() const { return FIssueReceipt; }
  bool ReceiptChoiceOffered() const { return FReceiptChoiceOffered; }
  bool Completed() const { return FCompleted; }
  // The caller stored the sale (its store callback said so).
  bool SaleStored() const { return FSaleStored; }
  // The tenders cover what is due, but the sale is not stored yet: its
  // store was refused, and Confirm tries again.
  bool StorePending() const { return !FCompleted && CoversDue(); }
  // The last store was refused and the payment is not saved yet.
  bool StoreRefused() const { return FStoreRefused && !FCompleted; }
  bool AwaitingCardResponse() const { return FAwaitingCardResponse; }
  bool CardLocked() const { return FCardLocked; }
  const std::vector<std::string>& ApprovedAttemptIds() const { return FApprovedAttemptIds; }
  int ManualCardCount() const { return FManualCardCount; }
  int64_t PointBalance() const { return FPointBalance; }
  int64_t PointsAvailable() const { return FPointsAvailable; }
  const std::vector<TForeignTenderCurrency>& ForeignCurrencies() const { return FForeignCurrencies; }
  int ForeignIndex() const { return FForeignIndex; }
  bool IsPrePayment() const { return FIsPrePayment; }
  TPopupCloseRequest CloseRequest() const { return FCloseRequest; }
  const TDutchPayContext& DutchPay() const { return FDutchPay; }
  // Waits for a terminal call still running and takes in its answer (tests,
  // and the destructor, which never leaves an answer unrecorded).
  void WaitForCardResponse();
  // Takes in a terminal answer that has arrived but not been delivered yet;
  // the window calls it on a short timer while an answer is awaited.
  void PollCardResponse();

 private:
  void Changed();
  void RequestClose(bool ok);
  // After every accepted payment: the typed amount and the completion check.
  void AfterPayment();
  void AddPayment(const std::string& method, int64_t amount, const std::string& approvalNo = std::string());
  // Stores the sale through the caller once the tenders cover what is due;
  // only a stored sale shows the completion page.
  void TryCompletePayment();
  bool CoversDue() const;
  void RefuseCompletion(const std::string& text, const std::string& caption, unsigned icon);
  void UpdateMethodPage();
  void UpdateSmartCashButtons();
  void ConfirmCash();
  void ConfirmForeignCash();
  void ConfirmCustomTender();
  void LoadForeignCurrencies();
  // Also once the tenders cover what is due: nothing more is taken then.
  bool TenderActionsBlocked() const {
    return FCompleted || FAwaitingCardResponse || FCardLocked || CoversDue();
  }
  bool ConfirmCloseOverApprovals();
  // The approved attempts go to the caller to be cancelled or recovered.
  void AbandonApprovals();
  void FinishCardApproval(const TVanCallOutcome& outcome);
  void ReportCardFailure(const TVanApprovalResponse& response);
  bool RaiseToTypedLimit(const std::string& text) const;
  std::string FormatForeignAmount(const TForeignTenderCurrency& currency, int64_t amount) const;

  IPaymentPopupHost* FHost = nullptr;
  TPaymentPopupCallbacks FCallbacks;
  TDutchPayContext FDutchPay;
  bool FIsPrePayment = false;
  std::vector<TTablePriorPaymentEntry> FPriorPayments;
  int64_t FOrderTotal = 0;
  int64_t FOptionTaxAmount = 0;
  int64_t FOriginalTotal = 0;
  int64_t FTotal = 0;
  int64_t FTaxAmount = 0;
  bool FIssueReceipt = true;
  bool FReceiptChoiceOffered = false;
  TPopupTender FMethod = TPopupTender::Cash;
  std::string FCustomMethodId;
  std::vector<TPopupCustomTender> FCustomTenders;
  std::string FResultMethod;
  std::vector<TOrderPaymentEntry> FPayments;
  int64_t FCashTendered = 0;
  std::string FInputText;
  bool FReplaceInput = false;
  std::vector<TForeignTenderCurrency> FForeignCurrencies;
  int FForeignIndex = -1;
  int64_t FPointBalance = 0;
  int64_t FPointsAvailable = 0;
  std::string FCustomerId;
  std::vector<std::string> FApprovedAttemptIds;
  int FManualCardCount = 0;
  bool FCompleted = false;
  bool FAwaitingCardResponse = false;
  bool FCardLocked = false;
  bool FStoring = false;
  bool FSaleStored = false;
  bool FStoreRefused = false;
  bool FDestroying = false;
  TPopupCloseRequest FCloseRequest = TPopupCloseRequest::None;
  std::string FCardStatus;
  std::array<int64_t, 6> FSuggestionTags{};
  // The card approval under way.
  std::unique_ptr<TVanBackgroundCall> FCardCall;
  TPaymentAttemptDraft FCardDraft;
  int64_t FCardAmount = 0;
  bool FCardManual = false;
};

}  // namespace varnel
