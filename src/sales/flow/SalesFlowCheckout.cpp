// Card attempts and finalising a counter sale or a whole table order. A card
// payment is prepared (pending order, attempt and stock guard in one write)
// before the terminal is asked, and completed in one write after it approved;
// a payment without a terminal is written in one step.
#include <exception>
#include <functional>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/SalesSyncSignal.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/CouponRedeemService.h"
#include "coupons/CouponSyncService.h"
#include "coupons/CouponTypes.h"
#include "customers/LoyaltyService.h"
#include "data/MenuRemainingQtyService.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "data/SuspendedSaleRepository.h"
#include "data/SuspendedSaleTransactionScope.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/PaymentService.h"
#include "printing/ReceiptTableContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

constexpr const char* kCounterFinalizeFailed = "Finalize failed after external approval.";
constexpr const char* kTableFinalizeFailed = "Table finalize failed after external approval.";
constexpr const char* kPartialFinalizeFailed = "Partial table finalize failed after external approval.";
constexpr const char* kManualEntryCancelled = "Manual card entry cancelled when the payment popup closed.";
// Retries after the first try, so a sale is attempted at most three times.
constexpr int kMaxNumberRetries = 2;

// Rethrows to get at the text, so error must hold an exception; a null pointer may not be passed.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The cashier must learn that the money was taken although the sale is not stored.
std::string CardChargedMessage(const std::string& cause) {
  return UiTextFormat(
      "카드 결제는 승인(청구)되었지만 판매를 저장하지 못했습니다. 결제 복구에서 이 승인을 처리해 주세요.\r\n%s",
      "The card was approved and charged, but the sale could not be saved. Resolve this approval in payment "
      "recovery.\r\n%s",
      {cause});
}

// The order a payment saves: the sale's draft with its method, the
// no-receipt rule and the table context. The attempt takes its amount from
// it: computing the cart's totals again would put back the line taxes a
// no-receipt sale stores as 0.
void BuildPaymentDraft(TSalesFlowService& flow, const std::string& storeProfileId, const std::string& paymentMethod,
                       const std::string& tableId, bool isTable, TOrderDraft& draft) {
  flow.BuildOrderDraft(storeProfileId, draft);
  if (isTable) {
    draft.OrderType = "table";
    draft.SalesChannel = "pos_table";
  }
  draft.PaymentMethod = paymentMethod;
  if (!flow.GetIssueReceipt()) flow.ApplyNoReceipt(draft);
  TReceiptTableContextService::FillTableContext(draft, tableId);
}

}  // namespace

// Runs build, write and commit in one transaction and starts over when the order's display number
// turns out to be taken. Both callbacks can run up to three times, so they must set their results
// anew each time and leave nothing behind outside the database. When commit is given it has to
// commit the write itself.
void TSalesFlowService::WriteWithNumberRetries(const std::string& storeProfileId, const std::function<void()>& build,
                                               const std::function<void()>& write,
                                               const std::function<void()>& commit) {
  for (int retries = 0;; ++retries) {
    // The counter tells a failure before the commit from one raised after it. If it has moved by
    // the time an exception arrives, the sale is already in the database and a retry would store
    // it twice.
    const uint64_t committed = dmDatabase->CommittedWrites();
    try {
      dmDatabase->StartWrite();
      // Built inside the write, so the order's daily number is counted in the
      // sale's own commit: one synced write a sale, and a failed sale takes
      // its number back with it.
      build();
      write();
      if (commit)
        commit();
      else
        dmDatabase->CommitWrite();
      return;
    } catch (const std::exception& e) {
      // A write that committed has nothing left to take back, and is never written again.
      if (dmDatabase->IsWriteActive()) dmDatabase->RollbackWrite();
      // Three conditions must hold for another try: nothing was committed, fewer than two retries
      // were used, and the error text is a display number conflict. Any other failure goes to the
      // caller after the rollback.
      if (dmDatabase->CommittedWrites() == committed && retries < kMaxNumberRetries &&
          IsDisplayOrderNoConflict(e.what())) {
        // Called after the rollback, so moving past the taken number is not undone together with
        // the failed try.
        SkipTakenDisplayNumber(storeProfileId);
        continue;
      }
      throw;
    } catch (...) {
      if (dmDatabase->IsWriteActive()) dmDatabase->RollbackWrite();
      throw;
    }
  }
}

// ---- attempt helpers ----

void TSalesFlowService::BuildAttemptDraft(const std::string& orderId, const std::string& paymentMethod,
                                          TPaymentAttemptDraft& attempt, int64_t amount) {
  attempt = TPaymentService::NewAttemptDraft(orderId, TerminalId, paymentMethod, amount);
}

