/*
 * Checks the CSV reader and writer, the UTF-8 file helpers around them and the guard for cells
 * that look like formulas. Parsing is pinned by a table of small texts, then rows full of special
 * characters go out through CsvJoinFields and must come back equal through the own parser,
 * Python's csv module and the SQLite shell. The file tests cover the byte order mark, locks,
 * links, special files and size limits. Python and the sqlite3 shell must be installed, or their
 * tests fail.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/AppCsvUtils.h"
#include "core/LocalSchemaManager.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

struct TParseCase {
  const char* Name;
  std::string Text;
  TCsvRows Rows;
};

TEST(AppCsvUtils, ParseTable) {
  const TParseCase cases[] = {
      {"crlf", "a,b\r\nc", {{"a", "b"}, {"c"}}},
      {"lf", "a,b\nc", {{"a", "b"}, {"c"}}},
      {"lone cr", "a,b\rc", {{"a", "b"}, {"c"}}},
      {"empty line is a row", "a\r\n\r\n", {{"a"}, {""}}},
      {"empty line lf", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"cr then crlf", "a\r\r\nb", {{"a"}, {""}, {"b"}}},
      {"trailing line end adds no row", "a,b\r\n", {{"a", "b"}}},
      {"trailing comma", "a,", {{"a", ""}}},
      {"only comma", ",", {{"", ""}}},
      {"empty text", "", {}},
      {"quoted specials", "\"x,\"\"y\"\"\r\nz\",w", {{"x,\"y\"\r\nz", "w"}}},
      {"quoted then plain", "\"ab\"cd", {{"abcd"}}},
      {"plain with quoted part", "ab\"cd\"ef", {{"abcdef"}}},
      {"unterminated quote", "a,\"bc\r\nd,e", {{"a", "bc\r\nd,e"}}},
      {"unterminated empty quote", "a,\"", {{"a", ""}}},
      {"two quotes alone", "\"\"", {}},
      {"two quotes then line end", "\"\"\r\n", {{""}}},
      {"two quotes after a row", "a\n\"\"", {{"a"}}},
      {"spaces kept", " a , b ,\t", {{" a ", " b ", "\t"}}},
      {"ragged rows", "a,b,c\nd\ne,f", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
      {"korean", "메뉴,가격\n아메리카노,4500", {{"메뉴", "가격"}, {"아메리카노", "4500"}}},
      {"quote doubled at end of text", "\"a\"\"", {{"a\""}}},
  };
  // A last line without a line end counts as a row only if it holds text or a comma. So two quotes
  // alone give no row, the same quotes before a line end give one empty cell, and "a," gives two
  // cells. An open quote runs to the end of the text, taking commas and line ends with it.
  for (const auto& c : cases) EXPECT_EQ(CsvParseText(c.Text), c.Rows) << c.Name;
}

TEST(AppCsvUtils, QuoteAndJoin) {
  EXPECT_EQ(CsvQuoteField(""), "");
  EXPECT_EQ(CsvQuoteField("   "), "   ");
  EXPECT_EQ(CsvQuoteField(" plain "), " plain ");
  EXPECT_EQ(CsvQuoteField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvQuoteField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvQuoteField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(CsvQuoteField("a\rb"), "\"a\rb\"");
  // One quote becomes four: the outer pair, and the inner quote doubled.
  EXPECT_EQ(CsvQuoteField("\""), "\"\"\"\"");
  EXPECT_EQ(CsvJoinFields({"a", "", "c"}), "a,,c");
  EXPECT_EQ(CsvJoinFields({}), "");
  // No fields and one empty field both join to an empty line, so the difference is lost in
  // writing. Read back, a line end after it gives a row with one empty cell.
  EXPECT_EQ(CsvJoinFields({""}), "");
  EXPECT_EQ(CsvJoinFields({"x,y", "z"}), "\"x,y\",z");
}

// Rows meant to break a writer: every special character, alone and together.
TCsvRows TrickyRows() {
  // Each row has exactly three cells, because the SQLite test loads them into a table of three
  // columns and reads them by index.
  return {
      {"name", "note", "price"},
      {"plain", "with, comma", "4500"},
      {"q\"uote", "\"", "\"\""},
      {"multi\r\nline", "lf\nonly", "lone\rcr"},
      {"", " spaced ", ",\r\n\","},
      {"아메리카노 (ICE)", "샷 추가, 시럽\n없음", "😀"},
      {"trailing\r\n", "\n", "x"},
  };
}

std::string BuildCsv(const TCsvRows& rows) {
  std::string text;
  for (const auto& row : rows) text += CsvJoinFields(row) + "\r\n";
  return text;
}

TEST(AppCsvUtils, JoinThenParseRoundTrips) {
  const auto rows = TrickyRows();
  EXPECT_EQ(CsvParseText(BuildCsv(rows)), rows);
  // With LF line ends too; the ending of the last line is optional.
  std::string lf;
  for (const auto& row : rows) lf += CsvJoinFields(row) + "\n";
  // Drops only the final line end. The last cell is "x", so the last line still has content and
  // counts as a row.
  lf.pop_back();
  EXPECT_EQ(CsvParseText(lf), rows);
}

TEST(AppCsvUtils, FilesReadBackByPythonCsvModule) {
  const std::string python = FindDebianPython();
  ASSERT_FALSE(python.empty()) << "python3 is needed";
  TTempDir dir;
  const auto rows = TrickyRows();
  // The "menu" folder does not exist yet, so the writer has to create it.
  const std::string csvFile = dir.File("menu/items.csv");
  WriteUtf8BomTextFile(csvFile, BuildCsv(rows));
  const std::string script = dir.File("read.py");
  // newline='' keeps Python from translating the CR and LF inside quoted cells, and utf-8-sig
  // removes the byte order mark, which would otherwise stick to the first cell.
  WriteFileBytes(script,
                 "import csv, json, sys\n"
                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                 "    print(json.dumps(list(csv.reader(f))))\n");
  auto r = RunTool({python, script, csvFile});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  const auto parsed = nlohmann::json::parse(r.StdOut);
  EXPECT_EQ(parsed.get<TCsvRows>(), rows);
}

TEST(AppCsvUtils, FilesReadBackBySqliteImport) {
  const std::string cli = TLocalSchemaManager::FindSqliteCli();
  ASSERT_FALSE(cli.empty()) << "the sqlite3 shell is needed";
  TTempDir dir;
  const auto rows = TrickyRows();
  const std::string csvFile = dir.File("items.csv");
  WriteUtf8BomTextFile(csvFile, BuildCsv(rows));
  // The table is created before the import, so the shell loads the first line as data instead of
  // taking column names from it. Ordering by rowid gives the rows back in file order.
  auto r = RunTool({cli, dir.File("import.db"), "CREATE TABLE t(a TEXT, b TEXT, c TEXT);", ".import --csv " + csvFile + " t",
                    ".mode json", "SELECT a, b, c FROM t ORDER BY rowid;"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  const auto parsed = nlohmann::json::parse(r.StdOut);
  // Stops here on a wrong row count, since the loop indexes the result by the expected rows.
  ASSERT_EQ(parsed.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(parsed[i]["a"], rows[i][0]) << i;
    EXPECT_EQ(parsed[i]["b"], rows[i][1]) << i;
    EXPECT_EQ(parsed[i]["c"], rows[i][2]) << i;
  }
}

TEST(AppCsvUtils, ReadAndWriteUtf8Files) {
  TTempDir dir;
  struct TCase {
    std::string Bytes, Text;
  } cases[] = {
      {"plain\r\ntext\n", "plain\r\ntext\n"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only one mark is dropped
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF\xBB" "x", "\xEF\xBB" "x"},
      {"", ""},
      {"bad \xFF\xC3 bytes", "bad \xFF\xC3 bytes"},  // kept as they stand
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string f = dir.File("r" + std::to_string(n++));
    WriteFileBytes(f, c.Bytes);
    EXPECT_EQ(ReadUtf8TextFile(f), c.Text) << n;
  }
  EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBF"));
  // Two bytes are an incomplete mark, so they count as text and stay in what is read.
  EXPECT_FALSE(HasUtf8Bom("\xEF\xBB"));
  EXPECT_FALSE(HasUtf8Bom("\xBB\xEF\xBF"));

  const std::string nested = dir.File("a/b/c/out.csv");
  // Empty text still produces a file, holding just the three bytes of the mark.
  WriteUtf8BomTextFile(nested, "");
  EXPECT_EQ(ReadFileBytes(nested), "\xEF\xBB\xBF");
  WriteUtf8BomTextFile(nested, "메뉴\r\n");
  EXPECT_EQ(ReadFileBytes(nested), "\xEF\xBB\xBF메뉴\r\n");
  WriteUtf8BomTextFile(nested, "x");  // replaces, no leftovers from the longer file
  EXPECT_EQ(ReadFileBytes(nested), "\xEF\xBB\xBFx");
  EXPECT_EQ(ReadUtf8TextFile(nested), "x");
}

TEST(AppCsvUtils, FileErrorsReachTheCaller) {
  TTempDir dir;
  EXPECT_THROW(ReadUtf8TextFile(dir.File("missing.csv")), std::runtime_error);
  // A folder cannot be created below a plain file.
  WriteFileBytes(dir.File("plain"), "x");
  EXPECT_THROW(WriteUtf8BomTextFile(dir.File("plain/sub/out.csv"), "x"), std::runtime_error);
  // Held exclusively by a writer: reading refuses.
  const std::string f = dir.File("held.csv");
  WriteFileBytes(f, "a,b");
  int writer = ::open(f.c_str(), O_RDWR);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  EXPECT_THROW(ReadUtf8TextFile(f), std::runtime_error);
  ::close(writer);
  // The same file reads once the descriptor is closed, so the refusal above came from the lock.
  EXPECT_EQ(ReadUtf8TextFile(f), "a,b");
}

TEST(AppCsvUtils, OutsideFilesAreReadOnlyWhenPlainAndWithinTheirSize) {
  TTempDir dir;
  WriteFileBytes(dir.File("plain.csv"), "\xEF\xBB\xBF" "a,b\r\n");
  WriteFileBytes(dir.File("outside.txt"), "secret");
  // The target of this link is a readable file, yet the link is refused for being a link. The
  // dangling one gets the same answer and not NotFound, so the entry itself is judged and not what
  // it points to.
  ASSERT_EQ(::symlink(dir.File("outside.txt").c_str(), dir.File("link.csv").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("missing.txt").c_str(), dir.File("dangling.csv").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("pipe.csv").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.File("folder.csv").c_str(), 0700), 0);
  // A sparse file: its size is refused before a byte of it is read.
  {
    const int fd = ::open(dir.File("huge.csv").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets a length of 4 GiB without writing any data, far above the 16 MiB limit used in its
    // case.
    ASSERT_EQ(::ftruncate(fd, int64_t{1} << 32), 0);
    ::close(fd);
  }
  WriteFileBytes(dir.File("ten.csv"), std::string(10, 'x'));
  struct {
    const char* File;
    size_t Limit;
    TTextFileRefusal Want;
    const char* Text;
  } cases[] = {
      {"plain.csv", 100, TTextFileRefusal::None, "a,b\r\n"},
      {"link.csv", 100, TTextFileRefusal::NotRegularFile, ""},
      {"dangling.csv", 100, TTextFileRefusal::NotRegularFile, ""},
      {"pipe.csv", 100, TTextFileRefusal::NotRegularFile, ""},  // and no wait for a writer
      {"folder.csv", 100, TTextFileRefusal::NotRegularFile, ""},
      {"missing.csv", 100, TTextFileRefusal::NotFound, ""},
      {"huge.csv", size_t{16} << 20, TTextFileRefusal::TooLarge, ""},
      {"ten.csv", 10, TTextFileRefusal::None, "xxxxxxxxxx"},
      {"ten.csv", 9, TTextFileRefusal::TooLarge, ""},
  };
  // The limit is inclusive: ten bytes pass with a limit of 10 and are too large with 9.
  for (const auto& c : cases) {
    std::string text = "untouched";
    EXPECT_EQ(ReadOutsideUtf8TextFile(dir.File(c.File), c.Limit, text), c.Want) << c.File << " " << c.Limit;
    // The output argument may change only on success, so a refused file must leave the caller's
    // text as it was.
    EXPECT_EQ(text, c.Want == TTextFileRefusal::None ? std::string(c.Text) : std::string("untouched")) << c.File;
  }
}

TEST(AppCsvUtils, RowsComeOneAtATimeAndAWideRowStopsTheRead) {
  const std::string text = "a,b\r\n\r\nc,d,e\r\nf";
  TCsvRows seen;
  EXPECT_TRUE(CsvForEachRow(text, 3, [&](TCsvRow& row) { seen.push_back(row); }));
  EXPECT_EQ(seen, CsvParseText(text));
  seen.clear();
  // With a limit of two cells the third row is too wide. The two rows before it have been
  // delivered already, the wide one is not, and "f" after it is never reached, so a caller must
  // expect partial results when false comes back.
  EXPECT_FALSE(CsvForEachRow(text, 2, [&](TCsvRow& row) { seen.push_back(row); }));
  EXPECT_EQ(seen, (TCsvRows{{"a", "b"}, {""}}));
  // A megabyte of commas is one row of a million cells: refused at the limit.
  size_t rows = 0;
  // 1048576 commas would make 1048577 cells. The callback count of zero shows that no part of the
  // row is handed over.
  EXPECT_FALSE(CsvForEachRow(std::string(1 << 20, ','), 1024, [&](TCsvRow&) { ++rows; }));
  EXPECT_EQ(rows, 0u);
}

TEST(AppCsvUtils, FormulaCellsAreGuardedAndReadBackUnchanged) {
  // The minus sign case is U+2212, not the ASCII hyphen. Its literal is split before the 5,
  // because a hex escape would otherwise take the digit as part of itself.
  struct {
    std::string Cell, Written;
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"+82 10", "'+82 10"},
      {"-5", "'-5"},
      {"\xE2\x88\x92" "5", "'\xE2\x88\x92" "5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"'=x", "''=x"},  // already in the guarded form: guarded again
      {"''-x", "'''-x"},
      {"'plain", "'plain"},  // an apostrophe alone is no guard
      {"'", "'"},
      {"Latte", "Latte"},
      {" =x", " =x"},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvGuardFormula(c.Cell), c.Written) << c.Cell;
    // Removing the guard takes off one apostrophe, and only when a formula start follows the
    // apostrophes. That is why "'=x" must be written as "''=x": left alone, it would read back as
    // "=x". "'plain" needs no such step and stays unchanged both ways.
    EXPECT_EQ(CsvUnguardFormula(CsvGuardFormula(c.Cell)), c.Cell) << c.Cell;
  }
}

}  // namespace
}  // namespace varnel::test
