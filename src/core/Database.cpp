#include "core/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <vector>

#include "core/AppLog.h"
#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

TdmDatabase* dmDatabase = nullptr;

namespace {
TWriteEndListener gWriteEndListener = nullptr;
void NotifyWriteEnd(bool committed) {
  if (gWriteEndListener) gWriteEndListener(committed);
}

// Whose turn it is to write: the UI thread's connection or a worker's own.
// Two writers at once would have the second refused by SQLite at once
// instead of waiting, so they take turns. The UI thread's write waits for
// the worker's write under way only: the workers waiting for a turn
// meanwhile take theirs after it, however many.
struct TWriteTurns {
  std::mutex Lock;
  std::condition_variable Changed;
  bool UiWriting = false;
  bool WorkerWriting = false;
  bool UiWaiting = false;
  // The next turn kept for the UI thread (DbWriteTurnFreeOrKeep), and what
  // is posted to it once the worker's write under way has ended.
  bool UiKept = false;
  std::vector<std::function<void()>> WhenFree;
  // The workers waiting for a turn, in the order they came.
  std::deque<const TDbWriteConnection*> WorkersWaiting;
  std::atomic<int> UiWaits{0};
  std::atomic<int> WorkerWaits{0};
  // A worker's commit, waiting or under way, and the turns running on the
  // UI thread that read (DbBeginUiReadTurn): the two are kept apart.
  bool CommitWaiting = false;
  bool Committing = false;
  int UiReadTurns = 0;
  int CommitsThatWaited = 0;
  int CommitsToTheBound = 0;
  int ReadTurnsHandedBack = 0;
  int CommitsEnded = 0;
};

TWriteTurns& Turns() {
  static TWriteTurns turns;
  return turns;
}

// The longest a commit waits for the UI thread's read turns to end, and a
// read turn for a commit: past it each goes on as it would without the other.
constexpr int kCommitWaitsForUiReadMs = 200;
constexpr int kUiReadWaitsForCommitMs = 2000;
constexpr int kNoBoundMs = 600000;
std::atomic<int> g_commitWaitsForUiReadMs{kCommitWaitsForUiReadMs};
std::atomic<int> g_uiReadWaitsForCommitMs{kUiReadWaitsForCommitMs};

// A worker's write outlasting this is stuck; the UI thread's write goes on
// and meets SQLite's own refusal rather than hanging the screen.
constexpr int kUiTurnWaitMs = 15000;
// How often a waiting commit asks the UI thread again to end its idle read.
constexpr int kIdleReadAskEveryMs = 100;

// The worker's write whose body runs on this thread, if any.
thread_local TDbWriteConnection* tThreadWrite = nullptr;

void RefuseInsideThreadWrite(const char* what) {
  if (tThreadWrite) throw std::logic_error(std::string("A worker's write cannot ") + what + " the UI thread's write");
}

// The calls that waited for the turn kept for the UI thread, run there; the
// workers' writes go on after them.
void PostKeptTurn(std::vector<std::function<void()>> calls) {
  UiDispatcher().Post([calls = std::move(calls)] {
    struct TGiveBack {
      ~TGiveBack() {
        {
          std::lock_guard<std::mutex> g(Turns().Lock);
          Turns().UiKept = false;
        }
        Turns().Changed.notify_all();
      }
    } giveBack;
    for (const std::function<void()>& call : calls) {
      try {
        call();
      } catch (const std::exception& e) {
        LogLine(std::string("[DB] a call kept for the write turn raised: ") + e.what());
      }
    }
  });
}

void AskUiToEndIdleRead() {
  if (!UiDispatcherInstalled()) return;
  UiDispatcher().Post([] {
    if (dmDatabase && !dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
  });
}
}  // namespace

void SetWriteEndListener(TWriteEndListener listener) { gWriteEndListener = listener; }

void TdmDatabase::Initialize() {
  if (dmDatabase) return;
  dmDatabase = new TdmDatabase();
  dmDatabase->CreateComponents();
  TLocalSchemaManager::InitializeConnection();
}

TdmDatabase::TdmDatabase() = default;

void TdmDatabase::CreateComponents() {
  connection_ = std::make_unique<TSqlConnection>();
  connection_->OpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE;
  transaction_ = std::make_unique<TSqlTransaction>(connection_.get());
  connection_->Transaction = transaction_.get();
  // A statement that writes runs inside a write only: outside one it would
  // turn the idle read into a write transaction that holds the file's
  // write lock until the read ends, and its change would be rolled back then.
  connection_->WriteScope = [this] { return writeActive_; };
}

TdmDatabase::~TdmDatabase() {
  if (connection_ && connection_->Connected()) {
    try {
      ResetToIdle();
      TLocalSchemaManager::VerifyAfterCommit(*connection_);
    } catch (...) {
    }
  }
  if (connection_ && connection_->Connected()) {
    try {
      connection_->Close();
    } catch (...) {
    }
  }
  transaction_.reset();
  if (connection_) connection_->Transaction = nullptr;
  connection_.reset();
}

TSqlConnection& TdmDatabase::Connection() { return tThreadWrite ? *tThreadWrite->connection_ : *connection_; }

TSqlTransaction& TdmDatabase::Transaction() { return tThreadWrite ? *tThreadWrite->transaction_ : *transaction_; }

bool TdmDatabase::IsWriteActive() const { return tThreadWrite ? true : writeActive_; }

std::unique_ptr<TSqlQuery> TdmDatabase::NewQuery() {
  if (tThreadWrite) {
    if (tThreadWrite->interrupted_) throw ESqlDatabaseError("interrupted", SQLITE_INTERRUPT);
    return std::make_unique<TSqlQuery>(tThreadWrite->connection_.get(), tThreadWrite->transaction_.get());
  }
  return std::make_unique<TSqlQuery>(connection_.get(), transaction_.get());
}

std::unique_ptr<TSqlQuery> TdmDatabase::NewQuery(const std::string& sql) {
  auto q = NewQuery();
  q->SetSql(sql);
  return q;
}

int64_t TdmDatabase::QueryScalarInt64(const std::string& sql) {
  int64_t result = 0;
  try {
    auto q = CreateQuery();
    q->SetSql(sql);
    q->Open();
    if (!q->Eof()) result = q->Field(0).AsLargeInt();
    q->Close();
  } catch (...) {
    ResetToIdle();
    throw;
  }
  ResetToIdle();
  return result;
}

sqlite3* TdmDatabase::RawHandle() const {
  if (tThreadWrite) return tThreadWrite->connection_->Handle();
  return connection_ && connection_->Connected() ? connection_->Handle() : nullptr;
}

bool TdmDatabase::SqliteInTransaction() const {
  sqlite3* h = RawHandle();
  return h && sqlite3_get_autocommit(h) == 0;
}

TDbReadStamp TdmDatabase::ReadStamp() const {
  TDbReadStamp stamp;
  // A worker's write tells no stamp: nothing read there is kept past it.
  if (tThreadWrite) return stamp;
#if SQLITE_VERSION_NUMBER >= 3034000
  sqlite3* h = RawHandle();
  if (!h || sqlite3_libversion_number() < 3034000 || sqlite3_txn_state(h, "main") == SQLITE_TXN_NONE) return stamp;
  unsigned int version = 0;
  if (sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return stamp;
  stamp.Connection = connection_->OpenSerial();
  stamp.OwnChanges = sqlite3_total_changes64(h);
  stamp.DataVersion = version;
  stamp.Valid = true;
#endif
  return stamp;
}

void TdmDatabase::ExecRawQuiet(const std::string& sql) {
  if (!RawHandle()) return;
  try {
    Connection().ExecControl(sql);
  } catch (...) {
  }
}

void TdmDatabase::ResyncTransaction(const std::string& reason) {
  if (!transaction_->Active()) return;
  LogLine("[DB] SQLdb transaction open but SQLite is not; resync (" + reason + ")");
  try {
    if (!SqliteInTransaction()) ExecRawQuiet("BEGIN");
    transaction_->Rollback();
  } catch (const std::exception& e) {
    LogLine(std::string("[DB] resync rollback failed: ") + e.what());
    if (SqliteInTransaction()) ExecRawQuiet("ROLLBACK");
    try {
      if (transaction_->Active()) {
        if (!SqliteInTransaction()) ExecRawQuiet("BEGIN");
        transaction_->Rollback();
      }
    } catch (const std::exception& e2) {
      LogLine(std::string("[DB] resync second attempt failed: ") + e2.what());
    }
  }
}

bool TdmDatabase::BeginWriteIfNone() {
  if (tThreadWrite || writeActive_) return false;
  StartWrite();
  return true;
}

void TdmDatabase::CommitIfStarted(bool started) {
  if (started) CommitWrite();
}

void TdmDatabase::RollbackIfStarted(bool started) {
  if (started && writeActive_) RollbackWrite();
}

void TdmDatabase::TakeWriteTurn() {
  TWriteTurns& turns = Turns();
  std::unique_lock<std::mutex> g(turns.Lock);
  if (turns.WorkerWriting && !writeActive_) {
    // Our idle read would keep the worker's commit from the file.
    g.unlock();
    ResetToIdle();
    g.lock();
    ++turns.UiWaits;
    // A commit of that worker's waits no longer for a read turn of ours:
    // this thread reads nothing until the write ends.
    turns.UiWaiting = true;
    turns.Changed.notify_all();
    if (!turns.Changed.wait_for(g, std::chrono::milliseconds(kUiTurnWaitMs), [&] { return !turns.WorkerWriting; }))
      LogLine("[DB] a worker's write did not end in time; this write goes on");
    turns.UiWaiting = false;
  }
  turns.UiWriting = true;
}

void TdmDatabase::EndWrite() {
  writeActive_ = false;
  TWriteTurns& turns = Turns();
  {
    std::lock_guard<std::mutex> g(turns.Lock);
    turns.UiWriting = false;
  }
  turns.Changed.notify_all();
}

void TdmDatabase::StartWrite() {
  RefuseInsideThreadWrite("start");
  TakeWriteTurn();
  try {
    if (transaction_->Active() && !SqliteInTransaction()) {
      ResyncTransaction("start");
      if (transaction_->Active() && !SqliteInTransaction())
        throw std::runtime_error("Database transaction state could not be restored; write not started");
    }
    if (!transaction_->Active()) transaction_->StartTransaction();
  } catch (...) {
    if (!writeActive_) EndWrite();
    throw;
  }
  writeActive_ = true;
}

void TdmDatabase::CommitWrite() {
  RefuseInsideThreadWrite("commit");
  if (transaction_->Active()) {
    try {
      transaction_->Commit();
    } catch (...) {
      if (!SqliteInTransaction()) {
        ResyncTransaction("commit");
        EndWrite();
        NotifyWriteEnd(false);
      }
      throw;
    }
    ++committedWrites_;
  }
  if (transaction_->Active())
    throw std::runtime_error("Database commit did not close the active SQLdb transaction");
  EndWrite();
  NotifyWriteEnd(true);
  TLocalSchemaManager::EnsureConnected();
  TLocalSchemaManager::VerifyAfterCommit(*connection_);
}

void TdmDatabase::RollbackWrite() {
  RefuseInsideThreadWrite("roll back");
  writeActive_ = false;
  // Whatever the write stored is gone (or, when the rollback fails, not to
  // be trusted); then it is a worker's turn again.
  struct TNotify {
    TdmDatabase* Db;
    ~TNotify() {
      Db->EndWrite();
      NotifyWriteEnd(false);
    }
  } notify{this};
  if (!transaction_->Active()) return;
  try {
    transaction_->Rollback();
  } catch (...) {
    if (SqliteInTransaction()) throw;
    ResyncTransaction("rollback");
  }
}

void TdmDatabase::ResetToIdle() {
  // Inside a worker's write there is no idle read to end.
  if (tThreadWrite || !transaction_->Active()) return;
  try {
    transaction_->Rollback();
  } catch (...) {
    if (!SqliteInTransaction()) ResyncTransaction("idle");
    EndWrite();
  }
}

TDbReadSource TDbReadConnection::Source() {
  TDbReadSource source;
  if (!dmDatabase || !dmDatabase->Connection().Connected()) return source;
  const TSqlConnection& c = dmDatabase->Connection();
  source.Path = c.DatabaseName;
  source.Opening = c.OpenSerial();
  for (const auto& p : c.Params) {
    const auto eq = p.find('=');
    if (eq == std::string::npos || !SameTextAscii(TrimText(p.substr(0, eq)), "busy_timeout")) continue;
    if (auto ms = TryStrToInt(TrimText(p.substr(eq + 1)))) source.BusyTimeoutMs = *ms;
  }
  return source;
}

TDbReadConnection::TDbReadConnection(const TDbReadSource& source) {
  if (TrimText(source.Path).empty()) throw std::runtime_error("The local database is not open");
  connection_ = std::make_unique<TSqlConnection>();
  connection_->DatabaseName = source.Path;
  connection_->OpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE;
  connection_->Params.push_back("busy_timeout=" + std::to_string(source.BusyTimeoutMs));
  transaction_ = std::make_unique<TSqlTransaction>(connection_.get());
  connection_->Transaction = transaction_.get();
  // Opened read-only; the check names a writing statement as the program's fault.
  connection_->WriteScope = [] { return false; };
  connection_->Open();
  // Grouping and sorting stay in memory, as on the write connection.
  connection_->ExecControl("PRAGMA temp_store = MEMORY");
}

TDbReadConnection::~TDbReadConnection() {
  try {
    EndRead();
  } catch (...) {
  }
  std::lock_guard<std::mutex> g(handleLock_);
  transaction_.reset();
  connection_->Transaction = nullptr;
  connection_->Close();
}

std::unique_ptr<TSqlQuery> TDbReadConnection::NewQuery(const std::string& sql) {
  {
    std::lock_guard<std::mutex> g(handleLock_);
    if (interrupted_) throw ESqlDatabaseError("interrupted", SQLITE_INTERRUPT);
  }
  auto q = std::make_unique<TSqlQuery>(connection_.get(), transaction_.get());
  q->SetSql(sql);
  return q;
}

void TDbReadConnection::EndRead() {
  if (!transaction_ || !transaction_->Active()) return;
  try {
    transaction_->Rollback();
  } catch (...) {
    // An interrupted read may have ended the transaction already.
    if (sqlite3_get_autocommit(connection_->Handle()) == 0) throw;
    transaction_->ForgetActive();
  }
}

void TDbReadConnection::Interrupt() {
  std::lock_guard<std::mutex> g(handleLock_);
  interrupted_ = true;
  if (connection_ && connection_->Connected()) sqlite3_interrupt(connection_->Handle());
}

TDbWriteConnection::TDbWriteConnection(const TDbReadSource& source) : busyTimeoutMs_(source.BusyTimeoutMs) {
  if (TrimText(source.Path).empty()) throw std::runtime_error("The local database is not open");
  connection_ = std::make_unique<TSqlConnection>();
  connection_->DatabaseName = source.Path;
  connection_->OpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE;
  transaction_ = std::make_unique<TSqlTransaction>(connection_.get());
  connection_->Transaction = transaction_.get();
  // Writes run inside Write only.
  connection_->WriteScope = [this] { return writing_; };
  connection_->Open();
  // Its own busy wait, which asks the UI thread to end its idle read; the
  // same time limit as the write connection's. Set before the settings too:
  // the journal mode reads the file, which another writer's commit may hold
  // just then, and the settings' busy timeout replaces it, so it is set again.
  sqlite3_busy_handler(connection_->Handle(), &TDbWriteConnection::OnBusy, this);
  // Foreign keys, journal, durability: as on the UI thread's connection.
  TLocalSchemaManager::ApplyConnectionPragmas(*connection_);
  sqlite3_busy_handler(connection_->Handle(), &TDbWriteConnection::OnBusy, this);
  // A long write keeps its changes in memory until its commit instead of
  // spilling them to the file halfway, which would lock the UI thread's reads
  // out for the rest of the write.
  connection_->ExecControl("PRAGMA cache_spill = OFF");
}

void TDbWriteConnection::EndTransaction() {
  if (!transaction_->Active()) return;
  // SQLite may have ended it by itself (a failed statement).
  if (sqlite3_get_autocommit(connection_->Handle()) == 0)
    transaction_->Rollback();
  else
    transaction_->ForgetActive();
}

TDbWriteConnection::~TDbWriteConnection() {
  std::lock_guard<std::mutex> g(handleLock_);
  try {
    EndTransaction();
  } catch (...) {
    transaction_->ForgetActive();
  }
  transaction_.reset();
  connection_->Transaction = nullptr;
  connection_->Close();
}

std::unique_ptr<TSqlQuery> TDbWriteConnection::NewQuery(const std::string& sql) {
  if (interrupted_) throw ESqlDatabaseError("interrupted", SQLITE_INTERRUPT);
  auto q = std::make_unique<TSqlQuery>(connection_.get(), transaction_.get());
  q->SetSql(sql);
  return q;
}

int TDbWriteConnection::OnBusy(void* self, int count) {
  auto* c = static_cast<TDbWriteConnection*>(self);
  if (count == 0) c->busyWaitedMs_ = 0;
  if (c->interrupted_ || c->busyWaitedMs_ >= c->busyTimeoutMs_) return 0;
  if (c->busyWaitedMs_ % kIdleReadAskEveryMs == 0) AskUiToEndIdleRead();
  // Looked at again every millisecond, as every connection's lock is.
  TSqlConnection::BusySleep(1);
  c->busyWaitedMs_ += 1;
  return 1;
}

void TDbWriteConnection::Write(const std::function<void()>& body) {
  TWriteTurns& turns = Turns();
  {
    std::unique_lock<std::mutex> g(turns.Lock);
    const auto free = [&] { return !turns.UiWriting && !turns.WorkerWriting && !turns.UiWaiting && !turns.UiKept; };
    // The workers waiting take their turns in the order they came: however
    // many wait, none waits behind all the others for long.
    if (!turns.WorkersWaiting.empty() || !free()) {
      ++turns.WorkerWaits;
      turns.WorkersWaiting.push_back(this);
      const auto mine = [&] { return interrupted_ || (free() && turns.WorkersWaiting.front() == this); };
      while (!turns.Changed.wait_for(g, std::chrono::milliseconds(kUiTurnWaitMs), mine)) {
        // A UI thread that no longer serves its calls keeps no turn from the workers.
        if (turns.UiKept && !turns.UiWriting && !turns.WorkerWriting && !turns.UiWaiting) {
          LogLine("[DB] the turn kept for the UI thread was not taken in time; a worker's write goes on");
          turns.UiKept = false;
        }
      }
      turns.WorkersWaiting.erase(std::find(turns.WorkersWaiting.begin(), turns.WorkersWaiting.end(), this));
      // An interrupted wait may have left the front: the next one looks again.
      if (interrupted_) turns.Changed.notify_all();
    }
    if (interrupted_) throw ESqlDatabaseError("interrupted", SQLITE_INTERRUPT);
    turns.WorkerWriting = true;
  }
  struct TEndTurn {
    TWriteTurns& Turns;
    bool& Writing;
    TDbWriteConnection* Outer;
    ~TEndTurn() {
      tThreadWrite = Outer;
      Writing = false;
      std::vector<std::function<void()>> whenFree;
      {
        std::lock_guard<std::mutex> g(Turns.Lock);
        Turns.WorkerWriting = false;
        whenFree.swap(Turns.WhenFree);
      }
      Turns.Changed.notify_all();
      if (!whenFree.empty()) PostKeptTurn(std::move(whenFree));
    }
  } endTurn{turns, writing_, tThreadWrite};
  try {
    // A read made before the write ends first: the write takes its lock at once.
    EndTransaction();
    writing_ = true;
    transaction_->StartTransaction(true);
    tThreadWrite = this;
    body();
    tThreadWrite = endTurn.Outer;
    {
      // The commit locks the UI thread's reads out of the file while it
      // writes it: it waits for a read turn running there to end first,
      // unless the UI thread waits for this very write (its read ended).
      std::unique_lock<std::mutex> g(turns.Lock);
      turns.CommitWaiting = true;
      const auto clear = [&] { return interrupted_ || turns.UiReadTurns == 0 || turns.UiWaiting; };
      if (!clear()) {
        ++turns.CommitsThatWaited;
        if (!turns.Changed.wait_for(g, std::chrono::milliseconds(g_commitWaitsForUiReadMs.load()), clear))
          ++turns.CommitsToTheBound;
      }
      turns.CommitWaiting = false;
      turns.Committing = true;
    }
    struct TEndCommit {
      TWriteTurns& Turns;
      ~TEndCommit() {
        {
          std::lock_guard<std::mutex> g(Turns.Lock);
          Turns.Committing = false;
          ++Turns.CommitsEnded;
        }
        Turns.Changed.notify_all();
      }
    } endCommit{turns};
    transaction_->Commit();
    writing_ = false;
  } catch (...) {
    tThreadWrite = endTurn.Outer;
    writing_ = false;
    try {
      EndTransaction();
    } catch (...) {
      transaction_->ForgetActive();
    }
    throw;
  }
  TLocalSchemaManager::VerifyAfterCommit(*connection_);
}

bool TDbWriteConnection::Reusable() const {
  return !interrupted_ && !writing_ && !transaction_->Active() && connection_->Connected() &&
         sqlite3_get_autocommit(connection_->Handle()) != 0;
}

namespace {
struct TKeptWriteConnections {
  std::mutex Lock;
  std::vector<std::pair<TDbReadSource, std::unique_ptr<TDbWriteConnection>>> Idle;
};

TKeptWriteConnections& KeptWrites() {
  static auto* kept = new TKeptWriteConnections;
  return *kept;
}

// Closes every kept connection (outside the lock: a close may wait).
void CloseKeptWriteConnections() {
  std::vector<std::pair<TDbReadSource, std::unique_ptr<TDbWriteConnection>>> closing;
  {
    std::lock_guard<std::mutex> g(KeptWrites().Lock);
    closing.swap(KeptWrites().Idle);
  }
}
}  // namespace

TDbKeptWriteConnection::TDbKeptWriteConnection(const TDbReadSource& source) : source_(source) {
  std::vector<std::unique_ptr<TDbWriteConnection>> stale;
  {
    std::lock_guard<std::mutex> g(KeptWrites().Lock);
    auto& idle = KeptWrites().Idle;
    for (auto it = idle.begin(); it != idle.end();) {
      const bool same = it->first == source;
      if (same && connection_) {
        ++it;
        continue;
      }
      // Another file, or another opening of it, is never written again.
      (same ? connection_ : stale.emplace_back()) = std::move(it->second);
      it = idle.erase(it);
    }
  }
  stale.clear();
  if (!connection_) connection_ = std::make_unique<TDbWriteConnection>(source);
}

TDbKeptWriteConnection::~TDbKeptWriteConnection() {
  if (!connection_ || !connection_->Reusable()) return;
  std::lock_guard<std::mutex> g(KeptWrites().Lock);
  auto& idle = KeptWrites().Idle;
  if (idle.size() < kKept) idle.emplace_back(source_, std::move(connection_));
}

size_t TDbKeptWriteConnection::KeptForTests() {
  std::lock_guard<std::mutex> g(KeptWrites().Lock);
  return KeptWrites().Idle.size();
}

void TDbWriteConnection::Interrupt() {
  interrupted_ = true;
  {
    std::lock_guard<std::mutex> g(handleLock_);
    if (connection_ && connection_->Connected()) sqlite3_interrupt(connection_->Handle());
  }
  // A wait for the turn ends too.
  { std::lock_guard<std::mutex> g(Turns().Lock); }
  Turns().Changed.notify_all();
}

bool DbBeginUiReadTurn(bool anyway) {
  TWriteTurns& turns = Turns();
  std::lock_guard<std::mutex> g(turns.Lock);
  if (!anyway && (turns.CommitWaiting || turns.Committing)) {
    ++turns.ReadTurnsHandedBack;
    return false;
  }
  ++turns.UiReadTurns;
  return true;
}

void DbEndUiReadTurn() {
  // The turn's reads are done: its idle read would keep the next commit
  // waiting until the UI thread came back to end it.
  if (dmDatabase && !dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
  TWriteTurns& turns = Turns();
  {
    std::lock_guard<std::mutex> g(turns.Lock);
    if (turns.UiReadTurns > 0) --turns.UiReadTurns;
  }
  turns.Changed.notify_all();
}

bool DbWaitForWorkerCommit() {
  TWriteTurns& turns = Turns();
  std::unique_lock<std::mutex> g(turns.Lock);
  return turns.Changed.wait_for(g, std::chrono::milliseconds(g_uiReadWaitsForCommitMs.load()),
                                [&] { return !turns.CommitWaiting && !turns.Committing; });
}

bool DbUiWaitsForWrite() {
  TWriteTurns& turns = Turns();
  std::lock_guard<std::mutex> g(turns.Lock);
  return turns.UiWaiting;
}

bool DbWriteTurnFreeOrKeep(std::function<void()> then) {
  // Without a UI thread's loop nothing could run `then`: the write waits as any other.
  if (!UiDispatcherInstalled()) return true;
  TWriteTurns& turns = Turns();
  std::lock_guard<std::mutex> g(turns.Lock);
  if (!turns.WorkerWriting) return true;
  turns.UiKept = true;
  turns.WhenFree.push_back(std::move(then));
  return false;
}

int DbWriteTurnWaitsForTests() { return Turns().UiWaits.load(); }

TDbUiReadTurnWaits DbUiReadTurnWaitsForTests() {
  TWriteTurns& turns = Turns();
  std::lock_guard<std::mutex> g(turns.Lock);
  return {turns.CommitsThatWaited, turns.CommitsToTheBound, turns.ReadTurnsHandedBack, turns.CommitsEnded,
          turns.Committing};
}

TDbUnboundedUiReadTurnsForTests::TDbUnboundedUiReadTurnsForTests() {
  g_commitWaitsForUiReadMs = kNoBoundMs;
  g_uiReadWaitsForCommitMs = kNoBoundMs;
}

TDbUnboundedUiReadTurnsForTests::~TDbUnboundedUiReadTurnsForTests() {
  g_commitWaitsForUiReadMs = kCommitWaitsForUiReadMs;
  g_uiReadWaitsForCommitMs = kUiReadWaitsForCommitMs;
}

int DbWorkerWriteTurnWaitsForTests() { return Turns().WorkerWaits.load(); }

TDbReadConnection& TDbReadSession::Connection() {
  std::lock_guard<std::mutex> g(lock_);
  if (cancelled_) throw ESqlDatabaseError("interrupted", SQLITE_INTERRUPT);
  if (!connection_) connection_ = std::make_shared<TDbReadConnection>(source_);
  return *connection_;
}

void TDbReadSession::Close() {
  std::shared_ptr<TDbReadConnection> c;
  {
    std::lock_guard<std::mutex> g(lock_);
    c = std::move(connection_);
  }
}

void TDbReadSession::Cancel() {
  std::shared_ptr<TDbReadConnection> c;
  {
    std::lock_guard<std::mutex> g(lock_);
    cancelled_ = true;
    c = connection_;
  }
  if (c) c->Interrupt();
}

bool TDbReadSession::Cancelled() const {
  std::lock_guard<std::mutex> g(lock_);
  return cancelled_;
}

namespace Database {
void FinalizeInstance() {
  CloseKeptWriteConnections();
  TdmDatabase* db = dmDatabase;
  dmDatabase = nullptr;
  delete db;
}
}  // namespace Database

bool DbBeginWrite() { return dmDatabase->BeginWriteIfNone(); }
void DbCommitIfStarted(bool started) { dmDatabase->CommitIfStarted(started); }
void DbRollbackIfStarted(bool started) { dmDatabase->RollbackIfStarted(started); }

void AssignQueryConnection(TSqlQuery& query, TSqlConnection& connection) {
  query.SetConnection(&connection, connection.Transaction);
}

void ExecSqlDirect(TSqlConnection& connection, const std::string& sql) {
  if (TrimText(sql).empty()) return;
  connection.ExecuteDirect(sql);
}

int64_t QueryConnectionScalarInt64(TSqlConnection& connection, const std::string& sql) {
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql(sql);
  q.Open();
  int64_t v = q.Eof() ? 0 : q.Field(0).AsLargeInt();
  q.Close();
  return v;
}

void CloseConnectionIfOpen(TSqlConnection& connection) {
  if (connection.Connected()) connection.Close();
}

void SetParamDataType(TSqlParam& param, TFieldType type) { param.SetDataType(type); }

void CheckSqliteLibraryVersion(int versionNumber, const std::string& versionText) {
  if (versionNumber < 3008000)
    throw std::runtime_error("The SQLite library loaded by the application is too old.\r\nFound: " + versionText +
                             "\r\nVersion 3.8 or later is required; install the system's libsqlite3.");
}

void InitSqliteLibrary() {
  // Once, before the library starts (with the first connection): it keeps no
  // count of its memory, which the program never reads and which takes a
  // lock and a tally on every allocation, a tenth of a sale's work. Once
  // started the library refuses it, harmlessly.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  CheckSqliteLibraryVersion(sqlite3_libversion_number(), sqlite3_libversion());
}

}  // namespace varnel
