/*
 * Writes a menu catalog package that the CSV parser can read back. WritePackage makes the folder
 * if needed, then writes the manifest, the tables and a README. Each table goes through WriteRows,
 * which turns the shared column lists into a header and data lines, and every file ends in
 * WriteLines.
 */
#include "menu/MenuCatalogCsvWriter.h"

#include "core/AppCsvUtils.h"
#include "core/PathUtils.h"
#include "menu/MenuCatalogCsvFiles.h"

namespace varnel {

namespace {

using namespace menu_csv;

// The line break goes between lines, not after the last: three lines get two breaks. An empty list
// gives a file without text.
void WriteLines(const std::string& folder, const char* fileName, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  WriteUtf8BomTextFile(CombinePath(folder, fileName), text);
}

// A data row: every cell guarded, so a spreadsheet shows a name such as
// "=1+1" as text; the reader takes the guard off again.
std::string DataLine(const std::vector<std::string>& cells) {
  std::vector<std::string> guarded;
  guarded.reserve(cells.size());
  for (const auto& c : cells) guarded.push_back(CsvGuardFormula(c));
  return CsvJoinFields(guarded);
}

// The header is written even when there are no rows, because the parser refuses a required file
// without one.
template <typename Row>
void WriteRows(const std::string& folder, const char* fileName, const TColumns<Row>& columns,
               const std::vector<Row>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size() + 1);
  std::vector<std::string> fields;
  for (const auto& c : columns) fields.emplace_back(c.first);
  // Joined without the guard: the parser takes the guard off data cells only, so a guarded column
  // name would not be recognised.
  lines.push_back(CsvJoinFields(fields));
  for (const auto& row : rows) {
    // The header's vector is reused for the cells, so it must be emptied before each row.
    fields.clear();
    for (const auto& c : columns) fields.push_back(row.*(c.second));
    lines.push_back(DataLine(fields));
  }
  WriteLines(folder, fileName, lines);
}

}  // namespace

void TMenuCatalogCsvWriter::WritePackage(const std::string& folder, const TMenuCatalogImportPackage& package) {
  if (!DirectoryExists(folder)) ForceDirectories(folder);
  std::vector<std::string> header;
  for (const char* c : ManifestColumns()) header.emplace_back(c);
  const auto& m = package.Manifest;
  // The eight values must follow the order of ManifestColumns, as nothing else links a value to
  // its name. Swapping the two currency numbers would still compile, and the parser would then
  // read prices with the wrong count of fraction digits.
  WriteLines(folder, kManifestFile,
             {CsvJoinFields(header),
              DataLine({std::to_string(m.FormatVersion), m.ExportedAt, m.StoreProfileId, m.StoreName,
                        m.CurrencyCode, std::to_string(m.CurrencyMinorUnit),
                        std::to_string(m.CurrencyDisplayDecimals), m.ImportModeHint})});
  WriteRows(folder, kCategoriesFile, CategoryColumns(), package.CategoryRows);
  WriteRows(folder, kMenusFile, MenuColumns(), package.MenuRows);
  WriteRows(folder, kOptionGroupsFile, OptionGroupColumns(), package.OptionGroupRows);
  WriteRows(folder, kOptionItemsFile, OptionItemColumns(), package.OptionItemRows);
  WriteRows(folder, kLinksFile, LinkColumns(), package.LinkRows);
  // The five tables above are written even when empty, since the parser demands them; this one is
  // optional there.
  if (!package.KitchenPrinterRows.empty())
    WriteRows(folder, kKitchenPrintersFile, KitchenPrinterColumns(), package.KitchenPrinterRows);
  // Plain prose, so it skips CSV quoting and the guard. Its format_version is fixed text, while
  // the manifest's comes from the package; the parser accepts only 1.
  WriteLines(folder, kReadmeFile,
             {"Varnel AI Menu Catalog CSV Package",
              "format_version=1",
              "Import mode: merge upsert (default)",
              "",
              "Files:",
              "- manifest.csv       Store and currency context (required for import)",
              "- categories.csv     Menu categories",
              "- menus.csv          Products",
              "- option_groups.csv  Shared option groups",
              "- option_items.csv   Options within groups",
              "- menu_option_links.csv  Which options apply to which menu",
              "- kitchen_printers_lookup.csv  Valid kitchen printer codes (reference)",
              "",
              "Money columns use major units (see manifest currency_minor_unit).",
              "Do not remove header rows.",
              "Save as UTF-8 CSV if editing in Excel."});
}

}  // namespace varnel
