#pragma once
// The program's database access layer over the SQLite C API: a connection, a
// transaction object that starts implicitly on first use and stays open until
// committed or rolled back, and query objects with typed ":name" parameters.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnel {

enum class TFieldType { ftUnknown, ftString, ftInteger, ftLargeint, ftFloat, ftBoolean, ftBlob };

// A failure reported by SQLite through the access layer. The message is
// SQLite's own text, for the log; ExtendedCode tells which rule refused a
// change (a foreign key, a trigger, a unique index...), 0 when not known.
class ESqlDatabaseError : public std::runtime_error {
 public:
  ESqlDatabaseError(const std::string& message, int code, int extendedCode = 0)
      : std::runtime_error(message), code_(code), extendedCode_(extendedCode) {}
  int ErrorCode() const { return code_; }
  int ExtendedCode() const { return extendedCode_; }

 private:
  int code_;
  int extendedCode_;
};

// A statement that writes, refused before it ran because its connection was
// outside a write. The text is the program's own; the statement's first
// words (never its values) go to the log and to StatementHead.
class ESqlWriteOutsideScope : public ESqlDatabaseError {
 public:
  explicit ESqlWriteOutsideScope(std::string statementHead);
  const std::string& StatementHead() const { return head_; }

 private:
  std::string head_;
};

// The first words of a statement, for a log line: at most six, none from the
// first character that is no letter, digit, "_", "." or blank on (no value).
std::string SqlStatementHead(std::string_view sql);

using TSqlValue = std::variant<std::monostate, int64_t, double, std::string>;

class TSqlTransaction;
class TSqlQuery;

class TSqlConnection {
 public:
  TSqlConnection();
  ~TSqlConnection();
  TSqlConnection(const TSqlConnection&) = delete;
  TSqlConnection& operator=(const TSqlConnection&) = delete;

  std::string DatabaseName;
  int OpenFlags = 0;  // SQLITE_OPEN_* flags; 0 means read-write and create
  // "name=value" connection parameters: foreign_keys, busy_timeout.
  std::vector<std::string> Params;
  TSqlTransaction* Transaction = nullptr;  // the default transaction
  // Whether a statement that writes may run now. The owner of a connection
  // that writes answers with its write (the UI thread's module, a worker's
  // writing connection); a statement that says it writes is refused and
  // logged while the answer is no. Without one, every statement runs.
  std::function<bool()> WriteScope;

  // The connection's own settings and checks (its journal mode when opened,
  // the checkpoint after a commit): inside this scope a PRAGMA may write
  // outside a write; any other statement still needs the write.
  class TSettingsScope {
   public:
    explicit TSettingsScope(TSqlConnection& connection) : connection_(connection) { ++connection_.settingsDepth_; }
    ~TSettingsScope() { --connection_.settingsDepth_; }
    TSettingsScope(const TSettingsScope&) = delete;
    TSettingsScope& operator=(const TSettingsScope&) = delete;

   private:
    TSqlConnection& connection_;
  };

  void Open();
  void Close();
  // How long a statement waits for a lock another connection holds. The
  // wait looks again every millisecond: another connection's commit holds
  // the file only while it writes, and SQLite's own wait sleeps in steps of
  // up to 100 ms, past the commit's end (a UI thread's read kept waiting).
  void SetBusyTimeout(int ms);
  // The sleep between two looks at a lock, of every connection's busy wait.
  static void BusySleep(int ms);
  // Tests: each such sleep goes to `sleep` instead (nullptr: SQLite's own).
  using TBusySleep = void (*)(int ms);
  static void SetBusySleepForTests(TBusySleep sleep);
  bool Connected() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }
  // A number of its own for every opening in the process; read from any
  // thread (a worker tells whether what the UI thread kept is of this opening).
  uint64_t OpenSerial() const { return openSerial_.load(std::memory_order_acquire); }
  // Runs the text in the default transaction (started when inactive).
  void ExecuteDirect(const std::string& sql);

  // Runs the statements of the text on the handle, outside the default
  // transaction's bookkeeping (the transaction object's own BEGIN/COMMIT,
  // savepoints, settings). Every statement passes the write check.
  void ExecControl(const std::string& sql);
  // One statement run so; the first row's columns (empty without a row).
  std::vector<TSqlValue> ControlRow(const std::string& sql);
  // Refuses (logged, ESqlWriteOutsideScope) a prepared statement of this
  // connection that writes while WriteScope says no.
  void CheckWriteAllowed(sqlite3_stmt* stmt, std::string_view sql) const;

  // Prepared statements kept for the next query with the same text, so a
  // statement run again and again is parsed once. Used by the query objects.
  sqlite3_stmt* TakeKeptStatement(const std::string& sql);
  void KeepStatement(std::string sql, sqlite3_stmt* stmt);
  size_t KeptStatementCount() const { return kept_.size(); }

 private:
  void FinalizeKeptStatements();
  // Each statement of the text: checked, then (inTransaction) the default
  // transaction started, then stepped to its end; the first row kept.
  void RunStatements(const std::string& sql, bool inTransaction, std::vector<TSqlValue>* firstRow);

  static int OnBusy(void* self, int count);

  sqlite3* db_ = nullptr;
  std::atomic<uint64_t> openSerial_{0};
  int busyTimeoutMs_ = 0;
  std::chrono::steady_clock::time_point busySince_;
  int settingsDepth_ = 0;
  // Most recently kept first; the index finds one by its text.
  struct TKept {
    std::string Sql;
    sqlite3_stmt* Stmt;
  };
  std::list<TKept> kept_;
  std::unordered_multimap<std::string_view, std::list<TKept>::iterator> keptBySql_;
};

