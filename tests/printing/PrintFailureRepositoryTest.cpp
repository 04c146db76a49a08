// The print_failures table: what an insert stores (trimmed texts, Base64
// bytes checked with the base64 tool, what the job was for), the open list
// newest first with its limit, and the two ways a record is closed.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/MigrationRunner.h"
#include "printing/PrintFailureRepository.h"
#include "support/ExternalTools.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using R = TPrintFailureRepository;
using test::Column;
using test::Count;
using test::Exec;
using test::Text;

// Runs each test on a clock that moves only when told to, so creation times are known and the
// order of records does not depend on the speed of the machine.
class PrintFailureRepositoryTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    // The clock source points at a member of this fixture, so it is taken back before the fixture
    // is destroyed.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  // Stores one failure and moves the clock on by a second. Each record thus has its own creation
  // time, which makes "newest first" a definite order.
  void Insert(const std::string& kind, const std::string& ref, const std::string& data = "") {
    R::Insert(kind, ref, "p-1", "Counter", "", "failed", TPrintBytes(data.begin(), data.end()));
    clock_.AdvanceMs(1000);
  }
  test::TFakeClock clock_;
};

TEST_F(PrintFailureRepositoryTest, AnInsertStoresTrimmedTextsAndTheBytesInBase64) {
  std::string bytes = "\x1b@\x1b" "t\x0d";
  // The length is given because the literal contains a zero byte; without it the string would end
  // after two of its five bytes. Zero and 0xff show that the bytes are stored as binary data and
  // not as text.
  bytes += std::string("\xc7\xd1\x00\xff\x0a", 5);
  R::Insert(" kitchen ", " order-1 ", " p-9 ", " Hot kitchen ", " hot ", " Failed to print. ",
            TPrintBytes(bytes.begin(), bytes.end()));
  // Every text was passed with blanks around it, and none may be left. The joined text ends in "|"
  // because resolved_at is empty while the failure is open.
  EXPECT_EQ(Text("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || printer_name || '|' || route_code "
                 "|| '|' || error_message || '|' || status || '|' || resolved_at FROM print_failures"),
            "kitchen|order-1|p-9|Hot kitchen|hot|Failed to print.|failed|");
  EXPECT_EQ(Text("SELECT length(failure_id) FROM print_failures"), "36");
  // The clock has stood still since the insert, so the stored time can be compared exactly.
  EXPECT_EQ(Text("SELECT created_at FROM print_failures"), TAppClock::NowIso());
  const std::string b64 = Text("SELECT payload_b64 FROM print_failures");
  // The standard encoding, as another program reads it.
  const std::string base64 = test::FindProgram("base64");
  // A missing tool fails the test here; it is not skipped.
  ASSERT_FALSE(base64.empty());
  test::TTempDir dir;
  test::WriteFileBytes(dir.File("b64"), b64);
  auto r = test::RunTool({base64, "-d", dir.File("b64")});
  EXPECT_EQ(r.ExitCode, 0);
  // The decoded output is compared with the original bytes, so the check does not rely on the
  // program's own encoder.
  EXPECT_EQ(r.StdOut, bytes);

  // Nothing for a blank kind; no bytes store an empty text.
  R::Insert("  ", "order-2", "", "", "", "x", TPrintBytes{1, 2});
  R::Insert("receipt", "order-3", "", "", "", "Configure the receipt printer.", {});
  // Two rows, not three: the insert with a blank kind left none. The text ends in "order-3:"
  // because that job had no bytes.
  EXPECT_EQ(Column("SELECT ref_id || ':' || payload_b64 FROM print_failures ORDER BY rowid"),
            "order-1:" + b64 + ";order-3:");
}

