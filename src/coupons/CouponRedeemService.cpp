/*
 * Decides whether a coupon code may be applied to an order, redeems it with the sale and gives it
 * back on a refund. ValidateCode only reads, so the coupon can still change before the sale is
 * stored; Redeem therefore relies on the repository's conditional update as the final check. Both
 * refuse to work on a sub terminal, while the refund path has no such check.
 */
#include "coupons/CouponRedeemService.h"

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"

namespace varnel {

TCouponRedeemService::TCouponRedeemService() : TCouponRedeemService(nullptr) {}

TCouponRedeemService::TCouponRedeemService(ICouponRepository* repository) : repository_(repository) {
  // repository_ is the pointer in use in both cases; owned_ is filled only when the service made
  // the repository itself.
  if (!repository_) {
    owned_ = std::make_unique<TCouponRepository>();
    repository_ = owned_.get();
  }
}

TCouponRedeemService::~TCouponRedeemService() = default;

void TCouponRedeemService::EnsureMainPos() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    throw ECouponRedeemNotAllowed(
        UiText("쿠폰은 메인 포스에서만 사용할 수 있습니다.", "Coupons can only be used on the main POS."));
}

bool TCouponRedeemService::ValidateCode(const std::string& storeProfileId, const std::string& code,
                                        std::string& message, TIssuedCoupon& coupon, int64_t orderTotal) {
  // Both outputs are cleared before the terminal check, so an exception leaves no old result in
  // them. A refusal after the lookup still returns the coupon that was found.
  coupon = TIssuedCoupon();
  message.clear();
  EnsureMainPos();
  // Gives the form in which InsertIssued stores codes: " ab12 " becomes "AB12".
  const std::string normalized = UpperAscii(TrimText(code));
  if (normalized.empty()) {
    message = UiText("쿠폰 코드를 입력하세요.", "Enter a coupon code.");
    return false;
  }
  if (!repository_->FindIssuedByCode(storeProfileId, normalized, coupon)) {
    message = UiText("쿠폰을 찾을 수 없습니다.", "Coupon not found.");
    return false;
  }
  // Status comes before expiry: a used or voided coupon says so even when it
  // has expired as well.
  if (coupon.status == csVoided) {
    message = UiText("폐기된 쿠폰입니다.", "This coupon was voided.");
    return false;
  }
  if (coupon.status == csRedeemed) {
    message = UiText("이미 사용한 쿠폰입니다.", "This coupon was already used.");
    return false;
  }
  if (IsCouponExpired(coupon, TAppClock::NowIso())) {
    message = UiText("만료된 쿠폰입니다.", "This coupon has expired.");
    return false;
  }
  // A minimum of 0 means none. With a minimum of 10000, a total of 9999 is refused and 10000
  // passes.
  if (coupon.min_order_amount_minor > 0 && orderTotal < coupon.min_order_amount_minor) {
    message = UiText("최소 주문 금액에 미치지 않습니다.", "Order total is below the coupon minimum.");
    return false;
  }
  if (CalcIssuedCouponDiscount(coupon, orderTotal) <= 0) {
    message = UiText("쿠폰 할인 금액이 올바르지 않습니다.", "Coupon discount amount is invalid.");
    return false;
  }
  return true;
}

void TCouponRedeemService::Redeem(const std::string& couponId, const std::string& orderId) {
  EnsureMainPos();
  // A sale without a coupon ends here, but only after the terminal check, which raises even for an
  // empty id.
  if (TrimText(couponId).empty()) return;
  if (TrimText(orderId).empty())
    throw ECouponRedeemInvalid(
        UiText("주문 정보가 없어 쿠폰을 사용할 수 없습니다.", "Cannot redeem coupon without an order."));
  // Expiry and the minimum were checked when the coupon was applied; the
  // status condition alone guards against a use elsewhere in the meantime,
  // and the raise rolls the whole sale back.
  if (!repository_->MarkRedeemed(TrimText(couponId), TrimText(orderId), TAppClock::NowIso()))
    throw ECouponRedeemInvalid(UiText("쿠폰을 사용할 수 없습니다. 이미 사용되었거나 폐기되었습니다.",
                                      "Coupon cannot be redeemed. It may already be used or voided."));
}

void TCouponRedeemService::RestoreForRefundedOrder(const std::string& orderId, std::vector<TIssuedCoupon>& coupons) {
  coupons.clear();
  if (TrimText(orderId).empty()) return;
  // The list must be read first: the restore clears the order id and the redeemed status by which
  // these coupons are found.
  repository_->ListRedeemedByOrder(orderId, coupons);
  repository_->RestoreRedeemedByOrder(orderId);
}

}  // namespace varnel
