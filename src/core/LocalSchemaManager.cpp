#include "core/LocalSchemaManager.h"

#include <sqlite3.h>

#include <cstdio>
#include <dlfcn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppLog.h"
#include "core/ChildProcess.h"
#include "core/Database.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

std::string Fmt(const char* pattern, const std::string& a) {
  std::string s(pattern);
  auto pos = s.find("%s");
  if (pos != std::string::npos) s.replace(pos, 2, a);
  return s;
}

// Fills the placeholders from left to right: Fmt replaces the first, which leaves the second as
// the next one found.
std::string Fmt2(const char* pattern, const std::string& a, const std::string& b) {
  std::string s = Fmt(pattern, a);
  auto pos = s.find("%s");
  if (pos != std::string::npos) s.replace(pos, 2, b);
  return s;
}

// Turns a null handle or message into empty text, since a std::string must not be built from a
// null pointer.
std::string HandleMessage(sqlite3* h) {
  const char* m = h ? sqlite3_errmsg(h) : nullptr;
  return m ? m : "";
}

// Closes a raw handle when the scope ends, whatever happens inside.
struct TRawHandleGuard {
  sqlite3* h;
  ~TRawHandleGuard() {
    if (h) sqlite3_close_v2(h);
  }
};

// Online backup of a database file that SQLite can read into a new file.
bool BackupInto(const std::string& source, const std::string& target) {
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(src);
    return false;
  }
  TRawHandleGuard srcGuard{src};
  sqlite3* dst = nullptr;
  if (sqlite3_open_v2(target.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = HandleMessage(dst);
    sqlite3_close_v2(dst);
    throw std::runtime_error("Cannot create \"" + target + "\": " + msg);
  }
  TRawHandleGuard dstGuard{dst};
  sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
  if (!b) return false;
  // -1 asks for all pages in one step. Only SQLITE_DONE means the copy is complete; a busy or
  // locked source gives another code and counts as failure. The backup object is finished before
  // the guards close both handles.
  int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  return rc == SQLITE_DONE;
}

