// The CSV package between disk and memory, checked against Python's csv
// module as the independent reader and writer a spreadsheet user's tools
// resemble.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/AppCsvUtils.h"
#include "core/PathUtils.h"
#include "data/MenuCatalogImportTypes.h"
#include "menu/MenuCatalogCsvParser.h"
#include "menu/MenuCatalogCsvWriter.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::TTempDir;

// Binary mode keeps the byte order mark and each CR as they are on disk. A file that can't be
// opened gives an empty string and no failure here, so a caller has to check the size before it
// looks at single bytes.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file, with line breaks reaching the disk exactly as the case spells them. The
// stream closes when the function returns, so the bytes are written out before the parser opens
// the file.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing interpreter is recorded with EXPECT, since gtest's ASSERT macros can't be used in a
// function that returns a value. The caller then goes on with an empty path.
std::string Python() {
  std::string p = test::FindDebianPython();
  EXPECT_FALSE(p.empty()) << "python3 is needed for the interop checks";
  return p;
}

// The script goes in through -c, so the first entry of args is sys.argv[1] in Python. A non-zero
// exit marks the test failed but still returns the output. What comes back includes the line break
// that Python's print adds, hence the "\n" at the end of the expected texts.
std::string RunPython(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {Python(), "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = test::RunTool(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.StdOut << r.Error;
  return r.StdOut;
}

// A package the way a person writes it with Python's csv: every dialect
// choice the program must accept is a parameter.
const char kPythonWriter[] = R"PY(
import csv, sys
folder, quoting, terminator, encoding = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
terminator = {"crlf": "\r\n", "lf": "\n"}[terminator]
files = {
  "manifest.csv": [["store_profile_id", "format_version", "exported_at", "currency_code",
                    "currency_minor_unit", "store_name", "import_mode_hint"],
                   ["S1", "1", "2026-01-02T03:04:05", "krw", "0", "Cafe, \"Main\"", "merge_upsert"]],
  "categories.csv": [["NAME", "Category_Code", "unknown_extra", "sort_order"],
                     ["Hot, drinks", "HOT", "x", "2"],
                     ["Say \"hi\"\nsecond line", "COLD", "y", ""]],
  "menus.csv": [["menu_code", "name", "category_code", "base_price", "description"],
                ["AME", "Americano", "HOT", "4500", "line one\r\nline two"],
                ["LAT", "라떼", "HOT", "5,000", ""]],
  "option_groups.csv": [["group_code", "name", "selection_type"]],
  "option_items.csv": [["group_code", "item_code", "name"]],
  "menu_option_links.csv": [["menu_code", "group_code"]],
}
for name, rows in files.items():
  with open(folder + "/" + name, "w", newline="", encoding=encoding) as f:
    w = csv.writer(f, quoting=quoting, lineterminator=terminator)
    w.writerows(rows)
)PY";

