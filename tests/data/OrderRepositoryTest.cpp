/*
 * Checks how orders get their daily numbers, by running the repository against a test database and
 * reading the rows back. An order carries a business date, a terminal code and a sequence, while
 * order_daily_counters holds the last sequence for a store, day and terminal. Backfilling numbers
 * the orders that have none, allocation hands out the next number, and rebuilding derives the
 * counters from the numbers stored in orders. The repository calls that write run inside DbWrite,
 * as do the helpers that prepare rows.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "data/OrderRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The helpers write rows directly and read the results back as text or a number, so the tests can
// compare stored values without going through the repository.
class OrderNumberingTest : public DatabaseTest {
 protected:
  static void Exec(const std::string& sql) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(sql);
      q->ExecSQL();
    });
  }
  // Sets no business date, code, sequence or display number, so the order starts out unnumbered.
  // The createdAt value fills both created_at and updated_at.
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
  // Gives display number, business date, sequence and terminal code joined by bars, with '-' for
  // NULL: an unnumbered order reads "-|-|0|-". The sequence has no COALESCE, so a NULL there would
  // make the whole text NULL.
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
  // Returns -1 when there is no counter row, which keeps "no counter" apart from a counter at 0.
  // The default terminal is the one under which the rebuild tests find their counters.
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
  // The cut-off hour is 6. Placed at 06:00, o-b belongs to 8 March; o-a, one minute earlier, still
  // belongs to 7 March. Each is the first of its day, so both get sequence 1.
  AddOrder("o-b", "2025-03-08T06:00:00", "local-default-terminal", "2025-03-08T06:00:01");
  AddOrder("o-a", "2025-03-08T05:59:00", "local-default-terminal", "2025-03-08T05:59:01");
  AddOrder("o-c", "2025-03-08T07:00:00", "unknown-terminal", "2025-03-08T07:00:01");
  // The creation time is readable and only placed_at is not, so the order staying unnumbered shows
  // that the business date is not taken from created_at.
  AddOrder("o-d", "not a time", "local-default-terminal", "2025-03-08T08:00:00");
  TOrderRepository repo;
  DbWrite([&] { repo.BackfillOrderNumbers("local-default-store", 6); });
  EXPECT_EQ(Numbering("o-a"), "20250307-01-0001|20250307|1|01");
  EXPECT_EQ(Numbering("o-b"), "20250308-01-0001|20250308|1|01");
  EXPECT_EQ(Numbering("o-c"), "20250308-unknown-terminal-0001|20250308|1|unknown-terminal")
      << "a terminal without a row is numbered under its id";
  EXPECT_EQ(Numbering("o-d"), "-|-|0|-") << "an unreadable time stays unnumbered";

  // The second run finds o-b at 1 for the same day and terminal, so this order gets 2.
  AddOrder("o-e", "2025-03-08T09:00:00", "local-default-terminal", "2025-03-08T09:00:01");
  DbWrite([&] { repo.BackfillOrderNumbers("local-default-store", 6); });
  EXPECT_EQ(Numbering("o-e"), "20250308-01-0002|20250308|2|01") << "continues the day's count";
  EXPECT_EQ(Numbering("o-a"), "20250307-01-0001|20250307|1|01") << "numbered orders keep their numbers";
}

TEST_F(OrderNumberingTest, AllocationContinuesFromTheHigherOfCounterAndOrders) {
  TOrderRepository repo;
  int seq = 0;
  std::string code, display;
  // A blank terminal code falls back to the terminal id, which is why the code and the display
  // number contain t1.
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", " ", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 1);
  EXPECT_EQ(code, "t1");
  EXPECT_EQ(display, "20250308-t1-0001");
  Exec("UPDATE order_daily_counters SET last_sequence = 12");
  AddOrder("o-1", "2025-03-08T10:00:00", "t1", "c");
  // The counter says 12 and this order says 15. The next number must follow the higher one, so 16
  // is expected; going by the counter alone would give 13, which is below a number already stored.
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = 'T1', terminal_daily_sequence = 15");
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 16);
  EXPECT_EQ(display, "20250308-T1-0016");
  // One below the limit: the next call may still return 9999, and the one after it must throw.
  Exec("UPDATE order_daily_counters SET last_sequence = 9998");
  DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
  EXPECT_EQ(seq, 9999);
  try {
    DbWrite([&] { repo.AllocateDailySequence("local-default-store", "t1", "T1", "20250308", seq, code, display); });
    // Reached only if the call did not throw, so a missing overflow check cannot pass unnoticed.
    FAIL() << "no overflow";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Daily order sequence exceeded 9999 for terminal T1 on business date 20250308.");
  }
  EXPECT_EQ(Counter("20250308", "t1"), 9999) << "an overflow writes nothing";
}

// The orders belong to terminal x, but the counters are read under the default terminal: the
// rebuild groups by date and stored code and writes to that one terminal.
TEST_F(OrderNumberingTest, RebuildRaisesCountersToTheStoredMaximum) {
  AddOrder("o-1", "2025-03-08T10:00:00", "x", "c1");
  AddOrder("o-2", "2025-03-08T11:00:00", "x", "c2");
  AddOrder("o-3", "2025-03-09T11:00:00", "x", "c3");
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = '01', terminal_daily_sequence = 7 "
       "WHERE order_id = 'o-1'");
  // Same day as o-1 but without a code, so it forms a second group. The counter of the day must be
  // the larger of 7 and 3, whichever group is written last.
  Exec("UPDATE orders SET business_date = '20250308', terminal_code_snapshot = NULL, terminal_daily_sequence = 3 "
       "WHERE order_id = 'o-2'");
  Exec("UPDATE orders SET business_date = '20250309', terminal_code_snapshot = '01', terminal_daily_sequence = 4 "
       "WHERE order_id = 'o-3'");
  TOrderRepository repo;
  // The blanks around the date must be ignored. With a date given, the other day stays untouched,
  // so 20250308 still has no counter.
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", " 20250309 "); });
  EXPECT_EQ(Counter("20250308"), -1);
  EXPECT_EQ(Counter("20250309"), 4);
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", ""); });
  EXPECT_EQ(Counter("20250308"), 7) << "the larger of the groups of the day";
  // 50 is above the stored maximum of 4, so lowering the counter to match the orders would fail
  // here.
  Exec("UPDATE order_daily_counters SET last_sequence = 50 WHERE business_date = '20250309'");
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", ""); });
  EXPECT_EQ(Counter("20250309"), 50) << "a counter never goes down";
}

// The rebuild writes, date by date and code by code, what one grouped pass
// over every order gives, whatever the stored codes look like.
TEST_F(OrderNumberingTest, RebuildWritesWhatAGroupedPassOverEveryOrderGives) {
  // A null Date or Code stands for NULL in the column, which the table of rows below keeps apart
  // from an empty or blank text.
  struct TRow {
    const char *Store, *Date, *Code;
    int Seq;
  };
  // For 20250301 the trimmed code 01 has a maximum of 12, code 02 has 3, and the missing, blank
  // and POS codes together have 7. Rows with no date, a sequence of 0 or less, or another store
  // must not count, so 20250304 and 20250305 get no counter.
  const TRow rows[] = {
      {"local-default-store", "20250301", "01", 4},   {"local-default-store", "20250301", "01", 9},
      {"local-default-store", "20250301", " 01 ", 12}, {"local-default-store", "20250301", "02", 3},
      {"local-default-store", "20250301", nullptr, 2}, {"local-default-store", "20250301", "", 5},
      {"local-default-store", "20250301", "  ", 7},    {"local-default-store", "20250301", "POS", 6},
      {"local-default-store", "20250302", nullptr, 8}, {"local-default-store", "20250302", "", 1},
      {"local-default-store", "20250303", "zz", 2},    {"local-default-store", "20250303", "Z", 30},
      {"local-default-store", "20250303", "a", 0},     {"local-default-store", "20250304", "01", -2},
      {"local-default-store", "", "01", 40},           {"local-default-store", nullptr, "01", 41},
      {"other-store", "20250301", "01", 99},           {"other-store", "20250305", "09", 5},
      {"local-default-store", "20250306", "한", 3},    {"local-default-store", "20250306", "03", 1},
  };
  int n = 0;
  for (const TRow& r : rows)
    DbWrite([&] {
      auto q = dmDatabase->NewQuery(
          "INSERT INTO orders (order_id, store_profile_id, placed_at, business_date, terminal_code_snapshot, "
          "terminal_daily_sequence, created_at, updated_at) VALUES (:id, :s, 'p', :d, :c, :q, 'c', 'c')");
      q->ParamByName("id").SetAsString("o-" + std::to_string(++n));
      q->ParamByName("s").SetAsString(r.Store);
      // A parameter that is not set is NULL in SQLite, so skipping the call is what stores the
      // NULL.
      if (r.Date) q->ParamByName("d").SetAsString(r.Date);
      if (r.Code) q->ParamByName("c").SetAsString(r.Code);
      q->ParamByName("q").SetAsLargeInt(r.Seq);
      q->ExecSQL();
    });
  // Two counters exist beforehand: 20 is above the day's stored maximum of 8 and must stay, while
  // 1 is below 30 and must rise. The 'old' stamp later shows whether a row was written.
  Exec("INSERT INTO order_daily_counters (store_profile_id, business_date, terminal_id, terminal_code, "
       "last_sequence, updated_at) VALUES ('local-default-store', '20250302', 'local-default-terminal', 'X', 20, 'old'), "
       "('local-default-store', '20250303', 'local-default-terminal', 'X', 1, 'old')");

  // What the grouped pass gives, applied the way the counter upsert applies it.
  std::map<std::string, std::pair<std::string, int64_t>> expected = {{"20250302", {"X", 20}}, {"20250303", {"X", 1}}};
  {
    // Works out the expected result in plain SQL: blank codes count as POS, others are trimmed,
    // and only positive sequences enter. The ordering by date and code matters, since the loop
    // lets the last code of a day win.
    auto q = dmDatabase->NewQuery(
        "SELECT business_date, CASE WHEN TRIM(COALESCE(terminal_code_snapshot, '')) = '' THEN 'POS' ELSE "
        "TRIM(terminal_code_snapshot) END AS code, MAX(terminal_daily_sequence) FROM orders WHERE store_profile_id "
        "= 'local-default-store' AND business_date IS NOT NULL AND business_date <> '' AND terminal_daily_sequence "
        "> 0 GROUP BY business_date, code ORDER BY business_date, code");
    for (q->Open(); !q->Eof(); q->Next()) {
      // A day without a counter starts at 0; a day that has one keeps its value as the lower bound
      // for the maximum below.
      auto [it, added] = expected.try_emplace(q->Field(0).AsString(), q->Field(1).AsString(), 0);
      // The code is overwritten by each group while the sequence keeps the maximum, so the two may
      // come from different groups.
      it->second.first = q->Field(1).AsString();
      it->second.second = std::max(it->second.second, q->Field(2).AsLargeInt());
    }
    q->Close();
  }
  // Makes sure the comparison is not empty: the days are 20250301, 20250302, 20250303 and
  // 20250306.
  ASSERT_EQ(expected.size(), 4u);
  TOrderRepository repo;
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", ""); });
  std::map<std::string, std::pair<std::string, int64_t>> stored;
  {
    auto q = dmDatabase->NewQuery(
        "SELECT business_date, terminal_code, last_sequence, updated_at FROM order_daily_counters WHERE "
        "store_profile_id = 'local-default-store' AND terminal_id = 'local-default-terminal'");
    for (q->Open(); !q->Eof(); q->Next()) {
      stored[q->Field(0).AsString()] = {q->Field(1).AsString(), q->Field(2).AsLargeInt()};
      EXPECT_NE(q->Field(3).AsString(), "old") << "every day's counter is written again";
    }
    q->Close();
  }
  EXPECT_EQ(stored, expected);
  // A fixed value beside the computed ones: POS sorts after 01 and 02 and so gives the code, while
  // 12 comes from the order stored as " 01 ".
  EXPECT_EQ(stored["20250301"], std::make_pair(std::string("POS"), int64_t{12}));

  // Marks all counters again, so that after a rebuild of one date a changed stamp shows exactly
  // which rows were written.
  Exec("UPDATE order_daily_counters SET terminal_code = 'X', updated_at = 'old'");
  // The codes of this day are 03 with 1 and 한 with 3. The second sorts last in text order and also
  // has the larger sequence.
  DbWrite([&] { repo.RebuildDailyCounters("local-default-store", "20250306"); });
  EXPECT_EQ(Column("SELECT business_date || '|' || terminal_code || '|' || last_sequence FROM order_daily_counters "
                   "WHERE updated_at <> 'old'"),
            "20250306|한|3")
      << "one date only, its last code in text order";
}

}  // namespace
}  // namespace varnel::test
