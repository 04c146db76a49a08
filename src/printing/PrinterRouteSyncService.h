#pragma once
// Printer routes written from an imported menu catalog: each category and menu
// item that names an enabled kitchen printer by its profile code gets a route
// to it; one that names none, or an unknown code, loses its route. Runs inside
// the import's own write.
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"
#include "printing/PrinterRouteRuleRepository.h"

namespace varnel {

class TPrinterRouteSyncService {
 public:
  explicit TPrinterRouteSyncService(TPrinterRouteRuleRepositoryRef routes);

  // The first enabled kitchen printer whose code is the trimmed code
  // (ASCII case-insensitive); connection set-up does not matter here.
  bool ResolvePrinterIdByCode(const std::string& code, std::string& printerId) const;
  // Routes written (deletions are not counted).
  int SyncFromImport(const std::vector<TMenuCategoryInfo>& categories, const std::vector<TMenuCatalogItem>& items);

 private:
  bool SyncOne(const std::string& routeType, const std::string& routeKey, const std::string& code, int priority);

  TPrinterRouteRuleRepositoryRef FRoutes;
};

}  // namespace varnel
