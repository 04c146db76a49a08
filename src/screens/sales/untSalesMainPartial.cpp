// Paying a table in parts: a prepayment of the cart, split shares of the
// balance through the split-payment panel, the final balance. Each part is
// stored the moment the popup's tenders cover it, before the popup says
// paid; once the popup closes come its cash drawer, its receipt and the
// next state of the table.
#include <algorithm>

#include "core/AppLog.h"
#include "core/ProgramStop.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/OrderRepository.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerService.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/SalesHubSeams.h"
#include "screens/sales/SalesPrintSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untSalesMain.h"
#include "tables/screens/untDutchPaySectionFrame.h"

namespace varnel {

namespace {

// Three roads lead to the popup here: the balance of a partly paid table, a prepayment, and a
// share quoted by the split panel. Each saves the cart, asks the flow whether the part may start,
// opens a TPaymentScope and hands RunPaymentPopup a store step. FStoredSale is shared by that
// step, the popup's callbacks and FinishStoredPart; its Stored flag, not the way the popup ended,
// decides whether the part was paid. The scope must come before the popup, because it resets that
// record and its mode tells BeginCardAttempt how to prepare a card.
bool IsMethod(const std::string& method, const char* code) { return SameTextAscii(TrimText(method), code); }

}  // namespace

// ---- seams ----

void TfrmSalesMain::SetReceiptPreview(std::shared_ptr<IReceiptPreview> preview) {
  // Null puts the real preview window back, so PrintReceiptAfterPayment can call FReceiptPreview
  // without a null check.
  FReceiptPreview = preview ? std::move(preview) : std::make_shared<TReceiptPreviewWindow>();
}

void TfrmSalesMain::SetGuestQrSlipService(std::shared_ptr<IGuestQrSlipService> service) {
  // As with the preview, null restores the default service instead of leaving the pointer empty.
  FGuestQr = service ? std::move(service) : std::make_shared<TGuestQrSlips>();
}

// ---- the popup over a part ----

bool TfrmSalesMain::HasCardPayment(const std::string& method, const std::vector<TOrderPaymentEntry>& payments) {
  // One card entry is enough: a "mixed" payment of cash and card counts as a card payment, and so
  // takes the card road when a split share is stored.
  if (IsMethod(method, "card")) return true;
  return std::any_of(payments.begin(), payments.end(),
                     [](const TOrderPaymentEntry& e) { return IsMethod(e.PaymentMethod, "card"); });
}

// The callbacks hold this screen by pointer, so they may be used only while it lives. The store
// step is copied into its callback and does not depend on the caller's variable.
TPaymentPopupCallbacks TfrmSalesMain::PaymentCallbacks(TPaymentStoreEvent store) {
  TPaymentPopupCallbacks c;
  c.OnBeginAttempt = [this](TPaymentAttemptDraft& attempt, int64_t amount, std::string& error) {
    BeginCardAttempt(amount, attempt, error);
  };
  c.OnAttemptStatus = [this](const std::string& id, const std::string& status, const std::string& recovery,
                             const std::string& approvalNo, const std::string& transactionNo,
                             const std::string& responseCode, const std::string& responseMessage) {
    RecordAttemptStatus(id, status, recovery, approvalNo, transactionNo, responseCode, responseMessage);
  };
  c.OnAbandonAttempts = [this](const std::vector<std::string>& ids) { return AbandonAttempts(ids); };
  c.OnReceiptModeChanged = [this](bool issueReceipt) { IssueReceiptChanged(issueReceipt); };
  c.OnStoreSale = [this, store](const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                                std::string& error) {
    // Cleared before the early answer, so a repeated call for a stored sale does not come back
    // with an older refusal text.
    error.clear();
    // Asked again for a sale already stored, the answer is the same; never a second sale.
    if (FStoredSale.Stored || !store) return FStoredSale.Stored;
    // Kept before the step runs, because FinishStoredPart takes the method and tenders from here
    // once the popup has closed. A retry after a refusal overwrites them.
    FStoredSale.Method = method;
    FStoredSale.Payments = payments;
    try {
      // The step's own return value is not read; the Stored flag it sets is the answer given to
      // the popup.
      store(method, payments, error);
    } catch (const std::exception& e) {
      // The step marks its sale stored the moment it commits: what fails
      // after that cannot make the sale unstored, nor a retry a second one.
      if (!FStoredSale.Stored) throw;
      LogLine(std::string("SalesMain: after the sale was stored: ") + e.what());
      error.clear();
    }
    // Still false after a refused step, with the reason in error; the popup can then ask again
    // with the same or other tenders.
    return FStoredSale.Stored;
  };
  return c;
}

// Needs a live TPaymentScope. Without the scope's reset, the Stored flag of the previous sale
// would make OnStoreSale answer yes without storing anything.
bool TfrmSalesMain::RunPaymentPopup(QWidget* owner, int64_t amount, const TDutchPayContext& split,
                                    const TPaymentPopupOptions& options, TPaymentStoreEvent store) {
  std::string method;
  std::vector<TOrderPaymentEntry> payments;
  try {
    // A negative amount is passed as 0. The local method and payments only receive the popup's
    // output; callers work from what OnStoreSale kept in FStoredSale.
    FPaymentPopup->Execute(owner, std::max<int64_t>(amount, 0), method, payments, split, options,
                           PaymentCallbacks(std::move(store)));
  } catch (const std::exception& e) {
    // A stored sale still ends as one, never left in the cart to be paid twice.
    if (!FStoredSale.Stored) throw;
    LogLine(std::string("SalesMain: the payment popup failed after the sale was stored: ") + e.what());
  }
  // Only an unstored payment is cancelled on a program stop; a stored one returns true and goes
  // through its normal ending.
  if (!FStoredSale.Stored && ProgramStopRequested()) EndPaymentOnStop();
  return FStoredSale.Stored;
}

void TfrmSalesMain::EndPaymentOnStop() {
  // Two orders can be pending: the one the card attempts of a part were put on, and the flow's
  // own. The braces copy both ids, so the loop does not depend on the fields staying unchanged.
  // Each has its own try, so a failure on the first does not skip the second.
  for (const std::string& orderId : {FPartialOrderId, FSalesFlow->OrderId}) {
    try {
      if (FSalesFlow->OrderRepository->CancelUnpaidOrder(orderId, "payment_cancelled_on_stop"))
        LogLine("SalesMain: the program is stopping; the unpaid order " + orderId + " is cancelled");
    } catch (const std::exception& e) {
      LogLine("SalesMain: the unpaid order " + orderId + " could not be cancelled: " + e.what());
    }
  }
}

// ---- Pay on a partly paid table ----

void TfrmSalesMain::PayTableBalance() {
  if (!FTableEntryActive) return;
  const std::string& table = FTable.TableId;
  // A table with nothing settled and no full prepayment is not a balance payment, so it leaves
  // without a notice.
  if (!FSalesFlow->IsPrepaidInFull(table) && FSalesFlow->GetTableSettledAmount(table) <= 0) return;
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesNotice(SalesNoItemsText());
    return;
  }
  // Comes before the save and the amount, because the recheck can change the cart's lines and
  // totals.
  if (!RecheckCouponBeforePayment()) return;
  // AmountDue reads the table's remaining amount, so lines added since the last save must be
  // stored first.
  if (!SaveTableCartWithKitchen()) return;
  const int64_t amount = AmountDue();
  // Asked again after the save, which may have added to the order. A table prepaid in full has 0
  // due, yet still goes through the popup with amount 0 so that it can be settled; 0 due without
  // an open prepayment is refused as already paid.
  const bool openPrepayment = FSalesFlow->IsPrepaidInFull(table);
  if (amount < 1 && !openPrepayment) {
    ShowSalesNotice("이미 결제 완료 상태입니다.");
    return;
  }
  std::string refusal;
  // The same kind, "balance_pay", is what BeginCardAttempt gives the flow in mode 4.
  if (!FSalesFlow->CheckPartialPaymentStart(table, "balance_pay", refusal)) {
    ShowSalesNotice(refusal);
    return;
  }
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  TPaymentPopupOptions options = DefaultPaymentPopupOptions();
  FSalesFlow->ListTablePrePayments(table, options.PriorPayments);
  // Total and tax are those of the whole cart, while the popup's amount is only the balance. With
  // a total of 50,000 and 20,000 prepaid, the popup asks for 30,000 and carries 50,000 here, next
  // to the earlier payments listed above.
  options.OrderTotal = std::max<int64_t>(totals.Total, 0);
  options.TaxAmount = std::max<int64_t>(totals.Tax, 0);
  // Refreshed before the balance is read, so points are offered from the current figure.
  FSalesFlow->RefreshCustomerPoints();
  options.PointBalance = FSalesFlow->GetCustomerPointBalance();
  options.CustomerId = FSalesFlow->GetCustomerId();
  // No choice is offered for a part, and FinishPartialSettlement does not consult the
  // issue-receipt setting.
  options.ReceiptChoiceEnabled = false;

