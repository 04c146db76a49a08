/*
 * Parses format texts and fills in their arguments, using one walk for both checking and writing.
 * Run copies the literal text, has ParseFormatItem read each specifier, and matches it to an
 * argument by index and kind before reading the value. ParseFormatSlots makes the walk without
 * arguments to list what a text would read, while TryFormatSafe makes it with arguments.
 * FormatSafe and FormatSafeOr build on TryFormatSafe and differ in how they answer a failure.
 */
#include "core/SafeFormat.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "core/StrUtils.h"

namespace varnel {

namespace {

// Large enough for any real text, small enough that a hand-edited override
// such as "%999999999d" cannot make the program allocate without bound.
constexpr int kMaxWidth = 1000;
constexpr int kMaxIndex = 999;
constexpr int kMaxFloatPrecision = 18;
// Both markers are negative, so no number read from the text can equal them.
constexpr int kStar = -2;
constexpr int kNone = -1;

struct TFormatItem {
  int Index = kNone;  // explicit argument index
  bool Left = false;
  int Width = kNone;
  int Precision = kNone;
  char Type = 0;      // lower case
};

// Reads digits or "*" at pos; kNone when neither, nullopt when out of range.
std::optional<int> ReadNumber(std::string_view s, size_t& pos, int maxValue) {
  if (pos < s.size() && s[pos] == '*') {
    ++pos;
    return kStar;
  }
  // Leaves pos where it was, so the caller can go on with the next optional part.
  if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return kNone;
  int value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    // Checked after each digit so value cannot overflow: with a limit of 1000 it never exceeds
    // 10009.
    if (value > maxValue) return std::nullopt;
    ++pos;
  }
  return value;
}

char LowerTypeLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

TFormatArg::TKind KindOfType(char type) {
  switch (type) {
    case 'd':
    case 'u':
    case 'x':
      return TFormatArg::TKind::Integer;
    case 'f':
    case 'e':
    case 'g':
    case 'n':
      return TFormatArg::TKind::Float;
    default:
      return TFormatArg::TKind::Text;
  }
}

// Parses the specifier after a "%" (pos at the first character after it).
bool ParseFormatItem(std::string_view s, size_t& pos, TFormatItem& item) {
  item = TFormatItem{};
  // An index is a number followed by ":"; otherwise the number is the width.
  size_t start = pos;
  // In "%2:5d" the 2 is followed by ":" and becomes the index. In "%12d" no ":" follows, so pos
  // goes back and 12 is read again as the width.
  auto first = ReadNumber(s, pos, kMaxWidth);
  if (!first) return false;
  if (*first != kNone && pos < s.size() && s[pos] == ':') {
    if (*first == kStar || *first > kMaxIndex) return false;  // "*:" cannot be checked ahead
    item.Index = *first;
    ++pos;
  } else {
    pos = start;
  }
  if (pos < s.size() && s[pos] == '-') {
    item.Left = true;
    ++pos;
  }
  auto width = ReadNumber(s, pos, kMaxWidth);
  if (!width) return false;
  item.Width = *width;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    auto precision = ReadNumber(s, pos, kMaxWidth);
    // A "." needs a number or "*" after it, so "%.f" is malformed.
    if (!precision || *precision == kNone) return false;
    item.Precision = *precision;
  }
  if (pos >= s.size()) return false;
  char type = LowerTypeLetter(s[pos]);
  switch (type) {
    case 'd':
    case 'u':
    case 'x':
    case 's':
    case 'f':
    case 'e':
    case 'g':
    case 'n':
      break;
    default:
      return false;
  }
  item.Type = type;
  ++pos;
  // A "*" precision is still -2 here and passes; Run applies the same limit once it knows the
  // value.
  if (KindOfType(type) == TFormatArg::TKind::Float && item.Precision > kMaxFloatPrecision) return false;
  return true;
}

