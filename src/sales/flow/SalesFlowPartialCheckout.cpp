// Writing the partial settlements of a table order: a pre-payment, a split
// share or the balance, each an order of its own with its attempt, tenders,
// points, paid item quantities and one settlement row, in one write. When
// nothing is left the table order closes and its items leave the stock. A
// card settlement is prepared (pending order and attempt) before the
// terminal is asked and completed after the approval.
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>

#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "data/MenuRemainingQtyService.h"
#include "data/OrderRepository.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/PaymentService.h"
#include "printing/ReceiptTableContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// Outer blanks and ASCII letter case do not count, so " Balance_Pay" and "balance_pay" are the
// same kind.
bool IsKind(const std::string& kind, const char* name) { return SameTextAscii(TrimText(kind), name); }

// Both kinds pay all that the table still owes: "full" when nothing was paid before, "balance_pay"
// after earlier parts. FinalizePartialSettlement lets these two pass without the tracked menu
// check it makes for the other kinds.
bool IsWholeBalanceKind(const std::string& kind) { return IsKind(kind, "full") || IsKind(kind, "balance_pay"); }

// The sale's approval number for an attempt replayed without the popup's list.
std::string ApprovalNoOf(const std::vector<std::string>& approvals, const std::vector<TOrderPaymentEntry>& entries) {
  // Stays blank when the approvals list has entries, since that list is then handed on beside this
  // number. With an empty list the first non-blank number among the tenders is taken.
  std::string approvalNo;
  if (approvals.empty()) TSalesFlowService::FirstApprovalNo(entries, approvalNo);
  return approvalNo;
}

}  // namespace

// ---- building blocks ----

void TSalesFlowService::CheckItemSelections(const std::string& tableOrderId,
                                            const std::vector<TDutchPayLineSelection>& selections) {
  // Quantities are summed per item first, so an item listed twice is measured as one request: with
  // 2 unpaid, entries of 2 and 1 would each pass alone, but together they ask for 3 and are
  // refused. Zero and negative quantities are left out, and an empty selection passes.
  std::map<std::string, int64_t> wanted;
  for (const auto& s : selections)
    if (s.Quantity > 0) wanted[s.TableOrderItemId] += s.Quantity;
  for (const auto& [itemId, quantity] : wanted) {
    // An id from a stale screen or from stored meta data must not touch another table's items.
    if (!TableOrderRepository->IsItemOfTableOrder(tableOrderId, itemId))
      throw std::runtime_error(UiText("선택한 품목을 찾을 수 없습니다.", "The selected item was not found."));
    // The limit is the quantity still unpaid, not the quantity ordered, because earlier item
    // splits may have paid some of it. Asking for exactly the rest passes.
    if (TableOrderRepository->GetUnpaidItemQuantity(itemId) < quantity)
      throw std::runtime_error("선택 수량이 남은 품목 수량을 초과합니다.");
  }
}

// WriteSettlementRow calls this inside the open write. The whole selection is checked before the
// first quantity is added, so a refusal for the last item does not come after updates of the
// earlier ones.
void TSalesFlowService::AddPaidQuantities(const std::string& tableOrderId,
                                          const std::vector<TDutchPayLineSelection>& selections) {
  CheckItemSelections(tableOrderId, selections);
  for (const auto& s : selections)
    if (s.Quantity > 0) TableOrderRepository->AddPaidQuantity(s.TableOrderItemId, s.Quantity);
}

// Compares what the settlement side says is owed with what the cart says. A mismatch is logged and
// the settlement goes on; cardVariant changes just the wording of the log line.
void TSalesFlowService::LogItemDrift(const TPartialSettlementCore& core, bool cardVariant) {
  if (IsKind(core.SettlementKind, "item_split")) return;
  // The cart holds the table's unpaid items; what was paid on the table
  // beside items (a prepayment, shares by amount or equal) is no drift.
  const int64_t remaining = TableOrderRepository->GetRemainingAmount(core.TableOrderId);
  const int64_t paidBeside = TableOrderRepository->GetPaidPartsAmount(core.TableOrderId, true);
  TCartTotals totals;
  GetCartTotals(totals);
  // With a cart total of 50000 and 20000 paid beside items, the cart owes 30000; a remaining
  // amount of 30000 then gives a diff of 0. When more was paid beside items than the cart holds,
  // the cart owes 0 rather than a negative amount.
  const int64_t cartOwes = totals.Total > paidBeside ? totals.Total - paidBeside : 0;
  const int64_t diff = std::llabs(remaining - cartOwes);
  // A difference of one money unit is tolerated; from 2 on the warning is written.
  if (diff <= 1) return;
  LogLine(FormatSafe(cardVariant ? "[SalesFlow] WARN item drift (attempt): settlement_remaining=%d cart_total=%d "
                                   "paid_beside_items=%d diff=%d"
                                 : "[SalesFlow] WARN item drift: settlement_remaining=%d cart_total=%d "
                                   "paid_beside_items=%d diff=%d",
                     {remaining, totals.Total, paidBeside, diff}));
}

