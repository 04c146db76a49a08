#pragma once
// Exact arithmetic on money. Amounts are int64 minor units; products such as
// quantity x price or amount x basis points are formed in 128 bits, and a
// result that does not fit 64 bits raises EAmountOutOfRange instead of
// wrapping.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnel {

__extension__ typedef __int128 TWideAmount;

class EAmountOutOfRange : public std::overflow_error {
 public:
  explicit EAmountOutOfRange(const std::string& message) : std::overflow_error(message) {}
};

// The generic refusal text; callers that know the line say which.
inline constexpr const char* kAmountOutOfRangeMessage = "Amount is outside the supported range";

// The value as int64, or EAmountOutOfRange with the message.
int64_t NarrowAmount(TWideAmount value, const char* message = kAmountOutOfRangeMessage);
int64_t CheckedAddAmount(int64_t a, int64_t b);
int64_t CheckedSubAmount(int64_t a, int64_t b);
int64_t CheckedMulAmount(int64_t a, int64_t b);
// (a x b) div c, truncated toward zero like 64-bit division; c must not be 0.
int64_t MulDivAmount(int64_t a, int64_t b, int64_t c);

}  // namespace varnel
