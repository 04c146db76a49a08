// Held sales in suspended_sales: the owned-or-joined transaction scope and
// the revision-guarded writes of the store.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "data/SuspendedSaleRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Held() puts this store on its rows and the reads below ask for it, so the lookups with "store-2"
// are expected to find nothing.
const char* const kStore = "store-1";

// Turns an expected refusal into a string to compare: the text of the persistence error, or "<no
// error>" when the body returned normally. An exception of another type passes through, so it
// can't be mistaken for the refusal a test waits for.
std::string Message(const std::function<void()>& body) {
  try {
    body();
  } catch (const ESuspendedSalePersistence& e) {
    return e.what();
  }
  return "<no error>";
}

// The repository is built on the same scope the tests hold, so a test opens the write through
// scope_, changes rows through repo_, and ends the write through scope_ again. A repository call
// that fails in a write shows in the scope's health, which is how many tests here tell a poisoned
// write from a usable one.
class SuspendedSaleStoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    scope_ = TSuspendedSaleTransactionScope::Create();
    repo_ = std::make_shared<TSuspendedSaleRepository>(scope_);
  }
  void TearDown() override {
    // The repository was given the scope, so both references go before the base fixture tears the
    // database down. An owned write that a failed assertion left open is rolled back at this
    // point.
    repo_.reset();
    scope_.reset();
    DatabaseTest::TearDown();
  }

  // Builds a record that InsertHeld accepts as it stands, so a test changes just the field it is
  // about. LocalRevision and the restore fields keep the defaults of the type, which have to be
  // revision 1 and empty for the insert to pass.
  static TSuspendedSaleRecord Held(const std::string& id, const std::string& createdAt,
                                   const std::string& terminal = "term-1") {
    TSuspendedSaleRecord r;
    r.SuspendedSaleId = id;
    r.StoreProfileId = kStore;
    r.TerminalId = terminal;
    r.SourceBusinessDate = "20250602";
    r.CreatedAt = createdAt;
    r.UpdatedAt = createdAt;
    r.Status = "held";
    r.Payload.SnapshotVersion = 1;
    r.Payload.SnapshotJson = "{\"version\":1}";
    r.Payload.HoldLabel = "창가";
    r.Payload.CurrencyCode = "KRW";
    r.Payload.CurrencyMinorUnit = 0;
    r.Payload.CurrencyDisplayDecimals = 0;
    r.Payload.LineCount = 2;
    r.Payload.QuantityTotal = 3;
    // Far above the 32-bit range of about 2.1 billion, so the read-back checks catch an amount
    // that was narrowed on its way through the database.
    r.Payload.TotalAmountMinor = 1000000000000000;
    r.Payload.SummaryText = "Latte x2";
    r.Payload.CustomerNameSnapshot = "Kim";
    return r;
  }
  // Inserts in their own committed write.
  void Insert(const TSuspendedSaleRecord& r) {
    scope_->BeginOwnedWrite();
    // A failed ASSERT_TRUE returns from this helper, not from the calling test, and skips the
    // Commit. The write then stays open and the next BeginOwnedWrite is refused as nested.
    ASSERT_TRUE(repo_->InsertHeld(r));
    scope_->Commit();
  }
  // The condition is pasted into the SQL as it is; the default matches every row in the table.
  static int64_t Rows(const std::string& where = "1 = 1") {
    return dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM suspended_sales WHERE " + where);
  }
  // First column of the first row as text. No row and SQL NULL get markers of their own, so
  // neither can pass for an empty string.
  static std::string Value(const std::string& sql) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->Open();
    std::string v = q->Eof() ? "<none>" : (q->Field(0).IsNull() ? "<null>" : q->Field(0).AsString());
    q->Close();
    return v;
  }

  ISuspendedSaleTransactionScopeRef scope_;
  ISuspendedSaleRepositoryRef repo_;
};

