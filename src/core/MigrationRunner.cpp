/*
 * Brings the local SQLite database to a usable schema. Run looks for the schema_meta table: when
 * it is there, only the compatibility upgrade runs; otherwise the database file is copied aside,
 * and the initial script and the upgrade run inside one write. If that throws a std::exception,
 * the connection is closed, the copy is put back, the connection is initialised again and the
 * cause is rethrown in a new message. The script is cut into statements first and executed one by
 * one.
 */
#include "core/MigrationRunner.h"

#include <stdexcept>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"
#include "core/TextFileCompat.h"
#include "core/WholeFile.h"

namespace varnel {

std::string TLocalMigrationRunner::FindInitialMigrationScript() {
  static const char* const kCandidates[] = {
      "database/migrations/001_init_local_sqlite.sql",
      "../../../database/migrations/001_init_local_sqlite.sql",
      "../database/migrations/001_init_local_sqlite.sql",
  };
  const std::string base = GetExeDirectory();
  for (const char* rel : kCandidates) {
    std::string p = ExpandFileName(CombinePath(base, rel));
    if (FileExists(p)) return p;
  }
  // With no candidate on disk the first one is returned anyway, so that the error Run raises can
  // name a concrete path.
  return ExpandFileName(CombinePath(base, kCandidates[0]));
}

bool TLocalMigrationRunner::SchemaMetaTableExists(TSqlConnection& connection) {
  return QueryConnectionScalarInt64(
             connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_meta'") > 0;
}

void TLocalMigrationRunner::PrepareBackupCopy(const std::string& dbPath, const std::string& bakPath) {
  std::string dir = ExtractFileDir(bakPath);
  if (!dir.empty() && !DirectoryExists(dir)) ForceDirectories(dir);
  // The old copy goes even when there is no database to copy; otherwise a failed run could restore
  // a stale backup.
  if (FileExists(bakPath) && !DeleteFileCompat(bakPath))
    throw std::runtime_error("Cannot delete the old backup file: " + bakPath);
  if (FileExists(dbPath)) CopyFileWhole(dbPath, bakPath);
}

void TLocalMigrationRunner::RestoreFromBackup(const std::string& bakPath, const std::string& dbPath) {
  if (!FileExists(bakPath))
    throw std::runtime_error("Cannot restore the local database because the backup file is missing: " + bakPath);
  // A rollback journal of the failed run must not be replayed over the copy.
  DeleteFileCompat(dbPath + "-journal");
  CopyFileWhole(bakPath, dbPath);
}

void TLocalMigrationRunner::Run() {
  const std::string dbPath = TLocalSchemaManager::GetDatabasePath();
  const std::string scriptPath = FindInitialMigrationScript();
  TSqlConnection& conn = dmDatabase->Connection();
  if (SchemaMetaTableExists(conn)) {
    EnsureLegacyCompatibleSchema(conn);
    return;
  }
  // Checked before the backup step, so a missing script leaves an earlier ".bak" untouched.
  if (!FileExists(scriptPath)) throw std::runtime_error("Initial migration file not found: " + scriptPath);
  // The existence probe above left a read open; end it before copying the file.
  dmDatabase->ResetToIdle();
  const std::string bakPath = dbPath + ".bak";
  PrepareBackupCopy(dbPath, bakPath);
  try {
    bool started = DbBeginWrite();
    try {
      RunSqlScript(conn, scriptPath);
      EnsureLegacyCompatibleSchema(conn);
      DbCommitIfStarted(started);
    } catch (...) {
      DbRollbackIfStarted(started);
      throw;
    }
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The order matters: the file is replaced only after the write is rolled back and the
    // connection closed, and only then is the connection set up again.
    if (dmDatabase->IsWriteActive()) dmDatabase->RollbackWrite();
    CloseConnectionIfOpen(conn);
    RestoreFromBackup(bakPath, dbPath);
    TLocalSchemaManager::InitializeConnection();
    throw std::runtime_error("Local migration failed and database was restored: " + message);
  }
}

void RunSqlScript(TSqlConnection& connection, const std::string& fileName) {
  if (!FileExists(fileName)) throw std::runtime_error("SQL script not found: " + fileName);
  std::string text;
  LoadTextFileWithEncoding(fileName, TTextEncoding::Utf8, text);
  for (const auto& raw : LoadSqlScriptStatements(text)) {
    std::string stmt = TrimText(raw);
    // A lone ";" in the script comes back as an empty statement and is skipped here.
    if (!stmt.empty()) ExecSqlDirect(connection, stmt);
  }
}

// Joins trimmed lines with single spaces until a line ends in ";" or the text ends. "CREATE TABLE
// t (", "id INTEGER", ");" gives "CREATE TABLE t ( id INTEGER )". A ";" in mid-line does not
// split.
std::vector<std::string> LoadSqlScriptStatements(const std::string& text) {
  std::vector<std::string> out;
  std::string builder;
  auto finish = [&]() {
    std::string s = TrimText(builder);
    if (!s.empty()) {
      if (s.back() == ';') s.pop_back();
      out.push_back(TrimText(s));
    }
    builder.clear();
  };
  for (const auto& rawLine : SplitLines(text)) {
    std::string line = TrimText(rawLine);
    if (line.empty()) continue;
    // Only whole-line comments are dropped. Because lines are joined, scripts must not put a "--"
    // comment after SQL on the same line.
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-') continue;
    if (!builder.empty()) builder.push_back(' ');
    builder += line;
    if (line.back() == ';') finish();
  }
  finish();
  return out;
}

}  // namespace varnel
