// What one whole counter sale costs at the pay button: a five-line cart
// finalised in cash (order, lines, options, tax lines, attempt, payment,
// member points, stock guard and decrement, commit included). It runs in the
// same binary as the bare write-transaction benchmarks, so the report shows
// how much of it the commit itself is.
//
// The sale runs as the program runs it (synchronous EXTRA: the folder is
// synced once the journal is deleted) and beside it as at FULL, the only
// difference in the rollback-journal mode: the same VFS without that folder
// sync. folder_sync:1 over folder_sync:0 is what the durability costs; the
// paired benchmark runs both in turn for a ratio that load does not skew.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableLayoutRepository.h"
#include "BenchSupport.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

// Wall time that moves a day on when asked, so the four-digit daily number never runs out.
class TBenchClock : public IClock {
 public:
  uint64_t TickMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now() + offset_; }
  void NextDay() { offset_ += std::chrono::hours(24); }

 private:
  std::chrono::system_clock::duration offset_{};
};

using bench::Exec;
using bench::TBareSalePages;

// The default VFS, which on deleting a journal syncs the folder when SQLite
// asks for it (synchronous = EXTRA) or, switched, never (what FULL asks).
sqlite3_vfs* g_defaultVfs = nullptr;
sqlite3_vfs g_switchedVfs{};
bool g_folderSyncOnDelete = true;

int DeleteMaybeWithoutFolderSync(sqlite3_vfs*, const char* name, int syncDir) {
  return g_defaultVfs->xDelete(g_defaultVfs, name, g_folderSyncOnDelete ? syncDir : 0);
}

void UseSwitchedVfs(bool on) {
  sqlite3_initialize();
  if (!g_defaultVfs) {
    g_defaultVfs = sqlite3_vfs_find(nullptr);
    g_switchedVfs = *g_defaultVfs;
    g_switchedVfs.pNext = nullptr;
    g_switchedVfs.zName = "switched-folder-sync";
    g_switchedVfs.xDelete = DeleteMaybeWithoutFolderSync;
  }
  sqlite3_vfs_register(on ? &g_switchedVfs : g_defaultVfs, 1);
  g_folderSyncOnDelete = true;
}

// A migrated database with a store, a tracked menu and a member, and the
// sale's five-line cart built anew before each sale.
class TCounterSaleBench {
 public:
  TCounterSaleBench() {
    // The library set up as the program sets it up, before the switched VFS starts it.
    InitSqliteLibrary();
    UseSwitchedVfs(true);
    SetAppClockSource(&clock_);
    dir_ = bench::OpenMigratedDatabase();
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('local-default-store', 'Store', 'x', 'x')");
    Exec("INSERT INTO customers (customer_id, name, created_at, updated_at) VALUES ('c-1', 'Kim', 'x', 'x')");
    Exec(
        "INSERT INTO loyalty_accounts (loyalty_account_id, customer_id, point_balance, created_at, updated_at) "
        "VALUES ('a-1', 'c-1', 0, 'x', 'x')");
    Exec(
        "INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
        "created_at, updated_at) VALUES ('menu-0', 'local-default-store', 'Menu 0', 4500, 1, 100000000, 'x', 'x')");
    DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
    large_.OptionGroupId = "grp-size";
    large_.OptionItemId = "large";
    large_.OptionGroupName = "Size";
    large_.OptionItemName = "Large";
    large_.PriceDelta = 500;
    large_.Quantity = 1;
    flow_ = std::make_unique<TSalesFlowService>();
  }
  ~TCounterSaleBench() {
    flow_.reset();
    Database::FinalizeInstance();
    SetAppClockSource(nullptr);
    UseSwitchedVfs(false);
    fs::remove_all(dir_);
  }
  void PrepareCart() {
    if (++sales_ % 9000 == 0) clock_.NextDay();
    flow_->ResetSale();
    flow_->SetCustomer("c-1", "Kim", 0, "");
    for (int i = 0; i < 5; ++i)
      flow_->Cart->AddItem("menu-" + std::to_string(i), "Menu " + std::to_string(i), 4500 + 500 * i,
                           i % 2 ? std::vector<TCartLineOption>{large_} : std::vector<TCartLineOption>{}, 1 + i % 3,
                           TTaxTreatment::ttTaxable, "");
  }
  void Sell() {
    TPaymentAttemptDraft attempt;
    flow_->FinalizeSale("local-default-store", "cash", {}, attempt);
  }

 private:
  TBenchClock clock_;
  std::string dir_;
  TCartLineOption large_;
  std::unique_ptr<TSalesFlowService> flow_;
  int64_t sales_ = 0;
};