TEST_F(SuspendedSaleStoreTest, AnOwnedScopeNeedsNoOtherWriteAndAJoinedOneNeedsOne) {
  // An owned write refuses while any other write is open.
  bool outer = DbBeginWrite();
  // The flag says that this call started the write. It is handed to DbRollbackIfStarted or
  // DbCommitIfStarted later, which is what makes the test the owner of the outer write.
  ASSERT_TRUE(outer);
  EXPECT_EQ(Message([&] { scope_->BeginOwnedWrite(); }), "An unrelated write transaction is already in progress");
  // The refused begin leaves the scope idle, which the join below depends on.
  EXPECT_FALSE(scope_->IsOwnedActive());

  // Joining it works; the joined scope can neither commit nor end the write.
  scope_->JoinExistingWrite();
  EXPECT_TRUE(scope_->IsActiveHealthy());
  EXPECT_FALSE(scope_->IsOwnedActive());
  // The outer write is still open here, so the refusal comes from the scope being in use already
  // and not from a missing write.
  EXPECT_EQ(Message([&] { scope_->JoinExistingWrite(); }), "Nested suspended-sale transaction scope is not allowed");
  ASSERT_TRUE(repo_->InsertHeld(Held("s-1", "2025-06-02T10:00:00")));
  EXPECT_EQ(Message([&] { scope_->Commit(); }), "Joined write transaction cannot be committed by this scope");
  // For a joined scope Rollback just lets go of the write. The inserted s-1 is still pending
  // afterwards and disappears when the outer write is rolled back below.
  scope_->Rollback();
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the owner of the write decides";
  EXPECT_FALSE(scope_->IsActiveHealthy());
  DbRollbackIfStarted(outer);
  EXPECT_EQ(Rows(), 0);

  // The message is about the missing write and not about nesting, which shows that the scope was
  // released by its Rollback.
  EXPECT_EQ(Message([&] { scope_->JoinExistingWrite(); }), "An existing write transaction is required to join");

  // Joined and left: the caller commits.
  outer = DbBeginWrite();
  scope_->JoinExistingWrite();
  // The same id can be inserted again because the first s-1 went with the rolled-back write.
  ASSERT_TRUE(repo_->InsertHeld(Held("s-1", "2025-06-02T10:00:00")));
  // Leaving ends the scope's part without deciding anything; the row counted below is there
  // because of DbCommitIfStarted.
  scope_->LeaveJoinedWrite();
  EXPECT_FALSE(scope_->IsActiveHealthy());
  DbCommitIfStarted(outer);
  EXPECT_EQ(Rows(), 1);

  // Owned: nested begins are refused, LeaveJoinedWrite does not apply.
  scope_->BeginOwnedWrite();
  EXPECT_TRUE(scope_->IsOwnedActive());
  // Neither this refusal nor the next one poisons the owned write: the insert and the Commit after
  // them still succeed.
  EXPECT_EQ(Message([&] { scope_->BeginOwnedWrite(); }), "Nested suspended-sale transaction scope is not allowed");
  EXPECT_EQ(Message([&] { scope_->LeaveJoinedWrite(); }), "LeaveJoinedWrite applies only to a joined write scope");
  ASSERT_TRUE(repo_->InsertHeld(Held("s-2", "2025-06-02T10:01:00")));
  scope_->Commit();
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  const std::string cli = TLocalSchemaManager::FindSqliteCli();
  if (!cli.empty()) {
    // The shell reads the database file from a process of its own, so it sees committed rows and
    // not what is pending on this connection. It finds s-1 and s-2; where the tool isn't installed
    // the check is skipped.
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM suspended_sales;"), "2\n");
  }
}

