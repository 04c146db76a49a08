#pragma once
// The one formatter for format strings that come from data or from the user
// (translations, text overrides). A specifier is
//   %[index:][-][width][.precision]type
// and "%%" writes one "%". Types: %s text (a precision keeps that many
// characters), %d a signed and %u an unsigned integer, %x an integer in
// upper-case hexadecimal (a precision pads these with leading zeros), %f a
// fixed-point number ("%.2f": two decimals, the default), %n the same with
// thousands separators, %e scientific, %g fixed or scientific by size. Arguments
// are taken in order; "%0:s" reads argument 0 and the next specifier reads
// argument 1, so one argument can be written twice. A width pads with
// blanks on the left ("-": on the right); width and precision may be "*",
// taken from the next argument. Every specifier is checked against the
// argument it would read; a text that does not fit its arguments is
// refused, never read past them.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class TFormatArg {
 public:
  enum class TKind : uint8_t { Integer, Float, Text };

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TFormatArg(T value) : kind_(TKind::Integer), int_(static_cast<int64_t>(value)) {}
  template <std::floating_point T>
  TFormatArg(T value) : kind_(TKind::Float), float_(static_cast<double>(value)) {}
  TFormatArg(const char* value) : kind_(TKind::Text), text_(value ? value : "") {}
  TFormatArg(std::string value) : kind_(TKind::Text), text_(std::move(value)) {}
  TFormatArg(std::string_view value) : kind_(TKind::Text), text_(value) {}

  TKind Kind() const { return kind_; }
  int64_t AsInteger() const { return int_; }
  double AsFloat() const { return float_; }
  const std::string& AsText() const { return text_; }

 private:
  TKind kind_;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

// One argument read by a format text: its index and the kind it must have.
struct TFormatSlot {
  int ArgIndex = 0;
  TFormatArg::TKind Kind = TFormatArg::TKind::Text;
  char Type = 's';  // lower-case type letter; '*' for a width or precision
  bool operator==(const TFormatSlot&) const = default;
};

// The arguments a format text reads, in reading order; false when the text
// is malformed (unknown type, lone "%", width or precision out of range).
bool ParseFormatSlots(std::string_view format, std::vector<TFormatSlot>& slots);

// False when the text is malformed or a specifier does not fit its argument
// (missing, or of another kind); out is then left empty.
bool TryFormatSafe(std::string_view format, std::span<const TFormatArg> args, std::string& out);
inline bool TryFormatSafe(std::string_view format, std::initializer_list<TFormatArg> args, std::string& out) {
  return TryFormatSafe(format, std::span<const TFormatArg>(args.begin(), args.size()), out);
}

class EFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EFormatError ("Format '<text>' invalid or incompatible with argument").
std::string FormatSafe(std::string_view format, std::span<const TFormatArg> args);
inline std::string FormatSafe(std::string_view format, std::initializer_list<TFormatArg> args) {
  return FormatSafe(format, std::span<const TFormatArg>(args.begin(), args.size()));
}

// Formats the first text that fits: format, then fallback; when neither fits,
// the fallback text unformatted. Never raises.
std::string FormatSafeOr(std::string_view format, std::string_view fallback, std::span<const TFormatArg> args);
inline std::string FormatSafeOr(std::string_view format, std::string_view fallback,
                                std::initializer_list<TFormatArg> args) {
  return FormatSafeOr(format, fallback, std::span<const TFormatArg>(args.begin(), args.size()));
}

}  // namespace varnel