  // Lives to the end of the method, so the screen stays busy through FinishStoredPart as well as
  // the popup.
  const TPaymentScope scope(*this, 4);
  // Goes to the flow beside each card's own amount: with cards of 10,000 and 20,000, both attempts
  // still name the 30,000 part.
  FRequestedAmount = amount;
  const auto store = [this](const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                            std::string& error) { return StorePartialPayment(false, method, payments, error); };
  if (RunPaymentPopup(window(), amount, TDutchPayContext(), options, store)) FinishStoredPart();
}

// ---- popup options of a part ----

TPaymentPopupOptions TfrmSalesMain::PartialPopupOptions(int64_t amount, bool prepayment) {
  TPaymentPopupOptions options = DefaultPaymentPopupOptions();
  options.IsPrePayment = prepayment;
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  // The part's share of the cart's tax, multiplied before dividing and cut to a whole number:
  // 10,000 of a 33,000 total with 3,000 tax gives 909. A zero total gives 0 rather than a division
  // by zero.
  const int64_t tax = totals.Total > 0 ? amount * totals.Tax / totals.Total : 0;
  options.TaxAmount = std::max<int64_t>(tax, 0);
  FSalesFlow->RefreshCustomerPoints();
  options.PointBalance = FSalesFlow->GetCustomerPointBalance();
  options.CustomerId = FSalesFlow->GetCustomerId();
  options.ReceiptChoiceEnabled = false;
  options.OrderTotal = 0;
  return options;
}

