/*
 * Checks that one copy of the program runs per database, and that a later copy brings the first to
 * the front or explains itself. The key comes from the database path and names a small block file,
 * where the first copy publishes its process id and window. A second Acquire in the same process
 * plays the later copy, after the test has rewritten the block to look like another process's. The
 * fake activator stands between the retry loop and any real window.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/startup/AppSingleInstance.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Touches no window: it returns the answer the test has set and records how often and with which
// key it was asked.
class TFakeActivator : public IInstanceActivator {
 public:
  bool Activate(const std::string& key) override {
    ++calls;
    lastKey = key;
    return answer;
  }
  int calls = 0;
  bool answer = false;
  std::string lastKey;
};

class AppSingleInstanceTest : public DataDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the lines below read temp_.
    DataDirTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
    // With the usual pause of 100 the 40 tries of a refused start take about four seconds. A pause
    // of 1 keeps the test short, and TearDown puts 100 back.
    TAppSingleInstance::SetRetryPauseForTests(1);
    TAppSingleInstance::SetActivator(&activator_);
    // A program name no other running process has, so the search by name
    // never finds a test running beside this one.
    SetExePathOverrideForTests(temp_->File("varnel-test-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    TAppSingleInstance::Release();
    // The activator was registered as a plain pointer to a member of this fixture, so it is
    // withdrawn before the fixture is destroyed.
    TAppSingleInstance::SetActivator(nullptr);
    TAppSingleInstance::SetRetryPauseForTests(100);
    DataDirTest::TearDown();
  }
  // What another process would leave in the block: here the init process,
  // which is always alive.
  void BlockOfAnotherProcess(uint32_t window) {
    // There is no O_CREAT, so the block must already exist: a test calls Acquire first and this
    // helper afterwards.
    int fd = ::open(TAppSingleInstance::BlockPath(TAppSingleInstance::InstanceKey()).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    unsigned char b[12] = {0x53, 0x50, 0x47, 0x31, 1, 0, 0, 0};
    // The window goes into bytes 8 to 11, lowest byte first, after the magic and the process id 1.
    // For 0x1234 that gives 34 12 00 00.
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<unsigned char>(window >> (8 * i));
    ASSERT_EQ(::pwrite(fd, b, sizeof b, 0), 12);
    ::close(fd);
  }
  TFakeActivator activator_;
};

TEST(InstanceKeyTest, HashesTheLowerCasedPath) {
  // Both values fit a hash that starts at hex 1505 and, for each byte, multiplies by 33 and then
  // XORs the byte in. Empty text therefore gives the start value, padded to eight digits.
  EXPECT_EQ(TAppSingleInstance::KeyOfText("abc"), "0B873285");
  EXPECT_EQ(TAppSingleInstance::KeyOfText(""), "00001505");
}

TEST_F(AppSingleInstanceTest, KeyFollowsTheDatabaseIgnoringLetterCase) {
  const std::string key = TAppSingleInstance::InstanceKey();
  // KeyOfText gets the path already lower-cased here. InstanceKey does that itself and reads the
  // path anew on each call, which lets the changes of LOCALAPPDATA below show.
  EXPECT_EQ(key, TAppSingleInstance::KeyOfText(LowerAscii(TLocalSchemaManager::GetDatabasePath())));
  ::setenv("LOCALAPPDATA", UpperAscii(temp_->Path()).c_str(), 1);
  EXPECT_EQ(TAppSingleInstance::InstanceKey(), key) << "same path in other letter case";
  ::setenv("LOCALAPPDATA", (temp_->Path() + "/other").c_str(), 1);
  EXPECT_NE(TAppSingleInstance::InstanceKey(), key) << "another profile, another key";
}

TEST_F(AppSingleInstanceTest, FirstCopyHoldsTheLockAndPublishesItsWindow) {
  std::string error = "stale";
  ASSERT_TRUE(TAppSingleInstance::Acquire(error));
  EXPECT_EQ(error, "");
  const std::string key = TAppSingleInstance::InstanceKey();
  TInstanceBlock block;
  ASSERT_TRUE(TAppSingleInstance::ReadBlock(key, block));
  EXPECT_EQ(block.Magic, TAppSingleInstance::kMagic);
  EXPECT_EQ(block.ProcessId, static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(block.MainWindow, 0u);
  TAppSingleInstance::PublishMainWindow(0);
  ASSERT_TRUE(TAppSingleInstance::ReadBlock(key, block));
  EXPECT_EQ(block.MainWindow, 0u) << "a zero window is not published";
  TAppSingleInstance::PublishMainWindow(0x00C0FFEE);
  ASSERT_TRUE(TAppSingleInstance::ReadBlock(key, block));
  EXPECT_EQ(block.MainWindow, 0x00C0FFEEu);
  EXPECT_EQ(ReadFileBytes(TAppSingleInstance::BlockPath(key)).substr(0, 4), "SPG1");
  EXPECT_TRUE(ContainsText(ReadLog(), "AppSingleInstance: acquired for " + key));
}

TEST_F(AppSingleInstanceTest, LaterCopyActivatesTheFirstOrExplains) {
  std::string error;
  ASSERT_TRUE(TAppSingleInstance::Acquire(error));
  // Without this the block would still carry the test's own process id.
  BlockOfAnotherProcess(0x1234);

  activator_.answer = true;
  EXPECT_FALSE(TAppSingleInstance::Acquire(error));
  EXPECT_EQ(error, "") << "the first copy came to the front: no message";
  EXPECT_EQ(activator_.calls, 1);
  EXPECT_EQ(activator_.lastKey, TAppSingleInstance::InstanceKey());
  EXPECT_TRUE(ContainsText(ReadLog(), "AppSingleInstance: activated existing instance"));

  activator_.answer = false;
  // The count starts again, so the 40 below belongs to the refused start alone.
  activator_.calls = 0;
  EXPECT_FALSE(TAppSingleInstance::Acquire(error));
  EXPECT_EQ(activator_.calls, 40) << "about four seconds of tries";
  EXPECT_EQ(error,
            "Varnel AI가 이미 실행 중입니다.\r\n\r\n이미 열린 창을 확인해 주세요. 창이 보이지 않으면 작업 관리자에서 "
            "varnel.ai.exe를 종료한 뒤 다시 실행하세요.");
  EXPECT_TRUE(ContainsText(ReadLog(), "AppSingleInstance: duplicate instance, existing window not found"));
}

TEST_F(AppSingleInstanceTest, ABlockWithoutTheMagicCountsAsNone) {
  std::string error;
  ASSERT_TRUE(TAppSingleInstance::Acquire(error));
  // Twelve zero bytes have the right length, so the missing magic is what disqualifies the block.
  // The activator would answer true, yet it must not be asked.
  WriteFileBytes(TAppSingleInstance::BlockPath(TAppSingleInstance::InstanceKey()), std::string(12, '\0'));
  activator_.answer = true;
  EXPECT_FALSE(TAppSingleInstance::Acquire(error));
  // No block and no other process with this program's file name: nobody to ask.
  EXPECT_EQ(activator_.calls, 0);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace varnel::test
