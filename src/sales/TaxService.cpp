/*
 * Picks how a cart is taxed from the store's stored tax mode and hands the arithmetic to the
 * included-VAT, stacked or item-group calculator. A calculation takes its inputs from CalcInputs
 * and, outside the included mode, from CalcDefinitions, which relies on CalcInputs having just run
 * for the same store. The resulting breakdown is copied into the totals by BreakdownToCartTotals
 * and into the lines by ApplyLineTaxes, which matches them by position. The save methods write
 * settings and definitions in one transaction, and a process-wide map under a mutex tracks which
 * stores already have their standard VAT in place.
 */
#include "sales/TaxService.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "sales/ItemExclusiveTaxCalculator.h"
#include "sales/KoreaIncludedVatCalculator.h"
#include "sales/StackedTaxCalculator.h"

namespace varnel {

namespace {

// (database file, store profile) -> VAT rate the standard VAT was last
// ensured with in this process. Keyed by the file so a reopened or another
// database is ensured afresh.
std::mutex g_ensuredMutex;
std::map<std::pair<std::string, std::string>, int32_t> g_ensured;

std::pair<std::string, std::string> EnsuredKey(const std::string& storeProfileId) {
  return {dmDatabase->Connection().DatabaseName, storeProfileId};
}

void RememberEnsured(const std::string& storeProfileId, int32_t rateBp) {
  std::lock_guard<std::mutex> lock(g_ensuredMutex);
  g_ensured[EnsuredKey(storeProfileId)] = rateBp;
}

// A changed rate counts as not ensured: with 1000 remembered and 500 asked for, this returns false
// and the definition is written again at 500.
bool IsEnsured(const std::string& storeProfileId, int32_t rateBp) {
  std::lock_guard<std::mutex> lock(g_ensuredMutex);
  auto it = g_ensured.find(EnsuredKey(storeProfileId));
  return it != g_ensured.end() && it->second == rateBp;
}

}  // namespace

// A blank id forgets every store. A given id drops that store's entries for all database files,
// not just the open one, since the match looks at the second half of the key alone.
void TTaxService::ForgetEnsuredStandardVat(const std::string& storeProfileId) {
  std::lock_guard<std::mutex> lock(g_ensuredMutex);
  if (storeProfileId.empty()) {
    g_ensured.clear();
    return;
  }
  for (auto it = g_ensured.begin(); it != g_ensured.end();)
    it = it->first.second == storeProfileId ? g_ensured.erase(it) : std::next(it);
}

void TTaxService::EnsureStandardVatOnce(const std::string& storeProfileId, int32_t rateBp) {
  if (IsEnsured(storeProfileId, rateBp)) return;
  bool own = DbWrite([&] { definitionRepository_.EnsureStandardVat(storeProfileId, rateBp); });
  // Inside a caller's transaction the write may still be rolled back, so
  // only a committed one counts.
  if (own) RememberEnsured(storeProfileId, rateBp);
}

void TTaxService::GetStoreTaxSettings(const std::string& storeProfileId, TStoreTaxSettings& settings) {
  // The result of Load decides only whether the VAT is ensured; the caller gets whatever Load left
  // in settings either way.
  bool found = settingsRepository_.Load(storeProfileId, settings);
  // An unknown store has nothing to assign a tax to.
  if (found && !TrimText(storeProfileId).empty() && IsTaxIncludedMode(settings.TaxMode))
    EnsureStandardVatOnce(storeProfileId, settings.VatRateBp);
}

void TTaxService::ReadStoreTaxSettings(const std::string& storeProfileId, TStoreTaxSettings& settings) {
  settingsRepository_.Load(storeProfileId, settings);
}

void TTaxService::EnsureStoreTaxDefaults(const std::string& storeProfileId) {
  TStoreTaxSettings settings;
  GetStoreTaxSettings(storeProfileId, settings);
}

void TTaxService::ListActiveTaxDefinitions(const std::string& storeProfileId,
                                           std::vector<TTaxDefinition>& definitions) {
  definitionRepository_.ListActiveForStore(storeProfileId, std::string(), definitions);
}

void TTaxService::SaveKoreanVatSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings) {
  // The mode is forced on a copy, so the settings are stored as tax-included whatever mode the
  // caller passed.
  TStoreTaxSettings s = settings;
  s.TaxMode = TStoreTaxMode::tmTaxIncluded;
  // Forgotten before the write, so a save that fails or is rolled back by an outer transaction
  // leaves no entry behind, and the next GetStoreTaxSettings in the included mode ensures the VAT
  // again.
  ForgetEnsuredStandardVat(storeProfileId);
  bool own = DbWrite([&] {
    settingsRepository_.Save(storeProfileId, s);
    definitionRepository_.EnsureStandardVat(storeProfileId, s.VatRateBp);
  });
  // The remembered rate repeats the fallback EnsureStandardVat applies: a saved rate of 0 is
  // remembered as 1000, the rate the definition really got. Keep both fallbacks equal.
  if (own && !TrimText(storeProfileId).empty()) RememberEnsured(storeProfileId, s.VatRateBp < 1 ? 1000 : s.VatRateBp);
}

