/*
 * Turns typed exchange rates into exact fractions, keeps them as the store's list of accepted
 * currencies and uses them to convert a tendered amount. Rate text passes through TryParseRate on
 * every way to the table, and ConvertToStoreAmount later works on the stored fraction and minor
 * unit without floating point. Readers go through ListCurrencies, so a row it filters out is
 * invisible to FindCurrency and to the limit check in SaveCurrencyRate. Both writers of the list
 * first refuse a sub POS and then check all input before they touch the table. Except for
 * TryParseRate, which returns false, bad input ends in an EForeignTenderError.
 */
#include "payments/ForeignTenderService.h"

#include <limits>
#include <numeric>

#include "core/AmountMath.h"
#include "core/CurrencyMinorUnits.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "payments/ForeignTenderRepository.h"

namespace varnel {

namespace {

[[noreturn]] void Raise(const std::string& text) { throw EForeignTenderError(text); }

// Also raised for a stored rate or minor unit that ConvertToStoreAmount cannot use, and for code
// and rate lists of unequal length.
[[noreturn]] void RaiseRate() {
  Raise(UiText("환율은 0보다 큰 숫자로 입력하세요. 소수는 6자리까지 됩니다. (예: 17.5)",
               "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)"));
}

[[noreturn]] void RaiseAmount() {
  Raise(UiText("환산한 금액이 너무 큽니다. 환율과 받은 금액을 확인하세요.",
               "The converted amount is too large. Check the rate and the amount received."));
}

[[noreturn]] void RaiseTooMany() {
  Raise(UiTextFormat("받는 외화는 %d개까지 설정할 수 있습니다.", "Up to %d foreign currencies can be set.",
                     {TForeignTenderService::kMaxCurrencies}));
}

[[noreturn]] void RaiseChooseCurrency() {
  Raise(UiText("받을 외화를 고르세요.", "Choose the foreign currency to accept."));
}

// Only the Sub role is refused; any other role passes.
void RequireMainPos() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    Raise(UiText("받는 외화는 메인 POS에서만 설정할 수 있습니다.", "Foreign currencies are set on the main POS only."));
}

// True for an empty text, which TryParseRate relies on when a rate such as "17" has no fraction.
// Signs and inner blanks are refused, so std::stoll gets plain digits.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Exact only while the result fits in 64 bits, that is up to 18 digits. Callers stay far below: at
// most 6 fraction digits, or a minor unit of 0 to 3.
int64_t Pow10(int digits) {
  int64_t v = 1;
  for (int i = 0; i < digits; ++i) v *= 10;
  return v;
}

}  // namespace

bool TForeignTenderService::TryParseRate(const std::string& text, int64_t& rateNum, int64_t& rateDen) {
  rateNum = 0;
  rateDen = 1;
  // A comma counts as a decimal point and never as a thousands separator: "1,234.5" becomes
  // "1.234.5" and fails on its second point.
  const std::string t = ReplaceAll(TrimText(text), ",", ".");
  if (t.empty()) return false;
  const size_t dot = t.find('.');
  std::string whole = dot == std::string::npos ? t : t.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  // Lets ".5" through as 1/2. A lone "." gets as far as the test for 0 and is refused there.
  if (whole.empty()) whole = "0";
  if (fraction.find('.') != std::string::npos) return false;
  // These limits keep the numerator below 10^15, so neither std::stoll nor the multiplication
  // below can overflow.
  if (whole.size() > 9 || fraction.size() > 6 || !AllDigits(whole) || !AllDigits(fraction)) return false;
  const int64_t den = Pow10(static_cast<int>(fraction.size()));
  const int64_t num = std::stoll(whole) * den + (fraction.empty() ? 0 : std::stoll(fraction));
  if (num <= 0) return false;
  // For "17.5" the fraction is 175/10, the common divisor 5 and the result 35/2.
  const int64_t g = std::gcd(num, den);
  rateNum = num / g;
  rateDen = den / g;
  return true;
}

