#include "core/SqlLayer.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/AppLog.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

std::string ErrorText(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? std::string(msg) : std::string(sqlite3_errstr(rc));
}

// The handle's error as raised, read before the failed statement is freed.
ESqlDatabaseError HandleError(sqlite3* db, int rc) {
  return ESqlDatabaseError(ErrorText(db, rc), rc, db ? sqlite3_extended_errcode(db) : rc);
}

// Enough for every statement of a sale, the catalog and the start-up checks
// that come back; the rarest go first.
constexpr size_t kKeptStatementLimit = 128;

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsWordChar(char c) { return IsIdentChar(c) || c == '.'; }

bool StartsWithPragma(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= 32) ++i;
  size_t start = i;
  while (i < sql.size() && IsIdentChar(sql[i])) ++i;
  return SameTextAscii(std::string(sql.substr(start, i - start)), "PRAGMA");
}

}  // namespace

ESqlWriteOutsideScope::ESqlWriteOutsideScope(std::string statementHead)
    : ESqlDatabaseError("A statement that writes ran outside a write and was refused", SQLITE_MISUSE),
      head_(std::move(statementHead)) {}

std::string SqlStatementHead(std::string_view sql) {
  std::string head;
  int words = 0;
  size_t i = 0;
  while (i < sql.size() && words < 6) {
    const char c = sql[i];
    if (static_cast<unsigned char>(c) <= 32) {
      ++i;
      continue;
    }
    if (!IsWordChar(c)) break;
    size_t start = i;
    while (i < sql.size() && IsWordChar(sql[i]) && i - start < 64) ++i;
    if (!head.empty()) head += ' ';
    head.append(sql.substr(start, i - start));
    ++words;
    while (i < sql.size() && IsWordChar(sql[i])) ++i;
  }
  return head;
}

