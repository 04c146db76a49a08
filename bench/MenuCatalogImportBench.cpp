// What importing a catalog package of 2,000 menus in 20 categories costs:
// read the folder, check every row and merge it in one write, beside the
// bare repository saves of the same rows in the same run. The import should
// stay within three times the bare saves, reported as "bare_ms" and "ratio".
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "menu/MenuCatalogCsvWriter.h"
#include "menu/MenuCatalogImportService.h"
#include "BenchSupport.h"

using namespace varnel;

namespace {

constexpr int kMenus = 2000;
constexpr int kCategories = 20;

std::string g_folder;
double g_bareMs = 0;

const std::string& Folder() {
  if (!g_folder.empty()) return g_folder;
  const std::string dir = bench::OpenMigratedDatabase("varnel-import-bench");
  bench::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
              "('local-default-store', 'Cafe', 'x', 'x')");
  TMenuCatalogImportPackage p;
  p.Manifest = {1, "T", TStoreContextService::GetStoreId(), "Cafe", TStoreContextService::GetCurrencyCode(),
                TStoreContextService::GetCurrencyMinorUnit(), 0, "merge_upsert"};
  for (int c = 0; c < kCategories; ++c)
    p.CategoryRows.push_back({{}, "C" + std::to_string(c), "Category " + std::to_string(c), std::to_string(c), "",
                              "", ""});
  for (int i = 0; i < kMenus; ++i) {
    TMenuCatalogImportMenuRow m;
    m.MenuCode = "M" + std::to_string(i);
    m.Name = "Menu " + std::to_string(i);
    m.CategoryCode = "C" + std::to_string(i % kCategories);
    m.BasePrice = std::to_string(3000 + i);
    m.SortOrder = std::to_string(i);
    m.Description = "A menu, \"quoted\" for the CSV";
    p.MenuRows.push_back(m);
  }
  g_folder = dir + "/package";
  TMenuCatalogCsvWriter::WritePackage(g_folder, p);
  return g_folder;
}

template <class Step>
double MeanMs(benchmark::State& state, Step step) {
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s * 1000.0;
    ++n;
  }
  return n ? total / static_cast<double>(n) : 0;
}

// The floor: the same rows saved straight through the repository in one write.
void BM_BareRepositorySaves(benchmark::State& state) {
  Folder();
  TMenuCatalogRepository repo;
  const std::string store = TStoreContextService::GetStoreId();
  std::vector<TMenuCategoryInfo> categories(kCategories);
  std::vector<TMenuCatalogItem> menus(kMenus);
  for (int c = 0; c < kCategories; ++c) {
    categories[c].CategoryCode = "C" + std::to_string(c);
    categories[c].Name = "Category " + std::to_string(c);
  }
  // First save gives the ids, so every timed round updates, as the import
  // does; a repetition finds the rows its first round saved.
  DbWrite([&] {
    for (auto& c : categories) {
      const TMenuCategoryInfo wanted = c;
      if (repo.FindCategoryByCode(store, wanted.CategoryCode, c)) {
        c.Name = wanted.Name;
      } else {
        repo.SaveCategory(c, store);
        repo.FindCategoryByCode(store, c.CategoryCode, c);
      }
    }
    for (int i = 0; i < kMenus; ++i) {
      const std::string code = "M" + std::to_string(i);
      if (!repo.FindMenuByCode(store, code, menus[i])) menus[i] = TMenuCatalogItem{};
      menus[i].MenuCode = code;
      menus[i].Name = "Menu " + std::to_string(i);
      menus[i].CategoryId = categories[i % kCategories].CategoryId;
      menus[i].BasePrice = 3000 + i;
      repo.SaveMenu(menus[i], store);
      repo.FindMenuByCode(store, menus[i].MenuCode, menus[i]);
    }
  });
  g_bareMs = MeanMs(state, [&] {
    DbWrite([&] {
      for (const auto& c : categories) repo.SaveCategory(c, store);
      for (const auto& m : menus) repo.SaveMenu(m, store);
    });
  });
}
BENCHMARK(BM_BareRepositorySaves)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParseValidateCommit(benchmark::State& state) {
  const std::string& folder = Folder();
  const std::string store = TStoreContextService::GetStoreId();
  TMenuCatalogImportService service;
  bool ok = true;
  const double ms = MeanMs(state, [&] {
    TMenuCatalogImportPackage p;
    service.LoadPackage(folder, p);
    TMenuCatalogImportValidationResult v;
    service.ValidatePackage(p, store, v);
    TMenuCatalogImportCommitResult r;
    service.CommitPackage(p, store, false, false, r);
    ok = ok && r.Success && !HasImportErrors(v);
  });
  if (!ok) state.SkipWithError("the import failed");
  state.counters["bare_ms"] = g_bareMs;
  state.counters["ratio"] = g_bareMs > 0 ? ms / g_bareMs : 0;
}
BENCHMARK(BM_ParseValidateCommit)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
