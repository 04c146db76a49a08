#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

// The write rule against a real database file. Rows are counted through a
// second, read-only handle, which sees only what reached the file.
class WriteRuleTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    TdmDatabase::Initialize();
    DbWrite([] { ExecSqlDirect(dmDatabase->Connection(), "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"); });
  }
  void Insert(int id) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("INSERT INTO items (id, name) VALUES (:id, :name)");
    q->ParamByName("id").SetAsInteger(id);
    q->ParamByName("name").SetAsString("item " + std::to_string(id));
    q->ExecSQL();
  }
  int64_t RowsOnDisk() {
    sqlite3* h = TLocalSchemaManager::OpenReadOnly(DbPath());
    int64_t n = TLocalSchemaManager::QueryScalar(h, "SELECT COUNT(*) FROM items");
    sqlite3_close_v2(h);
    return n;
  }
  // A worker's own write of one row on a thread of its own: done once it
  // ended, with the error it raised.
  static std::thread InsertOnWorker(const TDbReadSource& source, int id, std::atomic<bool>& done, std::string& error) {
    return std::thread([&source, id, &done, &error] {
      try {
        TDbWriteConnection writer(source);
        writer.Write([&] {
          writer.NewQuery("INSERT INTO items (id, name) VALUES (" + std::to_string(id) + ", 'worker')")->ExecSQL();
        });
      } catch (const std::exception& e) {
        error = e.what();
      }
      done = true;
    });
  }
};

TEST_F(WriteRuleTest, NestedWritersJoinAndOnlyTheOuterCommitCounts) {
  bool outer = DbBeginWrite();
  ASSERT_TRUE(outer);
  Insert(1);
  bool inner = DbBeginWrite();
  EXPECT_FALSE(inner);
  Insert(2);
  DbCommitIfStarted(inner);
  EXPECT_TRUE(dmDatabase->IsWriteActive());
  EXPECT_EQ(RowsOnDisk(), 0);
  DbCommitIfStarted(outer);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
  EXPECT_EQ(RowsOnDisk(), 2);
}

TEST_F(WriteRuleTest, FailingInnerWriterIsUndoneWithTheOuterOne) {
  EXPECT_THROW(DbWrite([&] {
                 Insert(1);
                 DbWrite([&] {
                   Insert(2);
                   Insert(2);  // primary key clash
                 });
               }),
               ESqlDatabaseError);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
  EXPECT_EQ(RowsOnDisk(), 0);
  DbWrite([&] { Insert(3); });
  EXPECT_EQ(RowsOnDisk(), 1);
}

TEST_F(WriteRuleTest, WriteAfterReadReusesTheOpenTransaction) {
  EXPECT_EQ(QueryConnectionScalarInt64(dmDatabase->Connection(), "SELECT COUNT(*) FROM items"), 0);
  ASSERT_TRUE(dmDatabase->Transaction().Active());
  ASSERT_TRUE(dmDatabase->SqliteInTransaction());
  DbWrite([&] { Insert(1); });
  EXPECT_FALSE(dmDatabase->Transaction().Active());
  EXPECT_EQ(RowsOnDisk(), 1);
}

TEST_F(WriteRuleTest, StartResynchronisesWhenSqliteEndedTheTransaction) {
  QueryConnectionScalarInt64(dmDatabase->Connection(), "SELECT COUNT(*) FROM items");
  dmDatabase->ExecRawQuiet("ROLLBACK");  // SQLite ends it behind the layer's back
  ASSERT_TRUE(dmDatabase->Transaction().Active());
  ASSERT_FALSE(dmDatabase->SqliteInTransaction());
  DbWrite([&] { Insert(1); });
  EXPECT_EQ(RowsOnDisk(), 1);
  EXPECT_TRUE(ContainsText(ReadLog(), "[DB] SQLdb transaction open but SQLite is not; resync (start)"));
}

TEST_F(WriteRuleTest, CommitAfterSqliteRolledBackRaisesAndClearsTheFlag) {
  bool started = DbBeginWrite();
  Insert(1);
  dmDatabase->ExecRawQuiet("ROLLBACK");
  try {
    DbCommitIfStarted(started);
    FAIL() << "commit must raise";
  } catch (const ESqlDatabaseError& e) {
    EXPECT_TRUE(ContainsText(LowerAscii(e.what()), "no transaction")) << e.what();
    DbRollbackIfStarted(started);
  }
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_FALSE(dmDatabase->Transaction().Active());
  EXPECT_EQ(RowsOnDisk(), 0);
  EXPECT_TRUE(ContainsText(ReadLog(), "resync (commit)"));
  DbWrite([&] { Insert(2); });
  EXPECT_EQ(RowsOnDisk(), 1);
}

