#pragma once
// Cash in up to three foreign currencies: rates typed as decimals (at most 9
// integer and 6 fraction digits) kept as exact fractions in lowest terms, so
// converting a tendered amount into the store currency is integer arithmetic
// that never drifts. Validation and conversion failures raise
// EForeignTenderError with the operator's text in the current language.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "payments/ForeignTenderRepository.h"

namespace varnel {

class EForeignTenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A currency the popup offers: the stored row itself.
using TForeignTenderCurrency = TForeignTenderRow;

class TForeignTenderService {
 public:
  static constexpr int kMaxCurrencies = 3;
  static constexpr int64_t kMaxConvertedAmount = 1000000000000000;  // 10^15 minor units

  // "17,5" and "17.5" give 35/2; false (and 0/1) for anything else than a
  // positive decimal within the digit limits.
  static bool TryParseRate(const std::string& text, int64_t& rateNum, int64_t& rateDen);
  // Up to six decimals, cut and without trailing zeros; empty for a rate not above 0.
  static std::string FormatRate(int64_t rateNum, int64_t rateDen);
  // The foreign amount (its minor units) in store minor units, rounded down.
  static int64_t ConvertToStoreAmount(const TForeignTenderCurrency& currency, int64_t foreignAmount);

  // The stored currencies in order, without the store currency and without
  // rates that are not above 0.
  static void ListCurrencies(std::vector<TForeignTenderCurrency>& currencies);
  static bool FindCurrency(const std::string& currencyCode, TForeignTenderCurrency& currency);
  // Adds a currency or changes its rate (main POS only).
  static void SaveCurrencyRate(const std::string& currencyCode, const std::string& rateText);
  // The settings editor's rows; blank codes are skipped.
  static void ValidateCurrencyRows(const std::vector<std::string>& codes, const std::string& storeCurrencyCode,
                                   const std::vector<std::string>& rateTexts);
  // Replaces the whole list in row order (main POS only).
  static void ReplaceCurrencies(const std::vector<std::string>& codes, const std::vector<std::string>& rateTexts);
  // The store settings' save: store profile and foreign list in one write
  // (joining the caller's), then the store currency goes to the server; a
  // caller whose write goes on pushes it itself once committed.
  static void SaveStoreSettingsWithForeignTenders(const TStoreInfo& storeInfo, const std::string& currencyCode,
                                                  int displayDecimals, const std::vector<std::string>& codes,
                                                  const std::vector<std::string>& rateTexts,
                                                  TStoreCurrencyProfile& currencyProfile, bool pushToServer = true);
  // "19.50" for US dollars in a Mexican store; else empty.
  static void DefaultRateText(const std::string& storeCurrencyCode, const std::string& foreignCurrencyCode,
                              std::string& text);
};

}  // namespace varnel