// Reports as well as builds the text, so call it once per failure; a second call would log and
// raise the incident again.
std::string TfrmSalesMain::PartialFailureText(const std::exception& e, const char* incidentCode, bool card) {
  ReportPaymentNotStored(e, incidentCode);
  return card ? SalesCardNotSavedText() + "\r\n\r\n" + SalesFailureCause(e)
              : SalesPaymentErrorText(SalesFailureCause(e));
}

// The log and the incident get SalesIncidentCause, while the cashier's message is built from
// SalesFailureCause.
void TfrmSalesMain::ReportPaymentNotStored(const std::exception& e, const char* incidentCode) {
  LogLine(std::string("SalesMain: the payment was not stored (") + incidentCode + "): " + SalesIncidentCause(e));
  DiagIncidentBus::Report("payment", "error", incidentCode, "{}", SalesIncidentCause(e));
}

// Call it from the catch around a finalising call. The flow's record of the write decides, not the
// exception: if the payment was stored, the error is only logged and the caller goes on as for a
// success.
bool TfrmSalesMain::StoredDespite(const std::exception& e) const {
  if (!FSalesFlow->StoredPayment().Stored) return false;
  LogLine(std::string("SalesMain: the payment is stored; a step after its commit failed: ") + e.what());
  return true;
}

// ---- prepayment ----

bool TfrmSalesMain::TablePartPaymentMayStart() {
  // Shared gate of prepayment and split. A locked screen, a running payment or no open table ends
  // it without a warning from here; only an empty cart is explained to the cashier.
  if (CheckInteractionLocked()) return false;
  ClearSelectedLine();
  if (FPaymentBusy || !FTableEntryActive) return false;
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesWarning(SalesNoItemsText());
    return false;
  }
  return true;
}