// The callers run this right after StartWrite, so the balance, the linked order and the revision
// it reads belong to the same write that stores the part. It throws when the table order is no
// longer the active one or the amount is too large. The returned revision serves
// FollowOwnRevision, and linkedOrderId tells WriteSettlementRow which order to close.
int64_t TSalesFlowService::CheckSettlingTableOrder(const std::string& tableId, const TPartialSettlementCore& core,
                                                   std::string& linkedOrderId) {
  TActiveTableOrderSnapshot snapshot;
  // A blank table id loads nothing, so it ends in the same conflict as a table without an active
  // order.
  if (!IsBlank(tableId)) TableOrderRepository->LoadActiveTableOrder(tableId, snapshot);
  // A settlement of a table order that was closed, cancelled or replaced
  // meanwhile would be paid against a bill nobody holds any more.
  if (!snapshot.Found || IsBlank(core.TableOrderId) || !SameTextAscii(snapshot.TableOrderId, core.TableOrderId))
    throw ETableOrderRevisionConflict(TableOrderConflictMessage());
  // No part takes more than the table order still owes: a share quoted from
  // a stale balance is refused here, before it is stored or charged.
  const int64_t owed = TableOrderRepository->GetRemainingAmount(core.TableOrderId);
  // An amount equal to the balance passes: with 30000 owed, 30000 is accepted and 30001 is
  // refused.
  if (core.Amount > owed)
    throw std::runtime_error(UiTextFormat("결제 금액이 테이블 잔액(%s)을 초과합니다.",
                                          "The payment is more than the table balance (%s).",
                                          {FormatMoneyWithSuffix(owed)}));
  linkedOrderId = snapshot.OrderId;
  return snapshot.LocalRevision;
}

// Needs an open write in which the order is already stored as paid; both finalizing methods call
// WritePaidOrder just before it. It adds the paid quantities and the settlement row, and closes
// the table order when nothing is left. It does not commit, so a throw at any step lets the
// caller's rollback drop the order, the tenders and the row together.
void TSalesFlowService::WriteSettlementRow(
    const std::string& orderId, const std::string& attemptId, const std::string& tableId,
    const std::string& linkedOrderId, const TPartialSettlementCore& core, TPartialSettlementResult& result,
    const std::function<void(std::string&, std::vector<TMenuRemainingSaleLine>&)>& stock) {
  AddPaidQuantities(core.TableOrderId, core.Selections);
  // Read after the quantities were added and before the row is inserted, because the row's meta
  // data carries this figure.
  const int64_t remaining = TableOrderRepository->GetRemainingAmount(core.TableOrderId);
  std::string meta;
  AddRemainingAfterToMeta(core.MetaJson, remaining, meta);
  TableOrderRepository->InsertSettlement(core.TableOrderId, orderId, core.SettlementKind, core.GuestCount,
                                         core.ShareCount, core.Amount, attemptId, meta);
  // A fresh result drops what an earlier try may have left in the caller's object.
  result = TPartialSettlementResult();
  result.OrderId = orderId;
  result.RemainingAmount = remaining;
  // A pre-payment leaves the table open even when it covers the whole bill, because guests may
  // still order. For the other kinds the remaining amount must be exactly zero.
  result.TableOrderClosed = remaining == 0 && IsNotPrePaymentKind(core.SettlementKind);
  if (!result.TableOrderClosed) return;
  std::string settlementKey;
  std::vector<TMenuRemainingSaleLine> requirements;
  // The callback runs just for a closing table, so parts that leave a balance do not read the sale
  // lines or the payment guard. Cash and card payments differ here: cash reads the table order's
  // items now, a card payment prefers what was registered before the terminal was asked.
  stock(settlementKey, requirements);
  // The stock decrement gets the table order id as its key when the callback supplied none.
  if (IsBlank(settlementKey)) settlementKey = core.TableOrderId;
  // The stock decrement, the closing of the table order and the settling of its orders share the
  // caller's write, so stock is not taken for a table that stays open after a rollback.
  RemainingQtyService->DecrementForSale(settlementKey, orderId, core.TableOrderId, requirements);
  // The table order that was paid, whatever order the sale holds now.
  TableOrderRepository->CloseActiveTableOrder(tableId, IsBlank(linkedOrderId) ? OrderId : linkedOrderId);
  OrderRepository->SettleClosedTableOrder(core.TableOrderId, "split_settlement");
}