// Gives error text instead of raising, so the caller has a single test: anything other than "ok"
// is a reason to reject the file.
std::string IntegrityOf(const std::string& path) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string msg = HandleMessage(h);
    sqlite3_close_v2(h);
    return msg.empty() ? "cannot open" : msg;
  }
  TRawHandleGuard g{h};
  try {
    return TLocalSchemaManager::QueryText(h, "PRAGMA integrity_check");
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

std::string TLocalSchemaManager::GetDataDirectory() {
  return ExpandFileName(CombinePath(GetUserDataBase(), "VarnelAI"));
}

std::string TLocalSchemaManager::GetDatabasePath() {
  std::string dir = GetDataDirectory();
  ForceDirectories(dir);
  // The database and its backups live here: readable by the user only.
  ::chmod(dir.c_str(), S_IRWXU);
  return ExpandFileName(CombinePath(dir, "varnel-ai.db"));
}

std::string TLocalSchemaManager::GetLegacyProgramDataDbPath() {
  // This variable and LOCALAPPDATA are normally set only on Windows; elsewhere the path is empty
  // and the migration skips that candidate.
  std::string pd = GetEnv("PROGRAMDATA");
  if (pd.empty()) return std::string();
  return ExpandFileName(CombinePath(pd, "VarnelLite/varnel-lite.db"));
}

std::string TLocalSchemaManager::GetLegacyVirtualStoreDbPath() {
  std::string la = GetEnv("LOCALAPPDATA");
  if (la.empty()) return std::string();
  return ExpandFileName(CombinePath(la, "VirtualStore/ProgramData/VarnelLite/varnel-lite.db"));
}

// Runs its copy only while the target is absent, so an existing database is never overwritten. A
// failure raises and leaves the legacy file where it was, so the next start can try again.
void TLocalSchemaManager::MigrateLegacyDatabase() {
  const std::string target = GetDatabasePath();
  if (FileExists(target)) return;
  const std::string pd = GetLegacyProgramDataDbPath();
  const std::string vs = GetLegacyVirtualStoreDbPath();
  const bool hasPd = !pd.empty() && FileExists(pd);
  const bool hasVs = !vs.empty() && FileExists(vs);
  if (!hasPd && !hasVs) return;
  std::string source;
  // With both present the larger file wins, and a tie goes to the PROGRAMDATA one: 5 MB in the
  // virtual store against 3 MB picks the virtual store.
  if (hasPd && hasVs)
    source = GetFileSize64(vs) > GetFileSize64(pd) ? vs : pd;
  else
    source = hasPd ? pd : vs;

  // Copied whole beside the target, so that a failed copy or a power cut
  // never leaves a partial database where the program would open it.
  ForceDirectories(ExtractFileDir(target));
  try {
    WriteFileWhole(target, [&](const std::string& temp) {
      // The online backup is tried first because it reads through SQLite and so includes what a
      // journal or WAL beside the source holds. If it gives up, the half-written temporary file is
      // removed and the plain bytes are copied; the integrity check below then judges either
      // result.
      if (!BackupInto(source, temp)) {
        DeleteFileCompat(temp);
        CopyFileBytes(source, temp);
      }
      std::string check = IntegrityOf(temp);
      // Raising inside the callback abandons the write, so a damaged copy does not become the
      // database.
      if (LowerAscii(TrimText(check)) != "ok") throw std::runtime_error("integrity check failed: " + check);
      return true;
    });
  } catch (const std::exception& e) {
    throw std::runtime_error("DB.MigrateLegacy: copy of \"" + source + "\" failed: " + e.what());
  }
  LogLine(Fmt2("DB.MigrateLegacy: copied %s -> %s", source, target));
}

std::string TLocalSchemaManager::GetSqliteDllPath() {
  Dl_info info{};
  // Looks up which loaded module contains the address of a SQLite function; with SQLite linked in
  // statically that is the program itself. Symbolic links are resolved when possible, otherwise
  // the loader's own name is returned.
  if (dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) && info.dli_fname) {
    char resolved[4096];
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
  }
  return std::string();
}

// The shell beside the executable takes precedence over PATH, and PATH is searched in its own
// order. The file must exist and be executable by this user.
std::string TLocalSchemaManager::FindSqliteCli() {
  auto usable = [](const std::string& p) { return FileExists(p) && ::access(p.c_str(), X_OK) == 0; };
  std::string beside = ExpandFileName(GetExeDirectory() + "sqlite3");
  if (usable(beside)) return beside;
  for (const auto& piece : SplitString(GetEnv("PATH"), ':')) {
    std::string dir = TrimText(piece);
    // An empty PATH entry traditionally means the current directory; it is skipped, so the shell
    // is not taken from wherever the program was started.
    if (dir.empty()) continue;
    std::string candidate = ExpandFileName(IncludeTrailingPathDelimiter(dir) + "sqlite3");
    if (usable(candidate)) return candidate;
  }
  return std::string();
}

// Empty while the module does not exist or its connection is closed; unlike GetRawHandle, it does
// not open the connection.
std::string TLocalSchemaManager::GetConnectionDatabasePath() {
  if (!dmDatabase || !dmDatabase->Connection().Connected()) return std::string();
  return ExpandFileName(dmDatabase->Connection().DatabaseName);
}

void LogStoragePaths(const std::string& tag) {
  LogLine(Fmt2("%s: app_exe=%s", tag, ExpandFileName(GetExePath())));
  LogLine(Fmt2("%s: db_file=%s", tag, TLocalSchemaManager::GetDatabasePath()));
  LogLine(Fmt2("%s: conn_db=%s", tag, TLocalSchemaManager::GetConnectionDatabasePath()));
  std::string pd = TLocalSchemaManager::GetLegacyProgramDataDbPath();
  if (!pd.empty()) LogLine(Fmt2("%s: legacy_programdata_db=%s", tag, pd));
  std::string vs = TLocalSchemaManager::GetLegacyVirtualStoreDbPath();
  if (!vs.empty()) LogLine(Fmt2("%s: legacy_virtualstore_db=%s", tag, vs));
  LogLine(Fmt2("%s: sqlite3_dll=%s", tag, TLocalSchemaManager::GetSqliteDllPath()));
  LogLine(Fmt2("%s: sqlite3_cli=%s", tag, TLocalSchemaManager::FindSqliteCli()));
}

