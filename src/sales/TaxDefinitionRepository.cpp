/*
 * Stores tax definitions and links them to stores through assignments, and lists the ones in force
 * for a store on a given day. UpsertDefinition finds or creates a definition by its tax code,
 * AssignToStore activates its link, and the saving methods combine the two after switching the
 * store's old links off. Links are deactivated and later revived, not deleted. The writers run
 * inside DbWrite and call each other there, so DbWrite has to go on accepting nested calls.
 */
#include "sales/TaxDefinitionRepository.h"

#include <stdexcept>

#include "core/AppDbUtils.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Guards the item-exclusive groups only; UpsertDefinition itself stores whatever classification it
// is given.
bool IsKnownVatClassification(const std::string& c) {
  return SameTextAscii(c, "standard") || SameTextAscii(c, "reduced") || SameTextAscii(c, "zero_rated") ||
         SameTextAscii(c, "exempt");
}

// Treats a column missing from the result and a NULL value alike, giving empty text for both.
std::string OptionalText(const TSqlQuery& q, const std::string& column) {
  if (!q.HasField(column)) return std::string();
  TSqlField f = q.FieldByName(column);
  return f.IsNull() ? std::string() : f.AsString();
}

}  // namespace

void TTaxDefinitionRepository::ListActiveForStore(const std::string& storeProfileId, const std::string& asOfDate,
                                                  std::vector<TTaxDefinition>& definitions) {
  // Cleared before the blank check, so an unknown store yields an empty list and not the caller's
  // old entries.
  definitions.clear();
  if (IsBlank(storeProfileId)) return;
  // Only the date part of the current time is kept. The query compares text, and a date followed
  // by a time sorts after the bare date, which would drop a tax on its last valid day. A date
  // supplied by the caller is used unchanged and should therefore have the same bare form.
  std::string asOf = IsBlank(asOfDate) ? TAppClock::NowIso().substr(0, 10) : asOfDate;
  auto q = dmDatabase->NewQuery();
  // Both the link and the definition must be active. The validity range includes both ends, and
  // NULL leaves that end open. The sort order of the assignment wins over the definition's own,
  // which serves only as a fallback and a tie-breaker.
  q->SetSql(
      "SELECT d.tax_definition_id, d.tax_code, d.display_name, d.rate_bp, d.calc_mode, d.jurisdiction_level, "
      "d.jurisdiction_code, d.stack_group, d.sort_order, d.is_compound, d.is_active, d.valid_from, d.valid_to, "
      "d.vat_classification "
      "FROM store_tax_assignments a JOIN tax_definitions d ON d.tax_definition_id = a.tax_definition_id "
      "WHERE a.store_profile_id = :store_profile_id AND a.is_active = 1 AND d.is_active = 1 "
      "AND (d.valid_from IS NULL OR d.valid_from <= :as_of) AND (d.valid_to IS NULL OR d.valid_to >= :as_of) "
      "ORDER BY COALESCE(a.sort_order, d.sort_order), d.sort_order, d.tax_code");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("as_of").SetAsString(asOf);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TTaxDefinition d;
    d.TaxDefinitionId = q->FieldByName("tax_definition_id").AsString();
    d.TaxCode = q->FieldByName("tax_code").AsString();
    d.DisplayName = q->FieldByName("display_name").AsString();
    d.RateBp = q->FieldByName("rate_bp").AsInteger();
    d.CalcMode = TaxCalcModeFromText(q->FieldByName("calc_mode").AsString());
    d.JurisdictionLevel = q->FieldByName("jurisdiction_level").AsString();
    d.JurisdictionCode = q->FieldByName("jurisdiction_code").AsString();
    d.StackGroup = q->FieldByName("stack_group").AsInteger();
    d.SortOrder = q->FieldByName("sort_order").AsInteger();
    d.IsCompound = q->FieldByName("is_compound").AsLargeInt() != 0;
    d.IsActive = q->FieldByName("is_active").AsLargeInt() != 0;
    d.ValidFrom = OptionalText(*q, "valid_from");
    d.ValidTo = OptionalText(*q, "valid_to");
    std::string classification = OptionalText(*q, "vat_classification");
    // A definition without a classification counts as "standard", the same default that
    // UpsertDefinition writes.
    d.VatClassification = classification.empty() ? "standard" : classification;
    definitions.push_back(std::move(d));
  }
  q->Close();
}