// Poison marks a write whose rows may be half done. The database write stays open, but Commit and
// further inserts are refused with one message until Rollback clears both the write and the mark.
TEST_F(SuspendedSaleStoreTest, APoisonedScopeCanOnlyRollBack) {
  scope_->BeginOwnedWrite();
  ASSERT_TRUE(repo_->InsertHeld(Held("s-1", "2025-06-02T10:00:00")));
  scope_->MarkPoisoned();
  EXPECT_FALSE(scope_->IsActiveHealthy());
  EXPECT_EQ(Message([&] { scope_->Commit(); }), "An active healthy caller-owned write transaction is required");
  EXPECT_EQ(Message([&] { repo_->InsertHeld(Held("s-2", "2025-06-02T10:01:00")); }),
            "An active healthy caller-owned write transaction is required");
  scope_->Rollback();
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(Rows(), 0) << "the half-done write is gone";

  // A joined scope that is poisoned cannot be left as if it were fine.
  bool outer = DbBeginWrite();
  scope_->JoinExistingWrite();
  scope_->MarkPoisoned();
  EXPECT_EQ(Message([&] { scope_->LeaveJoinedWrite(); }), "Joined write scope is poisoned; caller must roll back");
  scope_->Rollback();
  // The scope's own Rollback left the outer write open. It has to end here, or the BeginOwnedWrite
  // below would be refused as unrelated to it.
  DbRollbackIfStarted(outer);

  // After a rollback the scope starts clean.
  scope_->BeginOwnedWrite();
  EXPECT_TRUE(scope_->IsActiveHealthy());
  scope_->Rollback();
}

// A scope belongs to the thread that began its write. The thread check comes ahead of the others:
// BeginOwnedWrite, for one, would be refused as nested here, yet it reports the wrong thread.
TEST_F(SuspendedSaleStoreTest, TheScopeStaysOnItsThread) {
  scope_->BeginOwnedWrite();
  const std::function<void()> uses[] = {
      [&] { scope_->BeginOwnedWrite(); },  [&] { scope_->JoinExistingWrite(); },
      [&] { scope_->LeaveJoinedWrite(); }, [&] { scope_->Commit(); },
      [&] { scope_->Rollback(); },         [&] { scope_->RequireHealthyWrite(); },
      [&] { scope_->MarkPoisoned(); },     [&] { repo_->InsertHeld(Held("s-x", "2025-06-02T10:00:00")); },
  };
  for (const auto& use : uses) {
    std::string message;
    bool healthy = false;
    // Message catches the refusal inside the thread, because an exception that leaves a
    // std::thread function ends the whole program. The two results are read after join, so they
    // need no lock.
    std::thread t([&] {
      message = Message(use);
      // Asking for the health is allowed from another thread. It still answers true after the
      // MarkPoisoned call, so that refused call did not poison the write.
      healthy = scope_->IsActiveHealthy();
    });
    t.join();
    EXPECT_EQ(message, "Suspended-sale scope cannot cross threads");
    EXPECT_TRUE(healthy) << "nothing changed on the way";
  }
  EXPECT_TRUE(dmDatabase->IsWriteActive());
  // The owning thread can still commit, and no row results because the one insert was tried on the
  // other thread.
  scope_->Commit();
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SuspendedSaleStoreTest, AnActiveOwnedScopeRollsBackWhenReleasedAndNeedsADatabase) {
  {
    // A scope and repository of the block's own, so that leaving the block without a Commit drops
    // the last references while the write is open. The fixture's pair would live on until
    // TearDown.
    auto scope = TSuspendedSaleTransactionScope::Create();
    TSuspendedSaleRepository repo(scope);
    scope->BeginOwnedWrite();
    ASSERT_TRUE(repo.InsertHeld(Held("s-1", "2025-06-02T10:00:00")));
  }
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(Rows(), 0);
  // A missing scope is refused on construction, not at the first write.
  EXPECT_EQ(Message([] { TSuspendedSaleRepository repo(nullptr); }), "Transaction scope is required");

  // The fixture's scope and repository outlive the database here. Their calls must answer with an
  // error of their own instead of reaching for an instance that is gone.
  Database::FinalizeInstance();
  EXPECT_EQ(Message([&] { scope_->BeginOwnedWrite(); }), "Database is not initialized");
  EXPECT_EQ(Message([&] { scope_->JoinExistingWrite(); }), "Database is not initialized");
  EXPECT_EQ(Message([&] { repo_->CountHeld(kStore); }), "Database is not initialized");
}