std::string TForeignTenderService::FormatRate(int64_t rateNum, int64_t rateDen) {
  if (rateNum <= 0 || rateDen <= 0) return std::string();
  std::string out = std::to_string(rateNum / rateDen);
  // Long division, one digit a round: 35/2 gives 17 with remainder 1, then 10/2 gives the digit 5.
  // The remainder is wide because a large stored denominator would let the multiplication by 10
  // overflow 64 bits.
  TWideAmount remainder = rateNum % rateDen;
  std::string digits;
  for (int i = 0; i < 6 && remainder != 0; ++i) {
    remainder *= 10;
    digits.push_back(static_cast<char>('0' + static_cast<int>(remainder / rateDen)));
    remainder %= rateDen;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (!digits.empty()) out += "." + digits;
  return out;
}

// Computes amount * RateNum * 10^s / (RateDen * 10^f), where f and s are the minor units of the
// foreign and the store currency. With rate 2701/2, f = 2 and s = 0 the factor is 2701/200, so
// 1025 minor units give 13842. An amount of 0 or less throws; it does not convert to 0.
int64_t TForeignTenderService::ConvertToStoreAmount(const TForeignTenderCurrency& currency, int64_t foreignAmount) {
  const int f = currency.MinorUnit;
  const int s = TStoreContextService::GetCurrencyMinorUnit();
  const int64_t a = foreignAmount;
  if (a <= 0 || currency.RateNum <= 0 || currency.RateDen <= 0 || f < 0 || f > 3 || s < 0 || s > 3) RaiseRate();
  // Keeps the scaled numerator within 64 bits, which the narrowing cast further down depends on.
  if (currency.RateNum > std::numeric_limits<int64_t>::max() / Pow10(s)) RaiseAmount();
  // The denominator is reduced in 128 bits: a stored denominator may be far
  // larger than a typed rate can make it.
  TWideAmount n = static_cast<TWideAmount>(currency.RateNum) * Pow10(s);
  TWideAmount d = static_cast<TWideAmount>(currency.RateDen) * Pow10(f);
  // Euclid's algorithm written out for the wide type; x ends as the greatest common divisor.
  TWideAmount x = n, y = d;
  while (y != 0) {
    TWideAmount r = x % y;
    x = y;
    y = r;
  }
  n /= x;
  d /= x;
  // Both remainders below are smaller than the denominator, so this cap keeps their product under
  // 9 * 10^18, within int64_t. A typed rate reaches at most 10^6 * 10^3 = 10^9 and always passes.
  if (d > 3000000000) RaiseRate();
  const int64_t den = static_cast<int64_t>(d);
  const int64_t num = static_cast<int64_t>(n);
  // Splitting both factors avoids the full product. In the example 2701/200 gives q1 = 13 and r1 =
  // 101, and 1025/200 gives q2 = 5 and r2 = 25. The sum is 13325 + 505 + 2525/200 = 13842, and
  // only the last term is rounded.
  const int64_t q1 = num / den, r1 = num % den, q2 = a / den, r2 = a % den;
  // The two checks bound each large term by kMaxConvertedAmount before it is multiplied, so the
  // sum cannot overflow and the final comparison is reliable.
  if (q1 > 0 && a > kMaxConvertedAmount / q1) RaiseAmount();
  if (r1 > 0 && q2 > kMaxConvertedAmount / r1) RaiseAmount();
  const int64_t result = a * q1 + q2 * r1 + (r1 * r2) / den;
  if (result > kMaxConvertedAmount) RaiseAmount();
  return result;
}

void TForeignTenderService::ListCurrencies(std::vector<TForeignTenderCurrency>& currencies) {
  currencies.clear();
  std::vector<TForeignTenderRow> rows;
  TForeignTenderRepository::LoadAll(rows);
  const std::string store = TStoreContextService::GetCurrencyCode();
  for (const auto& row : rows) {
    if (SameTextAscii(row.CurrencyCode, store) || row.RateNum <= 0 || row.RateDen <= 0) continue;
    currencies.push_back(row);
  }
}

bool TForeignTenderService::FindCurrency(const std::string& currencyCode, TForeignTenderCurrency& currency) {
  // Reset first, so a miss does not leave the caller with an earlier currency's rate.
  currency = TForeignTenderCurrency();
  std::vector<TForeignTenderCurrency> list;
  ListCurrencies(list);
  for (const auto& c : list) {
    if (SameTextAscii(c.CurrencyCode, currencyCode)) {
      currency = c;
      return true;
    }
  }
  return false;
}

void TForeignTenderService::SaveCurrencyRate(const std::string& currencyCode, const std::string& rateText) {
  RequireMainPos();
  const std::string code = NormalizeCurrencyCode(currencyCode);
  // Blankness is tested on the raw text, so it does not depend on what normalizing makes of an
  // empty code.
  if (IsBlank(currencyCode) || !IsSupportedCurrencyCode(code)) RaiseChooseCurrency();
  if (SameTextAscii(code, TStoreContextService::GetCurrencyCode()))
    Raise(
        UiText("매장 통화는 외화로 추가할 수 없습니다.", "The store currency cannot be added as a foreign currency."));
  int64_t num = 0, den = 1;
  if (!TryParseRate(rateText, num, den)) RaiseRate();
  TForeignTenderCurrency existing;
  // The limit applies to new currencies only; with a full list the rates already in it can still
  // be changed.
  if (!FindCurrency(code, existing)) {
    std::vector<TForeignTenderCurrency> list;
    ListCurrencies(list);
    if (static_cast<int>(list.size()) >= kMaxCurrencies) RaiseTooMany();
  }
  TForeignTenderRepository::Upsert(code, StandardCurrencyMinorUnit(code), num, den);
}

// Writes nothing and throws at the first bad row. The store currency is a parameter, so a caller
// can check rows against a currency that is not saved yet.
void TForeignTenderService::ValidateCurrencyRows(const std::vector<std::string>& codes,
                                                 const std::string& storeCurrencyCode,
                                                 const std::vector<std::string>& rateTexts) {
  if (codes.size() != rateTexts.size()) RaiseRate();
  const std::string store = NormalizeCurrencyCode(storeCurrencyCode);
  std::vector<std::string> accepted;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (IsBlank(codes[i])) continue;
    const std::string code = NormalizeCurrencyCode(codes[i]);
    if (!IsSupportedCurrencyCode(code)) RaiseChooseCurrency();
    if (code == store)
      Raise(UiTextFormat("%s은(는) 매장 통화입니다. 받는 외화에서 빼세요.",
                         "%s is the store currency. Remove it from the foreign currencies.", {code}));
    for (const auto& earlier : accepted)
      if (SameTextAscii(earlier, code))
        Raise(UiTextFormat("%s을(를) 두 번 골랐습니다. 외화마다 한 줄만 쓰세요.",
                           "%s is chosen twice. Use one line for each currency.", {code}));
    int64_t num = 0, den = 1;
    if (!TryParseRate(rateTexts[i], num, den))
      Raise(UiTextFormat("%s의 환율을 확인하세요. 0보다 큰 숫자로, 소수는 6자리까지 됩니다. (예: 17.5)",
                         "Check the rate of %s. It must be greater than 0, with at most 6 decimal places. (e.g. 17.5)",
                         {code}));
    accepted.push_back(code);
  }
  // Counted after the loop, so blank rows do not use up the limit.
  if (static_cast<int>(accepted.size()) > kMaxCurrencies) RaiseTooMany();
}

