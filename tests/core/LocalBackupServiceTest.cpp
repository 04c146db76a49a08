/*
 * Runs the backup service on a database holding one order, then checks the files in the backups
 * folder and the lines in the log. SetUp pins the app clock to 14 March 2025, so the tests can
 * write out the name of the day's file. The last test takes that clock away and asks the service
 * for the path.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Database.h"
#include "core/LocalBackupService.h"
#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace varnel::test {
namespace {

class LocalBackupServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    clock_.SetLocal(2025, 3, 14, 10, 0, 0);
    // This single row is what the copies are checked for: OrdersIn must give 1.
    DbWrite([] {
      ExecSqlDirect(dmDatabase->Connection(),
                    "INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('o1', 's', "
                    "'2025-03-14T09:00:00', 'PAID')");
    });
  }
  std::string Backups() const { return DataDir() + "/backups/"; }
  // Opens the copy itself read-only, so the count comes from that file and not from the module's
  // connection.
  int64_t OrdersIn(const std::string& path) {
    sqlite3* h = TLocalSchemaManager::OpenReadOnly(path);
    int64_t n = TLocalSchemaManager::QueryScalar(h, "SELECT COUNT(*) FROM orders");
    sqlite3_close_v2(h);
    return n;
  }
  int CountLines(const std::string& part) {
    int n = 0;
    for (const auto& l : SplitLines(ReadLog())) n += ContainsText(l, part);
    return n;
  }
  TFakeClock clock_;
};

TEST_F(LocalBackupServiceTest, OneCheckedCopyPerDay) {
  TLocalBackupService::RunBackup();
  const std::string day = Backups() + "varnel-ai-20250314.db";
  ASSERT_TRUE(fs::exists(day));
  EXPECT_EQ(OrdersIn(day), 1);
  EXPECT_TRUE(TLocalBackupService::IntegrityCheckOk(day));
  EXPECT_EQ(CountLines("LocalBackup: completed " + day), 1);
  // Same day again: nothing copied, no second completed line.
  TLocalBackupService::RunBackup();
  // Without the path in the text, a second copy under another name would be counted too.
  EXPECT_EQ(CountLines("LocalBackup: completed"), 1);
  EXPECT_FALSE(fs::exists(day + ".tmp"));
}

TEST_F(LocalBackupServiceTest, DamagedDayFileAndLeftoverTempAreReplaced) {
  const std::string day = Backups() + "varnel-ai-20250314.db";
  // 8192 bytes of 'z' are no SQLite file, so finding a file with today's name must not be enough
  // to skip the backup.
  WriteFileBytes(day, std::string(8192, 'z'));
  WriteFileBytes(day + ".tmp", "half a copy");
  TLocalBackupService::RunBackup();
  EXPECT_TRUE(TLocalBackupService::IntegrityCheckOk(day));
  EXPECT_EQ(OrdersIn(day), 1);
  EXPECT_FALSE(fs::exists(day + ".tmp"));
}

TEST_F(LocalBackupServiceTest, KeepsTheNewestSevenAndOnlyCountsItsOwnFiles) {
  // Files 01 to 08 and today's make nine; seven stay, so 01 and 02 go. The .tmp file and notes.txt
  // take none of the seven places and are not deleted.
  for (int d = 1; d <= 8; ++d) WriteFileBytes(Backups() + "varnel-ai-2025030" + std::to_string(d) + ".db", "old");
  WriteFileBytes(Backups() + "varnel-ai-2025030x.db.tmp", "x");
  WriteFileBytes(Backups() + "notes.txt", "x");
  TLocalBackupService::RunBackup();  // the ninth file: today's
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Backups())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "varnel-ai-20250303.db", "varnel-ai-20250304.db",
                                            "varnel-ai-20250305.db", "varnel-ai-20250306.db", "varnel-ai-20250307.db",
                                            "varnel-ai-20250308.db", "varnel-ai-2025030x.db.tmp",
                                            "varnel-ai-20250314.db"}));
}

TEST_F(LocalBackupServiceTest, StartsOncePerProcessOnItsOwnThread) {
  SetAppClockSource(nullptr);
  const std::string day = TLocalBackupService::GetTodayBackupPath();
  TLocalBackupService::StartDailyBackup();
  TLocalBackupService::StartDailyBackup();
  ASSERT_TRUE(WaitUntil([&] { return CountLines("LocalBackup: completed") > 0; }));
  EXPECT_EQ(CountLines("LocalBackup: completed " + day), 1);
  // If the second call had started a thread as well, this gives it 100 ms to log its own line
  // before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CountLines("LocalBackup: completed"), 1);
}

}  // namespace
}  // namespace varnel::test
