#include "i18n/MoneyFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/CurrencyMinorUnits.h"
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
    if (i > 0 && (n - i) % 3 == 0) out += kThousandSep;
    out += digits[static_cast<size_t>(i)];
  }
  return out;
}

int ScaleDigits(int minorUnit) { return minorUnit <= 0 ? 0 : (minorUnit >= 3 ? 3 : minorUnit); }

uint64_t Pow10(int n) {
  uint64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Removes every occurrence of an ASCII word, ignoring letter case.
std::string RemoveIgnoringCase(std::string s, const std::string& word) {
  const std::string lw = LowerAscii(word);
  size_t pos = 0;
  while (true) {
    std::string ls = LowerAscii(s);
    pos = ls.find(lw, pos);
    if (pos == std::string::npos) return s;
    s.erase(pos, word.size());
  }
}

// Written as typed pairs so the text catalogue gathers them.
struct TSuffix {
  const char* Code;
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
  return code.empty() ? std::string() : " " + code;
}

std::string FormatMinorUnits(int minorUnit, int displayDecimals, int64_t amount) {
  // Decimal arithmetic on the integer, so no amount is shown a cent off.
  const int m = ScaleDigits(minorUnit);
  const int d = displayDecimals <= 0 ? 0 : displayDecimals;
  const bool negative = amount < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  // Work in units of 10^-max(m, d) of the major unit.
  uint64_t units = magnitude;
  int shownDigits = m;
  if (d < m) {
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
  return FormatMinorUnits(0, 0, points) + (withSuffix ? " P" : "");
}

std::string NormalizeMoneyText(const std::string& text) {
  std::string s = TrimText(text);
  std::string out;
  for (char c : s)
    if (c != ',' && c != ' ' && c != '\t') out += c;
  for (const char* code : {"KRW", "USD", "AUD", "JPY", "CAD", "EUR", "GBP", "VND", "MXN", "MMK", "BRL", "R$"})
    out = RemoveIgnoringCase(out, code);
  for (const char* sym : {"원", "₫", "đ", "Đ", "$", "€", "£", "¥"}) out = ReplaceAll(out, sym, "");
  if (out.size() > 1 && (out.back() == 'K' || out.back() == 'k') &&
      std::isdigit(static_cast<unsigned char>(out[out.size() - 2])) &&
      SameTextAscii(TrimText(GetStoreCurrencyCode()), "MMK"))
    out.pop_back();
  return out;
}

bool TryParseMoney(const std::string& text, int64_t& amount) {
  amount = 0;
  std::string s = NormalizeMoneyText(text);
  if (s.empty()) return false;
  const int m = GetStoreCurrencyMinorUnit();
  if (m > 0) {
    std::string_view v = s;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    double number = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), number, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return false;
    if (!std::isfinite(number) || number < 0) return false;
    if (static_cast<long double>(MinorUnitScale(m)) * number > 9e18L) return false;
    int64_t minor = MajorToMinorUnits(m, number);
    if (minor < 0) return false;
    amount = minor;
    return true;
  }
  std::string digits;
  for (char c : s)
    if (c != '.' && c != ',') digits += c;
  if (digits.empty()) return false;
  auto v = TryStrToInt64(digits);
  if (!v || *v < 0) return false;
  amount = *v;
  return true;
}

bool TryParseMoneyInt(const std::string& text, int32_t& amount) {
  amount = 0;
  int64_t v = 0;
  if (!TryParseMoney(text, v) || v > std::numeric_limits<int32_t>::max()) return false;
  amount = static_cast<int32_t>(v);
  return true;
}

}  // namespace varnel