void TfrmSalesMain::PrepaymentClick() {
  if (!TablePartPaymentMayStart()) return;
  if (!EnsureShiftOpenForSale()) return;
  // Saved before the prepayable amount is asked for, so that the amount covers lines just added.
  if (!SaveTableCartWithKitchen()) return;
  const std::string& table = FTable.TableId;
  const int64_t amount = FSalesFlow->GetPrepayableAmount(table);
  if (amount <= 0) {
    ShowSalesWarning(UiText("선결제할 금액이 없습니다.", "There is no amount to prepay."));
    return;
  }
  std::string refusal;
  if (!FSalesFlow->CheckPartialPaymentStart(table, "pre_payment", refusal)) {
    ShowSalesWarning(refusal);
    return;
  }
  const TPaymentPopupOptions options = PartialPopupOptions(amount, true);
  // Mode 2 makes BeginCardAttempt prepare "pre_payment" attempts, the kind just checked with the
  // flow.
  const TPaymentScope scope(*this, 2);
  FRequestedAmount = amount;
  const auto store = [this](const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                            std::string& error) { return StorePartialPayment(true, method, payments, error); };
  if (RunPaymentPopup(window(), amount, TDutchPayContext(), options, store)) FinishStoredPart();
}

// A prepayment leaves the table open with its balance; the balance payment
// settles the rest.
bool TfrmSalesMain::StorePartialPayment(bool prepayment, const std::string& method,
                                        const std::vector<TOrderPaymentEntry>& payments, std::string& error) {
  // Refused before anything is written; the popup gets the text and no incident is raised.
  if (!IsKnownPaymentMethod(method)) {
    error = SalesInvalidMethodText();
    return false;
  }
  TPartialSettlementResult result;
  try {
    // Inside the try, so a failure to get the store id also ends as an error text in the popup
    // instead of an exception.
    const std::string store = TStoreContextService::GetStoreId();
    if (prepayment)
      FSalesFlow->PayPrePayment(store, FTable.TableId, result, FApprovedAttemptIds, FApprovedAttempt, payments, method,
                                FTable.GuestCount);
    else
      FSalesFlow->PayTableBalance(store, FTable.TableId, result, FApprovedAttemptIds, FApprovedAttempt, payments,
                                  method, FTable.GuestCount);
  } catch (const std::exception& e) {
    if (!StoredDespite(e)) {
      // Only a payment the flow did not store gets here; FStoredSale.Stored stays false, so the
      // part can be tried again.
      error = PartialFailureText(e, prepayment ? "pre_payment" : "balance_payment", HasCardPayment(method, payments));
      return false;
    }
  }
  // What the write stored, however the flow ended after it.
  const TStoredPayment& stored = FSalesFlow->StoredPayment();
  // Set only after the write is known to have been stored; from here on OnStoreSale will not run
  // the step again.
  FStoredSale.Stored = true;
  // Taken from the flow's record and not from result, which need not be filled when a step after
  // the commit threw.
  FStoredSale.OrderId = stored.OrderId;
  // Ends up on the receipt: a prepayment of 20,000 on 50,000 leaves 30,000, while a balance
  // payment leaves 0.
  FStoredSale.RemainingAfter = prepayment ? stored.RemainingAmount : 0;
  return true;
}

// ---- split payment ----

TDutchPaySessionInfo TfrmSalesMain::BuildDutchPayTableContext() {
  TDutchPaySessionInfo info;
  info.TableId = FTable.TableId;
  // The name the table was entered with wins; the table record's name is used only when that one
  // is blank.
  info.TableName = IsBlank(FEntryContext.TableName) ? FTable.TableName : FEntryContext.TableName;
  FSalesFlow->GetActiveTableOrderId(FTable.TableId, info.TableOrderId);
  info.GuestCount = FTable.GuestCount;
  // The amount still owed, so shares paid earlier are already taken off.
  info.TableBalance = FSalesFlow->GetTableRemainingAmount(FTable.TableId);
  // The cart's total stands in only before the table has an order; a table
  // whose order owes nothing has nothing to split.
  if (info.TableBalance <= 0 && info.TableOrderId.empty()) {
    TCartTotals totals;
    FSalesFlow->GetCartTotals(totals);
    info.TableBalance = totals.Total;
  }
  if (!info.TableOrderId.empty()) {
    // Shares already paid belong to the order, so a split that was left and reopened goes on from
    // their count.
    info.PaidShareCount = FSalesFlow->DutchPayService->GetPaidShareCount(info.TableOrderId);
    info.EqualSplitGuestCount = FSalesFlow->DutchPayService->GetEqualSplitGuestCount(info.TableOrderId);
    // With no equal split recorded on the order, the table's guest count stands in: nothing
    // recorded and 4 guests gives 4.
    if (info.EqualSplitGuestCount < 1) info.EqualSplitGuestCount = info.GuestCount;
  }
  return info;
}