// Four dialects stand for the eight combinations: each quoting and each terminator meets both
// encodings, with and without a byte order mark, and each quoting meets both terminators.
TEST(MenuCatalogCsvParser, ReadsWhatPythonsCsvWritesInEveryDialect) {
  struct {
    int Quoting;  // csv.QUOTE_MINIMAL 0, csv.QUOTE_ALL 1
    const char* Terminator;
    const char* Encoding;
  } dialects[] = {{0, "crlf", "utf-8"}, {0, "lf", "utf-8-sig"}, {1, "crlf", "utf-8-sig"}, {1, "lf", "utf-8"}};
  for (const auto& d : dialects) {
    SCOPED_TRACE(std::to_string(d.Quoting) + " " + d.Terminator + " " + d.Encoding);
    TTempDir dir;
    // The order of these arguments is the order in which kPythonWriter unpacks sys.argv.
    RunPython(kPythonWriter, {dir.Path(), std::to_string(d.Quoting), d.Terminator, d.Encoding});
    TMenuCatalogImportPackage p;
    ASSERT_NO_THROW(TMenuCatalogCsvParser::ParsePackage(dir.Path(), p));
    EXPECT_EQ(p.SourceFolder, dir.Path());
    EXPECT_EQ(p.Manifest.FormatVersion, 1);
    EXPECT_EQ(p.Manifest.StoreProfileId, "S1");
    EXPECT_EQ(p.Manifest.StoreName, "Cafe, \"Main\"");
    EXPECT_EQ(p.Manifest.CurrencyCode, "KRW");  // upper-cased
    EXPECT_EQ(p.Manifest.CurrencyMinorUnit, 0);
    EXPECT_EQ(p.Manifest.CurrencyDisplayDecimals, 0);  // missing column: the minor unit
    ASSERT_EQ(p.CategoryRows.size(), 2u);
    // The file has NAME before Category_Code and an unknown_extra column between them and
    // sort_order. Right values here show that columns are found by header name in any letter case,
    // and that a column the program doesn't know is passed over.
    EXPECT_EQ(p.CategoryRows[0].CategoryCode, "HOT");
    EXPECT_EQ(p.CategoryRows[0].Name, "Hot, drinks");
    EXPECT_EQ(p.CategoryRows[0].SortOrder, "2");
    EXPECT_EQ(p.CategoryRows[0].IsActive, "");  // missing column reads blank
    EXPECT_EQ(p.CategoryRows[1].Name, "Say \"hi\"\nsecond line");
    // The two-line cell is one row: numbers count rows, not physical lines.
    EXPECT_EQ(p.CategoryRows[1].Row.FileName, "categories.csv");
    // The header is row 1, "Hot, drinks" row 2 and this one row 3. Its quoted line break makes it
    // end on the fourth physical line, which must not show in the number.
    EXPECT_EQ(p.CategoryRows[1].Row.LineNo, 3);
    ASSERT_EQ(p.MenuRows.size(), 2u);
    // The CR LF inside the cell has to survive even in the dialects whose rows end in a bare LF.
    EXPECT_EQ(p.MenuRows[0].Description, "line one\r\nline two");
    EXPECT_EQ(p.MenuRows[1].Name, "라떼");
    EXPECT_EQ(p.MenuRows[1].BasePrice, "5,000");  // values are judged later
    EXPECT_TRUE(p.OptionGroupRows.empty());
    EXPECT_TRUE(p.KitchenPrinterRows.empty());  // the optional file is absent
  }
}

// Builds the same package on each call, so a test can write one copy and compare what it reads
// back with a fresh one. Each table has one row, and the codes join them: menu AME is in category
// HOT and linked to group SIZE, which holds item L.
TMenuCatalogImportPackage TrickyPackage() {
  TMenuCatalogImportPackage p;
  // The values go in by position: format version, export time, store id, store name, currency
  // code, minor unit, display decimals, mode hint. Swapping two neighbouring fields of the same
  // type in the struct would still compile and put the values in the wrong places.
  p.Manifest = {1, "2026-01-02T03:04:05", "S1", "Main", "USD", 2, 2, "merge_upsert"};
  TMenuCatalogImportCategoryRow c;
  c.CategoryCode = "HOT";
  // Comma, quote and line break together in one cell: each of them alone already forces the writer
  // to quote the cell, and the inner quotes must be doubled as well.
  c.Name = "Hot, \"fresh\"\r\nline";
  c.SortOrder = "1";
  c.IsActive = "true";
  p.CategoryRows.push_back(c);
  TMenuCatalogImportMenuRow m;
  m.MenuCode = "AME";
  m.Name = "아메리카노";
  m.CategoryCode = "HOT";
  m.BasePrice = "4.50";
  // The two flags differ on purpose of the check: were their columns swapped on writing or
  // reading, both would come out wrong.
  m.IsOpenPrice = "true";
  m.IsSoldOut = "false";
  // A bare LF, where the category name has CR LF. Both must come back as they were, so line breaks
  // inside a cell can't be normalised.
  m.Description = "a\nb";
  p.MenuRows.push_back(m);
  TMenuCatalogImportOptionGroupRow g;
  g.GroupCode = "SIZE";
  g.Name = "Size";
  g.SelectionType = "single";
  p.OptionGroupRows.push_back(g);
  TMenuCatalogImportOptionItemRow i;
  i.GroupCode = "SIZE";
  i.ItemCode = "L";
  i.Name = "Large";
  i.PriceDelta = "0.50";
  p.OptionItemRows.push_back(i);
  TMenuCatalogImportMenuOptionLinkRow l;
  l.MenuCode = "AME";
  l.GroupCode = "SIZE";
  l.LinkSortOrder = "0";
  p.LinkRows.push_back(l);
  // The leading {} leaves the first member at its default. "HOT" is the StationCode that the round
  // trip looks for at the end.
  p.KitchenPrinterRows.push_back({{}, "K1", "Kitchen", "HOT", "true"});
  return p;
}

