// The payment road of the sales screen: Pay opens the payment popup with
// the screen's callbacks. The moment its tenders cover the amount the sale
// is finalised and its kitchen tickets leave, before the popup says paid;
// once the popup closes come the customer display's payment-complete
// screen, the cash drawer, the receipt and a new sale. A card approval is
// never lost: every attempt is stored before the terminal is asked, every
// answer after it, and a sale that cannot be saved after an approval is
// reported, its tenders kept in the popup and the cart untouched.
#include <exception>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/CashDrawerService.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "printing/ReceiptTableContextService.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "reports/ShiftCloseService.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "sales/payment/PaymentPopupModel.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/sales/PaymentPopupWindow.h"
#include "screens/sales/SalesPrintSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untSalesMain.h"

namespace varnel {

namespace {

constexpr const char* kAlreadyPaid = "이미 결제 완료 상태입니다.";

std::string KitchenRefusedText() {
  return UiText("주방 주문서 출력에 실패했습니다.\r\n주방 프린터 연결 상태를 확인해 주세요.",
                "Kitchen slip printing failed.\r\nCheck the kitchen printer connection.");
}

void AppendMessage(std::string& message, const std::string& addition) {
  if (message.empty())
    message = addition;
  else
    message += "\r\n\r\n" + addition;
}

bool UsablePrinter(const TPrinterProfile& printer) {
  return !IsBlank(printer.PrinterId) && printer.IsEnabled && !IsBlank(printer.ConnectionValue1);
}

uint64_t Since(uint64_t start) { return GetTickCount64() - start; }

}  // namespace

void TfrmSalesMain::SetPaymentPopup(std::shared_ptr<IPaymentPopup> popup) {
  FPaymentPopup = popup ? std::move(popup) : std::make_shared<TWindowPaymentPopup>();
}

bool TfrmSalesMain::IsKnownPaymentMethod(const std::string& method) {
  return method == "cash" || method == "card" || method == "points" || method == "mixed" ||
         IsCustomPaymentMethodCode(method);
}

int64_t TfrmSalesMain::AmountDue() {
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  if (!FTableEntryActive) return totals.Total;
  const int64_t remaining = FSalesFlow->GetTableRemainingAmount(FTable.TableId);
  if (remaining >= 1) return remaining;
  return TableHasOpenPrepayment() ? 0 : totals.Total;
}

void TfrmSalesMain::ResetPaymentAttemptState() {
  FPartialOrderId.clear();
  FLastAttempt = TPaymentAttemptDraft();
  FApprovedAttempt = TPaymentAttemptDraft();
  FApprovedAttemptIds.clear();
}

TfrmSalesMain::TPaymentScope::TPaymentScope(TfrmSalesMain& screen, uint8_t mode) : FScreen(screen) {
  FScreen.ResetPaymentAttemptState();
  FScreen.FStoredSale = TStoredSale();
  FScreen.FPaymentMode = mode;
  FScreen.FPaymentBusy = true;
  FScreen.FSalesFlow->SetIssueReceipt(true);
}

TfrmSalesMain::TPaymentScope::~TPaymentScope() {
  // Whatever is still open now is for payment recovery to show.
  TPaymentRecoveryService::EndAttemptsInProgress();
  FScreen.FPaymentMode = 0;
  FScreen.FPaymentBusy = false;
  FScreen.FSalesFlow->SetIssueReceipt(true);
}

// ---- Pay ----

bool TfrmSalesMain::RecheckCouponBeforePayment() {
  if (!FSalesFlow->HasCoupon()) return true;
  bool changed = false;
  std::string message;
  if (!FSalesFlow->RevalidateCoupon(TStoreContextService::GetStoreId(), changed, message)) {
    RefreshOrderItems();
    RefreshTotals();
    ShowSalesNotice(message);
    return false;
  }
  if (changed) {
    RefreshOrderItems();
    RefreshTotals();
  }
  std::string couponId;
  FSalesFlow->GetAppliedCouponId(couponId);
  if (FSalesFlow->HasCoupon() && couponId.empty()) {
    ShowSalesNotice(UiText("쿠폰을 다시 확인해야 합니다. 테이블을 다시 열고 결제하세요.",
                           "The coupon must be checked again. Open the table again and pay."));
    return false;
  }
  return true;
}

bool TfrmSalesMain::EnsureShiftOpenForSale() {
  TShiftOpenState shift;
  TShiftCloseService::GetOpenShift(shift);
  if (shift.IsOpen) return true;
  TShiftCloseSummary day;
  TShiftCloseService::BuildCloseSummary(TStoreContextService::GetBusinessDate(), day);
  if (!day.AlreadyClosed) return true;
  // A sale must not slip into a closed day unnoticed.
  ShowSalesNotice(UiText("오늘 영업은 마감되었습니다. 다음 판매 전에 개점하고 준비금을 입력해 주세요.",
                         "Today's business has been closed. Open a shift with its opening cash before the next "
                         "sale."));
  if (TfrmShiftOpenDialog::Execute(window())) return true;
  // No shift: the payment is refused, and the cashier is told why and what opens the way.
  AppMessageDlg(UiText("영업이 마감되어 결제하지 않았습니다. 결제하려면 먼저 개점하세요 (메뉴 > 개점).",
                       "The shift is closed, so the payment was not taken. Open a shift first (menu > Shift Open) "
                       "to take payments."),
                mtWarning, mbOK, 0);
  return false;
}

void TfrmSalesMain::PayClick() {
  if (CheckInteractionLocked()) return;
  ClearSelectedLine();
  if (IsSubPos()) {
    ShowSalesNotice(UiText("서브 POS에서는 결제를 할 수 없습니다. 메인 POS에서 결제하세요.",
                           "Sub POS cannot take payments. Complete payment on the main POS."));
    return;
  }
  if (FPaymentBusy) return;
  if (FSalesFlow->Cart->GetLineCount() > 0 && !EnsureShiftOpenForSale()) return;
  // A table paid in parts pays its balance.
  if (FTableEntryActive && (TableHasOpenPrepayment() || TablePaidAmount() > 0)) {
    PayTableBalance();
    return;
  }
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesNotice(SalesNoItemsText());
    return;
  }
  const bool table = FTableEntryActive;
  if (table && !RecheckCouponBeforePayment()) return;
  TActiveTableOrderSnapshot snapshot;
  bool snapshotFound = false;
  if (table) {
    if (!SaveTableCartWithKitchen()) return;
    snapshotFound = LoadActiveTableSnapshot(snapshot);
  }
  const int64_t amount = AmountDue();
  // A counter cart whose lines were discounted to nothing is still a sale:
  // the popup completes it at once with no entries, so it is stored, printed
  // and taken from stock. A table's zero balance is one already paid.
  if (amount < 1 && (table || FSalesFlow->Cart->GetLineCount() == 0)) {
    ShowSalesNotice(kAlreadyPaid);
    return;
  }

  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  TPaymentPopupOptions options = DefaultPaymentPopupOptions();
  options.IsPrePayment = false;
  if (table) {
    FSalesFlow->ListTablePrePayments(FTable.TableId, options.PriorPayments);
    options.OrderTotal = totals.Total;
  }
  options.TaxAmount = totals.Tax;
  FSalesFlow->RefreshCustomerPoints();
  options.PointBalance = FSalesFlow->HasCustomer() ? FSalesFlow->GetCustomerPointBalance() : 0;
  options.CustomerId = FSalesFlow->GetCustomerId();