std::vector<std::string> ParseSqlParamNames(const std::string& sql) {
  std::vector<std::string> names;
  size_t i = 0, n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      ++i;
      while (i < n) {
        if (sql[i] == close) {
          if (close != ']' && i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == ':' && i + 1 < n && IsIdentChar(sql[i + 1])) {
      size_t start = ++i;
      while (i < n && IsIdentChar(sql[i])) ++i;
      std::string name = sql.substr(start, i - start);
      bool seen = false;
      for (auto& existing : names)
        if (SameTextAscii(existing, name)) seen = true;
      if (!seen) names.push_back(name);
    } else {
      ++i;
    }
  }
  return names;
}

// ---- connection ----

TSqlConnection::TSqlConnection() = default;

TSqlConnection::~TSqlConnection() {
  try {
    Close();
  } catch (...) {
  }
}

void TSqlConnection::Open() {
  if (db_) return;
  int flags = OpenFlags ? OpenFlags : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(DatabaseName.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = ErrorText(db, rc);
    sqlite3_close_v2(db);
    throw ESqlDatabaseError("Cannot open database \"" + DatabaseName + "\": " + msg, rc);
  }
  sqlite3_extended_result_codes(db, 0);
  db_ = db;
  static std::atomic<uint64_t> openings{0};
  openSerial_.store(++openings, std::memory_order_release);
  try {
    for (const auto& p : Params) {
      auto eq = p.find('=');
      std::string key = LowerAscii(TrimText(p.substr(0, eq)));
      std::string val = eq == std::string::npos ? std::string() : TrimText(p.substr(eq + 1));
      if (key == "busy_timeout") {
        SetBusyTimeout(TryStrToInt(val).value_or(0));
      } else if (key == "foreign_keys") {
        ExecControl("PRAGMA foreign_keys = " + std::string(val == "1" || SameTextAscii(val, "on") ? "ON" : "OFF"));
      }
    }
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void TSqlConnection::SetBusyTimeout(int ms) {
  busyTimeoutMs_ = ms;
  if (db_) sqlite3_busy_handler(db_, ms > 0 ? &TSqlConnection::OnBusy : nullptr, this);
}

int TSqlConnection::OnBusy(void* self, int count) {
  auto* c = static_cast<TSqlConnection*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) c->busySince_ = now;
  if (now - c->busySince_ >= std::chrono::milliseconds(c->busyTimeoutMs_)) return 0;
  BusySleep(1);
  return 1;
}

namespace {
std::atomic<TSqlConnection::TBusySleep> g_busySleep{nullptr};
}

void TSqlConnection::BusySleep(int ms) {
  if (const TBusySleep sleep = g_busySleep.load()) {
    sleep(ms);
    return;
  }
  sqlite3_sleep(ms);
}

void TSqlConnection::SetBusySleepForTests(TBusySleep sleep) { g_busySleep = sleep; }

void TSqlConnection::Close() {
  if (!db_) return;
  if (Transaction) {
    Transaction->CloseQueries();
    Transaction->ReleaseQueryStatements();
    Transaction->ForgetActive();
  }
  FinalizeKeptStatements();
  // Statements still prepared elsewhere keep the handle alive until finalised.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3_stmt* TSqlConnection::TakeKeptStatement(const std::string& sql) {
  auto it = keptBySql_.find(sql);
  if (it == keptBySql_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second->Stmt;
  kept_.erase(it->second);
  keptBySql_.erase(it);
  return stmt;
}

void TSqlConnection::KeepStatement(std::string sql, sqlite3_stmt* stmt) {
  if (!db_ || sqlite3_db_handle(stmt) != db_) {
    sqlite3_finalize(stmt);
    return;
  }
  // Bindings are left as they are: every run binds each parameter again.
  sqlite3_reset(stmt);
  kept_.push_front({std::move(sql), stmt});
  keptBySql_.emplace(std::string_view(kept_.front().Sql), kept_.begin());
  if (kept_.size() <= kKeptStatementLimit) return;
  auto last = std::prev(kept_.end());
  auto range = keptBySql_.equal_range(std::string_view(last->Sql));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == last) {
      keptBySql_.erase(it);
      break;
    }
  sqlite3_finalize(last->Stmt);
  kept_.erase(last);
}

void TSqlConnection::FinalizeKeptStatements() {
  for (auto& k : kept_) sqlite3_finalize(k.Stmt);
  kept_.clear();
  keptBySql_.clear();
}

void TSqlConnection::CheckWriteAllowed(sqlite3_stmt* stmt, std::string_view sql) const {
  if (!WriteScope || sqlite3_stmt_readonly(stmt)) return;
  if (settingsDepth_ > 0 && StartsWithPragma(sql)) return;
  if (WriteScope()) return;
  std::string head = SqlStatementHead(sql);
  LogLine("[DB] a statement that writes ran outside a write and was refused: " + head);
  throw ESqlWriteOutsideScope(std::move(head));
}

void TSqlConnection::RunStatements(const std::string& sql, bool inTransaction, std::vector<TSqlValue>* firstRow) {
  if (!db_) throw ESqlDatabaseError("Database connection is not open", SQLITE_MISUSE);
  const char* rest = sql.c_str();
  while (*rest) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, rest, -1, &stmt, &tail);
    if (rc != SQLITE_OK) {
      ESqlDatabaseError error = HandleError(db_, rc);
      sqlite3_finalize(stmt);
      throw error;
    }
    // Only blanks or comments were left.
    if (!stmt) break;
    rest = tail ? tail : "";
    struct TFinalize {
      sqlite3_stmt* Stmt;
      ~TFinalize() { sqlite3_finalize(Stmt); }
    } finalize{stmt};
    // Checked before the transaction starts: a refused statement leaves the
    // connection as it found it.
    CheckWriteAllowed(stmt, sqlite3_sql(stmt));
    if (inTransaction && Transaction && !Transaction->Active()) Transaction->StartTransaction();
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!firstRow || !firstRow->empty()) continue;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: firstRow->emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c))); break;
          case SQLITE_FLOAT: firstRow->emplace_back(sqlite3_column_double(stmt, c)); break;
          case SQLITE_NULL: firstRow->emplace_back(std::monostate{}); break;
          default: {
            const void* p = sqlite3_column_blob(stmt, c);
            firstRow->emplace_back(std::string(static_cast<const char*>(p ? p : ""),
                                               static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
          }
        }
      }
    }
    if (rc != SQLITE_DONE) throw HandleError(db_, rc);
  }
}

