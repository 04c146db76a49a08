// The daily co-purchase batch over the last 90 days of a store selling 274
// orders a day with 3 lines each. Beside each other in the same run: the
// counting of every bucket and the one write of the counted pairs on the
// worker's own connection (what the UI thread used to wait for; now the
// worker's part), and the UI thread's part now: the calls the run posts to
// it (ending its idle read for the worker's commit, recording the outcome).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/UiDispatcher.h"
#include "sales/CopurchaseBatchService.h"

using namespace varnel;

namespace {

// Posts wait here until the benchmark runs them, as the UI thread would.
class TQueuedDispatcher final : public IUiDispatcher {
 public:
  void SendSync(const std::function<void()>& fn) override { fn(); }
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(fn));
  }
  void ProcessPending() override {}
  std::function<void()> Take() {
    std::lock_guard<std::mutex> g(lock_);
    if (queue_.empty()) return {};
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    return fn;
  }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> queue_;
};

void Seed() {
  static bool done = false;
  if (done) return;
  done = true;
  bench::OpenMigratedDatabase("varnel-copurchase-bench");
  const std::string store = TStoreContextService::GetStoreId();
  const std::string today = TStoreContextService::GetBusinessDate();
  const std::string day0 = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  bench::Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24659) "
              "INSERT INTO orders (order_id, store_profile_id, order_status, payment_status, total_amount, "
              "business_date, placed_at) SELECT 'o' || i, '" + store + "', 'COMPLETED', 'paid', 9000, "
              "strftime('%Y%m%d', '" + day0 + "', '-' || (89 - i / 274) || ' days'), "
              "strftime('%Y-%m-%dT%H:%M:%S', '" + day0 + "', '+' || (7 + (i % 274) * 14 / 274) || ' hours') FROM n");
  for (int line = 0; line < 3; ++line)
    bench::Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
                "line_total_amount, created_at, updated_at) SELECT 'i" + std::to_string(line) +
                "' || order_id, order_id, 'm' || (abs(random()) % 40), 'Menu', 1, 3000, 'x', 'x' FROM orders");
  dmDatabase->ResetToIdle();
}

// What the UI thread used to wait for: every bucket counted.
void BM_CountEveryBucket(benchmark::State& state) {
  Seed();
  const std::string store = TStoreContextService::GetStoreId();
  const std::string to = TStoreContextService::GetBusinessDate();
  const std::string from = CopurchaseFromDate(to, CopurchaseLookbackDays());
  const int32_t size = CopurchaseBucketSize();
  TDbReadConnection db(TDbReadConnection::Source());
  dmDatabase->ResetToIdle();
  for (auto _ : state) {
    size_t pairs = 0;
    for (int32_t bucket = -1; bucket < CopurchaseBucketCount(size); ++bucket) {
      pairs += ComputeCopurchasePairs(db, store, from, to, bucket, size).size();
      db.EndRead();
    }
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_CountEveryBucket)->Unit(benchmark::kMillisecond);

// The worker's write of one day's counted pairs on its own connection.
void BM_WorkerWrite(benchmark::State& state) {
  Seed();
  const std::string to = TStoreContextService::GetBusinessDate();
  const int32_t size = CopurchaseBucketSize();
  TCopurchaseCounts counts;
  counts.StoreId = TStoreContextService::GetStoreId();
  counts.LookbackDays = CopurchaseLookbackDays();
  {
    TDbReadConnection db(TDbReadConnection::Source());
    for (int32_t bucket = -1; bucket < CopurchaseBucketCount(size); ++bucket) {
      counts.Buckets.push_back(bucket);
      counts.Rows.push_back(
          ComputeCopurchasePairs(db, counts.StoreId, CopurchaseFromDate(to, counts.LookbackDays), to, bucket, size));
    }
  }
  size_t rows = 0;
  for (const auto& bucket : counts.Rows) rows += bucket.size();
  TDbWriteConnection writer(TDbReadConnection::Source());
  dmDatabase->ResetToIdle();
  for (auto _ : state) WriteCopurchaseCounts(writer, counts);
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WorkerWrite)->Unit(benchmark::kMillisecond);

// The UI thread's part now: every call a run posts to it, timed as it runs
// them (the worker's counting and writing between them is not).
void BM_UiThreadSteps(benchmark::State& state) {
  Seed();
  TQueuedDispatcher ui;
  SetUiDispatcher(&ui);
  for (auto _ : state) {
    state.PauseTiming();
    TServerSessionService::SetAppSetting("copurchase_batch_last_run_business_date", "");
    StartCopurchaseBatchIfDue();
    while (IsCopurchaseBatchRunning()) {
      std::function<void()> step = ui.Take();
      if (!step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      state.ResumeTiming();
      step();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  SetUiDispatcher(nullptr);
  if (TServerSessionService::GetAppSetting("copurchase_batch_last_status") != "ok")
    state.SkipWithError("the run did not succeed");
  state.counters["rows"] = double(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM menu_copurchase_stats"));
}
// Each run counts 90 days first (untimed), so a few runs are enough.
BENCHMARK(BM_UiThreadSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