std::string Digits(uint64_t value, int base) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  // Digits come out lowest first and are put in front. The loop runs at least once, so 0 gives
  // "0".
  do {
    out.insert(out.begin(), kDigits[value % static_cast<uint64_t>(base)]);
    value /= static_cast<uint64_t>(base);
  } while (value != 0);
  return out;
}

std::string ZeroPadded(std::string digits, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return digits;
}

// The pattern must take an int precision and then a double. snprintf returns the full length
// without the terminator, so a text too long for buf is written again into a string of exactly
// that size plus one.
std::string Printf(const char* pattern, int precision, double value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, pattern, precision, value);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), pattern, precision, value);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

std::string FormatFloat(char type, int precision, double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  switch (type) {
    case 'f':
      return Printf("%.*f", precision == kNone ? 2 : precision, value);
    case 'n': {
      std::string fixed = Printf("%.*f", precision == kNone ? 2 : precision, value);
      // The sign is set apart so that it does not count as a digit. "-1234567.50" has 7 integer
      // digits, so commas go before the digits at 1 and 4, giving "-1,234,567.50".
      size_t signLen = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
      size_t dot = fixed.find('.');
      size_t intEnd = dot == std::string::npos ? fixed.size() : dot;
      std::string grouped;
      size_t intLen = intEnd - signLen;
      for (size_t i = 0; i < intLen; ++i) {
        if (i > 0 && (intLen - i) % 3 == 0) grouped += ',';
        grouped += fixed[signLen + i];
      }
      return fixed.substr(0, signLen) + grouped + fixed.substr(intEnd);
    }
    case 'e': {
      // Here the precision counts significant digits, one of them before the point, hence digits -
      // 1. With precision 3, 1234.5 gives "1.23E+03" and, after the padding below, "1.23E+003".
      int digits = precision == kNone ? 15 : (precision < 1 ? 1 : precision);
      std::string s = Printf("%.*E", digits - 1, value);
      // At least three exponent digits, as the platform writes them.
      size_t e = s.find('E');
      if (e != std::string::npos && e + 2 <= s.size()) {
        std::string exp = s.substr(e + 2);
        while (exp.size() < 3) exp.insert(exp.begin(), '0');
        s = s.substr(0, e + 2) + exp;
      }
      return s;
    }
    default: {  // 'g'
      int digits = precision == kNone ? 15 : (precision < 1 ? 1 : precision);
      return Printf("%.*G", digits, value);
    }
  }
}