void TSalesFlowService::UpdateAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                                            const std::string& finalizationStatus, const std::string& recoveryStatus,
                                            const std::string& approvalNo, const std::string& responseCode,
                                            const std::string& responseMessage, const std::string& vanTransactionNo) {
  // Joins the caller's write when one is open. Inside a checkout the status therefore commits or
  // rolls back with the sale, while outside one it is committed on its own.
  DbWrite([&] {
    TPaymentAttemptRepository::UpdateAttemptStatus(attemptId, approvalStatus, finalizationStatus, recoveryStatus,
                                                   approvalNo, responseCode, responseMessage, vanTransactionNo);
  });
}

// Stores the terminal's answer for an attempt. A declined or cancelled attempt is closed as failed
// at once; any other status, approved included, stays pending until a finalise method completes
// it.
void TSalesFlowService::RecordAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                                            const std::string& recoveryStatus, const std::string& approvalNo,
                                            const std::string& vanTransactionNo, const std::string& responseCode,
                                            const std::string& responseMessage) {
  const bool closed = SameTextAscii(approvalStatus, "declined") || SameTextAscii(approvalStatus, "cancelled");
  const std::string finalization = closed ? PaymentAttemptStatus::kFailed : PaymentAttemptStatus::kFinalizationPending;
  // An approval is remembered in memory before the database is written. If that write throws,
  // ReplayApprovalOutcomes can still put the approval back during the checkout. A second answer
  // for the same attempt replaces the first, so there is one outcome per attempt.
  if (SameTextAscii(approvalStatus, "approved")) {
    TCheckoutApprovalOutcome outcome{attemptId, approvalNo, vanTransactionNo, responseCode, responseMessage};
    auto found = ApprovalOutcomes.end();
    for (auto it = ApprovalOutcomes.begin(); it != ApprovalOutcomes.end(); ++it)
      if (it->PaymentAttemptId == attemptId) found = it;
    if (found != ApprovalOutcomes.end())
      *found = outcome;
    else
      ApprovalOutcomes.push_back(outcome);
  }
  UpdateAttemptStatus(attemptId, approvalStatus, finalization, recoveryStatus, approvalNo, responseCode,
                      responseMessage, vanTransactionNo);
}

// Gives up an attempt whose checkout is not going on. A manually entered one has no charge at a
// terminal to take back, so it is simply cancelled. Any other is kept as approved with a cancel
// request, which ReplayApprovalOutcomes respects by leaving such rows alone.
void TSalesFlowService::AbandonAttempt(const std::string& attemptId) {
  if (TPaymentAttemptRepository::IsManualBypassAttempt(attemptId))
    UpdateAttemptStatus(attemptId, PaymentAttemptStatus::kCancelled, PaymentAttemptStatus::kFailed,
                        PaymentAttemptStatus::kRecoveryNone, "", "", kManualEntryCancelled);
  else
    // A real approval goes to payment recovery to be cancelled at the terminal.
    UpdateAttemptStatus(attemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalizationPending,
                        PaymentAttemptStatus::kCancelRequested);
}

// Tries to flag the charged attempt as needing recovery and, if that write fails, tries once more
// as a manual review. A failure of the second write is not caught here and reaches the caller in
// place of the original error.
void TSalesFlowService::MarkApprovedAttemptForRecovery(const std::string& attemptId, const std::string& approvalNo,
                                                       const std::string& responseMessage) {
  try {
    UpdateAttemptStatus(attemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalizationPending,
                        PaymentAttemptStatus::kRequired, approvalNo, "", responseMessage);
  } catch (const std::exception& e) {
    LogLine("[SalesFlow] recovery mark failed attempt=" + attemptId + ": " + e.what());
    UpdateAttemptStatus(attemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalizationPending,
                        PaymentAttemptStatus::kManualReview, approvalNo, "", responseMessage);
  }
}

// Common path for a sale that fails once the card is charged. It returns the exception instead of
// throwing it, so callers can report an incident before they throw.
ECardSaleNotStored TSalesFlowService::FailAfterApproval(const std::exception_ptr& error, const std::string& attemptId,
                                                        const std::string& approvalNo,
                                                        const std::string& responseMessage) {
  // Must come before the recovery mark: UpdateAttemptStatus would otherwise join the failed write
  // and the mark would vanish with its rollback.
  dmDatabase->RollbackWrite();
  const std::string detail = ErrorText(error);
  LogLine("[SalesFlow] finalize failed after card approval order=" + OrderId + " attempt=" + attemptId + ": " + detail);
  MarkApprovedAttemptForRecovery(attemptId, approvalNo, responseMessage);
  // The cashier reads the program's sentence; the failure's own text goes with it for the log.
  const std::string cause = UserErrorText(error);
  return ECardSaleNotStored(CardChargedMessage(cause), cause, detail);
}

