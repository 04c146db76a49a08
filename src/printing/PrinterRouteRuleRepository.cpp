/*
 * Keeps the rules that lead from a route type and key to a printer. The trimmed type and key
 * identify a rule, and Find, Upsert and Delete all trim them so that they address the same row.
 * Upsert calls Find first and then either updates the row it found or inserts a new one.
 * dmDatabase must already be set when Find or Upsert runs.
 */
#include "printing/PrinterRouteRuleRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Reads by column name, so each name here must appear in the select list of Find.
TPrinterRouteRule ReadRecord(const TSqlQuery& q) {
  TPrinterRouteRule r;
  r.RouteId = FieldText(q, "route_id");
  r.PrinterId = FieldText(q, "printer_id");
  r.RouteType = FieldText(q, "route_type");
  r.RouteKey = FieldText(q, "route_key");
  r.Priority = static_cast<int32_t>(FieldInt(q, "priority"));
  r.IsEnabled = FieldInt(q, "is_enabled") != 0;
  r.CreatedAt = FieldText(q, "created_at");
  r.UpdatedAt = FieldText(q, "updated_at");
  return r;
}

}  // namespace

// Disabled rules are returned as well, so a caller that wants only active ones must check
// IsEnabled.
bool TPrinterRouteRuleRepository::Find(const std::string& routeType, const std::string& routeKey,
                                       TPrinterRouteRule& rule) {
  rule = TPrinterRouteRule{};
  auto q = dmDatabase->NewQuery(
      "SELECT route_id, printer_id, route_type, route_key, priority, is_enabled, created_at, updated_at "
      "FROM printer_route_rules WHERE route_type = :route_type AND route_key = :route_key LIMIT 1");
  q->ParamByName("route_type").SetAsString(TrimText(routeType));
  q->ParamByName("route_key").SetAsString(TrimText(routeKey));
  q->Open();
  const bool found = !q->Eof();
  // The row must be read before Close, while the query still stands on it.
  if (found) rule = ReadRecord(*q);
  q->Close();
  return found;
}

void TPrinterRouteRuleRepository::Upsert(const TPrinterRouteRule& rule) {
  const std::string now = TAppClock::NowIso();
  TPrinterRouteRule existing;
  // An existing rule keeps its route_id and created_at: the update is keyed by the id that Find
  // returned, and a RouteId given in the argument is ignored. Type and key are not set, as they
  // are what matched.
  if (Find(rule.RouteType, rule.RouteKey, existing)) {
    TAppDbUtils::ExecBound(
        "UPDATE printer_route_rules SET   printer_id = :printer_id,   priority = :priority,   "
        "is_enabled = :is_enabled,   updated_at = :updated_at WHERE route_id = :route_id",
        [&](TSqlQuery& q) {
          q.ParamByName("printer_id").SetAsString(rule.PrinterId);
          q.ParamByName("priority").SetAsInteger(rule.Priority);
          q.ParamByName("is_enabled").SetAsInteger(rule.IsEnabled ? 1 : 0);
          q.ParamByName("updated_at").SetAsString(now);
          q.ParamByName("route_id").SetAsString(existing.RouteId);
        });
    return;
  }
  const std::string givenId = TrimText(rule.RouteId);
  TAppDbUtils::ExecBound(
      "INSERT INTO printer_route_rules (  route_id, printer_id, route_type, route_key, priority, is_enabled, "
      "created_at, updated_at) VALUES (  :route_id, :printer_id, :route_type, :route_key, :priority, :is_enabled, "
      ":created_at, :updated_at)",
      [&](TSqlQuery& q) {
        // An id supplied by the caller is kept; a blank one is replaced with a newly generated id.
        q.ParamByName("route_id").SetAsString(givenId.empty() ? TAppId::NewId() : givenId);
        q.ParamByName("printer_id").SetAsString(rule.PrinterId);
        q.ParamByName("route_type").SetAsString(TrimText(rule.RouteType));
        TAppDbUtils::SetParamTextOrNull(q.ParamByName("route_key"), TrimText(rule.RouteKey));
        q.ParamByName("priority").SetAsInteger(rule.Priority);
        q.ParamByName("is_enabled").SetAsInteger(rule.IsEnabled ? 1 : 0);
        q.ParamByName("created_at").SetAsString(now);
        q.ParamByName("updated_at").SetAsString(now);
      });
}

// Trimming as Upsert does means a key passed as " 12 " removes the rule stored under "12".
void TPrinterRouteRuleRepository::Delete(const std::string& routeType, const std::string& routeKey) {
  TAppDbUtils::ExecBound(
      "DELETE FROM printer_route_rules WHERE route_type = :route_type AND route_key = :route_key",
      [&](TSqlQuery& q) {
        q.ParamByName("route_type").SetAsString(TrimText(routeType));
        q.ParamByName("route_key").SetAsString(TrimText(routeKey));
      });
}

}  // namespace varnel