void TSqlConnection::ExecControl(const std::string& sql) { RunStatements(sql, false, nullptr); }

std::vector<TSqlValue> TSqlConnection::ControlRow(const std::string& sql) {
  std::vector<TSqlValue> row;
  RunStatements(sql, false, &row);
  return row;
}

void TSqlConnection::ExecuteDirect(const std::string& sql) { RunStatements(sql, true, nullptr); }

// ---- transaction ----

TSqlTransaction::TSqlTransaction(TSqlConnection* connection) : connection_(connection) {}

TSqlTransaction::~TSqlTransaction() {
  for (TSqlQuery* q : std::set<TSqlQuery*>(queries_)) q->SetConnection(nullptr, nullptr);
}

void TSqlTransaction::StartTransaction(bool immediate) {
  if (active_) throw ESqlDatabaseError("Transaction already active", SQLITE_MISUSE);
  connection_->ExecControl(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  active_ = true;
}

void TSqlTransaction::CloseQueries() {
  for (TSqlQuery* q : std::set<TSqlQuery*>(queries_)) q->Close();
}

void TSqlTransaction::ReleaseQueryStatements() {
  for (TSqlQuery* q : queries_) q->ReleaseIdle();
}

void TSqlTransaction::Commit() {
  if (!active_) return;
  CloseQueries();
  connection_->ExecControl("COMMIT");
  active_ = false;
}

void TSqlTransaction::Rollback() {
  if (!active_) return;
  CloseQueries();
  connection_->ExecControl("ROLLBACK");
  active_ = false;
}

void TSqlTransaction::ForgetActive() { active_ = false; }

// ---- parameters and fields ----

void TSqlParam::SetAsString(const std::string& v) {
  type_ = TFieldType::ftString;
  value_ = v;
  blob_ = false;
}
void TSqlParam::SetAsInteger(int32_t v) {
  type_ = TFieldType::ftInteger;
  value_ = static_cast<int64_t>(v);
  blob_ = false;
}
void TSqlParam::SetAsLargeInt(int64_t v) {
  type_ = TFieldType::ftLargeint;
  value_ = v;
  blob_ = false;
}
void TSqlParam::SetAsFloat(double v) {
  type_ = TFieldType::ftFloat;
  value_ = v;
  blob_ = false;
}
void TSqlParam::SetAsBoolean(bool v) {
  type_ = TFieldType::ftBoolean;
  value_ = static_cast<int64_t>(v ? 1 : 0);
  blob_ = false;
}
void TSqlParam::SetAsBlob(const std::string& bytes) {
  type_ = TFieldType::ftBlob;
  value_ = bytes;
  blob_ = true;
}
void TSqlParam::Clear() {
  value_ = std::monostate{};
  blob_ = false;
}

std::string SqlValueAsString(const TSqlValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return std::string();
}

int64_t SqlValueAsLargeInt(const TSqlValue& value, const std::string& fieldName) {
  if (auto* i = std::get_if<int64_t>(&value)) return *i;
  if (auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
  if (auto* s = std::get_if<std::string>(&value)) {
    std::string t = TrimText(*s);
    if (t.empty()) return 0;
    if (auto v = TryStrToInt64(t)) return *v;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0') return static_cast<int64_t>(d);
    throw std::runtime_error("\"" + *s + "\" is not a valid integer value for field \"" + fieldName + "\"");
  }
  return 0;
}

std::string TSqlField::AsString() const& { return SqlValueAsString(value_); }

std::string TSqlField::AsString() && {
  if (auto* s = std::get_if<std::string>(&value_)) return std::move(*s);
  return SqlValueAsString(value_);
}

int64_t TSqlField::AsLargeInt() const {
  return SqlValueAsLargeInt(value_, name_);
}

int32_t TSqlField::AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }

double TSqlField::AsFloat() const {
  if (auto* d = std::get_if<double>(&value_)) return *d;
  if (auto* i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&value_)) {
    std::string t = TrimText(*s);
    if (t.empty()) return 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0') return d;
    throw std::runtime_error("\"" + *s + "\" is not a valid float value for field \"" + name_ + "\"");
  }
  return 0;
}

