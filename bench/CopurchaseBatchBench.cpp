// The daily co-purchase batch over the last 90 days of a store selling 274
// orders a day with 3 lines each. Beside each other in the same run: the
// counting of every bucket (what the UI thread used to wait for; now the
// worker's part) and the UI thread's part now, the one write of the counted
// pairs with the run's outcome.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

// The UI thread's part now: the write the worker posts, once it has counted.
void BM_UiThreadStep(benchmark::State& state) {
  Seed();
  TQueuedDispatcher ui;
  SetUiDispatcher(&ui);
  for (auto _ : state) {
    state.PauseTiming();
    TServerSessionService::SetAppSetting("copurchase_batch_last_run_business_date", "");
    dmDatabase->ResetToIdle();
    StartCopurchaseBatchIfDue();
    std::function<void()> step;
    while (!(step = ui.Take())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    step();
  }
  SetUiDispatcher(nullptr);
  if (IsCopurchaseBatchRunning()) state.SkipWithError("the run did not finish in its step");
  state.counters["rows"] = double(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM menu_copurchase_stats"));
}
BENCHMARK(BM_UiThreadStep)->Unit(benchmark::kMillisecond);

}  // namespace
