#include "data/TaxTypes.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/StrUtils.h"
#include "core/AmountMath.h"

namespace varnel {

std::string TaxTreatmentToText(TTaxTreatment treatment) {
  return treatment == TTaxTreatment::ttExempt ? "exempt" : "taxable";
}

TTaxTreatment TaxTreatmentFromText(const std::string& text) {
  return SameTextAscii(TrimText(text), "exempt") ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
}

TTaxTreatment TryTaxTreatmentFromText(const std::string& text, bool& hasValue) {
  hasValue = !TrimText(text).empty();
  return hasValue ? TaxTreatmentFromText(text) : TTaxTreatment::ttTaxable;
}

std::string TaxModeToText(TStoreTaxMode mode) {
  switch (mode) {
    case TStoreTaxMode::tmTaxExcluded:
      return "tax_excluded";
    case TStoreTaxMode::tmTaxAdditive:
      return "tax_additive";
    case TStoreTaxMode::tmItemExclusive:
      return "item_exclusive";
    default:
      return "tax_included";
  }
}

TStoreTaxMode TaxModeFromText(const std::string& text) {
  std::string t = TrimText(text);
  if (SameTextAscii(t, "tax_excluded")) return TStoreTaxMode::tmTaxExcluded;
  if (SameTextAscii(t, "tax_additive")) return TStoreTaxMode::tmTaxAdditive;
  if (SameTextAscii(t, "item_exclusive")) return TStoreTaxMode::tmItemExclusive;
  return TStoreTaxMode::tmTaxIncluded;
}

std::string TaxCalcModeToText(TTaxCalcMode mode) { return mode == TTaxCalcMode::tcmAdditive ? "additive" : "included"; }

TTaxCalcMode TaxCalcModeFromText(const std::string& text) {
  return SameTextAscii(TrimText(text), "additive") ? TTaxCalcMode::tcmAdditive : TTaxCalcMode::tcmIncluded;
}

bool IsTaxIncludedMode(TStoreTaxMode mode) { return mode == TStoreTaxMode::tmTaxIncluded; }

std::string StandardVatTaxCode() { return "KR_VAT"; }

std::string StandardVatDisplayName() { return "부가세"; }

TStoreTaxSettings DefaultStoreTaxSettings() { return TStoreTaxSettings{}; }

std::string FormatRateBp(int32_t bp) {
  if (bp % 100 == 0) return std::to_string(bp / 100);
  // At most two decimals, so integer digits give "0.##" exactly.
  int64_t v = bp;
  bool negative = v < 0;
  if (negative) v = -v;
  int64_t whole = v / 100;
  int64_t frac = v % 100;
  std::string decimals =
      frac % 10 == 0 ? std::to_string(frac / 10) : (frac < 10 ? "0" + std::to_string(frac) : std::to_string(frac));
  return (negative ? "-" : "") + std::to_string(whole) + "." + decimals;
}

std::string FormatRateBpWhole(int32_t bp) { return std::to_string(bp / 100); }

std::string FormatTaxNameWithRate(const std::string& name, int32_t bp) { return name + "(" + FormatRateBp(bp) + "%)"; }

bool TryParsePercentToBp(const std::string& text, int32_t& bp) {
  bp = -1;
  std::string t = TrimText(ReplaceAll(text, ",", "."));
  if (t.empty()) return false;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (*first == '+') {
    ++first;
    if (first == last || *first == '+' || *first == '-') return false;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return false;
  if (!std::isfinite(value) || value < 0) return false;
  double scaled = std::nearbyint(value * 100.0);  // ties to even under the default rounding mode
  if (scaled > static_cast<double>(std::numeric_limits<int32_t>::max())) return false;
  bp = static_cast<int32_t>(scaled);
  return true;
}

void ClearCartTaxBreakdown(TCartTaxBreakdown& breakdown) {
  breakdown.SubtotalAmount = 0;
  breakdown.DiscountAmount = 0;
  breakdown.ServiceChargeAmount = 0;
  breakdown.TaxableAmount = 0;
  breakdown.ExemptAmount = 0;
  breakdown.SupplyAmount = 0;
  breakdown.TaxAmount = 0;
  breakdown.TotalAmount = 0;
  breakdown.Lines.clear();
  breakdown.TaxLines.clear();
}

void AddAdditiveTaxLine(TCartTaxBreakdown& breakdown, const std::string& taxCode, const std::string& taxName,
                        int32_t rateBp, int64_t baseAmount, int64_t taxAmount, int32_t sortOrder) {
  TOrderTaxLine t;
  t.TaxCode = taxCode;
  t.TaxName = taxName;
  t.CalcMode = TTaxCalcMode::tcmAdditive;
  t.RateBp = rateBp;
  t.BaseAmount = baseAmount;
  t.TaxAmount = taxAmount;
  t.SortOrder = sortOrder;
  breakdown.TaxLines.push_back(t);
  breakdown.TaxAmount = CheckedAddAmount(breakdown.TaxAmount, taxAmount);
}

TTaxTreatment ResolveTaxTreatment(const std::string& first, const std::string& second,
                                  const TStoreTaxSettings& settings) {
  bool has = false;
  TTaxTreatment t = TryTaxTreatmentFromText(first, has);
  if (has) return t;
  t = TryTaxTreatmentFromText(second, has);
  if (has) return t;
  return settings.DefaultTaxTreatment;
}

}  // namespace varnel
