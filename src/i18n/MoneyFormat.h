#pragma once
// Amounts in the store currency's minor units to display text and back:
// digit grouping, the decimals of the store's currency profile and the
// currency suffix in the calling thread's language.
//
// The separators are "," for thousands and "." for decimals, those of the
// Korean and English regional settings the program is run with.
#include <cstdint>
#include <string>
#include <string_view>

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
// The amount as a money field shows it for editing: grouped, with every
// digit of the minor unit, so that saving it unchanged keeps the amount.
std::string FormatMoneyEntry(int64_t amount);

// What every money field accepts: digits, "," between groups of three and,
// where the minor unit has digits, one "." with at most that many digits
// after it; blanks at the ends are ignored. 0 to kMaxAmountMinor minor
// units. Anything else (a sign, a letter, a currency mark, a "." in a
// currency without decimals) fails with amount 0.
bool TryParseMoneyText(std::string_view text, int minorUnit, int64_t& amount);
// The sentence that says so, with the largest amount (most, in minor units),
// in the UI language.
std::string MoneyEntryRuleText(int minorUnit, int64_t most);
std::string MoneyEntryRuleText(int minorUnit);
// The same for the store's currency.
bool TryParseMoney(const std::string& text, int64_t& amount);
// TryParseMoney within a catalog price's bound (kMaxCatalogPriceMinor, 32 bits).
bool TryParseMoneyInt(const std::string& text, int32_t& amount);
std::string MoneyEntryRuleText();
// The rule of a field that takes at most most minor units (a catalog price).
std::string MoneyEntryRuleTextUpTo(int64_t most);

}  // namespace varnel
