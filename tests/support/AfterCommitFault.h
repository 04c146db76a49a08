#pragma once
// A fault of the database just after a payment is stored: once a write that
// inserted a row into the watched table has committed, the next statement
// the connection prepares (or, given a table, the next one reading it) is
// refused by SQLite's authorizer, as a lost disk or a broken lock would fail
// it. One fault per commit that arms it. It sits on the program's own
// connection through SQLite's hooks, so every layer above runs as it does.
// Header only; the connection must outlive it.
#include <sqlite3.h>

#include <string>
#include <utility>

#include "core/StrUtils.h"

namespace varnel::test {

class TAfterCommitFault {
 public:
  // readTable empty: whatever statement comes next fails.
  explicit TAfterCommitFault(sqlite3* db, std::string readTable = std::string(),
                             std::string watchedTable = "order_payments")
      : db_(db), readTable_(std::move(readTable)), watchedTable_(std::move(watchedTable)) {
    sqlite3_update_hook(db_, &OnUpdate, this);
    sqlite3_commit_hook(db_, &OnCommit, this);
    sqlite3_rollback_hook(db_, &OnRollback, this);
    sqlite3_set_authorizer(db_, &OnAuthorize, this);
  }
  ~TAfterCommitFault() {
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_update_hook(db_, nullptr, nullptr);
  }
  TAfterCommitFault(const TAfterCommitFault&) = delete;
  TAfterCommitFault& operator=(const TAfterCommitFault&) = delete;

  // How many statements were refused.
  int Raised() const { return raised_; }
  // Nothing more is refused until the next such commit.
  void Disarm() { armed_ = false; }

 private:
  static void OnUpdate(void* self, int op, const char*, const char* table, sqlite3_int64) {
    auto* f = static_cast<TAfterCommitFault*>(self);
    if (op == SQLITE_INSERT && table && SameTextAscii(table, f->watchedTable_)) f->pending_ = true;
  }
  static int OnCommit(void* self) {
    auto* f = static_cast<TAfterCommitFault*>(self);
    if (f->pending_) f->armed_ = true;
    f->pending_ = false;
    return 0;
  }
  static void OnRollback(void* self) { static_cast<TAfterCommitFault*>(self)->pending_ = false; }
  static int OnAuthorize(void* self, int action, const char* first, const char*, const char*, const char*) {
    auto* f = static_cast<TAfterCommitFault*>(self);
    if (!f->armed_) return SQLITE_OK;
    if (!f->readTable_.empty() && (action != SQLITE_READ || !first || !SameTextAscii(first, f->readTable_)))
      return SQLITE_OK;
    f->armed_ = false;
    ++f->raised_;
    return SQLITE_DENY;
  }

  sqlite3* db_;
  std::string readTable_;
  std::string watchedTable_;
  bool pending_ = false;
  bool armed_ = false;
  int raised_ = 0;
};

}  // namespace varnel::test