  options.ReceiptChoiceEnabled = TStoreContextService::IsReceiptTaxBranchEnabled();

  const TPaymentScope scope(*this, 1);
  FRequestedAmount = amount;
  const auto store = [this, snapshotFound, snapshot](const std::string& method,
                                                     const std::vector<TOrderPaymentEntry>& payments,
                                                     std::string& error) {
    return StorePaidSale(method, payments, snapshotFound, snapshot, error);
  };
  if (RunPaymentPopup(this, amount, TDutchPayContext(), options, store)) FinishPaidSale();
}

// ---- the popup's callbacks ----

void TfrmSalesMain::BeginCardAttempt(int64_t amount, TPaymentAttemptDraft& attempt, std::string& error) {
  error.clear();
  const std::string store = TStoreContextService::GetStoreId();
  const std::string& table = FTable.TableId;
  const int32_t guests = FTable.GuestCount;
  switch (FPaymentMode) {
    case 2:
    case 4:
      FSalesFlow->PrepareSummaryCardAttempt(store, table, attempt, FPartialOrderId, amount, FRequestedAmount,
                                            FPaymentMode == 2 ? "pre_payment" : "balance_pay", guests);
      break;
    case 3:
      FSalesFlow->PrepareSplitCardAttempt(store, table, attempt, amount, FPartialOrderId, "card", FSplitQuote,
                                          FSplitRequest, FSplitRequest.TableOrderId, guests);
      break;
    default:
      if (FTableEntryActive)
        FSalesFlow->PrepareTableCardAttempt(store, table, "card", guests, amount, attempt);
      else
        FSalesFlow->PrepareCardAttempt(store, "card", amount, attempt);
      break;
  }
  // A second card of the same part goes onto the same pending partial order.
  if (FPaymentMode >= 2 && FPaymentMode <= 4) FPartialOrderId = attempt.OrderId;
  FLastAttempt = attempt;
  TPaymentRecoveryService::NoteAttemptInProgress(attempt.PaymentAttemptId);
}