void BM_CounterSaleFinalizeCash(benchmark::State& state) {
  TCounterSaleBench bench;
  g_folderSyncOnDelete = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.PrepareCart();
    state.ResumeTiming();
    bench.Sell();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CounterSaleFinalizeCash)->ArgName("folder_sync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two one after the other, sale by sale, so that a disk that other work
// slows down slows both alike: full_us and extra_us are their mean wall
// times, extra_over_full the ratio.
void BM_CounterSaleExtraBesideFull(benchmark::State& state) {
  TCounterSaleBench bench;
  double spent[2] = {0, 0};
  int64_t count[2] = {0, 0};
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.PrepareCart();
    const int extra = static_cast<int>(n++ % 2);
    g_folderSyncOnDelete = extra != 0;
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    bench.Sell();
    spent[extra] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
    ++count[extra];
  }
  if (count[0] > 0 && count[1] > 0) {
    state.counters["full_us"] = spent[0] / static_cast<double>(count[0]);
    state.counters["extra_us"] = spent[1] / static_cast<double>(count[1]);
    state.counters["extra_over_full"] = (spent[1] / static_cast<double>(count[1])) / (spent[0] / static_cast<double>(count[0]));
  }
}
BENCHMARK(BM_CounterSaleExtraBesideFull)->Unit(benchmark::kMicrosecond);

// Pages a connection wrote to its file since the last call (its journal's
// copies aside).
int64_t PagesWritten(sqlite3* db) {
  int current = 0, highest = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
  return static_cast<int64_t>(current);
}

// As many tables as make the bare transaction write the pages a sale writes,
// so that it keeps up with the schema (each table two pages): counted over
// the last of a few hundred sales, once the day's rows fill the indexes' pages
// as a store's day does.
int BareTablesForSalePages(TCounterSaleBench& bench) {
  constexpr int kWarmUp = 300, kCounted = 100;
  int64_t pages = 0;
  for (int i = 0; i < kWarmUp + kCounted; ++i) {
    bench.PrepareCart();
    PagesWritten(dmDatabase->RawHandle());
    bench.Sell();
    if (i >= kWarmUp) pages += PagesWritten(dmDatabase->RawHandle());
  }
  // The nearest number of tables: rounded down, the bare transaction wrote
  // a few pages fewer than the sale beside it.
  return std::max(1, static_cast<int>((pages + kCounted) / (2 * kCounted)));
}

// This thread's CPU time (user and system), in microseconds.
double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A counter sale and the bare transaction of its pages in turn, so load on
// the machine or the disk slows both alike: sale_us and bare_us are their
// mean wall times, sale_over_bare what the program adds over SQLite's own
// writing of the pages, sale_cpu_us and bare_cpu_us the CPU time of each
// beside its wall time, sale_pages and bare_pages what each writes.
void BM_CounterSaleBesideBareTransaction(benchmark::State& state) {
  TCounterSaleBench bench;
  std::string dir = (fs::temp_directory_path() / "varnel-bench-bare-XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  const int tables = state.range(0) > 0 ? static_cast<int>(state.range(0)) : BareTablesForSalePages(bench);
  TBareSalePages bare(dir + "/bare.db", tables);
  double spent[2] = {0, 0};
  double cpu[2] = {0, 0};
  int64_t count[2] = {0, 0};
  int64_t pages[2] = {0, 0};
  int64_t n = 0;
  const auto written = PagesWritten;
  for (auto _ : state) {
    const int sale = static_cast<int>(n++ % 2);
    state.PauseTiming();
    if (sale) bench.PrepareCart();
    sqlite3* db = sale ? dmDatabase->RawHandle() : bare.Handle();
    written(db);
    state.ResumeTiming();
    const double cpuBegin = ThreadCpuUs();
    const auto begin = std::chrono::steady_clock::now();
    if (sale)
      bench.Sell();
    else
      bare.Write();
    spent[sale] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
    cpu[sale] += ThreadCpuUs() - cpuBegin;
    pages[sale] += written(db);
    ++count[sale];
  }
  if (count[0] > 0 && count[1] > 0) {
    const double bareUs = spent[0] / static_cast<double>(count[0]);
    const double saleUs = spent[1] / static_cast<double>(count[1]);
    state.counters["bare_us"] = bareUs;
    state.counters["sale_us"] = saleUs;
    state.counters["sale_over_bare"] = saleUs / bareUs;
    state.counters["bare_cpu_us"] = cpu[0] / static_cast<double>(count[0]);
    state.counters["sale_cpu_us"] = cpu[1] / static_cast<double>(count[1]);
    state.counters["bare_pages"] = static_cast<double>(pages[0]) / static_cast<double>(count[0]);
    state.counters["sale_pages"] = static_cast<double>(pages[1]) / static_cast<double>(count[1]);
    state.counters["bare_tables"] = tables;
  }
  fs::remove_all(dir);
}
// tables:0 sizes the bare transaction to the pages a sale writes; tables:25
// is the fixed size of the bare benchmarks beside it.
BENCHMARK(BM_CounterSaleBesideBareTransaction)->ArgName("tables")->Arg(0)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace
