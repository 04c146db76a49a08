#pragma once
// Tax definitions (global, one row per tax code) and their assignments to a
// store profile: the standard Korean VAT, the added taxes and the item tax
// groups, and the menus' pointers at item groups.
//
// A writer joins the write transaction its caller holds, or opens and commits
// its own when none is open, so a standalone call is never left uncommitted.
#include <string>
#include <vector>

#include "data/TaxTypes.h"

namespace varnel {

class TTaxDefinitionRepository {
 public:
  // Active, assigned and valid on the as-of date ("yyyy-mm-dd"; blank is today).
  void ListActiveForStore(const std::string& storeProfileId, const std::string& asOfDate,
                          std::vector<TTaxDefinition>& definitions);
  void UpsertDefinition(const std::string& taxCode, const std::string& displayName, int32_t rateBp,
                        const std::string& vatClassification, const std::string& validFrom, const std::string& validTo,
                        TTaxCalcMode calcMode, std::string& definitionId);
  void AssignToStore(const std::string& storeProfileId, const std::string& definitionId, int32_t sortOrder);
  void DeactivateStoreAssignments(const std::string& storeProfileId);
  void ReplaceStoreAssignments(const std::string& storeProfileId, const std::string& definitionId, int32_t sortOrder);
  // "KR_VAT" at the rate (below 1: 1000) becomes the store's only active tax.
  void EnsureStandardVat(const std::string& storeProfileId, int32_t rateBp);
  void SaveIntlTaxes(const std::string& storeProfileId, const std::vector<TIntlTaxDraft>& drafts);
  // Raises for a group without code, with an unknown classification, or a
  // zero-rated or exempt group with a rate other than 0.
  void SaveItemExclusiveGroups(const std::string& storeProfileId,
                               const std::vector<TItemExclusiveTaxGroupDraft>& groups);
  void ClearStaleMenuTaxDefinitions(const std::string& storeProfileId);
};

}  // namespace varnel
