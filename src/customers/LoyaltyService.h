#pragma once
// The rules of member points: what a paid sale earns, how points used as a
// payment leave the account, what a receipt shows, and how a refund gives
// used points back and takes earned points away. One point pays one minor
// unit; a payment entry with the method "points" uses its amount in points.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "customers/CustomerRepository.h"
#include "data/SalesTypes.h"

namespace varnel {

// The points of one sale.
struct TLoyaltySettlementPreview {
  bool HasLoyalty = false;  // a member with point activity
  std::string CustomerName;
  int64_t RedeemedPoints = 0;
  int64_t EarnedPoints = 0;
  int64_t BalanceBefore = 0;
  int64_t BalanceAfter = 0;
};

class TLoyaltyService {
 public:
  // Makes and owns its own repository.
  TLoyaltyService();
  // Uses the caller's repository, which must outlive the service; nullptr
  // makes an own one.
  explicit TLoyaltyService(TCustomerRepository* repository);
  ~TLoyaltyService();
  TLoyaltyService(const TLoyaltyService&) = delete;
  TLoyaltyService& operator=(const TLoyaltyService&) = delete;

  static int64_t SumPointPayments(const std::vector<TOrderPaymentEntry>& entries);
  static int64_t SumNonPointPayments(const std::vector<TOrderPaymentEntry>& entries);
  // base * rateBp / 10000, truncated; 0 when either is not positive.
  static int64_t CalcEarnPoints(int64_t rateBp, int64_t base);

  // "point_accrual_enabled", read from the settings table each time; on unless switched off.
  bool IsAccrualEnabled();
  // "point_accrual_rate_bp", 0..10000; anything else gives 100.
  int64_t GetAccrualRateBp();

  // Creates the member's account when missing, so a known member always has one.
  bool TryGetPointBalance(const std::string& customerId, int64_t& balance);
  // The points of a sale not stored yet, from the balance before it.
  void BuildPreview(const std::string& customerId, const std::string& customerName,
                    TLoyaltySettlementPreview& preview, const std::vector<TOrderPaymentEntry>& entries,
                    int64_t balance);
  bool RedeemForPayments(const std::string& customerId, const std::string& orderId, std::string& message,
                         int64_t& balanceAfter, const std::vector<TOrderPaymentEntry>& entries);
  // Never fails a sale: an earn failure is logged and earns nothing.
  bool EarnForPayments(const std::string& customerId, const std::string& orderId, std::string& message,
                       int64_t& balanceAfter, int64_t& earnedPoints, const std::vector<TOrderPaymentEntry>& entries);
  // A finalised sale, inside its write transaction: redeem, then earn. False
  // with the message when the redemption is refused; the caller rolls back.
  bool SettleOrderPoints(const std::string& customerId, const std::string& orderId, std::string& message,
                         int64_t& balanceAfter, const std::vector<TOrderPaymentEntry>& entries);
  // The earn and redeem of a stored order; HasLoyalty false when it has none.
  void GetSettlementPreview(const std::string& orderId, TLoyaltySettlementPreview& preview);
  // Restores redeemed points and claws back earned points (at most the
  // balance) once per order, inside the caller's write transaction.
  bool ReverseForRefund(const std::string& orderId, std::string& message);

 private:
  std::unique_ptr<TCustomerRepository> owned_;
  TCustomerRepository* repository_;
};

}  // namespace varnel
