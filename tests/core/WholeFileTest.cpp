// Files written whole: the new content replaces the old in one step, a
// failure leaves the old file and no temporary one, racing creators keep the
// first file, and two threads writing one file never mix their contents.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/WholeFile.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// A directory_iterator gives entries in no fixed order, so the names are sorted before they are
// compared. The tests compare the whole listing with a single name, so a temporary file left in
// the folder would fail them too.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WholeFileTest, ReplacesInOneStepAndLeavesNothingBehind) {
  TTempDir dir;
  const std::string f = dir.File("settings.json");
  EXPECT_TRUE(WriteFileWhole(f, std::string("first, and longer")));
  EXPECT_TRUE(WriteFileWhole(f, std::string("second")));
  EXPECT_EQ(ReadFileBytes(f), "second");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings.json"});
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions. A write without
  // options ends at 0644, while the key test below asks for 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A leftover of a crash is no obstacle and never becomes the content.
  WriteFileBytes(WholeFileTempPath(f), "half of an old write");
  // This form hands the callback a path instead of taking the content. The callback makes the file
  // there itself, and only its true return lets that file take the place of the old one.
  EXPECT_TRUE(WriteFileWhole(f, [](const std::string& temp) {
    EXPECT_FALSE(fs::exists(temp)) << "the fill starts from nothing";
    WriteFileBytes(temp, "third");
    return true;
  }));
  EXPECT_EQ(ReadFileBytes(f), "third");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings.json"});

  CopyFileWhole(f, dir.File("copy.json"));
  EXPECT_EQ(ReadFileBytes(dir.File("copy.json")), "third");
  // The target already holds "third" from the copy above, so the next line shows that a missing
  // source leaves an existing target alone.
  EXPECT_THROW(CopyFileWhole(dir.File("missing"), dir.File("copy.json")), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(dir.File("copy.json")), "third");
}

TEST(WholeFileTest, AFailedWriteKeepsTheOldFile) {
  TTempDir dir;
  const std::string f = dir.File("data.bin");
  WriteFileBytes(f, "old");
  struct TCase {
    const char* name;
    std::function<bool(const std::string&)> fill;
  };
  // The first two cases leave a half-written temporary file behind, which the writer has to
  // remove. The third returns true without making a file, so a true return alone does not count as
  // success.
  const TCase cases[] = {
      {"throws", [](const std::string& t) -> bool {
         WriteFileBytes(t, "part");
         throw std::runtime_error("the source went away");
       }},
      {"gives up", [](const std::string& t) {
         WriteFileBytes(t, "part");
         return false;
       }},
      {"writes nothing", [](const std::string&) { return true; }},
  };
  for (const auto& c : cases) {
    // A fill that returns false also surfaces as an exception. The false return of WriteFileWhole
    // is kept for a file that was already there, as in the key test.
    EXPECT_THROW(WriteFileWhole(f, c.fill), std::runtime_error) << c.name;
    EXPECT_EQ(ReadFileBytes(f), "old") << c.name;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"data.bin"}) << c.name;
  }
  // A folder where the file should go: the rename fails and says which file.
  const std::string blocked = dir.File("blocked");
  fs::create_directories(blocked + "/inside");
  try {
    WriteFileWhole(blocked, std::string("x"));
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not save " + blocked);
  }
  // By the time the rename fails the temporary file is complete, so this failure path needs its
  // own removal.
  EXPECT_FALSE(fs::exists(WholeFileTempPath(blocked)));
  EXPECT_THROW(WriteFileWhole(dir.File("no/such/folder/f"), std::string("x")), std::runtime_error);
  EXPECT_THROW(SyncFolder(dir.File("no-such-folder")), std::runtime_error);
}

TEST(WholeFileTest, RacingCreatorsKeepTheFirstFile) {
  TTempDir dir;
  const std::string key = dir.File("seal.key");
  const TWholeFileOptions keep{TWholeFilePlacing::KeepExisting, 0600};
  // The two placings use different temporary names for one target.
  EXPECT_NE(WholeFileTempPath(key, TWholeFilePlacing::KeepExisting), WholeFileTempPath(key));
  EXPECT_TRUE(WriteFileWhole(key, std::string("first"), keep));
  // Finding the file already present is an ordinary answer, false without an exception, and the
  // second content is dropped.
  EXPECT_FALSE(WriteFileWhole(key, std::string("second"), keep));
  EXPECT_EQ(ReadFileBytes(key), "first");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"seal.key"});
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WholeFileTest, ThreadsWritingOneFileTakeTurns) {
  TTempDir dir;
  const std::string f = dir.File("avatar.png");
  std::vector<std::thread> writers;
  // The lambda copies w, because the loop changes it while earlier threads run. The path is shared
  // by reference, which holds because the threads are joined before f goes out of scope.
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      const std::string content(200000, static_cast<char>('a' + w));
      for (int i = 0; i < 20; ++i) EXPECT_NO_THROW(WriteFileWhole(f, content));
    });
  for (auto& t : writers) t.join();
  const std::string got = ReadFileBytes(f);
  ASSERT_EQ(got.size(), 200000u);
  // Which writer comes last is not fixed, so the first byte names the winner and each other byte
  // must equal it.
  EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos) << "one writer's content, whole";
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"avatar.png"});
}

}  // namespace
}  // namespace varnel::test