// Runs the steps of a partial table payment that follow the approval and sorts their failures into
// three cases. An ECardSaleNotStored was already handled and passes through, a payment that is
// stored keeps its own error, and anything else is rolled back, flagged for recovery and reported.
void TSalesFlowService::AfterPartialApproval(const std::string& attemptId, const std::string& approvalNo,
                                             const std::function<void()>& steps) {
  try {
    steps();
  } catch (const ECardSaleNotStored&) {
    // Flagged and reported where it failed.
    throw;
  } catch (...) {
    // Stored with its approval: nothing for recovery to cancel.
    if (FStoredPayment.Stored) throw;
    ECardSaleNotStored failure =
        FailAfterApproval(std::current_exception(), attemptId, approvalNo, kPartialFinalizeFailed);
    DiagIncidentBus::Report("payment", "error", "partial_table_finalize_after_approval", "{}", kPartialFinalizeFailed);
    throw failure;
  }
}

// Marks the approvals of a sale as finalised, inside the caller's write. With a list of checkout
// attempts the replay handles them all and the single update is skipped; with an empty list the
// replay returns at once and only attemptId is updated.
void TSalesFlowService::WriteApprovedAttempt(const std::string& orderId, const std::string& attemptId,
                                             const std::vector<std::string>& checkoutAttemptIds,
                                             const std::string& approvalNo) {
  ReplayCheckoutApprovals(orderId, attemptId, checkoutAttemptIds);
  if (checkoutAttemptIds.empty())
    UpdateAttemptStatus(attemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalized,
                        PaymentAttemptStatus::kRecoveryNone, approvalNo);
}

// Has to run inside an open write, because payments, coupon, points and the paid status belong
// together. A throw from any of them must undo the others, which the callers do by rolling back.
// Counter sales pass "CONFIRMED" as the order status and whole table orders pass "completed".
void TSalesFlowService::WritePaidOrder(const std::string& orderId, const std::vector<TOrderPaymentEntry>& entries,
                                       const std::string& orderStatus, const std::string& paymentMethod) {
  OrderPaymentRepository->SavePayments(orderId, entries);
  if (!IsBlank(AppliedCouponId)) TCouponRedeemService().Redeem(AppliedCouponId, orderId);
  SettleLoyalty(orderId, entries);
  OrderRepository->UpdateOrderPaymentStatus(orderId, orderStatus, "paid", paymentMethod);
}

// Call it only once the sale is committed. Errors are swallowed because the payment is already
// stored, and a failed upload must not look like a failed sale to the cashier.
void TSalesFlowService::PushCouponsAfterCommit() const {
  if (IsBlank(AppliedCouponId)) return;
  try {
    TCouponSyncService::PushIssuedCoupons(20);
  } catch (...) {
    // The next coupon sync sends it.
  }
}

// ---- checks before the terminal ----

void TSalesFlowService::CheckCouponAndPointsBeforeCard(const std::string& storeProfileId,
                                                       const std::vector<TOrderPaymentEntry>& plannedEntries) {
  // The coupon and the points are checked here because a refusal after the approval would leave a
  // charged card without a sale.
  if (!IsBlank(AppliedCouponId)) {
    TCouponRedeemService redeem;
    TIssuedCoupon coupon;
    std::string message;
    if (!redeem.ValidateCode(storeProfileId, AppliedCouponCode, message, coupon, CouponBase()))
      throw std::runtime_error(message);
    // The code is looked up again and must still lead to the coupon that was applied; a different
    // coupon id stops the payment although the code itself is valid.
    if (TrimText(coupon.coupon_id) != TrimText(AppliedCouponId))
      throw std::runtime_error(UiText("쿠폰을 다시 확인할 수 없습니다.", "The coupon could not be checked again."));
  }
  // Sums the point payments among the planned entries. Zero or less means no points are used, so
  // no customer is needed.
  const int64_t points = TLoyaltyService::SumPointPayments(plannedEntries);
  if (points <= 0) return;
  if (!HasCustomer()) throw std::runtime_error("Point payment requires an attached customer.");
  int64_t balance = 0;
  // An unreadable balance counts as insufficient. With a balance of 500 and 800 requested the
  // payment stops here, and the message shows both figures.
  if (!LoyaltyService->TryGetPointBalance(CustomerId, balance) || balance < points)
    throw std::runtime_error(FormatSafe("Insufficient points. balance=%d requested=%d", {balance, points}));
}

// ---- prepare ----