// Our files as Python's csv reads them, one JSON list of rows per file.
const char kPythonReader[] = R"PY(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
  print(json.dumps(list(csv.reader(f))))
)PY";

// Python reads the files before our own parser does. A mistake that our writer and parser shared
// would cancel out in a round trip, but not against a second reader.
TEST(MenuCatalogCsvWriter, FilesReadBackThroughPythonsCsvUnchanged) {
  TTempDir dir;
  const std::string folder = dir.File("deep/er/package");  // parents are made
  TMenuCatalogCsvWriter::WritePackage(folder, TrickyPackage());
  for (const char* name : {"manifest.csv", "categories.csv", "menus.csv", "option_groups.csv", "option_items.csv",
                           "menu_option_links.csv", "kitchen_printers_lookup.csv", "README.txt"}) {
    const std::string bytes = ReadBytes(folder + "/" + name);
    // Has to stop the test, because back() on an empty string is undefined. Three bytes is the
    // length of the byte order mark checked next.
    ASSERT_GE(bytes.size(), 3u) << name;
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << name;
    EXPECT_NE(bytes.back(), '\n') << name << " ends without a line break";
    // Rows are joined by CR LF with none after the last, so a table file has a row break only if
    // it holds a data row. The check relies on TrickyPackage filling every table.
    EXPECT_NE(bytes.find("\r\n"), std::string::npos) << name;
  }
  // Fields left unset in the package become empty cells, so the data row is as wide as the header.
  // The byte order mark is absent from the first header name because the script opens the file as
  // utf-8-sig.
  EXPECT_EQ(RunPython(kPythonReader, {folder + "/categories.csv"}),
            "[[\"category_code\", \"name\", \"sort_order\", \"is_active\", \"default_tax_treatment\", "
            "\"kitchen_printer_profile_code\"], [\"HOT\", \"Hot, \\\"fresh\\\"\\r\\nline\", \"1\", \"true\", \"\", "
            "\"\"]]\n");
  // The file's column order: is_open_price before is_sold_out.
  const std::string menus = RunPython(kPythonReader, {folder + "/menus.csv"});
  EXPECT_NE(menus.find("\"base_price\", \"description\", \"sort_order\", \"is_open_price\", \"is_sold_out\""),
            std::string::npos)
      << menus;
  EXPECT_NE(menus.find("\"\\uc544\\uba54\\ub9ac\\uce74\\ub178\", \"HOT\", \"4.50\", \"a\\nb\", \"\", \"true\", "
                       "\"false\""),
            std::string::npos)
      << menus;
  EXPECT_EQ(RunPython(kPythonReader, {folder + "/manifest.csv"}),
            "[[\"format_version\", \"exported_at\", \"store_profile_id\", \"store_name\", \"currency_code\", "
            "\"currency_minor_unit\", \"currency_display_decimals\", \"import_mode_hint\"], [\"1\", "
            "\"2026-01-02T03:04:05\", \"S1\", \"Main\", \"USD\", \"2\", \"2\", \"merge_upsert\"]]\n");
  const std::string readme = ReadBytes(folder + "/README.txt");
  // Skips the 3 bytes of the byte order mark, then takes 46: 34 for the title, 2 for CR LF and 10
  // for the start of the next line.
  EXPECT_EQ(readme.substr(3, 46), "Varnel AI Menu Catalog CSV Package\r\nformat_ver");
  EXPECT_NE(readme.find("\r\n\r\nFiles:\r\n- manifest.csv       Store"), std::string::npos);
  EXPECT_TRUE(EndsWith(readme, "Save as UTF-8 CSV if editing in Excel."));

  // And our own reader gets back every cell.
  TMenuCatalogImportPackage back;
  TMenuCatalogCsvParser::ParsePackage(folder, back);
  const auto want = TrickyPackage();
  EXPECT_EQ(back.CategoryRows[0].Name, want.CategoryRows[0].Name);
  EXPECT_EQ(back.MenuRows[0].IsOpenPrice, "true");
  EXPECT_EQ(back.MenuRows[0].IsSoldOut, "false");
  EXPECT_EQ(back.MenuRows[0].Description, "a\nb");
  EXPECT_EQ(back.OptionItemRows[0].PriceDelta, "0.50");
  ASSERT_EQ(back.KitchenPrinterRows.size(), 1u);
  EXPECT_EQ(back.KitchenPrinterRows[0].StationCode, "HOT");
}

