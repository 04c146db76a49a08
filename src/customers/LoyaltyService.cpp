/*
 * Turns an order's payments into point movements: point payments are redeemed, the other payments
 * earn points at the store's rate, and a refund reverses both. BuildPreview computes the outcome
 * from the payments alone, while GetSettlementPreview rebuilds it from the ledger. Balance changes
 * go through the repository, and the ledger rows they leave are what a later refund works from. A
 * refused redemption stops the settlement; refused earning does not.
 */
#include "customers/LoyaltyService.h"

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/AmountMath.h"

namespace varnel {

namespace {

bool IsPointsMethod(const TOrderPaymentEntry& e) { return SameTextAscii(e.PaymentMethod, "points"); }

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

TLoyaltyService::TLoyaltyService() : TLoyaltyService(nullptr) {}

// A repository passed in is borrowed and must outlive the service; with null the service creates
// and owns one.
TLoyaltyService::TLoyaltyService(TCustomerRepository* repository) : repository_(repository) {
  if (!repository_) {
    owned_ = std::make_unique<TCustomerRepository>();
    repository_ = owned_.get();
  }
}

TLoyaltyService::~TLoyaltyService() = default;

int64_t TLoyaltyService::SumPointPayments(const std::vector<TOrderPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries)
    if (IsPointsMethod(e)) sum += e.Amount;
  return sum;
}

int64_t TLoyaltyService::SumNonPointPayments(const std::vector<TOrderPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries)
    if (!IsPointsMethod(e)) sum += e.Amount;
  return sum;
}

// The rate counts in ten-thousandths: a base of 7000 at rate 100 gives 7000 * 100 / 10000 = 70
// points. A zero or negative base or rate earns nothing.
int64_t TLoyaltyService::CalcEarnPoints(int64_t rateBp, int64_t base) {
  if (rateBp <= 0 || base <= 0) return 0;
  return MulDivAmount(base, rateBp, 10000);
}

bool TLoyaltyService::IsAccrualEnabled() { return TStoreContextService::IsPointAccrualEnabled(); }

int64_t TLoyaltyService::GetAccrualRateBp() { return TStoreContextService::GetPointAccrualRateBp(); }

// Reading can write: a member without an account gets one at 0 points, and the second read then
// returns it.
bool TLoyaltyService::TryGetPointBalance(const std::string& customerId, int64_t& balance) {
  balance = 0;
  if (TrimText(customerId).empty()) return false;
  if (repository_->TryGetPointBalance(customerId, balance)) return true;
  std::string message;
  if (!repository_->EnsureLoyaltyAccount(customerId, message)) return false;
  return repository_->TryGetPointBalance(customerId, balance);
}

void TLoyaltyService::BuildPreview(const std::string& customerId, const std::string& customerName,
                                   TLoyaltySettlementPreview& preview, const std::vector<TOrderPaymentEntry>& entries,
                                   int64_t balance) {
  preview = TLoyaltySettlementPreview();
  if (TrimText(customerId).empty()) return;
  preview.HasLoyalty = true;
  preview.CustomerName = TrimText(customerName);
  preview.BalanceBefore = balance;
  preview.RedeemedPoints = SumPointPayments(entries);
  preview.EarnedPoints = IsAccrualEnabled() ? CalcEarnPoints(GetAccrualRateBp(), SumNonPointPayments(entries)) : 0;
  // With a balance of 1000, 300 paid in points and 70 earned, the preview ends at 770. A result
  // below zero is shown as 0; refusing such a redemption is left to RedeemPoints.
  const int64_t after = balance - preview.RedeemedPoints + preview.EarnedPoints;
  preview.BalanceAfter = after < 0 ? 0 : after;
}

bool TLoyaltyService::RedeemForPayments(const std::string& customerId, const std::string& orderId,
                                        std::string& message, int64_t& balanceAfter,
                                        const std::vector<TOrderPaymentEntry>& entries) {
  message.clear();
  balanceAfter = 0;
  const int64_t used = SumPointPayments(entries);
  const bool attached = !TrimText(customerId).empty();
  if (used <= 0) {
    // There is nothing to redeem, but the caller still gets the current balance, or 0 when the
    // member has no account.
    if (attached) repository_->TryGetPointBalance(customerId, balanceAfter);
    return true;
  }
  if (!attached) {
    message = "Point payment requires an attached customer.";
    return false;
  }
  return repository_->RedeemPoints(customerId, orderId, message, balanceAfter, used);
}

// No path here returns false. earnedPoints is set only after the repository has booked the points,
// so it stays 0 when accrual is off or the booking is refused.
bool TLoyaltyService::EarnForPayments(const std::string& customerId, const std::string& orderId,
                                      std::string& message, int64_t& balanceAfter, int64_t& earnedPoints,
                                      const std::vector<TOrderPaymentEntry>& entries) {
  message.clear();
  balanceAfter = 0;
  earnedPoints = 0;
  if (TrimText(customerId).empty()) return true;
  const int64_t earned = IsAccrualEnabled() ? CalcEarnPoints(GetAccrualRateBp(), SumNonPointPayments(entries)) : 0;
  if (earned <= 0) {
    repository_->TryGetPointBalance(customerId, balanceAfter);
    return true;
  }
  if (repository_->EarnPoints(customerId, orderId, message, balanceAfter, earned)) {
    earnedPoints = earned;
    return true;
  }
  // Earning never fails a sale: the sale completes without the points.
  LogLine("[Loyalty] earn soft-fail customer=" + customerId + " order=" + orderId +
          " pts=" + std::to_string(earned) + " err=" + message);
  // EarnPoints has reset balanceAfter to 0, so the real balance is read again.
  message.clear();
  repository_->TryGetPointBalance(customerId, balanceAfter);
  return true;
}