void TTaxService::SaveIntlTaxSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings,
                                      const std::vector<TIntlTaxDraft>& taxes) {
  ForgetEnsuredStandardVat(storeProfileId);
  // The mode is stored as the caller passed it, unlike in the other two saves. No VAT rate is
  // remembered here, so a later return to the included mode ensures the standard VAT afresh.
  DbWrite([&] {
    settingsRepository_.Save(storeProfileId, settings);
    definitionRepository_.SaveIntlTaxes(storeProfileId, taxes);
  });
}

void TTaxService::SaveItemExclusiveTaxSettings(const std::string& storeProfileId, const TStoreTaxSettings& settings,
                                               const std::vector<TItemExclusiveTaxGroupDraft>& groups) {
  TStoreTaxSettings s = settings;
  s.TaxMode = TStoreTaxMode::tmItemExclusive;
  ForgetEnsuredStandardVat(storeProfileId);
  DbWrite([&] {
    settingsRepository_.Save(storeProfileId, s);
    definitionRepository_.SaveItemExclusiveGroups(storeProfileId, groups);
  });
}

// Returns the kept inputs while both the store and the read stamp match. The reference points into
// inputs_, so it is good only until a later call rebuilds them for another store or a changed
// database.
const TTaxService::TCalcInputs& TTaxService::CalcInputs(const std::string& storeProfileId) {
  if (inputs_.StoreProfileId == storeProfileId && dmDatabase->ReadStamp().Same(inputs_.Stamp)) return inputs_;
  // Cleared before reading: if a read below throws, no inputs of the previous store or stamp
  // remain to be taken for current ones.
  inputs_ = TCalcInputs();
  TCalcInputs read;
  read.StoreProfileId = storeProfileId;
  ReadStoreTaxSettings(storeProfileId, read.Settings);
  read.ServiceChargeRateBp = TStoreContextService::GetServiceChargeRateBp();
  read.Stamp = dmDatabase->ReadStamp();
  inputs_ = std::move(read);
  return inputs_;
}

// Does not check the store itself. CalcInputs must have run for the same storeProfileId just
// before, because it is what drops the definitions of another store or an older stamp.
const std::vector<TTaxDefinition>& TTaxService::CalcDefinitions(const std::string& storeProfileId) {
  // The definitions valid today, as ListActiveTaxDefinitions takes them.
  const std::string asOf = TAppClock::NowIso().substr(0, 10);
  if (!inputs_.HasDefinitions || inputs_.DefinitionsAsOf != asOf) {
    // Lowered first, so a list that fails halfway is read again next time. The date is compared as
    // well, since passing midnight can change which definitions are valid without any database
    // write.
    inputs_.HasDefinitions = false;
    definitionRepository_.ListActiveForStore(storeProfileId, asOf, inputs_.Definitions);
    inputs_.DefinitionsAsOf = asOf;
    inputs_.HasDefinitions = true;
  }
  return inputs_.Definitions;
}