// An empty list and an absent file mean the same thing in both directions: the writer makes no
// file, and the reader takes its absence as no rows rather than a fault.
TEST(MenuCatalogCsvWriter, LeavesOutTheKitchenPrinterFileWhenThereAreNone) {
  TTempDir dir;
  auto p = TrickyPackage();
  p.KitchenPrinterRows.clear();
  TMenuCatalogCsvWriter::WritePackage(dir.Path(), p);
  EXPECT_FALSE(FileExists(dir.File("kitchen_printers_lookup.csv")));
  EXPECT_TRUE(FileExists(dir.File("README.txt")));
  TMenuCatalogImportPackage back;
  EXPECT_NO_THROW(TMenuCatalogCsvParser::ParsePackage(dir.Path(), back));
  EXPECT_TRUE(back.KitchenPrinterRows.empty());
}

// Writes a complete package, then lets the case replace one file's text.
void WriteMinimalPackage(const std::string& folder) {
  // Only the manifest is filled, so the required tables come out with a header and no rows, and
  // there is no kitchen printer file. The package reads without a fault, so a fault seen later
  // comes from the one file a case has changed.
  TMenuCatalogImportPackage p;
  p.Manifest = {1, "2026-01-02T03:04:05", "S1", "Main", "KRW", 0, 0, "merge_upsert"};
  TMenuCatalogCsvWriter::WritePackage(folder, p);
}

TEST(MenuCatalogCsvParser, MidCellQuoteOpensAQuotedPartUnlikePython) {
  // A quote in the middle of a cell opens a quoted part here, so the comma
  // inside stays in the cell; Python's csv takes such a quote literally.
  TTempDir dir;
  // Must come before the replacement below, since writing the package also writes categories.csv.
  WriteMinimalPackage(dir.Path());
  WriteBytes(dir.File("categories.csv"), "category_code,name\r\nC1,ab\"c,d\"e\r\n");
  TMenuCatalogImportPackage p;
  TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
  ASSERT_EQ(p.CategoryRows.size(), 1u);
  // The cell is ab"c,d"e: ab is taken as it stands, the quote opens a part that holds c,d and the
  // next quote closes it before e. The quotes themselves are dropped, which gives abc,de.
  EXPECT_EQ(p.CategoryRows[0].Name, "abc,de");
  // Python ends the cell at the comma and so sees three cells in the row, with the quotes kept.
  EXPECT_EQ(RunPython(kPythonReader, {dir.File("categories.csv")}),
            "[[\"category_code\", \"name\"], [\"C1\", \"ab\\\"c\", \"d\\\"e\"]]\n");
}

