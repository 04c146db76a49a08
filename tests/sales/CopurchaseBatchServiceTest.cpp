// Co-purchase statistics: counted once per business date from the stored
// paid orders on a worker and written there in one write on its own
// connection, the outcome recorded from the UI thread's queue, checked
// against a fixture counted by hand.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SqlLayer.h"
#include "core/ServerSessionService.h"
#include "sales/CopurchaseBatchService.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

constexpr const char* kStore = "local-default-store";

// The threads that changed menu_copurchase_stats, heard on every connection
// opened while this is installed (the UI thread's own was opened before).
class TStatsWriters {
 public:
  TStatsWriters() {
    Clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
  }
  ~TStatsWriters() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
  static std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> g(Lock());
    return Seen();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::thread::id>& Seen() {
    static std::vector<std::thread::id> seen;
    return seen;
  }
  static void Clear() {
    std::lock_guard<std::mutex> g(Lock());
    Seen().clear();
  }
  static int Install(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_update_hook(db, &OnChange, nullptr);
    return SQLITE_OK;
  }
  static void OnChange(void*, int, const char*, const char* table, sqlite3_int64) {
    if (std::string(table) != "menu_copurchase_stats") return;
    std::lock_guard<std::mutex> g(Lock());
    Seen().push_back(std::this_thread::get_id());
  }
};

class CopurchaseBatchTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    ResetCopurchaseBatch();
    clock_.SetLocal(2026, 3, 10, 14, 0, 0);
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    ResetCopurchaseBatch();
    SetAppClockSource(nullptr);
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }

  int next_ = 0;
  // One order with its lines; a blank menu id stands for a line without one.
  void Order(const std::string& day, int hour, const std::vector<std::pair<std::string, std::string>>& lines,
             const std::string& status = "COMPLETED", const std::string& payment = "paid",
             const std::string& store = kStore) {
    const std::string id = "o-" + std::to_string(++next_);
    char placed[32];
    std::snprintf(placed, sizeof placed, "%s-%s-%sT%02d:15:00", day.substr(0, 4).c_str(), day.substr(4, 2).c_str(),
                  day.substr(6, 2).c_str(), hour);
    Exec("INSERT INTO orders (order_id, store_profile_id, business_date, order_status, payment_status, placed_at) "
         "VALUES (:id, :store, :day, :status, :payment, :placed)",
         {{"id", id}, {"store", store}, {"day", day}, {"status", status}, {"payment", payment}, {"placed", placed}});
    int k = 0;
    for (const auto& [menu, name] : lines)
      Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, created_at, updated_at) "
           "VALUES (:id, :order, NULLIF(:menu, ''), :name, 'x', 'x')",
           {{"id", id + "-" + std::to_string(++k)}, {"order", id}, {"menu", menu}, {"name", name}});
  }

  // The hand-counted fixture. At 09:15: 30 orders with a latte (the first
  // twice), 6 of them with a cookie, 4 with a bagel, 5 with a scone sold
  // without a menu id, one more latte order split with a "dutch_pay" line
  // and a share order of nothing but such a line. At 21:15: 5 orders with a latte and a cookie. Left out: unpaid,
  // cancelled, refunded, too old and another store's orders.
  void SeedOrders() {
    const std::pair<std::string, std::string> latte{"m-latte", "Latte"}, cookie{"m-cookie", "Cookie"},
        bagel{"m-bagel", "Bagel"}, scone{"", "Scone"};
    DbWrite([&] {
      for (int i = 1; i <= 30; ++i) {
        const std::string day = "2026030" + std::to_string(1 + i % 9);
        std::vector<std::pair<std::string, std::string>> lines{latte};
        if (i == 1) lines.push_back(latte);
        if (i <= 6) lines.push_back(cookie);
        if (i >= 7 && i <= 10) lines.push_back(bagel);
        if (i >= 11 && i <= 15) lines.push_back(scone);
        Order(day, 9, lines);
      }
      Order("20260305", 9, {latte, {"dutch_pay", "Split share"}});
      Order("20260305", 9, {{"dutch_pay", "Split share"}});  // no order of its own in the counts
      for (int i = 0; i < 5; ++i) Order("20260306", 21, {latte, cookie});
      Order("20260307", 9, {latte, cookie}, "COMPLETED", "pending");
      Order("20260307", 9, {latte, cookie}, "CANCELLED");
      Order("20260307", 9, {latte, cookie}, "Refunded");
      Order("20251209", 9, {latte, cookie});  // a day before the window
      Order("20260307", 9, {latte, cookie}, "COMPLETED", "paid", "other-store");
    });
  }

  static std::string Rows(int bucket) {
    return Column(
        "SELECT menu_id_a || '>' || menu_id_b || ' pair=' || pair_count || ' a=' || a_count || ' b=' || b_count || "
        "' total=' || total_orders || ' conf=' || confidence_bp || ' lift=' || lift_bp FROM menu_copurchase_stats "
        "WHERE store_profile_id = :store AND hour_bucket = :bucket ORDER BY menu_id_a, menu_id_b",
        {{"store", kStore}, {"bucket", std::to_string(bucket)}});
  }
  static std::string Setting(const char* key) {
    return Text("SELECT IFNULL((SELECT setting_value FROM app_settings WHERE setting_key = :k), '')", {{"k", key}});
  }

  TFakeClock clock_;
};

