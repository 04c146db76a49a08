#pragma once
// Writes the store's catalog, or an empty template, as a CSV package that
// the import reads back: every row gets a code unique in its file, and the
// files refer to each other by those codes.
#include <memory>
#include <set>
#include <string>

#include "data/MenuCatalogImportTypes.h"
#include "data/MenuCatalogRepository.h"

namespace varnel {

class TMenuCatalogExportService {
 public:
  explicit TMenuCatalogExportService(std::shared_ptr<IMenuCatalogRepository> repository = nullptr);

  // Raises what reading the catalog or writing the files raises.
  void ExportPackage(const std::string& storeProfileId, const std::string& folder, bool emptyTemplate);
  void BuildPackage(const std::string& storeProfileId, bool emptyTemplate, TMenuCatalogImportPackage& package);

  // Prefix and the name's letters A-Z and digits, blanks and dashes as one
  // "_"; other characters dropped; at most 32 characters.
  static std::string MakeCodeFromName(const std::string& name, const std::string& prefix);
  // The stored code (or one made from the name), given "-2", "-3"... when
  // already used; the result is added to usedCodes.
  static std::string MakeUniqueCode(const std::string& storedCode, const std::string& name,
                                    std::set<std::string>& usedCodes, const std::string& prefix);

 private:
  std::shared_ptr<IMenuCatalogRepository> repository_;
};

}  // namespace varnel
