#include "core/AmountMath.h"

#include <limits>

namespace varnel {

int64_t NarrowAmount(TWideAmount value, const char* message) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    throw EAmountOutOfRange(message);
  return static_cast<int64_t>(value);
}

int64_t CheckedAddAmount(int64_t a, int64_t b) { return NarrowAmount(static_cast<TWideAmount>(a) + b); }

int64_t CheckedSubAmount(int64_t a, int64_t b) { return NarrowAmount(static_cast<TWideAmount>(a) - b); }

int64_t CheckedMulAmount(int64_t a, int64_t b) { return NarrowAmount(static_cast<TWideAmount>(a) * b); }

int64_t MulDivAmount(int64_t a, int64_t b, int64_t c) {
  if (c == 0) throw std::domain_error("Division by zero in an amount split");
  return NarrowAmount(static_cast<TWideAmount>(a) * b / c);
}

}  // namespace varnel
