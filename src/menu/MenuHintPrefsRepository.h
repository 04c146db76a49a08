#pragma once
// The menus that must not produce hints or recommendations, the option
// groups that prompt the cashier when nothing was chosen, and the groups'
// display names. Read-only; empty results before the database exists.
#include <string>
#include <unordered_map>
#include <vector>

#include "sales/CashierHintTypes.h"

namespace varnel {

class TMenuHintPrefsRepository {
 public:
  static void LoadMenuHintPrefs(std::vector<TMenuHintPref>& prefs);
  static void LoadOptionGroupHintPrefs(std::vector<TOptionGroupHintPref>& prefs);
  // Every group, deleted ones too; the id stands in for a missing name. The
  // store is accepted for the caller's sake and not used.
  static std::unordered_map<std::string, std::string> LoadOptionGroupNames(const std::string& storeProfileId);
};

}  // namespace varnel
