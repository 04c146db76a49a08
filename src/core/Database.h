#pragma once
// The one database module of the process: the UI thread's writing connection
// to the local SQLite database, its transaction object and the write rule. A
// writer starts a transaction only when none runs, commits or rolls back only
// what it started, and re-raises after a rollback, so nested writers join the
// outer one. A statement that writes runs inside a write only: the
// connection refuses it outside one (ESqlWriteOutsideScope, logged), so the
// read left open between writes never takes the file's write lock. Used
// from the UI thread only; worker threads go through the dispatcher, read
// through a read-only connection of their own, or make one long write of
// their own on a writing connection that takes turns with it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/SqlLayer.h"

namespace varnel {

// What the database looked like to the connection when something was read
// from it. Two equal stamps mean nothing in the main database changed in
// between, by this connection (its count of changed rows) or by any other
// (SQLite's data version, current while a read transaction holds the file,
// during which no other connection can commit). Not valid outside a read
// transaction, nor with an SQLite that cannot tell.
struct TDbReadStamp {
  uint64_t Connection = 0;
  int64_t OwnChanges = -1;
  uint32_t DataVersion = 0;
  bool Valid = false;
  bool Same(const TDbReadStamp& other) const {
    return Valid && other.Valid && Connection == other.Connection && OwnChanges == other.OwnChanges &&
           DataVersion == other.DataVersion;
  }
};

class TdmDatabase {
 public:
  // Creates dmDatabase and opens its connection; nothing when it exists.
  static void Initialize();

  TdmDatabase();
  ~TdmDatabase();
  TdmDatabase(const TdmDatabase&) = delete;
  TdmDatabase& operator=(const TdmDatabase&) = delete;

  // On a thread whose worker write runs (TDbWriteConnection::Write), the
  // connection, queries and write state are that write's.
  TSqlConnection& Connection();
  TSqlTransaction& Transaction();

  std::unique_ptr<TSqlQuery> NewQuery();
  // A new query with its SQL text already set.
  std::unique_ptr<TSqlQuery> NewQuery(const std::string& sql);
  std::unique_ptr<TSqlQuery> CreateQuery() { return NewQuery(); }
  // First field of the first row, 0 without a row; ends the idle read after.
  // Must not be called while a write runs.
  int64_t QueryScalarInt64(const std::string& sql);

  sqlite3* RawHandle() const;
  bool SqliteInTransaction() const;
  TDbReadStamp ReadStamp() const;
  void ExecRawQuiet(const std::string& sql);
  void ResyncTransaction(const std::string& reason);

  bool IsWriteActive() const;
  bool BeginWriteIfNone();
  void CommitIfStarted(bool started);
  void RollbackIfStarted(bool started);
  void StartWrite();
  void CommitWrite();
  void RollbackWrite();
  void ResetToIdle();
  // How many writes SQLite has committed on this connection. Counted the
  // moment its COMMIT succeeds, so a caller can tell a write that is in the
  // file from one that is not when CommitWrite raises after it.
  uint64_t CommittedWrites() const { return committedWrites_; }

 private:
  void CreateComponents();
  // The write's turn beside a worker's own write (see TDbWriteConnection).
  void TakeWriteTurn();
  void EndWrite();

  std::unique_ptr<TSqlConnection> connection_;
  std::unique_ptr<TSqlTransaction> transaction_;
  bool writeActive_ = false;
  uint64_t committedWrites_ = 0;
};

// Where a worker's reading connection opens: the write connection's file and
// busy timeout. Empty Path without an open database.
struct TDbReadSource {
  std::string Path;
  int BusyTimeoutMs = 5000;
  // The write connection's opening the source was read from: a worker's
  // connection kept for another opening (the file restored and opened
  // again) is never used.
  uint64_t Opening = 0;

  // The same opening of the same file, waited for alike.
  bool operator==(const TDbReadSource&) const = default;
};

// A worker's own connection for reading: the same file opened read-only with
// the same busy timeout (the write connection keeps every durability setting
// to itself). Its queries share one read transaction until EndRead, so they
// see one state of the file; a commit of the write connection waits for that
// transaction to end, so a reader ends it after each short group of queries.
// Used on one thread; Interrupt may be called from any.
class TDbReadConnection {
 public:
  // The source of dmDatabase; called on the UI thread.
  static TDbReadSource Source();
  explicit TDbReadConnection(const TDbReadSource& source);
  ~TDbReadConnection();
  TDbReadConnection(const TDbReadConnection&) = delete;
  TDbReadConnection& operator=(const TDbReadConnection&) = delete;