void TfrmSalesMain::ShowDutchPayFrame() {
  // Built on first use and then kept; later calls only raise it. It starts hidden, and nothing in
  // this method shows it.
  if (!FDutchPaySection) {
    // Its Qt parent, the product grid panel, deletes it.
    FDutchPaySection = new TfraDutchPaySection(pnlProductGrid);
    FDutchPaySection->setGeometry(pnlProductGridHost->geometry());
    FDutchPaySection->hide();
    FDutchPaySection->OnCancel = [this](TfraDutchPaySection*) { DutchPayClosed(); };
    FDutchPaySection->OnProceed = [this](TfraDutchPaySection*, const TDutchPayRequest& request,
                                         const TDutchPayQuote& quote) { DutchPayProceed(request, quote); };
  }
  FDutchPaySection->raise();
}

void TfrmSalesMain::OpenTableBalanceSplit() {
  if (FSubMode == 1 || FSubMode == 2) return;
  const TDutchPaySessionInfo session = BuildDutchPayTableContext();
  if (session.TableBalance <= 0) {
    ShowSalesNotice(UiText("테이블 잔액이 없습니다.", "No remaining table balance."));
    return;
  }
  // Asked before the panel is raised or the table marked, so a refusal leaves the screen as it
  // was.
  if (!ConfirmForeignEditLock()) return;
  ShowDutchPayFrame();
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  // The panel is given a pointer to the cart's own line list, not a copy, so it has to be given
  // the cart again after a reload.
  FDutchPaySection->SetCart(&FSalesFlow->Cart->Lines, FSalesFlow->Cart->OrderDiscount, totals.Total);
  FDutchPaySection->BeginSplitPayment(session);
  SetSubMode(2);
  if (FTableEntryActive) {
    // Sub terminals keep off the table while it is split here.
    FDutchPayGuardTableId = FTable.TableId;
    // Marked under an id kept in its own field, so ExitDutchPayMode releases this very table even
    // if FTable has changed by then.
    TLocalHubSubTableGuard::MarkDutchPayActive(FDutchPayGuardTableId);
    FTableKitchen->NotifyTablesChanged();
  }
}

// May be called when no split is open: each step first checks its own state. Clearing the id keeps
// a second call from unmarking the table again, and a sub mode other than 2 is left alone.
void TfrmSalesMain::ExitDutchPayMode() {
  if (!FDutchPayGuardTableId.empty()) {
    TLocalHubSubTableGuard::UnmarkDutchPayActive(FDutchPayGuardTableId);
    FDutchPayGuardTableId.clear();
  }
  if (FDutchPaySection) FDutchPaySection->EndSplitPayment();
  if (FSubMode == 2) SetSubMode(0);
}

void TfrmSalesMain::DutchPayClick() { OpenDutchPay(); }

void TfrmSalesMain::OpenDutchPay() {
  if (!TablePartPaymentMayStart()) return;
  // Checked before the shift and the save, so a refused table neither opens a shift dialog nor has
  // its cart saved.
  if (FSalesFlow->HasCoupon()) {
    ShowSalesWarning(UiText("쿠폰을 적용한 테이블은 나눠서 결제할 수 없습니다. 한 번에 결제하거나 쿠폰을 해제하세요.",
                            "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon."));
    return;
  }
  if (!EnsureShiftOpenForSale()) return;
  if (SaveTableCartWithKitchen()) OpenTableBalanceSplit();
}

void TfrmSalesMain::DutchPayClosed() { ExitDutchPayMode(); }