bool TLoyaltyService::SettleOrderPoints(const std::string& customerId, const std::string& orderId,
                                        std::string& message, int64_t& balanceAfter,
                                        const std::vector<TOrderPaymentEntry>& entries) {
  // Redeeming comes first, so points earned by this order cannot pay for it, and a refusal returns
  // before anything is earned. The earning step then overwrites balanceAfter with the final
  // balance.
  if (!RedeemForPayments(customerId, orderId, message, balanceAfter, entries)) return false;
  int64_t earned = 0;
  EarnForPayments(customerId, orderId, message, balanceAfter, earned, entries);
  message.clear();
  return true;
}

void TLoyaltyService::GetSettlementPreview(const std::string& orderId, TLoyaltySettlementPreview& preview) {
  preview = TLoyaltySettlementPreview();
  const std::string id = TrimText(orderId);
  if (id.empty()) return;
  auto q = dmDatabase->NewQuery(
      "SELECT lt.transaction_kind, lt.points_delta, lt.balance_after, COALESCE(c.name, '') AS customer_name "
      "FROM loyalty_transactions lt LEFT JOIN customers c ON c.customer_id = lt.customer_id "
      "WHERE lt.order_id = :order_id AND LOWER(COALESCE(lt.authorization_status, '')) = 'approved' "
      "ORDER BY lt.rowid ASC");
  q->ParamByName("order_id").SetAsString(id);
  q->Open();
  bool anyBalance = false;
  for (; !q->Eof(); q->Next()) {
    const std::string kind = LowerAscii(TrimText(q->FieldByName("transaction_kind").AsString()));
    const int64_t delta = q->FieldByName("points_delta").AsLargeInt();
    // Refund rows are skipped: a refunded order still shows what its sale did.
    if (kind == "redeem")
      preview.RedeemedPoints += Magnitude(delta);
    else if (kind == "earn")
      preview.EarnedPoints += delta;
    else
      continue;
    preview.HasLoyalty = true;
    if (preview.CustomerName.empty()) preview.CustomerName = TrimText(q->FieldByName("customer_name").AsString());
    TSqlField balance = q->FieldByName("balance_after");
    if (!balance.IsNull()) {
      preview.BalanceAfter = balance.AsLargeInt();
      // The first row with a balance fixes the opening one, which is why the rows are read in
      // insertion order. A redeem of -300 leaving 700 means 1000 before; a later earn of 70
      // leaving 770 only moves BalanceAfter.
      if (!anyBalance) preview.BalanceBefore = preview.BalanceAfter - delta;
      anyBalance = true;
    }
  }
  q->Close();
  if (preview.HasLoyalty && !anyBalance) preview.BalanceBefore = 0;
  if (preview.BalanceBefore < 0) preview.BalanceBefore = 0;
}

// Works from the order's approved ledger rows, not from its payments, so a changed accrual rate
// does not alter what is reversed. Both movements belong in one caller transaction, because either
// row alone marks the order as reversed.
bool TLoyaltyService::ReverseForRefund(const std::string& orderId, std::string& message) {
  message.clear();
  const std::string id = TrimText(orderId);
  if (id.empty()) return true;
  // The reversal is recognised by its own ledger rows: once per order.
  if (repository_->HasRefundReversal(id)) return true;

  std::string customerId;
  int64_t redeemed = 0, earned = 0;
  {
    // The enclosing block destroys this query before the adjustments below write to the same
    // table.
    auto q = dmDatabase->NewQuery(
        "SELECT customer_id, transaction_kind, points_delta FROM loyalty_transactions WHERE order_id = :order_id "
        "AND LOWER(COALESCE(authorization_status, '')) = 'approved' "
        "AND LOWER(transaction_kind) IN ('redeem', 'earn')");
    q->ParamByName("order_id").SetAsString(id);
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TSqlField c = q->FieldByName("customer_id");
      const std::string rowCustomer = c.IsNull() ? std::string() : TrimText(c.AsString());
      if (customerId.empty()) customerId = rowCustomer;
      const int64_t delta = Magnitude(q->FieldByName("points_delta").AsLargeInt());
      if (SameTextAscii(TrimText(q->FieldByName("transaction_kind").AsString()), "redeem"))
        redeemed += delta;
      else
        earned += delta;
    }
    q->Close();
  }
  // An order that moved no points is a success with nothing written.
  if (customerId.empty() || (redeemed == 0 && earned == 0)) return true;

  int64_t balance = 0;
  if (redeemed > 0 && !repository_->AdjustPoints(customerId, id, message, balance, "Refund restore redeemed points",
                                                 "refund_restore", redeemed))
    return false;
  if (earned > 0) {
    balance = 0;
    // Read after the restore, so restored points count towards the clawback: with 0 left, 300
    // restored and 70 earned, 70 are taken and 230 remain.
    repository_->TryGetPointBalance(customerId, balance);
    int64_t clawback = earned;
    if (balance < earned) {
      // A refund never fails for a spent balance: the member loses what is left.
      LogLine("[Loyalty] refund clawback clamped order=" + id + " requested=" + std::to_string(earned) +
              " balance=" + std::to_string(balance));
      // With 70 earned and 40 left, 40 are taken. The cap has to come first because AdjustPoints
      // would refuse the full 70.
      clawback = balance < 0 ? 0 : balance;
    }
    if (clawback > 0 && !repository_->AdjustPoints(customerId, id, message, balance, "Refund clawback earned points",
                                                   "refund_clawback", -clawback))
      return false;
  }
  return true;
}

}  // namespace varnel