// The caller owns the handle and must close it; the callers here use TRawHandleGuard. The private
// cache keeps it from sharing cached pages with other connections of the process, so its answers
// come from its own reading of the file.
sqlite3* TLocalSchemaManager::OpenReadOnly(const std::string& path) {
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? HandleMessage(h) : sqlite3_errstr(rc);
    sqlite3_close_v2(h);
    throw std::runtime_error(Fmt2("Failed to open read-only database \"%s\": %s", path, msg));
  }
  return h;
}

namespace {
// One step of a prepared statement; fills text or integer of column 0.
template <typename F>
void QueryFirst(sqlite3* handle, const std::string& sql, F&& onRow) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string msg = HandleMessage(handle);
    sqlite3_finalize(stmt);
    throw std::runtime_error(Fmt2("Failed to prepare \"%s\": %s", sql, msg));
  }
  // SQL that is empty or only a comment prepares without error but yields no statement; it is
  // treated as a query without rows.
  int rc = stmt ? sqlite3_step(stmt) : SQLITE_DONE;
  if (rc == SQLITE_ROW) {
    onRow(stmt);
  } else if (rc != SQLITE_DONE) {
    // The message is copied before the statement is finalized, since later calls on the handle may
    // replace it.
    std::string msg = HandleMessage(handle);
    sqlite3_finalize(stmt);
    throw std::runtime_error(Fmt2("Failed to execute \"%s\": %s", sql, msg));
  }
  sqlite3_finalize(stmt);
}
}  // namespace

std::string TLocalSchemaManager::QueryText(sqlite3* handle, const std::string& sql) {
  std::string result;
  QueryFirst(handle, sql, [&](sqlite3_stmt* st) {
    // The text belongs to the statement and is gone once it is finalized, so it is copied here. An
    // SQL NULL leaves the result empty.
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (t) result = reinterpret_cast<const char*>(t);
  });
  return result;
}

int64_t TLocalSchemaManager::QueryScalar(sqlite3* handle, const std::string& sql) {
  int64_t result = 0;
  // Counts are read as 64-bit here; a 32-bit read would wrap above 2^31 rows.
  QueryFirst(handle, sql, [&](sqlite3_stmt* st) { result = sqlite3_column_int64(st, 0); });
  return result;
}

// A missing file, no shell, a timeout, a non-zero exit code or output that is not a number all
// give -1. A shell that was found but cannot be started raises instead.
int64_t TLocalSchemaManager::RunCliScalar(const std::string& dbPath, const std::string& sql) {
  if (!FileExists(dbPath)) return -1;
  std::string cli = FindSqliteCli();
  if (cli.empty()) return -1;
  TChildProcessResult r = RunChildProcess({cli, ExpandFileName(dbPath), sql}, kCliTimeoutMs);
  if (!r.Started) throw std::runtime_error("Cannot start \"" + cli + "\": " + r.Error);
  if (r.TimedOut || r.ExitCode != 0) return -1;
  // Blank lines before the value are skipped and the first other line decides: an empty line
  // followed by "42" gives 42, while "abc" followed by "42" gives -1.
  for (const auto& line : SplitLines(r.StdOut)) {
    std::string t = TrimText(line);
    if (t.empty()) continue;
    auto v = TryStrToInt64(t);
    return v ? *v : -1;
  }
  return -1;
}

int64_t TLocalSchemaManager::CountOrdersReadOnly() {
  std::string path = GetDatabasePath();
  // A database not yet created counts as zero orders; opening it read-only would raise.
  if (!FileExists(path)) return 0;
  TRawHandleGuard g{OpenReadOnly(path)};
  return QueryScalar(g.h, "SELECT COUNT(*) FROM orders");
}

