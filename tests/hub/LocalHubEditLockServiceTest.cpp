/*
 * Drives the edit lock service directly, without HTTP, and moves a fake clock to make locks run
 * out. The locks are shared by the whole process, so the fixture clears them before and after each
 * test. A table and its order are two separate keys that are taken as a pair, table key first; if
 * the second is refused, the first is given back. Small helpers gather the result, the status and
 * the JSON body of a call into one value for the checks. The last test uses real threads to show
 * that the pair also holds together under a race.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "hub/LocalHubEditLockService.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

using L = TLocalHubEditLockService;
using ojson = nlohmann::ordered_json;

// Edit locks on a clock the test moves.
class EditLockTest : public ::testing::Test {
 protected:
  // The clock is installed before the locks are cleared, so nothing in a test runs on real time.
  // It stands at 12:00:00 in the zone set by zone_, and the expiry texts below are counted from
  // there.
  void SetUp() override {
    clock_.SetLocal(2026, 3, 1, 12, 0, 0);
    SetAppClockSource(&clock_);
    L::ClearAll();
  }
  void TearDown() override {
    L::ClearAll();
    // The service must not keep a pointer to clock_, which is destroyed with the fixture.
    SetAppClockSource(nullptr);
  }
  struct TAnswer {
    bool Ok;
    int Status;
    ojson Body;
  };
  // Starts from an empty TAnswer, so whatever Body and Status hold afterwards was written by this
  // call.
  static TAnswer Take(const std::string& key, const std::string& id, const std::string& name = "") {
    TAnswer a{};
    a.Ok = L::AcquireKey(key, id, name, a.Body, a.Status);
    return a;
  }
  static TAnswer Give(const std::string& key, const std::string& id) {
    TAnswer a{};
    a.Ok = L::ReleaseKey(key, id, a.Body, a.Status);
    return a;
  }
  static TAnswer TakeTable(const std::string& table, const std::string& order, const std::string& id,
                           const std::string& name = "") {
    TAnswer a{};
    a.Ok = L::AcquireTableLocks(table, order, id, name, a.Body, a.Status);
    return a;
  }
  static TAnswer GiveTable(const std::string& table, const std::string& order, const std::string& id) {
    TAnswer a{};
    a.Ok = L::ReleaseTableLocks(table, order, id, a.Body, a.Status);
    return a;
  }
  // A key whose lock has expired reads as "<free>", the same as one never taken, so the tests can
  // check expiry through this helper.
  static std::string Owner(const std::string& key) {
    auto info = L::LockInfoJson(key);
    return info ? (*info)["ownerTerminalId"].get<std::string>() : std::string("<free>");
  }
  TScopedTimeZone zone_{"Asia/Seoul"};
  TFakeClock clock_;
};

TEST_F(EditLockTest, ATakeAnswersWithTheLockAndARenewMovesItsExpiry) {
  TAnswer a = Take(" table:t1 ", " term-A ", " Counter ");
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(a.Status, 200);
  // ordered_json keeps its members in insertion order, so comparing the dump fixes their order as
  // well as their names and values. Key, owner and name come back trimmed.
  EXPECT_EQ(a.Body.dump(), R"({"ok":true,"locked":true,"lockKey":"table:t1","ownerTerminalId":"term-A",)"
                           R"("ownerTerminalName":"Counter","expiresAt":"2026-03-01T12:00:45","ttlSeconds":45})");
  clock_.AdvanceMs(30000);
  // Renewed at 12:00:30, so the lock runs to 12:01:15. The time left from the first take is not
  // added. The name is replaced as well: an empty one does not keep "Counter".
  a = Take("table:t1", "term-A", "");
  EXPECT_EQ(a.Body["expiresAt"], "2026-03-01T12:01:15") << "45 s after the second take";
  EXPECT_EQ(a.Body["ownerTerminalName"], "term-A") << "no name: the terminal id";
  // 30 s and 44 s make 12:01:14, one second before the expiry. The next step lands exactly on
  // 12:01:15, and the lock is already gone at that moment, not just after it.
  clock_.AdvanceMs(44000);
  EXPECT_EQ(Owner("table:t1"), "term-A");
  clock_.AdvanceMs(1000);
  EXPECT_EQ(Owner("table:t1"), "<free>") << "gone at its expiry";
}

TEST_F(EditLockTest, AnotherTerminalWaitsUntilTheLockRunsOut) {
  Take("table:t1", "A", "Counter");
  TAnswer b = Take("table:t1", "B", "Terrace");
  EXPECT_FALSE(b.Ok);
  EXPECT_EQ(b.Status, 409);
  // The refusal describes the lock that is in the way, with its owner's name and expiry, but
  // carries no ttlSeconds, as the caller was given nothing.
  EXPECT_EQ(b.Body.dump(), R"({"ok":false,"err":"edit_lock_held","locked":true,"lockKey":"table:t1",)"
                           R"("ownerTerminalId":"A","ownerTerminalName":"Counter","expiresAt":"2026-03-01T12:00:45"})");
  // One millisecond before A's 45 s are over. B's refused takes neither shorten nor extend A's
  // lock, so the one millisecond that follows is enough to free it.
  clock_.AdvanceMs(44999);
  EXPECT_FALSE(Take("table:t1", "B").Ok) << "never stolen while it lives";
  clock_.AdvanceMs(1);
  b = Take("table:t1", "B", "Terrace");
  EXPECT_TRUE(b.Ok);
  EXPECT_EQ(Owner("table:t1"), "B");
}

TEST_F(EditLockTest, OwnersDifferingOnlyInCaseAreOneOwnerButKeysAreExact) {
  EXPECT_TRUE(Take("table:t1", "term-a").Ok);
  EXPECT_TRUE(Take("table:t1", "TERM-A").Ok) << "the same terminal renews";
  EXPECT_TRUE(Give("table:t1", "Term-A").Ok);
  EXPECT_EQ(Owner("table:t1"), "<free>");
  EXPECT_TRUE(Take("table:t1", "A").Ok);
  // B succeeds while A holds "table:t1", so the two spellings are two independent locks.
  EXPECT_TRUE(Take("TABLE:t1", "B").Ok) << "keys compare exactly";
  std::string id, name;
  // Asked for "a", the lock held by "A" is not foreign. This has to follow the same case rule as
  // taking and releasing, or a terminal could renew a lock and still be told it belongs to someone
  // else.
  EXPECT_FALSE(L::FindForeignOwner("table:t1", "a", id, name));
  EXPECT_TRUE(L::FindForeignOwner("table:t1", "B", id, name));
  EXPECT_EQ(id, "A");
}

TEST_F(EditLockTest, BadInputGetsItsCode) {
  const ojson terminal = {{"ok", false}, {"err", "terminalId_required"}};
  const ojson table = {{"ok", false}, {"err", "tableId_required"}};
  // The calls are made while the array is being built; the loop below just compares. A blank key
  // is answered with terminalId_required too, even though a terminal was given.
  struct TCase {
    const char* Name;
    TAnswer Answer;
    ojson Body;
  } cases[] = {
      {"take, no terminal", Take("table:t1", "  "), terminal},
      {"take, no key", Take(" ", "A"), terminal},
      {"release, no terminal", Give("table:t1", ""), terminal},
      {"table take, no table", TakeTable(" ", "o1", "A"), table},
      {"table take, no terminal", TakeTable("t1", "o1", ""), terminal},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.Answer.Ok) << c.Name;
    EXPECT_EQ(c.Answer.Status, 400) << c.Name;
    EXPECT_EQ(c.Answer.Body, c.Body) << c.Name;
  }
  // The refused takes left no lock on the key they named.
  EXPECT_EQ(Owner("table:t1"), "<free>");
}

// Ids are record ids: what no table, order or terminal is called is refused
// before a lock is looked at, and leaves nothing in the table.
TEST_F(EditLockTest, IdsThatAreNoRecordIdsAreRefusedAndHoldNothing) {
  // Each row has one bad value and is otherwise valid, so the refusal can be put down to that
  // value. The 65 characters are just too many, while the 36-character order id further down is
  // accepted.
  const struct {
    const char* name;
    std::string table, order, terminal;
  } cases[] = {
      {"a table id of 5,000 characters", std::string(5000, 't'), "", "sub-1"},
      {"a table id with a line break", "t-1\n2026-12-29 06:00:00.000 X: FORGED", "", "sub-1"},
      {"a table id with BEL", "t\a1", "", "sub-1"},
      {"a table id with ESC", "t\x1b[2J", "", "sub-1"},
      {"a table id with a right-to-left override", "t\u202E1", "", "sub-1"},
      {"a table id with a blank inside", "t 1", "", "sub-1"},
      {"an order id of 65 characters", "t-1", std::string(65, 'o'), "sub-1"},
      {"an order id with a quote", "t-1", "o\"1", "sub-1"},
      {"a terminal id with a tab", "t-1", "", "sub\t1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnswer taken = TakeTable(c.table, c.order, c.terminal, "Sub");
    EXPECT_FALSE(taken.Ok);
    EXPECT_EQ(taken.Status, 400);
    EXPECT_EQ(taken.Body, ojson({{"ok", false}, {"err", "invalid_request"}}));
    // A release is checked as strictly as a take. Without that check it would answer 200, because
    // releasing a key nobody holds counts as success.
    const TAnswer given = GiveTable(c.table, c.order, c.terminal);
    EXPECT_EQ(given.Status, 400);
    EXPECT_EQ(given.Body, ojson({{"ok", false}, {"err", "invalid_request"}}));
    EXPECT_FALSE(L::LockValuesFit(c.table, c.order, c.terminal, "Sub"));
  }
  // TableKey builds a key from the long id without refusing it, so the lock table can be asked
  // directly whether the refused take left something behind.
  EXPECT_EQ(Owner(L::TableKey(std::string(5000, 't'))), "<free>");
  // U+00AD is a soft hyphen, which normally does not show, so two names could look alike and still
  // differ.
  EXPECT_FALSE(L::LockValuesFit("t-1", "", "sub-1", "Sub\u00AD One")) << "a name no card shows";
  EXPECT_TRUE(L::LockValuesFit("t-1", "o-1", "sub-1", "Sub One"));
  // Empty values pass this check. Missing ids are reported by the calls themselves, with the codes
  // tested in BadInputGetsItsCode.
  EXPECT_TRUE(L::LockValuesFit("", "", "", ""));
  // The ids of the store still lock.
  EXPECT_TRUE(TakeTable("local-hall-table-1", "6f1c0b3e-1a2b-4c5d-8e9f-0a1b2c3d4e5f", "sub-1", "Sub").Ok);
  // A name no card could show is held as the terminal id.
  EXPECT_TRUE(Take("table:t-9", "sub-2", "Sub\u202ETwo").Ok);
  EXPECT_EQ((*L::LockInfoJson("table:t-9"))["ownerTerminalName"], "sub-2");
}

TEST_F(EditLockTest, ATerminalHoldsABoundedNumberOfKeysAndTheOthersStillLock) {
  // Takes t-0 up to the last key the limit allows, so sub-1 is exactly full and the next new key
  // is one too many.
  for (size_t i = 0; i < L::kMaxLocksPerTerminal; ++i)
    ASSERT_TRUE(Take("table:t-" + std::to_string(i), "sub-1").Ok) << i;
  // The other spelling of sub-1 must run into the same limit; counted by exact text, it would
  // start again from zero.
  const TAnswer over = Take("table:t-over", "SUB-1");
  EXPECT_FALSE(over.Ok);
  EXPECT_EQ(over.Status, 429);
  EXPECT_EQ(over.Body, ojson({{"ok", false}, {"err", "edit_lock_limit"}}));
  EXPECT_EQ(Owner("table:t-over"), "<free>");
  EXPECT_TRUE(Take("table:t-0", "sub-1").Ok) << "a key it holds is renewed";
  EXPECT_TRUE(Take("table:t-over", "sub-2").Ok) << "another terminal is not held back";
  EXPECT_TRUE(Give("table:t-1", "sub-1").Ok);
  // One key was given back and one taken, so sub-1 is full again. The take after the clock moves
  // can therefore succeed only because the expired keys no longer count.
  EXPECT_TRUE(Take("table:t-next", "sub-1").Ok) << "a key given back makes room";
  // Expired keys count no more.
  clock_.AdvanceMs(int64_t{L::kTtlSeconds} * 1000 + 1);
  EXPECT_TRUE(Take("table:t-later", "sub-1").Ok);
}

TEST_F(EditLockTest, ReleasesAnswerForTheOwnerOnly) {
  // Releasing a free key is a success, so a terminal may repeat a release, or send it after the
  // lock ran out, without getting an error.
  TAnswer r = Give("table:t9", "A");
  EXPECT_TRUE(r.Ok) << "nobody held it";
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body.dump(), R"({"ok":true,"released":true})");
  Take("table:t1", "B");
  r = Give("table:t1", "A");
  EXPECT_FALSE(r.Ok);
  // A foreign release gets 403 and not the 409 of a refused take, and the body does not name the
  // owner.
  EXPECT_EQ(r.Status, 403);
  EXPECT_EQ(r.Body.dump(), R"({"ok":false,"err":"not_lock_owner"})");
  EXPECT_EQ(Owner("table:t1"), "B") << "kept";
}

TEST_F(EditLockTest, ATableAndItsOrderAreTakenAndGivenBackTogether) {
  EXPECT_EQ(L::TableKey(" t1 "), "table:t1");
  EXPECT_EQ(L::TableOrderKey(" o1 "), "table_order:o1");

  // The order key is B's: A ends up with no table lock either.
  Take("table_order:o1", "B", "Terrace");
  // A gets table:t1, then fails on the order key and has to give table:t1 back. Otherwise the
  // table would stay blocked until the expiry by a terminal that was told no. The answer describes
  // the key that failed.
  TAnswer a = TakeTable("t1", "o1", "A", "Counter");
  EXPECT_FALSE(a.Ok);
  EXPECT_EQ(a.Status, 409);
  EXPECT_EQ(a.Body["lockKey"], "table_order:o1");
  EXPECT_EQ(a.Body["ownerTerminalName"], "Terrace");
  EXPECT_EQ(Owner("table:t1"), "<free>");

  // The table key is B's: the order key is never tried.
  Take("table:t2", "B");
  a = TakeTable("t2", "o2", "A");
  EXPECT_EQ(a.Status, 409);
  EXPECT_EQ(a.Body["lockKey"], "table:t2");
  EXPECT_EQ(Owner("table_order:o2"), "<free>");

  // Both free: the answer is the table key's.
  a = TakeTable(" t3 ", " o3 ", "A", "Counter");
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(a.Body["lockKey"], "table:t3");
  EXPECT_EQ(Owner("table_order:o3"), "A");
  // With no order the table key is taken alone. A missing order is no error, unlike a missing
  // table.
  a = TakeTable("t4", "", "A");
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(Owner("table:t4"), "A");

  // This answer is shaped differently from the others: it has held, and neither lockKey nor
  // ttlSeconds.
  auto info = L::TableLockJson("t3", "o3");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->dump(), R"({"held":true,"ownerTerminalId":"A","ownerTerminalName":"Counter",)"
                          R"("expiresAt":"2026-03-01T12:00:45"})");
  EXPECT_FALSE(L::TableLockJson("t9", "o9"));
  EXPECT_TRUE(L::TableLockJson("t1", "o1")) << "the order's lock when the table has none";
  EXPECT_FALSE(L::LockInfoJson(""));

  // At this point B holds table_order:o1 and table:t2, and A holds table:t3, table_order:o3 and
  // table:t4.
  std::string id, name;
  EXPECT_TRUE(L::FindForeignLock("t2", "o1", "A", id, name));
  EXPECT_EQ(id, "B") << "the table key first";
  EXPECT_TRUE(L::FindForeignLock("", "o1", "A", id, name));
  EXPECT_EQ(name, "Terrace");
  EXPECT_FALSE(L::FindForeignLock("t3", "o3", "a", id, name)) << "its own locks are not foreign";
  // id still held "B" from the lookups above, so the call clears it when it finds nothing foreign.
  EXPECT_TRUE(id.empty());

  // Release: order key, then table key.
  a = GiveTable("t3", "o3", "A");
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(a.Body.dump(), R"({"ok":true,"released":true})");
  EXPECT_EQ(Owner("table:t3"), "<free>");
  EXPECT_EQ(Owner("table_order:o3"), "<free>");

  // The order key is B's, the table key A's: the table is released, the result is false.
  Take("table:t1", "A");
  a = GiveTable("t1", "o1", "A");
  // Status and body are the same as for a full release. The return value alone shows that one of
  // the two keys was not given back.
  EXPECT_FALSE(a.Ok);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body.dump(), R"({"ok":true,"released":true})");
  EXPECT_EQ(Owner("table:t1"), "<free>");
  EXPECT_EQ(Owner("table_order:o1"), "B");

  // A blank table is refused when taking but accepted here, and the order key is released by
  // itself.
  a = GiveTable(" ", "o1", "B");
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(a.Body.dump(), R"({"ok":true,"released":true})");
  EXPECT_EQ(Owner("table_order:o1"), "<free>");

  L::ClearAll();
  // B has held table:t2 since early in this test and the clock never moved, so it is ClearAll that
  // frees it.
  EXPECT_EQ(Owner("table:t2"), "<free>");
}

TEST_F(EditLockTest, EightTerminalsTakingOneKeyAtOnceLeaveExactlyOneOwner) {
  // A race may not show up in one try, so it is run twenty times, each time from an empty lock
  // table.
  for (int round = 0; round < 20; ++round) {
    L::ClearAll();
    std::atomic<int> ready{0}, taken{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        // Each thread reports in and waits until all eight are there, so the takes start as close
        // together as possible instead of one after another as the threads are created.
        ++ready;
        while (ready < 8) std::this_thread::yield();
        ojson answer;
        int status = 0;
        // Losers are counted only for a 409. Any other failure would leave the two counters short
        // of eight and fail the round.
        if (L::AcquireTableLocks("t1", "o1", "term-" + std::to_string(i), "", answer, status))
          ++taken;
        else if (status == 409)
          ++refused;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, 1) << "round " << round;
    EXPECT_EQ(refused, 7) << "round " << round;
    const std::string owner = Owner("table:t1");
    EXPECT_EQ(Owner("table_order:o1"), owner) << "one terminal holds both keys";
  }
}

}  // namespace
}  // namespace varnel::test
