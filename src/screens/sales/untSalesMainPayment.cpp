// The sales screen's side of the payment popup: its seam, the payment
// state, the popup's four callbacks (a card attempt is recorded before every
// approval, every status the terminal reports is stored), the receipt after
// a payment, and the Pay button.
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/PaymentPopupStandIn.h"
#include "screens/sales/SalesPrintSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untSalesMain.h"

namespace varnel {

namespace {

std::string NoReceiptPrinterText() {
  return UiText("영수증 프린터를 설정하세요.\r\n[환경 설정 > 영수증 프린터]에서 연결 설정을 저장하세요.",
                "Set up a receipt printer.\r\nSave the connection in Settings > Receipt Printer.");
}

}  // namespace

void TfrmSalesMain::SetPaymentPopup(std::shared_ptr<IPaymentPopup> popup) {
  FPaymentPopup = popup ? std::move(popup) : std::make_shared<TCashOnlyPaymentPopup>();
}

bool TfrmSalesMain::IsKnownPaymentMethod(const std::string& method) {
  const std::string m = TrimText(method);
  for (const char* known : {"cash", "card", "points", "mixed"})
    if (m == known) return true;
  return IsCustomPaymentMethodCode(m);
}

int64_t TfrmSalesMain::AmountDue() {
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  if (!FTableEntryActive) return totals.Total;
  const int64_t remaining = FSalesFlow->GetTableRemainingAmount(FTable.TableId);
  if (remaining >= 1) return remaining;
  return FSalesFlow->IsPrepaidInFull(FTable.TableId) ? 0 : totals.Total;
}

void TfrmSalesMain::ResetPaymentAttemptState() {
  FPartialOrderId.clear();
  FLastAttempt = TPaymentAttemptDraft();
  FApprovedAttempt = TPaymentAttemptDraft();
  FApprovedAttemptIds.clear();
}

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
}

void TfrmSalesMain::RecordAttemptStatus(const std::string& attemptId, const std::string& status,
                                        const std::string& recoveryStatus, const std::string& approvalNo,
                                        const std::string& transactionNo, const std::string& responseCode,
                                        const std::string& responseMessage) {
  if (status == "approved") {
    FApprovedAttempt = FLastAttempt;
    FApprovedAttemptIds.push_back(attemptId);
  }
  FSalesFlow->RecordAttemptStatus(attemptId, status, recoveryStatus, approvalNo, transactionNo, responseCode,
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

void TfrmSalesMain::PrintReceiptAfterPayment(const std::string& text, const TPrintBytes& bytes, std::string& message,
                                             bool& failed, const TPrinterProfile& printer) {
  bool print = false;
  switch (TOrderPrintSettingsService::GetReceiptAfterPaymentMode()) {
    case TReceiptAfterPaymentMode::Preview: print = FReceiptPreview->ShowPreview(window(), text, bytes); break;
    case TReceiptAfterPaymentMode::Auto: print = true; break;
    case TReceiptAfterPaymentMode::Off: return;
  }
  if (!print) return;
  if (IsBlank(printer.PrinterId) || !printer.IsEnabled || IsBlank(printer.ConnectionValue1)) {
    failed = true;
    message = NoReceiptPrinterText();
    return;
  }
  TReceiptCopiesResult result;
  TReceiptPrintService::PrintReceiptCopies(printer, bytes, TOrderPrintSettingsService::GetReceiptCopies(), result);
  if (!IsReceiptCopiesComplete(result)) {
    failed = true;
    ReceiptCopiesMessage(result, message);
  }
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
  // Only the balance of a table paid in parts is taken here for now.
  if (FTableEntryActive) PayTableBalance();
}

}  // namespace varnel
