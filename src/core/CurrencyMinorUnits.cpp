/*
 * Looks up the decimal digits of a currency code and converts amounts between minor and major
 * units. Code lookups go through TrimUpper, so " usd " and "USD" give the same answer. The
 * conversions take a digit count, not a code, so a round trip needs the same count both ways.
 */
#include "core/CurrencyMinorUnits.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

std::string TrimUpper(const std::string& s) {
  // The unsigned casts below keep bytes of 128 and above, negative where char is signed, from
  // being trimmed as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  std::string r = s.substr(b, e - b);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

}  // namespace

int StandardCurrencyMinorUnit(const std::string& currencyCode) {
  const std::string c = TrimUpper(currencyCode);
  if (c.empty()) return 0;
  for (const char* z : {"KRW", "JPY", "VND", "MMK", "CLP"})
    if (c == z) return 0;
  for (const char* t : {"KWD", "BHD", "JOD", "OMR"})
    if (c == t) return 3;
  return 2;
}

int DefaultCurrencyDisplayDecimals(const std::string& currencyCode) {
  return std::min(StandardCurrencyMinorUnit(currencyCode), 3);
}

std::string NormalizeCurrencyCode(const std::string& code) {
  std::string c = TrimUpper(code);
  return c.empty() ? std::string("KRW") : c;
}

const std::vector<std::string>& SupportedStoreCurrencies() {
  static const std::vector<std::string> codes = {"KRW", "USD", "AUD", "JPY", "CAD", "EUR",
                                                 "GBP", "VND", "MXN", "MMK", "BRL"};
  return codes;
}

bool IsSupportedCurrencyCode(const std::string& code) {
  // A blank code becomes KRW here and so counts as supported.
  const std::string c = NormalizeCurrencyCode(code);
  const auto& list = SupportedStoreCurrencies();
  return std::find(list.begin(), list.end(), c) != list.end();
}

int64_t MinorUnitScale(int digits) {
  if (digits <= 0) return 1;
  if (digits >= 3) return 1000;
  return digits == 1 ? 10 : 100;
}

double MinorUnitsToMajor(int digits, int64_t amount) {
  return static_cast<double>(static_cast<long double>(amount) / static_cast<long double>(MinorUnitScale(digits)));
}

int64_t MajorToMinorUnits(int digits, double value) {
  // With 2 digits, 0.125 gives 12.5 and then 12, while 0.375 gives 37.5 and then 38.
  long double product = static_cast<long double>(MinorUnitScale(digits)) * static_cast<long double>(value);
  // nearbyintl rounds in the default mode: to nearest, ties to even.
  return static_cast<int64_t>(std::nearbyintl(product));
}

int ClampDisplayDecimals(int minorUnit, int requested) {
  // For a minor unit of 2, a request of 1 stays 1, while 3 or -1 gives 2.
  const int limit = std::clamp(minorUnit, 0, 3);
  return requested >= 0 && requested <= limit ? requested : limit;
}

}  // namespace varnel
