// The package reader, the import check and the merge against hostile files
// and against mutations of the program's own export. The mutations come from
// a fixed seed and a bounded number of cases, so every run checks the same
// packages; VARNEL_CSV_FUZZ_CASES asks for more on a long local run. Each
// case must end without a crash, the process stays under a stated memory
// bound, and a package that is refused leaves the database as it was (the
// sqlite3 shell's .dump before and after).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/AppId.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogCsvFiles.h"
#include "menu/MenuCatalogCsvParser.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuCatalogService.h"
#include "menu/MenuCatalogTestTerminal.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The most the test process may hold resident at its peak. A package of the
// largest allowed files costs a fraction of it; reading every cell of a
// 50 MB file before dropping blank rows, as the reader once did, costs ten
// times more.
constexpr size_t kPeakMemoryBound = size_t{256} << 20;
constexpr int kDefaultCases = 400;

// Forgets the peak so far, so the next reading is this test's own.
void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

size_t PeakResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (StartsWith(line, "VmHWM:")) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

const char* const kPackageFiles[] = {menu_csv::kManifestFile,     menu_csv::kCategoriesFile,
                                     menu_csv::kMenusFile,        menu_csv::kOptionGroupsFile,
                                     menu_csv::kOptionItemsFile,  menu_csv::kLinksFile,
                                     menu_csv::kKitchenPrintersFile};

using TFiles = std::map<std::string, std::string>;

class MenuCatalogCsvFuzzTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    UseStandaloneMasterTerminal();
    store_ = TStoreContextService::GetStoreId();
    SeedCatalog();
    TTempDir dir;
    TMenuCatalogExportService().ExportPackage(store_, dir.Path(), false);
    for (const char* f : kPackageFiles)
      if (FileExists(dir.File(f))) export_[f] = ReadFileBytes(dir.File(f));
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }

  // Rows as the screens save them, names a spreadsheet or a parser may trip on.
  void SeedCatalog() {
    TMenuCatalogService catalog;
    const char* const categories[] = {"Hot, \"fresh\" drinks", "=1+1", "케이크"};
    for (int i = 0; i < 3; ++i) {
      TMenuCategoryInfo c;
      c.Name = categories[i];
      c.SortOrder = i;
      catalog.SaveCategory(c, store_);
    }
    std::vector<TMenuCategoryInfo> stored;
    catalog.ListCategories(store_, stored);
    const char* const menus[] = {"Americano", "@Latte", "-Tea", "아메리카노 (ICE)", "'quoted'"};
    for (int i = 0; i < 5; ++i) {
      TMenuCatalogItem m;
      m.MenuId = TAppId::NewId();  // as the menu screen gives a new menu
      m.Name = menus[i];
      m.CategoryId = stored[static_cast<size_t>(i % 3)].CategoryId;
      m.BasePrice = 4500 + i * 100;
      m.Description = i == 0 ? "strong\r\nand hot" : "";
      TMenuOptionGroupLinkInfo link;
      link.Group.Name = i % 2 ? "Size" : "Shots";
      link.Group.StoreProfileId = store_;
      link.Group.IsActive = true;
      link.Group.MaxSelectCount = 1;
      TOptionItemInfo item;
      item.Name = "Large";
      item.PriceDelta = 500;
      link.Group.Items.push_back(item);
      item.Name = "+1 shot";
      link.Group.Items.push_back(item);
      catalog.SaveMenuWithOptionGroups(m, store_, {link});
    }
  }

  std::string store_;
  TFiles export_;
};

std::string WritePackage(const TTempDir& dir, const TFiles& files) {
  for (const auto& [name, bytes] : files) WriteFileBytes(dir.File(name), bytes);
  return dir.Path();
}

// Parsed, validated and merged as the screen does; true when it was refused
// (by the reader, the check or the merge).
bool ImportRefused(const std::string& folder, const std::string& store, std::string& why) {
  TMenuCatalogImportService service;
  TMenuCatalogImportPackage package;
  try {
    service.LoadPackage(folder, package);
  } catch (const std::exception& e) {
    why = e.what();
    return true;
  }
  TMenuCatalogImportCommitResult result;
  service.CommitPackage(package, store, false, false, result);
  why = result.Message;
  return !result.Success;
}

// Written in pieces, so that the test's own copy does not count.
void WriteRepeated(const std::string& path, const std::string& head, const std::string& unit, size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  if (unit.empty()) return;
  std::string chunk;
  while (chunk.size() < (size_t{1} << 20)) chunk += unit;
  for (size_t written = head.size(); written < bytes; written += chunk.size())
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - written)));
}

