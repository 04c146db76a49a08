/*
 * Turns amounts in minor units into grouped decimal text and typed text back into amounts, with
 * integer arithmetic throughout. The formatters end in FormatMinorUnits and the parsers in
 * TryParseMoneyText; both take the currency's digits as arguments, and the store variants around
 * them read the profile from TStoreContextService at the time of the call. Nothing is cached here.
 * FormatMoneyEntry and the parsers belong together: the first writes the notation that the others
 * read.
 */
#include "i18n/MoneyFormat.h"

#include <algorithm>
#include <limits>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

constexpr char kThousandSep = ',';
constexpr char kDecimalSep = '.';

std::string Group(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes in where the number of digits still to come is a multiple of three: 1234567
    // has 7 digits and gets one at i = 1 and i = 4. The i > 0 test keeps 123456 from starting with
    // one.
    if (i > 0 && (n - i) % 3 == 0) out += kThousandSep;
    out += digits[static_cast<size_t>(i)];
  }
  return out;
}

// Limits the digits to 0 to 3, which also keeps the powers of ten in FormatMinorUnits at 1000 or
// less.
int ScaleDigits(int minorUnit) { return minorUnit <= 0 ? 0 : (minorUnit >= 3 ? 3 : minorUnit); }

uint64_t Pow10(int n) {
  uint64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Written as typed pairs so the text catalogue gathers them.
struct TSuffix {
  const char* Code;
  // Includes the blank before the suffix where there is one, as "원" follows the number directly.
  TUiTextPair Text;
};

const TSuffix kSuffixes[] = {
    {"KRW", TUiTextPair{"원", " KRW"}},  {"USD", TUiTextPair{" USD", " USD"}}, {"AUD", TUiTextPair{" AUD", " AUD"}},
    {"JPY", TUiTextPair{" JPY", " JPY"}}, {"CAD", TUiTextPair{" CAD", " CAD"}}, {"EUR", TUiTextPair{" EUR", " EUR"}},
    {"GBP", TUiTextPair{" GBP", " GBP"}}, {"VND", TUiTextPair{"₫", " VND"}},    {"MXN", TUiTextPair{" MXN", " MXN"}},
    {"MMK", TUiTextPair{"K", "K"}},       {"BRL", TUiTextPair{" BRL", " BRL"}},
};

}  // namespace

std::string GetStoreCurrencyCode() { return TStoreContextService::GetCurrencyCode(); }
int GetStoreCurrencyMinorUnit() { return TStoreContextService::GetCurrencyMinorUnit(); }
int GetStoreCurrencyDisplayDecimals() { return TStoreContextService::GetCurrencyDisplayDecimals(); }

std::string CurrencySuffixText(const std::string& currencyCode) {
  std::string code = TrimText(currencyCode);
  if (code.empty()) code = TrimText(GetStoreCurrencyCode());
  for (const TSuffix& s : kSuffixes)
    if (SameTextAscii(code, s.Code)) return UiText(s.Text);
  // A code outside the table is shown as it was given, after a blank; if the store has no code
  // either, there is no suffix.
  return code.empty() ? std::string() : " " + code;
}

std::string FormatMinorUnits(int minorUnit, int displayDecimals, int64_t amount) {
  // Decimal arithmetic on the integer, so no amount is shown a cent off.
  const int m = ScaleDigits(minorUnit);
  // Not limited to the minor unit's digits: extra decimals are filled with zeros, so 500 with
  // minor unit 0 and 2 decimals gives "500.00".
  const int d = displayDecimals <= 0 ? 0 : displayDecimals;
  const bool negative = amount < 0;
  // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating it
  // as signed would overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  // Work in units of 10^-max(m, d) of the major unit.
  uint64_t units = magnitude;
  int shownDigits = m;
  if (d < m) {
    // With minor unit 2 and no decimals div is 100: 12350 leaves q = 123 and r = 50, which rounds
    // up to 124, while 12349 stays 123.
    const uint64_t div = Pow10(m - d);
    uint64_t q = magnitude / div, r = magnitude % div;
    if (r * 2 >= div) ++q;  // half away from zero
    units = q;
    shownDigits = d;
  }
  const uint64_t scale = Pow10(shownDigits);
  const uint64_t whole = units / scale;
  std::string fraction;
  if (d > 0) {
    std::string f = std::to_string(units % scale);
    // Restores the leading zeros that to_string drops: 1205 with two digits has the remainder "5"
    // and becomes "05". With shownDigits 0 the remainder text is "0" and is left out; subtracting
    // its size would wrap around.
    fraction.assign(static_cast<size_t>(shownDigits) - (shownDigits > 0 ? f.size() : 0), '0');
    if (shownDigits > 0) fraction += f;
    fraction.append(static_cast<size_t>(d - shownDigits), '0');
  }
  std::string out = Group(whole);
  if (d > 0) out += kDecimalSep + fraction;
  // A value that rounds to zero is shown without a sign.
  if (negative && units != 0) out = "-" + out;
  return out;
}

std::string FormatMoney(int64_t amount) {
  return FormatMinorUnits(GetStoreCurrencyMinorUnit(), GetStoreCurrencyDisplayDecimals(), amount);
}

std::string FormatMoneyInt(int32_t amount) { return FormatMoney(amount); }

std::string FormatMoneyWithSuffix(int64_t amount, const std::string& currencyCode) {
  return FormatMoney(amount) + CurrencySuffixText(currencyCode);
}

std::string FormatMoneyWithSuffixInt(int32_t amount, const std::string& currencyCode) {
  return FormatMoneyWithSuffix(amount, currencyCode);
}

