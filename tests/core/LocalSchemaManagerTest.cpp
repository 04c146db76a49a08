/*
 * Checks where the local database lives, how an older lite database is copied into that place, and
 * how rows are counted through the module's connection, a read-only one and the sqlite3 shell. The
 * tests steer the manager with environment variables such as PROGRAMDATA and PATH and work on real
 * SQLite files in a temporary folder. The ready check needs the database opened and the migrations
 * run first, because it counts the orders table.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace varnel::test {
namespace {

// Writes a small SQLite database of the given number of rows.
void MakeLiteDatabase(const std::string& path, int rows) {
  fs::create_directories(fs::path(path).parent_path());
  // A file left from an earlier call would already hold the table lite, and CREATE TABLE would
  // fail.
  fs::remove(path);
  sqlite3* h = nullptr;
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
  std::string sql = "CREATE TABLE lite (id INTEGER PRIMARY KEY, payload TEXT);";
  // Each payload is 400 characters, since hex writes two per byte. So 40 rows hold about 16,000
  // characters against 2,000 for 5 rows, and the file with more rows is plainly larger.
  for (int i = 0; i < rows; ++i) sql += "INSERT INTO lite (payload) VALUES (hex(randomblob(200)));";
  ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(h);
}

int64_t LiteRows(const std::string& path) {
  sqlite3* h = TLocalSchemaManager::OpenReadOnly(path);
  int64_t n = TLocalSchemaManager::QueryScalar(h, "SELECT COUNT(*) FROM lite");
  sqlite3_close_v2(h);
  return n;
}

class LocalSchemaManagerTest : public DataDirTest {
 protected:
  std::string ProgramDataDb() const { return temp_->Path() + "/pd/VarnelLite/varnel-lite.db"; }
  // The manager derives this place from LOCALAPPDATA; the first test below gets an empty path once
  // that variable is empty.
  std::string VirtualStoreDb() const { return temp_->Path() + "/VirtualStore/ProgramData/VarnelLite/varnel-lite.db"; }
  void UseProgramData() { ::setenv("PROGRAMDATA", (temp_->Path() + "/pd").c_str(), 1); }
};

// Walks through the fallbacks: LOCALAPPDATA, then USERPROFILE, then XDG_DATA_HOME, then HOME with
// .local/share added. An empty LOCALAPPDATA counts as missing, and each variable is taken away
// before the next one is set.
TEST_F(LocalSchemaManagerTest, DataFolderFollowsTheEnvironment) {
  const std::string base = temp_->Path();
  EXPECT_EQ(TLocalSchemaManager::GetDataDirectory(), base + "/VarnelAI");
  EXPECT_FALSE(fs::exists(base + "/VarnelAI")) << "asking for the folder does not create it";
  EXPECT_EQ(TLocalSchemaManager::GetDatabasePath(), base + "/VarnelAI/varnel-ai.db");
  EXPECT_TRUE(fs::is_directory(base + "/VarnelAI")) << "asking for the database path creates it";

  ::setenv("LOCALAPPDATA", "", 1);
  ::setenv("USERPROFILE", (base + "/profile").c_str(), 1);
  EXPECT_EQ(TLocalSchemaManager::GetDataDirectory(), base + "/profile/VarnelAI");
  ::unsetenv("USERPROFILE");
  ::setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  EXPECT_EQ(TLocalSchemaManager::GetDataDirectory(), base + "/xdg/VarnelAI");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", (base + "/home").c_str(), 1);
  EXPECT_EQ(TLocalSchemaManager::GetDataDirectory(), base + "/home/.local/share/VarnelAI");
  EXPECT_TRUE(TLocalSchemaManager::GetLegacyVirtualStoreDbPath().empty());
}

TEST_F(LocalSchemaManagerTest, OlderLiteDatabaseIsCopiedOnceAndTheLargerCopyWins) {
  struct Case {
    int programDataRows;  // -1: no file
    int virtualStoreRows;
    int expectRows;
  } cases[] = {{5, 5, 5}, {5, 40, 40}, {40, 5, 40}, {-1, 7, 7}, {9, -1, 9}};
  // Size decides and not the place: {5, 40, 40} takes the VirtualStore file, {40, 5, 40} the
  // ProgramData file. With -1 on one side the other file is taken.
  for (const auto& c : cases) {
    // The database copied in the previous case would stop this case's copy, so each case starts
    // from an empty folder.
    fs::remove_all(temp_->Path());
    fs::create_directories(temp_->Path());
    ResetLogStateForTests();  // the old log file went with the folder
    UseProgramData();
    if (c.programDataRows >= 0) MakeLiteDatabase(ProgramDataDb(), c.programDataRows);
    if (c.virtualStoreRows >= 0) MakeLiteDatabase(VirtualStoreDb(), c.virtualStoreRows);
    // Equal row counts give equal sizes: the ProgramData file then wins.
    if (c.programDataRows == c.virtualStoreRows) {
      ASSERT_EQ(fs::file_size(ProgramDataDb()), fs::file_size(VirtualStoreDb()));
    }
    TLocalSchemaManager::MigrateLegacyDatabase();
    ASSERT_TRUE(fs::exists(DbPath()));
    EXPECT_EQ(LiteRows(DbPath()), c.expectRows);
    if (c.programDataRows >= 0) {
      EXPECT_TRUE(fs::exists(ProgramDataDb())) << "the older file stays";
    }
    EXPECT_TRUE(ContainsText(ReadLog(), "DB.MigrateLegacy: copied "));
    // Once a database exists nothing is copied again.
    MakeLiteDatabase(VirtualStoreDb(), 80);
    // 80 rows are more than any case started with, so a second copy would show up as a count of
    // 80.
    TLocalSchemaManager::MigrateLegacyDatabase();
    EXPECT_EQ(LiteRows(DbPath()), c.expectRows);
  }
}

TEST_F(LocalSchemaManagerTest, FailedLiteCopyLeavesNoDatabaseBehind) {
  UseProgramData();
  // The text lacks the SQLite file header, so the copy has to fail on its source.
  WriteFileBytes(ProgramDataDb(), std::string(4096, 'x'));  // not a database
  EXPECT_THROW(TLocalSchemaManager::MigrateLegacyDatabase(), std::runtime_error);
  EXPECT_FALSE(fs::exists(DbPath()));
  // Reports every file left in the data folder, so a half-made temporary copy fails the test as
  // well as a database would.
  for (const auto& e : fs::directory_iterator(DataDir())) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(LocalSchemaManagerTest, StorageLinesNameEveryLocation) {
  LogStoragePaths("DB.test");
  std::string log = ReadLog();
  for (const char* key : {"DB.test: app_exe=", "DB.test: db_file=", "DB.test: conn_db=", "DB.test: sqlite3_dll=",
                          "DB.test: sqlite3_cli=", "DB.test: legacy_virtualstore_db="})
    EXPECT_TRUE(ContainsText(log, key)) << key;
  EXPECT_FALSE(ContainsText(log, "legacy_programdata_db")) << "PROGRAMDATA is unset";
  UseProgramData();
  // The new label tells the lines of this call from those of the first, which are in the same log.
  LogStoragePaths("DB.again");
  EXPECT_TRUE(ContainsText(ReadLog(), "DB.again: legacy_programdata_db=" + ProgramDataDb()));
}

TEST_F(LocalSchemaManagerTest, ShellIsFoundOnPathAfterTrimmingAndItsAnswersAreChecked) {
  SetExePathOverrideForTests(temp_->File("prog/varnel.ai"));
  std::string cli = "/usr/bin/sqlite3";
  ASSERT_TRUE(fs::exists(cli)) << "the sqlite3 shell is installed by install-deps";
  std::string oldPath = GetEnv("PATH");
  ::setenv("PATH", (std::string(" ") + temp_->Path() + "/none ::  /usr/bin  :/bin").c_str(), 1);
  // The PATH splits into a missing folder, an empty entry, "  /usr/bin  " and "/bin". The first
  // two are passed over, and the third matches once its blanks are trimmed.
  EXPECT_EQ(TLocalSchemaManager::FindSqliteCli(), cli);
  ::setenv("PATH", temp_->Path().c_str(), 1);
  EXPECT_EQ(TLocalSchemaManager::FindSqliteCli(), "");
  EXPECT_EQ(TLocalSchemaManager::RunCliScalar(DbPath(), "SELECT 1;"), -1) << "no shell";
  ::setenv("PATH", oldPath.c_str(), 1);

  // The shell could answer SELECT 1 without any existing file, so -1 shows that the file is
  // checked for.
  EXPECT_EQ(TLocalSchemaManager::RunCliScalar(DbPath(), "SELECT 1;"), -1) << "no database file";
  MakeLiteDatabase(DbPath(), 3);
  struct Case {
    const char* sql;
    int64_t expect;
  } cases[] = {{"SELECT COUNT(*) FROM lite;", 3},
               {"SELECT -42;", -1 * 42},
               {"SELECT 'abc';", -1},
               {"SELECT * FROM missing_table;", -1},
               {"SELECT 1 WHERE 0;", -1}};
  // Text, an SQL error and an empty result all come back as -1, while -42 passes as a real answer.
  // A query whose true answer is -1 therefore cannot be told from a failure.
  for (const auto& c : cases) EXPECT_EQ(TLocalSchemaManager::RunCliScalar(DbPath(), c.sql), c.expect) << c.sql;
}

TEST_F(LocalSchemaManagerTest, ReadyCheckComparesTheThreeCounts) {
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  // The orders table must exist by now, or there would be nothing to count; the migration run
  // above creates it.
  TLocalSchemaManager::RunReadyCrossCheck();
  std::string log = ReadLog();
  EXPECT_TRUE(ContainsText(log, "DB ready: conn_orders=0 ro_orders=0 disk_orders=0 disk_journal=delete"));
  EXPECT_FALSE(ContainsText(log, "WARNING"));

  // An uncommitted write on the module's connection is seen only there.
  bool started = DbBeginWrite();
  ExecSqlDirect(dmDatabase->Connection(),
                "INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('o1', 's', "
                "'2025-03-14T09:00:00', 'PENDING')");
  EXPECT_EQ(QueryConnectionScalarInt64(dmDatabase->Connection(), "SELECT COUNT(*) FROM orders"), 1);
  // With a rollback journal, another connection can read while a write is open, and it sees the
  // last committed state: no orders.
  EXPECT_EQ(TLocalSchemaManager::CountOrdersReadOnly(), 0);
  // Rolls back only if DbBeginWrite really started the transaction, which is what started records.
  DbRollbackIfStarted(started);
  EXPECT_EQ(TLocalSchemaManager::CountOrdersOnDisk(), 0);
}

}  // namespace
}  // namespace varnel::test