  std::unique_ptr<TSqlQuery> NewQuery(const std::string& sql);
  void EndRead();
  // The statement running now fails at once, and no new query is made.
  void Interrupt();

 private:
  std::unique_ptr<TSqlConnection> connection_;
  std::unique_ptr<TSqlTransaction> transaction_;
  std::mutex handleLock_;
  bool interrupted_ = false;
};

// A worker's own connection for a write that would hold the UI thread too
// long: the same file opened for writing with every rule of the write
// connection (TLocalSchemaManager::ApplyConnectionPragmas sets them for both).
// Writes take turns with the UI thread's: Write waits until the UI thread
// writes nothing and waits for no turn (so the UI thread's write waits for
// the one worker's write under way, never for those queued behind it), and
// the UI thread's next write waits until Write ends,
// after ending its idle read (a commit needs every reader gone); while the
// commit waits for the file, the UI thread is asked to end its idle read.
// While Write's body runs, dmDatabase on the same thread serves this
// connection: the stores' own statements run inside this write, a DbWrite
// joins it, and a write of the UI thread's own cannot be started there.
// Used on one thread; Interrupt may be called from any.
class TDbWriteConnection {
 public:
  explicit TDbWriteConnection(const TDbReadSource& source);
  ~TDbWriteConnection();
  TDbWriteConnection(const TDbWriteConnection&) = delete;
  TDbWriteConnection& operator=(const TDbWriteConnection&) = delete;

  std::unique_ptr<TSqlQuery> NewQuery(const std::string& sql);
  // One transaction around the body: committed when it returns, rolled back
  // (and re-raised) when it raises.
  void Write(const std::function<void()>& body);
  // The statement running now fails at once, a wait for the turn or the file
  // ends, and no new query is made.
  void Interrupt();

 private:
  friend class TdmDatabase;
  friend class TDbKeptWriteConnection;
  static int OnBusy(void* self, int count);
  void EndTransaction();
  // Nothing of a write left open, never interrupted: fit for another write.
  bool Reusable() const;

  std::unique_ptr<TSqlConnection> connection_;
  std::unique_ptr<TSqlTransaction> transaction_;
  std::mutex handleLock_;
  std::atomic<bool> interrupted_{false};
  // Inside Write: the only time a statement that writes may run here.
  bool writing_ = false;
  int busyTimeoutMs_ = 5000;
  int busyWaitedMs_ = 0;
};

// A worker's writing connection kept open for the next worker's write of
// the same opening of the file: opening one parses the schema and applies
// every setting again, a few milliseconds that each write would add, with
// its statements prepared afresh. Taken from those kept (or opened), given
// back when this ends unless it was interrupted or is inside a transaction;
// at most kKept are kept, and none once the database closes.
class TDbKeptWriteConnection {
 public:
  static constexpr size_t kKept = 16;
  explicit TDbKeptWriteConnection(const TDbReadSource& source);
  ~TDbKeptWriteConnection();
  TDbKeptWriteConnection(const TDbKeptWriteConnection&) = delete;
  TDbKeptWriteConnection& operator=(const TDbKeptWriteConnection&) = delete;

  TDbWriteConnection& operator*() const { return *connection_; }
  TDbWriteConnection* operator->() const { return connection_.get(); }
  // Tests: how many are kept now.
  static size_t KeptForTests();