int64_t TLocalSchemaManager::CountOrdersOnDisk() {
  int64_t n = RunCliScalar(GetDatabasePath(), "SELECT COUNT(*) FROM orders;");
  // A count cannot be negative, so -1 clearly means the shell gave no answer. The fallback is then
  // the same read as CountOrdersReadOnly, and the comparison in RunReadyCrossCheck has only two
  // independent sources left.
  return n < 0 ? CountOrdersReadOnly() : n;
}

std::string TLocalSchemaManager::ReadJournalModeReadOnly() {
  TRawHandleGuard g{OpenReadOnly(GetDatabasePath())};
  return QueryText(g.h, "PRAGMA journal_mode");
}

void TLocalSchemaManager::EnsureConnected() {
  if (dmDatabase && !dmDatabase->Connection().Connected()) dmDatabase->Connection().Open();
}

// Null without a module; otherwise opens the connection if needed, so even a query such as
// IsAutocommit can open the database. The handle stays the connection's and must not be closed by
// the caller.
sqlite3* TLocalSchemaManager::GetRawHandle() {
  if (!dmDatabase) return nullptr;
  EnsureConnected();
  return dmDatabase->RawHandle();
}

bool TLocalSchemaManager::IsAutocommit() {
  sqlite3* h = GetRawHandle();
  return h && sqlite3_get_autocommit(h) != 0;
}

// The module must exist before this call. It can run again: an open connection is closed first and
// the parameters are rebuilt from empty, so they do not pile up.
void TLocalSchemaManager::InitializeConnection() {
  InitSqliteLibrary();
  // Must precede the open, because the migration does nothing once a file exists at the target
  // path.
  MigrateLegacyDatabase();
  TSqlConnection& conn = dmDatabase->Connection();
  if (conn.Connected()) conn.Close();
  conn.DatabaseName = GetDatabasePath();
  conn.Params.clear();
  conn.Params.push_back("foreign_keys=1");
  conn.Params.push_back("busy_timeout=5000");
  conn.Open();
  ApplyConnectionPragmas(conn);
  DeleteStaleWalFiles(conn.DatabaseName);
  LogStoragePaths("DB.InitializeConnection");
}

namespace {

// A setting of the connection's own, run through its write check.
void ApplySetting(TSqlConnection& connection, const std::string& sql) {
  try {
    connection.ExecControl(sql);
  } catch (const std::exception& e) {
    throw std::runtime_error(Fmt2("Failed to apply \"%s\": %s", sql, e.what()));
  }
}

}  // namespace

// Must run outside a transaction, since SQLite ignores a change of foreign_keys inside one and
// refuses a change of the synchronous level.
void TLocalSchemaManager::ApplyConnectionPragmas(TSqlConnection& connection) {
  // The journal mode writes the file's header: the connection's own
  // setting, before any write of the program's.
  TSqlConnection::TSettingsScope settings(connection);
  ApplySetting(connection, "PRAGMA foreign_keys = ON");
  std::string mode;
  try {
    const std::vector<TSqlValue> row = connection.ControlRow("PRAGMA journal_mode = DELETE");
    if (!row.empty()) mode = SqlValueAsString(row[0]);
  } catch (const std::exception& e) {
    throw std::runtime_error(Fmt2("Failed to execute \"%s\": %s", "PRAGMA journal_mode = DELETE", e.what()));
  }
  // SQLite answers with the mode now in force, and when it cannot switch it may report the old
  // mode without an error. The returned text is therefore the real test: "wal" here raises.
  if (LowerAscii(TrimText(mode)) != "delete")
    throw std::runtime_error(Fmt("Failed to switch journal_mode to DELETE (SQLite returned %s)", mode));
  // In DELETE mode EXTRA also syncs the folder after the rollback journal is removed, so a commit
  // survives a power cut right after it.
  ApplySetting(connection, "PRAGMA synchronous = EXTRA");
  ApplySetting(connection, "PRAGMA temp_store = MEMORY");
  connection.SetBusyTimeout(5000);
}