void TfrmSalesMain::RecordAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                                        const std::string& recoveryStatus, const std::string& approvalNo,
                                        const std::string& transactionNo, const std::string& responseCode,
                                        const std::string& responseMessage) {
  if (approvalStatus == "approved") {
    FApprovedAttempt = FLastAttempt;
    FApprovedAttemptIds.push_back(attemptId);
  }
  FSalesFlow->RecordAttemptStatus(attemptId, approvalStatus, recoveryStatus, approvalNo, transactionNo, responseCode,
                                  responseMessage);
}

int TfrmSalesMain::AbandonAttempts(const std::vector<std::string>& attemptIds) {
  for (const std::string& id : attemptIds) FSalesFlow->AbandonAttempt(id);
  return static_cast<int>(attemptIds.size());
}

void TfrmSalesMain::IssueReceiptChanged(bool issueReceipt) {
  FSalesFlow->SetIssueReceipt(issueReceipt);
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  PushCustomerDisplay(totals);
}

// ---- the paid sale ----

bool TfrmSalesMain::StorePaidSale(const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                                  bool tableOrderExisted, const TActiveTableOrderSnapshot& snapshot,
                                  std::string& error) {
  const uint64_t start = GetTickCount64();
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    error = SalesNoItemsText();
    return false;
  }
  if (!IsKnownPaymentMethod(method)) {
    error = SalesInvalidMethodText();
    return false;
  }
  const std::string storeId = TStoreContextService::GetStoreId();
  const bool table = FTableEntryActive;
  TOrderDraft draft;
  try {
    FSalesFlow->BuildOrderDraft(storeId, draft);
    draft.PaymentMethod = method;
    if (table) {
      draft.OrderType = "table";
      draft.SalesChannel = "pos_table";
      TReceiptTableContextService::FillTableContext(draft, FTable.TableId);
    }
  } catch (const std::exception& e) {
    error = SalesPaymentErrorText(UserErrorText(e));
    return false;
  }

  // Finalise: the order, its payments and its kitchen tickets in one
  // transaction. The tickets are journalled in it and go to the printer once
  // it committed, so that a stop in between leaves them listed as failed
  // prints, never lost; the kitchen starts on the order the moment it is
  // stored, not when the cashier closes the popup or looks at the receipt.
  const uint64_t finalizeStart = GetTickCount64();
  const bool card = TSalesFlowService::InvolvesCard(method, payments);
  uint64_t kitchenMs = 0;
  TPrintPoolService::StageKitchenTickets();
  FSalesFlow->InPaymentWrite = [&] {
    const uint64_t kitchenStart = GetTickCount64();
    // A commit tried again stages its tickets afresh.
    TPrintPoolService::LeaveStagedKitchenTickets();
    TPrintPoolService::StageKitchenTickets();
    FStoredSale.KitchenMessage.clear();
    FStoredSale.KitchenFailed = false;
    PrintKitchenTickets(draft, FStoredSale.KitchenMessage, FStoredSale.KitchenFailed, tableOrderExisted, snapshot,
                        FSalesFlow->Cart->Lines);
    kitchenMs = Since(kitchenStart);
  };
  struct TKitchenStage {
    TSalesFlowService& Flow;
    bool Stored = false;
    ~TKitchenStage() {
      Flow.InPaymentWrite = nullptr;
      if (Stored)
        TPrintPoolService::ReleaseStagedKitchenTickets();
      else
        TPrintPoolService::LeaveStagedKitchenTickets();
    }
  } kitchenStage{*FSalesFlow};
  try {
    if (card) {
      TPaymentAttemptDraft attempt = FApprovedAttempt;
      if (IsBlank(attempt.PaymentAttemptId)) {
        try {
          if (table)
            FSalesFlow->PrepareTableCardAttempt(storeId, FTable.TableId, method, FTable.GuestCount, -1, attempt);
          else
            FSalesFlow->PrepareCardAttempt(storeId, method, -1, attempt);
        } catch (const std::exception& e) {
          ReportPaymentNotStored(e, "recovery_pre_stage");
          error = SalesCardSaveNotStartedText() + "\r\n\r\n" + UserErrorText(e);
          return false;
        }
      }
      if (table)
        FSalesFlow->FinalizeTableCardSale(attempt.PaymentAttemptId, FTable.TableId, method, payments,
                                          FApprovedAttemptIds);
      else
        FSalesFlow->FinalizeCardSale(attempt.PaymentAttemptId, method, payments, FApprovedAttemptIds);
    } else {
      TPaymentAttemptDraft attempt;
      if (table)
        FSalesFlow->FinalizeTableSale(storeId, FTable.TableId, method, payments, FTable.GuestCount, attempt);
      else
        FSalesFlow->FinalizeSale(storeId, method, payments, attempt);
    }
  } catch (const std::exception& e) {
    if (!StoredDespite(e)) {
      const std::string detail = SalesFailureCause(e);
      ReportPaymentNotStored(e, "finalize_payment");
      error = card ? SalesCardNotSavedText() + "\r\n\r\n" + detail : SalesPaymentErrorText(detail);
      RefreshTotals();
      return false;
    }
  }
  kitchenStage.Stored = true;
  FStoredSale.Stored = true;
  FStoredSale.FinalizeMs = Since(finalizeStart);
  FStoredSale.Draft = draft;
  FStoredSale.KitchenMs = kitchenMs;
  FStoredSale.StoreMs = Since(start);
  return true;
}

