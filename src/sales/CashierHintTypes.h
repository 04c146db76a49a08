#pragma once
// What the cashier-hint resolver takes and gives: the hint line, the
// preferences of menus and option groups, co-purchase statistics and the
// input the sales screen gathers after every change of the cart.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/AppClock.h"
#include "data/MenuCatalogRepository.h"
#include "data/SalesTypes.h"

namespace varnel {

enum : uint8_t { kCashierHintNone = 0, kCashierHintOptionMissing = 1, kCashierHintCopurchase = 2 };

struct TCashierHint {
  uint8_t Kind = kCashierHintNone;
  std::string Text;
  // Option missing: the menu of the line that lacks it; co-purchase: the suggested menu.
  std::string MenuId;
};

struct TMenuOptionGroupLinkLite {
  std::string MenuId;
  std::string OptionGroupId;
  bool IsRequired = false;
};

// One row of menu_hint_prefs.
struct TMenuHintPref {
  std::string MenuId;
  bool HintDisabled = false;
  bool RecommendDisabled = false;
  bool IsLowMargin = false;
};

// One row of option_group_hint_prefs.
struct TOptionGroupHintPref {
  std::string OptionGroupId;
  bool HintWhenEmpty = false;
};

// One stored pair of an anchor menu.
struct TCopurchaseStat {
  std::string MenuIdB;    // the menu bought together with the anchor
  std::string MenuNameB;
  int32_t PairCount = 0;
  int32_t ACount = 0;
  int32_t ConfidenceBp = 0;
  int32_t LiftBp = 0;
};

using TCopurchaseStatsByMenu = std::unordered_map<std::string, std::vector<TCopurchaseStat>>;

// The dictionaries and lists belong to the caller; a null one counts as
// empty, except OptionGroupNames, whose absence makes the group id the name.
struct TCashierHintResolveInput {
  bool Enabled = true;
  bool OptionMissingEnabled = true;
  bool CopurchaseEnabled = true;
  bool ExcludeLowMargin = false;
  std::string AnchorLineId;  // the line added or changed last
  TDateTime Now = 0;         // not read by the resolver
  int32_t HourBucket = 0;    // not read by the resolver
  std::vector<TMenuOptionGroupLinkLite> OptionGroupLinks;
  const std::unordered_map<std::string, std::string>* OptionGroupNames = nullptr;
  const std::unordered_map<std::string, bool>* OptionGroupHintWhenEmpty = nullptr;
  const std::unordered_map<std::string, TMenuHintPref>* MenuHintPrefs = nullptr;
  // Anchor menu id -> statistics, by LiftBp descending; the hour's bucket and the whole day.
  const TCopurchaseStatsByMenu* CopurchaseByHour = nullptr;
  const TCopurchaseStatsByMenu* CopurchaseAllDay = nullptr;
  const TCartLineList* CartLines = nullptr;  // in cart order
  const std::unordered_map<std::string, TMenuCatalogItem>* CatalogItems = nullptr;
  const std::unordered_map<std::string, bool>* CartMenuIds = nullptr;
};

}  // namespace varnel