TEST_F(SuspendedSaleStoreTest, HeldRowsReadBackWholeAndPageNewestFirst) {
  TSuspendedSaleRecord r = Held("s-0", "2025-06-02T09:00:00");
  r.SourceShiftSessionId = "shift-1";
  Insert(r);
  TSuspendedSaleRecord back;
  ASSERT_TRUE(repo_->FindHeld(kStore, "s-0", back));
  EXPECT_EQ(back.TerminalId, "term-1");
  EXPECT_EQ(back.SourceBusinessDate, "20250602");
  EXPECT_EQ(back.SourceShiftSessionId, "shift-1");
  // The record never set a revision, so this is the starting value that the first guarded change
  // has to name.
  EXPECT_EQ(back.LocalRevision, 1);
  EXPECT_EQ(back.Status, "held");
  EXPECT_EQ(back.RestoredOrderId, "");
  EXPECT_EQ(back.Payload.SnapshotJson, "{\"version\":1}");
  EXPECT_EQ(back.Payload.HoldLabel, "창가");
  EXPECT_EQ(back.Payload.TotalAmountMinor, 1000000000000000);
  EXPECT_EQ(back.Payload.LineCount, 2);
  EXPECT_EQ(back.Payload.QuantityTotal, 3);
  EXPECT_EQ(back.Payload.CustomerNameSnapshot, "Kim");
  EXPECT_FALSE(repo_->FindHeld("store-2", "s-0", back)) << "bound to its store";

  // 25 rows more, some created in the same second: newest first, ties by id.
  for (int i = 1; i <= 25; ++i) {
    char created[32];
    // Halving i gives two rows the same minute: 24 and 25 both get 10:12, 22 and 23 get 10:11, and
    // row 1 is alone at 10:00.
    std::snprintf(created, sizeof created, "2025-06-02T10:%02d:00", i / 2);
    Insert(Held("s-" + std::string(i < 10 ? "0" : "") + std::to_string(i), created));
  }
  auto page = repo_->ListHeldPage(kStore, 0, 20);
  ASSERT_EQ(page.size(), 20u);
  // The newest minute is 10:12, shared by s-24 and s-25. Ties go by ascending id, so s-24 leads
  // although s-25 was inserted later, and s-22 opens the next pair.
  EXPECT_EQ(page[0].SuspendedSaleId, "s-24");
  EXPECT_EQ(page[1].SuspendedSaleId, "s-25");
  EXPECT_EQ(page[2].SuspendedSaleId, "s-22");
  EXPECT_EQ(page[0].TotalAmountMinor, 1000000000000000);
  EXPECT_EQ(page[0].SnapshotVersion, 1);
  EXPECT_EQ(page[0].LocalRevision, 1);
  auto rest = repo_->ListHeldPage(kStore, 1, 20);
  // Pages count from 0. With 26 rows in all, page 0 takes 20 and page 1 the remaining 6, ending
  // with s-0 from 09:00.
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest.back().SuspendedSaleId, "s-0");
  // 100 is the largest page size accepted; 101 is refused below.
  EXPECT_EQ(repo_->ListHeldPage(kStore, 0, 100).size(), 26u);
  EXPECT_EQ(repo_->CountHeld(kStore), 26);
  EXPECT_EQ(repo_->CountHeld("store-2"), 0);

  for (auto bad : {std::pair{0, 101}, std::pair{0, 0}, std::pair{-1, 20}})
    EXPECT_EQ(Message([&] { repo_->ListHeldPage(kStore, bad.first, bad.second); }),
              "Invalid held-page page or page size");
  // The same bad page inside a write. A read with wrong arguments must not cost the caller its
  // pending rows, unlike a refused insert, which poisons the scope.
  scope_->BeginOwnedWrite();
  EXPECT_EQ(Message([&] { repo_->ListHeldPage(kStore, 0, 101); }), "Invalid held-page page or page size");
  EXPECT_TRUE(scope_->IsActiveHealthy()) << "a bad page does not poison";
  scope_->Rollback();
}

