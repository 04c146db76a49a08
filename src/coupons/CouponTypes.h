#pragma once
// The coupon vocabulary shared by the coupon modules, the sale flow, the
// sales screen and the coupon slip: the two coupon records, the list filter,
// status texts, codes, the "coupon:" payload, expiry and discount arithmetic.
// Pure routines and plain records only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/DiscountTypes.h"

namespace varnel {

enum TCouponStatus : std::uint8_t { csIssued = 0, csRedeemed = 1, csVoided = 2 };

// One coupon type (a coupon_definitions row).
struct TCouponDefinition {
  std::string definition_id;
  std::string store_profile_id;
  std::string name;
  TDiscountKind discount_kind = dkAmount;
  int64_t discount_amount_minor = 0;
  int32_t discount_percent = 0;
  int64_t max_discount_amount_minor = 0;  // 0: no cap
  int64_t min_order_amount_minor = 0;     // 0: no minimum
  int32_t valid_days = 30;
  std::string currency_code;
  int32_t currency_minor_unit = 0;
  bool is_active = true;
  std::string server_id;
  std::string sync_status;
  std::string last_synced_at;
  std::string created_at;
  std::string updated_at;
};

// One issued, printable coupon (an issued_coupons row). The discount fields
// are copied from its type at issue, so later edits of the type never change it.
struct TIssuedCoupon {
  std::string coupon_id;
  std::string definition_id;
  std::string store_profile_id;
  std::string source_order_id;
  std::string issued_by;
  std::string coupon_code;  // upper case
  std::string qr_payload;   // the bare code
  TDiscountKind discount_kind = dkAmount;
  int64_t discount_amount_minor = 0;
  int32_t discount_percent = 0;
  int64_t max_discount_amount_minor = 0;
  int64_t min_order_amount_minor = 0;
  std::string currency_code;
  int32_t currency_minor_unit = 0;
  std::string issued_at;
  std::string expires_at;
  TCouponStatus status = csIssued;
  std::string redeemed_order_id;
  std::string redeemed_at;
  std::string voided_at;
  std::string void_reason;
  std::string server_id;
  std::string sync_status;
  std::string last_synced_at;
  std::string pending_restore_order_id;
  std::string created_at;
  std::string updated_at;
  std::string definition_name;  // filled by list queries that join the type; never stored
};

struct TIssuedCouponFilter {
  std::string store_profile_id;
  std::string definition_id;  // empty: all types
  std::string status;         // "issued", "expired", "redeemed", "voided"; anything else: all
  std::string code_query;     // empty: none
  int32_t limit = 200;        // below 1: 200
};

inline constexpr const char* CouponCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int CouponCodeLength = 8;
inline constexpr const char* CouponQrPrefix = "coupon:";

std::string CouponStatusToText(TCouponStatus status);
// Trimmed, any ASCII case; anything unknown reads as csIssued.
TCouponStatus TextToCouponStatus(const std::string& text);

// Fills the buffer with random bytes.
using TCouponByteSource = std::function<void(uint8_t* data, size_t size)>;

// A new candidate code from the system's cryptographic random source;
// uniqueness is the issuer's concern.
std::string GenerateCouponCode();
// The same from the given bytes (5 per code).
std::string GenerateCouponCode(const TCouponByteSource& source);

// True when the text starts with "coupon:" in any ASCII case (not trimmed).
bool IsCouponQrPayload(const std::string& text);
// "coupon:" followed by the trimmed, upper-cased code.
std::string BuildCouponQrPayload(const std::string& code);
// The trimmed, upper-cased text after the prefix; empty when not a payload.
std::string ParseCouponQrPayload(const std::string& text);
void ParseCouponQrPayload(const std::string& text, std::string& code);

// Expired when now >= expires_at; an unparsable expiry never expires. An
// unparsable now counts as the current local time.
bool IsCouponExpired(const TIssuedCoupon& coupon, const std::string& now);

// dkPercent stays; everything else acts as an amount.
TDiscountKind CouponDiscountKind(TDiscountKind kind);
bool IsCouponDiscountValid(const TCouponDefinition& definition);

// Amount kind: the amount within 0..base. Percent kind: base * percent / 100
// within 0..base, then capped by maxDiscount when that is above 0.
int64_t CalcCouponDiscount(TDiscountKind kind, int32_t percent, int64_t base, int64_t maxDiscount, int64_t amount);
int64_t CalcIssuedCouponDiscount(const TIssuedCoupon& coupon, int64_t base);

}  // namespace varnel