void TTaxDefinitionRepository::UpsertDefinition(const std::string& taxCode, const std::string& displayName,
                                                int32_t rateBp, const std::string& vatClassification,
                                                const std::string& validFrom, const std::string& validTo,
                                                TTaxCalcMode calcMode, std::string& definitionId) {
  std::string classification = TrimText(vatClassification);
  if (classification.empty()) classification = "standard";
  // The output is emptied first and set only after DbWrite has returned, so an exception leaves no
  // id behind that might not exist.
  definitionId.clear();
  std::string found;
  DbWrite([&] {
    std::string now = TAppClock::NowIso();
    {
      auto q = dmDatabase->NewQuery();
      // The tax code alone identifies a definition. No store is involved, so an update reaches
      // every store that has the definition assigned.
      q->SetSql("SELECT tax_definition_id FROM tax_definitions WHERE tax_code = :tax_code LIMIT 1");
      q->ParamByName("tax_code").SetAsString(taxCode);
      q->Open();
      if (!q->Eof()) found = q->FieldByName("tax_definition_id").AsString();
      q->Close();
    }
    auto w = dmDatabase->NewQuery();
    if (!found.empty()) {
      // Switches an inactive definition back on, and leaves its jurisdiction, stack group, sort
      // order and compound flag as they are.
      w->SetSql(
          "UPDATE tax_definitions SET display_name = :display_name, rate_bp = :rate_bp, calc_mode = :calc_mode, "
          "valid_from = :valid_from, valid_to = :valid_to, vat_classification = :vat_classification, "
          "is_active = 1, updated_at = :now WHERE tax_definition_id = :tax_definition_id");
      w->ParamByName("tax_definition_id").SetAsString(found);
    } else {
      found = TAppId::NewId();
      // A new definition starts active at country level, in stack group 1, with sort order 0 and
      // not compound.
      w->SetSql(
          "INSERT INTO tax_definitions (tax_definition_id, tax_code, display_name, rate_bp, calc_mode, "
          "jurisdiction_level, jurisdiction_code, stack_group, sort_order, is_compound, is_active, valid_from, "
          "valid_to, vat_classification, created_at, updated_at) VALUES (:tax_definition_id, :tax_code, "
          ":display_name, :rate_bp, :calc_mode, 'country', '', 1, 0, 0, 1, :valid_from, :valid_to, "
          ":vat_classification, :now, :now)");
      w->ParamByName("tax_definition_id").SetAsString(found);
      w->ParamByName("tax_code").SetAsString(taxCode);
    }
    // These parameters occur in both statements; the ones that only one statement names are bound
    // in its branch above.
    w->ParamByName("display_name").SetAsString(displayName);
    w->ParamByName("rate_bp").SetAsInteger(rateBp);
    w->ParamByName("calc_mode").SetAsString(TaxCalcModeToText(calcMode));
    // A blank date is meant to become NULL, which ListActiveForStore reads as no limit. Updating
    // with blank dates thus removes an earlier validity range.
    TAppDbUtils::SetParamTextOrNull(w->ParamByName("valid_from"), TrimText(validFrom));
    TAppDbUtils::SetParamTextOrNull(w->ParamByName("valid_to"), TrimText(validTo));
    w->ParamByName("vat_classification").SetAsString(classification);
    w->ParamByName("now").SetAsString(now);
    w->ExecSQL();
  });
  definitionId = found;
}

void TTaxDefinitionRepository::AssignToStore(const std::string& storeProfileId, const std::string& definitionId,
                                             int32_t sortOrder) {
  if (IsBlank(storeProfileId)) return;
  DbWrite([&] {
    std::string assignmentId;
    {
      auto q = dmDatabase->NewQuery();
      // The lookup ignores is_active on purpose of reuse: a link switched off earlier is found and
      // revived below, so repeated saves do not pile up rows for the same store and definition.
      q->SetSql(
          "SELECT assignment_id FROM store_tax_assignments WHERE store_profile_id = :store_profile_id "
          "AND tax_definition_id = :tax_definition_id LIMIT 1");
      q->ParamByName("store_profile_id").SetAsString(storeProfileId);
      q->ParamByName("tax_definition_id").SetAsString(definitionId);
      q->Open();
      if (!q->Eof()) assignmentId = q->FieldByName("assignment_id").AsString();
      q->Close();
    }
    auto w = dmDatabase->NewQuery();
    if (assignmentId.empty()) {
      w->SetSql(
          "INSERT INTO store_tax_assignments (assignment_id, store_profile_id, tax_definition_id, sort_order, "
          "is_active, created_at) VALUES (:assignment_id, :store_profile_id, :tax_definition_id, :sort_order, 1, "
          ":now)");
      w->ParamByName("assignment_id").SetAsString(TAppId::NewId());
      w->ParamByName("store_profile_id").SetAsString(storeProfileId);
      w->ParamByName("tax_definition_id").SetAsString(definitionId);
      w->ParamByName("now").SetAsString(TAppClock::NowIso());
    } else {
      w->SetSql(
          "UPDATE store_tax_assignments SET is_active = 1, sort_order = :sort_order "
          "WHERE assignment_id = :assignment_id");
      w->ParamByName("assignment_id").SetAsString(assignmentId);
    }
    w->ParamByName("sort_order").SetAsInteger(sortOrder);
    w->ExecSQL();
  });
}

void TTaxDefinitionRepository::DeactivateStoreAssignments(const std::string& storeProfileId) {
  if (IsBlank(storeProfileId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("UPDATE store_tax_assignments SET is_active = 0 WHERE store_profile_id = :store_profile_id");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ExecSQL();
  });
}

void TTaxDefinitionRepository::ReplaceStoreAssignments(const std::string& storeProfileId,
                                                       const std::string& definitionId, int32_t sortOrder) {
  if (IsBlank(storeProfileId)) return;
  DbWrite([&] {
    // Deactivation has to come first. In the reverse order it would also switch off the link that
    // was just assigned.
    DeactivateStoreAssignments(storeProfileId);
    AssignToStore(storeProfileId, definitionId, sortOrder);
  });
}

