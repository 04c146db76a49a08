#pragma once
// Discount kinds and sources, the discount state of a cart line and of an
// order, and the one rule that turns a discount into an amount.
#include <cstdint>
#include <string>

namespace varnel {

enum TDiscountKind : std::uint8_t { dkNone = 0, dkAmount = 1, dkPercent = 2 };
enum TDiscountSource : std::uint8_t { dsManual = 0, dsAutoMenuRule = 1 };

struct TLineDiscountState {
  TDiscountSource Source = dsManual;
  TDiscountKind Kind = dkNone;
  int64_t Value = 0;  // minor units for dkAmount, whole percent for dkPercent
  int32_t MinQuantity = 0;
  std::string Reason;
};

struct TOrderDiscountState {
  TDiscountKind Kind = dkNone;
  int64_t Value = 0;
  std::string Reason;  // a coupon discount carries "coupon:" and the code
};

// The discount in minor units, always within 0 .. max(Base, 0).
int64_t CalcDiscountAmount(TDiscountKind kind, int64_t value, int64_t base);
// "amount", "percent" or "none".
std::string DiscountKindToText(TDiscountKind kind);
// "amount" and "percent" in any letter case (not trimmed); anything else dkNone.
TDiscountKind TextToDiscountKind(const std::string& text);

}  // namespace varnel