// The hand counts of the 09:15 bucket and of the whole day.
constexpr const char* kMorning =
    "m-latte>m-cookie pair=6 a=31 b=6 total=31 conf=1935 lift=9997;"
    "m-latte>name:Scone pair=5 a=31 b=5 total=31 conf=1612 lift=9994";
constexpr const char* kWholeDay =
    "m-latte>m-cookie pair=11 a=36 b=11 total=36 conf=3055 lift=9998;"
    "m-latte>name:Scone pair=5 a=36 b=5 total=36 conf=1388 lift=9993";

TEST_F(CopurchaseBatchTest, ARunCountsEveryBucketFromThePaidOrders) {
  SeedOrders();
  // Stale rows of this store are replaced bucket by bucket; another store's stay.
  Exec("INSERT INTO menu_copurchase_stats VALUES (:store, 5, 'm-x', 'm-y', 9, 99, 9, 99, 1, 1, 'old', 90)",
       {{"store", kStore}});
  Exec("INSERT INTO menu_copurchase_stats VALUES ('other-store', 3, 'm-x', 'm-y', 9, 99, 9, 99, 1, 1, 'old', 90)");

  TTestUiDispatcher ui;
  TStatsWriters writers;
  StartCopurchaseBatchIfDue();
  EXPECT_TRUE(IsCopurchaseBatchRunning());
  StartCopurchaseBatchIfDue();
  // The worker counts and writes every bucket in one write; the UI thread records the outcome.
  ASSERT_TRUE(ui.ServeUntil([] { return !IsCopurchaseBatchRunning(); }, 60000));
  const std::vector<std::thread::id> threads = TStatsWriters::Threads();
  EXPECT_EQ(threads.size(), 5u) << "the stale row deleted, four pairs inserted, all on the worker's connection";
  for (const std::thread::id& t : threads) EXPECT_NE(t, std::this_thread::get_id()) << "the UI thread wrote";
  EXPECT_EQ(ui.RunPending(), 0) << "a run in progress is not started twice";
  EXPECT_FALSE(IsCopurchaseBatchRunning());
  EXPECT_EQ(Rows(3), kMorning);
  EXPECT_EQ(Rows(-1), kWholeDay);
  for (int bucket : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(Rows(bucket), "") << "bucket " << bucket;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_copurchase_stats WHERE store_profile_id = 'other-store'"), 1);
  EXPECT_EQ(Text("SELECT DISTINCT computed_at || '/' || lookback_days FROM menu_copurchase_stats WHERE "
                 "store_profile_id = :store",
                 {{"store", kStore}}),
            TAppClock::NowIso() + "/90");
  EXPECT_EQ(Setting("copurchase_batch_last_run_business_date"), "20260310");
  EXPECT_EQ(Setting("copurchase_batch_last_status"), "ok");

  // Once per business date: nothing more today, a new run tomorrow.
  StartCopurchaseBatchIfDue();
  EXPECT_FALSE(IsCopurchaseBatchRunning());
  clock_.AdvanceMs(24LL * 3600 * 1000);
  StartCopurchaseBatchIfDue();
  EXPECT_TRUE(IsCopurchaseBatchRunning());
  ASSERT_TRUE(ui.ServeUntil([] { return !IsCopurchaseBatchRunning(); }, 60000));
  EXPECT_EQ(Setting("copurchase_batch_last_run_business_date"), "20260311");
}

TEST_F(CopurchaseBatchTest, BucketSizesShapeTheBuckets) {
  SeedOrders();
  struct {
    const char* Size;
    int32_t Buckets;
    int MorningBucket;  // where the 09:15 orders fall
  } cases[] = {{"5", 4, 1}, {"30", 8, 0}, {"0", 8, 3}, {"abc", 8, 3}, {"24", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("bucket size ") + c.Size);
    TServerSessionService::SetAppSetting("copurchase_batch_hour_bucket_size", c.Size);
    TServerSessionService::SetAppSetting("copurchase_batch_last_run_business_date", "");
    Exec("DELETE FROM menu_copurchase_stats");
    TTestUiDispatcher ui;
    StartCopurchaseBatchIfDue();
    ASSERT_TRUE(ui.ServeUntil([] { return !IsCopurchaseBatchRunning(); }, 60000));
    EXPECT_EQ(CopurchaseBucketCount(CopurchaseBucketSize()), c.Buckets);
    EXPECT_EQ(Rows(-1), kWholeDay);
    // With 30 hours a bucket, bucket 0 is the whole day; with 5 the 21:15
    // orders (bucket 4) count only in the whole day.
    const bool wholeDayShape = std::string(c.Size) == "30" || std::string(c.Size) == "24";
    EXPECT_EQ(Rows(c.MorningBucket), wholeDayShape ? kWholeDay : kMorning);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT hour_bucket) FROM menu_copurchase_stats"), 2);
  }
}

