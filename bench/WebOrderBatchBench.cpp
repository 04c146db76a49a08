// A polled list of web orders applied on the UI thread: 2,000 commands, one
// command of 10,000 lines (refused for its size) and 16 of the most lines a
// command may carry, each through the loop's UI steps, beside one command of
// a single line. Reported: the longest step and the p99 of a step in
// milliseconds, its median, and how many steps the list took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ServerSessionService.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/WebOrderServices.h"
#include "weborders/orders/WebOrderCommandLoop.h"
#include "BenchSupport.h"

using namespace varnel;

namespace {

constexpr const char* kStore = "local-default-store";
constexpr int kTables = 16;

std::vector<std::string>& Tables() {
  static std::vector<std::string>* tables = [] {
    auto* t = new std::vector<std::string>;
    bench::OpenMigratedDatabase("varnel-weborder-bench");
    bench::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
                "('local-default-store', 'Store', 'x', 'x')");
    bench::Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
                "('local-default-terminal', '01', 'x', 'x')");
    for (int i = 0; i < 200; ++i)
      bench::Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, created_at, updated_at) VALUES "
                  "('m-" + std::to_string(i) + "', 'local-default-store', 'Menu " + std::to_string(i) +
                  "', 4000, 'x', 'x')");
    auto layouts = TTableLayoutRepository::Create();
    DbWrite([&] {
      layouts->EnsureSchema();
      const TTableLayoutInfo hall = layouts->AddLayout(kStore, "Bench", 1);
      for (int i = 0; i < kTables; ++i) t->push_back(layouts->AddTable(hall.LayoutId, std::to_string(i + 1), i).TableId);
    });
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    return t;
  }();
  return *tables;
}

void ClearOrders() {
  for (const char* table :
       {"table_order_item_options", "table_order_items", "table_orders", "web_order_command_results"})
    bench::Exec(std::string("DELETE FROM ") + table);
}

nlohmann::json Command(const std::string& id, const std::string& table, int lines) {
  nlohmann::json changes = nlohmann::json::array();
  for (int i = 0; i < lines; ++i)
    changes.push_back({{"action", "add"}, {"menu_id", "m-" + std::to_string(i % 200)}, {"quantity", 1}});
  return {{"request_id", id}, {"operation", "create"}, {"table_id", table}, {"payload", {{"changes", changes}}}};
}

// The batch through its UI steps; the milliseconds of each step.
std::vector<double> ApplyInSteps(nlohmann::json commands) {
  TWebOrderPollBatch batch;
  batch.Generation = TWebOrderConsumerService::WorkerGeneration();
  batch.PollSucceeded = true;
  batch.Fetched = std::move(commands);
  std::vector<double> steps;
  for (bool done = false; !done;) {
    const auto begin = std::chrono::steady_clock::now();
    done = TWebOrderCommandLoop::ApplyPolledCommands(batch);
    steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  return steps;
}

void Report(benchmark::State& state, std::vector<double> steps) {
  std::sort(steps.begin(), steps.end());
  state.counters["longest_step_ms"] = steps.back();
  state.counters["p50_step_ms"] = steps[steps.size() / 2];
  state.counters["p99_step_ms"] = steps[std::min(steps.size() - 1, steps.size() * 99 / 100)];
  state.counters["steps"] = static_cast<double>(steps.size());
}

// range(0): commands in the list; range(1): lines of each.
void BM_PolledList(benchmark::State& state) {
  const auto& tables = Tables();
  const int count = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  std::vector<double> steps;
  for (auto _ : state) {
    state.PauseTiming();
    ClearOrders();
    nlohmann::json commands = nlohmann::json::array();
    for (int i = 0; i < count; ++i) commands.push_back(Command("c-" + std::to_string(i), tables[i % kTables], lines));
    state.ResumeTiming();
    const std::vector<double> run = ApplyInSteps(std::move(commands));
    steps.insert(steps.end(), run.begin(), run.end());
  }
  Report(state, steps);
}

}  // namespace

BENCHMARK(BM_PolledList)->Args({1, 1})->Args({2000, 1})->Args({1, 10000})->Args({16, TWebOrderCommandLoop::kMaxChangesPerCommand})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
