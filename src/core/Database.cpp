#include "core/Database.h"

#include <sqlite3.h>

#include "core/AppLog.h"
#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"

namespace varnel {

TdmDatabase* dmDatabase = nullptr;

namespace {
TWriteEndListener gWriteEndListener = nullptr;
void NotifyWriteEnd(bool committed) {
  if (gWriteEndListener) gWriteEndListener(committed);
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
}

TdmDatabase::~TdmDatabase() {
  if (connection_ && connection_->Connected()) {
    try {
      ResetToIdle();
      TLocalSchemaManager::VerifyAfterCommit(connection_->Handle());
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

std::unique_ptr<TSqlQuery> TdmDatabase::NewQuery() {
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
  return connection_ && connection_->Connected() ? connection_->Handle() : nullptr;
}

bool TdmDatabase::SqliteInTransaction() const {
  sqlite3* h = RawHandle();
  return h && sqlite3_get_autocommit(h) == 0;
}

TDbReadStamp TdmDatabase::ReadStamp() const {
  TDbReadStamp stamp;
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
  sqlite3* h = RawHandle();
  if (!h) return;
  char* err = nullptr;
  sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
  if (err) sqlite3_free(err);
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
  if (writeActive_) return false;
  StartWrite();
  return true;
}

void TdmDatabase::CommitIfStarted(bool started) {
  if (started) CommitWrite();
}

void TdmDatabase::RollbackIfStarted(bool started) {
  if (started && writeActive_) RollbackWrite();
}

void TdmDatabase::StartWrite() {
  if (transaction_->Active() && !SqliteInTransaction()) {
    ResyncTransaction("start");
    if (transaction_->Active() && !SqliteInTransaction())
      throw std::runtime_error("Database transaction state could not be restored; write not started");
  }
  if (!transaction_->Active()) transaction_->StartTransaction();
  writeActive_ = true;
}

void TdmDatabase::CommitWrite() {
  if (transaction_->Active()) {
    try {
      transaction_->Commit();
    } catch (...) {
      if (!SqliteInTransaction()) {
        ResyncTransaction("commit");
        writeActive_ = false;
        NotifyWriteEnd(false);
      }
      throw;
    }
  }
  if (transaction_->Active())
    throw std::runtime_error("Database commit did not close the active SQLdb transaction");
  writeActive_ = false;
  NotifyWriteEnd(true);
  TLocalSchemaManager::EnsureConnected();
  TLocalSchemaManager::VerifyAfterCommit(RawHandle());
}

void TdmDatabase::RollbackWrite() {
  writeActive_ = false;
  // Whatever the write stored is gone (or, when the rollback fails, not to
  // be trusted).
  struct TNotify {
    ~TNotify() { NotifyWriteEnd(false); }
  } notify;
  if (!transaction_->Active()) return;
  try {
    transaction_->Rollback();
  } catch (...) {
    if (SqliteInTransaction()) throw;
    ResyncTransaction("rollback");
  }
}

void TdmDatabase::ResetToIdle() {
  if (!transaction_->Active()) return;
  try {
    transaction_->Rollback();
  } catch (...) {
    if (!SqliteInTransaction()) ResyncTransaction("idle");
    writeActive_ = false;
  }
}

TDbReadSource TDbReadConnection::Source() {
  TDbReadSource source;
  if (!dmDatabase || !dmDatabase->Connection().Connected()) return source;
  const TSqlConnection& c = dmDatabase->Connection();
  source.Path = c.DatabaseName;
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

void InitSqliteLibrary() { CheckSqliteLibraryVersion(sqlite3_libversion_number(), sqlite3_libversion()); }

}  // namespace varnel
