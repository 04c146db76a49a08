#include "menu/MenuCatalogCsvParser.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/AppCsvUtils.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "menu/MenuCatalogCsvFiles.h"

namespace varnel {

namespace {

using namespace menu_csv;

// The rows that carry data, header first. A row is dropped only when every
// cell is blank or it is a "#" comment: a row with a blank key but other
// cells must reach the validator, or it would vanish without a word.
struct TCsvTable {
  std::map<std::string, size_t> Columns;
  std::vector<TCsvRow> Rows;  // data rows, header excluded
  bool HasHeader = false;

  std::string Cell(const TCsvRow& row, const char* column) const {
    auto it = Columns.find(column);
    if (it == Columns.end() || it->second >= row.size()) return {};
    return TrimText(row[it->second]);
  }
};

bool IsDroppedRow(const TCsvRow& row) {
  if (row.empty()) return true;
  if (StartsWith(TrimText(row[0]), "#")) return true;
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return IsBlank(c); });
}

TCsvTable ReadTable(const std::string& path, const std::string& fileName) {
  const std::string text = ReadUtf8TextFile(path);
  if (!IsValidUtf8(text))
    throw EMenuCatalogCsvException(fileName + " is not UTF-8 text. Save it as UTF-8 CSV and try again: " + path);
  TCsvTable table;
  for (auto& row : CsvParseText(text)) {
    if (IsDroppedRow(row)) continue;
    if (!table.HasHeader) {
      for (size_t i = 0; i < row.size(); ++i) table.Columns[LowerAscii(TrimText(row[i]))] = i;
      table.HasHeader = true;
    } else {
      table.Rows.push_back(std::move(row));
    }
  }
  return table;
}

std::string RequiredPath(const std::string& folder, const std::string& fileName) {
  std::string path = CombinePath(folder, fileName);
  if (!FileExists(path)) throw EMenuCatalogCsvException(fileName + " not found: " + path);
  return path;
}

template <typename Row>
std::vector<Row> ReadRows(const TCsvTable& table, const std::string& fileName, const TColumns<Row>& columns) {
  std::vector<Row> out;
  out.reserve(table.Rows.size());
  int32_t lineNo = 1;
  for (const auto& cells : table.Rows) {
    Row row;
    MakeCsvRowRef(fileName, ++lineNo, row.Row);
    for (const auto& [name, field] : columns) row.*field = table.Cell(cells, name);
    out.push_back(std::move(row));
  }
  return out;
}

template <typename Row>
std::vector<Row> ReadRequiredFile(const std::string& folder, const std::string& fileName,
                                  const TColumns<Row>& columns) {
  TCsvTable table = ReadTable(RequiredPath(folder, fileName), fileName);
  if (!table.HasHeader) throw EMenuCatalogCsvException(fileName + " must contain a header row");
  return ReadRows(table, fileName, columns);
}

void ReadManifest(const std::string& folder, TMenuCatalogImportManifest& m) {
  TCsvTable table = ReadTable(RequiredPath(folder, kManifestFile), kManifestFile);
  if (table.Rows.empty())
    throw EMenuCatalogCsvException("manifest.csv must contain a header row and one data row");
  const TCsvRow& row = table.Rows.front();
  auto version = TryStrToInt(table.Cell(row, "format_version"));
  if (!version) throw EMenuCatalogCsvException("manifest.csv: invalid format_version");
  auto minorUnit = TryStrToInt(table.Cell(row, "currency_minor_unit"));
  if (!minorUnit) throw EMenuCatalogCsvException("manifest.csv: invalid currency_minor_unit");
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
  const std::string printers = CombinePath(folder, kKitchenPrintersFile);
  if (FileExists(printers))
    p.KitchenPrinterRows = ReadRows(ReadTable(printers, kKitchenPrintersFile), kKitchenPrintersFile,
                                    KitchenPrinterColumns());
  package = std::move(p);
}

}  // namespace varnel