void TfrmSalesMain::DutchPayProceed(const TDutchPayRequest& request, const TDutchPayQuote& quote) {
  if (FPaymentBusy) return;
  if (!SaveTableCartWithKitchen()) return;
  std::string refusal;
  // The kind comes from the quote, so the flow judges the very sort of share the panel worked out.
  if (!FSalesFlow->CheckPartialPaymentStart(FTable.TableId, quote.SettlementKind, refusal)) {
    ShowSalesWarning(refusal);
    return;
  }
  // Carries the outcome out of the block below. The block ends the payment scope, and with it the
  // busy state, before the panel is set up for the next share.
  bool paid = false;
  {
    const TPaymentScope scope(*this, 3);
    // Kept in fields because BeginCardAttempt reads them in mode 3; the store step below holds
    // copies of its own.
    FSplitRequest = request;
    FSplitQuote = quote;
    const TDutchPaySessionInfo session = BuildDutchPayTableContext();
    const TDutchPayContext split = TDutchPayService::BuildContext(request, quote, session.TableName);
    // Only the share's part of the tax goes to the popup, worked out from PayAmount.
    const TPaymentPopupOptions options = PartialPopupOptions(quote.PayAmount, false);
    const auto store = [this, request, quote](const std::string& method,
                                              const std::vector<TOrderPaymentEntry>& payments, std::string& error) {
      return StoreItemSplitPayment(request, quote, payments, method, error);
    };
    if (RunPaymentPopup(window(), quote.PayAmount, split, options, store)) {
      FinishStoredPart();
      paid = true;
    }
  }
  // FinishStoredPart may have closed the table, so the panel is continued only if the screen is
  // still in the split.
  if (!paid || FSubMode != 2 || !FDutchPaySection) return;
  // Built afresh, because the payment changed the balance and the count of paid shares.
  const TDutchPaySessionInfo session = BuildDutchPayTableContext();
  if (FSalesFlow->GetTableRemainingAmount(FTable.TableId) <= 0) {
    ExitDutchPayMode();
    return;
  }
  ShowDutchPayFrame();
  // Only shares paid one at a time move on to the next one; three equal shares paid together just
  // refresh the panel's state.
  if (request.Mode == dpmEqualShares && request.ShareCount == 1) {
    FDutchPaySection->ContinueEqualShares(session);
  } else if (request.Mode != dpmItems) {
    FDutchPaySection->UpdateSplitState(session);
  } else {
    TCartTotals totals;
    FSalesFlow->GetCartTotals(totals);
    // The reload after the payment restored the order into the cart, so the panel needs its lines
    // and total again before it continues.
    FDutchPaySection->SetCart(&FSalesFlow->Cart->Lines, FSalesFlow->Cart->OrderDiscount, totals.Total);
    FDutchPaySection->ContinueItems(session);
  }
}

bool TfrmSalesMain::StoreItemSplitPayment(const TDutchPayRequest& request, const TDutchPayQuote& quote,
                                          const std::vector<TOrderPaymentEntry>& payments, const std::string& method,
                                          std::string& error) {
  if (!IsKnownPaymentMethod(method)) {
    error = SalesInvalidMethodText();
    return false;
  }
  const std::string store = TStoreContextService::GetStoreId();
  // Decides both the road taken below and the failure text; a mixed payment with one card entry is
  // finalised as a card.
  const bool card = HasCardPayment(method, payments);
  TPartialSettlementResult result;
  TPaymentAttemptDraft attempt;
  try {
    if (card) {
      // A card approved in the popup already has its stored attempt and order, and the payment
      // must be finalised on those. Otherwise an attempt is prepared now, so that the card road
      // always has one.
      if (!FApprovedAttempt.PaymentAttemptId.empty()) {
        attempt = FApprovedAttempt;
      } else {
        try {
          FSalesFlow->PrepareSplitCardAttempt(store, FTable.TableId, attempt, -1, std::string(), method, quote, request,
                                              request.TableOrderId, FTable.GuestCount);
        } catch (const std::exception& e) {
          // Has its own catch because nothing was finalised yet: the cashier is told the saving
          // did not start, and the incident gets a code apart from that of a failed finalise.
          ReportPaymentNotStored(e, "recovery_pre_stage_partial");
          error = SalesCardSaveNotStartedText() + "\r\n\r\n" + SalesFailureCause(e);
          return false;
        }
      }
      // All approved attempt ids go along, so a share paid with two cards is finalised with both
      // and not only the last one.
      FSalesFlow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, FApprovedAttemptIds, payments,
                                           method, quote, request, request.TableOrderId, FTable.GuestCount,
                                           FTable.TableId, result);
    } else {
      FSalesFlow->FinalizeSplitPayment(store, FTable.TableId, result, payments, method, quote, request,
                                       request.TableOrderId, FTable.GuestCount);
    }
  } catch (const std::exception& e) {
    if (!StoredDespite(e)) {
      error = PartialFailureText(e, "partial_table_payment", card);
      return false;
    }
  }
  FStoredSale.Stored = true;
  FStoredSale.OrderId = FSalesFlow->StoredPayment().OrderId;
  // The balance the quote foresaw after this share, not a figure read back from the flow.
  FStoredSale.RemainingAfter = quote.BalanceAfter;
  if (FTableEntryActive) FTableKitchen->NotifyTablesChanged();
  return true;
}