// Called after the commit, this moves the sale's expected revision along with its own write, so
// the sale does not take its own change for someone else's. With 7 expected, 7 found before and 8
// after, 8 is expected next. With 6 expected and 7 found, another change came in between, and 6 is
// kept so that the mismatch stays visible.
void TSalesFlowService::FollowOwnRevision(int64_t revisionBefore, int64_t revisionAfter) {
  // Minus one means that the write did not get as far as reading the revision. It needs its own
  // test, because the expected revision is also -1 after a held sale is restored and the two would
  // compare equal.
  if (revisionBefore < 0 || revisionBefore != ExpectedTableOrderRevision) return;
  if (revisionAfter >= 0) ExpectedTableOrderRevision = revisionAfter;
}

// Stores the pending order and its attempt in one write, both before the terminal is asked and
// again after the approval. Blank existing ids create new records; given ids reuse them, so the
// order that was charged is the one completed. The checks that need no open write come first, and
// the table order is checked once more inside the write.
void TSalesFlowService::SavePendingPartialOrder(const std::string& storeProfileId, const std::string& tableId,
                                                TPaymentAttemptDraft& attempt, const std::string& existingAttemptId,
                                                int64_t cardAmount, const std::string& existingOrderId,
                                                TCartLineList& lines, const std::string& paymentMethod,
                                                const TPartialSettlementCore& core, int32_t guestCount) {
  EnsureNoCouponForPartial();
  // Stays empty for a pre-payment, which takes no stock; the guard further down is then not
  // registered either.
  std::vector<TMenuRemainingSaleLine> requirements;
  if (IsNotPrePaymentKind(core.SettlementKind)) {
    CheckTableOrderShortages(core.TableOrderId);
    TableOrderSaleLines(core.TableOrderId, requirements);
  }
  // Paying the items is checked again after the approval; asked here first,
  // a refusal never follows a charged card.
  CheckItemSelections(core.TableOrderId, core.Selections);

  // Keeping the id of the earlier pending order makes a second save update that order instead of
  // leaving an abandoned one beside it.
  const std::string orderId = IsBlank(existingOrderId) ? TAppId::NewId() : existingOrderId;
  TOrderDraft draft;
  BuildPartialOrderDraft(storeProfileId, orderId, draft, core);
  draft.PaymentMethod = paymentMethod;
  // The lines must add up to the part being paid, so the draft's tax and net amounts are spread
  // over them before the order is saved.
  SpreadSettlementOverLines(lines, draft.Totals.Tax, draft.Totals.Net);
  TReceiptTableContextService::FillTableContext(draft, tableId);
  // The guest count passed by the caller comes first and the settlement's own count second. When
  // neither is positive, the draft keeps what it got from the steps above.
  if (guestCount > 0)
    draft.GuestCount = guestCount;
  else if (core.GuestCount > 0)
    draft.GuestCount = core.GuestCount;
  CopyEmployeeToDraft(draft);

  // The caller's attempt changes only once this one is stored.
  TPaymentAttemptDraft pending;
  // A negative cardAmount stands for the whole settlement. In a part of 30000 with 20000 on the
  // card the attempt is for 20000; with -1 it is for 30000.
  BuildAttemptDraft(orderId, paymentMethod, pending, cardAmount >= 0 ? cardAmount : core.Amount);
  // The draft takes the id of the attempt already charged, because the guard and the completion
  // after the approval look things up under that id.
  if (!IsBlank(existingAttemptId)) pending.PaymentAttemptId = existingAttemptId;

  try {
    dmDatabase->StartWrite();
    std::string linkedOrderId;
    // Called for its checks; the linked order and the revision are not needed while the order is
    // just pending.
    CheckSettlingTableOrder(tableId, core, linkedOrderId);
    // A given order id is not taken on trust: saving over it is allowed only when the stored order
    // exists, has the same table order, store, terminal and settlement kind, and is not paid yet.
    // Otherwise a stale id could overwrite another sale or a finished one.
    if (!IsBlank(existingOrderId)) {
      TOrderDraft stored;
      if (!OrderRepository->LoadOrderDraft(existingOrderId, false, stored))
        throw std::runtime_error("Partial checkout order not found.");
      if (!SameTextAscii(TrimText(stored.ParentTableOrderId), TrimText(core.TableOrderId)) ||
          TrimText(stored.StoreProfileId) != TrimText(storeProfileId) ||
          TrimText(stored.TerminalId) != TrimText(TerminalId) ||
          !SameTextAscii(TrimText(stored.SettlementKind), TrimText(core.SettlementKind)) ||
          SameTextAscii(TrimText(stored.PaymentStatus), "paid"))
        throw std::runtime_error("Partial checkout order does not match this settlement.");
    }
    OrderRepository->SaveOrder(draft, lines);
    // An attempt id that was handed in belongs to an attempt that exists already, so no second one
    // is stored.
    if (IsBlank(existingAttemptId)) TPaymentAttemptRepository::SaveAttempt(pending);
    // The guard keeps the quantities to take from stock under the attempt id, and
    // FinalizePartialCardSettlement loads them from there once the card is approved. The table
    // order id serves both as the settlement key and as the table order.
    if (!requirements.empty())
      RemainingQtyService->RegisterPaymentGuard(pending.PaymentAttemptId, core.TableOrderId, core.TableOrderId,
                                                requirements);
    dmDatabase->CommitWrite();
  } catch (...) {
    dmDatabase->RollbackWrite();
    throw;
  }
  attempt = pending;
}