void TSalesFlowService::PrepareCardAttempt(const std::string& storeProfileId, const std::string& paymentMethod,
                                           int64_t amount, TPaymentAttemptDraft& attempt,
                                           const std::vector<TOrderPaymentEntry>& plannedEntries) {
  // Shortages, coupon and points are checked before the write starts, so a refused cart takes no
  // daily number and leaves no pending order.
  CheckCartShortages();
  CheckCouponAndPointsBeforeCard(storeProfileId, plannedEntries);
  std::vector<TMenuRemainingSaleLine> requirements;
  CartSaleLines(requirements);

  TOrderDraft draft;
  WriteWithNumberRetries(
      storeProfileId,
      [&] {
        BuildPaymentDraft(*this, storeProfileId, paymentMethod, "", false, draft);
        // A negative amount means the whole order: -1 takes draft.Totals.Total, while 5000 asks
        // the terminal for 5000 of it. Zero is taken literally.
        BuildAttemptDraft(draft.OrderId, paymentMethod, attempt, amount >= 0 ? amount : draft.Totals.Total);
      },
      [&] {
        // Order, attempt and stock guard share one commit, so an attempt never exists without its
        // order and guard. FinalizeCardSale later finds the guard by the attempt id.
        OrderRepository->SaveOrder(draft, Cart->Lines);
        TPaymentAttemptRepository::SaveAttempt(attempt);
        RemainingQtyService->RegisterPaymentGuard(attempt.PaymentAttemptId, draft.OrderId, "", requirements);
      });
  // Set after the commit, so a failed preparation does not leave these members pointing at an
  // order that was rolled back.
  PlacedAtOrderId = draft.OrderId;
  OrderPlacedAt = draft.PlacedAt;
}

void TSalesFlowService::PrepareTableCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                                                const std::string& paymentMethod, int32_t guestCount, int64_t amount,
                                                TPaymentAttemptDraft& attempt,
                                                const std::vector<TOrderPaymentEntry>& plannedEntries) {
  CheckCartShortages();
  std::string activeId;
  GetActiveTableOrderId(tableId, activeId);
  std::vector<TMenuRemainingSaleLine> requirements;
  // When the table already has an active order, its saved lines decide the stock needed; for a new
  // table the cart does. The write below may replace this list once the cart is saved into the
  // table order.
  if (!activeId.empty()) {
    CheckTableOrderShortages(activeId);
    TableOrderSaleLines(activeId, requirements);
  } else {
    CartSaleLines(requirements);
  }
  // Finalising the table checks the coupon again; so does this, before the terminal.
  EnsureCouponChecked();
  CheckCouponAndPointsBeforeCard(storeProfileId, plannedEntries);

  // The table order is saved under the revision the cart was loaded with, so a
  // change made meanwhile elsewhere is refused here and never after approval.
  const int64_t expected = ExpectedTableOrderRevision >= 0 ? ExpectedTableOrderRevision : -1;
  TOrderDraft draft;
  int64_t newRevision = 0;
  WriteWithNumberRetries(
      storeProfileId,
      [&] {
        BuildPaymentDraft(*this, storeProfileId, paymentMethod, tableId, true, draft);
        draft.GuestCount = guestCount;
        BuildAttemptDraft(draft.OrderId, paymentMethod, attempt, amount >= 0 ? amount : draft.Totals.Total);
      },
      [&] {
        OrderRepository->SaveOrder(draft, Cart->Lines);
        // A false result means the table order is no longer at the expected revision. Throwing
        // here also rolls back the order saved just above, and the terminal has not been asked
        // yet.
        if (!TableOrderRepository->SaveActiveTableOrder(storeProfileId, tableId, draft.OrderId, guestCount,
                                                        draft.Totals.Total, Cart->OrderDiscount, Cart->Lines, expected,
                                                        newRevision))
          throw ETableOrderRevisionConflict(TableOrderConflictMessage());
        TPaymentAttemptRepository::SaveAttempt(attempt);
        std::string tableOrderId = activeId;
        // A table without an active order may have got one from the save above. It is looked up
        // again so that the guard is tied to the table order and not to this single sale.
        if (tableOrderId.empty()) GetActiveTableOrderId(tableId, tableOrderId);
        if (!tableOrderId.empty()) {
          // The guard holds what the table order holds now that the cart is saved
          // into it, so lines added since the last save are taken from stock too.
          TableOrderSaleLines(tableOrderId, requirements);
          RemainingQtyService->RegisterPaymentGuard(attempt.PaymentAttemptId, tableOrderId, tableOrderId, requirements);
        } else
          RemainingQtyService->RegisterPaymentGuard(attempt.PaymentAttemptId, draft.OrderId, "", requirements);
      });
  // The save above moved the table order to a new revision. Without taking it over, the next save
  // from this cart would be refused as a conflict with its own change.
  ExpectedTableOrderRevision = newRevision;
  PlacedAtOrderId = draft.OrderId;
  OrderPlacedAt = draft.PlacedAt;
}