// What a job was for stays with its failure, trimmed and bounded, whether it
// failed at once or as a kitchen ticket queued with its journal row, and
// comes back with the open list.
TEST_F(PrintFailureRepositoryTest, AFailureKeepsWhatItsJobWasFor) {
  // The last argument says what the job was for: table, ticket number, items and how many more
  // items there are. Trimmed, the items text has 36 characters, the length checked below.
  R::Insert("receipt", "order-1", "p-1", "Counter", "", "failed", TPrintBytes{1},
            {" T1 ", " 0042 ", " Americano x2, Cappuccino, Cafe Latte ", 2});
  clock_.AdvanceMs(1000);
  // Takes the other path: the ticket is journalled first and its id kept for FailQueued. Its items
  // are 255 characters long and its count is -3, to reach both limits.
  const std::string queued = R::RecordQueued("kitchen", "order-2", "p-k", "Hot", "hot", TPrintBytes{2},
                                             {"", "A-7", std::string(250, 'x') + " Soup", -3});
  std::vector<TPrintFailureRecord> waiting;
  R::ListQueued(waiting);
  // The ticket must already carry its number while it waits, before it becomes a failure.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].ticket_no, "A-7");
  // Turns the waiting entry into a failure. The caller passes only the id and the reason, so the
  // ticket's details have to come from the journal row.
  ASSERT_TRUE(R::FailQueued(queued, "The printer did not confirm this print."));
  clock_.AdvanceMs(1000);
  // Leaves out the job's details, which are then stored as empty texts and a count of 0.
  R::Insert("drawer", "order-1", "p-1", "Counter", "", "failed", TPrintBytes{3});
  // Rows come in the order they were stored: receipt, kitchen, drawer. The open list below is the
  // other way round, so the receipt is open[2] and the kitchen ticket open[1].
  EXPECT_EQ(Column("SELECT job_kind || '|' || ticket_table || '|' || ticket_no || '|' || length(ticket_items) || '|' "
                   "|| ticket_more_items FROM print_failures ORDER BY rowid"),
            "receipt|T1|0042|36|2;kitchen||A-7|200|0;drawer|||0|0")
      << "items bounded to 200 characters, a count below 0 stored as none";
  std::vector<TPrintFailureRecord> open;
  R::ListFailed(0, open);
  ASSERT_EQ(open.size(), 3u);
  const TPrintFailureRecord& receipt = open[2];
  EXPECT_EQ(receipt.ref_id, "order-1");
  EXPECT_EQ(receipt.ticket_table, "T1");
  EXPECT_EQ(receipt.ticket_no, "0042");
  EXPECT_EQ(receipt.ticket_items, "Americano x2, Cappuccino, Cafe Latte");
  EXPECT_EQ(receipt.ticket_more_items, 2);
  // The first 200 characters are kept, so " Soup" after the 250 x's is gone.
  EXPECT_EQ(open[1].ticket_items, std::string(200, 'x'));
}

