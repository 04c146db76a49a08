/*
 * Works on one database file from two sides. Exec, Text, Count and Column use the program's own
 * dmDatabase, which must exist before they are called. The rest open raw SQLite connections that
 * compete with it for the file's locks: one-shot attempts that report a refusal, a writer that
 * holds the lock until told, and a thread that writes in a rhythm. They need handles of their own
 * because a connection is not refused by a lock it holds itself.
 */
#include "support/TestDb.h"

#include <sqlite3.h>

#include <chrono>

#include "core/Database.h"

namespace varnel::test {

namespace {

// The query comes back bound but not run; the caller chooses ExecSQL or Open.
std::unique_ptr<TSqlQuery> Prepared(const std::string& sql, const TTextParams& params) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
  return q;
}

}  // namespace

void Exec(const std::string& sql, const TTextParams& params) {
  DbWrite([&] { Prepared(sql, params)->ExecSQL(); });
}

std::string Text(const std::string& sql, const TTextParams& params) {
  auto q = Prepared(sql, params);
  q->Open();
  // Eof is asked first, because without a row there is no field to read.
  std::string v = q->Eof() ? "<none>" : q->Field(0).IsNull() ? "<null>" : q->Field(0).AsString();
  q->Close();
  return v;
}

int64_t Count(const std::string& sql, const TTextParams& params) {
  auto q = Prepared(sql, params);
  q->Open();
  int64_t v = q->Eof() ? 0 : q->Field(0).AsLargeInt();
  q->Close();
  return v;
}

std::string Column(const std::string& sql, const TTextParams& params) {
  auto q = Prepared(sql, params);
  q->Open();
  std::string v;
  for (; !q->Eof(); q->Next()) v += (v.empty() ? "" : ";") + (q->Field(0).IsNull() ? "null" : q->Field(0).AsString());
  q->Close();
  return v;
}

namespace {

// Runs the statements on another connection with no busy wait: empty when
// each ran, else SQLite's words for the first refusal (rolled back then).
std::string RunOnOtherConnection(const std::string& dbPath, const std::vector<std::string>& statements) {
  sqlite3* h = nullptr;
  // Without the create flag a wrong path is an error instead of a new, empty database.
  if (sqlite3_open_v2(dbPath.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = h ? sqlite3_errmsg(h) : "cannot open";
    // SQLite can hand out a handle even when the open fails, and it has to be closed; closing a
    // null one does nothing.
    sqlite3_close_v2(h);
    return message;
  }
  sqlite3_busy_timeout(h, 0);
  std::string refusal;
  for (const std::string& sql : statements)
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      // Read before the ROLLBACK, which would replace the connection's last message.
      refusal = sqlite3_errmsg(h);
      if (sqlite3_get_autocommit(h) == 0) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
      break;
    }
  sqlite3_close_v2(h);
  return refusal;
}

}  // namespace

std::string WriteLockRefusal(const std::string& dbPath, bool exclusive) {
  return RunOnOtherConnection(dbPath, {exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", "ROLLBACK"});
}

std::string CommitRefusal(const std::string& dbPath, const std::string& sql) {
  // Each step can be the one refused: BEGIN by another writer, the statement by a constraint,
  // COMMIT by a lock still in the way.
  return RunOnOtherConnection(dbPath, {"BEGIN IMMEDIATE", sql, "COMMIT"});
}

TOtherWriter::TOtherWriter(const std::string& dbPath) {
  if (sqlite3_open_v2(dbPath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem_ = db_ ? sqlite3_errmsg(db_) : "cannot open";
    return;
  }
  sqlite3_busy_timeout(db_, 10000);
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    problem_ = sqlite3_errmsg(db_);
    return;
  }
  held_ = true;
}

TOtherWriter::~TOtherWriter() {
  Release();
  sqlite3_close_v2(db_);
}

void TOtherWriter::Release() {
  // The exchange lets one caller alone roll back, and none when the lock was never taken.
  if (held_.exchange(false)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

TPeriodicWriter::TPeriodicWriter(const std::string& dbPath, int periodMs, int holdMs) {
  // The arguments are copied because the constructor returns while the thread still runs; the
  // members it uses through this are why the destructor joins.
  thread_ = std::thread([this, dbPath, periodMs, holdMs] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db);
      return;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS other_tool_rows (at INTEGER)", nullptr, nullptr, nullptr);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      // Counted from the last due time, not from now, so the hold does not stretch the period:
      // with 100 and 30 ms the thread sleeps about 70.
      next += std::chrono::milliseconds(periodMs);
      if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO other_tool_rows (at) VALUES (1)", nullptr, nullptr,
                       nullptr) == SQLITE_OK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) ++writes_;
      }
      // A failed INSERT or COMMIT can leave the transaction open, and the next BEGIN would then
      // fail inside it.
      if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      std::this_thread::sleep_until(next);
    }
    sqlite3_close_v2(db);
  });
}

TPeriodicWriter::~TPeriodicWriter() {
  // The flag is read once a round, so the join can last the rest of a period or a lock wait.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace varnel::test
