// What one small write transaction costs under the database module's
// durability settings (synchronous EXTRA, DELETE journal, post-commit check),
// beside a bare SQLite transaction with the same pragmas, of one row and of
// as many pages as a counter sale writes, the latter also at FULL.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "BenchSupport.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

std::string MakeTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

void BM_ModuleWriteTransaction(benchmark::State& state) {
  std::string dir = MakeTempDir();
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  TdmDatabase::Initialize();
  DbWrite([] {
    ExecSqlDirect(dmDatabase->Connection(), "CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, amount INTEGER)");
  });
  int64_t id = 0;
  for (auto _ : state) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("INSERT INTO bench (id, name, amount) VALUES (:id, :name, :amount)");
      q->ParamByName("id").SetAsLargeInt(++id);
      q->ParamByName("name").SetAsString("Americano");
      q->ParamByName("amount").SetAsLargeInt(4500);
      q->ExecSQL();
    });
  }
  Database::FinalizeInstance();
  fs::remove_all(dir);
}
BENCHMARK(BM_ModuleWriteTransaction)->Unit(benchmark::kMicrosecond);

void BM_BareSqliteTransaction(benchmark::State& state) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/bare.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA foreign_keys = ON; PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA; "
               "PRAGMA temp_store = MEMORY; PRAGMA busy_timeout = 5000; "
               "CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, amount INTEGER);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO bench (id, name, amount) VALUES (?, 'Americano', 4500)", -1, &ins, nullptr);
  int64_t id = 0;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(ins, 1, ++id);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
  fs::remove_all(dir);
}
BENCHMARK(BM_BareSqliteTransaction)->Unit(benchmark::kMicrosecond);

// The same bare transaction writing as many pages as a counter sale does
// (about fifty: a row in each of 25 tables with one index each), to tell
// what of a sale is the disk writing its pages and what the program adds.
void BM_BareSqliteTransactionOfSalePages(benchmark::State& state) {
  std::string dir = MakeTempDir();
  {
    bench::TBareSalePages bare(dir + "/bare.db", static_cast<int>(state.range(0)),
                               state.range(1) == 3 ? "EXTRA" : "FULL");
    for (auto _ : state) bare.Write();
  }
  fs::remove_all(dir);
}
// synchronous 2 is FULL, 3 EXTRA.
BENCHMARK(BM_BareSqliteTransactionOfSalePages)
    ->ArgNames({"tables", "synchronous"})
    ->Args({25, 2})
    ->Args({25, 3})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