TEST_F(WriteRuleTest, CommitThatSqliteRefusesKeepsTheFlagForTheRollback) {
  DbWrite([] {
    ExecSqlDirect(dmDatabase->Connection(),
                  "CREATE TABLE child (id INTEGER PRIMARY KEY, item_id INTEGER REFERENCES items(id) "
                  "DEFERRABLE INITIALLY DEFERRED)");
  });
  bool started = DbBeginWrite();
  Insert(1);
  ExecSqlDirect(dmDatabase->Connection(), "INSERT INTO child (id, item_id) VALUES (1, 99)");
  EXPECT_THROW(DbCommitIfStarted(started), ESqlDatabaseError);
  // SQLite still holds the transaction, so the writer's rollback must run.
  EXPECT_TRUE(dmDatabase->IsWriteActive());
  EXPECT_TRUE(dmDatabase->SqliteInTransaction());
  DbRollbackIfStarted(started);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
  EXPECT_EQ(RowsOnDisk(), 0);
}

TEST_F(WriteRuleTest, ScalarOnEmptyResultIsZeroAndLeavesNoReadOpen) {
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT id FROM items WHERE id = 42"), 0);
  EXPECT_FALSE(dmDatabase->Transaction().Active());
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
}

TEST_F(WriteRuleTest, AColumnIsReadInTheStatementsOrderWithItsBindingAndEmptyWithoutRows) {
  for (int id : {3, 1, 2}) DbWrite([&] { Insert(id); });
  const std::string sql = "SELECT name FROM items WHERE id >= :from ORDER BY id DESC";
  EXPECT_EQ(TAppDbUtils::ColumnTexts(sql, [](TSqlQuery& q) { q.ParamByName("from").SetAsInteger(2); }),
            (std::vector<std::string>{"item 3", "item 2"}));
  EXPECT_TRUE(TAppDbUtils::ColumnTexts(sql, [](TSqlQuery& q) { q.ParamByName("from").SetAsInteger(9); }).empty());
}

TEST_F(WriteRuleTest, PostCommitCheckEndsATransactionLeftOnTheRawHandle) {
  // Past the connection layer, on the raw handle.
  sqlite3_exec(dmDatabase->RawHandle(), "BEGIN; INSERT INTO items (id, name) VALUES (7, 'raw');", nullptr, nullptr,
               nullptr);
  ASSERT_TRUE(dmDatabase->SqliteInTransaction());
  TLocalSchemaManager::VerifyAfterCommit(dmDatabase->Connection());
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
  EXPECT_EQ(RowsOnDisk(), 1);
}

// Outside a write, a statement that says it writes is refused before it
// runs, whichever way it is run: logged by its first words (never a value),
// nothing reaches the file, no write lock is taken and the idle read stays
// a read. A statement that only reads runs as before.
TEST_F(WriteRuleTest, AStatementThatWritesIsRefusedOutsideAWriteAndAReadRuns) {
  DbWrite([&] { Insert(1); });
  struct TCase {
    const char* Sql;
    const char* Head;  // nullptr: a read
  };
  const TCase cases[] = {
      {"INSERT INTO items (id, name) VALUES (5, 'secret-name')", "INSERT INTO items"},
      {"UPDATE items SET name = 'secret-name' WHERE id = 99", "UPDATE items SET name"},
      {"DELETE FROM items WHERE id = 1", "DELETE FROM items WHERE id"},
      {"CREATE TABLE IF NOT EXISTS items (id INTEGER)", "CREATE TABLE IF NOT EXISTS items"},
      {"CREATE INDEX items_name ON items(name)", "CREATE INDEX items_name ON items"},
      {"CREATE TEMP TABLE scratch (a)", "CREATE TEMP TABLE scratch"},
      {"PRAGMA user_version = 7", "PRAGMA user_version"},
      {"PRAGMA journal_mode = DELETE", "PRAGMA journal_mode"},
      {"BEGIN IMMEDIATE", "BEGIN IMMEDIATE"},
      {"SELECT COUNT(*) FROM items", nullptr},
      {"WITH x AS (SELECT 1) SELECT * FROM x", nullptr},
      {"PRAGMA table_info(items)", nullptr},
      {"PRAGMA foreign_keys = ON", nullptr},
  };
  enum class TPath { Exec, Open, Direct, Quiet };
  for (const TCase& c : cases) {
    for (TPath path : {TPath::Exec, TPath::Open, TPath::Direct, TPath::Quiet}) {
      SCOPED_TRACE(std::string(c.Sql) + " #" + std::to_string(static_cast<int>(path)));
      // The idle read the UI thread keeps between writes.
      EXPECT_EQ(QueryConnectionScalarInt64(dmDatabase->Connection(), "SELECT COUNT(*) FROM items"), 1);
      const size_t logBefore = ReadLog().size();
      auto run = [&] {
        switch (path) {
          case TPath::Exec: dmDatabase->NewQuery(c.Sql)->ExecSQL(); break;
          case TPath::Open: dmDatabase->NewQuery(c.Sql)->Open(); break;
          case TPath::Direct: ExecSqlDirect(dmDatabase->Connection(), c.Sql); break;
          case TPath::Quiet: dmDatabase->ExecRawQuiet(c.Sql); break;
        }
      };
      if (!c.Head) {
        EXPECT_NO_THROW(run());
      } else if (path == TPath::Quiet) {
        run();
      } else {
        try {
          run();
          ADD_FAILURE() << "not refused";
        } catch (const ESqlWriteOutsideScope& e) {
          EXPECT_EQ(e.StatementHead(), c.Head);
          EXPECT_EQ(std::string(e.what()), "A statement that writes ran outside a write and was refused");
        }
      }
      const std::string log = ReadLog().substr(logBefore);
      if (c.Head) {
        EXPECT_TRUE(ContainsText(log, std::string("[DB] a statement that writes ran outside a write and was refused: ") +
                                          c.Head + "\r\n"))
            << log;
        EXPECT_FALSE(ContainsText(log, "secret-name")) << log;
        EXPECT_TRUE(dmDatabase->SqliteInTransaction()) << "the idle read is still there";
      } else {
        EXPECT_FALSE(ContainsText(log, "refused")) << log;
      }
      EXPECT_EQ(WriteLockRefusal(DbPath()), "") << "no write lock outside a write";
      dmDatabase->ResetToIdle();
      EXPECT_EQ(RowsOnDisk(), 1);
      EXPECT_EQ(dmDatabase->QueryScalarInt64("PRAGMA user_version"), 0);
      EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'items_name'"), 0);
    }
  }
  // Inside a write the same statements run.
  DbWrite([&] {
    dmDatabase->NewQuery("UPDATE items SET name = 'renamed' WHERE id = 1")->ExecSQL();
    ExecSqlDirect(dmDatabase->Connection(), "PRAGMA user_version = 7");
  });
  EXPECT_EQ(dmDatabase->QueryScalarInt64("PRAGMA user_version"), 7);
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT name FROM items WHERE id = 1;")), "renamed");
}

