#pragma once
// Foreign currencies a store accepts in cash, with their exchange rates held
// as exact fractions (store-currency major units per foreign major unit).
// Every operation first creates foreign_tender_currencies when it is missing;
// writers join the caller's write transaction or run their own.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TForeignTenderRow {
  std::string CurrencyCode;
  int32_t MinorUnit = 0;
  int64_t RateNum = 0;
  int64_t RateDen = 0;
};

class TForeignTenderRepository {
 public:
  static void EnsureTable();
  // Ordered by sort_order, then currency_code.
  static void LoadAll(std::vector<TForeignTenderRow>& rows);
  // A new currency goes last (sort_order the largest + 10); a known one keeps
  // its place and creation time and takes the new minor unit and rate.
  static void Upsert(const std::string& currencyCode, int32_t minorUnit, int64_t rateNum, int64_t rateDen);
  // Removes every rate (also when the store currency changes).
  static void DeleteAll();
};

}  // namespace varnel