TEST(MenuCatalogCsvParser, DropsOnlyBlankAndCommentRowsAndKeepsBlankKeyRows) {
  TTempDir dir;
  WriteMinimalPackage(dir.Path());
  // The rows to drop come in several shapes: an empty line, cells of nothing but spaces, bare
  // commas, and a comment that is indented and has a second filled cell.
  WriteBytes(dir.File("categories.csv"),
             "# a note before the header\r\n\r\n , \r\ncategory_code,name\r\nC1,One\r\n  # indented note,x\r\n"
             ",Blank key\r\n,,\r\nC3,Three");
  TMenuCatalogImportPackage p;
  TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
  ASSERT_EQ(p.CategoryRows.size(), 3u);
  // Dropped rows take no number. The header is 1, C1 is 2, the blank key 3 and C3 4, although C3
  // stands on the ninth line of the file.
  EXPECT_EQ(p.CategoryRows[0].Row.LineNo, 2);
  // A row whose key is blank reaches the validator instead of vanishing.
  EXPECT_EQ(p.CategoryRows[1].CategoryCode, "");
  EXPECT_EQ(p.CategoryRows[1].Name, "Blank key");
  EXPECT_EQ(p.CategoryRows[1].Row.LineNo, 3);
  EXPECT_EQ(p.CategoryRows[2].CategoryCode, "C3");  // last line without a break
  EXPECT_EQ(p.CategoryRows[2].Row.LineNo, 4);
}

TEST(MenuCatalogCsvParser, RefusesAFileThatIsNotUtf8ByNameAndHandsBackNothing) {
  TTempDir dir;
  WriteMinimalPackage(dir.Path());
  // What a Korean spreadsheet's default save produces.
  WriteBytes(dir.File("utf8.csv"), "menu_code,name,category_code,base_price\r\nM1,아메리카노,C1,4500\r\n");
  // The converted text replaces the menus.csv of the minimal package. The other files stay
  // readable, so only this one can cause the refusal.
  auto r = test::RunTool({test::FindProgram("iconv"), "-f", "UTF-8", "-t", "CP949", dir.File("utf8.csv"), "-o",
                          dir.File("menus.csv")});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  // Makes sure the file really holds CP949 bytes. Were it still UTF-8, the checks below would say
  // nothing about encodings.
  ASSERT_NE(ReadBytes(dir.File("menus.csv")).find("\xBE\xC6"), std::string::npos);  // 아 in CP949
  TMenuCatalogImportPackage p;
  // A marker to show that the package is handed over only once every file has been read. The
  // manifest here is fine, so a parser that filled the output as it went along could already have
  // changed it.
  p.SourceFolder = "untouched";
  try {
    TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
    // FAIL records the failure and leaves the test function; the handler below is for the parser's
    // own exception.
    FAIL() << "a CP949 file was accepted";
  } catch (const EMenuCatalogCsvException& e) {
    const std::string m = e.what();
    // The message must name the file, say which format to save it in and give the full path, so
    // that a user can act on it.
    EXPECT_TRUE(StartsWith(m, "menus.csv is not UTF-8 text")) << m;
    EXPECT_NE(m.find("UTF-8 CSV"), std::string::npos) << m;
    EXPECT_NE(m.find(dir.File("menus.csv")), std::string::npos) << m;
  }
  EXPECT_EQ(p.SourceFolder, "untouched");
  EXPECT_TRUE(p.MenuRows.empty());
}