bool TSqlField::AsBoolean() const {
  if (IsNull()) return false;
  if (auto* s = std::get_if<std::string>(&value_)) {
    std::string t = LowerAscii(TrimText(*s));
    if (t == "true") return true;
    if (t == "false" || t.empty()) return false;
  }
  return AsLargeInt() != 0;
}

// ---- query ----

TSqlQuery::TSqlQuery(TSqlConnection* connection, TSqlTransaction* transaction)
    : connection_(nullptr), transaction_(nullptr) {
  SetConnection(connection, transaction);
}

TSqlQuery::~TSqlQuery() {
  Close();
  if (idle_ && connection_ && connection_->Connected()) {
    connection_->KeepStatement(std::move(sql_), idle_);
    idle_ = nullptr;
  }
  ReleaseIdle();
  if (transaction_) transaction_->Detach(this);
}

void TSqlQuery::SetConnection(TSqlConnection* connection, TSqlTransaction* transaction) {
  Close();
  ReleaseIdle();
  if (transaction_) transaction_->Detach(this);
  connection_ = connection;
  transaction_ = transaction ? transaction : (connection ? connection->Transaction : nullptr);
  if (transaction_) transaction_->Attach(this);
}

namespace {

// The parameter names of the texts this thread ran lately: the same few
// statements come back all day.
const std::vector<std::string>& CachedParamNames(const std::string& sql) {
  thread_local std::unordered_map<std::string, std::vector<std::string>> cache;
  auto it = cache.find(sql);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 512) cache.clear();
  return cache.emplace(sql, ParseSqlParamNames(sql)).first->second;
}

}  // namespace

void TSqlQuery::SetSql(const std::string& sql) {
  Close();
  if (sql != sql_) ReleaseIdle();
  sql_ = sql;
  nextParam_ = 0;
  std::vector<TSqlParam> next;
  const std::vector<std::string>& names = CachedParamNames(sql);
  next.reserve(names.size());
  for (const auto& name : names) next.emplace_back(name);
  params_ = std::move(next);
}

bool TSqlQuery::HasParam(const std::string& name) const {
  for (const auto& p : params_)
    if (SameTextAscii(p.Name(), name)) return true;
  return false;
}

TSqlParam& TSqlQuery::ParamByName(const std::string& name) {
  // Names are unique; callers mostly set them in the order of the text, so
  // the search starts after the one found last.
  const size_t n = params_.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (nextParam_ + k) % n;
    if (SameTextAscii(params_[i].Name(), name)) {
      nextParam_ = i + 1;
      return params_[i];
    }
  }
  throw std::runtime_error("Parameter \"" + name + "\" not found");
}

