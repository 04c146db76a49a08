/*
 * Builds the list of notes and coins for a currency and adds up a drawer count over it. The
 * built-in table holds face values in hundredths of the major unit, and building a list rescales
 * them to the currency's minor unit. The count texts are then matched to that list by position, so
 * a caller must keep both in the same order. Unreadable texts add nothing, and the sum stops at a
 * ceiling instead of overflowing.
 */
#include "reports/ShiftCashCount.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"

namespace varnel {

namespace {

struct TFace {
  const char* Label;
  int64_t Hundredths;  // the face value in hundredths of the major unit
};

// Code must be upper case, since the lookup compares it with an upper-cased currency code.
struct TCurrencyFaces {
  const char* Code;
  std::vector<TFace> Faces;
};

// Built once on first use and never changed, so pointers into it stay valid.
const std::vector<TCurrencyFaces>& Table() {
  static const std::vector<TCurrencyFaces> table = {
      {"KRW",
       {{"50,000원", 5000000}, {"10,000원", 1000000}, {"5,000원", 500000}, {"1,000원", 100000}, {"500원", 50000},
        {"100원", 10000}, {"50원", 5000}, {"10원", 1000}}},
      {"USD",
       {{"$100", 10000}, {"$50", 5000}, {"$20", 2000}, {"$10", 1000}, {"$5", 500}, {"$2", 200}, {"$1", 100},
        {"$0.25", 25}, {"$0.10", 10}, {"$0.05", 5}, {"$0.01", 1}}},
      {"MXN",
       {{"$1,000", 100000}, {"$500", 50000}, {"$200", 20000}, {"$100", 10000}, {"$50", 5000}, {"$20", 2000},
        {"$10", 1000}, {"$5", 500}, {"$2", 200}, {"$1", 100}, {"$0.50", 50}}},
      {"AUD",
       {{"$100", 10000}, {"$50", 5000}, {"$20", 2000}, {"$10", 1000}, {"$5", 500}, {"$2", 200}, {"$1", 100},
        {"$0.50", 50}, {"$0.20", 20}, {"$0.10", 10}, {"$0.05", 5}}},
      {"CAD",
       {{"$100", 10000}, {"$50", 5000}, {"$20", 2000}, {"$10", 1000}, {"$5", 500}, {"$2", 200}, {"$1", 100},
        {"$0.25", 25}, {"$0.10", 10}, {"$0.05", 5}}},
      {"EUR",
       {{"€500", 50000}, {"€200", 20000}, {"€100", 10000}, {"€50", 5000}, {"€20", 2000}, {"€10", 1000},
        {"€5", 500}, {"€2", 200}, {"€1", 100}, {"€0.50", 50}, {"€0.20", 20}}},
      {"GBP",
       {{"£50", 5000}, {"£20", 2000}, {"£10", 1000}, {"£5", 500}, {"£2", 200}, {"£1", 100}, {"50p", 50},
        {"20p", 20}, {"10p", 10}, {"5p", 5}}},
      {"JPY",
       {{"¥10,000", 1000000}, {"¥5,000", 500000}, {"¥2,000", 200000}, {"¥1,000", 100000}, {"¥500", 50000},
        {"¥100", 10000}, {"¥50", 5000}, {"¥10", 1000}, {"¥5", 500}, {"¥1", 100}}},
      {"VND",
       {{"500,000₫", 50000000}, {"200,000₫", 20000000}, {"100,000₫", 10000000}, {"50,000₫", 5000000},
        {"20,000₫", 2000000}, {"10,000₫", 1000000}, {"5,000₫", 500000}, {"2,000₫", 200000}, {"1,000₫", 100000},
        {"500₫", 50000}}},
      {"MMK",
       {{"10,000K", 1000000}, {"5,000K", 500000}, {"1,000K", 100000}, {"500K", 50000}, {"200K", 20000},
        {"100K", 10000}, {"50K", 5000}}},
      {"BRL",
       {{"R$200", 20000}, {"R$100", 10000}, {"R$50", 5000}, {"R$20", 2000}, {"R$10", 1000}, {"R$5", 500},
        {"R$2", 200}, {"R$1", 100}, {"R$0,50", 50}, {"R$0,25", 25}, {"R$0,10", 10}, {"R$0,05", 5}}},
  };
  return table;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

int64_t ReadCount(const std::string& text) {
  std::string s = TrimText(text);
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  int64_t value = 0;
  // The whole text must be a number: "12a" stops early and an oversized number sets ec, and both
  // give 0. A minus sign is accepted, so "-3" returns -3 and the caller has to drop it.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

}  // namespace

std::vector<TCashDenomination> BuildCashDenominations(const std::string& currencyCode, int minorUnit) {
  const std::string code = UpperAscii(TrimText(currencyCode));
  // Entry 1 is USD, the fallback when no code matches; moving the rows of the table would change
  // the fallback.
  const TCurrencyFaces* faces = &Table()[1];
  for (const auto& c : Table())
    if (code == c.Code) faces = &c;
  int64_t scale = 1;
  for (int i = 0; i < std::clamp(minorUnit, 0, 4); ++i) scale *= 10;
  std::vector<TCashDenomination> list;
  for (const auto& f : faces->Faces) {
    // KRW with minor unit 0 turns 5000000 into 50000; USD with minor unit 2 keeps 25 as 25. A face
    // smaller than one minor unit becomes 0 and is left out: $0.25 with minor unit 0 is 25 * 1 /
    // 100 = 0.
    const int64_t amount = f.Hundredths * scale / 100;
    if (amount > 0) list.push_back({f.Label, amount});
  }
  return list;
}

std::vector<TCashDenomination> StoreCashDenominations() {
  return BuildCashDenominations(TStoreContextService::GetCurrencyCode(), TStoreContextService::GetCurrencyMinorUnit());
}

int64_t CountCashTotal(const std::vector<TCashDenomination>& denominations, const std::vector<std::string>& counts,
                       const std::string& otherText) {
  int64_t total = 0;
  // Stops at the shorter of the two lists, so surplus counts or faces are ignored.
  for (size_t i = 0; i < denominations.size() && i < counts.size(); ++i) {
    const int64_t count = ReadCount(counts[i]);
    const int64_t amount = denominations[i].Amount;
    if (count <= 0 || amount <= 0) continue;
    // Dividing the room that is left avoids the overflow that multiplying first could cause. The
    // skip above guarantees that amount is not zero here.
    if (count > (kMax - total) / amount) return kMax;
    total += count * amount;
  }
  int64_t other = 0;
  // An "Other" text that does not parse, or is not above zero, leaves the total as it is.
  if (TryParseMoney(TrimText(otherText), other) && other > 0) total = other > kMax - total ? kMax : total + other;
  return total;
}

}  // namespace varnel