// ---- counter ----

void TSalesFlowService::FinalizeSale(const std::string& storeProfileId, const std::string& paymentMethod,
                                     const std::vector<TOrderPaymentEntry>& paymentEntries,
                                     TPaymentAttemptDraft& attempt) {
  ForgetStoredPayment();
  CheckCartShortages();
  std::vector<TMenuRemainingSaleLine> requirements;
  CartSaleLines(requirements);

  // Must precede the write below, which needs a terminal id in CompleteRestoredHeldSale.
  EnsureHeldSaleTerminalId();
  TOrderDraft draft;
  std::vector<TOrderPaymentEntry> entries;
  // The commit step is replaced by CommitPaymentWrite, so a stored payment is recorded as such
  // even if the commit raises afterwards.
  WriteWithNumberRetries(
      storeProfileId,
      [&] {
        BuildPaymentDraft(*this, storeProfileId, paymentMethod, "", false, draft);
        // The attempt is built from the draft and the entries from the attempt's amount, in that
        // order, so all three carry the same total.
        BuildAttemptDraft(draft.OrderId, paymentMethod, attempt, draft.Totals.Total);
        BuildPaymentEntries(paymentMethod, paymentEntries, attempt.Amount, entries);
      },
      [&] {
        OrderRepository->SaveOrder(draft, Cart->Lines);
        TPaymentAttemptRepository::SaveAttempt(attempt);
        // No terminal is involved, so the attempt goes from saved to approved and finalised within
        // the same write and is never visible as pending.
        UpdateAttemptStatus(attempt.PaymentAttemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalized,
                            PaymentAttemptStatus::kRecoveryNone);
        WritePaidOrder(draft.OrderId, entries, "CONFIRMED", paymentMethod);
        // The guard is registered and used up in the same write. The order id serves as the
        // settlement key, since a counter sale has no table order to share one with.
        RemainingQtyService->RegisterPaymentGuard(attempt.PaymentAttemptId, draft.OrderId, "", requirements);
        RemainingQtyService->DecrementForSale(draft.OrderId, draft.OrderId, "", requirements);
        CompleteRestoredHeldSale();
      },
      [&] { CommitPaymentWrite(draft.OrderId); });
  PushCouponsAfterCommit();
}

// Completes the order that was stored before the terminal was asked. It works on the member
// OrderId, which must still be that order, and needs no number retries because no new order is
// created here.
void TSalesFlowService::FinalizeCardSale(const std::string& attemptId, const std::string& paymentMethod,
                                         const std::vector<TOrderPaymentEntry>& paymentEntries,
                                         const std::vector<std::string>& checkoutAttemptIds) {
  // The handler below decides by FStoredPayment.Stored whether recovery is needed, so the result
  // of an earlier payment must be gone before anything can throw.
  ForgetStoredPayment();
  std::string approvalNo;
  // The checks are inside the try as well: the card is already charged, so even a shortage found
  // now has to end in a recovery mark and not in a plain error.
  try {
    CheckCartShortages();
    std::vector<TOrderPaymentEntry> entries;
    BuildPaymentEntries(paymentMethod, paymentEntries, GetAmountDue(), entries);
    // A single attempt takes its approval number from the payment entries. With several checkout
    // attempts it stays blank here, because each one brings its own number through the replay.
    if (checkoutAttemptIds.empty()) FirstApprovalNo(entries, approvalNo);

    std::string settlementKey;
    std::string tableOrderId;
    std::vector<TMenuRemainingSaleLine> requirements;
    // The guard written at preparation is preferred, so the stock taken is what was reserved for
    // this attempt. Without one the current cart is used, with the order id as the key.
    if (RemainingQtyService->LoadPaymentGuard(attemptId, settlementKey, tableOrderId, requirements)) {
      if (IsBlank(settlementKey)) settlementKey = OrderId;
    } else {
      CartSaleLines(requirements);
      settlementKey = OrderId;
      tableOrderId.clear();
    }
    EnsureHeldSaleTerminalId();

    // From here to the commit everything belongs to one transaction: the approval, the paid order,
    // the stock and the held sale are all stored or none of them is.
    dmDatabase->StartWrite();
    WriteApprovedAttempt(OrderId, attemptId, checkoutAttemptIds, approvalNo);
    WritePaidOrder(OrderId, entries, "CONFIRMED", paymentMethod);
    RemainingQtyService->DecrementForSale(settlementKey, OrderId, tableOrderId, requirements);
    CompleteRestoredHeldSale();
    CommitPaymentWrite(OrderId);
  } catch (...) {
    // Stored with its approval: nothing for recovery to cancel.
    if (FStoredPayment.Stored) throw;
    // Covers failures before the write was opened as well as inside it. The attempt ends up
    // flagged for recovery and the cashier is told that the card was charged.
    throw FailAfterApproval(std::current_exception(), attemptId, approvalNo, kCounterFinalizeFailed);
  }
  PushCouponsAfterCommit();
}