// Settles a part without a terminal, so order, attempt, tenders and settlement row are created and
// finished in a single write. Any failure before the commit leaves no trace of the part. Drafts
// and tenders are built before StartWrite to keep the write short.
void TSalesFlowService::FinalizePartialSettlement(const std::string& storeProfileId, const std::string& tableId,
                                                  TPartialSettlementResult& result, TCartLineList& lines,
                                                  const std::vector<TOrderPaymentEntry>& paymentEntries,
                                                  const std::string& paymentMethod,
                                                  const TPartialSettlementCore& core, int32_t guestCount) {
  ForgetStoredPayment();
  EnsureNoCouponForPartial();
  // Stock is taken when the table closes, so tables with tracked menus may be paid in full here
  // but not in parts.
  if (!IsWholeBalanceKind(core.SettlementKind)) CheckNoTrackedMenusForPartialPayment(tableId);

  const std::string orderId = TAppId::NewId();
  TOrderDraft draft;
  BuildPartialOrderDraft(storeProfileId, orderId, draft, core);
  draft.PaymentMethod = paymentMethod;
  // Compared before the write, while the new part is not yet counted in the table's remaining
  // amount.
  LogItemDrift(core, false);
  SpreadSettlementOverLines(lines, draft.Totals.Tax, draft.Totals.Net);
  TReceiptTableContextService::FillTableContext(draft, tableId);
  // Here the settlement's own guest count comes first and the caller's value fills in when it is
  // not positive.
  if (core.GuestCount > 0)
    draft.GuestCount = core.GuestCount;
  else if (guestCount > 0)
    draft.GuestCount = guestCount;
  CopyEmployeeToDraft(draft);

  TPaymentAttemptDraft attempt;
  BuildAttemptDraft(orderId, paymentMethod, attempt, core.Amount);
  std::vector<TOrderPaymentEntry> entries;
  BuildPaymentEntries(paymentMethod, paymentEntries, core.Amount, entries);

  int64_t revisionBefore = -1;
  int64_t revisionAfter = -1;
  try {
    dmDatabase->StartWrite();
    std::string linkedOrderId;
    revisionBefore = CheckSettlingTableOrder(tableId, core, linkedOrderId);
    OrderRepository->SaveOrder(draft, lines);
    TPaymentAttemptRepository::SaveAttempt(attempt);
    // No approval is awaited, so the attempt goes to its final status in the write that creates it
    // and leaves nothing for recovery to pick up.
    UpdateAttemptStatus(attempt.PaymentAttemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalized,
                        PaymentAttemptStatus::kRecoveryNone);
    WritePaidOrder(orderId, entries, "completed", paymentMethod);
    WriteSettlementRow(orderId, attempt.PaymentAttemptId, tableId, linkedOrderId, core, result,
                       [&](std::string& key, std::vector<TMenuRemainingSaleLine>& requirements) {
                         // No guard was registered for this payment, so the requirements come
                         // straight from the table order's items.
                         key = core.TableOrderId;
                         TableOrderSaleLines(core.TableOrderId, requirements);
                       });
    // Read inside the write, before the commit, so a later change by another terminal is not
    // mistaken for this sale's own.
    revisionAfter = TableOrderRepository->GetLocalRevision(core.TableOrderId);
    CommitPaymentWrite(orderId, &result);
  } catch (...) {
    // A write that committed has nothing left to take back.
    if (dmDatabase->IsWriteActive()) dmDatabase->RollbackWrite();
    throw;
  }
  FollowOwnRevision(revisionBefore, revisionAfter);
}