// A statement kept from a run inside a write (by its query, or by the
// connection for the next query with the same text) is checked again on
// every run: the guard does not live in the parsing.
TEST_F(WriteRuleTest, AStatementKeptFromAWriteIsRefusedWhenRunAgainOutsideOne) {
  auto update = dmDatabase->NewQuery("UPDATE items SET name = :name WHERE id = 1");
  DbWrite([&] {
    Insert(1);
    update->ParamByName("name").SetAsString("inside");
    update->ExecSQL();
  });
  update->ParamByName("name").SetAsString("outside");
  EXPECT_THROW(update->ExecSQL(), ESqlWriteOutsideScope);
  EXPECT_THROW(Insert(2), ESqlWriteOutsideScope) << "the connection kept the insert's statement";
  dmDatabase->ResetToIdle();
  EXPECT_EQ(RowsOnDisk(), 1);
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT name FROM items;")), "inside");
}

// The connection's own settings write only as pragmas: inside their scope
// a pragma that writes runs outside a write, any other statement does not.
TEST_F(WriteRuleTest, TheSettingsScopeLetsAPragmaThroughAndNothingElse) {
  {
    TSqlConnection::TSettingsScope settings(dmDatabase->Connection());
    EXPECT_NO_THROW(dmDatabase->Connection().ExecControl("PRAGMA user_version = 3"));
    EXPECT_THROW(Insert(1), ESqlWriteOutsideScope);
  }
  EXPECT_THROW(dmDatabase->Connection().ExecControl("PRAGMA user_version = 4"), ESqlWriteOutsideScope);
  dmDatabase->ResetToIdle();
  EXPECT_EQ(dmDatabase->QueryScalarInt64("PRAGMA user_version"), 3);
  EXPECT_EQ(RowsOnDisk(), 0);
}

// A worker's writing connection writes inside its Write only; a reading one never.
TEST_F(WriteRuleTest, AWorkersConnectionsWriteInsideTheirWriteOnly) {
  const TDbReadSource source = TDbReadConnection::Source();
  {
    TDbWriteConnection writer(source);
    EXPECT_THROW(writer.NewQuery("INSERT INTO items (id, name) VALUES (1, 'early')")->ExecSQL(),
                 ESqlWriteOutsideScope);
    writer.Write([&] { writer.NewQuery("INSERT INTO items (id, name) VALUES (2, 'inside')")->ExecSQL(); });
    EXPECT_THROW(writer.NewQuery("DELETE FROM items")->ExecSQL(), ESqlWriteOutsideScope);
    auto q = writer.NewQuery("SELECT COUNT(*) FROM items");
    q->Open();
    EXPECT_EQ(q->Field(0).AsLargeInt(), 1) << "a read outside the write runs";
    q->Close();
  }
  TDbReadConnection reader(source);
  EXPECT_THROW(reader.NewQuery("DELETE FROM items")->ExecSQL(), ESqlWriteOutsideScope);
  reader.EndRead();
  EXPECT_EQ(RowsOnDisk(), 1);
  EXPECT_EQ(WriteLockRefusal(DbPath()), "");
}