// ---- whole table order ----

void TSalesFlowService::FinalizeTableSale(const std::string& storeProfileId, const std::string& tableId,
                                          const std::string& paymentMethod,
                                          const std::vector<TOrderPaymentEntry>& paymentEntries, int32_t guestCount,
                                          TPaymentAttemptDraft& attempt) {
  ForgetStoredPayment();
  CheckCartShortages();
  EnsureCouponChecked();
  std::string activeId;
  GetActiveTableOrderId(tableId, activeId);

  TOrderDraft draft;
  std::vector<TOrderPaymentEntry> entries;
  std::vector<TMenuRemainingSaleLine> requirements;
  if (!activeId.empty())
    TableOrderSaleLines(activeId, requirements);
  else
    CartSaleLines(requirements);

  // There is no retry for a taken display number on this path; any failure rolls back and goes to
  // the caller.
  try {
    dmDatabase->StartWrite();
    // The daily number is counted in this write: one commit for the sale.
    BuildPaymentDraft(*this, storeProfileId, paymentMethod, tableId, true, draft);
    // Zero or a negative count means unknown and keeps the guest count the draft already has.
    if (guestCount > 0) draft.GuestCount = guestCount;
    BuildAttemptDraft(draft.OrderId, paymentMethod, attempt, draft.Totals.Total);
    BuildPaymentEntries(paymentMethod, paymentEntries, attempt.Amount, entries);
    OrderRepository->SaveOrder(draft, Cart->Lines);
    TPaymentAttemptRepository::SaveAttempt(attempt);
    UpdateAttemptStatus(attempt.PaymentAttemptId, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalized,
                        PaymentAttemptStatus::kRecoveryNone);
    WritePaidOrder(draft.OrderId, entries, "completed", paymentMethod);
    // Every order of one table shares the table order's settlement key.
    if (!activeId.empty()) {
      // Guard and decrement both use the table order's id as the key, while the decrement also
      // names the order being paid.
      RemainingQtyService->RegisterPaymentGuard(attempt.PaymentAttemptId, activeId, activeId, requirements);
      RemainingQtyService->DecrementForSale(activeId, draft.OrderId, activeId, requirements);
    }
    // Closed in the same write as the payment, so a rollback leaves the table open together with
    // its unpaid order.
    TableOrderRepository->CloseActiveTableOrder(tableId, draft.OrderId);
    CommitPaymentWrite(draft.OrderId);
  } catch (...) {
    // A write that committed has nothing left to take back.
    if (dmDatabase->IsWriteActive()) dmDatabase->RollbackWrite();
    // An error raised after the commit is still thrown, but it is not reported as a rollback
    // because the payment is in the database.
    if (!FStoredPayment.Stored)
      DiagIncidentBus::Report("payment", "error", "local_table_finalize", "{}",
                              "Local table payment finalize rolled back.");
    throw;
  }
  PushCouponsAfterCommit();
}