void TTaxDefinitionRepository::EnsureStandardVat(const std::string& storeProfileId, int32_t rateBp) {
  // A rate below 1 falls back to 1000 basis points, which is 10%; a rate of 500 is kept.
  if (rateBp < 1) rateBp = 1000;
  DbWrite([&] {
    std::string id;
    // Standard VAT is stored as included in the price, whereas the two methods below store
    // additive taxes. With a blank store id the definition is still written, but
    // ReplaceStoreAssignments then links nothing.
    UpsertDefinition(StandardVatTaxCode(), StandardVatDisplayName(), rateBp, "standard", "", "",
                     TTaxCalcMode::tcmIncluded, id);
    ReplaceStoreAssignments(storeProfileId, id, 0);
  });
}

void TTaxDefinitionRepository::SaveIntlTaxes(const std::string& storeProfileId,
                                             const std::vector<TIntlTaxDraft>& drafts) {
  // An empty list is no request to clear: the method returns before deactivating, and the present
  // assignments stay.
  if (IsBlank(storeProfileId) || drafts.empty()) return;
  DbWrite([&] {
    DeactivateStoreAssignments(storeProfileId);
    for (size_t i = 0; i < drafts.size(); ++i) {
      std::string code = TrimText(drafts[i].TaxCode);
      // Blank codes are numbered from 1, so the first draft becomes TAX_1. As the code is the
      // lookup key, the next save with a blank first code updates that same definition. Two drafts
      // sharing a code also end up on one definition, with the later draft's values and position.
      if (code.empty()) code = "TAX_" + std::to_string(i + 1);
      std::string name = TrimText(drafts[i].DisplayName);
      if (name.empty()) name = "Tax";
      std::string id;
      UpsertDefinition(code, name, drafts[i].RateBp, "standard", "", "", TTaxCalcMode::tcmAdditive, id);
      AssignToStore(storeProfileId, id, static_cast<int32_t>(i));
    }
  });
}

void TTaxDefinitionRepository::SaveItemExclusiveGroups(const std::string& storeProfileId,
                                                       const std::vector<TItemExclusiveTaxGroupDraft>& groups) {
  if (IsBlank(storeProfileId) || groups.empty()) return;
  DbWrite([&] {
    DeactivateStoreAssignments(storeProfileId);
    for (size_t i = 0; i < groups.size(); ++i) {
      const auto& g = groups[i];
      std::string code = TrimText(g.TaxCode);
      std::string pos = std::to_string(i);
      // Positions in these messages count from 0, so the first group is reported as group 0.
      if (code.empty()) throw std::runtime_error("Item-exclusive tax group " + pos + " requires a non-empty tax code.");
      // The text is checked untrimmed, so a blank classification is refused here before
      // UpsertDefinition could replace it with "standard".
      if (!IsKnownVatClassification(g.VatClassification))
        throw std::runtime_error("Item-exclusive tax group " + pos + " (\"" + code +
                                 "\") has an unknown VAT classification \"" + g.VatClassification + "\".");
      // Zero-rated and exempt groups may not carry a rate: "exempt" with 500 bp is refused, with 0
      // it passes.
      if ((SameTextAscii(g.VatClassification, "zero_rated") || SameTextAscii(g.VatClassification, "exempt")) &&
          g.RateBp != 0)
        throw std::runtime_error("Item-exclusive tax group " + pos + " (\"" + code + "\") is classified as " +
                                 g.VatClassification + " and must have a 0% rate, not " + std::to_string(g.RateBp) +
                                 " bp.");
      std::string name = TrimText(g.DisplayName);
      if (name.empty()) name = code;
      std::string id;
      UpsertDefinition(code, name, g.RateBp, g.VatClassification, g.ValidFrom, g.ValidTo, TTaxCalcMode::tcmAdditive,
                       id);
      AssignToStore(storeProfileId, id, static_cast<int32_t>(i));
    }
    // Has to follow the loop, because it keeps only menu links to actively assigned definitions.
    // Run right after the deactivation, it would find none active and clear the tax of every menu
    // in the store that has one.
    ClearStaleMenuTaxDefinitions(storeProfileId);
  });
}

void TTaxDefinitionRepository::ClearStaleMenuTaxDefinitions(const std::string& storeProfileId) {
  if (IsBlank(storeProfileId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    // Menus whose definition is already NULL or empty are left out, so their updated_at does not
    // move. Menus that point to a definition still actively assigned to this store keep it.
    q->SetSql(
        "UPDATE menus SET tax_definition_id = NULL, updated_at = :now "
        "WHERE store_profile_id = :store_profile_id AND tax_definition_id IS NOT NULL AND tax_definition_id <> '' "
        "AND tax_definition_id NOT IN (SELECT tax_definition_id FROM store_tax_assignments "
        "WHERE store_profile_id = :store_profile_id AND is_active = 1)");
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ExecSQL();
  });
}

}  // namespace varnel
