#pragma once
// The one entry point for tax: the store's tax settings, the cart's tax
// breakdown in the store's tax mode, copying the results into the totals and
// the lines, the label shown beside the tax amount, and saving the settings.
//
// Computing tax only reads. The standard VAT definition and its assignment
// are written at most once per process and store (and rate), by
// EnsureStoreTaxDefaults at start-up or the first GetStoreTaxSettings, and
// again whenever tax settings are saved.
#include <string>
#include <vector>

#include "core/Database.h"
#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/StoreTaxSettingsRepository.h"
#include "sales/TaxDefinitionRepository.h"
#include "data/TaxTypes.h"

namespace varnel {

class TTaxService {
 public:
  TTaxService() = default;
  virtual ~TTaxService() = default;

  // The settings, with the standard VAT kept in place while the store runs
  // the default mode (written once per process, see above).
  void GetStoreTaxSettings(const std::string& storeProfileId, TStoreTaxSettings& settings);
  // The settings as stored; never writes. For readers such as the held-sale
  // ledger reader and everything on the sale path.
  void ReadStoreTaxSettings(const std::string& storeProfileId, TStoreTaxSettings& settings);
  // Start-up: makes sure the standard VAT of a default-mode store exists.
  void EnsureStoreTaxDefaults(const std::string& storeProfileId);
  void ListActiveTaxDefinitions(const std::string& storeProfileId, std::vector<TTaxDefinition>& definitions);

  // Each save runs in one write transaction (joining the caller's).
  void SaveKoreanVatSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings);
  void SaveIntlTaxSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings,
                           const std::vector<TIntlTaxDraft>& taxes);
  void SaveItemExclusiveTaxSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings,
                                    const std::vector<TItemExclusiveTaxGroupDraft>& groups);

  // Raises EAmountOutOfRange for a cart beyond the 64-bit range and the
  // item-exclusive errors; an item-exclusive cart line may get its group.
  void CalculateCartTax(TCartLineList& lines, const TOrderDiscountState& orderDiscount, TCartTaxBreakdown& breakdown,
                        const std::string& storeProfileId);
  void BreakdownToCartTotals(const TCartTaxBreakdown& breakdown, TCartTotals& totals);
  void ApplyLineTaxes(TCartLineList& lines, const TCartTaxBreakdown& breakdown);
  // "부가세(10%)", an additive line's name, or "세금".
  void GetTaxLabel(const std::string& storeProfileId, const TCartTotals& totals, std::string& label);

  // Forgets that the store's standard VAT was ensured in this process (for
  // writers of store tax settings outside this service, and for tests).
  static void ForgetEnsuredStandardVat(const std::string& storeProfileId = std::string());

 private:
  void EnsureStandardVatOnce(const std::string& storeProfileId, int32_t rateBp);

  // What computing tax reads from the database: the store's settings, the
  // service charge rate and (only outside the included-VAT mode) the active
  // definitions of the day. Kept while the database provably holds the same
  // (a read stamp), so totals computed again and again read it once.
  struct TCalcInputs {
    TDbReadStamp Stamp;
    std::string StoreProfileId;
    TStoreTaxSettings Settings;
    int32_t ServiceChargeRateBp = 0;
    bool HasDefinitions = false;
    std::string DefinitionsAsOf;
    std::vector<TTaxDefinition> Definitions;
  };
  const TCalcInputs& CalcInputs(const std::string& storeProfileId);
  const std::vector<TTaxDefinition>& CalcDefinitions(const std::string& storeProfileId);
  TCalcInputs inputs_;

  TStoreTaxSettingsRepository settingsRepository_;
  TTaxDefinitionRepository definitionRepository_;
};

}  // namespace varnel