TEST(MenuCatalogCsvParser, StructureFaultsStopTheReadWithTheirMessage) {
  // The manifest cases also pin the order of the checks: format_version is a number, then
  // currency_minor_unit, exported_at, store_profile_id and currency_code, and only then whether
  // the version is supported. So "2,x" is reported for its minor unit and not for version 2. A
  // missing column counts as a blank value, which is why "x\r\n1" gives an invalid format_version.
  struct {
    const char* File;   // replaced, or removed when Text is null
    const char* Text;
    std::string Message;  // "" means it reads
  } cases[] = {
      {"manifest.csv", nullptr, "manifest.csv not found: "},
      {"manifest.csv", "format_version,exported_at", "manifest.csv must contain a header row and one data row"},
      {"manifest.csv", "", "manifest.csv must contain a header row and one data row"},
      {"manifest.csv", "x\r\n1", "manifest.csv: invalid format_version"},
      {"manifest.csv", "format_version\r\n1", "manifest.csv: invalid currency_minor_unit"},
      {"manifest.csv", "format_version\r\none", "manifest.csv: invalid format_version"},
      {"manifest.csv", "format_version,currency_minor_unit\r\n1,2", "manifest.csv: exported_at is required"},
      {"manifest.csv", "format_version,currency_minor_unit,exported_at\r\n1,2,T",
       "manifest.csv: store_profile_id is required"},
      {"manifest.csv", "format_version,currency_minor_unit,exported_at,store_profile_id\r\n1,2,T,S",
       "manifest.csv: currency_code is required"},
      {"manifest.csv", "format_version,currency_minor_unit,exported_at,store_profile_id,currency_code\r\n2,2,T,S,K",
       "Unsupported format_version 2 (expected 1)"},
      {"manifest.csv", "format_version,currency_minor_unit\r\n2,x", "manifest.csv: invalid currency_minor_unit"},
      {"categories.csv", nullptr, "categories.csv not found: "},
      {"categories.csv", "# only a comment\r\n", "categories.csv must contain a header row"},
      {"menus.csv", "", "menus.csv must contain a header row"},
      {"option_groups.csv", "", "option_groups.csv must contain a header row"},
      {"option_items.csv", "\r\n\r\n", "option_items.csv must contain a header row"},
      {"menu_option_links.csv", nullptr, "menu_option_links.csv not found: "},
      {"menu_option_links.csv", "", "menu_option_links.csv must contain a header row"},
      {"kitchen_printers_lookup.csv", "# nothing", ""},
      {"categories.csv", "category_code,name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ": " + (c.Text ? c.Text : "(removed)"));
    TTempDir dir;
    WriteMinimalPackage(dir.Path());
    // Tests the pointer and not the text: "" still writes a file of zero bytes, which lacks a
    // header row, while null removes the file, which is then not found.
    if (c.Text)
      WriteBytes(dir.File(c.File), c.Text);
    else
      DeleteFileCompat(dir.File(c.File));
    TMenuCatalogImportPackage p;
    // Two cases must read: the optional kitchen printer file may lack even a header, and a
    // required table may have a header and no rows.
    if (c.Message.empty()) {
      EXPECT_NO_THROW(TMenuCatalogCsvParser::ParsePackage(dir.Path(), p));
      continue;
    }
    try {
      TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
      // Records the failure and lets the loop go on, so one wrong case doesn't hide those after
      // it.
      ADD_FAILURE() << "read without a fault";
    } catch (const EMenuCatalogCsvException& e) {
      EXPECT_TRUE(StartsWith(e.what(), c.Message)) << e.what();
      // An expected text that ends in ": " is followed by the path of the file, which differs on
      // each run. It is added here so that the whole message is compared; for the others only the
      // start is.
      if (EndsWith(c.Message, ": ")) {
        EXPECT_EQ(std::string(e.what()), c.Message + dir.File(c.File));
      }
    }
  }
  // The folder is checked before its files, so the message names the folder and not a missing
  // manifest.csv.
  TMenuCatalogImportPackage p;
  try {
    TMenuCatalogCsvParser::ParsePackage("/nonexistent/package", p);
    ADD_FAILURE() << "a missing folder was read";
  } catch (const EMenuCatalogCsvException& e) {
    EXPECT_STREQ(e.what(), "Package folder not found: /nonexistent/package");
  }
}

// Display decimals are read leniently: a blank or "x" takes the minor unit, 2 here, and only a
// number such as 3 replaces it. The minor unit itself gets no such fallback, and a bad one stops
// the read.
TEST(MenuCatalogCsvParser, DisplayDecimalsFallBackToTheMinorUnit) {
  struct {
    const char* Cell;
    int32_t Want;
  } cases[] = {{"", 2}, {"x", 2}, {"3", 3}};
  for (const auto& c : cases) {
    TTempDir dir;
    WriteMinimalPackage(dir.Path());
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and the F of FORMAT_VERSION is one. The text also checks that the mark is skipped, and that
    // spaces around a header name or a number, as in " 2 ", do no harm.
    WriteBytes(dir.File("manifest.csv"),
               std::string("\xEF\xBB\xBF" "FORMAT_VERSION , exported_at,store_profile_id,currency_code,"
                           "currency_minor_unit,currency_display_decimals\n1,T,S,usd, 2 ,") +
                   c.Cell + "\n");
    TMenuCatalogImportPackage p;
    TMenuCatalogCsvParser::ParsePackage(dir.Path(), p);
    EXPECT_EQ(p.Manifest.CurrencyMinorUnit, 2);
    EXPECT_EQ(p.Manifest.CurrencyDisplayDecimals, c.Want) << c.Cell;
  }
}

// The package's message for a case, or "" when it reads.
std::string ParseFault(const std::string& folder) {
  // The parsed package is thrown away, as only the message matters. Just the parser's own
  // exception type is turned into text; any other passes through and fails the test.
  TMenuCatalogImportPackage p;
  try {
    TMenuCatalogCsvParser::ParsePackage(folder, p);
    return "";
  } catch (const EMenuCatalogCsvException& e) {
    return e.what();
  }
}

TEST(MenuCatalogCsvParser, OnlyPlainFilesOfThePackageAreRead) {
  TTempDir outside;
  // The link's target is a well-formed menus file outside the package, so reading through the link
  // would succeed. A refusal of menus.csv can then only come from its being a link.
  WriteBytes(outside.File("secret.csv"), "menu_code,name,category_code,base_price\r\nM1,Secret,C1,1\r\n");
  struct {
    const char* File;
    const char* Kind;  // link, folder, pipe
  } cases[] = {
      {"menus.csv", "link"}, {"categories.csv", "folder"}, {"option_items.csv", "pipe"},
      {"kitchen_printers_lookup.csv", "link"},  // the optional file too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " as a " + c.Kind);
    TTempDir dir;
    WriteMinimalPackage(dir.Path());
    const std::string path = dir.File(c.File);
    // The name must be free, because symlink, mkdir and mkfifo all fail on one that exists. For
    // the kitchen printer file there is nothing to remove, since the minimal package has none.
    DeleteFileCompat(path);
    // The assertions can stand in an if/else without braces, as gtest builds its macros so that a
    // following else still belongs to the outer if.
    if (std::string(c.Kind) == "link")
      ASSERT_EQ(::symlink(outside.File("secret.csv").c_str(), path.c_str()), 0);
    else if (std::string(c.Kind) == "folder")
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The kind has to be found out without an ordinary open for reading: on a pipe that has no
    // writer, such an open waits, and the test would hang instead of failing.
    EXPECT_EQ(ParseFault(dir.Path()),
              std::string(c.File) + " is not a plain file (a link, a folder or a device is not read): " + path);
  }
}

// The row count and the minor unit are tried on both sides of the limit, so a comparison that is
// off by one shows up either as a wrong refusal or as a wrong pass.
TEST(MenuCatalogCsvParser, FilesBeyondTheLimitsAreRefusedByName) {
  struct {
    const char* What;
    const char* File;
    // Gets the full path of the file and writes the case's content there, over the one from the
    // minimal package.
    std::function<void(const std::string&)> Write;
    std::string Message;  // "" means it reads
  } cases[] = {
      {"larger than the limit", "menus.csv",
       [](const std::string& f) {
         WriteBytes(f, "menu_code,name\r\n");
         // Stretches the file to one byte over the limit without writing that much; the added part
         // reads as zero bytes. The size message is expected, and not one about the content. A
         // failed ASSERT here leaves only the lambda, and the test goes on.
         ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(kMaxPackageFileBytes) + 1), 0);
       },
       "menus.csv is larger than 16 MB: "},
      {"too many rows", "option_items.csv",
       [](const std::string& f) {
         std::string text = "group_code,item_code,name\r\n";
         // The <= is deliberate to the case: it writes one row more than the limit, 50001 data
         // rows.
         for (size_t i = 0; i <= kMaxPackageRows; ++i) text += "G,I,N\r\n";
         WriteBytes(f, text);
       },
       "option_items.csv has more than 50000 data rows: "},
      {"as many rows as allowed", "option_items.csv",
       [](const std::string& f) {
         std::string text = "group_code,item_code,name\r\n";
         // Each data row is followed by an empty line and a line of empty cells. The file has
         // 150001 lines with its header, yet just 50000 count. At 13 bytes a round it stays near
         // 650 KB, far from the size limit.
         for (size_t i = 0; i < kMaxPackageRows; ++i) text += "G,I,N\r\n\r\n,,\r\n";  // blank rows are free
         WriteBytes(f, text);
       },
       ""},
      {"a row too wide", "categories.csv",
       [](const std::string& f) { WriteBytes(f, "category_code,name\r\nC1,One" + std::string(kMaxPackageCellsPerRow, ',')); },
       "categories.csv has a row of more than 1024 cells: "},
      {"a huge minor unit", "manifest.csv",
       [](const std::string& f) {
         WriteBytes(f, "format_version,exported_at,store_profile_id,currency_code,currency_minor_unit\r\n"
                       "1,T,S,KRW,2000000000");
       },
       "manifest.csv: currency_minor_unit must be between 0 and 4"},
      {"a negative minor unit", "manifest.csv",
       [](const std::string& f) {
         // -1 is a valid number, so it passes the number check and is refused by the range check,
         // with the same message as a value that is too large.
         WriteBytes(f, "format_version,exported_at,store_profile_id,currency_code,currency_minor_unit\r\n1,T,S,KRW,-1");
       },
       "manifest.csv: currency_minor_unit must be between 0 and 4"},
      {"four digits", "manifest.csv",
       [](const std::string& f) {
         // The upper bound belongs to the range, so 4 reads.
         WriteBytes(f, "format_version,exported_at,store_profile_id,currency_code,currency_minor_unit\r\n1,T,S,KWD,4");
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    WriteMinimalPackage(dir.Path());
    // Runs after the minimal package is in place, or the writer would overwrite the case's file.
    c.Write(dir.File(c.File));
    const std::string fault = ParseFault(dir.Path());
    if (c.Message.empty()) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_TRUE(StartsWith(fault, c.Message)) << fault;
      if (EndsWith(c.Message, ": ")) EXPECT_EQ(fault, c.Message + dir.File(c.File));
    }
  }
}

