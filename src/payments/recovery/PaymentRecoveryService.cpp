/*
 * Finds payment attempts left open, describes them to the operator and writes the operator's
 * decision. The lists come from the attempt repository, less the ids held in a process-wide set
 * guarded by a mutex. MarkChecked and ConfirmApproval each run in one write transaction, so the
 * attempt, the order and the held sale change together or not at all. ConfirmApproval first
 * decides from the stored order whether the sale can be completed; CompletePaidOrder then claims
 * the pending order before it touches payment, stock, coupon, points, held sale and table.
 */
#include "payments/recovery/PaymentRecoveryService.h"

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/SalesSyncSignal.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/CouponRedeemService.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponTypes.h"
#include "customers/LoyaltyService.h"
#include "data/MenuRemainingQtyService.h"
#include "data/SuspendedSaleRepository.h"
#include "data/SuspendedSaleTransactionScope.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/PaymentGuidanceMessages.h"
#include "sales/SuspendedSaleGuardService.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/flow/SalesFlowService.h"
#include "sales/flow/SuspendedSaleService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kOperatorConfirmed = "Operator confirmed approval";
constexpr const char* kNeedsReview = "Operator confirmed approval; the order needs a manual review";

// What the stored order holds for completing it.
struct TStoredOrder {
  // Tells a missing order from one whose columns are blank; a missing one counts as neither
  // pending nor paid.
  bool Found = false;
  std::string PaymentStatus;
  int64_t TotalAmount = 0;
  std::string ParentTableOrderId;
  std::string StoreProfileId;
  std::string CustomerId;
  std::string OrderDiscountReason;
};

TStoredOrder LoadStoredOrder(const std::string& orderId) {
  TStoredOrder o;
  auto q = dmDatabase->NewQuery(
      "SELECT payment_status, total_amount, parent_table_order_id, store_profile_id, customer_id, "
      "order_discount_reason FROM orders WHERE order_id = :id");
  q->ParamByName("id").SetAsString(orderId);
  q->Open();
  if (!q->Eof()) {
    o.Found = true;
    o.PaymentStatus = FieldText(*q, "payment_status");
    o.TotalAmount = FieldInt(*q, "total_amount");
    o.ParentTableOrderId = FieldText(*q, "parent_table_order_id");
    o.StoreProfileId = FieldText(*q, "store_profile_id");
    o.CustomerId = FieldText(*q, "customer_id");
    o.OrderDiscountReason = FieldText(*q, "order_discount_reason");
  }
  q->Close();
  return o;
}

// True when the order is recorded as a settlement of a table order. ConfirmApproval does not
// complete such an order but leaves it for manual review.
bool IsTableSettlement(const std::string& orderId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_order_settlements WHERE order_id = :id",
                                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(orderId); }) > 0;
}

// The table whose active order this order pays in full; empty for a counter sale.
std::string TableOfWholeOrder(const std::string& orderId) {
  auto q = dmDatabase->NewQuery(
      "SELECT table_id FROM table_orders WHERE order_id = :id AND status = 'active' ORDER BY created_at DESC LIMIT 1");
  q->ParamByName("id").SetAsString(orderId);
  q->Open();
  std::string tableId = q->Eof() ? std::string() : FieldText(*q, "table_id");
  q->Close();
  return tableId;
}

// The issued coupon of a "coupon:" order discount; false when it can no
// longer be redeemed by this order.
bool FindRedeemableCoupon(const TStoredOrder& order, const std::string& orderId, std::string& couponId) {
  // A true result with an empty id means there is nothing to redeem, either because the discount
  // is no coupon or because this order has already redeemed it. CompletePaidOrder redeems only
  // when an id is set.
  couponId.clear();
  if (!IsCouponQrPayload(order.OrderDiscountReason)) return true;
  const std::string code = ParseCouponQrPayload(order.OrderDiscountReason);
  TIssuedCoupon coupon;
  // A coupon payload without a readable code, or with a code the store does not know, stops the
  // automatic completion rather than dropping the coupon silently.
  if (code.empty() || !TCouponRepository().FindIssuedByCode(order.StoreProfileId, code, coupon)) return false;
  // A coupon already redeemed by this same order is no obstacle; one redeemed by another order is.
  if (coupon.status == csRedeemed) return TrimText(coupon.redeemed_order_id) == orderId;
  if (coupon.status != csIssued) return false;
  // In the Sub role a coupon still to be redeemed is refused, so the order goes to manual review.
  // The check comes after the redeemed case, which needs no redeeming and passes in any role.
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) return false;
  couponId = coupon.coupon_id;
  return true;
}