void TForeignTenderService::ReplaceCurrencies(const std::vector<std::string>& codes,
                                              const std::vector<std::string>& rateTexts) {
  RequireMainPos();
  // Must stay ahead of DeleteAll: a bad row then throws while the old list is still untouched.
  ValidateCurrencyRows(codes, TStoreContextService::GetCurrencyCode(), rateTexts);
  DbWrite([&] {
    TForeignTenderRepository::DeleteAll();
    for (size_t i = 0; i < codes.size(); ++i) {
      if (IsBlank(codes[i])) continue;
      const std::string code = NormalizeCurrencyCode(codes[i]);
      int64_t num = 0, den = 1;
      // The result can be ignored because validation has already parsed the same text
      // successfully.
      TryParseRate(rateTexts[i], num, den);
      TForeignTenderRepository::Upsert(code, StandardCurrencyMinorUnit(code), num, den);
    }
  });
}

void TForeignTenderService::SaveStoreSettingsWithForeignTenders(const TStoreInfo& storeInfo,
                                                                const std::string& currencyCode, int displayDecimals,
                                                                const std::vector<std::string>& codes,
                                                                const std::vector<std::string>& rateTexts,
                                                                TStoreCurrencyProfile& currencyProfile,
                                                                bool pushToServer) {
  DbWrite([&] {
    // The profile goes first because ReplaceCurrencies checks the rows against the currency
    // TStoreContextService reports at that moment.
    TStoreContextService::SaveStoreProfile(storeInfo, currencyCode, displayDecimals, false, currencyProfile);
    ReplaceCurrencies(codes, rateTexts);
  });
  if (pushToServer) TStoreContextService::TryPushCurrencyToServer();
}

void TForeignTenderService::DefaultRateText(const std::string& storeCurrencyCode,
                                            const std::string& foreignCurrencyCode, std::string& text) {
  const bool mexicoDollar =
      SameTextAscii(TrimText(storeCurrencyCode), "MXN") && SameTextAscii(TrimText(foreignCurrencyCode), "USD");
  // The text is overwritten for every pair, so an earlier suggestion does not linger.
  text = mexicoDollar ? "19.50" : "";
}

}  // namespace varnel
