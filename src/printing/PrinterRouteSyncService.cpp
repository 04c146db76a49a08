/*
 * Brings the printer routes into line with an imported menu. For each category and item, SyncOne
 * resolves the printer code to a printer id, then upserts the route or deletes it if nothing
 * resolves.
 */
#include "printing/PrinterRouteSyncService.h"

#include "core/StrUtils.h"
#include "printing/PrinterProfileRepository.h"

namespace varnel {

// A null repository is replaced with the database-backed one, so FRoutes can be used without
// checks.
TPrinterRouteSyncService::TPrinterRouteSyncService(TPrinterRouteRuleRepositoryRef routes)
    : FRoutes(routes ? std::move(routes) : std::make_shared<TPrinterRouteRuleRepository>()) {}

bool TPrinterRouteSyncService::ResolvePrinterIdByCode(const std::string& code, std::string& printerId) const {
  printerId.clear();
  const std::string wanted = TrimText(code);
  if (wanted.empty()) return false;
  for (const auto& p : TPrinterProfileRepository::ListKitchenPrinters()) {
    if (p.IsEnabled && SameTextAscii(p.ProfileCode, wanted)) {
      printerId = p.PrinterId;
      return true;
    }
  }
  return false;
}

bool TPrinterRouteSyncService::SyncOne(const std::string& routeType, const std::string& routeKey,
                                       const std::string& code, int priority) {
  std::string printerId;
  if (!ResolvePrinterIdByCode(code, printerId)) {
    // Removes a route left by an earlier import, which would otherwise keep pointing at the old
    // printer.
    FRoutes->Delete(routeType, routeKey);
    return false;
  }
  TPrinterRouteRule rule;
  rule.PrinterId = printerId;
  rule.RouteType = routeType;
  rule.RouteKey = routeKey;
  rule.Priority = priority;
  rule.IsEnabled = true;
  FRoutes->Upsert(rule);
  return true;
}

int TPrinterRouteSyncService::SyncFromImport(const std::vector<TMenuCategoryInfo>& categories,
                                            const std::vector<TMenuCatalogItem>& items) {
  int count = 0;
  for (const auto& c : categories) {
    // An entry with a blank id is skipped altogether: no route is written or deleted for it.
    if (IsBlank(c.CategoryId)) continue;
    if (SyncOne("category", c.CategoryId, c.KitchenPrinterProfileCode, 10)) ++count;
  }
  for (const auto& m : items) {
    if (IsBlank(m.MenuId)) continue;
    // Menu routes carry priority 20, category routes 10.
    if (SyncOne("menu", m.MenuId, m.KitchenPrinterProfileCode, 20)) ++count;
  }
  return count;
}

}  // namespace varnel