TEST_F(CopurchaseBatchTest, ThePairCountsOfOneBucket) {
  SeedOrders();
  TDbReadConnection db(TDbReadConnection::Source());
  // Each count ends its read, so the writes between them do not wait for it.
  auto Describe = [&db](const std::string& from, int32_t bucket) {
    std::string s;
    for (const auto& r : ComputeCopurchasePairs(db, kStore, from, "20260310", bucket, 3))
      s += r.AKey + ">" + r.Stat.MenuIdB + " " + std::to_string(r.Stat.PairCount) + "/" + std::to_string(r.Stat.ACount) +
           "/" + std::to_string(r.BCount) + "/" + std::to_string(r.TotalOrders) + ";";
    db.EndRead();
    return s;
  };
  EXPECT_EQ(Describe("20251210", 3), "m-latte>m-cookie 6/31/6/31;m-latte>name:Scone 5/31/5/31;");
  // The window's first day counts; the day before does not.
  EXPECT_EQ(Describe("20251209", -1), "m-latte>m-cookie 12/37/12/37;m-latte>name:Scone 5/37/5/37;");
  // A latte in only 29 orders of the bucket is no anchor.
  Exec("DELETE FROM order_items WHERE order_id IN ('o-30', 'o-31')");
  EXPECT_EQ(Describe("20251210", 3), "");
  // A pair in 4 orders is not kept (like the bagel's all along).
  Exec("DELETE FROM order_items WHERE order_id = 'o-11' AND menu_id IS NULL");
  EXPECT_EQ(Describe("20251210", -1), "m-latte>m-cookie 11/34/11/34;");
}