// Inside a worker's write, the stores' own statements on its thread (through
// dmDatabase) are that write's: a DbWrite joins it and goes with its commit
// or its rollback, and no write of the UI thread's can start there. Outside
// it, and on the UI thread meanwhile, dmDatabase is the UI thread's.
TEST_F(WriteRuleTest, AWorkersWriteTakesTheStoresStatementsOnItsThread) {
  const TDbReadSource source = TDbReadConnection::Source();
  std::string error;
  bool joined = true, activeInside = false, activeAfter = true, refusedStart = false, uiSawWrite = true;
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, go = false;
  std::thread worker([&] {
    try {
      TDbWriteConnection writer(source);
      EXPECT_THROW(writer.Write([&] {
                     DbWrite([&] { Insert(30); });
                     throw std::runtime_error("given up");
                   }),
                   std::runtime_error);
      writer.Write([&] {
        activeInside = dmDatabase->IsWriteActive();
        joined = !DbWrite([&] { Insert(31); });
        try {
          dmDatabase->StartWrite();
        } catch (const std::logic_error&) {
          refusedStart = true;
        }
        std::unique_lock<std::mutex> g(lock);
        inside = true;
        changed.notify_all();
        changed.wait(g, [&] { return go; });
      });
      activeAfter = dmDatabase->IsWriteActive();
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return inside; });
    uiSawWrite = dmDatabase->IsWriteActive();
    go = true;
    changed.notify_all();
  }
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_TRUE(activeInside);
  EXPECT_TRUE(joined) << "a DbWrite inside the worker's write joins it";
  EXPECT_TRUE(refusedStart) << "the UI thread's write cannot start on the worker";
  EXPECT_FALSE(activeAfter) << "after its write the thread's dmDatabase is the UI thread's again";
  EXPECT_FALSE(uiSawWrite) << "the UI thread does not see the worker's write as its own";
  sqlite3* h = TLocalSchemaManager::OpenReadOnly(DbPath());
  EXPECT_EQ(TLocalSchemaManager::QueryScalar(h, "SELECT group_concat(id) FROM items"), 31)
      << "the rolled-back write left nothing, the committed one its row";
  sqlite3_close_v2(h);
}

// A worker's connection opened while another writer holds the file waits
// for it, as its writes do: its own settings read the file too, and its busy
// wait is the one that asks the UI thread to end its idle read.
TEST_F(WriteRuleTest, AWorkersConnectionOpenedWhileTheFileIsLockedWaitsForIt) {
  TTestUiDispatcher ui;
  const TDbReadSource source = TDbReadConnection::Source();
  dmDatabase->ResetToIdle();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string error;
  std::atomic<bool> done{false};
  std::thread worker = InsertOnWorker(source, 40, done, error);
  // Its busy wait has asked the UI thread for its idle read: it waits for the file.
  EXPECT_TRUE(WaitUntil([&] { return done.load() || ui.PendingCount() > 0; }));
  EXPECT_FALSE(done.load()) << error;
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(other);
  EXPECT_TRUE(ui.ServeUntil([&] { return done.load(); }, 30000));
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(RowsOnDisk(), 1);
}

// A turn of the UI thread's that reads (the hub's) and a worker's commit are
// kept apart, since a read meeting the commit would hold the UI thread on
// the file's lock: the commit waits for a turn running there to end, and a
// turn that begins while a commit is under way hands back, its sender
// waiting for that commit. The bounds are lifted so that only the other's
// end can release either.
TEST_F(WriteRuleTest, AWorkersCommitAndAReadTurnOfTheUiThreadWaitForEachOther) {
  TTestUiDispatcher ui;
  const TDbUnboundedUiReadTurnsForTests unbounded;
  const TDbReadSource source = TDbReadConnection::Source();
  dmDatabase->ResetToIdle();

  // A read turn running: the commit waits for its end, its row not in the file.
  const TDbUiReadTurnWaits before = DbUiReadTurnWaitsForTests();
  ASSERT_TRUE(DbBeginUiReadTurn());
  std::atomic<bool> done{false};
  std::string error;
  std::thread worker = InsertOnWorker(source, 60, done, error);
  EXPECT_TRUE(WaitUntil([&] { return done.load() || DbUiReadTurnWaitsForTests().Commits > before.Commits; }));
  EXPECT_FALSE(done.load()) << "the commit went ahead during the read turn " << error;
  EXPECT_EQ(RowsOnDisk(), 0);
  DbEndUiReadTurn();
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(RowsOnDisk(), 1);

  // A commit under way (held by another reader of the file): a read turn
  // hands back, and its sender's wait ends only once the commit has.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT COUNT(*) FROM items;", nullptr, nullptr, nullptr), SQLITE_OK);
  done = false;
  worker = InsertOnWorker(source, 61, done, error);
  EXPECT_TRUE(WaitUntil([&] { return done.load() || DbUiReadTurnWaitsForTests().CommitUnderWay; }));
  ASSERT_FALSE(done.load()) << error;
  EXPECT_FALSE(DbBeginUiReadTurn()) << "a read turn began during the commit";
  EXPECT_EQ(DbUiReadTurnWaitsForTests().ReadTurns, before.ReadTurns + 1);
  std::atomic<bool> waited{false};
  std::thread sender([&] { waited = DbWaitForWorkerCommit(); });
  ui.RunPending();
  EXPECT_FALSE(waited.load()) << "the sender's wait ended during the commit";
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(other);
  EXPECT_TRUE(ui.ServeUntil([&] { return done.load() && waited.load(); }, 30000));
  worker.join();
  sender.join();
  EXPECT_TRUE(DbBeginUiReadTurn());
  DbEndUiReadTurn();
  EXPECT_EQ(error, "");
  EXPECT_EQ(RowsOnDisk(), 2);
  EXPECT_EQ(DbUiReadTurnWaitsForTests().CommitsToTheBound, before.CommitsToTheBound);
}

