#include "core/DiscountTypes.h"

#include <algorithm>

#include "core/StrUtils.h"

namespace varnel {

namespace {
__extension__ typedef __int128 TWide;  // base x percent does not fit 64 bits for every input
}  // namespace

int64_t CalcDiscountAmount(TDiscountKind kind, int64_t value, int64_t base) {
  // No discount, and nothing to take a discount from, give 0.
  if (base <= 0) return 0;
  TWide d = 0;
  switch (kind) {
    case dkAmount:
      d = value;
      break;
    case dkPercent:
      d = static_cast<TWide>(base) * value / 100;  // truncates toward zero
      break;
    default:
      return 0;
  }
  if (d < 0) return 0;
  return d > base ? base : static_cast<int64_t>(d);
}

std::string DiscountKindToText(TDiscountKind kind) {
  switch (kind) {
    case dkAmount:
      return "amount";
    case dkPercent:
      return "percent";
    default:
      return "none";
  }
}

TDiscountKind TextToDiscountKind(const std::string& text) {
  if (SameTextAscii(text, "amount")) return dkAmount;
  if (SameTextAscii(text, "percent")) return dkPercent;
  return dkNone;
}

}  // namespace varnel