void TfrmSalesMain::FinishPaidSale() {
  const uint64_t start = GetTickCount64();
  const TStoredSale sale = FStoredSale;
  const TOrderDraft& draft = sale.Draft;
  const bool table = FTableEntryActive;

  // The customer sees "Payment Complete" only for a sale that is stored.
  TCustomerDisplayService::ShowPendingPaymentComplete();
  TCashDrawerService::AutoOpenAfterPayment(sale.Payments, sale.Method, draft.OrderId);

  // The receipt.
  const uint64_t buildStart = GetTickCount64();
  bool failed = false;
  std::string message;
  std::string receiptText;
  TPrintBytes receiptBytes;
  TPrintJobSummary receiptSummary;
  const bool issueReceipt = FSalesFlow->GetIssueReceipt();
  if (issueReceipt) {
    try {
      std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(draft.OrderId);
      if (!content)
        throw std::runtime_error(
            UiText("완료된 주문의 영수증을 불러올 수 없습니다.", "Completed order receipt could not be loaded."));
      receiptBytes = TReceiptTemplates::BuildReceiptFromContent(
          *content, TOrderPrintSettingsService::GetReceiptBarcodeEnabled(), receiptText);
      receiptSummary = TReceiptTemplates::JobSummary(content->Order, content->Lines);
    } catch (const std::exception& e) {
      failed = true;
      message = UserErrorText(e);
      receiptBytes.clear();
    }
  }
  const uint64_t buildMs = Since(buildStart);

  TPrinterProfile printer;
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  const TReceiptAfterPaymentMode mode = TOrderPrintSettingsService::GetReceiptAfterPaymentMode();
  const uint64_t printStart = GetTickCount64();
  if (issueReceipt && !failed && mode == TReceiptAfterPaymentMode::Preview)
    PrintReceiptAfterPayment(receiptText, receiptBytes, message, failed, printer);
  const bool receiptFailed = failed;
  if (sale.KitchenFailed) {
    failed = true;
    AppendMessage(message, sale.KitchenMessage);
  }
  const uint64_t printMs = sale.KitchenMs + Since(printStart);

  const uint64_t newSaleStart = GetTickCount64();
  StartNewSale();
  const uint64_t newSaleMs = Since(newSaleStart);

  // Queued after the new sale has started: the next customer never waits for the printer.
  if (mode == TReceiptAfterPaymentMode::Auto && !receiptBytes.empty())
    TPrintPoolService::EnqueueReceipt(printer, receiptBytes, draft.OrderId,
                                      TOrderPrintSettingsService::GetReceiptCopies(), receiptSummary);
  // all: the screen's own work, without the time the completion page stood open.
  LogLine(FormatSafe("[PaymentPerf] ProcessPayment finalize=%d build=%d printOrEnqueue=%d newSale=%d all=%d order=%s",
                     {sale.FinalizeMs, buildMs, printMs, newSaleMs, sale.StoreMs + Since(start), draft.OrderId}));

  if (failed) {
    // The heading names the receipt only when the receipt is what failed.
    const std::string heading = receiptFailed
                                    ? UiText("결제가 완료되었습니다. 영수증 인쇄에 실패했습니다.",
                                             "Payment completed. Receipt printing failed.")
                                    : UiText("결제가 완료되었습니다.", "Payment completed.");
    ShowSalesNotice(heading + "\r\n\r\n" + message);
  }
  if (table) {
    // Leaving the table also tells the main window the sale changed.
    CloseTableAndReturn();
    return;
  }
  NotifySaleChanged();
}