// Every connection looks at a lock another holds again every millisecond:
// a commit holds the file for a few milliseconds only, and a longer sleep
// would keep the UI thread waiting past its end. Both the UI thread's
// connection and a worker's are held by another writer until each has
// looked a few times.
TEST_F(WriteRuleTest, ALockAnotherConnectionHoldsIsLookedAtAgainEveryMillisecond) {
  static std::atomic<int> looks{0};
  static std::atomic<int> longestSleepMs{0};
  looks = 0;
  longestSleepMs = 0;
  TSqlConnection::SetBusySleepForTests([](int ms) {
    ++looks;
    if (ms > longestSleepMs) longestSleepMs = ms;
    sqlite3_sleep(ms);
  });
  struct TRestore {
    ~TRestore() { TSqlConnection::SetBusySleepForTests(nullptr); }
  } restore;
  TTestUiDispatcher ui;
  const TDbReadSource source = TDbReadConnection::Source();
  dmDatabase->ResetToIdle();
  // Held until the waiting connection has looked at it this often.
  auto holdUntilLooked = [&](int times) {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int from = looks.load();
    return std::thread([other, from, times] {
      WaitUntil([&] { return looks.load() >= from + times; });
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close_v2(other);
    });
  };

  std::thread holder = holdUntilLooked(3);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM items"), 0) << "the UI thread's read";
  holder.join();
  EXPECT_GE(looks.load(), 3);

  holder = holdUntilLooked(3);
  std::string error;
  std::atomic<bool> done{false};
  std::thread worker = InsertOnWorker(source, 80, done, error);
  EXPECT_TRUE(ui.ServeUntil([&] { return done.load(); }, 60000));
  worker.join();
  holder.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(RowsOnDisk(), 1);
  EXPECT_GE(looks.load(), 6);
  EXPECT_EQ(longestSleepMs.load(), 1) << "a look slept longer than a millisecond";
}

// A worker's writing connection is kept for the next write of the same
// opening of the file, and for nothing else: not once the write connection
// opened the file again (a restore may have replaced it), nor once
// interrupted.
TEST_F(WriteRuleTest, AWorkersWritingConnectionIsKeptForTheNextWriteOfTheSameOpeningOnly) {
  TTestUiDispatcher ui;
  dmDatabase->ResetToIdle();
  // A write on a connection taken for it: true when that connection wrote
  // before (its temporary table, its own, is there).
  auto write = [&](const TDbReadSource& source, int id, bool interrupt) {
    return ui.RunOnWorker([&] {
      TDbKeptWriteConnection db(source);
      bool wroteBefore = false;
      db->Write([&] {
        auto q = db->NewQuery("SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'written_here'");
        q->Open();
        wroteBefore = q->Field(0).AsLargeInt() == 1;
        q->Close();
        db->NewQuery("CREATE TEMP TABLE IF NOT EXISTS written_here (x INTEGER)")->ExecSQL();
        db->NewQuery("INSERT INTO items (id, name) VALUES (" + std::to_string(id) + ", 'w')")->ExecSQL();
      });
      if (interrupt) db->Interrupt();
      return wroteBefore;
    });
  };
  const TDbReadSource source = TDbReadConnection::Source();
  EXPECT_FALSE(write(source, 90, false));
  EXPECT_EQ(TDbKeptWriteConnection::KeptForTests(), 1u);
  EXPECT_TRUE(write(source, 91, false)) << "a new connection for the next write";
  EXPECT_EQ(RowsOnDisk(), 2);

  // The file opened again: the one kept is never written with.
  dmDatabase->ResetToIdle();
  TLocalSchemaManager::InitializeConnection();
  const TDbReadSource reopened = TDbReadConnection::Source();
  ASSERT_NE(reopened.Opening, source.Opening);
  EXPECT_FALSE(write(reopened, 92, true)) << "the connection of the old opening wrote";
  EXPECT_EQ(TDbKeptWriteConnection::KeptForTests(), 0u) << "an interrupted connection was kept, or one of the old opening";
  EXPECT_FALSE(write(reopened, 93, false)) << "the interrupted connection wrote again";
  EXPECT_EQ(TDbKeptWriteConnection::KeptForTests(), 1u);
  EXPECT_EQ(RowsOnDisk(), 4);
}

TEST(SqlStatementHeadTest, NamesTheFirstWordsAndNoValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE table_orders SET status = 'closed'", "UPDATE table_orders SET status"},
      {"  INSERT OR REPLACE INTO app_settings (k, v) VALUES (:k, :v)", "INSERT OR REPLACE INTO app_settings"},
      {"INSERT INTO t VALUES ('1234-5678')", "INSERT INTO t VALUES"},
      {"DELETE\nFROM\tmain.orders WHERE id = 7", "DELETE FROM main.orders WHERE id"},
      {"CREATE TABLE IF NOT EXISTS a_table_with_a_name (x)", "CREATE TABLE IF NOT EXISTS a_table_with_a_name"},
      {"UPDATE \"quoted\" SET a = 1", "UPDATE"},
      {"", ""},
  };
  for (const auto& [sql, head] : cases) EXPECT_EQ(SqlStatementHead(sql), head) << sql;
  EXPECT_EQ(SqlStatementHead(std::string(200, 'a')), std::string(64, 'a')) << "a word is cut at 64 characters";
}