// The held sale restored on this terminal for the order, settled with the
// operator's outcome inside the open transaction; raises the given text when
// it cannot be settled.
void SettleHeldSaleOfOrder(const std::string& orderId, uint8_t outcome, const char* failure) {
  // Used with kPaid when an approval is confirmed and with kNotPaid when an attempt is marked as
  // checked. Both callers already hold a write transaction.
  const std::string storeId = TrimText(TStoreContextService::GetStoreId());
  const std::string terminalId = TrimText(TMultiPosSettingsService::GetTerminalId());
  const std::string order = TrimText(orderId);
  // Without a store, terminal or order id no held sale can be matched, which counts as nothing to
  // do and not as a failure.
  if (storeId.empty() || terminalId.empty() || order.empty()) return;

  // The repository and the service below share this one scope, so the lookup and the settling work
  // on the same transaction.
  ISuspendedSaleTransactionScopeRef scope = TSuspendedSaleTransactionScope::Create();
  auto repository = std::make_shared<TSuspendedSaleRepository>(scope);
  TSuspendedSaleRecord record;
  // The lookup is by terminal, not by order, so the record found may belong to another sale; that
  // one is left alone.
  if (!repository->FindRestoredForTerminal(storeId, terminalId, record) || record.RestoredOrderId != order) return;

  auto guard = std::make_shared<TSuspendedSaleGuardService>(std::make_shared<TSuspendedSaleLedgerReader>(storeId));
  TSalesFlowService flow;
  flow.TerminalId = terminalId;
  TSuspendedSaleService service(scope, terminalId, storeId, &flow, guard, repository);
  THoldSaleResult result;
  // Hands over the revision read above together with the id, so the service knows which state of
  // the record this decision was based on.
  service.ResolveAfterPayment(record.SuspendedSaleId, outcome, result, record.LocalRevision);
  // Throwing makes the caller roll back its whole decision, so the attempt is not closed while its
  // held sale stays unsettled.
  if (!result.Success) throw ESuspendedSalePersistence(std::string(failure) + ": " + result.Message);
}

std::string MethodLabel(const std::string& method) {
  const std::string m = LowerAscii(method);
  if (m == "card") return UiText("카드", "Card");
  if (m == "cash") return UiText("현금", "Cash");
  if (m == "mixed") return UiText("복합", "Mixed");
  return method;
}

