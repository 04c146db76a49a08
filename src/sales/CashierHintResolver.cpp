/*
 * Picks at most one hint for the cashier from the cart, the option links and the co-purchase
 * statistics in the input. ResolveCashierHint clears the hint and then looks for a missing option;
 * only when none is found does it look for a menu to recommend. The recommendation starts from one
 * anchor line and takes its best qualifying statistic, hourly ones before all-day ones. Menus with
 * hints disabled are passed over as the subject of either hint.
 */
#include "sales/CashierHintResolver.h"

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

bool SettingFlag(const char* key, bool fallback) {
  const std::string v = LowerAscii(TrimText(TServerSessionService::GetAppSetting(key)));
  if (v.empty()) return fallback;
  return v == "true" || v == "1" || v == "yes";
}

// A null map reads the same as a missing key, so the optional tables need no test by the callers.
// The result points into the map and must not outlive it.
template <typename Map>
const typename Map::mapped_type* Lookup(const Map* map, const std::string& key) {
  if (!map) return nullptr;
  auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

bool HintDisabled(const TCashierHintResolveInput& in, const std::string& menuId) {
  const TMenuHintPref* pref = Lookup(in.MenuHintPrefs, menuId);
  return pref && pref->HintDisabled;
}

bool LineHasGroup(const TCartLine& line, const std::string& groupId) {
  for (const TCartLineOption& o : line.Options)
    if (SameTextAscii(o.OptionGroupId, groupId)) return true;
  return false;
}

// Within a line the links are tried in their given order and the first gap found ends the search.
bool ResolveOptionMissing(const TCashierHintResolveInput& in, TCashierHint& hint) {
  const TCartLineList& lines = *in.CartLines;
  // The newest line first: that is the one the cashier is working on.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const TCartLine& line = **it;
    if (HintDisabled(in, line.MenuId)) continue;
    for (const TMenuOptionGroupLinkLite& link : in.OptionGroupLinks) {
      if (!SameTextAscii(link.MenuId, line.MenuId) || LineHasGroup(line, link.OptionGroupId)) continue;
      // An optional group is reported only if its entry here is true; a missing entry counts as
      // false.
      const bool* whenEmpty = Lookup(in.OptionGroupHintWhenEmpty, link.OptionGroupId);
      if (!link.IsRequired && !(whenEmpty && *whenEmpty)) continue;
      std::string groupName = link.OptionGroupId;
      // Without a name table the group id is shown; with a table that lacks this group the name is
      // left empty.
      if (in.OptionGroupNames) {
        const std::string* name = Lookup(in.OptionGroupNames, link.OptionGroupId);
        groupName = name ? *name : std::string();
      }
      hint.Kind = kCashierHintOptionMissing;
      hint.MenuId = line.MenuId;
      hint.Text = UiTextFormat("%s %s 옵션 미선택", "%s %s option not selected", {line.MenuName, groupName});
      return true;
    }
  }
  return false;
}

// Reaching a threshold exactly is enough: 30, 5, 1500 and 12000 pass together, while 29 in the
// first fails. A menu with no preference or catalog entry is not excluded for that.
bool Qualifies(const TCashierHintResolveInput& in, const TCopurchaseStat& s) {
  if (s.ACount < kHintMinACount || s.PairCount < kHintMinPairCount || s.ConfidenceBp < kHintMinConfidenceBp ||
      s.LiftBp < kHintMinLiftBp)
    return false;
  if (Lookup(in.CartMenuIds, s.MenuIdB)) return false;
  if (const TMenuHintPref* pref = Lookup(in.MenuHintPrefs, s.MenuIdB))
    if (pref->RecommendDisabled || (pref->IsLowMargin && in.ExcludeLowMargin)) return false;
  if (const TMenuCatalogItem* item = Lookup(in.CatalogItems, s.MenuIdB))
    if (item->IsHidden || item->IsSoldOut) return false;
  return true;
}

// The qualifying statistic with the highest lift; the earlier one on a tie.
const TCopurchaseStat* BestOf(const TCashierHintResolveInput& in, const TCopurchaseStatsByMenu* stats,
                              const std::string& anchorMenuId) {
  const std::vector<TCopurchaseStat>* list = Lookup(stats, anchorMenuId);
  if (!list) return nullptr;
  const TCopurchaseStat* best = nullptr;
  for (const TCopurchaseStat& s : *list)
    if (Qualifies(in, s) && (!best || s.LiftBp > best->LiftBp)) best = &s;
  return best;
}

void ResolveCopurchase(const TCashierHintResolveInput& in, TCashierHint& hint) {
  const TCartLineList& lines = *in.CartLines;
  const TCartLine* anchor = nullptr;
  const std::string anchorId = TrimText(in.AnchorLineId);
  if (!anchorId.empty())
    for (const auto& line : lines)
      if (SameTextAscii(line->LineId, anchorId)) {
        anchor = line.get();
        break;
      }
  // The last line stands in when the anchor id is blank or no longer in the cart. The caller has
  // already ruled out an empty cart, on which back() would be undefined.
  if (!anchor) anchor = lines.back().get();
  // A disabled anchor ends the search; no other line is tried in its place.
  if (IsBlank(anchor->MenuId) || HintDisabled(in, anchor->MenuId)) return;

  // All-day figures count only when no hourly one qualifies, even if their lift is higher.
  const TCopurchaseStat* best = BestOf(in, in.CopurchaseByHour, anchor->MenuId);
  if (!best) best = BestOf(in, in.CopurchaseAllDay, anchor->MenuId);
  if (!best) return;
  std::string name = TrimText(best->MenuNameB);
  if (name.empty())
    if (const TMenuCatalogItem* item = Lookup(in.CatalogItems, best->MenuIdB)) name = item->Name;
  if (name.empty()) name = best->MenuIdB;
  // The division drops the fraction, so a confidence of 1575 is shown as 15%.
  hint.Kind = kCashierHintCopurchase;
  hint.MenuId = best->MenuIdB;
  hint.Text = UiTextFormat("이 시간대 %s와 함께 많이 나가는 메뉴: %s(%d%%)", "Often ordered with %s at this hour: %s(%d%%)",
                           {anchor->MenuName, name, best->ConfidenceBp / 100});
}

}  // namespace

TCashierHintSettings ReadCashierHintSettings() {
  TCashierHintSettings s;
  s.Enabled = SettingFlag("cashier_hint_enabled", true);
  s.OptionMissingEnabled = SettingFlag("cashier_hint_option_missing_enabled", true);
  s.CopurchaseEnabled = SettingFlag("cashier_hint_copurchase_enabled", true);
  s.ExcludeLowMargin = SettingFlag("cashier_hint_exclude_low_margin", false);
  return s;
}

// With size 3, hour 14 gives bucket 4 and remainder 2. Replacing a size of 0 or below also
// prevents a division by zero.
THourBucket HourBucketOf(int32_t bucketSize, TDateTime time) {
  const int32_t size = bucketSize <= 0 ? 3 : bucketSize;
  const int32_t hour = DecodeDateTime(time).Hour;
  return {hour / size, hour % size};
}

void ResolveCashierHint(const TCashierHintResolveInput& input, TCashierHint& hint) {
  // Reset before any return, so a caller that reuses the hint object never keeps the text of an
  // earlier cart.
  hint = TCashierHint();
  if (!input.Enabled || !input.CartLines || input.CartLines->empty()) return;
  if (input.OptionMissingEnabled && ResolveOptionMissing(input, hint)) return;
  if (input.CopurchaseEnabled) ResolveCopurchase(input, hint);
}

}  // namespace varnel