// A worker's own reading connection beside the one write connection.
TEST_F(WriteRuleTest, AReadConnectionSeesCommittedRowsWritesNothingAndLetsCommitsThroughOnceItEnds) {
  DbWrite([&] { Insert(1); });
  const TDbReadSource source = TDbReadConnection::Source();
  EXPECT_EQ(source.Path, DbPath());
  EXPECT_EQ(source.BusyTimeoutMs, 5000) << "the write connection's";
  TDbReadConnection reader(source);
  auto count = [&] {
    auto q = reader.NewQuery("SELECT COUNT(*) FROM items");
    q->Open();
    const int64_t n = q->Field(0).AsLargeInt();
    q->Close();
    return n;
  };
  EXPECT_EQ(count(), 1);
  EXPECT_THROW(reader.NewQuery("INSERT INTO items (id, name) VALUES (9, 'x')")->ExecSQL(), ESqlDatabaseError);
  reader.EndRead();
  // With the read ended the commit does not wait for it (it would fail as
  // locked after the busy timeout), and the next read sees the new row.
  DbWrite([&] { Insert(2); });
  EXPECT_EQ(count(), 2);
  reader.EndRead();
  EXPECT_EQ(RowsOnDisk(), 2);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("PRAGMA synchronous"), 3) << "the write connection keeps EXTRA";
}

// A worker's own writing connection beside the UI thread's, which holds an
// idle read as it does between taps: the worker's commit gets the file once
// the UI thread, asked through its queue, ends that read; it keeps every
// durability rule of the write connection.
TEST_F(WriteRuleTest, AWorkersOwnWriteCommitsPastTheUiThreadsIdleRead) {
  TTestUiDispatcher ui;
  const TDbReadSource source = TDbReadConnection::Source();
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM items"), 0);
  auto idle = dmDatabase->NewQuery("SELECT COUNT(*) FROM items");
  idle->Open();
  idle->Close();
  ASSERT_TRUE(dmDatabase->SqliteInTransaction()) << "the UI thread's idle read holds the file";
  std::string error;
  int64_t synchronous = 0, foreignKeys = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      TDbWriteConnection writer(source);
      auto pragma = [&](const char* sql) {
        auto q = writer.NewQuery(sql);
        q->Open();
        const int64_t v = q->Field(0).AsLargeInt();
        q->Close();
        return v;
      };
      synchronous = pragma("PRAGMA synchronous");
      foreignKeys = pragma("PRAGMA foreign_keys");
      writer.Write([&] { writer.NewQuery("INSERT INTO items (id, name) VALUES (10, 'from a worker')")->ExecSQL(); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(ui.ServeUntil([&] { return done.load(); }, 60000));
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(RowsOnDisk(), 1);
  EXPECT_EQ(synchronous, 3) << "EXTRA, as the write connection";
  EXPECT_EQ(foreignKeys, 1);
  EXPECT_FALSE(dmDatabase->SqliteInTransaction());
}

// A UI write that comes while a worker writes waits for the worker's write
// to end and then goes through, instead of SQLite refusing it at once for
// the worker's lock. It comes inside a read turn (a hub turn that writes):
// the worker's commit does not wait for that turn, which cannot end before
// the commit, its read ended while it waits.
TEST_F(WriteRuleTest, AUiWriteDuringAWorkersWriteWaitsForItsTurn) {
  TTestUiDispatcher ui;
  const TDbReadSource source = TDbReadConnection::Source();
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, go = false;
  std::string workerError;
  std::thread worker([&] {
    try {
      TDbWriteConnection writer(source);
      writer.Write([&] {
        writer.NewQuery("INSERT INTO items (id, name) VALUES (20, 'worker')")->ExecSQL();
        std::unique_lock<std::mutex> g(lock);
        inside = true;
        changed.notify_all();
        changed.wait(g, [&] { return go; });
      });
    } catch (const std::exception& e) {
      workerError = e.what();
    }
  });
  {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return inside; });
  }
  // The UI thread reads first, as it does, then writes.
  ASSERT_TRUE(DbBeginUiReadTurn());
  {
    auto q = dmDatabase->NewQuery("SELECT COUNT(*) FROM items");
    q->Open();
    q->Close();
  }
  ASSERT_TRUE(dmDatabase->SqliteInTransaction());
  const int waitsBefore = DbWriteTurnWaitsForTests();
  const TDbUiReadTurnWaits turnsBefore = DbUiReadTurnWaitsForTests();
  std::atomic<bool> uiDone{false};
  std::thread release([&] {
    // Once the UI thread waits for its turn (or is done), the worker may end.
    while (DbWriteTurnWaitsForTests() == waitsBefore && !uiDone) std::this_thread::yield();
    std::lock_guard<std::mutex> g(lock);
    go = true;
    changed.notify_all();
  });
  std::string uiError;
  try {
    DbWrite([&] { Insert(21); });
  } catch (const std::exception& e) {
    uiError = e.what();
  }
  uiDone = true;
  DbEndUiReadTurn();
  release.join();
  worker.join();
  EXPECT_EQ(uiError, "");
  EXPECT_EQ(workerError, "");
  EXPECT_EQ(DbWriteTurnWaitsForTests(), waitsBefore + 1);
  EXPECT_EQ(RowsOnDisk(), 2);
  const TDbUiReadTurnWaits turns = DbUiReadTurnWaitsForTests();
  EXPECT_EQ(turns.CommitsToTheBound, turnsBefore.CommitsToTheBound) << "the commit waited its whole bound for the turn";
  EXPECT_EQ(turns.Commits, turnsBefore.Commits) << "the commit waited for a turn that waited for it";
}

