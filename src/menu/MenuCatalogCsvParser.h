#pragma once
// Reads a menu catalog CSV package folder into memory. Only the structure is
// judged here (files, header rows, the manifest); every cell stays text for
// the validator.
#include <string>

#include "data/MenuCatalogImportTypes.h"

namespace varnel {

class TMenuCatalogCsvParser {
 public:
  // Throws EMenuCatalogCsvException for a structure fault or a file that is
  // not UTF-8; a file that cannot be opened throws what the file system says.
  static void ParsePackage(const std::string& folder, TMenuCatalogImportPackage& package);
};

}  // namespace varnel