// Inside the write: the order paid by card, with what its checkout would have
// written. False when the order was not pending any more (nothing written).
bool CompletePaidOrder(const TRecoveryAttemptSummary& summary, const std::string& approvalNo,
                       const TStoredOrder& order, const std::string& couponId) {
  // One timestamp serves the order and its payment row, so completed_at, paid_at and updated_at
  // agree when this call sets them.
  const std::string now = TAppClock::NowIso();
  // The payment_status condition claims the order: of two confirmations only the first finds it
  // pending. An order_status other than PENDING and an existing completed_at are kept. The
  // revision goes up by one, from NULL to 1, and sync_status is set back to local_only.
  const int64_t changed = TAppDbUtils::ExecBound(
      "UPDATE orders SET order_status = CASE WHEN UPPER(order_status) = 'PENDING' THEN 'CONFIRMED' ELSE "
      "order_status END, payment_status = 'paid', completed_at = COALESCE(completed_at, :now), "
      "local_revision = COALESCE(local_revision, 0) + 1, sync_status = 'local_only', updated_at = :now "
      "WHERE order_id = :id AND payment_status = 'pending'",
      [&](TSqlQuery& q) {
        q.ParamByName("now").SetAsString(now);
        q.ParamByName("id").SetAsString(summary.OrderId);
      });
  // Has to come before the other writes, so an order that is no longer pending gets no second
  // payment, stock change or points.
  if (changed != 1) return false;

  // The NOT EXISTS test looks at order and approval number together, so a payment already stored
  // under this number is not added twice.
  TAppDbUtils::ExecBound(
      "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, approval_no, paid_at, "
      "sync_status, created_at, updated_at) SELECT :pid, :id, 'card', :amount, :approval_no, "
      ":now, 'local_only', :now, :now WHERE NOT EXISTS (SELECT 1 FROM order_payments WHERE order_id = :id AND "
      "approval_no = :approval_no)",
      [&](TSqlQuery& q) {
        q.ParamByName("pid").SetAsString(TAppId::NewId());
        q.ParamByName("id").SetAsString(summary.OrderId);
        q.ParamByName("amount").SetAsLargeInt(summary.Amount);
        q.ParamByName("approval_no").SetAsString(approvalNo);
        q.ParamByName("now").SetAsString(now);
      });

  // Stock, once per settlement key, as the payment guard recorded it before the terminal.
  TMenuRemainingQtyService stock;
  std::string settlementKey;
  std::string tableOrderId;
  std::vector<TMenuRemainingSaleLine> lines;
  // Without a recorded guard the stock is left as it is, since there are no lines to take it from.
  if (stock.LoadPaymentGuard(summary.PaymentAttemptId, settlementKey, tableOrderId, lines)) {
    // A guard without a key falls back to the table order, then to the order itself. With a blank
    // key and table order "T9" the key is "T9"; with both blank it is the order id.
    if (IsBlank(settlementKey)) settlementKey = IsBlank(tableOrderId) ? summary.OrderId : tableOrderId;
    stock.DecrementForSale(settlementKey, summary.OrderId, tableOrderId, lines);
  }

  if (!couponId.empty()) TCouponRedeemService().Redeem(couponId, summary.OrderId);

  // Points are settled only for an order with a customer. The card payment is handed over as an
  // entry built from the confirmed amount and number. A refusal throws, which also undoes the
  // order, payment and stock changes made above.
  if (!IsBlank(order.CustomerId)) {
    TOrderPaymentEntry card;
    card.PaymentMethod = "card";
    card.Amount = summary.Amount;
    card.ApprovalNo = approvalNo;
    card.PaidAt = NowLocal();
    std::string message;
    int64_t balanceAfter = 0;
    if (!TLoyaltyService().SettleOrderPoints(order.CustomerId, summary.OrderId, message, balanceAfter, {card}))
      throw std::runtime_error(message);
  }

  SettleHeldSaleOfOrder(summary.OrderId, HeldSaleOutcome::kPaid,
                        "Suspended-sale paid cleanup failed during recovery confirm");

  // Covers a table whose active order is this very order. Part payments do not get here, because
  // ConfirmApproval sorts out settlements and orders with a parent table order beforehand.
  const std::string tableId = TableOfWholeOrder(summary.OrderId);
  if (!tableId.empty()) TTableOrderRepository().CloseActiveTableOrder(tableId, summary.OrderId);
  return true;
}

}  // namespace

namespace {

// A function-local static is built on first use and thread-safely, so the lock does not depend on
// the initialization order of other files.
std::mutex& InProgressLock() {
  static std::mutex lock;
  return lock;
}

// Touch the set only while holding InProgressLock. It lives in memory alone, so after a restart it
// is empty and attempts left open by the earlier run are no longer held back.
std::set<std::string>& InProgress() {
  static std::set<std::string> ids;
  return ids;
}

// Takes the lock itself, so it must not be called by code already holding it: std::mutex is not
// recursive and the thread would block on itself.
bool IsInProgress(const std::string& attemptId) {
  const std::lock_guard<std::mutex> guard(InProgressLock());
  return InProgress().count(attemptId) > 0;
}

}  // namespace

void TPaymentRecoveryService::NoteAttemptInProgress(const std::string& attemptId) {
  // A blank id names no attempt and is not noted.
  if (IsBlank(attemptId)) return;
  const std::lock_guard<std::mutex> guard(InProgressLock());
  InProgress().insert(attemptId);
}

void TPaymentRecoveryService::EndAttemptsInProgress() {
  const std::lock_guard<std::mutex> guard(InProgressLock());
  InProgress().clear();
}

void TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(std::vector<std::string>& ids) {
  ids.clear();
  // Moving the strings out is fine because the loop runs over a temporary vector that nothing else
  // uses. Each id takes the lock separately, so a payment that ends during the loop may show up
  // only on the next call.
  for (std::string& id : TPaymentAttemptRepository::ListRecoveryAttemptIds())
    if (!IsInProgress(id)) ids.push_back(std::move(id));
}

void TPaymentRecoveryService::ListAttemptsNeedingRecovery(std::vector<TRecoveryAttemptSummary>& summaries) {
  summaries.clear();
  for (TRecoveryAttemptSummary& s : TPaymentAttemptRepository::ListRecoveryAttempts())
    if (!IsInProgress(s.PaymentAttemptId)) summaries.push_back(std::move(s));
}