// Completes an order and attempt that were stored as pending before. The order of steps matters:
// the table order is checked first, then the attempt is marked approved, the order is paid and the
// settlement row is written, all in one write. A failure leaves through AfterPartialApproval,
// since the card is already charged and the payment must stay recoverable.
void TSalesFlowService::FinalizePartialCardSettlement(const std::string& attemptId, const std::string& orderId,
                                                      const std::vector<std::string>& approvals,
                                                      const TPartialSettlementCore& core,
                                                      const std::vector<TOrderPaymentEntry>& paymentEntries,
                                                      const std::string& paymentMethod, const std::string& tableId,
                                                      TPartialSettlementResult& result) {
  std::vector<TOrderPaymentEntry> entries;
  BuildPaymentEntries(paymentMethod, paymentEntries, core.Amount, entries);
  const std::string approvalNo = ApprovalNoOf(approvals, entries);
  ForgetStoredPayment();
  int64_t revisionBefore = -1;
  int64_t revisionAfter = -1;
  AfterPartialApproval(attemptId, approvalNo, [&] {
    EnsureNoCouponForPartial();
    LogItemDrift(core, true);
    dmDatabase->StartWrite();
    std::string linkedOrderId;
    revisionBefore = CheckSettlingTableOrder(tableId, core, linkedOrderId);
    WriteApprovedAttempt(orderId, attemptId, approvals, approvalNo);
    WritePaidOrder(orderId, entries, "completed", paymentMethod);
    WriteSettlementRow(orderId, attemptId, tableId, linkedOrderId, core, result,
                       [&](std::string& key, std::vector<TMenuRemainingSaleLine>& requirements) {
                         std::string guardTableOrderId;
                         // The guard holds the quantities as they were when the card payment was
                         // prepared. Without one, the table order's present items are used, as for
                         // cash.
                         if (!RemainingQtyService->LoadPaymentGuard(attemptId, key, guardTableOrderId, requirements)) {
                           key = core.TableOrderId;
                           TableOrderSaleLines(core.TableOrderId, requirements);
                         }
                       });
    revisionAfter = TableOrderRepository->GetLocalRevision(core.TableOrderId);
    CommitPaymentWrite(orderId, &result);
  });
  // If the steps above did not reach the revision check, both values are still -1 and the expected
  // revision stays as it is.
  FollowOwnRevision(revisionBefore, revisionAfter);
}

// ---- before the terminal ----

