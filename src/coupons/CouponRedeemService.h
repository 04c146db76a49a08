#pragma once
// Checking a typed or scanned coupon code against the store's issued coupons,
// redeeming it inside the sale's write transaction, and releasing the coupons
// of a refunded order. Redemption is refused on a sub terminal.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "coupons/CouponRepository.h"

namespace varnel {

// A coupon that cannot be redeemed; the message is the localised text.
class ECouponRedeemInvalid : public std::runtime_error {
 public:
  explicit ECouponRedeemInvalid(const std::string& message) : std::runtime_error(message) {}
};

// Coupon use attempted on a sub terminal; the message is the localised text.
class ECouponRedeemNotAllowed : public std::runtime_error {
 public:
  explicit ECouponRedeemNotAllowed(const std::string& message) : std::runtime_error(message) {}
};

class TCouponRedeemService {
 public:
  // Makes and owns its own repository.
  TCouponRedeemService();
  // Uses the caller's repository, which must outlive the service; nullptr
  // makes an own one.
  explicit TCouponRedeemService(ICouponRepository* repository);
  ~TCouponRedeemService();
  TCouponRedeemService(const TCouponRedeemService&) = delete;
  TCouponRedeemService& operator=(const TCouponRedeemService&) = delete;

  // Raises ECouponRedeemNotAllowed on a sub terminal.
  static void EnsureMainPos();

  // False with a localised message when the code cannot be used for an order
  // of this total (sum of the lines' net amounts); true with the coupon.
  // Raises only on a sub terminal.
  bool ValidateCode(const std::string& storeProfileId, const std::string& code, std::string& message,
                    TIssuedCoupon& coupon, int64_t orderTotal);
  // Marks the coupon redeemed by the order inside the caller's transaction.
  // An empty coupon id does nothing; raises ECouponRedeemInvalid without an
  // order or when the coupon is no longer in status issued.
  void Redeem(const std::string& couponId, const std::string& orderId);
  // The order's redeemed coupons as they were, then set back to issued with a
  // pending restore for the back office. Runs inside the refund's transaction.
  void RestoreForRefundedOrder(const std::string& orderId, std::vector<TIssuedCoupon>& coupons);

 private:
  std::unique_ptr<ICouponRepository> owned_;
  ICouponRepository* repository_;
};

}  // namespace varnel