// However many workers' writes wait for their turns, the UI thread's write
// waits for the one under way only and goes before those waiting, and those
// take theirs in the order they came (none waits behind all the others).
// Several rounds: a UI thread that merely raced the waiting workers for the
// turn would lose one of them, and workers racing each other would mix.
TEST_F(WriteRuleTest, AUiWriteWaitsForTheWorkersWriteUnderWayOnlyNotForThoseQueuedBehindIt) {
  const TDbReadSource source = TDbReadConnection::Source();
  constexpr int kRounds = 10;
  constexpr int kQueued = 4;
  int nextId = 100;
  for (int round = 0; round < kRounds; ++round) {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, go = false;
    std::vector<std::string> order, errors;
    auto record = [&](const std::string& who) {
      std::lock_guard<std::mutex> g(lock);
      order.push_back(who);
    };
    auto insert = [](TDbWriteConnection& writer, int id) {
      auto q = writer.NewQuery("INSERT INTO items (id, name) VALUES (:id, 'worker')");
      q->ParamByName("id").SetAsInteger(id);
      q->ExecSQL();
    };
    auto worker = [&](int id, bool holds) {
      try {
        TDbWriteConnection writer(source);
        writer.Write([&] {
          insert(writer, id);
          if (!holds) return record("worker " + std::to_string(id));
          std::unique_lock<std::mutex> g(lock);
          inside = true;
          changed.notify_all();
          changed.wait(g, [&] { return go; });
        });
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> g(lock);
        errors.push_back(e.what());
      }
    };
    std::vector<std::thread> workers;
    workers.emplace_back(worker, nextId++, true);
    {
      std::unique_lock<std::mutex> g(lock);
      changed.wait(g, [&] { return inside; });
    }
    const int workerWaitsBefore = DbWorkerWriteTurnWaitsForTests();
    // One after the other: each waits for its turn before the next comes.
    std::vector<std::string> queued{"ui"};
    for (int w = 0; w < kQueued; ++w) {
      queued.push_back("worker " + std::to_string(nextId));
      workers.emplace_back(worker, nextId++, false);
      EXPECT_TRUE(WaitUntil([&] { return DbWorkerWriteTurnWaitsForTests() == workerWaitsBefore + w + 1; }));
    }
    const int uiWaitsBefore = DbWriteTurnWaitsForTests();
    std::atomic<bool> uiDone{false};
    std::thread release([&] {
      // Once the UI thread waits for its turn, the write under way may end.
      while (DbWriteTurnWaitsForTests() == uiWaitsBefore && !uiDone) std::this_thread::yield();
      std::lock_guard<std::mutex> g(lock);
      go = true;
      changed.notify_all();
    });
    std::string uiError;
    try {
      DbWrite([&] {
        Insert(nextId++);
        record("ui");
      });
    } catch (const std::exception& e) {
      uiError = e.what();
    }
    uiDone = true;
    release.join();
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(uiError, "");
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(order.size(), static_cast<size_t>(kQueued + 1));
    EXPECT_EQ(order.front(), "ui") << "round " << round << ": a queued worker wrote before the UI thread";
    EXPECT_EQ(order, queued) << "round " << round << ": the workers waiting wrote out of the order they came";
  }
  EXPECT_EQ(RowsOnDisk(), kRounds * (kQueued + 2));
}

