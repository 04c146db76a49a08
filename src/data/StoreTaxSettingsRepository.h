#pragma once
// The store's tax settings in its store_profiles row.
#include <string>

#include "data/TaxTypes.h"

namespace varnel {

class TStoreTaxSettingsRepository {
 public:
  // The defaults, overlaid with the store's row when there is one; a blank
  // id reads nothing. A VAT rate below 1 reads as 1000. True when the row
  // was found.
  bool Load(const std::string& storeProfileId, TStoreTaxSettings& settings);
  // Updates the store's row (no row: nothing changes); a blank id writes
  // nothing. Joins the caller's write transaction, or runs in its own.
  void Save(const std::string& storeProfileId, const TStoreTaxSettings& settings);
};

}  // namespace varnel