TEST_F(CopurchaseBatchTest, AFailedWriteKeepsEveryBucketAsItWasAndRecordsTheError) {
  SeedOrders();
  Exec("INSERT INTO menu_copurchase_stats VALUES (:store, -1, 'm-old', 'm-kept', 9, 99, 9, 99, 1, 1, 'old', 90)",
       {{"store", kStore}});
  Exec("INSERT INTO menu_copurchase_stats VALUES (:store, 3, 'm-old', 'm-kept', 9, 99, 9, 99, 1, 1, 'old', 90)",
       {{"store", kStore}});
  Exec("CREATE TRIGGER refuse_whole_day BEFORE INSERT ON menu_copurchase_stats WHEN NEW.hour_bucket = -1 BEGIN "
       "SELECT RAISE(ABORT, 'disk says no'); END");
  TTestUiDispatcher ui;
  StartCopurchaseBatchIfDue();
  ASSERT_TRUE(ui.ServeUntil([] { return !IsCopurchaseBatchRunning(); }, 60000));
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  // One write for all buckets: the morning bucket, written before the
  // refused one, is rolled back with it.
  EXPECT_EQ(Column("SELECT menu_id_a || '>' || menu_id_b FROM menu_copurchase_stats WHERE hour_bucket = 3"),
            "m-old>m-kept");
  EXPECT_EQ(Column("SELECT menu_id_a FROM menu_copurchase_stats WHERE hour_bucket = -1"), "m-old");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_copurchase_stats"), 2);
  EXPECT_EQ(Setting("copurchase_batch_last_run_business_date"), "20260310");
  EXPECT_EQ(Setting("copurchase_batch_last_status"), "error");
  EXPECT_NE(ReadLog().find("copurchase_batch failed: "), std::string::npos);
  EXPECT_NE(ReadLog().find("disk says no"), std::string::npos);
  // A failed run counts as the day's run too.
  StartCopurchaseBatchIfDue();
  EXPECT_FALSE(IsCopurchaseBatchRunning());
}

TEST_F(CopurchaseBatchTest, AFailedCountLeavesTheRowsAndRecordsTheError) {
  SeedOrders();
  Exec("INSERT INTO menu_copurchase_stats VALUES (:store, -1, 'm-old', 'm-kept', 9, 99, 9, 99, 1, 1, 'old', 90)",
       {{"store", kStore}});
  // The worker's statement meets a table it cannot read.
  Exec("ALTER TABLE order_items RENAME TO order_items_gone");
  TTestUiDispatcher ui;
  StartCopurchaseBatchIfDue();
  ASSERT_TRUE(ui.ServeUntil([] { return !IsCopurchaseBatchRunning(); }, 60000));
  EXPECT_EQ(Column("SELECT menu_id_a FROM menu_copurchase_stats"), "m-old");
  EXPECT_EQ(Setting("copurchase_batch_last_status"), "error");
  EXPECT_NE(ReadLog().find("copurchase_batch failed: "), std::string::npos);
}

TEST_F(CopurchaseBatchTest, WithoutADispatcherTheRunGoesAtOnce) {
  SeedOrders();
  EXPECT_EQ(Setting("copurchase_batch_last_run_business_date"), "") << "a blank last date starts the next run";
  StartCopurchaseBatchIfDue();
  EXPECT_FALSE(IsCopurchaseBatchRunning());
  EXPECT_EQ(Rows(3), kMorning);
  EXPECT_EQ(Setting("copurchase_batch_last_status"), "ok");
  EXPECT_FALSE(RunCopurchaseBatchStep()) << "no work while idle";
}

TEST_F(CopurchaseBatchTest, AResetDropsARunInProgress) {
  SeedOrders();
  TTestUiDispatcher ui;
  StartCopurchaseBatchIfDue();
  ResetCopurchaseBatch();
  EXPECT_FALSE(IsCopurchaseBatchRunning());
  ui.RunPending();  // whatever the worker posted before it stopped is ignored
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_copurchase_stats"), 0);
  EXPECT_EQ(Setting("copurchase_batch_last_run_business_date"), "");
  EXPECT_FALSE(RunCopurchaseBatchStep());
}

TEST(CopurchaseBatchSettings, WindowAndBuckets) {
  struct {
    const char* Date;
    int32_t Days;
    const char* From;
  } dates[] = {{"20260310", 90, "20251210"}, {"20260310", 0, "20260310"}, {"2026xx10", 90, "20251012"},
               {"20260310", -5, "20260315"}, {"abcd0301", 1, "20260228"}};
  for (const auto& d : dates) EXPECT_EQ(CopurchaseFromDate(d.Date, d.Days), d.From) << d.Date << " " << d.Days;
  EXPECT_THROW(CopurchaseFromDate("20261340", 1), std::runtime_error);
  struct {
    int32_t Size;
    int32_t Count;
  } buckets[] = {{3, 8}, {5, 4}, {7, 3}, {24, 1}, {25, 8}, {30, 8}, {1, 24}};
  for (const auto& b : buckets) EXPECT_EQ(CopurchaseBucketCount(b.Size), b.Count) << b.Size;
}

}  // namespace
}  // namespace varnel::test
