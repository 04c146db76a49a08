#pragma once
// Reads a menu catalog CSV package folder into memory. Only the structure is
// judged here (files, header rows, the manifest); every cell stays text for
// the validator.
#include <cstddef>
#include <string>

#include "data/MenuCatalogImportTypes.h"

namespace varnel {

// What one file of a package may hold. A store's real catalog stays far
// below; a file beyond is refused with its name before its rows are kept.
inline constexpr size_t kMaxPackageFileBytes = size_t{16} << 20;
inline constexpr size_t kMaxPackageRows = 50000;  // data rows of one file
inline constexpr size_t kMaxPackageCellsPerRow = 1024;

class TMenuCatalogCsvParser {
 public:
  // Throws EMenuCatalogCsvException for a structure fault, a file that is
  // not UTF-8, not a plain file (links are not followed) or beyond the
  // limits above; a file that cannot be opened throws what the file system
  // says.
  static void ParsePackage(const std::string& folder, TMenuCatalogImportPackage& package);
};

}  // namespace varnel
