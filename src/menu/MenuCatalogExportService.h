#pragma once
// Writes the store's catalog, or an empty template, as a CSV package that
// the import reads back: every row gets a code unique in its file, and the
// files refer to each other by those codes. A code the export has to make
// (the row had none, or shares its code) is stored with the row before the
// files are written, so that importing the package back matches every row
// instead of adding it again.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/MenuCatalogImportTypes.h"
#include "data/MenuCatalogRepository.h"

namespace varnel {

class TMenuCatalogExportService {
 public:
  explicit TMenuCatalogExportService(std::shared_ptr<IMenuCatalogRepository> repository = nullptr);

  // Raises what reading the catalog, storing the made codes or writing the
  // files raises. Codes are stored only where the catalog may be changed;
  // elsewhere (a sub terminal) the package carries them alone.
  void ExportPackage(const std::string& storeProfileId, const std::string& folder, bool emptyTemplate);
  // Reads only; made codes are in the package, not stored.
  void BuildPackage(const std::string& storeProfileId, bool emptyTemplate, TMenuCatalogImportPackage& package);

  // Prefix and the name's letters A-Z and digits, blanks and dashes as one
  // "_"; other characters dropped; at most 32 characters.
  static std::string MakeCodeFromName(const std::string& name, const std::string& prefix);
  // The stored code (or one made from the name), given "-2", "-3"... when
  // already used; the result is added to usedCodes.
  static std::string MakeUniqueCode(const std::string& storedCode, const std::string& name,
                                    std::set<std::string>& usedCodes, const std::string& prefix);
  // The codes of one file's rows (stored code, name), in row order: a stored
  // code stays with its first row; a later row with the same code and a row
  // without one get a code no row of the file has (MakeUniqueCode).
  static std::vector<std::string> AssignCodes(const std::vector<std::pair<std::string, std::string>>& rows,
                                              const std::string& prefix);

 private:
  // The rows whose exported code is not their stored one, with that code.
  struct TMadeCodes {
    std::vector<TMenuCategoryInfo> Categories;
    std::vector<TMenuCatalogItem> Menus;
    std::vector<TOptionGroupInfo> Groups;  // with every item
    bool Empty() const { return Categories.empty() && Menus.empty() && Groups.empty(); }
  };
  void Build(const std::string& storeProfileId, bool emptyTemplate, TMenuCatalogImportPackage& package,
             TMadeCodes& made);
  void StoreMadeCodes(const std::string& storeProfileId, const TMadeCodes& made);

  std::shared_ptr<IMenuCatalogRepository> repository_;
};

}  // namespace varnel
