#pragma once
// Writes a menu catalog CSV package: UTF-8 with a byte-order mark, CR LF
// between lines and none after the last, so a spreadsheet opens it as is.
// A cell a spreadsheet would run as a formula is written in the guarded form
// of CsvGuardFormula, which the reader takes off.
#include <string>

#include "data/MenuCatalogImportTypes.h"

namespace varnel {

class TMenuCatalogCsvWriter {
 public:
  // Creates the folder when missing and replaces the package's files in it.
  static void WritePackage(const std::string& folder, const TMenuCatalogImportPackage& package);
};

}  // namespace varnel