class TSqlTransaction {
 public:
  explicit TSqlTransaction(TSqlConnection* connection);
  ~TSqlTransaction();
  TSqlTransaction(const TSqlTransaction&) = delete;
  TSqlTransaction& operator=(const TSqlTransaction&) = delete;

  TSqlConnection* Connection() const { return connection_; }
  bool Active() const { return active_; }
  // "BEGIN" ("BEGIN IMMEDIATE": the write lock at once, waited for through
  // the busy handler); an error leaves the object inactive.
  void StartTransaction(bool immediate = false);
  // "COMMIT"/"ROLLBACK"; open queries are closed first. When SQLite refuses,
  // the error is raised and the object stays active.
  void Commit();
  void Rollback();
  // Marks the object inactive without talking to SQLite (connection closed).
  void ForgetActive();
  // Closes every open query bound to this transaction.
  void CloseQueries();
  // Hands the statements its queries keep for their next run to the connection.
  void ReleaseQueryStatements();

 private:
  friend class TSqlQuery;
  void Attach(TSqlQuery* q) { queries_.insert(q); }
  void Detach(TSqlQuery* q) { queries_.erase(q); }

  TSqlConnection* connection_;
  bool active_ = false;
  std::set<TSqlQuery*> queries_;
};

class TSqlParam {
 public:
  explicit TSqlParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType t) { type_ = t; }
  void SetAsString(const std::string& v);
  void SetAsInteger(int32_t v);
  void SetAsLargeInt(int64_t v);
  void SetAsFloat(double v);
  void SetAsBoolean(bool v);
  void SetAsBlob(const std::string& bytes);
  // NULL, keeping the declared type.
  void Clear();
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const TSqlValue& Value() const { return value_; }
  bool IsBlob() const { return blob_; }

 private:
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  TSqlValue value_;
  bool blob_ = false;
};

// One column of the current row.
// A column value as text or as a whole number, as TSqlField reads it; the
// name is only for the error a value that is no number raises.
std::string SqlValueAsString(const TSqlValue& value);
int64_t SqlValueAsLargeInt(const TSqlValue& value, const std::string& fieldName);

class TSqlField {
 public:
  TSqlField(std::string name, TSqlValue value) : name_(std::move(name)), value_(std::move(value)) {}
  const std::string& FieldName() const { return name_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  std::string AsString() const&;
  // A field read once and dropped hands its text over instead of copying it.
  std::string AsString() &&;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  const TSqlValue& Value() const { return value_; }

 private:
  std::string name_;
  TSqlValue value_;
};

class TSqlQuery {
 public:
  TSqlQuery(TSqlConnection* connection, TSqlTransaction* transaction);
  ~TSqlQuery();
  TSqlQuery(const TSqlQuery&) = delete;
  TSqlQuery& operator=(const TSqlQuery&) = delete;

  void SetConnection(TSqlConnection* connection, TSqlTransaction* transaction);
  TSqlConnection* Connection() const { return connection_; }

  // Setting the text closes the query and rebuilds the parameter list.
  void SetSql(const std::string& sql);
  const std::string& Sql() const { return sql_; }
  TSqlParam& ParamByName(const std::string& name);
  bool HasParam(const std::string& name) const;
  std::vector<TSqlParam>& Params() { return params_; }

  // Reading: opens on the first row.
  void Open();
  bool Active() const { return stmt_ != nullptr || opened_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return opened_ && eof_ && rowIndex_ == 0; }
  void Next();
  void Close();
  int FieldCount() const { return static_cast<int>(names_.size()); }
  TSqlField FieldByName(const std::string& name) const;
  TSqlField Field(int index) const;
  bool HasField(const std::string& name) const;
  // The first column of that name (any case); -1 without one.
  int FieldIndex(std::string_view name) const;
  // A column of the current row and its name, read in place: valid until
  // the query moves to another row.
  const TSqlValue& FieldValue(int index) const;
  const std::string& FieldNameAt(int index) const;

  // Writing.
  void ExecSQL();
  int64_t RowsAffected() const { return rowsAffected_; }

 private:
  sqlite3_stmt* Prepare();
  void BindParams(sqlite3_stmt* stmt);
  void Step();
  // Keeps a statement for this query's next run, or hands it to the
  // connection for reuse (finalised when it belongs to no open connection).
  void Release(sqlite3_stmt* stmt);
  void ReleaseIdle();
  friend class TSqlTransaction;
  // The current row's column, read from the statement on first use.
  const TSqlValue& Column(size_t index) const;
  [[noreturn]] void RaiseError(int rc);

  TSqlConnection* connection_;
  TSqlTransaction* transaction_;
  std::string sql_;
  std::vector<TSqlParam> params_;
  size_t nextParam_ = 0;
  sqlite3_stmt* stmt_ = nullptr;
  // This query's own statement between two runs of the same text (reset).
  sqlite3_stmt* idle_ = nullptr;
  bool reusedOwn_ = false;
  bool opened_ = false;
  bool eof_ = true;
  int64_t rowIndex_ = 0;
  std::vector<std::string> names_;
  mutable std::vector<TSqlValue> row_;
  mutable std::vector<bool> loaded_;
  // The columns found for the names asked, in the order asked: a reader
  // asks the same names of every row, so each is checked there first.
  mutable std::vector<int> trail_;
  mutable size_t trailPos_ = 0;
  int64_t rowsAffected_ = 0;
};

// Names of the ":name" parameters in an SQL text, in order, without repeats;
// string literals, quoted names and comments are skipped.
std::vector<std::string> ParseSqlParamNames(const std::string& sql);

}  // namespace varnel
