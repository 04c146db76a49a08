/*
 * Converts coupon statuses, codes and scan payloads to and from text, and works out expiry and
 * discounts, keeping no state between calls. A code starts as random bytes that are cut into
 * five-bit alphabet indexes; the overload without arguments draws them from OpenSSL. Validation
 * and discount arithmetic pass the kind through the same mapping, so they agree on whether a
 * coupon counts as percent or amount.
 */
#include "coupons/CouponTypes.h"

#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>

#include "core/AppClock.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Coupons are bearer value: a code must not be guessable from earlier ones.
void OsRandomBytes(uint8_t* data, size_t size) {
  // Failure must raise: the caller's buffer starts zeroed, so carrying on would yield the code
  // "00000000".
  if (RAND_bytes(data, static_cast<int>(size)) != 1) throw std::runtime_error("random source unavailable");
}

}  // namespace

std::string CouponStatusToText(TCouponStatus status) {
  switch (status) {
    case csRedeemed:
      return "redeemed";
    case csVoided:
      return "voided";
    case csIssued:
    default:
      return "issued";
  }
}

TCouponStatus TextToCouponStatus(const std::string& text) {
  const std::string t = TrimText(text);
  if (SameTextAscii(t, "redeemed")) return csRedeemed;
  if (SameTextAscii(t, "voided")) return csVoided;
  return csIssued;
}

std::string GenerateCouponCode() { return GenerateCouponCode(OsRandomBytes); }

std::string GenerateCouponCode(const TCouponByteSource& source) {
  // 5 bits per symbol, read most significant first; 32 symbols, so no bias.
  uint8_t bytes[(CouponCodeLength * 5 + 7) / 8] = {};
  source(bytes, sizeof bytes);
  std::string code(CouponCodeLength, '0');
  for (int i = 0; i < CouponCodeLength; ++i) {
    int value = 0;
    for (int b = 0; b < 5; ++b) {
      const int bit = i * 5 + b;
      // Symbols straddle bytes: symbol 1 takes the last three bits of byte 0 and the first two of
      // byte 1. With bytes FF 00, symbol 0 is 11111 = 31, "Z", and symbol 1 is 11100 = 28, "W".
      value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
    }
    code[static_cast<size_t>(i)] = CouponCodeAlphabet[value];
  }
  return code;
}

bool IsCouponQrPayload(const std::string& text) {
  const size_t n = std::strlen(CouponQrPrefix);
  return text.size() >= n && SameTextAscii(std::string_view(text).substr(0, n), CouponQrPrefix);
}

std::string BuildCouponQrPayload(const std::string& code) {
  return std::string(CouponQrPrefix) + UpperAscii(TrimText(code));
}

std::string ParseCouponQrPayload(const std::string& text) {
  if (!IsCouponQrPayload(text)) return std::string();
  return UpperAscii(TrimText(std::string_view(text).substr(std::strlen(CouponQrPrefix))));
}

void ParseCouponQrPayload(const std::string& text, std::string& code) { code = ParseCouponQrPayload(text); }

bool IsCouponExpired(const TIssuedCoupon& coupon, const std::string& now) {
  TDateTime expires = 0;
  if (!TAppClock::TryParseTimestamp(coupon.expires_at, expires)) return false;
  TDateTime current = 0;
  if (!TAppClock::TryParseTimestamp(now, current)) current = NowLocal();
  return current >= expires;
}

TDiscountKind CouponDiscountKind(TDiscountKind kind) { return kind == dkPercent ? dkPercent : dkAmount; }

bool IsCouponDiscountValid(const TCouponDefinition& definition) {
  // A percent type is judged by its percent and cap alone, where a cap of 0 passes because it
  // means no cap; its fixed amount is ignored.
  if (CouponDiscountKind(definition.discount_kind) == dkPercent)
    return definition.discount_percent >= 1 && definition.discount_percent <= 100 &&
           definition.max_discount_amount_minor >= 0;
  return definition.discount_amount_minor > 0;
}

int64_t CalcCouponDiscount(TDiscountKind kind, int32_t percent, int64_t base, int64_t maxDiscount, int64_t amount) {
  if (CouponDiscountKind(kind) == dkAmount) return CalcDiscountAmount(dkAmount, amount, base);
  int64_t d = CalcDiscountAmount(dkPercent, percent, base);
  // For a base of 10000, 20 percent gives 2000; a cap of 1500 lowers that to 1500, while a cap of
  // 0 leaves it.
  if (maxDiscount > 0 && d > maxDiscount) d = maxDiscount;
  return d;
}

int64_t CalcIssuedCouponDiscount(const TIssuedCoupon& coupon, int64_t base) {
  return CalcCouponDiscount(coupon.discount_kind, coupon.discount_percent, base, coupon.max_discount_amount_minor,
                            coupon.discount_amount_minor);
}

}  // namespace varnel
