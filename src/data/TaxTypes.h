#pragma once
// The shared vocabulary of tax: treatments, store tax modes, calculation
// modes, the store's tax settings and the records that carry tax results from
// the calculators to the cart, the order store and the receipts. Plain data
// and pure functions; money is int64 in minor units, rates whole basis points.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

enum class TTaxTreatment : uint8_t { ttTaxable = 0, ttExempt = 1 };

enum class TStoreTaxMode : uint8_t {
  tmTaxIncluded = 0,    // "tax_included": prices contain VAT (the default)
  tmTaxExcluded = 1,    // "tax_excluded": added taxes on top
  tmTaxAdditive = 2,    // "tax_additive": computed as tax_excluded
  tmItemExclusive = 3,  // "item_exclusive": one tax group per menu
};

enum class TTaxCalcMode : uint8_t { tcmIncluded = 0, tcmAdditive = 1 };

struct TStoreTaxSettings {
  TStoreTaxMode TaxMode = TStoreTaxMode::tmTaxIncluded;
  TTaxTreatment DefaultTaxTreatment = TTaxTreatment::ttTaxable;
  int32_t VatRateBp = 1000;
  bool ReceiptShowSupply = true;
  bool ReceiptShowTaxDetail = true;
};

struct TOrderTaxLine {
  std::string TaxCode;
  std::string TaxName;
  TTaxCalcMode CalcMode = TTaxCalcMode::tcmIncluded;
  int32_t RateBp = 0;
  int64_t BaseAmount = 0;
  int64_t TaxAmount = 0;
  int32_t SortOrder = 0;
  bool operator==(const TOrderTaxLine&) const = default;
};

struct TTaxDefinition {
  std::string TaxDefinitionId;
  std::string TaxCode;
  std::string DisplayName;
  int32_t RateBp = 0;
  TTaxCalcMode CalcMode = TTaxCalcMode::tcmIncluded;
  std::string JurisdictionLevel;
  std::string JurisdictionCode;
  int32_t StackGroup = 1;
  int32_t SortOrder = 0;
  bool IsCompound = false;
  bool IsActive = true;
  std::string ValidFrom;
  std::string ValidTo;
  std::string VatClassification = "standard";
};

// One added tax as the store settings screen edits it.
struct TIntlTaxDraft {
  std::string TaxCode;
  std::string DisplayName;
  int32_t RateBp = 0;
};

// One item tax group as the store settings screen edits it.
struct TItemExclusiveTaxGroupDraft {
  std::string TaxCode;
  std::string DisplayName;
  int32_t RateBp = 0;
  std::string VatClassification;
  std::string ValidFrom;
  std::string ValidTo;
};

// The tax result of one cart line.
struct TCartLineTax {
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  int64_t DiscountedAmount = 0;
  int64_t SupplyAmount = 0;
  int64_t TaxAmount = 0;
  std::string TaxCode;
  int32_t RateBp = 0;
  int64_t OrderDiscountShare = 0;
  int64_t ServiceChargeShare = 0;
  int64_t TaxableBase = 0;
};

// The result of one tax calculation.
struct TCartTaxBreakdown {
  int64_t SubtotalAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t ServiceChargeAmount = 0;
  int64_t TaxableAmount = 0;
  int64_t ExemptAmount = 0;
  int64_t SupplyAmount = 0;
  int64_t TaxAmount = 0;
  int64_t TotalAmount = 0;
  std::vector<TCartLineTax> Lines;
  std::vector<TOrderTaxLine> TaxLines;
};

std::string TaxTreatmentToText(TTaxTreatment treatment);
TTaxTreatment TaxTreatmentFromText(const std::string& text);
// hasValue is true when the trimmed text is not empty.
TTaxTreatment TryTaxTreatmentFromText(const std::string& text, bool& hasValue);
std::string TaxModeToText(TStoreTaxMode mode);
TStoreTaxMode TaxModeFromText(const std::string& text);
std::string TaxCalcModeToText(TTaxCalcMode mode);
TTaxCalcMode TaxCalcModeFromText(const std::string& text);
bool IsTaxIncludedMode(TStoreTaxMode mode);
std::string StandardVatTaxCode();      // "KR_VAT"
std::string StandardVatDisplayName();  // "부가세"
TStoreTaxSettings DefaultStoreTaxSettings();
// 1000 -> "10", 1250 -> "12.5", 1005 -> "10.05".
std::string FormatRateBp(int32_t bp);
// bp div 100: 1250 -> "12".
std::string FormatRateBpWhole(int32_t bp);
// "VAT(12.5%)".
std::string FormatTaxNameWithRate(const std::string& name, int32_t bp);
// "12,5" -> 1250; bp is -1 and the result false for blank, unreadable or
// negative texts and for rates beyond the 32-bit range.
bool TryParsePercentToBp(const std::string& text, int32_t& bp);
void ClearCartTaxBreakdown(TCartTaxBreakdown& breakdown);
// Appends one tax added on top of its base and adds it to the breakdown's tax.
void AddAdditiveTaxLine(TCartTaxBreakdown& breakdown, const std::string& taxCode, const std::string& taxName,
                        int32_t rateBp, int64_t baseAmount, int64_t taxAmount, int32_t sortOrder);

// The first non-blank treatment text, else the store default.
TTaxTreatment ResolveTaxTreatment(const std::string& first, const std::string& second,
                                  const TStoreTaxSettings& settings);

}  // namespace varnel
