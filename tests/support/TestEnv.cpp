/*
 * Gives each test a world of its own and takes it down again. DataDirTest makes the folder and
 * resets what lives as long as the process: environment, log state, clock and the rule for network
 * transfers. DatabaseTest puts an open, migrated database on top, so its set-up has to run the
 * base's first. Tear-down goes the other way and ends the database before its folder is removed.
 * The free helpers read and write whole files and run the sqlite3 shell as a separate process.
 */
#include "support/TestEnv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ChildProcess.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/NetworkThreadGuard.h"
#include "core/PathUtils.h"
#include "support/TestDb.h"

namespace fs = std::filesystem;

namespace varnel::test {

TTempDir::TTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "varnel-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer, so tmpl holds the real path
  // afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // A test may have taken the write right from the folder, which would stop its removal. The error
  // codes keep both calls from throwing out of a destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TMachineTurn::TMachineTurn(const std::string& resource) {
  const std::string path = (fs::temp_directory_path() / ("varnel-test-turn-" + resource + ".lock")).string();
  // Close-on-exec keeps a child process from inheriting the descriptor, since the lock would then
  // last until the child ended too. The file is left in place: were it deleted, two processes
  // could each lock a different file of the same name.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  // Waits as long as another holder has the lock. A signal only restarts the wait; any other error
  // gives up, and Held() is then false.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

TMachineTurn::~TMachineTurn() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

void DataDirTest::SetUp() {
  temp_ = std::make_unique<TTempDir>();
  ::setenv("LOCALAPPDATA", temp_->Path().c_str(), 1);
  ::unsetenv("USERPROFILE");
  ::unsetenv("PROGRAMDATA");
  ResetLogStateForTests();
  SetAppClockSource(nullptr);
  SetUiThreadTransferRule(TUiThreadTransferRule::Refuse);
  // Drops what was noted before this test, so that TearDown reports only its own transfers.
  TakeUiThreadTransfers();
}

void DataDirTest::TearDown() {
  // The test thread plays the UI thread: a transfer it asked for is a fault
  // of the code under test, whatever that code did with the refusal.
  for (const std::string& transfer : TakeUiThreadTransfers())
    ADD_FAILURE() << "network transfer asked on the UI thread: " << transfer;
  // Ended while the folder still exists, as the database file lies in it.
  Database::FinalizeInstance();
  ResetLogStateForTests();
  SetAppClockSource(nullptr);
  SetExePathOverrideForTests("");
  temp_.reset();
}

std::string DataDirTest::DataDir() const { return temp_->Path() + "/VarnelAI"; }
std::string DataDirTest::DbPath() const { return DataDir() + "/varnel-ai.db"; }

std::string DataDirTest::ReadLog() const {
  // Every day's file: a clock that runs past midnight, fake or real, moves
  // the log to the next day's file in the middle of a test, and a fake clock
  // set to another day writes beside the lines of the real one. The file
  // written last comes last, so what a test logs next is at the end.
  struct TFile {
    fs::file_time_type Written;
    std::string Path;
  };
  std::vector<TFile> files;
  std::error_code ec;
  // Without a logs folder the error code is set and the loop does not run, so the result is empty.
  for (const auto& entry : fs::directory_iterator(DataDir() + "/logs", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && name.starts_with("varnel-ai-") && name.ends_with(".log"))
      files.push_back({fs::last_write_time(entry.path(), ec), entry.path().string()});
  }
  std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) {
    // Files with the same write time go by path, which keeps the order the same from run to run.
    return a.Written != b.Written ? a.Written < b.Written : a.Path < b.Path;
  });
  std::string log;
  for (const TFile& file : files) log += ReadFileBytes(file.Path);
  return log;
}

void DatabaseTest::SetUp() {
  DataDirTest::SetUp();
  OpenAndMigrate();
}

void DatabaseTest::TearDown() { DataDirTest::TearDown(); }

void DatabaseTest::ExecSql(const std::string& sql) { Exec(sql); }

std::string DatabaseTest::QueryText(const std::string& sql) { return Column(sql); }

// Apart from SetUp so that a test can open the database again after ending it. The module comes
// first because the migrations run on it.
void DatabaseTest::OpenAndMigrate() {
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
}

// A missing file reads as empty, so a test that cares must check that it exists.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Makes the missing parent folders, since opening a stream for writing creates only the file.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string SqliteShell(const std::string& dbPath, const std::string& sql) {
  std::string cli = TLocalSchemaManager::FindSqliteCli();
  if (cli.empty()) throw std::runtime_error("sqlite3 shell not found on PATH");
  // The exit code is not looked at: the caller gets whatever the shell printed, up to a refusal as
  // well.
  auto r = RunChildProcess({cli, dbPath, sql}, 30000);
  return r.StdOut;
}

void SqliteShellWrite(const std::string& dbPath, const std::string& sql) {
  std::string cli = TLocalSchemaManager::FindSqliteCli();
  if (cli.empty()) throw std::runtime_error("sqlite3 shell not found on PATH");
  // A write the program has open is left alone. The shell then waits up to 5 seconds for the lock,
  // and the step throws if it is still held.
  if (dmDatabase && !dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
  // With -bail the shell stops at the first error and exits with a code other than 0, which the
  // check below relies on. The -cmd part runs before the statement, so the timeout already holds
  // for it.
  auto r = RunChildProcess({cli, "-bail", "-cmd", ".timeout 5000", dbPath, sql}, 30000);
  if (r.ExitCode != 0) throw std::runtime_error("the sqlite3 shell refused: " + sql);
}

std::string SourceDir() { return VARNEL_SOURCE_DIR; }
std::string InitialScriptPath() { return SourceDir() + "/database/migrations/001_init_local_sqlite.sql"; }

std::string TransportWordIn(const std::string& text) {
  static const char* const kWords[] = {"timed out",          "Timed out",         "Couldn't",     "Could not resolve",
                                       "Failed to connect",  "Connection refused", "curl",         "SSL",
                                       "HTTP error",         "status not expected", "request cancelled",
                                       "Response larger than", "constraint",       "SQLITE",       "no such table",
                                       "database is locked"};
  // The search minds upper and lower case, hence "timed out" and "Timed out". The order of the
  // list decides, not the place in the text: "SSL failure in curl" gives "curl".
  for (const char* word : kWords)
    if (text.find(word) != std::string::npos) return word;
  return std::string();
}

}  // namespace varnel::test