bool TPaymentRecoveryService::HasAttemptsNeedingRecovery(int& count) {
  std::vector<std::string> ids;
  // Counts the already filtered ids, so an attempt still in progress adds nothing to the count.
  ListAttemptIdsNeedingRecovery(ids);
  count = static_cast<int>(ids.size());
  return count > 0;
}

void TPaymentRecoveryService::BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries,
                                                  std::string& text) {
  if (summaries.empty()) {
    text = UiText("현재 복구가 필요한 결제 시도는 없습니다.", "There are no payment attempts that need recovery.");
    return;
  }
  if (summaries.size() == 1)
    text = UiText("복구가 필요한 결제 시도 1건이 있습니다.", "There is 1 payment attempt that needs recovery.");
  else
    text = UiTextFormat("복구가 필요한 결제 시도 %d건이 있습니다.", "There are %d payment attempts that need recovery.",
                        {static_cast<int64_t>(summaries.size())});
  text += std::string(kCrLf) + kCrLf +
          UiText("아래 내역을 확인한 뒤 후속 조치를 진행해 주세요.", "Review the items below and take the next action.");

  int number = 0;
  for (const TRecoveryAttemptSummary& s : summaries) {
    ++number;
    // Falls back to the internal order id when the order has no display number, so each entry can
    // still be traced to its order.
    const std::string orderLabel = !IsBlank(s.DisplayOrderNo)
                                       ? UiText("주문번호 ", "Order No. ") + TrimText(s.DisplayOrderNo)
                                       : UiText("주문 ID ", "Order ID ") + s.OrderId;
    TPaymentIncidentGuide guide;
    // The guide for the attempt's state supplies the default pair of lines: what happened and what
    // to do next. The checks below may replace or extend them.
    BuildIncidentGuide(ClassifyAttemptState(s.ApprovalStatus, s.FinalizationStatus, s.RecoveryStatus), "", guide);
    std::string lineA = guide.OperatorMessage;
    std::string lineB = guide.NextAction;
    // An approved attempt replaces both guide lines, because the money may already have been taken
    // and the operator must compare records before charging again. Manual and terminal approvals
    // differ only in the first line.
    if (SameTextAscii(s.ApprovalStatus, "approved")) {
      lineA = s.IsManualBypass ? UiText("수동 카드 결제가 기록되어 있지만 결제 완료 처리가 끝나지 않았습니다.",
                                        "A manual card payment was recorded, but finalization is incomplete.")
                               : UiText("승인 상태로 기록되어 있지만 결제 완료 처리가 끝나지 않았습니다.",
                                        "The attempt is recorded as approved, but finalization is incomplete.");
      lineB = UiText("주문과 실제 결제 내역을 대조하세요. 확인 전에 다시 결제하지 마세요.",
                     "Compare the order with the actual payment records. Do not charge again before checking.");
    }
    // Appended to the first line rather than replacing it. An approved manual attempt on a paid
    // order thus reads as manual payment recorded, then order already paid, then the advice to
    // compare records.
    if (SameTextAscii(s.OrderPaymentStatus, "paid"))
      lineA += kCrLf + UiText("주문은 결제 완료로 기록되어 있습니다. 중복 결제 여부를 확인하세요.",
                              "The order is recorded as paid. Check for duplicate payments.");
    text += std::string(kCrLf) + kCrLf +
            FormatSafe("%d. %s / %s / %s",
                       {number, orderLabel, MethodLabel(s.PaymentMethod), FormatMoneyWithSuffix(s.Amount)}) +
            kCrLf + lineA + kCrLf + lineB;
  }
}

void TPaymentRecoveryService::BuildStartupNotice(const std::vector<std::string>& ids, std::string& text) {
  text.clear();
  // The ids only decide whether there is a notice at all; its entries come from the list loaded
  // just below and may differ from them.
  if (ids.empty()) return;
  std::vector<TRecoveryAttemptSummary> summaries;
  ListAttemptsNeedingRecovery(summaries);
  BuildRecoveryNotice(summaries, text);
  text += std::string(kCrLf) + kCrLf +
          UiText("대조를 마친 건은 상단 [결제 확인 필요]에서 해당 주문의 [확인 완료 처리]를 선택하세요.",
                 "For items you have checked, select [Mark as checked] for the order under [Check payments] at the "
                 "top.");
}

