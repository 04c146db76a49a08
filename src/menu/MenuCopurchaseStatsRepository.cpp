/*
 * Reads the stored pair statistics of one store and hour bucket and groups them by their first
 * menu. The query filters, names and sorts; the row loop then files the rows under menu_id_a, so
 * one lookup by that id gives its partners in order.
 */
#include "menu/MenuCopurchaseStatsRepository.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"

namespace varnel {

TCopurchaseStatsByMenu TMenuCopurchaseStatsRepository::LoadForHourBucket(const std::string& storeProfileId,
                                                                         int32_t hourBucket) {
  TCopurchaseStatsByMenu stats;
  if (!dmDatabase) return stats;
  // The LEFT JOIN keeps a pair whose second menu has no row in menus; COALESCE then shows the id
  // as its name.
  auto q = dmDatabase->NewQuery(
      "SELECT s.menu_id_a, s.menu_id_b, s.pair_count, s.a_count, s.confidence_bp, s.lift_bp, "
      "COALESCE(m.name, s.menu_id_b) AS menu_name_b FROM menu_copurchase_stats s LEFT JOIN menus m ON m.menu_id = "
      "s.menu_id_b WHERE s.store_profile_id = :store_profile_id AND s.hour_bucket = :hour_bucket ORDER BY "
      "s.lift_bp DESC");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("hour_bucket").SetAsInteger(hourBucket);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TCopurchaseStat s;
    s.MenuIdB = FieldText(*q, "menu_id_b");
    s.MenuNameB = FieldText(*q, "menu_name_b");
    s.PairCount = static_cast<int32_t>(FieldInt(*q, "pair_count"));
    s.ACount = static_cast<int32_t>(FieldInt(*q, "a_count"));
    s.ConfidenceBp = static_cast<int32_t>(FieldInt(*q, "confidence_bp"));
    s.LiftBp = static_cast<int32_t>(FieldInt(*q, "lift_bp"));
    // The first row of an anchor creates its list. Appending keeps the query's order, so lift
    // 15000 stays ahead of 12000.
    stats[FieldText(*q, "menu_id_a")].push_back(std::move(s));
  }
  q->Close();
  return stats;
}

}  // namespace varnel