std::string FormatPoints(int64_t points, bool withSuffix) {
  // Points have no minor unit, so 12345 gives "12,345 P" whatever the store's currency.
  return FormatMinorUnits(0, 0, points) + (withSuffix ? " P" : "");
}

std::string FormatMoneyEntry(int64_t amount) {
  const int m = GetStoreCurrencyMinorUnit();
  // Uses the minor unit's digits instead of the store's display decimals. In a store with minor
  // unit 2 that displays none, 1250 is "12.50" here but "13" from FormatMoney, and saving that
  // would change the amount.
  return FormatMinorUnits(m, ScaleDigits(m), amount);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, optionally grouped by kThousandSep in threes ("1,234,567").
bool ReadWholePart(std::string_view s, uint64_t& value) {
  value = 0;
  // An empty whole part counts as 0, so ".5" can be read.
  if (s.empty()) return true;
  const bool grouped = s.find(kThousandSep) != std::string_view::npos;
  // run counts the digits since the last separator, groups the separators so far.
  size_t run = 0, groups = 0;
  for (char c : s) {
    if (c == kThousandSep) {
      // The first group has one to three digits, every later one three.
      if (run == 0 || run > 3 || (groups > 0 && run != 3)) return false;
      run = 0;
      ++groups;
      continue;
    }
    if (!IsDigit(c)) return false;
    ++run;
    // Tested before multiplying, so a long row of digits stops early. A value that passes the
    // bound with its last digit still returns true and is refused by the limit test in
    // TryParseMoneyText.
    if (value > static_cast<uint64_t>(kMaxAmountMinor)) return false;  // beyond the bound already
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // The last group is checked here because no separator follows it: "1,23" and "1," fail, "1234"
  // passes.
  return grouped ? run == 3 : run > 0;
}

}  // namespace

bool TryParseMoneyText(std::string_view text, int minorUnit, int64_t& amount) {
  amount = 0;
  if (minorUnit > kMaxCurrencyMinorUnit) return false;
  const size_t digits = minorUnit > 0 ? static_cast<size_t>(minorUnit) : 0;
  const std::string t = TrimText(text);
  const size_t point = t.find(kDecimalSep);
  const std::string_view whole = std::string_view(t).substr(0, point);
  const std::string_view fraction =
      point == std::string::npos ? std::string_view() : std::string_view(t).substr(point + 1);
  // "5." passes where the currency has decimals and fails where it has none.
  if (point != std::string::npos && (digits == 0 || fraction.size() > digits)) return false;
  if (whole.empty() && fraction.empty()) return false;
  uint64_t value = 0;
  if (!ReadWholePart(whole, value)) return false;
  uint64_t part = 0;
  for (char c : fraction) {
    if (!IsDigit(c)) return false;  // also a second "."
    part = part * 10 + static_cast<uint64_t>(c - '0');
  }
  // Scales a short fraction up to the full minor unit: with two digits "12.5" has part 5, made 50,
  // and the amount is 12 * 100 + 50 = 1250.
  for (size_t i = fraction.size(); i < digits; ++i) part *= 10;
  const uint64_t scale = Pow10(static_cast<int>(digits));
  const uint64_t limit = static_cast<uint64_t>(kMaxAmountMinor);
  // The division comes first so that value * scale is computed only when it cannot exceed the
  // limit; the second test leaves room for part.
  if (value > limit / scale || value * scale > limit - part) return false;
  amount = static_cast<int64_t>(value * scale + part);
  return true;
}

std::string MoneyEntryRuleText(int minorUnit) { return MoneyEntryRuleText(minorUnit, kMaxAmountMinor); }

std::string MoneyEntryRuleText(int minorUnit, int64_t mostMinor) {
  const int digits = std::clamp(minorUnit, 0, kMaxCurrencyMinorUnit);
  // Formatted with the full decimals, so the sentence names the exact bound without rounding.
  const std::string most = FormatMinorUnits(digits, digits, mostMinor);
  if (digits == 0)
    return UiTextFormat("금액은 숫자로만 입력하세요. 천 단위에 \",\"를 쓸 수 있고 소수점은 쓸 수 없습니다. 최대 %s.",
                        "Enter the amount in digits only; \",\" may separate thousands, no decimal point. At most %s.",
                        {most});
  return UiTextFormat("금액은 숫자로 입력하세요. 천 단위에 \",\"를, 소수점 \".\" 뒤에는 %d자리까지 쓸 수 있습니다. 최대 %s.",
                      "Enter the amount in digits; \",\" may separate thousands and \".\" may come before at most %d "
                      "decimals. At most %s.",
                      {digits, most});
}

std::string MoneyEntryRuleText() { return MoneyEntryRuleText(GetStoreCurrencyMinorUnit()); }

std::string MoneyEntryRuleTextUpTo(int64_t most) { return MoneyEntryRuleText(GetStoreCurrencyMinorUnit(), most); }

bool TryParseMoney(const std::string& text, int64_t& amount) {
  return TryParseMoneyText(text, GetStoreCurrencyMinorUnit(), amount);
}

bool TryParseMoneyInt(const std::string& text, int32_t& amount) {
  amount = 0;
  int64_t v = 0;
  // Ties the price bound to the int32_t range, on which the cast below relies. Parsed amounts are
  // not negative, so the upper bound is enough.
  static_assert(kMaxCatalogPriceMinor == std::numeric_limits<int32_t>::max());
  if (!TryParseMoney(text, v) || v > kMaxCatalogPriceMinor) return false;
  amount = static_cast<int32_t>(v);
  return true;
}

}  // namespace varnel