// Walks the format; with args formats into out, without (args == nullptr)
// only records the slots.
bool Run(std::string_view format, const std::span<const TFormatArg>* args, std::string* out,
         std::vector<TFormatSlot>* slots) {
  // An explicit index moves this pointer, and later reads go on from there: "%1:*d" takes its
  // width from argument 1 and its value from argument 2.
  size_t next = 0;  // argument pointer
  size_t pos = 0;
  auto take = [&](TFormatArg::TKind kind, char type, const TFormatArg** arg) -> bool {
    size_t index = next++;
    // Recorded before the argument checks, because the walk without arguments returns right after
    // this and leaves arg null.
    if (slots) slots->push_back(TFormatSlot{static_cast<int>(index), kind, type});
    if (!args) return true;
    if (index >= args->size()) return false;
    *arg = &(*args)[index];
    return (*arg)->Kind() == kind;
  };
  while (pos < format.size()) {
    size_t pct = format.find('%', pos);
    if (pct == std::string_view::npos) {
      if (out) out->append(format.substr(pos));
      break;
    }
    if (out) out->append(format.substr(pos, pct - pos));
    pos = pct + 1;
    if (pos < format.size() && format[pos] == '%') {
      if (out) out->push_back('%');
      ++pos;
      continue;
    }
    TFormatItem item;
    if (!ParseFormatItem(format, pos, item)) return false;
    if (item.Index != kNone) next = static_cast<size_t>(item.Index);
    int width = item.Width;
    int precision = item.Precision;
    const TFormatArg* arg = nullptr;
    if (width == kStar) {
      if (!take(TFormatArg::TKind::Integer, '*', &arg)) return false;
      if (args) {
        int64_t w = arg->AsInteger();
        // A width above the limit fails the whole text, while a negative one counts as no width
        // and does not turn on left alignment.
        if (w > kMaxWidth) return false;
        width = w < 0 ? kNone : static_cast<int>(w);
      }
    }
    if (precision == kStar) {
      if (!take(TFormatArg::TKind::Integer, '*', &arg)) return false;
      if (args) {
        int64_t p = arg->AsInteger();
        if (p > kMaxWidth) return false;
        precision = p < 0 ? kNone : static_cast<int>(p);
        if (KindOfType(item.Type) == TFormatArg::TKind::Float && precision > kMaxFloatPrecision) return false;
      }
    }
    if (!take(KindOfType(item.Type), item.Type, &arg)) return false;
    // Without output there may be no argument behind arg, so the formatting below must not be
    // reached.
    if (!out) continue;
    std::string text;
    switch (item.Type) {
      case 'd': {
        int64_t v = arg->AsInteger();
        // Negating as unsigned also works for the lowest int64_t, whose magnitude does not fit the
        // signed type. The minus is added after the zero padding, so -5 with precision 3 gives
        // "-005".
        uint64_t magnitude = v < 0 ? (0 - static_cast<uint64_t>(v)) : static_cast<uint64_t>(v);
        text = (v < 0 ? "-" : "") + ZeroPadded(Digits(magnitude, 10), precision);
        break;
      }
      case 'u':
        // A negative argument wraps to its unsigned 64-bit value: -1 gives 18446744073709551615.
        text = ZeroPadded(Digits(static_cast<uint64_t>(arg->AsInteger()), 10), precision);
        break;
      case 'x':
        text = ZeroPadded(Digits(static_cast<uint64_t>(arg->AsInteger()), 16), precision);
        break;
      case 's':
        text = precision == kNone ? arg->AsText() : std::string(Utf8FirstCodePoints(arg->AsText(), static_cast<size_t>(precision)));
        break;
      default:
        text = FormatFloat(item.Type, precision, arg->AsFloat());
        break;
    }
    // Width counts code points, not bytes, so accented text gets the same padding as plain text.
    // Longer text is not cut.
    size_t len = Utf8CodePointCount(text);
    if (width > 0 && len < static_cast<size_t>(width)) {
      std::string pad(static_cast<size_t>(width) - len, ' ');
      text = item.Left ? text + pad : pad + text;
    }
    out->append(text);
  }
  return true;
}

}  // namespace

bool ParseFormatSlots(std::string_view format, std::vector<TFormatSlot>& slots) {
  slots.clear();
  if (!Run(format, nullptr, nullptr, &slots)) {
    // Drops the slots recorded before the error, so a caller never sees a partial list.
    slots.clear();
    return false;
  }
  return true;
}

bool TryFormatSafe(std::string_view format, std::span<const TFormatArg> args, std::string& out) {
  out.clear();
  // Built apart from out, so a failure halfway through leaves no partial text there.
  std::string result;
  if (!Run(format, &args, &result, nullptr)) return false;
  out = std::move(result);
  return true;
}

std::string FormatSafe(std::string_view format, std::span<const TFormatArg> args) {
  std::string out;
  if (!TryFormatSafe(format, args, out))
    throw EFormatError("Format '" + std::string(format) + "' invalid or incompatible with argument");
  return out;
}

std::string FormatSafeOr(std::string_view format, std::string_view fallback, std::span<const TFormatArg> args) {
  std::string out;
  if (TryFormatSafe(format, args, out)) return out;
  // The fallback gets the same arguments and the same checks before it is returned as plain text.
  if (TryFormatSafe(fallback, args, out)) return out;
  return std::string(fallback);
}

}  // namespace varnel
