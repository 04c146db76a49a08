#pragma once
// The JSON document a held sale keeps of its cart, read strictly into a
// TSuspendedSaleSnapshot and validated; and written so that the reader
// accepts it. Every refusal is an ESuspendedSaleSnapshot whose message is
// "suspended sale snapshot: " and the broken rule. No state, no database.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "data/SuspendedSaleTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

class ESuspendedSaleSnapshot : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr size_t kSuspendedSaleSnapshotMaxBytes = 4194304;
inline constexpr int32_t kSuspendedSaleSnapshotVersion = 1;

// Parses, fills every field, then validates; nothing is returned on a refusal.
TSuspendedSaleSnapshot DecodeSuspendedSaleSnapshot(const std::string& payload);
// Raises at the first broken rule.
void ValidateSuspendedSaleSnapshot(const TSuspendedSaleSnapshot& snapshot);
// Validates, then writes the compact document (the hold label trimmed);
// refuses what the reader would refuse.
std::string EncodeSuspendedSaleSnapshot(const TSuspendedSaleSnapshot& snapshot);
// "mode=%s;vat=%d;default=%s": the store's tax mode, VAT rate in basis points
// and default tax treatment.
std::string BuildTaxSettingsFingerprint(const TStoreTaxSettings& settings);

}  // namespace varnel
