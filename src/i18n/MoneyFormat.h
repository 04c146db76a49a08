#pragma once
// Amounts in the store currency's minor units to display text and back:
// digit grouping, the decimals of the store's currency profile and the
// currency suffix in the calling thread's language.
//
// The separators are "," for thousands and "." for decimals, those of the
// Korean and English regional settings the program is run with.
#include <cstdint>
#include <string>

namespace varnel {

std::string GetStoreCurrencyCode();
int GetStoreCurrencyMinorUnit();
int GetStoreCurrencyDisplayDecimals();

// Text after an amount; an empty code means the store's currency.
std::string CurrencySuffixText(const std::string& currencyCode = std::string());
// The amount with grouping and exactly displayDecimals decimals, rounded half
// away from zero; no suffix.
std::string FormatMinorUnits(int minorUnit, int displayDecimals, int64_t amount);
std::string FormatMoney(int64_t amount);
std::string FormatMoneyInt(int32_t amount);
// Digits always by the store's profile; the code only picks the suffix.
std::string FormatMoneyWithSuffix(int64_t amount, const std::string& currencyCode = std::string());
std::string FormatMoneyWithSuffixInt(int32_t amount, const std::string& currencyCode = std::string());
std::string FormatPoints(int64_t points, bool withSuffix);
// Separators, blanks, currency codes and symbols removed.
std::string NormalizeMoneyText(const std::string& text);
// A typed amount in the store's minor units; negative amounts are refused.
bool TryParseMoney(const std::string& text, int64_t& amount);
bool TryParseMoneyInt(const std::string& text, int32_t& amount);

}  // namespace varnel