// Work on the UI thread that can come later asks for the turn instead of
// waiting for it: while a worker writes it is told no and the next turn is
// kept for it; once that write ended it runs on the UI thread, before the
// workers that waited meanwhile. Several rounds, as above.
TEST_F(WriteRuleTest, AWriteTurnKeptForTheUiThreadComesToItBeforeTheWorkersWaiting) {
  TTestUiDispatcher ui;
  const TDbReadSource source = TDbReadConnection::Source();
  constexpr int kRounds = 10;
  int nextId = 300;
  EXPECT_TRUE(DbWriteTurnFreeOrKeep([] { ADD_FAILURE() << "kept without a worker's write"; }));
  for (int round = 0; round < kRounds; ++round) {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, go = false;
    std::vector<std::string> order, errors;
    auto record = [&](const std::string& who) {
      std::lock_guard<std::mutex> g(lock);
      order.push_back(who);
    };
    auto worker = [&](int id, bool holds) {
      try {
        TDbWriteConnection writer(source);
        writer.Write([&] {
          auto q = writer.NewQuery("INSERT INTO items (id, name) VALUES (:id, 'worker')");
          q->ParamByName("id").SetAsInteger(id);
          q->ExecSQL();
          if (!holds) return record("worker");
          std::unique_lock<std::mutex> g(lock);
          inside = true;
          changed.notify_all();
          changed.wait(g, [&] { return go; });
        });
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> g(lock);
        errors.push_back(e.what());
      }
    };
    std::thread holding(worker, nextId++, true);
    {
      std::unique_lock<std::mutex> g(lock);
      changed.wait(g, [&] { return inside; });
    }
    const int uiWaitsBefore = DbWriteTurnWaitsForTests();
    bool ran = false;
    const int id = nextId++;
    const bool kept = !DbWriteTurnFreeOrKeep([&] {
      DbWrite([&] {
        Insert(id);
        record("ui");
      });
      ran = true;
    });
    EXPECT_TRUE(kept) << "the turn was free while a worker wrote";
    const int workerWaitsBefore = DbWorkerWriteTurnWaitsForTests();
    std::thread waiting(worker, nextId++, false);
    EXPECT_TRUE(WaitUntil([&] { return DbWorkerWriteTurnWaitsForTests() == workerWaitsBefore + 1; }));
    EXPECT_EQ(ui.PendingCount(), 0u) << "posted before the worker's write ended";
    {
      std::lock_guard<std::mutex> g(lock);
      go = true;
    }
    changed.notify_all();
    holding.join();
    EXPECT_TRUE(kept && ui.ServeUntil([&] { return ran; }, 60000));
    waiting.join();
    EXPECT_EQ(DbWriteTurnWaitsForTests(), uiWaitsBefore) << "the UI thread waited for a worker's write";
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(order, (std::vector<std::string>{"ui", "worker"})) << "round " << round;
  }
  EXPECT_EQ(RowsOnDisk(), kRounds * 3);
}

TEST_F(WriteRuleTest, ACancelledReadSessionStopsItsRunningStatementAndRefusesTheNext) {
  auto session = std::make_shared<TDbReadSession>(TDbReadConnection::Source());
  std::atomic<bool> done{false};
  std::string error;
  std::thread worker([&] {
    try {
      // Counts far beyond any test's patience unless it is interrupted.
      auto q = session->Connection().NewQuery(
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 100000000000) "
          "SELECT COUNT(*) FROM n");
      q->Open();
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  // Cancelling again until the statement stops: SQLite forgets an interrupt
  // that lands before the statement starts running (the session then refuses
  // the next query instead).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    session->Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_NE(error.find("interrupt"), std::string::npos) << error;
  EXPECT_TRUE(session->Cancelled());
  EXPECT_THROW(session->Connection(), ESqlDatabaseError);
  session->Close();
}

TEST_F(DataDirTest, OpeningSwitchesToDeleteJournalAndRemovesStaleWalFiles) {
  {
    // Leave the file in WAL mode with its side files, as an earlier run would.
    std::filesystem::create_directories(DataDir());
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &h), SQLITE_OK);
    sqlite3_exec(h, "PRAGMA journal_mode=WAL; CREATE TABLE x(a); INSERT INTO x VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  WriteFileBytes(DbPath() + "-wal", "");
  WriteFileBytes(DbPath() + "-shm", "");
  TdmDatabase::Initialize();
  EXPECT_FALSE(std::filesystem::exists(DbPath() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(DbPath() + "-shm"));
  EXPECT_EQ(TLocalSchemaManager::ReadJournalModeReadOnly(), "delete");
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM x"), 1);
  // EXTRA: the folder is synced once the journal is deleted, so a power cut
  // cannot bring back the journal of a committed sale.
  EXPECT_EQ(TLocalSchemaManager::QueryText(dmDatabase->RawHandle(), "PRAGMA synchronous"), "3");
  EXPECT_EQ(TLocalSchemaManager::QueryText(dmDatabase->RawHandle(), "PRAGMA foreign_keys"), "1");
  sqlite3_exec(dmDatabase->RawHandle(), "BEGIN; INSERT INTO x VALUES (2);", nullptr, nullptr, nullptr);
  TLocalSchemaManager::VerifyAfterCommit(dmDatabase->Connection());
  EXPECT_EQ(TLocalSchemaManager::QueryText(dmDatabase->RawHandle(), "PRAGMA synchronous"), "3")
      << "the post-commit check keeps the level";
  EXPECT_EQ(TLocalSchemaManager::ReadJournalModeReadOnly(), "delete");
}

TEST(SqliteLibraryTest, TooOldALibraryIsRefusedWithTheVersionFound) {
  EXPECT_NO_THROW(InitSqliteLibrary());
  EXPECT_NO_THROW(CheckSqliteLibraryVersion(3008000, "3.8.0"));
  try {
    CheckSqliteLibraryVersion(3007017, "3.7.17");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_TRUE(ContainsText(e.what(), "3.7.17"));
    EXPECT_TRUE(ContainsText(e.what(), "3.8 or later"));
  }
}

}  // namespace
}  // namespace varnel::test