// Expects the journal mode to be DELETE already. The suffix is added to the full name:
// "varnel-ai.db" leads to "varnel-ai.db-wal" and "varnel-ai.db-shm".
void TLocalSchemaManager::DeleteStaleWalFiles(const std::string& dbPath) {
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string p = dbPath + suffix;
    if (FileExists(p)) DeleteFileCompat(p);
  }
}

// Does nothing when no transaction is open, as SQLite then reports autocommit as non-zero. On a
// normal return the connection is certain to be outside a transaction.
void TLocalSchemaManager::CheckedCommit(TSqlConnection& connection) {
  sqlite3* handle = connection.Handle();
  int tries = 0;
  // The flag is asked again after each COMMIT, so the connection's real state ends the loop; 16
  // tries keep it from running forever.
  while (sqlite3_get_autocommit(handle) == 0 && tries < 16) {
    ++tries;
    try {
      connection.ExecControl("COMMIT");
    } catch (const std::exception& e) {
      std::string msg = LowerAscii(e.what());
      // These refusals are not raised at once. The check after the loop decides: if the
      // transaction is already gone all is well, if it is still open that is the error.
      if (ContainsText(msg, "no transaction") || ContainsText(msg, "cannot commit")) break;
      throw std::runtime_error(Fmt("SQLite COMMIT failed: %s", msg));
    }
  }
  if (sqlite3_get_autocommit(handle) == 0)
    throw std::runtime_error("SQLite connection is still inside a transaction after commit");
}

void TLocalSchemaManager::WalCheckpointFull(TSqlConnection& connection) {
  // A checkpoint says it writes (it would, in WAL mode): the connection's own check.
  TSqlConnection::TSettingsScope settings(connection);
  std::vector<TSqlValue> row;
  try {
    row = connection.ControlRow("PRAGMA wal_checkpoint(FULL)");
  } catch (const std::exception& e) {
    throw std::runtime_error(Fmt("Failed to prepare wal_checkpoint: %s", e.what()));
  }
  if (row.size() < 3) throw std::runtime_error(Fmt("wal_checkpoint returned no row: %s", HandleMessage(connection.Handle())));
  const int64_t busy = SqlValueAsLargeInt(row[0], "busy");
  const int64_t logFrames = SqlValueAsLargeInt(row[1], "log");
  const int64_t done = SqlValueAsLargeInt(row[2], "checkpointed");
  if (busy != 0) throw std::runtime_error("wal_checkpoint blocked by an active reader or writer");
  // The row 0, 12, 9 means 9 of 12 frames were moved and raises. In DELETE mode SQLite returns 0,
  // -1, -1, which passes because there is no log to move.
  if (logFrames > 0 && done < logFrames)
    throw std::runtime_error("wal_checkpoint incomplete (" + std::to_string(done) + " of " +
                             std::to_string(logFrames) + " frames)");
}

void TLocalSchemaManager::VerifyAfterCommit(TSqlConnection& connection) {
  if (!connection.Connected()) return;
  // The commit comes first: inside an open transaction SQLite would refuse both the synchronous
  // setting and the checkpoint.
  CheckedCommit(connection);
  ApplySetting(connection, "PRAGMA synchronous = EXTRA");
  WalCheckpointFull(connection);
}

// Needs the module with a usable connection. Differing counts, such as 120, 120 and 118, only add
// a warning to the log and do not stop the start-up.
void TLocalSchemaManager::RunReadyCrossCheck() {
  LogStoragePaths("DB.ready");
  int64_t conn = dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM orders");
  int64_t ro = CountOrdersReadOnly();
  int64_t disk = CountOrdersOnDisk();
  std::string journal = ReadJournalModeReadOnly();
  LogLine("DB ready: conn_orders=" + std::to_string(conn) + " ro_orders=" + std::to_string(ro) +
          " disk_orders=" + std::to_string(disk) + " disk_journal=" + journal);
  if (conn != ro || ro != disk)
    LogLine("DB.ready: WARNING order counts differ between connection, read-only reopen, and sqlite3 CLI");
}

}  // namespace varnel