void TSalesFlowService::PrepareSummaryCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                                                  TPaymentAttemptDraft& attempt, const std::string& existingOrderId,
                                                  int64_t cardAmount, int64_t settlementAmount,
                                                  const std::string& kind, int32_t guestCount) {
  // Builds the settlement of a pre-payment or a balance payment from the amount alone, without the
  // item selections of a split, and stores it as pending. Any other kind is refused before
  // something is written.
  TPartialSettlementCore core;
  EnsureNoCouponForPartial();
  std::string label;
  if (IsKind(kind, "pre_payment")) {
    CheckNoTrackedMenusForPartialPayment(tableId);
    label = "선결제";
  } else if (IsKind(kind, "balance_pay")) {
    label = "잔액 결제";
  } else {
    throw std::runtime_error("Unsupported summary checkout kind.");
  }
  // The card may cover part of the settlement, with other tenders for the rest: 30000 on the card
  // of 50000 is valid, 60000 of 50000 is not. Zero and negative amounts are refused on both sides.
  if (settlementAmount <= 0 || cardAmount <= 0 || cardAmount > settlementAmount)
    throw std::runtime_error("Invalid card approval amount.");
  if (IsKind(kind, "pre_payment")) {
    // The pre-payment after the approval checks the amount again; a refusal there would follow a charged card.
    std::string message;
    if (!ValidatePrePaymentAmount(tableId, message, settlementAmount)) throw std::runtime_error(message);
  }

  GetActiveTableOrderId(tableId, core.TableOrderId);
  // Stores the plain spelling, since the kind passed in may carry blanks or capitals and is
  // compared again after the approval.
  core.SettlementKind = IsKind(kind, "pre_payment") ? "pre_payment" : "balance_pay";
  // The balance of a table with nothing paid yet is stored as "full", as the
  // balance payment after the approval will store it.
  if (!IsKind(kind, "pre_payment") && GetTableSettledAmount(tableId) <= 0) core.SettlementKind = "full";
  core.Amount = settlementAmount;
  core.Subtotal = settlementAmount;
  core.GuestCount = guestCount;
  // The flag follows the requested kind, so a balance payment stored as "full" still has its tax
  // allocated as a balance.
  AllocateCoreTax(core, IsKind(kind, "balance_pay"));
  TCartLineList lines = TDutchPayService::BuildDutchPayLines(label, settlementAmount);
  // The blank attempt id asks for a new attempt, while a given order id lets a repeated card try
  // use the same pending order.
  SavePendingPartialOrder(storeProfileId, tableId, attempt, "", cardAmount, existingOrderId, lines, "card", core,
                          guestCount);
}

// The counterpart for a split share. The quote and request are turned into the same core that
// FinalizeSplitCardPayment builds after the approval, so both must be called with the same quote,
// request and guest count.
void TSalesFlowService::PrepareSplitCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                                                TPaymentAttemptDraft& attempt, int64_t cardAmount,
                                                const std::string& existingOrderId, const std::string& paymentMethod,
                                                const TDutchPayQuote& quote, const TDutchPayRequest& request,
                                                const std::string& tableOrderId, int32_t guestCount) {
  TPartialSettlementCore core;
  BuildSplitSettlementCore(tableOrderId, request, core, guestCount, quote);
  TCartLineList lines = BuildSplitLines(tableOrderId, request, quote);
  SavePendingPartialOrder(storeProfileId, tableId, attempt, "", cardAmount, existingOrderId, lines, paymentMethod,
                          core, guestCount);
}

// ---- entry points ----

void TSalesFlowService::SettleTablePart(
    const std::string& storeProfileId, const std::string& tableId, TPartialSettlementResult& result,
    const std::vector<std::string>& approvals, const TPaymentAttemptDraft& currentAttempt,
    const std::vector<TOrderPaymentEntry>& paymentEntries, const std::string& paymentMethod, int32_t guestCount,
    const std::function<void(TPartialSettlementCore&, TCartLineList&)>& build) {
  // Shared by pre-payment and balance payment, which differ in the build callback that fills the
  // core and the lines. The old result is cleared at once, so a caller that gets an exception does
  // not read figures of an earlier payment.
  ForgetStoredPayment();
  result = TPartialSettlementResult();
  TPartialSettlementCore core;
  TCartLineList lines;
  // Without a card no money has moved yet, so a failing build or write simply throws. With a card
  // the same build has to run inside AfterPartialApproval.
  if (!InvolvesCard(paymentMethod, paymentEntries)) {
    build(core, lines);
    FinalizePartialSettlement(storeProfileId, tableId, result, lines, paymentEntries, paymentMethod, core, guestCount);
    return;
  }
  // The card is charged already: whatever fails from here on goes to recovery.
  AfterPartialApproval(currentAttempt.PaymentAttemptId, ApprovalNoOf(approvals, paymentEntries), [&] {
    // Built anew from the table as it is now, not from what was shown before the terminal was
    // asked.
    build(core, lines);
    TPaymentAttemptDraft attempt;
    // Saves the pending order again under the ids of the charged attempt, so that its totals and
    // lines match the core just built. The ids returned in attempt are then used to complete it.
    SavePendingPartialOrder(storeProfileId, tableId, attempt, currentAttempt.PaymentAttemptId, -1,
                            currentAttempt.OrderId, lines, paymentMethod, core, guestCount);
    // The result as the write found it.
    FinalizePartialCardSettlement(attempt.PaymentAttemptId, attempt.OrderId, approvals, core, paymentEntries,
                                  paymentMethod, tableId, result);
  });
}

