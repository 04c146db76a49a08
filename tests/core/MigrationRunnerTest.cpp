/*
 * Checks how a script is split into statements, then runs the migration on real database files in
 * a temporary folder. A test first places the program and its script, then opens the database,
 * then calls Run, which works on that open connection. The schema_meta table marks a database that
 * has had the script: without it the file is backed up and the script runs, with it only the
 * upgrade does. When a statement fails, the backup is put back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace varnel::test {
namespace {

TEST(SqlScriptLoaderTest, SplitsStatementsByTheLineRules) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expect;
  } cases[] = {
      {"comments indented with blanks or tabs are skipped",
       "  -- one\n\t-- two\nSELECT 1;\n", {"SELECT 1"}},
      {"a single dash is not a comment", "-\nSELECT 2;", {"- SELECT 2"}},
      {"a statement over three lines",
       "CREATE TABLE t (\r\n    a TEXT\r\n);\r\n", {"CREATE TABLE t ( a TEXT )"}},
      {"a last statement without a semicolon runs", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
      {"a lone semicolon ends the unfinished statement", "SELECT 3\n;\n", {"SELECT 3"}},
      {"a lone semicolon after a finished one adds an empty one", "SELECT 4;\n;\n", {"SELECT 4", ""}},
      {"a dash comment after code stays in the text", "SELECT 5 -- x;\n", {"SELECT 5 -- x"}},
      {"old Mac line ends", "SELECT 6;\rSELECT 7;\r", {"SELECT 6", "SELECT 7"}},
  };
  // Lines are trimmed and joined with one blank, and a semicolon at the end of a line closes the
  // statement and is dropped. So "SELECT 5 -- x;" ends there even though its semicolon sits inside
  // a comment.
  for (const auto& c : cases) EXPECT_EQ(LoadSqlScriptStatements(c.text), c.expect) << c.name;
}

class MigrationRunnerTest : public DataDirTest {
 protected:
  // Puts the program in a folder of its own with the script where asked.
  std::string PlaceProgram(const std::string& scriptRelative, const std::string& script) {
    // Four folders deep, so that a script path with ../../../ still lands in app, inside the
    // temporary folder, and removing app clears every script.
    std::string exeDir = temp_->Path() + "/app/a/b/c";
    fs::create_directories(exeDir);
    SetExePathOverrideForTests(exeDir + "/varnel.ai");
    // With an empty scriptRelative the program is placed without any script.
    if (!scriptRelative.empty()) WriteFileBytes(ExpandFileName(exeDir + "/" + scriptRelative), script);
    return exeDir;
  }
  std::string RealScript() const { return ReadFileBytes(InitialScriptPath()); }
  void Open() { TdmDatabase::Initialize(); }
};

TEST_F(MigrationRunnerTest, NewDatabaseGetsScriptAndUpgradeThenLaterStartsOnlyUpgrade) {
  PlaceProgram("database/migrations/001_init_local_sqlite.sql", RealScript());
  Open();
  TLocalMigrationRunner::Run();
  EXPECT_TRUE(TLocalMigrationRunner::SchemaMetaTableExists(dmDatabase->Connection()));
  EXPECT_TRUE(fs::exists(DbPath() + ".bak")) << "a copy of the new, empty file";
  // SQLite leaves a new file at zero bytes until the first write, so a size of 0 shows that the
  // copy was made before any statement ran.
  EXPECT_EQ(fs::file_size(DbPath() + ".bak"), 0u);
  Database::FinalizeInstance();

  // Later start: no script, no backup file.
  fs::remove(DbPath() + ".bak");
  // With the script gone, a run that needed it would throw, so the quiet second Run shows that the
  // schema mark was enough.
  fs::remove_all(temp_->Path() + "/app");
  Open();
  EXPECT_NO_THROW(TLocalMigrationRunner::Run());
  EXPECT_FALSE(fs::exists(DbPath() + ".bak"));
  EXPECT_EQ(ContainsText(ReadLog(), "EnsureLegacyCompatibleSchema: done"), true);
}

TEST_F(MigrationRunnerTest, ScriptIsLookedUpInItsThreeCandidatePlaces) {
  std::string exeDir = PlaceProgram("../database/migrations/001_init_local_sqlite.sql", "SELECT 1;");
  EXPECT_EQ(TLocalMigrationRunner::FindInitialMigrationScript(),
            ExpandFileName(exeDir + "/../database/migrations/001_init_local_sqlite.sql"));
  WriteFileBytes(ExpandFileName(exeDir + "/../../../database/migrations/001_init_local_sqlite.sql"), "SELECT 1;");
  // Both scripts exist now, and the one three folders up is taken before the one a single folder
  // up.
  EXPECT_EQ(TLocalMigrationRunner::FindInitialMigrationScript(),
            ExpandFileName(exeDir + "/../../../database/migrations/001_init_local_sqlite.sql"));
  fs::remove_all(temp_->Path() + "/app");
  PlaceProgram("", "");
  Open();
  try {
    TLocalMigrationRunner::Run();
    // FAIL() returns from the test, so it is reached only when Run did not throw.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Initial migration file not found: " + exeDir + "/database/migrations/001_init_local_sqlite.sql");
  }
  // The script is looked for before the backup is made, so a missing script leaves no .bak file.
  EXPECT_FALSE(fs::exists(DbPath() + ".bak"));
}

TEST_F(MigrationRunnerTest, FailingStatementRestoresTheFileExactlyAndReopens) {
  // An older database without the schema mark, holding data of its own.
  WriteFileBytes(DataDir() + "/.keep", "");
  {
    Open();
    DbWrite([] {
      ExecSqlDirect(dmDatabase->Connection(), "CREATE TABLE keepme (a TEXT)");
      ExecSqlDirect(dmDatabase->Connection(), "INSERT INTO keepme VALUES ('x')");
    });
    // Closes the database before its bytes are read, so that before holds the finished file.
    Database::FinalizeInstance();
  }
  const std::string before = ReadFileBytes(DbPath());
  // The third statement fails after two have succeeded, so there is work to undo, and the fourth
  // must not run.
  PlaceProgram("database/migrations/001_init_local_sqlite.sql",
               "CREATE TABLE IF NOT EXISTS schema_meta (key TEXT PRIMARY KEY, value TEXT, updated_at TEXT);\n"
               "CREATE TABLE one (a TEXT);\n"
               "INSERT INTO nowhere VALUES (1);\n"
               "CREATE TABLE two (a TEXT);\n");
  Open();
  try {
    TLocalMigrationRunner::Run();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_TRUE(StartsWith(e.what(), "Local migration failed and database was restored: ")) << e.what();
    EXPECT_TRUE(ContainsText(e.what(), "nowhere")) << e.what();
  }
  // Comparing bytes is stricter than comparing rows: SQLite keeps a change counter in the file
  // header, so undoing the changes with further writes would show here.
  EXPECT_EQ(ReadFileBytes(DbPath()), before);
  ASSERT_TRUE(dmDatabase->Connection().Connected());
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM keepme"), 1);
  // The script's first statement had created schema_meta. If it survived, the next start would
  // take the database as set up and skip the script.
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('one', 'schema_meta')"),
            0);
}

TEST_F(MigrationRunnerTest, RestoreWithoutBackupSaysSo) {
  try {
    TLocalMigrationRunner::RestoreFromBackup(temp_->File("none.bak"), DbPath());
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot restore the local database because the backup file is missing: " + temp_->File("none.bak"));
  }
}

TEST_F(MigrationRunnerTest, ByteOrderMarkIsNotPartOfTheFirstStatement) {
  // Left in, the three bytes of the mark would join the first line, and a comment there would no
  // longer begin with two dashes.
  PlaceProgram("database/migrations/001_init_local_sqlite.sql", "\xEF\xBB\xBF" + RealScript());
  Open();
  EXPECT_NO_THROW(TLocalMigrationRunner::Run());
  EXPECT_TRUE(TLocalMigrationRunner::SchemaMetaTableExists(dmDatabase->Connection()));
}

}  // namespace
}  // namespace varnel::test
