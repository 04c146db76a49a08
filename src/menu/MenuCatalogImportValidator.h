#pragma once
// Checks every row of an import package before it may touch the catalog and
// lists each finding with its file, row and column. It never reads the
// database: the kitchen printer codes and the current store are handed in.
#include <string>
#include <vector>

#include "data/MenuCatalogImportTypes.h"

namespace varnel {

class TMenuCatalogImportValidator {
 public:
  // No codes means every kitchen printer code passes.
  explicit TMenuCatalogImportValidator(std::vector<std::string> knownPrinterCodes);

  // Always completes: bad data becomes findings, never an exception.
  void Validate(const TMenuCatalogImportPackage& package, const TMenuCatalogImportValidationContext& context,
                TMenuCatalogImportValidationResult& result);

 private:
  void AddError(const TMenuCatalogCsvRowRef& row, const char* column, std::string message);
  bool IsKnownPrinter(const std::string& code) const;
  void CheckPrinter(const TMenuCatalogCsvRowRef& row, const std::string& code);
  void CheckMoney(const TMenuCatalogCsvRowRef& row, const char* column, const std::string& text,
                  const char* requiredMessage);
  // Required, within the catalog's name bound, and a name a card shows
  // (IsCatalogNameWithinLimits), refused with the name rule's text.
  void CheckName(const TMenuCatalogCsvRowRef& row, const std::string& name);
  void CheckText(const TMenuCatalogCsvRowRef& row, const char* column, const std::string& text,
                 bool allowLineBreaks);

  std::vector<std::string> knownPrinterCodes_;
  std::vector<TMenuCatalogImportIssue> issues_;
  int32_t packageDigits_ = 0;
  int32_t storeDigits_ = -1;
};

}  // namespace varnel