TEST(MenuCatalogCsvWriter, NamesASpreadsheetWouldRunAreWrittenAsTextAndReadBackUnchanged) {
  // "'=quoted" is the hard one: if it were written as it stands, a reader that takes the added
  // apostrophe off would return "=quoted". "'Round Midnight" must keep its own apostrophe too, and
  // "-" is a lone sign with nothing after it.
  const std::string names[] = {"=HYPERLINK(\"http://x\",\"Latte\")", "+1 shot", "-", "@SUM(A1)", "'=quoted",
                               "'Round Midnight", "Plain"};
  auto p = TrickyPackage();
  // The menu row still names category HOT, which is gone after this. The parser accepts that, as
  // it doesn't check codes across files.
  p.CategoryRows.clear();
  for (size_t i = 0; i < std::size(names); ++i) {
    TMenuCatalogImportCategoryRow c;
    c.CategoryCode = "C" + std::to_string(i);
    c.Name = names[i];
    p.CategoryRows.push_back(c);
  }
  p.MenuRows[0].Description = "=cmd|' /C calc'!A0";
  TTempDir dir;
  TMenuCatalogCsvWriter::WritePackage(dir.Path(), p);
  // What a spreadsheet's CSV reader sees: a text that starts with "'".
  const auto cells = nlohmann::json::parse(RunPython(kPythonReader, {dir.File("categories.csv")}));
  // One row more than the names, for the header; it is also why the loop below reads row i + 1.
  // Column 1 is the name.
  ASSERT_EQ(cells.size(), std::size(names) + 1);
  for (size_t i = 0; i < std::size(names); ++i) {
    const std::string shown = cells[i + 1][1];
    // An empty cell has to be tested for by itself: its shown[0] is the terminating zero, which is
    // not among the four signs, so a lost name would otherwise pass.
    EXPECT_FALSE(shown.empty() || std::string("=+-@").find(shown[0]) != std::string::npos) << shown;
  }
  TMenuCatalogImportPackage back;
  TMenuCatalogCsvParser::ParsePackage(dir.Path(), back);
  // Stops the test on a wrong count, because the loop below indexes the rows by the number of
  // names.
  ASSERT_EQ(back.CategoryRows.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(back.CategoryRows[i].Name, names[i]);
  EXPECT_EQ(back.MenuRows[0].Description, p.MenuRows[0].Description);
}

}  // namespace
}  // namespace varnel
