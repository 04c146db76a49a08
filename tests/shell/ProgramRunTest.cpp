// The real program, started as a cashier's machine would start it: offscreen,
// against a temporary data folder.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "core/StrUtils.h"
#include "support/TestEnv.h"

extern char** environ;
namespace fs = std::filesystem;

namespace varnel::test {
namespace {

class ProgramRunTest : public DataDirTest {
 protected:
  pid_t Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (StartsWith(v, "LOCALAPPDATA=") || StartsWith(v, "XDG_RUNTIME_DIR=") || StartsWith(v, "QT_QPA_PLATFORM="))
        continue;
      env.push_back(v);
    }
    env.push_back("LOCALAPPDATA=" + temp_->Path());
    env.push_back("XDG_RUNTIME_DIR=" + temp_->Path());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = VARNEL_APP_PATH;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
  // Waits (bounded) until the log holds the text; not a timing check.
  bool WaitForLog(const std::string& text, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (ContainsText(ReadLog(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int WaitExit(pid_t pid, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -2;
  }
};

TEST_F(ProgramRunTest, StartsOncePerDatabaseBacksUpAndStopsInOrder) {
  pid_t first = Start();
  ASSERT_TRUE(WaitForLog("App bootstrap OK; log file: ")) << ReadLog();
  ASSERT_TRUE(WaitForLog("LocalBackup: completed "));

  // A second start on the same data folder asks the first to come forward and ends.
  pid_t second = Start();
  EXPECT_EQ(WaitExit(second, 20), 0);
  EXPECT_TRUE(WaitForLog("AppSingleInstance: activated existing instance"));
  EXPECT_TRUE(WaitForLog("Main: brought to the front by a second start"));

  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first), 0);

  const std::string log = ReadLog();
  for (const char* step : {"Bootstrap step 1: TdmDatabase.Initialize", "Bootstrap step 5: LogStoragePaths",
                           "DB ready: conn_orders=0 ro_orders=0 disk_orders=0 disk_journal=delete",
                           "App bootstrap OK; log file: " })
    EXPECT_TRUE(ContainsText(log, step)) << step;
  EXPECT_TRUE(ContainsText(log, "App bootstrap OK; log file: " + DataDir() + "/logs/varnel-ai-"));
  std::vector<std::string> finalize;
  for (const auto& line : SplitLines(log))
    if (ContainsText(line, " FinalizeAppDatabase: ")) finalize.push_back(line.substr(line.find("FinalizeAppDatabase: ")));
  // The terminate signal closes the window through its close steps, without
  // the question, before the registered shutdown stops the rest.
  const size_t closeDone = log.find("Main.HandleFormCloseQuery: done");
  ASSERT_NE(closeDone, std::string::npos);
  EXPECT_TRUE(ContainsText(log, "Main.HandleFormCloseQuery: confirm=True"));
  EXPECT_LT(log.find("Main.HandleFormCloseQuery: WebOrder.Shutdown"), closeDone);
  EXPECT_LT(closeDone, log.find("FinalizeAppDatabase: begin"));
  // The window and the print pool go before the database, so a job that
  // fails late still gets its print failure stored.
  EXPECT_LT(closeDone, log.find("Main.Destroy: done"));
  EXPECT_LT(log.find("Main.Destroy: done"), log.find("FinalizeAppDatabase: begin"));
  ASSERT_EQ(finalize.size(), 26u);
  EXPECT_EQ(finalize.front(), "FinalizeAppDatabase: begin");
  EXPECT_TRUE(StartsWith(finalize[1], "FinalizeAppDatabase: ReviewsAutoCollect.Stop ("));
  EXPECT_TRUE(ContainsText(log, "FinalizeAppDatabase: MenuCatalogSync.Shutdown ("));
  EXPECT_TRUE(ContainsText(log, "FinalizeAppDatabase: HubMenuCatalogTake.Shutdown ("));
  EXPECT_TRUE(ContainsText(log, "FinalizeAppDatabase: SalesRestoreSync.Shutdown ("));
  EXPECT_TRUE(ContainsText(log, "FinalizeAppDatabase: CouponSync.Shutdown ("));
  EXPECT_TRUE(StartsWith(finalize[23], "FinalizeAppDatabase: CopurchaseBatch.Stop ("));
  EXPECT_TRUE(StartsWith(finalize[24], "FinalizeAppDatabase: Database.FinalizeInstance ("));
  EXPECT_TRUE(std::regex_match(finalize.back(), std::regex(R"(FinalizeAppDatabase: done \(\d+ ms\))")));

  // The day's backup, named by the day the program started on: a sound copy
  // of the live database.
  const std::string completed = "LocalBackup: completed ";
  const size_t named = log.find(completed);
  ASSERT_NE(named, std::string::npos);
  const std::string backup = log.substr(named + completed.size(), log.find_first_of("\r\n", named) - named - completed.size());
  EXPECT_TRUE(StartsWith(backup, DataDir() + "/backups/varnel-ai-")) << backup;
  ASSERT_TRUE(fs::exists(backup)) << backup;
  EXPECT_EQ(TrimText(SqliteShell(backup, "PRAGMA integrity_check;")), "ok");
  const std::string count = "SELECT COUNT(*) FROM store_profiles;";
  EXPECT_EQ(SqliteShell(backup, count), SqliteShell(DbPath(), count));
}

TEST_F(ProgramRunTest, DifferentDataFoldersRunSideBySide) {
  pid_t first = Start();
  ASSERT_TRUE(WaitForLog("App bootstrap OK; log file: "));
  auto firstTemp = std::move(temp_);
  temp_ = std::make_unique<TTempDir>();
  ::setenv("LOCALAPPDATA", temp_->Path().c_str(), 1);
  pid_t second = Start();
  EXPECT_TRUE(WaitForLog("App bootstrap OK; log file: ")) << "another database, another instance";
  ::kill(second, SIGTERM);
  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_EQ(WaitExit(first), 0);
  firstTemp.reset();
}

}  // namespace
}  // namespace varnel::test