void TTaxService::CalculateCartTax(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                                   TCartTaxBreakdown& breakdown, const std::string& storeProfileId) {
  // Runs before any mode is chosen, so each calculator receives amounts already checked against
  // the range.
  CheckCartAmountsInRange(lines);
  const TCalcInputs& inputs = CalcInputs(storeProfileId);
  const TStoreTaxSettings& settings = inputs.Settings;
  const int32_t serviceRate = inputs.ServiceChargeRateBp;

  if (IsTaxIncludedMode(settings.TaxMode)) {
    CalculateIncludedVat(lines, orderDiscount, settings, breakdown, serviceRate);
    return;
  }
  const std::vector<TTaxDefinition>& definitions = CalcDefinitions(storeProfileId);
  if (settings.TaxMode == TStoreTaxMode::tmItemExclusive) {
    // An item-exclusive store without groups is an error, whereas the stacked mode below falls
    // back to included VAT when it has no definitions.
    if (definitions.empty())
      throw std::runtime_error(
          "Item-exclusive tax mode requires at least one active tax group to be configured for this store.");
    CalculateItemExclusiveTax(lines, orderDiscount, definitions, breakdown, serviceRate);
    return;
  }
  if (definitions.empty())
    CalculateIncludedVat(lines, orderDiscount, settings, breakdown, serviceRate);
  else
    CalculateStackedTax(lines, orderDiscount, definitions, breakdown, serviceRate);
}

void TTaxService::BreakdownToCartTotals(const TCartTaxBreakdown& breakdown, TCartTotals& totals) {
  totals.Subtotal = breakdown.SubtotalAmount;
  totals.Discount = breakdown.DiscountAmount;
  totals.ServiceAmount = breakdown.ServiceChargeAmount;
  totals.Net = breakdown.SupplyAmount;
  totals.Tax = breakdown.TaxAmount;
  totals.DeliveryFee = 0;
  totals.RoundingAdjustment = 0;
  totals.Total = breakdown.TotalAmount;
  totals.TaxLines = breakdown.TaxLines;
}

// breakdown must come from these same lines in the same order, because line i takes entry i. Lines
// past the end of the breakdown get zero net and tax and keep their other tax fields.
void TTaxService::ApplyLineTaxes(TCartLineList& lines, const TCartTaxBreakdown& breakdown) {
  for (size_t i = 0; i < lines.size(); ++i) {
    TCartLine& line = *lines[i];
    if (i >= breakdown.Lines.size()) {
      line.NetAmount = 0;
      line.TaxAmount = 0;
      continue;
    }
    const TCartLineTax& e = breakdown.Lines[i];
    line.NetAmount = e.SupplyAmount;
    line.TaxAmount = e.TaxAmount;
    line.TaxDefinitionCode = e.TaxCode;
    // With a blank tax code the line keeps the rate and flag it had; the amounts and shares are
    // still overwritten.
    if (!IsBlank(e.TaxCode)) {
      line.TaxRateBp = e.RateBp;
      line.HasTaxRateBp = true;
    }
    line.OrderDiscountAllocated = e.OrderDiscountShare;
    line.ServiceChargeAllocated = e.ServiceChargeShare;
    line.TaxableBase = e.TaxableBase;
  }
}

namespace {

std::string VatLabel(int32_t rateBp) { return UiTextFormat("부가세(%s%%)", "VAT (%s%%)", {FormatRateBpWhole(rateBp)}); }

std::string TaxWord() { return UiText("세금", "Tax"); }

}  // namespace

// One tax line names itself, as "VAT (10%)" for 1000 or by its own name when additive. Without tax
// lines the stored mode decides, which costs a settings read, and several lines share the general
// word for tax.
void TTaxService::GetTaxLabel(const std::string& storeProfileId, const TCartTotals& totals, std::string& label) {
  if (totals.TaxLines.size() == 1) {
    const TOrderTaxLine& t = totals.TaxLines.front();
    label = t.CalcMode == TTaxCalcMode::tcmAdditive ? t.TaxName : VatLabel(t.RateBp);
    return;
  }
  if (totals.TaxLines.empty()) {
    TStoreTaxSettings settings;
    ReadStoreTaxSettings(storeProfileId, settings);
    label = IsTaxIncludedMode(settings.TaxMode) ? VatLabel(settings.VatRateBp) : TaxWord();
    return;
  }
  label = TaxWord();
}

}  // namespace varnel
