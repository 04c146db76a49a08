/*
 * Loads the hint settings and the option group names from their tables into plain structures. The
 * three loaders hand a query and a row handler to one shared helper, which owns the query from
 * opening to closing. Integer flag columns become bools, with any non-zero value counting as true.
 */
#include "menu/MenuHintPrefsRepository.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"

namespace varnel {

namespace {

// Without a database the handler never runs, so a caller's container stays as it was prepared. The
// row passed is the live query, so a handler must copy what it needs before the next step.
template <typename F>
void ForEachRow(const char* sql, F&& row) {
  if (!dmDatabase) return;
  auto q = dmDatabase->NewQuery(sql);
  q->Open();
  for (; !q->Eof(); q->Next()) row(*q);
  q->Close();
}

}  // namespace

void TMenuHintPrefsRepository::LoadMenuHintPrefs(std::vector<TMenuHintPref>& prefs) {
  // Cleared before the query, so rows of an earlier load do not survive when there is no database.
  prefs.clear();
  ForEachRow("SELECT menu_id, hint_disabled, recommend_disabled, is_low_margin FROM menu_hint_prefs",
             [&](const TSqlQuery& q) {
               TMenuHintPref p;
               p.MenuId = FieldText(q, "menu_id");
               p.HintDisabled = FieldInt(q, "hint_disabled") != 0;
               p.RecommendDisabled = FieldInt(q, "recommend_disabled") != 0;
               p.IsLowMargin = FieldInt(q, "is_low_margin") != 0;
               prefs.push_back(p);
             });
}

void TMenuHintPrefsRepository::LoadOptionGroupHintPrefs(std::vector<TOptionGroupHintPref>& prefs) {
  prefs.clear();
  ForEachRow("SELECT option_group_id, hint_when_empty FROM option_group_hint_prefs", [&](const TSqlQuery& q) {
    TOptionGroupHintPref p;
    p.OptionGroupId = FieldText(q, "option_group_id");
    p.HintWhenEmpty = FieldInt(q, "hint_when_empty") != 0;
    prefs.push_back(p);
  });
}

std::unordered_map<std::string, std::string> TMenuHintPrefsRepository::LoadOptionGroupNames(const std::string&) {
  std::unordered_map<std::string, std::string> names;
  ForEachRow("SELECT option_group_id, COALESCE(name, option_group_id) AS display_name FROM option_groups",
             [&](const TSqlQuery& q) { names[FieldText(q, "option_group_id")] = FieldText(q, "display_name"); });
  return names;
}

}  // namespace varnel
