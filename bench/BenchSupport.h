#pragma once
// What the benchmarks share: a migrated database in a data folder of its own,
// plain statements to seed it, and the bare SQLite transaction a sale is
// measured against.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Database.h"
#include "core/MigrationRunner.h"

namespace varnel::bench {

inline void Exec(const std::string& sql) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->ExecSQL();
  });
}

// Points LOCALAPPDATA at a new temporary folder, opens the database there and
// migrates it; returns the folder.
inline std::string OpenMigratedDatabase(const char* prefix = "varnel-bench") {
  std::string dir = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(dir.data())) std::abort();
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  return dir;
}

// The bare SQLite transaction of a sale's pages: a row in each of `tables`
// tables with an index each (25 write about as many pages as a counter
// sale), on a connection of its own at the program's durability (DELETE
// journal, synchronous EXTRA unless told otherwise), in the file at path.
class TBareSalePages {
 public:
  explicit TBareSalePages(const std::string& path, int tables = 25, const std::string& synchronous = "EXTRA") {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_,
                 ("PRAGMA foreign_keys = ON; PRAGMA journal_mode = DELETE; PRAGMA synchronous = " + synchronous +
                  "; PRAGMA temp_store = MEMORY; PRAGMA busy_timeout = 5000;")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    for (int t = 0; t < tables; ++t) {
      const std::string name = "bare" + std::to_string(t);
      sqlite3_exec(db_,
                   ("CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, name TEXT, amount INTEGER); CREATE INDEX " +
                    name + "_name ON " + name + "(name)")
                       .c_str(),
                   nullptr, nullptr, nullptr);
      sqlite3_stmt* ins = nullptr;
      sqlite3_prepare_v2(db_, ("INSERT INTO " + name + " (id, name, amount) VALUES (?, 'Americano', 4500)").c_str(),
                         -1, &ins, nullptr);
      inserts_.push_back(ins);
    }
  }
  ~TBareSalePages() {
    for (sqlite3_stmt* ins : inserts_) sqlite3_finalize(ins);
    sqlite3_close(db_);
  }
  TBareSalePages(const TBareSalePages&) = delete;
  TBareSalePages& operator=(const TBareSalePages&) = delete;

  sqlite3* Handle() const { return db_; }
  // One transaction: a new row in every table, committed.
  void Write() {
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    ++id_;
    for (sqlite3_stmt* ins : inserts_) {
      sqlite3_bind_int64(ins, 1, id_);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> inserts_;
  int64_t id_ = 0;
};

}  // namespace varnel::bench
