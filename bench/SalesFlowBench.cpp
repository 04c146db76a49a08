// What one whole counter sale costs at the pay button: a five-line cart
// finalised in cash (order, lines, options, tax lines, attempt, payment,
// member points, stock guard and decrement, commit included). It runs in the
// same binary as the bare write-transaction benchmarks, so the report shows
// how much of it the commit itself is.
//
// The sale runs as the program runs it (synchronous EXTRA: the folder is
// synced once the journal is deleted) and beside it as at FULL, the only
// difference in the rollback-journal mode: the same VFS without that folder
// sync. folder_sync:1 over folder_sync:0 is what the durability costs.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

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

// The default VFS as it is, except that deleting a journal never syncs the
// folder: what synchronous = FULL asks of it.
sqlite3_vfs* g_defaultVfs = nullptr;
sqlite3_vfs g_withoutFolderSync{};

int DeleteWithoutFolderSync(sqlite3_vfs*, const char* name, int) {
  return g_defaultVfs->xDelete(g_defaultVfs, name, 0);
}

void UseFolderSyncOnDelete(bool folderSync) {
  sqlite3_initialize();
  if (!g_defaultVfs) {
    g_defaultVfs = sqlite3_vfs_find(nullptr);
    g_withoutFolderSync = *g_defaultVfs;
    g_withoutFolderSync.pNext = nullptr;
    g_withoutFolderSync.zName = "without-folder-sync";
    g_withoutFolderSync.xDelete = DeleteWithoutFolderSync;
  }
  sqlite3_vfs_register(folderSync ? g_defaultVfs : &g_withoutFolderSync, 1);
}

void BM_CounterSaleFinalizeCash(benchmark::State& state) {
  UseFolderSyncOnDelete(state.range(0) != 0);
  TBenchClock clock;
  SetAppClockSource(&clock);
  const std::string dir = bench::OpenMigratedDatabase();
  Exec(
      "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
      "('local-default-store', 'Store', 'x', 'x')");
  Exec("INSERT INTO customers (customer_id, name, created_at, updated_at) VALUES ('c-1', 'Kim', 'x', 'x')");
  Exec(
      "INSERT INTO loyalty_accounts (loyalty_account_id, customer_id, point_balance, created_at, updated_at) VALUES "
      "('a-1', 'c-1', 0, 'x', 'x')");
  Exec(
      "INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
      "created_at, updated_at) VALUES ('menu-0', 'local-default-store', 'Menu 0', 4500, 1, 100000000, 'x', 'x')");
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });

  TCartLineOption large;
  large.OptionGroupId = "grp-size";
  large.OptionItemId = "large";
  large.OptionGroupName = "Size";
  large.OptionItemName = "Large";
  large.PriceDelta = 500;
  large.Quantity = 1;

  {
    TSalesFlowService flow;
    int64_t sales = 0;
    for (auto _ : state) {
      state.PauseTiming();
      if (++sales % 9000 == 0) clock.NextDay();
      flow.ResetSale();
      flow.SetCustomer("c-1", "Kim", 0, "");
      for (int i = 0; i < 5; ++i)
        flow.Cart->AddItem("menu-" + std::to_string(i), "Menu " + std::to_string(i), 4500 + 500 * i,
                           i % 2 ? std::vector<TCartLineOption>{large} : std::vector<TCartLineOption>{}, 1 + i % 3,
                           TTaxTreatment::ttTaxable, "");
      TPaymentAttemptDraft attempt;
      state.ResumeTiming();
      flow.FinalizeSale("local-default-store", "cash", {}, attempt);
    }
    state.SetItemsProcessed(state.iterations());
  }
  Database::FinalizeInstance();
  SetAppClockSource(nullptr);
  UseFolderSyncOnDelete(true);
  fs::remove_all(dir);
}
BENCHMARK(BM_CounterSaleFinalizeCash)->ArgName("folder_sync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