void TSalesFlowService::FinalizeTableCardSale(const std::string& attemptId, const std::string& tableId,
                                              const std::string& paymentMethod,
                                              const std::vector<TOrderPaymentEntry>& paymentEntries,
                                              const std::vector<std::string>& checkoutAttemptIds) {
  ForgetStoredPayment();
  std::string approvalNo;
  // Everything from here on runs after the approval, so each failure, including one from the
  // checks, has to pass through the handler below.
  try {
    CheckCartShortages();
    EnsureCouponChecked();
    std::string activeId;
    GetActiveTableOrderId(tableId, activeId);
    if (!activeId.empty()) CheckTableOrderShortages(activeId);

    std::string settlementKey;
    std::string tableOrderId;
    std::vector<TMenuRemainingSaleLine> requirements;
    // The guard decides what leaves the stock. Its blank fields are filled from the active table
    // order, and without a guard the table order's lines, or else the cart's, are counted.
    if (RemainingQtyService->LoadPaymentGuard(attemptId, settlementKey, tableOrderId, requirements)) {
      if (IsBlank(settlementKey)) settlementKey = activeId;
      if (IsBlank(tableOrderId)) tableOrderId = activeId;
    } else {
      if (!activeId.empty())
        TableOrderSaleLines(activeId, requirements);
      else
        CartSaleLines(requirements);
      settlementKey = activeId;
      tableOrderId = activeId;
    }

    std::vector<TOrderPaymentEntry> entries;
    // The entries are built for the amount due now, before the write is opened, so an entry that
    // does not fit fails without touching the database.
    BuildPaymentEntries(paymentMethod, paymentEntries, GetAmountDue(), entries);
    if (checkoutAttemptIds.empty()) FirstApprovalNo(entries, approvalNo);

    dmDatabase->StartWrite();
    WriteApprovedAttempt(OrderId, attemptId, checkoutAttemptIds, approvalNo);
    WritePaidOrder(OrderId, entries, "completed", paymentMethod);
    if (!IsBlank(settlementKey))
      RemainingQtyService->DecrementForSale(settlementKey, OrderId, tableOrderId, requirements);
    // No revision check here: the approval is in, the table is closed whatever changed.
    TableOrderRepository->CloseActiveTableOrder(tableId, OrderId);
    CommitPaymentWrite(OrderId);
  } catch (...) {
    if (FStoredPayment.Stored) throw;
    // The rollback and the recovery mark come first and the incident report second, so the flag is
    // in place even if reporting fails.
    ECardSaleNotStored failure = FailAfterApproval(std::current_exception(), attemptId, approvalNo, kTableFinalizeFailed);
    DiagIncidentBus::Report("payment", "error", "table_finalize_after_approval", "{}", kTableFinalizeFailed);
    throw failure;
  }
  PushCouponsAfterCommit();
}

// ---- shared steps ----

// What raises after SQLite took the commit (the commit's own checks) still
// raises, for the caller to log, but the payment is recorded stored first.
void TSalesFlowService::CommitPaymentWrite(const std::string& orderId, const TPartialSettlementResult* part) {
  // Records the payment as stored and signals changed sales data. part is null for a whole sale; a
  // partial settlement passes it so that the amount left and the table's state are recorded too.
  const auto stored = [&] {
    FStoredPayment.Stored = true;
    FStoredPayment.OrderId = orderId;
    if (part) {
      FStoredPayment.RemainingAmount = part->RemainingAmount;
      FStoredPayment.TableOrderClosed = part->TableOrderClosed;
    }
    TSalesSyncSignal::MarkSalesDataChanged();
  };
  // Runs while the write is still open, so what it writes is part of the sale's commit and an
  // exception from it keeps the sale from being committed.
  if (InPaymentWrite) InPaymentWrite();
  const uint64_t committed = dmDatabase->CommittedWrites();
  try {
    dmDatabase->CommitWrite();
  } catch (...) {
    // A moved counter means the data was taken although CommitWrite raised. The callers then see
    // Stored set and neither send the approval to recovery nor write the sale again.
    if (dmDatabase->CommittedWrites() != committed) stored();
    throw;
  }
  stored();
}

// Finalises all attempts of a checkout paid in several parts. An empty list means a single attempt
// and does nothing.
void TSalesFlowService::ReplayCheckoutApprovals(const std::string& orderId, const std::string& attemptId,
                                                const std::vector<std::string>& checkoutAttemptIds) {
  if (checkoutAttemptIds.empty()) return;
  bool inside = false;
  for (const std::string& id : checkoutAttemptIds)
    if (id == attemptId) inside = true;
  // The attempt that triggered the finalise must be one of the listed ones; otherwise approvals of
  // a different checkout would be attached to this order.
  if (!inside) throw std::runtime_error("Primary payment attempt is outside this checkout.");
  // Remembered approvals are written back before the attempts are finalised, so one whose status
  // write failed earlier is no longer pending at that step.
  ReplayApprovalOutcomes(checkoutAttemptIds);
  TPaymentAttemptRepository::FinalizeApprovedAttempts(orderId, checkoutAttemptIds);
}