sqlite3_stmt* TSqlQuery::Prepare() {
  if (!connection_ || !connection_->Connected())
    throw ESqlDatabaseError("Database connection is not open", SQLITE_MISUSE);
  sqlite3_stmt* stmt = idle_;
  idle_ = nullptr;
  reusedOwn_ = stmt != nullptr && sqlite3_db_handle(stmt) == connection_->Handle();
  if (stmt && !reusedOwn_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  if (!stmt) stmt = connection_->TakeKeptStatement(sql_);
  if (!stmt) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(connection_->Handle(), sql_.c_str(), -1, &stmt, &tail);
    if (rc != SQLITE_OK) {
      ESqlDatabaseError error = HandleError(connection_->Handle(), rc);
      sqlite3_finalize(stmt);
      throw error;
    }
    if (!stmt) throw ESqlDatabaseError("Empty SQL statement", SQLITE_MISUSE);
    if (tail && !TrimText(tail).empty()) {
      sqlite3_finalize(stmt);
      throw ESqlDatabaseError("A query holds one statement only: " + sql_, SQLITE_MISUSE);
    }
  }
  try {
    // Before the implicit transaction starts: a refused write leaves no
    // read behind it.
    connection_->CheckWriteAllowed(stmt, sql_);
    if (transaction_ && !transaction_->Active()) transaction_->StartTransaction();
  } catch (...) {
    Release(stmt);
    throw;
  }
  BindParams(stmt);
  return stmt;
}

void TSqlQuery::BindParams(sqlite3_stmt* stmt) {
  int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    if (!raw || raw[0] != ':') continue;
    const std::string_view name(raw + 1);
    // The list holds the names in the order SQLite numbers them.
    const TSqlParam* param = nullptr;
    if (static_cast<size_t>(i) <= params_.size() && SameTextAscii(params_[i - 1].Name(), name)) {
      param = &params_[i - 1];
    } else {
      for (const auto& p : params_)
        if (SameTextAscii(p.Name(), name)) param = &p;
    }
    int rc = SQLITE_OK;
    if (!param || param->IsNull()) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (auto* iv = std::get_if<int64_t>(&param->Value())) {
      rc = sqlite3_bind_int64(stmt, i, *iv);
    } else if (auto* dv = std::get_if<double>(&param->Value())) {
      rc = sqlite3_bind_double(stmt, i, *dv);
    } else if (auto* sv = std::get_if<std::string>(&param->Value())) {
      rc = param->IsBlob() ? sqlite3_bind_blob64(stmt, i, sv->data(), sv->size(), SQLITE_TRANSIENT)
                           : sqlite3_bind_text64(stmt, i, sv->data(), sv->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      throw HandleError(connection_->Handle(), rc);
    }
  }
}

void TSqlQuery::Release(sqlite3_stmt* stmt) {
  if (!idle_ && connection_ && connection_->Connected() && sqlite3_db_handle(stmt) == connection_->Handle()) {
    sqlite3_reset(stmt);
    idle_ = stmt;
  } else if (connection_ && connection_->Connected()) {
    connection_->KeepStatement(sql_, stmt);
  } else {
    sqlite3_finalize(stmt);
  }
}

void TSqlQuery::ReleaseIdle() {
  if (!idle_) return;
  sqlite3_stmt* stmt = idle_;
  idle_ = nullptr;
  if (connection_ && connection_->Connected())
    connection_->KeepStatement(sql_, stmt);
  else
    sqlite3_finalize(stmt);
}

void TSqlQuery::RaiseError(int rc) {
  ESqlDatabaseError error = HandleError(connection_->Handle(), rc);
  // A statement that failed is not kept.
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  Close();
  throw error;
}

void TSqlQuery::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    // Columns are read when asked for: a row's values stay valid on the
    // statement until the next step.
    const size_t n = static_cast<size_t>(sqlite3_column_count(stmt_));
    // A statement prepared again after a schema change may have more columns.
    if (n != names_.size()) {
      trail_.clear();
      names_.clear();
      for (size_t i = 0; i < n; ++i) {
        const char* nm = sqlite3_column_name(stmt_, static_cast<int>(i));
        names_.emplace_back(nm ? nm : "");
      }
    }
    row_.resize(n);
    loaded_.assign(n, false);
    trailPos_ = 0;
    eof_ = false;
  } else if (rc == SQLITE_DONE) {
    row_.clear();
    loaded_.clear();
    eof_ = true;
    sqlite3_stmt* done = stmt_;
    stmt_ = nullptr;
    Release(done);
  } else {
    RaiseError(rc);
  }
}

