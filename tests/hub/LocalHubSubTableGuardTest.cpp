/*
 * Checks two pieces of hub state kept per table: the marks that block a table while its bill is
 * split or paid as a Dutch pay, and the queue of order payloads waiting to be applied. Both are
 * static and outlive a test, so each test starts by clearing them. Table ids are trimmed in both,
 * and a blank one is ignored.
 */
#include <gtest/gtest.h>

#include "hub/LocalHubSubTableGuard.h"
#include "hub/TableOrderApplyQueueService.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using G = TLocalHubSubTableGuard;
using Q = TTableOrderApplyQueueService;

TEST(SubTableGuard, MarksAreFoundInAnyCaseAndADutchPayWins) {
  G::ClearAll();
  G::MarkSplitInProgress(" T-Hall-1 ");
  G::MarkDutchPayActive("t-bar");
  G::MarkSplitInProgress("T-BAR");
  G::MarkDutchPayActive("  ");  // nothing to mark
  // t-bar carries both marks and reports the Dutch pay. The flag alone blocks even an unmarked
  // table, as dutch_pay_active, but a split mark on the table goes before it: T-HALL-1 with the
  // flag still says split_in_progress.
  struct TCase {
    const char* TableId;
    bool OpenSplitOrDutchPay;
    const char* Reason;
  } cases[] = {
      {"t-hall-1", false, "split_in_progress"}, {"T-HALL-1\t", true, "split_in_progress"},
      {"t-bar", false, "dutch_pay_active"},     {" T-Bar", false, "dutch_pay_active"},
      {"t-free", false, ""},                    {"t-free", true, "dutch_pay_active"},
      {"", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(G::BlockReasonText(G::GetTableBlockReason(c.TableId, c.OpenSplitOrDutchPay)), c.Reason)
        << '"' << c.TableId << "\" " << c.OpenSplitOrDutchPay;
  EXPECT_EQ(G::GetBlockReason(""), TSubTableBlockReason::None);

  // Removed under another spelling than it was set with. The two marks are stored apart, so the
  // split mark comes to light once the Dutch pay is gone.
  G::UnmarkDutchPayActive("T-BAR");
  EXPECT_EQ(G::GetBlockReason("t-bar"), TSubTableBlockReason::SplitInProgress) << "the split mark stays";
  G::UnmarkSplitInProgress("t-bar");
  // Removing a mark that was never set does nothing, and t-hall-1 keeps its own.
  G::UnmarkSplitInProgress("t-never-marked");
  G::UnmarkDutchPayActive("t-never-marked");
  EXPECT_EQ(G::GetBlockReason("t-bar"), TSubTableBlockReason::None);
  EXPECT_EQ(G::GetBlockReason("t-hall-1"), TSubTableBlockReason::SplitInProgress);
  // A value outside the enum gives an empty text, the same as None.
  EXPECT_EQ(G::BlockReasonText(static_cast<TSubTableBlockReason>(9)), "");
  G::ClearAll();
}

class ApplyQueueTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    Q::ClearForTests();
  }
};

TEST_F(ApplyQueueTest, OneEntryPerRequestAndTableAndNoTableIsEverBusy) {
  Q::EnqueuePending(" t1 ", " order-1 ", R"({"type":"order"})", " req-1 ");
  // REQ-1 equals req-1 here, so this entry is dropped although its payload differs.
  Q::EnqueuePending("t1", "order-1", R"({"type":"order","again":true})", "REQ-1");
  Q::EnqueuePending("t2", "order-2", "{}", "req-1");
  Q::EnqueuePending("t1", "order-1", "{}", "");
  Q::EnqueuePending("t1", "order-1", "{}", " ");
  // No table, no entry: a blank id leaves nothing in the queue.
  Q::EnqueuePending("  ", "order-9", "{}", "req-9");

  auto t1 = Q::PendingFor("t1");
  // The three are the first req-1 and the two with an empty or blank request id, which are never
  // taken for duplicates of each other.
  ASSERT_EQ(t1.size(), 3u) << "a request id once; entries without one always";
  EXPECT_EQ(t1[0].TableId, "t1");
  EXPECT_EQ(t1[0].TableOrderId, "order-1");
  EXPECT_EQ(t1[0].RequestId, "req-1");
  EXPECT_EQ(t1[0].Payload, R"({"type":"order"})") << "the first one is kept";
  EXPECT_GT(t1[0].EnqueuedAt, 0);
  EXPECT_EQ(Q::PendingFor("t2").size(), 1u) << "the same request id on another table";
  EXPECT_TRUE(Q::PendingFor("").empty());

  const std::string log = ReadLog();
  EXPECT_NE(log.find("TableOrderApplyQueue: duplicate requestId=REQ-1 table=t1 ignored"), std::string::npos);
  EXPECT_NE(log.find("TableOrderApplyQueue: enqueued pending table=t1 req=req-1 total=1"), std::string::npos);
  // total counts the entries of one table: t1 already had one when this was written, and it still
  // says 1.
  EXPECT_NE(log.find("TableOrderApplyQueue: enqueued pending table=t2 req=req-1 total=1"), std::string::npos);

  // t1 and t2 have entries waiting and still do not count as busy.
  for (const char* table : {"t1", "t2", "", "t-free"}) EXPECT_FALSE(Q::IsTableBusy(table)) << table;
}

}  // namespace
}  // namespace varnel::test
