#include "menu/MenuCatalogCsvParser.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "core/AppCsvUtils.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "menu/MenuCatalogCsvFiles.h"

namespace varnel {

namespace {

using namespace menu_csv;

// The header of a file: column names (trimmed, lower case) to positions.
struct TCsvHeader {
  std::map<std::string, size_t> Columns;

  // Trimmed, and out of the guarded form a spreadsheet keeps formulas in.
  std::string Cell(const TCsvRow& row, const char* column) const {
    auto it = Columns.find(column);
    if (it == Columns.end() || it->second >= row.size()) return {};
    return CsvUnguardFormula(TrimText(row[it->second]));
  }
};

// A row is dropped only when every cell is blank or it is a "#" comment: a
// row with a blank key but other cells must reach the validator, or it
// would vanish without a word.
bool IsDroppedRow(const TCsvRow& row) {
  if (row.empty()) return true;
  if (StartsWith(TrimText(row[0]), "#")) return true;
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return IsBlank(c); });
}

std::string ReadPackageFile(const std::string& path, const std::string& fileName, bool& found) {
  std::string text;
  found = true;
  switch (ReadOutsideUtf8TextFile(path, kMaxPackageFileBytes, text)) {
    case TTextFileRefusal::None:
      break;
    case TTextFileRefusal::NotFound:
      found = false;
      return {};
    case TTextFileRefusal::NotRegularFile:
      throw EMenuCatalogCsvException(fileName + " is not a plain file (a link, a folder or a device is not read): " +
                                     path);
    case TTextFileRefusal::TooLarge:
      throw EMenuCatalogCsvException(fileName + " is larger than " + std::to_string(kMaxPackageFileBytes >> 20) +
                                     " MB: " + path);
  }
  if (!IsValidUtf8(text))
    throw EMenuCatalogCsvException(fileName + " is not UTF-8 text. Save it as UTF-8 CSV and try again: " + path);
  return text;
}

// Calls onRow for every data row with its row number (the header being row
// 1); false when the file has no header. Rows are read and dropped one at a
// time, so a file of blank rows costs no memory.
bool ForEachDataRow(const std::string& path, const std::string& fileName, bool required,
                    const std::function<void(const TCsvHeader&, const TCsvRow&, int32_t)>& onRow) {
  bool found = false;
  const std::string text = ReadPackageFile(path, fileName, found);
  if (!found) {
    if (required) throw EMenuCatalogCsvException(fileName + " not found: " + path);
    return false;
  }
  TCsvHeader header;
  bool hasHeader = false;
  int32_t lineNo = 1;
  const bool complete = CsvForEachRow(text, kMaxPackageCellsPerRow, [&](TCsvRow& row) {
    if (IsDroppedRow(row)) return;
    if (!hasHeader) {
      for (size_t i = 0; i < row.size(); ++i) header.Columns[LowerAscii(TrimText(row[i]))] = i;
      hasHeader = true;
      return;
    }
    if (lineNo - 1 >= static_cast<int32_t>(kMaxPackageRows))
      throw EMenuCatalogCsvException(fileName + " has more than " + std::to_string(kMaxPackageRows) +
                                     " data rows: " + path);
    onRow(header, row, ++lineNo);
  });
  if (!complete)
    throw EMenuCatalogCsvException(fileName + " has a row of more than " + std::to_string(kMaxPackageCellsPerRow) +
                                   " cells: " + path);
  return hasHeader;
}

template <typename Row>
bool ReadRows(const std::string& path, const std::string& fileName, bool required, const TColumns<Row>& columns,
              std::vector<Row>& out) {
  return ForEachDataRow(path, fileName, required, [&](const TCsvHeader& header, const TCsvRow& cells, int32_t n) {
    Row row;
    MakeCsvRowRef(fileName, n, row.Row);
    for (const auto& [name, field] : columns) row.*field = header.Cell(cells, name);
    out.push_back(std::move(row));
  });
}

