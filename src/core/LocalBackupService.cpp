/*
 * Makes at most one verified copy of the live database per local day and trims the older copies.
 * The background thread goes through RunBackup, which either accepts the day's existing file or
 * builds a new one under a temporary path, has IntegrityCheckOk approve it and lets WriteFileWhole
 * put it in place. Pruning comes last on both routes, so old copies go only after a good one for
 * today exists. Failures end up in the log, not with the caller.
 */
#include "core/LocalBackupService.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"

namespace fs = std::filesystem;

namespace varnel {

namespace {

std::atomic<bool> g_started{false};

struct THandle {
  sqlite3* h = nullptr;
  ~THandle() {
    if (h) sqlite3_close_v2(h);
  }
};

sqlite3* OpenOrThrow(const std::string& path, int flags) {
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; its message has to be read before the
    // close destroys it.
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    sqlite3_close_v2(h);
    throw std::runtime_error("Cannot open \"" + path + "\": " + msg);
  }
  return h;
}

}  // namespace

std::string TLocalBackupService::GetBackupDirectory() {
  return IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "backups";
}

std::string TLocalBackupService::GetTodayBackupPath() {
  return IncludeTrailingPathDelimiter(GetBackupDirectory()) + "varnel-ai-" + FormatDateTime("yyyymmdd", NowLocal()) +
         ".db";
}

// False means the file is missing or SQLite reported damage; a file that cannot be opened or
// queried raises instead, so callers handle both outcomes.
bool TLocalBackupService::IntegrityCheckOk(const std::string& path) {
  if (!FileExists(path)) return false;
  THandle db;
  db.h = OpenOrThrow(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE);
  // One transaction around the check, rolled back on either way out since nothing is written.
  sqlite3_exec(db.h, "BEGIN", nullptr, nullptr, nullptr);
  std::string result;
  try {
    result = TLocalSchemaManager::QueryText(db.h, "PRAGMA integrity_check");
  } catch (...) {
    sqlite3_exec(db.h, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  sqlite3_exec(db.h, "ROLLBACK", nullptr, nullptr, nullptr);
  return SameTextAscii(TrimText(result), "ok");
}

void TLocalBackupService::PruneBackups() {
  static const std::regex pattern("^varnel-ai-.{8}\\.db$");
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(GetBackupDirectory(), ec)) {
    if (!e.is_regular_file(ec)) continue;
    if (std::regex_match(e.path().filename().string(), pattern)) files.push_back(e.path().string());
  }
  // The date part is year, month, day at fixed width, so name order is age order and the oldest
  // file comes first.
  std::sort(files.begin(), files.end());
  size_t first = 0;
  // With 9 files, two are deleted (9 - 0 and 9 - 1 exceed 7) and the loop stops at 9 - 2 = 7.
  while (files.size() - first > static_cast<size_t>(kKeepBackups)) {
    if (!DeleteFileCompat(files[first])) {
      LogLine("LocalBackup: failed to prune " + files[first]);
      return;
    }
    ++first;
  }
}

void TLocalBackupService::RunBackup() {
  try {
    ForceDirectories(GetBackupDirectory());
    const std::string dayPath = GetTodayBackupPath();
    if (FileExists(dayPath)) {
      bool healthy = false;
      try {
        healthy = IntegrityCheckOk(dayPath);
      } catch (...) {
        // A file that cannot even be checked is as bad as one that fails.
      }
      if (healthy) {
        PruneBackups();
        return;
      }
      DeleteFileCompat(dayPath);
    }

    THandle source;
    // Without the CREATE flag a missing database is an error here, not a new empty file that would
    // then be backed up.
    source.h = OpenOrThrow(TLocalSchemaManager::GetDatabasePath(), SQLITE_OPEN_READWRITE);
    WriteFileWhole(dayPath, [&](const std::string& tempPath) {
      {
        // The inner scope closes the copy before it is reopened for the check and moved into
        // place.
        THandle dest;
        dest.h = OpenOrThrow(tempPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* backup = sqlite3_backup_init(dest.h, "main", source.h, "main");
        if (!backup) throw std::runtime_error(std::string("SQLite backup failed: ") + sqlite3_errmsg(dest.h));
        sqlite3_backup_step(backup, -1);
        if (sqlite3_backup_finish(backup) != SQLITE_OK)
          throw std::runtime_error(std::string("SQLite backup failed: ") + sqlite3_errmsg(dest.h));
      }
      if (!IntegrityCheckOk(tempPath)) throw std::runtime_error("SQLite backup integrity_check failed");
      return true;
    });
    PruneBackups();
    LogLine("LocalBackup: completed " + dayPath);
  } catch (const std::exception& e) {
    LogLine(std::string("LocalBackup: ") + e.what());
  }
}

void TLocalBackupService::StartDailyBackup() {
  // The exchange returns the previous value, so only the first of several callers starts a thread.
  if (g_started.exchange(true)) return;
  std::thread([] {
    try {
      RunBackup();
    } catch (const std::exception& e) {
      LogLine(std::string("LocalBackup: background ") + e.what());
    }
  }).detach();
}

}  // namespace varnel