TEST_F(MenuCatalogCsvFuzzTest, HostileFilesAreRefusedWithinTheMemoryBound) {
  const size_t big = kMaxPackageFileBytes - 64;
  struct {
    const char* What;
    const char* File;
    std::string Head, Unit;
    size_t Bytes;
    std::string Refusal;  // the start of the message
  } cases[] = {
      {"commas beyond the file limit", menu_csv::kMenusFile, "", ",", size_t{50} << 20,
       "menus.csv is larger than 16 MB"},
      {"one row of commas", menu_csv::kMenusFile, "", ",", big, "menus.csv has a row of more than"},
      {"blank lines", menu_csv::kMenusFile, "", "\n", big, "menus.csv must contain a header row"},
      {"blank rows of cells", menu_csv::kCategoriesFile, "", ",,,,,,,\r\n", big,
       "categories.csv must contain a header row"},
      {"many short rows", menu_csv::kOptionItemsFile, "group_code,item_code,name\r\n", "G,I,N\r\n", big,
       "option_items.csv has more than 50000 data rows"},
      {"a minor unit of two billion", menu_csv::kManifestFile,
       "format_version,exported_at,store_profile_id,currency_code,currency_minor_unit\r\n1,T,S,KRW,2000000000", "",
       0, "manifest.csv: currency_minor_unit must be between 0 and 4"},
  };
  ResetPeakResident();
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    WritePackage(dir, export_);
    WriteRepeated(dir.File(c.File), c.Head, c.Unit, c.Bytes);
    std::string why;
    EXPECT_TRUE(ImportRefused(dir.Path(), store_, why));
    EXPECT_TRUE(StartsWith(why, c.Refusal)) << why;
  }
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before);
  EXPECT_LT(PeakResidentBytes(), kPeakMemoryBound);
}

// Bytes that matter to a CSV reader, a number reader or a spreadsheet.
const char* const kTokens[] = {",", "\"", "\"\"", "\r\n", "\n", "\r", "#", "'", "=1+1", "-1", "+", "@",
                               "9223372036854775807", "-9223372036854775808", "99999999999999999999",
                               "2000000000", "1e308", "0.001", ".", "1,000", "\xEF\xBB\xBF", "\xFF", "\xC3",
                               "\xC2\x85", "\x7F", "true", "yes", "multiple", "percent", "amount", "\t", " "};

class TMutator {
 public:
  explicit TMutator(uint64_t seed) : rng_(seed) {}

  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }
  std::string Token() {
    if (Below(8) == 0) return std::string(1, '\0');
    if (Below(16) == 0) return std::string(1 + Below(3000), Below(2) ? ',' : 'x');
    return kTokens[Below(std::size(kTokens))];
  }

  // One change to one file of the package.
  void Mutate(TFiles& files) {
    auto it = files.begin();
    std::advance(it, static_cast<long>(Below(files.size())));
    std::string& s = it->second;
    const size_t at = Below(s.size() + 1);
    switch (Below(9)) {
      case 0:  // overwrite a byte
        if (!s.empty()) s[Below(s.size())] = Token()[0];
        break;
      case 1:  // insert a token
        s.insert(at, Token());
        break;
      case 2:  // delete a run
        s.erase(at, 1 + Below(20));
        break;
      case 3: {  // replace a cell
        const size_t start = s.rfind(',', at == 0 ? 0 : at - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const size_t end = s.find_first_of(",\r\n", from);
        s.replace(from, (end == std::string::npos ? s.size() : end) - from, Token());
        break;
      }
      case 4: {  // repeat a line
        const size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const size_t end = s.find('\n', from);
        const std::string line = s.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
        s.insert(from, line + (end == std::string::npos ? "\r\n" : ""));
        break;
      }
      case 5:  // cut the file short
        s.resize(at);
        break;
      case 6:  // swap the halves at a line break
        if (const size_t nl = s.find('\n', at); nl != std::string::npos) s = s.substr(nl + 1) + "\r\n" + s.substr(0, nl);
        break;
      case 7:  // lose the file, now and then
        if (Below(4) == 0) files.erase(it);
        break;
      default:  // a byte of every kind
        if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
    }
  }

 private:
  std::mt19937_64 rng_;
};

int FuzzCases() {
  const std::string wanted = TrimText(GetEnv("VARNEL_CSV_FUZZ_CASES"));
  const auto n = TryStrToInt(wanted);
  return n && *n > 0 ? *n : kDefaultCases;
}

TEST_F(MenuCatalogCsvFuzzTest, MutationsOfTheExportNeverCrashAndARefusedOneChangesNoRow) {
  TMutator mutator(20260111);
  const int cases = FuzzCases();
  int refused = 0, merged = 0;
  ResetPeakResident();
  std::string dump = SqliteShell(DbPath(), ".dump");
  for (int n = 0; n < cases; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    TFiles files = export_;
    const size_t changes = 1 + mutator.Below(3);
    for (size_t i = 0; i < changes && !files.empty(); ++i) mutator.Mutate(files);
    TTempDir dir;
    std::string why;
    if (ImportRefused(WritePackage(dir, files), store_, why)) {
      ++refused;
      EXPECT_FALSE(why.empty());
      const std::string after = SqliteShell(DbPath(), ".dump");
      EXPECT_EQ(after, dump) << "refused with: " << why;
      dump = after;
    } else {
      ++merged;
      dump = SqliteShell(DbPath(), ".dump");
    }
  }
  // Both roads were taken, or the mutations test nothing.
  EXPECT_GT(refused, cases / 10);
  EXPECT_GT(merged, cases / 10);
  EXPECT_LT(PeakResidentBytes(), kPeakMemoryBound);
}

}  // namespace
}  // namespace varnel::test