// The tables of an earlier version gain the columns; their rows stay, with
// nothing known of what they were for, and a ticket journalled then still
// becomes its failure.
TEST_F(PrintFailureRepositoryTest, FailuresOfAnEarlierVersionStayListedAfterTheUpgrade) {
  // The fixture's tables already have the ticket columns, so both are dropped and made again
  // without them before rows are added.
  Exec("DROP TABLE print_failures");
  Exec("DROP TABLE print_pool_journal");
  Exec("CREATE TABLE print_failures (failure_id TEXT PRIMARY KEY NOT NULL, job_kind TEXT NOT NULL, ref_id TEXT NOT "
       "NULL DEFAULT '', printer_id TEXT NOT NULL DEFAULT '', printer_name TEXT NOT NULL DEFAULT '', route_code TEXT "
       "NOT NULL DEFAULT '', error_message TEXT NOT NULL DEFAULT '', payload_b64 TEXT NOT NULL DEFAULT '', status "
       "TEXT NOT NULL DEFAULT 'failed', created_at TEXT NOT NULL, resolved_at TEXT NOT NULL DEFAULT '')");
  Exec("CREATE TABLE print_pool_journal (job_id TEXT PRIMARY KEY NOT NULL, job_kind TEXT NOT NULL, ref_id TEXT NOT "
       "NULL DEFAULT '', printer_id TEXT NOT NULL DEFAULT '', printer_name TEXT NOT NULL DEFAULT '', route_code TEXT "
       "NOT NULL DEFAULT '', payload_b64 TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)");
  Exec("INSERT INTO print_failures (failure_id, job_kind, ref_id, error_message, created_at) VALUES "
       "('00000000-0000-4000-8000-000000000001', 'receipt', 'order-old', 'failed', '2025-06-01T09:00:00')");
  Exec("INSERT INTO print_pool_journal (job_id, job_kind, ref_id, payload_b64, created_at) VALUES "
       "('j-old', 'kitchen', 'order-j', 'AQ==', '2025-06-01T09:01:00')");
  // Run on tables that already exist and hold rows: it has to add the columns and keep the rows.
  TLocalMigrationRunner::Run();
  // The journal row was written without ticket columns, so this works only if the upgrade has
  // reached the journal as well as the failures.
  ASSERT_TRUE(R::FailQueued("j-old", "had not printed"));
  std::vector<TPrintFailureRecord> open;
  R::ListFailed(0, open);
  ASSERT_EQ(open.size(), 2u);
  // order-old has the earlier creation time, so it comes last.
  EXPECT_EQ(open[1].ref_id, "order-old");
  EXPECT_EQ(open[0].ref_id, "order-j");
  // Three empty texts followed by a count of 0 join to "0"; anything else in one of the four
  // fields would change the result.
  for (const TPrintFailureRecord& r : open)
    EXPECT_EQ(r.ticket_table + r.ticket_no + r.ticket_items + std::to_string(r.ticket_more_items), "0");
}

TEST_F(PrintFailureRepositoryTest, TheOpenListIsNewestFirstWithinItsLimitAndClosedRecordsLeaveIt) {
  for (int i = 1; i <= 5; ++i) Insert("receipt", "order-" + std::to_string(i), "x");
  std::vector<TPrintFailureRecord> records;
  // A limit of 3 over five records gives order-5, order-4 and order-3, so the limit cuts off the
  // oldest.
  R::ListFailed(3, records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].ref_id, "order-5");
  EXPECT_EQ(records[2].ref_id, "order-3");
  EXPECT_EQ(records[0].payload_b64, Base64Encode("x"));
  EXPECT_EQ(records[0].printer_name, "Counter");
  EXPECT_EQ(records[0].status, "failed");
  // The vector still holds three records from the call above. A size of 5 shows that the list is
  // replaced, not added to.
  R::ListFailed(0, records);
  EXPECT_EQ(records.size(), 5u) << "below 1 means 100";

  // Index 0 is order-5 and index 1 is order-4, as the list is newest first. Both are read from the
  // vector filled before either was closed.
  R::SetStatus(records[0].failure_id, "reprinted");
  R::SetStatus(records[1].failure_id, "dismissed");
  // A blank id closes nothing: the three older records stay "failed" in the check below.
  R::SetStatus("  ", "dismissed");
  // The last part is 1 once resolved_at is filled, so closing a record sets its time together with
  // its status.
  EXPECT_EQ(Column("SELECT ref_id || ':' || status || ':' || (resolved_at <> '') FROM print_failures ORDER BY rowid"),
            "order-1:failed:0;order-2:failed:0;order-3:failed:0;order-4:dismissed:1;order-5:reprinted:1");
  R::ListFailed(100, records);
  EXPECT_EQ(records.size(), 3u);

  // Closes only what is still open: order-5 keeps "reprinted" and is not turned into "dismissed".
  R::DismissAll();
  R::ListFailed(100, records);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(Column("SELECT status FROM print_failures ORDER BY rowid"),
            "dismissed;dismissed;dismissed;dismissed;reprinted");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 5) << "records are never deleted";
}

}  // namespace
}  // namespace varnel