bool TPaymentRecoveryService::CanOperatorResolve(const std::string& approvalStatus,
                                                 const std::string& finalizationStatus,
                                                 const std::string& recoveryStatus) {
  return TPaymentAttemptRepository::NeedsRecovery(LowerAscii(approvalStatus), LowerAscii(finalizationStatus),
                                                  LowerAscii(recoveryStatus));
}

bool TPaymentRecoveryService::MarkChecked(const TRecoveryAttemptSummary& summary) {
  // Judged on the statuses as listed, before a transaction is opened, so a settled attempt costs
  // no write.
  if (!CanOperatorResolve(summary.ApprovalStatus, summary.FinalizationStatus, summary.RecoveryStatus)) return false;
  // Tells whether this call opened the transaction. When it joined the caller's, the commit and
  // rollback helpers leave it to the caller, who learns of a failure through the false result or
  // the rethrown exception.
  const bool started = DbBeginWrite();
  try {
    if (!TPaymentAttemptRepository::MarkOperatorResolved(summary)) {
      DbRollbackIfStarted(started);
      return false;
    }
    // Runs only after the attempt was marked, within the same transaction, so a failure here takes
    // the mark back as well.
    SettleHeldSaleOfOrder(summary.OrderId, HeldSaleOutcome::kNotPaid,
                          "Suspended-sale unpaid reclaim failed during recovery resolve");
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
  return true;
}

bool TPaymentRecoveryService::ConfirmApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo) {
  const std::string number = TrimText(approvalNo);
  // Both are needed to record an approval, so a blank attempt id or number ends here before any
  // transaction is opened.
  if (IsBlank(summary.PaymentAttemptId) || number.empty()) return false;
  const std::string orderId = TrimText(summary.OrderId);
  bool completed = false;
  const bool started = DbBeginWrite();
  try {
    TStoredOrder order;
    // Read after the write has begun, so the decision below and the changes it leads to rest on
    // the same state of the order.
    if (!orderId.empty()) order = LoadStoredOrder(orderId);
    const bool pending = order.Found && SameTextAscii(order.PaymentStatus, "pending");
    const bool paid = order.Found && SameTextAscii(order.PaymentStatus, "paid");
    std::string couponId;
    // Only a sale paid in full by this approval can be completed from what is
    // stored; a paid order keeps what it has.
    const bool completable = pending && IsBlank(order.ParentTableOrderId) && !IsTableSettlement(orderId) &&
                             order.TotalAmount == summary.Amount && FindRedeemableCoupon(order, orderId, couponId);
    // Closes the attempt when it has no order, when the order is already paid, or when the sale
    // can be completed now. A pending counter sale of 12000 with an approval of 12000 is
    // completed; with an approval of 10000 it goes to the other branch. So does an order id that
    // finds no row.
    if (orderId.empty() || paid || completable) {
      TPaymentAttemptRepository::UpdateAttemptStatus(summary.PaymentAttemptId, PaymentAttemptStatus::kApproved,
                                                     PaymentAttemptStatus::kFinalized,
                                                     PaymentAttemptStatus::kOperatorResolved, number, "MANUAL",
                                                     kOperatorConfirmed, "");
      completed = true;
      // For a paid order or an attempt without an order, only the attempt changes; no payment,
      // stock or points are written.
      if (completable) {
        TRecoveryAttemptSummary confirmed = summary;
        // CompletePaidOrder matches and stores the id exactly as given, so it gets the trimmed one
        // that was used to load the order.
        confirmed.OrderId = orderId;
        completed = CompletePaidOrder(confirmed, number, order, couponId);
        // Returning false would commit the attempt as finalized beside an order that was not
        // completed. Throwing rolls the attempt update back too.
        if (!completed) throw std::runtime_error("Order changed while its approval was confirmed");
      }
    } else {
      // Keeps the approval number on the attempt but leaves the order alone. This is committed
      // although the method returns false, so false does not mean that nothing was stored.
      TPaymentAttemptRepository::UpdateAttemptStatus(summary.PaymentAttemptId, PaymentAttemptStatus::kApproved,
                                                     PaymentAttemptStatus::kFinalizationPending,
                                                     PaymentAttemptStatus::kManualReview, number, "MANUAL",
                                                     kNeedsReview, "");
      LogLine("PaymentRecoveryService: order " + orderId + " left for manual review after approval " + number);
    }
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
  // Reached from both branches, but not after an exception or the early return for blank input.
  TSalesSyncSignal::MarkSalesDataChanged();
  return completed;
}

}  // namespace varnel