// ---- after every part ----

void TfrmSalesMain::FinishStoredPart() {
  // Reads FStoredSale, so it must run before another TPaymentScope resets it.
  FinishPartialSettlement(FStoredSale.OrderId, FStoredSale.Method, FStoredSale.RemainingAfter, FStoredSale.Payments);
}

void TfrmSalesMain::FinishPartialSettlement(const std::string& orderId, const std::string& method,
                                            int64_t remainingAfter, const std::vector<TOrderPaymentEntry>& payments) {
  // Ahead of the receipt, so neither an open preview nor a slow or failing printer keeps the cash
  // drawer shut.
  TCashDrawerService::OpenAfterPayment(payments, method, orderId);
  bool failed = false;
  std::string message;
  try {
    // No content means no receipt and no failure notice; the table still moves on to its next
    // state.
    std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(orderId);
    if (content) {
      // Only -1 counts as not filled in. A balance of 0 that the content already carries is kept,
      // while -1 becomes, say, the 30,000 left after a prepayment.
      if (content->BalanceAfter == -1) content->BalanceAfter = remainingAfter;
      std::string text;
      const TPrintBytes bytes = TReceiptTemplates::BuildReceiptFromContent(
          *content, TOrderPrintSettingsService::GetReceiptBarcodeEnabled(), text);
      TPrinterProfile printer;
      TPrinterProfileRepository::GetReceiptPrinter(printer);
      PrintReceiptAfterPayment(text, bytes, message, failed, printer);
    }
  } catch (const std::exception& e) {
    // The part is paid; its receipt can be printed again from the history.
    DiagIncidentBus::Report("payment", "error", "partial_receipt_build", "{}", e.what());
  }
  const std::string& table = FTable.TableId;
  // A table prepaid in full owes 0 but is not settled yet, so it stays open like one with a
  // balance.
  if (FTableEntryActive &&
      (FSalesFlow->GetTableRemainingAmount(table) != 0 || FSalesFlow->IsPrepaidInFull(table)))
    ReloadTableOrderAfterPartialPayment();
  else
    CloseTableAndReturn(false);
  NotifySaleChanged();
  UpdateMemberButton();
  // Shown last, once the table and the main window are up to date, so the notice does not hold
  // them back.
  if (failed)
    ShowSalesNotice(UiText("결제가 완료되었습니다. 영수증 인쇄에 실패했습니다.", "Payment completed. Receipt printing failed.") +
                    "\r\n\r\n" + message);
}

void TfrmSalesMain::ReloadTableOrderAfterPartialPayment() {
  if (!FTableEntryActive) return;
  int32_t guests = 0;
  // The guest count is replaced only when an order was restored; otherwise the 0 above would wipe
  // it.
  if (FSalesFlow->RestoreActiveTableOrder(FTable.TableId, guests)) FTable.GuestCount = guests;
  // The payment may have moved the order's revision on, so the table takes the flow's current one
  // for later saves.
  FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
  RecheckTableCoupon();
  // Follows the restore and the coupon recheck, so that the cart as it now stands counts as the
  // saved one and not as an unsaved change.
  RememberSavedCartSignature();
  RefreshOrderItems();
  RefreshTotals();
  UpdateModeCaptions();
  RefreshTableHeader();
}

}  // namespace varnel
