// One merge step of the catalog pull: 200 pulled menus written over their
// local rows in one chunk (lookup by posUid, then the update), beside a bare
// write transaction updating the same 200 rows with the same columns, in the
// same run. The step should stay within three times the bare write, reported
// as "bare_ms" and "ratio".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "backoffice/sync/CatalogPullMerger.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "BenchSupport.h"

using namespace varnel;

namespace {

constexpr int kMenus = 200;

// Filled once by Snapshot() and then reused. A non-empty value also means that the database is
// open and the 200 local rows exist.
std::string g_snapshot;
// Carries the mean of BM_BareMenuWrites over to BM_MergeStepOf200Menus. It stays 0 when the bare
// benchmark is filtered out of the run, and the merge then reports a ratio of 0.
double g_bareMs = 0;

// Both benchmarks call this first, so either can run alone: the first call opens the database,
// inserts the local rows and builds the matching JSON, and later calls return the same string.
const std::string& Snapshot() {
  if (!g_snapshot.empty()) return g_snapshot;
  bench::OpenMigratedDatabase("varnel-catalog-merge-bench");
  nlohmann::json root = {{"etag", "v1"}, {"categories", nlohmann::json::array()},
                         {"optionGroups", nlohmann::json::array()}, {"menus", nlohmann::json::array()}};
  const std::string store = TStoreContextService::GetStoreId();
  DbWrite([&] {
    // Row and JSON entry are built from the same i, and posUid is the local menu_id, so every
    // pulled menu finds its row. For i = 7 the row m-7 meets posUid m-7, server id 1007, code M7
    // and price 3007.
    for (int i = 0; i < kMenus; ++i) {
      const std::string id = "m-" + std::to_string(i);
      auto q = dmDatabase->NewQuery(
          "INSERT INTO menus (menu_id, store_profile_id, name, sync_status, created_at, updated_at) "
          "VALUES (:id, :s, :id, 'synced', 'x', 'x')");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("s").SetAsString(store);
      q->ExecSQL();
      root["menus"].push_back({{"id", 1000 + i},          {"posUid", id},
                               {"menuCode", "M" + std::to_string(i)}, {"name", "Menu " + std::to_string(i)},
                               {"description", "Pulled"}, {"basePrice", 3000 + i},
                               {"sortOrder", i},          {"buttonColor", "ff8800"},
                               {"updated_at", "2025-03-07T05:00:00Z"}});
    }
  });
  g_snapshot = root.dump();
  return g_snapshot;
}

// Runs step once per iteration. The step times itself and returns seconds, so setup inside it can
// stay out of the figure; this works only for benchmarks registered with UseManualTime. Returns
// the mean in milliseconds, or 0 if no iteration ran.
template <class Step>
double MeanMs(benchmark::State& state, Step step) {
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double s = step();
    state.SetIterationTime(s);
    total += s * 1000.0;
    ++n;
  }
  return n ? total / static_cast<double>(n) : 0;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor: the same rows and columns updated by key in one write.
void BM_BareMenuWrites(benchmark::State& state) {
  // Called for its side effect: dmDatabase must be open and seeded before the query below is
  // created.
  Snapshot();
  // Created once, outside the timing, and run again for each row with new parameter values.
  auto q = dmDatabase->NewQuery(
      "UPDATE menus SET category_id = :category_id, menu_code = :code, name = :name, description = :description, "
      "base_price = :base_price, tax_treatment = :tax, auto_discount_kind = :dkind, auto_discount_value = :dvalue, "
      "auto_discount_min_quantity = :dmin, auto_discount_reason = :dreason, is_recommended = :is_recommended, "
      "is_sold_out = :is_sold_out, is_deleted = :is_deleted, sort_order = :sort_order, "
      "kitchen_printer_profile_code = :kitchen, image_preset_key = :preset, button_color = :button_color, "
      "font_color = :font_color, is_hidden = :is_hidden, last_synced_at = :last_synced_at, sync_status = 'synced', "
      "server_id = :server_id, updated_at = :now WHERE menu_id = :id");
  g_bareMs = MeanMs(state, [&] {
    const auto t0 = std::chrono::steady_clock::now();
    DbWrite([&] {
      for (int i = 0; i < kMenus; ++i) {
        // The pulled menus carry nothing for these six columns, so they are cleared, not given a
        // value.
        for (const char* n : {"category_id", "tax", "dreason", "kitchen", "preset", "font_color"})
          q->ParamByName(n).Clear();
        q->ParamByName("code").SetAsString("M" + std::to_string(i));
        q->ParamByName("name").SetAsString("Menu " + std::to_string(i));
        q->ParamByName("description").SetAsString("Pulled");
        q->ParamByName("base_price").SetAsLargeInt(3000 + i);
        q->ParamByName("dkind").SetAsString("none");
        q->ParamByName("dvalue").SetAsLargeInt(0);
        q->ParamByName("dmin").SetAsLargeInt(0);
        for (const char* n : {"is_recommended", "is_sold_out", "is_deleted", "is_hidden"})
          q->ParamByName(n).SetAsInteger(0);
        q->ParamByName("sort_order").SetAsLargeInt(i);
        // The snapshot has this colour as ff8800. Here it is bound ready-made, so no conversion
        // counts towards the floor.
        q->ParamByName("button_color").SetAsString("#FF8800");
        q->ParamByName("last_synced_at").SetAsString("2025-03-07T05:00:00Z");
        q->ParamByName("server_id").SetAsString(std::to_string(1000 + i));
        q->ParamByName("now").SetAsString("2025-03-07T14:00:00");
        q->ParamByName("id").SetAsString("m-" + std::to_string(i));
        q->ExecSQL();
      }
    });
    return Seconds(t0);
  });
}
// Stands before the merge benchmark because benchmarks run in the order of registration by
// default, and the merge needs g_bareMs.
BENCHMARK(BM_BareMenuWrites)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MergeStepOf200Menus(benchmark::State& state) {
  const std::string& body = Snapshot();
  const std::string store = TStoreContextService::GetStoreId();
  int32_t applied = 0;
  // Each iteration gets a merger of its own, so Step always starts at the first menu.
  const double ms = MeanMs(state, [&] {
    // Parsing the snapshot happens once per merge, not per step: outside the timing.
    TCatalogPullMerger merger(body, "menu_catalog_etag:bench", store);
    const auto t0 = std::chrono::steady_clock::now();
    merger.Step(kMenus);
    const double s = Seconds(t0);
    applied = merger.AppliedRows();
    return s;
  });
  // Guards against a fast figure from a step that skipped rows. The count is that of the last
  // iteration.
  if (applied != kMenus) state.SkipWithError("the step did not write every menu");
  state.counters["rows"] = applied;
  state.counters["bare_ms"] = g_bareMs;
  // With a bare write of 4 ms and a step of 10 ms the ratio is 2.5, inside the limit of three.
  state.counters["ratio"] = g_bareMs > 0 ? ms / g_bareMs : 0;
}
BENCHMARK(BM_MergeStepOf200Menus)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