const TSqlValue& TSqlQuery::Column(size_t i) const {
  static const TSqlValue kNull;
  if (!stmt_ || eof_ || i >= row_.size()) return kNull;
  if (loaded_[i]) return row_[i];
  const int c = static_cast<int>(i);
  switch (sqlite3_column_type(stmt_, c)) {
    case SQLITE_INTEGER: row_[i] = static_cast<int64_t>(sqlite3_column_int64(stmt_, c)); break;
    case SQLITE_FLOAT: row_[i] = sqlite3_column_double(stmt_, c); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt_, c);
      int len = sqlite3_column_bytes(stmt_, c);
      row_[i] = std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(len));
      break;
    }
    default: row_[i] = std::monostate{}; break;
  }
  loaded_[i] = true;
  return row_[i];
}

void TSqlQuery::Open() {
  Close();
  stmt_ = Prepare();
  const int n = sqlite3_column_count(stmt_);
  trailPos_ = 0;
  if (!reusedOwn_ || names_.size() != static_cast<size_t>(n)) {
    trail_.clear();
    names_.clear();
    for (int i = 0; i < n; ++i) {
      const char* nm = sqlite3_column_name(stmt_, i);
      names_.emplace_back(nm ? nm : "");
    }
  }
  opened_ = true;
  rowIndex_ = 0;
  Step();
}

void TSqlQuery::Next() {
  if (eof_ || !stmt_) {
    eof_ = true;
    return;
  }
  ++rowIndex_;
  Step();
}

void TSqlQuery::Close() {
  if (stmt_) {
    sqlite3_stmt* open = stmt_;
    stmt_ = nullptr;
    Release(open);
  }
  opened_ = false;
  eof_ = true;
  row_.clear();
  loaded_.clear();
}

int TSqlQuery::FieldIndex(std::string_view name) const {
  const size_t pos = trailPos_++;
  if (pos < trail_.size()) {
    const int guess = trail_[pos];
    if (guess >= 0 && SameTextAscii(names_[static_cast<size_t>(guess)], name)) return guess;
  }
  int found = -1;
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameTextAscii(names_[i], name)) {
      found = static_cast<int>(i);
      break;
    }
  if (pos < trail_.size())
    trail_[pos] = found;
  else if (pos == trail_.size() && trail_.size() < 256)
    trail_.push_back(found);
  return found;
}

bool TSqlQuery::HasField(const std::string& name) const { return FieldIndex(name) >= 0; }

TSqlField TSqlQuery::FieldByName(const std::string& name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw std::runtime_error("Field \"" + name + "\" not found");
  return TSqlField(names_[static_cast<size_t>(i)], Column(static_cast<size_t>(i)));
}

TSqlField TSqlQuery::Field(int index) const {
  return TSqlField(FieldNameAt(index), FieldValue(index));
}

const TSqlValue& TSqlQuery::FieldValue(int index) const {
  FieldNameAt(index);
  return Column(static_cast<size_t>(index));
}

const std::string& TSqlQuery::FieldNameAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= names_.size())
    throw std::runtime_error("Field index " + std::to_string(index) + " out of range");
  return names_[static_cast<size_t>(index)];
}

void TSqlQuery::ExecSQL() {
  Close();
  sqlite3_stmt* stmt = Prepare();
  int rc;
  do {
    rc = sqlite3_step(stmt);
  } while (rc == SQLITE_ROW);
  if (rc != SQLITE_DONE) {
    ESqlDatabaseError error = HandleError(connection_->Handle(), rc);
    sqlite3_finalize(stmt);
    throw error;
  }
  rowsAffected_ = sqlite3_changes64(connection_->Handle());
  Release(stmt);
}

}  // namespace varnel