void TfrmSalesMain::PrintReceiptAfterPayment(const std::string& text, const TPrintBytes& bytes, std::string& message,
                                             bool& failed, const TPrinterProfile& printer) {
  const TReceiptAfterPaymentMode mode = TOrderPrintSettingsService::GetReceiptAfterPaymentMode();
  bool print = false;
  if (mode == TReceiptAfterPaymentMode::Preview)
    print = FReceiptPreview->ShowPreview(window(), text, bytes);
  else if (mode == TReceiptAfterPaymentMode::Auto)
    print = true;
  if (!print) return;
  if (!UsablePrinter(printer)) {
    failed = true;
    message = UiText("영수증 프린터를 설정하세요.\r\n[환경 설정 > 영수증 프린터]에서 연결 설정을 저장하세요.",
                     "Set up a receipt printer.\r\nSave the connection in Settings > Receipt Printer.");
    return;
  }
  TReceiptCopiesResult result;
  try {
    TReceiptPrintService::PrintReceiptCopies(printer, bytes, TOrderPrintSettingsService::GetReceiptCopies(), result);
  } catch (const std::exception& e) {
    failed = true;
    message = UserErrorText(e);
    return;
  }
  if (!IsReceiptCopiesComplete(result)) {
    failed = true;
    ReceiptCopiesMessage(result, message);
  }
}

void TfrmSalesMain::PrintKitchenTickets(const TOrderDraft& draft, std::string& message, bool& failed, bool delta,
                                        const TActiveTableOrderSnapshot& snapshot, const TCartLineList& lines) {
  std::string error;
  bool queued = false;
  // Inside the payment's write: nothing of the kitchen takes the payment back with it.
  try {
    if (!TOrderPrintSettingsService::GetKitchenPrintEnabled() || lines.empty()) return;
    TPrinterProfile kitchen;
    if (!TPrinterProfileRepository::FindFirstUsableKitchenPrinter(kitchen)) return;
    queued = delta ? TKitchenPrintService::EnqueueDelta(draft, snapshot, error, &lines)
                   : TKitchenPrintService::EnqueueOrderTickets(draft, lines, error);
  } catch (const std::exception& e) {
    queued = false;
    error = UserErrorText(e);
  }
  if (queued) return;
  failed = true;
  AppendMessage(message, error.empty() ? KitchenRefusedText() : error);
}

}  // namespace varnel
