// The print_failures table: what an insert stores (trimmed texts, Base64
// bytes checked with the base64 tool), the open list newest first with its
// limit, and the two ways a record is closed.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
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
using test::Text;

class PrintFailureRepositoryTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  void Insert(const std::string& kind, const std::string& ref, const std::string& data = "") {
    R::Insert(kind, ref, "p-1", "Counter", "", "failed", TPrintBytes(data.begin(), data.end()));
    clock_.AdvanceMs(1000);
  }
  test::TFakeClock clock_;
};

TEST_F(PrintFailureRepositoryTest, AnInsertStoresTrimmedTextsAndTheBytesInBase64) {
  std::string bytes = "\x1b@\x1b" "t\x0d";
  bytes += std::string("\xc7\xd1\x00\xff\x0a", 5);
  R::Insert(" kitchen ", " order-1 ", " p-9 ", " Hot kitchen ", " hot ", " Failed to print. ",
            TPrintBytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(Text("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || printer_name || '|' || route_code "
                 "|| '|' || error_message || '|' || status || '|' || resolved_at FROM print_failures"),
            "kitchen|order-1|p-9|Hot kitchen|hot|Failed to print.|failed|");
  EXPECT_EQ(Text("SELECT length(failure_id) FROM print_failures"), "36");
  EXPECT_EQ(Text("SELECT created_at FROM print_failures"), TAppClock::NowIso());
  const std::string b64 = Text("SELECT payload_b64 FROM print_failures");
  // The standard encoding, as another program reads it.
  const std::string base64 = test::FindProgram("base64");
  ASSERT_FALSE(base64.empty());
  test::TTempDir dir;
  test::WriteFileBytes(dir.File("b64"), b64);
  auto r = test::RunTool({base64, "-d", dir.File("b64")});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.StdOut, bytes);

  // Nothing for a blank kind; no bytes store an empty text.
  R::Insert("  ", "order-2", "", "", "", "x", TPrintBytes{1, 2});
  R::Insert("receipt", "order-3", "", "", "", "Configure the receipt printer.", {});
  EXPECT_EQ(Column("SELECT ref_id || ':' || payload_b64 FROM print_failures ORDER BY rowid"),
            "order-1:" + b64 + ";order-3:");
}

TEST_F(PrintFailureRepositoryTest, TheOpenListIsNewestFirstWithinItsLimitAndClosedRecordsLeaveIt) {
  for (int i = 1; i <= 5; ++i) Insert("receipt", "order-" + std::to_string(i), "x");
  std::vector<TPrintFailureRecord> records;
  R::ListFailed(3, records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].ref_id, "order-5");
  EXPECT_EQ(records[2].ref_id, "order-3");
  EXPECT_EQ(records[0].payload_b64, Base64Encode("x"));
  EXPECT_EQ(records[0].printer_name, "Counter");
  EXPECT_EQ(records[0].status, "failed");
  R::ListFailed(0, records);
  EXPECT_EQ(records.size(), 5u) << "below 1 means 100";

  R::SetStatus(records[0].failure_id, "reprinted");
  R::SetStatus(records[1].failure_id, "dismissed");
  R::SetStatus("  ", "dismissed");
  EXPECT_EQ(Column("SELECT ref_id || ':' || status || ':' || (resolved_at <> '') FROM print_failures ORDER BY rowid"),
            "order-1:failed:0;order-2:failed:0;order-3:failed:0;order-4:dismissed:1;order-5:reprinted:1");
  R::ListFailed(100, records);
  EXPECT_EQ(records.size(), 3u);

  R::DismissAll();
  R::ListFailed(100, records);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(Column("SELECT status FROM print_failures ORDER BY rowid"),
            "dismissed;dismissed;dismissed;dismissed;reprinted");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 5) << "records are never deleted";
}

}  // namespace
}  // namespace varnel
