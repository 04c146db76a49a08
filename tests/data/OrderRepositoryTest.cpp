#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "data/OrderRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class OrderNumberingTest : public DatabaseTest {
 protected:
  static void Exec(const std::string& sql) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(sql);
      q->ExecSQL();
    });
  }
  static void AddOrder(const std::string& id, const std::string& placedAt, const std::string& terminalId,
                       const std::string& createdAt) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO orders (order_id, store_profile_id, terminal_id, placed_at, created_at, updated_at) VALUES "
          "(:id, 'local-default-store', :t, :p, :c, :c)");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("t").SetAsString(terminalId);
      q->ParamByName("p").SetAsString(placedAt);
      q->ParamByName("c").SetAsString(createdAt);
      q->ExecSQL();
    });
  }
  static std::string Numbering(const std::string& id) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT COALESCE(display_order_no, '-') || '|' || COALESCE(business_date, '-') || '|' || "
        "terminal_daily_sequence || '|' || COALESCE(terminal_code_snapshot, '-') FROM orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(id);
    q->Open();
    std::string v = q->Eof() ? "<none>" : q->Field(0).AsString();
    q->Close();
    return v;
  }
  static int64_t Counter(const std::string& date, const std::string& terminalId = "local-default-terminal") {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT last_sequence FROM order_daily_counters WHERE business_date = :d AND terminal_id = :t");
    q->ParamByName("d").SetAsString(date);
    q->ParamByName("t").SetAsString(terminalId);
    q->Open();
    int64_t v = q->Eof() ? -1 : q->Field(0).AsLargeInt();
    q->Close();
    return v;
  }
};

TEST_F(OrderNumberingTest, TheBackfillNumbersOrdersByCreationAndCutOffHour) {
  Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('local-default-terminal', "
       "'01', 't', 't')");
  AddOrder("o-b", "2025-03-08T06:00:00", "local-default-terminal", "2025-03-08T06:00:01");
  AddOrder("o-a", "2025-03-08T05:59:00", "local-default-terminal", "2025-03-08T05:59:01");
  AddOrder("o-c", "2025-03-08T07:00:00", "unknown-terminal", "2025-03-08T07:00:01");
  AddOrder("o-d", "not a time", "local-default-terminal", "2025-03-08T08:00:00");
  TOrderRepository repo;
  DbWrite([&] { repo.BackfillOrderNumbers("local-default-store", 6); });
  EXPECT_EQ(Numbering("o-a"), "20250307-01-0001|20250307|1|01");
  EXPECT_EQ(Numbering("o-b"), "20250308-01-0001|20250308|1|01");
  EXPECT_EQ(Numbering("o-c"), "20250308-unknown-terminal-0001|20250308|1|unknown-terminal")
      << "a terminal without a row is numbered under its id";
  EXPECT_EQ(Numbering("o-d"), "-|-|0|-") << "an unreadable time stays unnumbered";

  AddOrder("o-e", "2025-03-08T09:00:00", "local-default-terminal", "2025-03-08T09:00:01");
  DbWrite([&] { repo.BackfillOrderNumbers("local-default-store", 6); });
  EXPECT_EQ(Numbering("o-e"), "20250308-01-0002|20250308|2|01") << "continues the day's count";
  EXPECT_EQ(Numbering("o-a"), "20250307-01-0001|20250307|1|01") << "numbered orders keep their numbers";
}

TEST_F(OrderNumberingTest, AllocationContinuesFromTheHigherOfCounterAndOrders) {
  TOrderRepository repo;
  int seq = 0;
  std::string code, display;
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", " ", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 1);
  EXPECT_EQ(code, "t1");
  EXPECT_EQ(display, "20250308-t1-0001");
  Exec("UPDATE order_daily_counters SET last_sequence = 12");
  AddOrder("o-1", "2025-03-08T10:00:00", "t1", "c");
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = 'T1', terminal_daily_sequence = 15");
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 16);
  EXPECT_EQ(display, "20250308-T1-0016");
  Exec("UPDATE order_daily_counters SET last_sequence = 9998");
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 9999);
  try {
    DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
    FAIL() << "no overflow";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Daily order sequence exceeded 9999 for terminal T1 on business date 20250308.");
  }
  EXPECT_EQ(Counter("20250308", "t1"), 9999) << "an overflow writes nothing";
}

TEST_F(OrderNumberingTest, RebuildRaisesCountersToTheStoredMaximum) {
  AddOrder("o-1", "2025-03-08T10:00:00", "x", "c1");
  AddOrder("o-2", "2025-03-08T11:00:00", "x", "c2");
  AddOrder("o-3", "2025-03-09T11:00:00", "x", "c3");
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = '01', terminal_daily_sequence = 7 "
       "WHERE order_id = 'o-1'");
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = NULL, terminal_daily_sequence = 3 "
       "WHERE order_id = 'o-2'");
  Exec("UPDATE orders SET business_date = '20250309', terminal_code_snapshot = '01', terminal_daily_sequence = 4 "
       "WHERE order_id = 'o-3'");
  TOrderRepository repo;
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", " 20250309 "); });
  EXPECT_EQ(Counter("20250308"), -1);
  EXPECT_EQ(Counter("20250309"), 4);
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", ""); });
  EXPECT_EQ(Counter("20250308"), 7) << "the larger of the groups of the day";
  Exec("UPDATE order_daily_counters SET last_sequence = 50 WHERE business_date = '20250309'");
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", ""); });
  EXPECT_EQ(Counter("20250309"), 50) << "a counter never goes down";
}

}  // namespace
}  // namespace varnel::test
