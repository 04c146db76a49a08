#pragma once
// Where the local database lives, the one-time copy of the older lite
// database, the storage-path log, raw SQLite access that bypasses the
// connection layer, and the connection's opening and post-commit checks.
#include <cstdint>
#include <string>

struct sqlite3;

namespace varnel {

class TSqlConnection;

class TLocalSchemaManager {
 public:
  static std::string GetDataDirectory();
  // Creates the data folder and its missing parents on every call.
  static std::string GetDatabasePath();
  static std::string GetLegacyProgramDataDbPath();
  static std::string GetLegacyVirtualStoreDbPath();
  static void MigrateLegacyDatabase();
  // Path of the SQLite library the process loaded.
  static std::string GetSqliteDllPath();
  // The "sqlite3" shell beside the executable or on PATH, or empty.
  static std::string FindSqliteCli();
  static std::string GetConnectionDatabasePath();

  // The module's connection.
  static void InitializeConnection();
  // The durability and access rules of every connection that writes: the
  // module's and a worker's own. Run through the connection's write check,
  // as the connection's own settings.
  static void ApplyConnectionPragmas(TSqlConnection& connection);
  static void DeleteStaleWalFiles(const std::string& dbPath);
  static void EnsureConnected();
  static sqlite3* GetRawHandle();
  static bool IsAutocommit();
  // Nothing on a closed connection.
  static void VerifyAfterCommit(TSqlConnection& connection);
  static void CheckedCommit(TSqlConnection& connection);
  static void WalCheckpointFull(TSqlConnection& connection);

  // Raw helpers on handles of the library itself (read-only openings and
  // backups), never on a connection of the program's.
  static sqlite3* OpenReadOnly(const std::string& path);
  static std::string QueryText(sqlite3* handle, const std::string& sql);
  static int64_t QueryScalar(sqlite3* handle, const std::string& sql);
  // The shell's first non-empty output line as a number; -1 on any failure.
  static int64_t RunCliScalar(const std::string& dbPath, const std::string& sql);

  static int64_t CountOrdersReadOnly();
  static int64_t CountOrdersOnDisk();
  static std::string ReadJournalModeReadOnly();

  // Start-up's "DB.ready" cross-check of the order counts.
  static void RunReadyCrossCheck();

  // How long the shell may run before it is stopped.
  static constexpr int kCliTimeoutMs = 30000;
};

void LogStoragePaths(const std::string& tag);

}  // namespace varnel
