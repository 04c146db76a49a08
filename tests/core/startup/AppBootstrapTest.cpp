/*
 * Runs the program's startup through TAppBootstrap::TryInitialize and judges it by the returned
 * flag, the error text, the global dmDatabase and the log. A success leaves an empty error and a
 * live dmDatabase, a failure a text for the user and a null pointer. The first test goes on
 * through the registered shutdown and compares the log lines of both halves in order. The tests
 * after it start from a prepared state: a row left by an earlier run, a database locked by another
 * connection, or a file where the data folder should be.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <regex>

#include "core/startup/AppBootstrap.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/StrUtils.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace varnel::test {
namespace {

// The position in this list is part of the check: the first test compares entry i with the i-th
// timed shutdown line. A service added to the shutdown needs its label here at the same place, and
// the database stays last.
const char* const kShutdownLabels[] = {
    "ReviewsAutoCollect.Stop",   "SalesAutoCollect.Stop",         "ChannelScraper.Shutdown",
    "ChannelReviewReply.Shutdown", "UpdateDownload.Shutdown",     "UpdateCheck.Shutdown",
    "WebOrderRealtime.Shutdown", "WebOrder.Shutdown",             "LaunchTelemetry.Shutdown",
    "AccountAvatar.Shutdown",
    "AiPolicy.Shutdown",         "RuntimePolicy.Shutdown",        "SalesSync.Shutdown",
    "MenuCatalogSync.Shutdown",  "HubMenuCatalogTake.Shutdown",   "MenuRemainingQtySync.Shutdown",
    "SalesRestoreSync.Shutdown",
    "CouponSync.Shutdown",
    "DiagIncidentUpload.Shutdown", "DiagLogUpload.Shutdown",
    "DiagIncidentShutdown",      "MultiPosCoordinator.Shutdown",  "CopurchaseBatch.Stop",
    "Database.FinalizeInstance",
};

class AppBootstrapTest : public DataDirTest {};

TEST_F(AppBootstrapTest, FiveLoggedStepsThenTheShutdownOrderOnce) {
  // A leftover text in the variable shows that a successful start clears it.
  std::string error = "stale";
  ASSERT_TRUE(TAppBootstrap::TryInitialize(error)) << error;
  EXPECT_EQ(error, "");
  ASSERT_NE(dmDatabase, nullptr);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM store_profiles WHERE store_profile_id = "
                                         "'local-default-store'"),
            1);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM tax_definitions"), 1)
      << "the standard VAT is ensured at start";

  // Registering only records the shutdown, and RunRegisteredShutdown carries it out. A second pass
  // that did the work again would add log lines and break the count below.
  RegisterFinalizeAppDatabase();
  RunRegisteredShutdown();
  RunRegisteredShutdown();  // exactly once
  EXPECT_EQ(dmDatabase, nullptr);

  std::vector<std::string> interesting;
  for (const auto& line : SplitLines(ReadLog())) {
    // The search for the space starts at index 11, so a space among the first eleven characters of
    // the log line is passed over and the message begins after the next one. A shorter line, or
    // one without such a space, gives an empty message and is skipped.
    auto pos = line.find(' ', 11);
    std::string msg = pos == std::string::npos ? "" : line.substr(pos + 1);
    if (StartsWith(msg, "Bootstrap step ") || StartsWith(msg, "FinalizeAppDatabase: ")) interesting.push_back(msg);
  }
  std::vector<std::string> expect = {
      "Bootstrap step 1: TdmDatabase.Initialize", "Bootstrap step 2: TLocalMigrationRunner.Run",
      "Bootstrap step 3: TVanBootstrap.RegisterAllProviders",
      "Bootstrap step 4: TStoreContextService.EnsureDefaultContext", "Bootstrap step 5: LogStoragePaths",
      "FinalizeAppDatabase: begin"};
  // Six fixed lines, 24 labels and the closing "done" line make 31. This has to be an ASSERT,
  // because the loops below index into the vector by these sizes.
  ASSERT_EQ(interesting.size(), expect.size() + std::size(kShutdownLabels) + 1);
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(interesting[i], expect[i]);
  // The duration differs from run to run, so the pattern accepts any number of milliseconds and
  // captures only the label.
  const std::regex timed(R"(^FinalizeAppDatabase: (.+) \((\d+) ms\)$)");
  for (size_t i = 0; i < std::size(kShutdownLabels); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(interesting[expect.size() + i], m, timed)) << interesting[expect.size() + i];
    EXPECT_EQ(m[1].str(), kShutdownLabels[i]);
  }
  EXPECT_TRUE(std::regex_match(interesting.back(), timed));
  EXPECT_TRUE(StartsWith(interesting.back(), "FinalizeAppDatabase: done ("));
  EXPECT_TRUE(ContainsText(ReadLog(), "DB ready: conn_orders=0 ro_orders=0"));
  // Before the first service stops, the hub takes no sub's order any more.
  const std::string log = ReadLog();
  const size_t hubStop = log.find("LocalHubHttpServer: the main's stop began; new writes are refused (hub_stopping)");
  ASSERT_NE(hubStop, std::string::npos);
  EXPECT_LT(log.find("FinalizeAppDatabase: begin"), hubStop);
  EXPECT_LT(hubStop, log.find("FinalizeAppDatabase: ReviewsAutoCollect.Stop ("));
}

TEST_F(AppBootstrapTest, ACashReceiptLeftInProgressIsMarkedForCheckingAtStart) {
  // This first part plays the earlier run: it builds the tables and leaves a receipt in progress.
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  Exec("INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) VALUES "
       "('cr-1', 'order-1', 'ISSUE', 'INCOME', 1000, 'IN_PROGRESS', '2025-06-02T12:00:00')");
  // The instance is closed here so that TryInitialize below opens the file again as a new start
  // would.
  Database::FinalizeInstance();

  std::string error;
  ASSERT_TRUE(TAppBootstrap::TryInitialize(error)) << error;
  EXPECT_EQ(Text("SELECT status || '|' || result_message FROM cash_receipts WHERE cash_receipt_id = 'cr-1'"),
            "CHECK_REQUIRED|App restarted while a cash receipt request was in progress.");
}

TEST_F(AppBootstrapTest, ALockedDatabaseNamesItsPath) {
  // SQLite creates a missing database file but not its folder, so the folder has to exist before
  // the second connection opens.
  fs::create_directories(DataDir());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
  // The batch has no COMMIT, so the exclusive lock stays with this connection until the ROLLBACK
  // below, throughout the whole startup attempt.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE x(a); BEGIN EXCLUSIVE; INSERT INTO x VALUES (1);", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  std::string error;
  EXPECT_FALSE(TAppBootstrap::TryInitialize(error));
  // The lock is released before the checks, as error and dmDatabase already hold the outcome.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(error,
            "The local database is currently locked by another process.\r\n\r\nClose the other Varnel AI instance or "
            "any tool using the database, then try again.\r\n\r\nDatabase: " +
                DbPath());
  EXPECT_EQ(dmDatabase, nullptr) << "the module is freed on failure";
  EXPECT_TRUE(ContainsText(ReadLog(), "AppBootstrap.TryInitialize failed: "));
}

TEST_F(AppBootstrapTest, AnyOtherFailureGivesTheGenericTextWithTheMessage) {
  // The data folder cannot be created where a file stands.
  WriteFileBytes(DataDir(), "not a folder");
  std::string error;
  EXPECT_FALSE(TAppBootstrap::TryInitialize(error));
  EXPECT_TRUE(StartsWith(error, "Application startup failed while initializing the local database.\r\n\r\n")) << error;
  // The text must be longer than its fixed beginning, which shows that the underlying message was
  // appended. Its wording depends on the file system, so it is not compared.
  EXPECT_GT(error.size(), std::string("Application startup failed while initializing the local database.\r\n\r\n").size());
  EXPECT_EQ(dmDatabase, nullptr);
}

TEST(DatabaseLockedErrorTest, RecognisedByItsTwoFragments) {
  // The accepted fragments are "database is locked" and "database schema is locked", found in any
  // letter case and anywhere in the message. "locked" alone or "database" alone is not enough, so
  // a malformed file is not reported as a lock.
  struct Case {
    const char* message;
    bool locked;
  } cases[] = {{"database is locked", true},
               {"Cannot open: DATABASE IS LOCKED (5)", true},
               {"database schema is locked: main", true},
               {"database disk image is malformed", false},
               {"locked", false}};
  for (const auto& c : cases) EXPECT_EQ(IsDatabaseLockedError(std::runtime_error(c.message)), c.locked) << c.message;
}

}  // namespace
}  // namespace varnel::test
