#pragma once
// Once per program start, a background thread copies the database into the
// day's file under "backups" with SQLite's online backup, checks the copy and
// keeps the newest seven.
#include <string>

namespace varnel {

class TLocalBackupService {
 public:
  // Starts the background run once per process; never waited for.
  static void StartDailyBackup();
  // One run; never throws.
  static void RunBackup();
  static std::string GetBackupDirectory();
  static std::string GetTodayBackupPath();
  static bool IntegrityCheckOk(const std::string& path);
  static void PruneBackups();

  static constexpr int kKeepBackups = 7;
};

}  // namespace varnel