// Repairs attempt rows from the approvals kept in memory. Attempts without a remembered approval
// or without a row are skipped silently. Demands an open write so the repair commits or rolls back
// with the sale it belongs to.
void TSalesFlowService::ReplayApprovalOutcomes(const std::vector<std::string>& attemptIds) {
  if (!dmDatabase->IsWriteActive()) throw std::runtime_error("Checkout transaction is required to replay approvals.");
  for (const std::string& id : attemptIds) {
    const TCheckoutApprovalOutcome* outcome = nullptr;
    for (const auto& o : ApprovalOutcomes)
      if (o.PaymentAttemptId == id) {
        outcome = &o;
        break;
      }
    if (!outcome) continue;
    auto q = dmDatabase->NewQuery(
        "SELECT approval_status, finalization_status, recovery_status FROM payment_attempts WHERE "
        "payment_attempt_id = :id");
    q->ParamByName("id").SetAsString(id);
    q->Open();
    if (q->Eof()) {
      q->Close();
      continue;
    }
    const std::string approval = q->FieldByName("approval_status").AsString();
    const std::string finalization = q->FieldByName("finalization_status").AsString();
    const std::string recovery = q->FieldByName("recovery_status").AsString();
    q->Close();
    // A cancellation asked for by the popup is never turned back into a sale.
    if ((approval != "pending" && approval != "approved") || finalization != "pending" ||
        recovery == "cancel_requested")
      continue;
    // Reached only for rows still open. A row with approval "pending" and finalization "pending"
    // becomes approved with the remembered numbers, while a "declined" row stays as it is. Writing
    // an already approved row again just refreshes its details.
    UpdateAttemptStatus(id, PaymentAttemptStatus::kApproved, PaymentAttemptStatus::kFinalizationPending,
                        PaymentAttemptStatus::kRecoveryNone, outcome->ApprovalNo, outcome->ResponseCode,
                        outcome->ResponseMessage, outcome->VanTransactionNo);
  }
}

// Settles the points of the attached customer and prepares the figures for LoyaltyPreview. Sales
// without a customer skip it.
void TSalesFlowService::SettleLoyalty(const std::string& orderId, const std::vector<TOrderPaymentEntry>& entries) {
  if (!HasCustomer()) return;
  std::string message;
  int64_t balanceAfter = 0;
  // A refused settlement becomes an exception, so the caller's write is rolled back and the sale
  // is not stored with its points unsettled.
  if (!LoyaltyService->SettleOrderPoints(CustomerId, orderId, message, balanceAfter, entries))
    throw std::runtime_error(message);
  CustomerPointBalance = balanceAfter;

  TLoyaltySettlementPreview preview;
  LoyaltyService->GetSettlementPreview(orderId, preview);
  // When the service has no preview for the order, one is put together from the entries. Nothing
  // is earned in it, so the old balance is the new one plus what was redeemed: 300 redeemed and
  // 700 left give 1000 before.
  if (!preview.HasLoyalty) {
    preview = TLoyaltySettlementPreview();
    preview.HasLoyalty = true;
    preview.CustomerName = CustomerName;
    preview.RedeemedPoints = TLoyaltyService::SumPointPayments(entries);
    preview.EarnedPoints = 0;
    preview.BalanceBefore = preview.RedeemedPoints + balanceAfter;
    preview.BalanceAfter = balanceAfter;
  }
  if (IsBlank(preview.CustomerName)) preview.CustomerName = CustomerName;
  LoyaltyPreview = preview;
}

void TSalesFlowService::EnsureHeldSaleTerminalId() {
  // Made in its own write: created inside a checkout, a rollback would take it back.
  if (IsBlank(TerminalId)) TMultiPosSettingsService::GetTerminalId();
}

// Removes the held sale this order was restored from, as part of the payment's write. If the
// store, terminal or order id is blank there is nothing to match by, and it returns without
// touching anything.
void TSalesFlowService::CompleteRestoredHeldSale() {
  const std::string storeId = TStoreContextService::GetStoreId();
  std::string terminalId = TrimText(TerminalId);
  if (terminalId.empty()) terminalId = TMultiPosSettingsService::GetTerminalId();
  if (IsBlank(storeId) || IsBlank(terminalId) || IsBlank(OrderId)) return;

  ISuspendedSaleTransactionScopeRef scope = TSuspendedSaleTransactionScope::Create();
  TSuspendedSaleRepository repository(scope);
  try {
    // Looked up before the delete, because afterwards nothing would show whether this order came
    // from a held sale of this terminal.
    TSuspendedSaleRecord record;
    const bool restoredHere =
        repository.FindRestoredForTerminal(storeId, terminalId, record) && record.RestoredOrderId == OrderId;
    // Joins the payment's open write instead of starting its own, so the held sale disappears only
    // if the payment is committed.
    scope->JoinExistingWrite();
    const bool deleted = repository.DeleteRestoredByOrder(storeId, terminalId, OrderId);
    // A sale that was never held has no record, and deleting nothing is fine then. Only when the
    // record was seen for this order just above does a delete without effect stop the payment.
    if (!deleted && restoredHere)
      throw ESuspendedSalePersistence("Restored suspended sale missing at payment finalize");
    scope->LeaveJoinedWrite();
  } catch (...) {
    // The joined write is given up and the error passed on, which makes the surrounding finalise
    // method fail as a whole.
    scope->Rollback();
    throw;
  }
}

}  // namespace varnel
