// The platform wrappers: arithmetic and rectangles as Windows does them,
// libraries, files, the safe URL and folder openers and the folder chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/PathUtils.h"
#include "core/PlatformCompat.h"
#include "core/PlatformSeams.h"
#include "support/FakeScreens.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

// The exact quotient 10 * 3 / 4 is 7.5 and gives 8, while -7.5 gives -8, so halves move away from
// zero on both sides. 65536 * 65536 is 2^32, which no 32-bit int holds, so the product has to be
// formed in a wider type before the division. A zero divisor answers -1 instead of trapping.
TEST(CompatMulDiv, RoundsHalfAwayFromZeroWithWideIntermediate) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},     {-10, 3, 4, -8},   {7, 120, 96, 9},        {16, 144, 96, 24},
      {4, 144, 96, 6},   {5, 1, 0, -1},     {65536, 65536, 65536, 65536},
      {1024, 144, 96, 1536}, {3, 1, 2, 2},  {-3, 1, 2, -2},         {3, 1, -2, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(CompatMulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(CompatRects, InflateOffsetAndHitTestLikeWindows) {
  TRect r{10, 20, 30, 40};
  // Inflating moves every edge outwards, so left 10 becomes 8 and right 30 becomes 32. The result
  // is 24 wide and 26 high, which is why the offset by -8 and -17 lands on {0, 0, 24, 26}.
  CompatInflateRect(r, 2, 3);
  EXPECT_EQ(r, (TRect{8, 17, 32, 43}));
  CompatOffsetRect(r, -8, -17);
  EXPECT_EQ(r, (TRect{0, 0, 24, 26}));
  EXPECT_TRUE(CompatPtInRect(r, {0, 0}));
  EXPECT_TRUE(CompatPtInRect(r, {23, 25}));
  EXPECT_FALSE(CompatPtInRect(r, {24, 10}));  // right edge lies outside
  EXPECT_FALSE(CompatPtInRect(r, {10, 26}));
  EXPECT_EQ(IntersectRects({0, 0, 10, 10}, {5, 5, 20, 20}), (TRect{5, 5, 10, 10}));
  // Rectangles that merely share the edge x = 10 overlap in a strip of width 0, and that counts as
  // empty.
  EXPECT_TRUE(IntersectRects({0, 0, 10, 10}, {10, 0, 20, 10}).IsEmpty());
}

TEST(CompatLibraries, LoadLookUpAndReportFailures) {
  TLibraryHandle m = CompatLoadLibrary("libm.so.6");
  ASSERT_NE(m, nullptr) << CompatLastLibraryError();
  // The lookup yields an untyped address, so the cast has to match the real signature of cos
  // before the call.
  auto* cosine = reinterpret_cast<double (*)(double)>(CompatGetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(CompatGetProcAddress(m, "no_such_function_here"), nullptr);
  // The code is read straight after the failing call, before another wrapper can replace it. A
  // missing function gives 127 and a library that cannot be loaded gives 126, so a caller can tell
  // them apart.
  EXPECT_EQ(CompatGetLastError(), 127u);
  EXPECT_TRUE(CompatFreeLibrary(m));

  EXPECT_EQ(CompatLoadLibrary("/nowhere/libKCP.so"), nullptr);
  EXPECT_EQ(CompatGetLastError(), 126u);
  EXPECT_FALSE(CompatLastLibraryError().empty());
  EXPECT_EQ(CompatLoadLibrary(""), nullptr);
  EXPECT_FALSE(CompatFreeLibrary(nullptr));
}

TEST(CompatFiles, FileExistsFollowsLinksAndSkipsFolders) {
  test::TTempDir dir;
  std::string file = dir.File("a.txt");
  std::ofstream(file) << "x";
  std::filesystem::create_symlink(file, dir.File("link.txt"));
  // The target gone.txt is never created, so the link itself exists but following it leads
  // nowhere.
  std::filesystem::create_symlink(dir.File("gone.txt"), dir.File("dangling.txt"));
  EXPECT_TRUE(CompatFileExists(file));
  EXPECT_TRUE(CompatFileExists(dir.File("link.txt")));
  EXPECT_FALSE(CompatFileExists(dir.File("dangling.txt")));
  EXPECT_FALSE(CompatFileExists(dir.Path()));
  EXPECT_FALSE(CompatFileExists(dir.File("missing.txt")));
  EXPECT_FALSE(CompatFileExists(""));
}

// The head of a file, read without raising whatever the file turns out to
// be (the process check reads /proc files of processes that may end meanwhile).
TEST(CompatFiles, AFileHeadIsReadBoundedAndAnErrorRaisesNothing) {
  test::TTempDir dir;
  std::ofstream(dir.File("comm"), std::ios::binary) << "DaouVP\n";
  std::string bytes = "stale";
  // The file has 7 bytes, so a limit of 4096 returns all of them and a limit of 3 cuts the text to
  // "Dao". The output is replaced, not appended to, or "stale" would still lead it.
  EXPECT_TRUE(ReadFileHead(dir.File("comm"), 4096, bytes));
  EXPECT_EQ(bytes, "DaouVP\n");
  EXPECT_TRUE(ReadFileHead(dir.File("comm"), 3, bytes));
  EXPECT_EQ(bytes, "Dao");
  // A folder opens and then fails to read, as an ended process's file does.
  bytes = "stale";
  EXPECT_NO_THROW(EXPECT_FALSE(ReadFileHead(dir.Path(), 4096, bytes)));
  // A failed read empties the output, so a caller that ignores the result cannot go on with the
  // previous file's bytes.
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(ReadFileHead(dir.File("missing"), 4096, bytes));
  // Files under /proc report a size of 0, so the reader has to go by the bytes it receives and not
  // by the size.
  EXPECT_TRUE(ReadFileHead("/proc/self/stat", 4096, bytes));
  EXPECT_NE(bytes.find(')'), std::string::npos);
}

TEST(CompatFiles, ReadFileTextJoinsLinesWithLineFeeds) {
  test::TTempDir dir;
  std::string file = dir.File("script.sql");
  // The literal is split after the byte order mark because C is a hex digit and would otherwise be
  // taken into the \xBF escape.
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" "CREATE TABLE a;\r\n-- 한국어\r\nSELECT 1;";
  std::string text;
  ReadFileText(file, std::nullopt, text);
  // The byte order mark is dropped, each CR LF becomes one LF, and the last line gains an LF the
  // file did not have.
  EXPECT_EQ(text, "CREATE TABLE a;\n-- 한국어\nSELECT 1;\n");
  EXPECT_THROW(ReadFileText(dir.File("missing.sql"), std::nullopt, text), std::runtime_error);
}

TEST(CompatUrls, OnlyHttpAndHttpsAddressesAreOpened) {
  test::TRecordingOpener opener;
  struct Case {
    const char* url;
    bool opens;
    const char* passed;
  } cases[] = {
      {"  https://office.varnel.ai/help  ", true, "https://office.varnel.ai/help"},
      {"http://127.0.0.1:8080/x?y=1", true, "http://127.0.0.1:8080/x?y=1"},
      {"HTTPS://Example.com", true, "HTTPS://Example.com"},
      {"https://[::1]:9/", true, "https://[::1]:9/"},
      {"", false, nullptr},
      {"   ", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"ftp://example.com/a", false, nullptr},
      {"/usr/bin/xterm", false, nullptr},
      {"//example.com", false, nullptr},
      {"https://", false, nullptr},
      {"https://:443/", false, nullptr},
      {"https://user@/path", false, nullptr},
      {"https://exa mple.com", false, nullptr},
      {"https://example.com/\n--option", false, nullptr},
      {"httpsx://example.com", false, nullptr},
  };
  for (const auto& c : cases) {
    // The recorder gathers addresses across all cases, so each case compares with the count before
    // its own call.
    size_t before = opener.Urls.size();
    EXPECT_EQ(OpenUrlInBrowser(c.url), c.opens) << c.url;
    if (c.opens) {
      ASSERT_EQ(opener.Urls.size(), before + 1) << c.url;
      EXPECT_EQ(opener.Urls.back(), c.passed);
    } else {
      EXPECT_EQ(opener.Urls.size(), before) << c.url;
    }
  }
  // A valid address still answers false when the opener itself reports failure.
  opener.Answer = false;
  EXPECT_FALSE(OpenUrlInBrowser("https://office.varnel.ai"));
}

TEST(CompatUrls, FolderOpensWithoutTrailingDelimiter) {
  test::TRecordingOpener opener;
  OpenFolderInShell("/tmp/varnel/");
  OpenFolderInShell("/");
  OpenFolderInShell("");
  // Of the three calls only the first reaches the opener; the root folder and the empty path are
  // dropped.
  ASSERT_EQ(opener.Folders.size(), 1u);
  EXPECT_EQ(opener.Folders[0], "/tmp/varnel");
}

TEST(CompatFolders, PickFolderCreatesTheStartAndAnswersAbsolute) {
  test::TTempDir dir;
  test::TScriptedFileChooser chooser;
  std::string start = dir.File("exports/2024");
  std::string folder = "stale";
  // No answer is scripted yet, which acts as a cancelled dialog: the start folder has been created
  // all the same, and the output is cleared.
  EXPECT_FALSE(PickFolder("내보낼 폴더", start, folder));
  EXPECT_TRUE(std::filesystem::is_directory(start));
  EXPECT_EQ(folder, "");
  EXPECT_EQ(chooser.AskedCaption, "내보낼 폴더");
  EXPECT_EQ(chooser.AskedFolder, start);

  chooser.AnswerFolder = dir.File("exports/../exports/2024");
  ASSERT_TRUE(PickFolder("x", start, folder));
  // The answer's ".." is resolved, so exports/../exports/2024 comes back as the start path with a
  // trailing slash.
  EXPECT_EQ(folder, start + "/");

  // Folders are counted before and after, because an empty start path must reach the chooser as it
  // is and create nothing.
  int created = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) created += e.is_directory();
  chooser.AnswerFolder.clear();
  EXPECT_FALSE(PickFolder("x", "", folder));
  int after = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) after += e.is_directory();
  EXPECT_EQ(created, after);
  EXPECT_EQ(chooser.AskedFolder, "");
}

}  // namespace
}  // namespace varnel
