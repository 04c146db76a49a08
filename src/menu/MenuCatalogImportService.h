#pragma once
// Loads, checks and merges a menu catalog package into the catalog: every
// row is matched by its code and updated, or inserted when new; nothing the
// package does not name is touched. The whole merge, kitchen routes
// included, is one write: it stands whole or not at all.
#include <memory>
#include <string>
#include <vector>

#include "data/MenuCatalogImportTypes.h"
#include "data/MenuCatalogRepository.h"
#include "printing/PrinterRouteRuleRepository.h"

namespace varnel {

class TPrinterRouteSyncService;

class TMenuCatalogImportService {
 public:
  // Without a repository the local ones are made.
  explicit TMenuCatalogImportService(std::shared_ptr<IMenuCatalogRepository> repository = nullptr,
                                     TPrinterRouteRuleRepositoryRef routeRules = nullptr);
  ~TMenuCatalogImportService();

  // Raises EMenuCatalogCsvException for a package that cannot be read.
  void LoadPackage(const std::string& folder, TMenuCatalogImportPackage& package);
  // Checks the package against this store and its enabled kitchen printers.
  void ValidatePackage(const TMenuCatalogImportPackage& package, const std::string& storeProfileId,
                       TMenuCatalogImportValidationResult& result);
  // Failures come back in the result with nothing written.
  void CommitPackage(const TMenuCatalogImportPackage& package, const std::string& storeProfileId,
                     bool keepExistingMenus, bool downloadImages, TMenuCatalogImportCommitResult& result);
  static void ListEnabledKitchenPrinterCodes(std::vector<std::string>& codes);

  static constexpr const char* kSubTerminalMessage = "상품정보는 메인포스에서만 가져오기할 수 있습니다.";

 private:
  // After a failed import every picture it brought; after a good one those
  // it replaced that no menu uses.
  void ClearPictures(const std::string& storeProfileId, const std::vector<std::string>& names, bool all);

  std::shared_ptr<IMenuCatalogRepository> repository_;
  TPrinterRouteRuleRepositoryRef routeRules_;
  std::unique_ptr<TPrinterRouteSyncService> routeSync_;
};

}  // namespace varnel