template <typename Row>
std::vector<Row> ReadRequiredFile(const std::string& folder, const std::string& fileName,
                                  const TColumns<Row>& columns) {
  std::vector<Row> rows;
  if (!ReadRows(CombinePath(folder, fileName), fileName, true, columns, rows))
    throw EMenuCatalogCsvException(fileName + " must contain a header row");
  return rows;
}

void ReadManifest(const std::string& folder, TMenuCatalogImportManifest& m) {
  // Only the first data row counts; later ones are ignored.
  TCsvHeader table;
  TCsvRow row;
  bool hasRow = false;
  ForEachDataRow(CombinePath(folder, kManifestFile), kManifestFile, true,
                 [&](const TCsvHeader& header, const TCsvRow& cells, int32_t) {
                   if (hasRow) return;
                   table = header;
                   row = cells;
                   hasRow = true;
                 });
  if (!hasRow) throw EMenuCatalogCsvException("manifest.csv must contain a header row and one data row");
  auto version = TryStrToInt(table.Cell(row, "format_version"));
  if (!version) throw EMenuCatalogCsvException("manifest.csv: invalid format_version");
  auto minorUnit = TryStrToInt(table.Cell(row, "currency_minor_unit"));
  if (!minorUnit) throw EMenuCatalogCsvException("manifest.csv: invalid currency_minor_unit");
  // Every money cell has this many fraction digits; real currencies have 0 to 4.
  if (*minorUnit < 0 || *minorUnit > kMaxCurrencyMinorUnit)
    throw EMenuCatalogCsvException("manifest.csv: currency_minor_unit must be between 0 and " +
                                   std::to_string(kMaxCurrencyMinorUnit));
  m.FormatVersion = *version;
  m.CurrencyMinorUnit = *minorUnit;
  m.CurrencyDisplayDecimals = TryStrToInt(table.Cell(row, "currency_display_decimals")).value_or(*minorUnit);
  m.ExportedAt = table.Cell(row, "exported_at");
  m.StoreProfileId = table.Cell(row, "store_profile_id");
  m.StoreName = table.Cell(row, "store_name");
  m.CurrencyCode = UpperAscii(table.Cell(row, "currency_code"));
  m.ImportModeHint = table.Cell(row, "import_mode_hint");
  if (m.ExportedAt.empty()) throw EMenuCatalogCsvException("manifest.csv: exported_at is required");
  if (m.StoreProfileId.empty()) throw EMenuCatalogCsvException("manifest.csv: store_profile_id is required");
  if (m.CurrencyCode.empty()) throw EMenuCatalogCsvException("manifest.csv: currency_code is required");
  if (m.FormatVersion != 1)
    throw EMenuCatalogCsvException("Unsupported format_version " + std::to_string(m.FormatVersion) +
                                   " (expected 1)");
}

}  // namespace

void TMenuCatalogCsvParser::ParsePackage(const std::string& folder, TMenuCatalogImportPackage& package) {
  if (!DirectoryExists(folder)) throw EMenuCatalogCsvException("Package folder not found: " + folder);
  // Built aside so that a failure hands back nothing half read.
  TMenuCatalogImportPackage p;
  p.SourceFolder = folder;
  ReadManifest(folder, p.Manifest);
  p.CategoryRows = ReadRequiredFile(folder, kCategoriesFile, CategoryColumns());
  p.MenuRows = ReadRequiredFile(folder, kMenusFile, MenuColumns());
  p.OptionGroupRows = ReadRequiredFile(folder, kOptionGroupsFile, OptionGroupColumns());
  p.OptionItemRows = ReadRequiredFile(folder, kOptionItemsFile, OptionItemColumns());
  p.LinkRows = ReadRequiredFile(folder, kLinksFile, LinkColumns());
  ReadRows(CombinePath(folder, kKitchenPrintersFile), kKitchenPrintersFile, false, KitchenPrinterColumns(),
           p.KitchenPrinterRows);
  package = std::move(p);
}

}  // namespace varnel
