/*
 * Turns the money texts of the CSV files into 64-bit minor units and back, checks import codes and
 * counts findings by severity. Reading goes from TryReadImportMoney through
 * TryParseMinorAmountText to ParseMagnitude, which builds an unsigned magnitude; the sign is put
 * back at the end. Nothing is rounded: a text that does not fit exactly is refused with amount 0.
 * No state is kept between calls.
 */
#include "data/MenuCatalogImportTypes.h"

#include <algorithm>
#include <limits>

#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Plain digits within limit; no sign, no overflow.
bool ParseMagnitude(const std::string& digits, uint64_t limit, uint64_t& value) {
  if (!AllDigits(digits)) return false;
  value = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so value cannot pass limit: with limit 9223372036854775807 and
    // 922337203685477580 read so far, a 7 is taken and an 8 is refused. The subtraction needs a
    // limit of at least 9.
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

}  // namespace

void MakeCsvRowRef(const std::string& fileName, int32_t lineNo, TMenuCatalogCsvRowRef& out) {
  out.FileName = fileName;
  out.LineNo = lineNo;
}

bool IsValidImportCode(const std::string& code) {
  if (code.empty() || code.size() > 32) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

int32_t CountImportErrors(const TMenuCatalogImportValidationResult& result) {
  return static_cast<int32_t>(std::count_if(result.Issues.begin(), result.Issues.end(),
                                            [](const auto& i) { return i.Severity == kImportIssueError; }));
}

int32_t CountImportWarnings(const TMenuCatalogImportValidationResult& result) {
  return static_cast<int32_t>(std::count_if(result.Issues.begin(), result.Issues.end(),
                                            [](const auto& i) { return i.Severity == kImportIssueWarning; }));
}

bool HasImportErrors(const TMenuCatalogImportValidationResult& result) { return CountImportErrors(result) > 0; }

void FormatMinorAmountText(int32_t decimals, std::string& out, int64_t amount) {
  const bool negative = amount < 0;
  // Unsigned, so the most negative amount has a magnitude too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    const size_t d = static_cast<size_t>(decimals);
    // Pads to one digit more than the decimals, so that a whole part remains: 5 with 2 decimals
    // becomes "005", then "0.05".
    if (digits.size() < d + 1) digits = std::string(d + 1 - digits.size(), '0') + digits;
    const size_t wholeLength = digits.size() - d;
    digits = digits.substr(0, wholeLength) + "." + digits.substr(wholeLength);
  }
  out = negative ? "-" + digits : digits;
}

bool TryParseMinorAmountText(const std::string& text, int32_t decimals, int64_t& amount) {
  amount = 0;
  // A unit no currency has would make every cell cost 10^decimals digits.
  if (decimals > kMaxCurrencyMinorUnit) return false;
  std::string t;
  t.reserve(text.size());
  // Both marks become points, so a text with a thousands mark has two: "1,234.50" leaves the
  // fraction "234.50", which AllDigits refuses.
  for (char c : text) {
    if (c == ' ') continue;
    t.push_back(c == ',' ? '.' : c);
  }
  t = TrimText(t);
  if (t.empty()) return false;
  const bool negative = t[0] == '-';
  if (negative) t.erase(0, 1);
  if (t.empty()) return false;
  // The most negative amount has one more unit than the most positive one.
  const uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;

  uint64_t magnitude = 0;
  if (decimals <= 0) {
    if (!ParseMagnitude(t, limit, magnitude)) return false;
  } else {
    const size_t point = t.find('.');
    const std::string whole = point == std::string::npos ? t : t.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : t.substr(point + 1);
    // One side may be missing: ".5" and "5." are both read, the absent side counting as zero.
    if (whole.empty() && fraction.empty()) return false;
    if (!whole.empty() && !ParseMagnitude(whole, limit, magnitude)) return false;
    if (!fraction.empty() && !AllDigits(fraction)) return false;
    const size_t d = static_cast<size_t>(decimals);
    // Dropping digits would change the price ("12,345" is not 12.34).
    if (fraction.size() > d) return false;
    // Filled up to the unit: "12.5" with 2 decimals gets the fraction "50", and 12 * 100 + 50
    // gives 1250.
    fraction.append(d - fraction.size(), '0');
    for (size_t i = 0; i < d; ++i) {
      if (magnitude > limit / 10) return false;
      magnitude *= 10;
    }
    uint64_t part = 0;
    if (!ParseMagnitude(fraction, limit, part) || magnitude > limit - part) return false;
    magnitude += part;
  }
  // Negated while still unsigned, because the magnitude of the lowest amount, 9223372036854775808,
  // has no positive int64_t.
  amount = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TryReadImportMoney(const std::string& text, int32_t packageDigits, int32_t storeDigits, int64_t& amount) {
  if (storeDigits > kMaxCurrencyMinorUnit || !TryParseMinorAmountText(text, packageDigits, amount)) {
    amount = 0;
    return false;
  }
  // A negative package unit was parsed as 0 decimals, so the rescaling starts from 0 as well.
  const int32_t from = std::max(packageDigits, 0);
  if (storeDigits < 0 || storeDigits == from) return true;
  int64_t value = amount;
  // At most one of the two loops runs. "1.25" with 2 package digits is 125; a store unit of 3
  // makes it 1250, while a store unit of 1 fails in the second loop, since 125 leaves a remainder
  // of 5.
  for (int32_t d = from; d < storeDigits; ++d) {
    if (value > std::numeric_limits<int64_t>::max() / 10 || value < std::numeric_limits<int64_t>::min() / 10) {
      amount = 0;
      return false;
    }
    value *= 10;
  }
  for (int32_t d = storeDigits; d < from; ++d) {
    if (value % 10 != 0) {
      amount = 0;
      return false;
    }
    value /= 10;
  }
  amount = value;
  return true;
}

}  // namespace varnel