void TSalesFlowService::PayPrePayment(const std::string& storeProfileId, const std::string& tableId,
                                      TPartialSettlementResult& result, const std::vector<std::string>& approvals,
                                      const TPaymentAttemptDraft& currentAttempt,
                                      const std::vector<TOrderPaymentEntry>& paymentEntries,
                                      const std::string& paymentMethod, int32_t guestCount) {
  SettleTablePart(storeProfileId, tableId, result, approvals, currentAttempt, paymentEntries, paymentMethod,
                  guestCount, [&](TPartialSettlementCore& core, TCartLineList& lines) {
                    BuildPrePaymentCore(tableId, paymentEntries, guestCount, core, lines);
                  });
  // A pre-payment keeps its table open whatever the shared path reports.
  result.TableOrderClosed = false;
}

void TSalesFlowService::PayTableBalance(const std::string& storeProfileId, const std::string& tableId,
                                        TPartialSettlementResult& result, const std::vector<std::string>& approvals,
                                        const TPaymentAttemptDraft& currentAttempt,
                                        const std::vector<TOrderPaymentEntry>& paymentEntries,
                                        const std::string& paymentMethod, int32_t guestCount) {
  SettleTablePart(storeProfileId, tableId, result, approvals, currentAttempt, paymentEntries, paymentMethod,
                  guestCount, [&](TPartialSettlementCore& core, TCartLineList& lines) {
                    // The coupon check comes before the balance is built, so a sale with a coupon
                    // is refused before any amounts are worked out.
                    EnsureNoCouponForPartial();
                    BuildBalanceCore(tableId, guestCount, core, lines);
                  });
}

// For a share paid without a terminal: it makes core and lines from the quote and leaves the
// checks and the write to FinalizePartialSettlement.
void TSalesFlowService::FinalizeSplitPayment(const std::string& storeProfileId, const std::string& tableId,
                                             TPartialSettlementResult& result,
                                             const std::vector<TOrderPaymentEntry>& paymentEntries,
                                             const std::string& paymentMethod, const TDutchPayQuote& quote,
                                             const TDutchPayRequest& request, const std::string& tableOrderId,
                                             int32_t guestCount) {
  ForgetStoredPayment();
  TPartialSettlementCore core;
  BuildSplitSettlementCore(tableOrderId, request, core, guestCount, quote);
  TCartLineList lines = BuildSplitLines(tableOrderId, request, quote);
  FinalizePartialSettlement(storeProfileId, tableId, result, lines, paymentEntries, paymentMethod, core, guestCount);
}

// Completes a share whose order was stored by PrepareSplitCardAttempt, so no lines are built here;
// orderId and attemptId must be the ones from that call.
void TSalesFlowService::FinalizeSplitCardPayment(const std::string& attemptId, const std::string& orderId,
                                                 const std::vector<std::string>& approvals,
                                                 const std::vector<TOrderPaymentEntry>& paymentEntries,
                                                 const std::string& paymentMethod, const TDutchPayQuote& quote,
                                                 const TDutchPayRequest& request, const std::string& tableOrderId,
                                                 int32_t guestCount, const std::string& tableId,
                                                 TPartialSettlementResult& result) {
  ForgetStoredPayment();
  result = TPartialSettlementResult();
  // The core is built inside the callback because even a failure there comes after the charge and
  // has to reach recovery.
  AfterPartialApproval(attemptId, ApprovalNoOf(approvals, paymentEntries), [&] {
    TPartialSettlementCore core;
    BuildSplitSettlementCore(tableOrderId, request, core, guestCount, quote);
    FinalizePartialCardSettlement(attemptId, orderId, approvals, core, paymentEntries, paymentMethod, tableId,
                                  result);
  });
}

}  // namespace varnel