 private:
  TDbReadSource source_;
  std::unique_ptr<TDbWriteConnection> connection_;
};

// UI thread, before a write that may wait: true when no worker's write is
// under way, so the write starts at once. Otherwise false, and the next turn
// is kept for the UI thread: no worker's write starts until `then`, posted
// to the UI thread once the write under way has ended, has run (or, should
// the UI thread not serve it, until a worker has waited 15 s). Work that
// can come later thus never holds the UI thread on a worker's write.
bool DbWriteTurnFreeOrKeep(std::function<void()> then);
// Inside a worker's write: true while the UI thread waits for it to end. A
// write that could go on taking more work ends first.
bool DbUiWaitsForWrite();

// A turn of work posted to the UI thread that reads the file (the hub's) and
// a worker's commit are kept apart, since a read that met the commit would
// hold the UI thread until the commit ended. Only a turn running on the UI
// thread counts: one still queued there holds no commit back, so that a UI
// thread that is busy, or waits for that very worker's write, never keeps
// the commit waiting for a turn that cannot run.
// UI thread, as the turn begins: true, and the turn counts until
// DbEndUiReadTurn, when no worker's commit waits or is under way (or
// `anyway`); a commit then waits for it to end (at most 200 ms, and not at
// all while the UI thread waits for that worker's write, its idle read
// ended). False otherwise: the turn reads nothing and hands back, and its
// sender waits for the commit (DbWaitForWorkerCommit) and sends it again.
bool DbBeginUiReadTurn(bool anyway = false);
// UI thread: the turn has ended, and so has its read.
void DbEndUiReadTurn();
// Off the UI thread: waits until no worker's commit waits or is under way
// (at most 2 s); false when the bound passed first.
bool DbWaitForWorkerCommit();
// Tests: how many commits waited for a read turn, and how many of them
// until their bound; how many read turns handed back for a commit; how many
// workers' commits have ended; and whether one is under way. While one of
// the scopes lives, neither bound applies (only the other's end releases
// either).
struct TDbUiReadTurnWaits {
  int Commits = 0;
  int CommitsToTheBound = 0;
  int ReadTurns = 0;
  int CommitsEnded = 0;
  bool CommitUnderWay = false;
};
TDbUiReadTurnWaits DbUiReadTurnWaitsForTests();
class TDbUnboundedUiReadTurnsForTests {
 public:
  TDbUnboundedUiReadTurnsForTests();
  ~TDbUnboundedUiReadTurnsForTests();
  TDbUnboundedUiReadTurnsForTests(const TDbUnboundedUiReadTurnsForTests&) = delete;
  TDbUnboundedUiReadTurnsForTests& operator=(const TDbUnboundedUiReadTurnsForTests&) = delete;
};

// How often the UI thread's write has waited for a worker's to end (tests
// watch for the wait).
int DbWriteTurnWaitsForTests();
// How often a worker's write has waited for its turn.
int DbWorkerWriteTurnWaitsForTests();

// One worker run's reading connection, shared with the run's owner so that
// the owner can stop the run from its own thread: Cancel interrupts the
// statement running now and refuses every later one.
class TDbReadSession {
 public:
  explicit TDbReadSession(TDbReadSource source) : source_(std::move(source)) {}
  // The worker's connection, opened on first use; raises once cancelled.
  TDbReadConnection& Connection();
  // Ends the read and closes the connection (the worker, when done).
  void Close();
  void Cancel();
  bool Cancelled() const;

 private:
  TDbReadSource source_;
  mutable std::mutex lock_;
  std::shared_ptr<TDbReadConnection> connection_;
  bool cancelled_ = false;
};

// The process-wide instance (created by TdmDatabase::Initialize).
extern TdmDatabase* dmDatabase;

namespace Database {
void FinalizeInstance();
}

bool DbBeginWrite();
void DbCommitIfStarted(bool started);
void DbRollbackIfStarted(bool started);

// Told when a write ends: committed, or not (rolled back, also when SQLite
// ended it by itself). For a cache that holds values written inside a write
// it may have joined. One listener; UI thread only.
using TWriteEndListener = void (*)(bool committed);
void SetWriteEndListener(TWriteEndListener listener);

// The writer's pattern around a block of statements; true when this call
// started (and committed) the write, false when it joined a running one.
template <typename F>
bool DbWrite(F&& body) {
  bool started = DbBeginWrite();
  try {
    body();
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
  return started;
}

void AssignQueryConnection(TSqlQuery& query, TSqlConnection& connection);
void ExecSqlDirect(TSqlConnection& connection, const std::string& sql);
int64_t QueryConnectionScalarInt64(TSqlConnection& connection, const std::string& sql);
void CloseConnectionIfOpen(TSqlConnection& connection);
void SetParamDataType(TSqlParam& param, TFieldType type);
inline void PrepareQuery(TSqlQuery&) {}

// Sets the SQLite library up for the process (before its first connection)
// and checks it (3.8 or later is needed for partial indexes).
void InitSqliteLibrary();
// The check itself, on a version number such as 3040001 and its text.
void CheckSqliteLibraryVersion(int versionNumber, const std::string& versionText);

}  // namespace varnel