TEST_F(SuspendedSaleStoreTest, IdentitiesMustBeCanonicalBeforeAnySqlRuns) {
  // Each edit spoils one field of a record that would otherwise be accepted, so the message tells
  // which check answered. Outer blanks are refused and not trimmed: "s-1 " does not become "s-1".
  const struct {
    std::function<void(TSuspendedSaleRecord&)> edit;
    const char* message;
  } cases[] = {
      {[](TSuspendedSaleRecord& r) { r.SuspendedSaleId = "s-1 "; },
       "suspended_sale_id must be a nonempty canonical identity"},
      {[](TSuspendedSaleRecord& r) { r.StoreProfileId = " store-1"; },
       "store_profile_id must be a nonempty canonical identity"},
      {[](TSuspendedSaleRecord& r) { r.TerminalId = ""; }, "terminal_id must be a nonempty canonical identity"},
      {[](TSuspendedSaleRecord& r) { r.CreatedAt = "2025-06-02T10:00:00\t"; },
       "created_at must be a nonempty canonical identity"},
      {[](TSuspendedSaleRecord& r) { r.UpdatedAt = "\n"; }, "updated_at must be a nonempty canonical identity"},
      {[](TSuspendedSaleRecord& r) { r.Status = "restored"; }, "Insert requires status held"},
      {[](TSuspendedSaleRecord& r) { r.LocalRevision = 2; }, "New held row must start at revision 1"},
      {[](TSuspendedSaleRecord& r) { r.RestoredAt = "2025-06-02T10:00:00"; },
       "New held row cannot carry restore fields"},
      {[](TSuspendedSaleRecord& r) { r.Payload.SnapshotVersion = 0; }, "Snapshot version must be positive"},
      {[](TSuspendedSaleRecord& r) { r.Payload.SnapshotJson = "  "; }, "Snapshot JSON is required"},
      {[](TSuspendedSaleRecord& r) { r.Payload.LineCount = 0; }, "Held sale must have at least one line and quantity"},
      {[](TSuspendedSaleRecord& r) { r.Payload.QuantityTotal = -1; },
       "Held sale must have at least one line and quantity"},
      {[](TSuspendedSaleRecord& r) { r.Payload.TotalAmountMinor = -1; }, "Total amount cannot be negative"},
      {[](TSuspendedSaleRecord& r) { r.Payload.CurrencyCode = " "; }, "Currency code is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TSuspendedSaleRecord r = Held("s-1", "2025-06-02T10:00:00");
    c.edit(r);
    // Each case needs a write of its own, because the refused insert poisons the scope and just a
    // Rollback makes it usable again.
    scope_->BeginOwnedWrite();
    EXPECT_EQ(Message([&] { repo_->InsertHeld(r); }), c.message);
    EXPECT_FALSE(scope_->IsActiveHealthy()) << "a refused write poisons the scope";
    scope_->Rollback();
  }
  EXPECT_EQ(Rows(), 0);
  // Reads check their identities too.
  TSuspendedSaleRecord out;
  // No write is open at this point: reads work without a scope in progress, but they hold their
  // identities to the same rule as inserts.
  EXPECT_EQ(Message([&] { repo_->FindHeld(kStore, " s-1", out); }),
            "suspended_sale_id must be a nonempty canonical identity");
  EXPECT_EQ(Message([&] { repo_->FindRestoredForTerminal(kStore, "term-1 ", out); }),
            "terminal_id must be a nonempty canonical identity");
  // And no write runs without a healthy scope.
  EXPECT_EQ(Message([&] { repo_->InsertHeld(Held("s-1", "2025-06-02T10:00:00")); }),
            "An active healthy caller-owned write transaction is required");
}

// Follows s-1 through its life: inserted at revision 1, restored at 2, reclaimed at 3 and deleted
// by naming 3. Each change that succeeds raises the revision by one, so a caller holding an older
// number can't overwrite what happened since.
TEST_F(SuspendedSaleStoreTest, RestoreReclaimAndDeleteAreGuardedByRevisionTerminalAndSlot) {
  Insert(Held("s-1", "2025-06-02T10:00:00"));
  // Held by term-2 and left at revision 1, to be the second sale that tries for term-9's slot.
  Insert(Held("s-2", "2025-06-02T10:01:00", "term-2"));

  scope_->BeginOwnedWrite();
  // The restoring terminal, term-9, is not the one that held the sale. From here on the row is
  // found and guarded under term-9, and term-1 has no claim to it.
  ASSERT_TRUE(repo_->MarkRestored(kStore, "s-1", "2025-06-02T11:00:00", "order-1", "term-9", 1));
  scope_->Commit();
  TSuspendedSaleRecord r;
  ASSERT_TRUE(repo_->FindRestoredForTerminal(kStore, "term-9", r));
  EXPECT_EQ(r.LocalRevision, 2);
  EXPECT_EQ(r.RestoredOrderId, "order-1");
  EXPECT_EQ(r.RestoredAt, "2025-06-02T11:00:00");
  EXPECT_EQ(r.UpdatedAt, "2025-06-02T11:00:00");
  EXPECT_FALSE(repo_->FindHeld(kStore, "s-1", r));

  // A stale revision loses the race and the scope can no longer commit.
  scope_->BeginOwnedWrite();
  // The row is at revision 2 while the caller still names 1. The lost race is reported by false
  // and not by an exception, so a caller that ignores the result is stopped at Commit.
  EXPECT_FALSE(repo_->MarkRestored(kStore, "s-1", "2025-06-02T11:05:00", "order-2", "term-9", 1));
  EXPECT_EQ(Message([&] { scope_->Commit(); }), "An active healthy caller-owned write transaction is required");
  scope_->Rollback();
  scope_->BeginOwnedWrite();
  // A revision below 1 can't come from a stored row, so it throws, where a stale but positive one
  // returns false.
  EXPECT_EQ(Message([&] { repo_->MarkRestored(kStore, "s-2", "t", "order-2", "term-9", 0); }),
            "Expected revision must be positive");
  scope_->Rollback();

  // One restored sale per terminal: a second one on term-9 is refused by the database.
  scope_->BeginOwnedWrite();
  // The revision is right and s-2 is still held, so what stands in the way is s-1 in term-9's
  // slot. The test accepts any exception type, since the refusal starts in the database.
  EXPECT_ANY_THROW(repo_->MarkRestored(kStore, "s-2", "2025-06-02T11:06:00", "order-3", "term-9", 1));
  EXPECT_FALSE(scope_->IsActiveHealthy());
  scope_->Rollback();

  // A restored row is deleted only by its own terminal.
  scope_->BeginOwnedWrite();
  // Revision and status match the row and just the terminal differs, so the false comes from the
  // terminal guard.
  EXPECT_FALSE(repo_->DeleteByRevision(kStore, "s-1", "term-1", 2, "restored"));
  scope_->Rollback();
  scope_->BeginOwnedWrite();
  // Terminal and revision are right this time; a status other than held or restored throws before
  // it could match no row quietly.
  EXPECT_EQ(Message([&] { repo_->DeleteByRevision(kStore, "s-1", "term-9", 2, "paid"); }),
            "Delete expects held or restored status");
  scope_->Rollback();
  EXPECT_EQ(Rows("suspended_sale_id = 's-1'"), 1);

  // Reclaim: held again with the fresh payload, restore fields cleared.
  TSuspendedSalePayload fresh = Held("x", "t").Payload;
  // The fresh payload differs from the inserted one in snapshot, amount, line count and quantity,
  // so the read-back shows whether the reclaim replaced it or kept the old values.
  fresh.SnapshotJson = "{\"version\":1,\"fresh\":true}";
  fresh.TotalAmountMinor = 4200;
  fresh.LineCount = 1;
  fresh.QuantityTotal = 1;
  scope_->BeginOwnedWrite();
  // term-1 held the sale first and names the right revision, but that gives it no claim while
  // term-9 has the sale.
  EXPECT_FALSE(repo_->ReclaimToHeld(kStore, "term-1", fresh, "2025-06-02T12:00:00", 2, "s-1"))
      << "only the restoring terminal reclaims";
  scope_->Rollback();
  scope_->BeginOwnedWrite();
  ASSERT_TRUE(repo_->ReclaimToHeld(kStore, "term-9", fresh, "2025-06-02T12:00:00", 2, "s-1"));
  scope_->Commit();
  ASSERT_TRUE(repo_->FindHeld(kStore, "s-1", r));
  EXPECT_EQ(r.LocalRevision, 3);
  EXPECT_EQ(r.Payload.TotalAmountMinor, 4200);
  EXPECT_EQ(r.Payload.SnapshotJson, fresh.SnapshotJson);
  // In SQL a NULL joined with || makes the whole result NULL, so each column is turned into text
  // first. This also tells a cleared column from an empty string, which the record alone would
  // not.
  EXPECT_EQ(Value("SELECT IFNULL(restored_order_id, '<null>') || IFNULL(restored_at, '<null>') FROM suspended_sales "
                  "WHERE suspended_sale_id = 's-1'"),
            "<null><null>");

  // A held row may be deleted by any terminal, at its revision.
  scope_->BeginOwnedWrite();
  // The empty terminal is accepted for a held row. What fails is revision 2, stale since the
  // reclaim raised it to 3; the same call with 3 succeeds below.
  EXPECT_FALSE(repo_->DeleteByRevision(kStore, "s-1", "", 2, "held"));
  scope_->Rollback();
  scope_->BeginOwnedWrite();
  EXPECT_TRUE(repo_->DeleteByRevision(kStore, "s-1", "", 3, "held"));
  scope_->Commit();
  EXPECT_EQ(Rows("suspended_sale_id = 's-1'"), 0);
}

TEST_F(SuspendedSaleStoreTest, DeletingByTheRestoredOrderFindsTheTerminalsSlotOnly) {
  Insert(Held("s-1", "2025-06-02T10:00:00"));
  scope_->BeginOwnedWrite();
  ASSERT_TRUE(repo_->MarkRestored(kStore, "s-1", "2025-06-02T11:00:00", "order-1", "term-1", 1));
  scope_->Commit();

  scope_->BeginOwnedWrite();
  // The order id matches s-1 but the slot belongs to term-1, so another terminal finds nothing. No
  // revision is asked for; terminal and order together pick the row.
  EXPECT_FALSE(repo_->DeleteRestoredByOrder(kStore, "term-2", "order-1"));
  EXPECT_TRUE(scope_->IsActiveHealthy()) << "nothing to delete is no failure";
  // Runs in the same write as the miss above, which a stale MarkRestored would have made
  // impossible.
  EXPECT_TRUE(repo_->DeleteRestoredByOrder(kStore, "term-1", "order-1"));
  scope_->Commit();
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SuspendedSaleStoreTest, StoredNumbersThatAreNotIntegersAreRefused) {
  Insert(Held("s-1", "2025-06-02T10:00:00"));
  auto set = [](const std::string& assignment) {
    // Writes past the repository to put values in the row that its own inserts would not accept.
    // SQLite lets a column hold text or a fraction unless the table forbids it, so reads can't
    // take the type for granted.
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("UPDATE suspended_sales SET " + assignment);
      q->ExecSQL();
    });
  };
  TSuspendedSaleRecord r;
  set("snapshot_version = 1099511627776");
  // 1099511627776 is 2 to the power of 40: a sound 64-bit number that doesn't fit an int. It is
  // refused instead of being cut down to its low bits, which would read as 0.
  EXPECT_EQ(Message([&] { repo_->FindHeld(kStore, "s-1", r); }), "Snapshot version exceeds supported integer range");
  set("snapshot_version = 1, local_revision = 'two'");
  // The snapshot version is put back to 1 first, so the revision is the one bad value left. One
  // such row refuses the whole page; it is not skipped.
  EXPECT_EQ(Message([&] { repo_->ListHeldPage(kStore, 0, 10); }), "Invalid 64-bit field: revision64");
  set("local_revision = 1.5");
  // 1.5 is not rounded or cut to 1, which would pass for a real revision in the guarded writes.
  EXPECT_EQ(Message([&] { repo_->FindHeld(kStore, "s-1", r); }), "Invalid 64-bit field: revision64");
}

}  // namespace
}  // namespace varnel::test
