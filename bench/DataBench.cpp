// Speed of the order store and the catalog reader on a migrated database:
// saving a five-line order with its commit, and loading what the sales screen
// needs of a 2,000-menu catalog with options.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "data/MenuCatalogRepository.h"
#include "data/OrderRepository.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

// A fresh data folder with a migrated database for one benchmark.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
    TdmDatabase::Initialize();
    TLocalMigrationRunner::Run();
  }
  ~TBenchDatabase() {
    Database::FinalizeInstance();
    fs::remove_all(dir_);
  }

 private:
  std::string dir_;
};

void Exec(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
  q->ExecSQL();
}

TCartLineList FiveLines() {
  TCartLineList lines;
  for (int i = 0; i < 5; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = TAppId::NewId();
    line->MenuId = "menu-" + std::to_string(i);
    line->MenuName = "Menu " + std::to_string(i);
    line->UnitPrice = 4500 + 500 * i;
    line->Quantity = 1 + i % 3;
    for (int k = 0; k < 1 + i % 2; ++k) {
      TCartLineOption o;
      o.OptionGroupId = "group-" + std::to_string(k);
      o.OptionItemId = "item-" + std::to_string(k);
      o.OptionGroupName = "Group";
      o.OptionItemName = "Item";
      o.PriceDelta = 500;
      o.Quantity = 1;
      line->AddOption(o);
    }
    line->NetAmount = 4000;
    line->TaxAmount = 400;
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_SaveFiveLineOrder(benchmark::State& state) {
  TBenchDatabase db;
  TOrderRepository repo;
  TCartLineList lines = FiveLines();
  TOrderDraft draft;
  draft.StoreProfileId = "local-default-store";
  draft.OrderType = "store";
  draft.SalesChannel = "pos";
  draft.OrderStatus = "COMPLETED";
  draft.PaymentStatus = "paid";
  draft.PlacedAt = NowLocal();
  draft.Totals.Subtotal = 40000;
  draft.Totals.Total = 40000;
  TOrderTaxLine vat;
  vat.TaxCode = "KR_VAT";
  vat.TaxName = "VAT";
  vat.RateBp = 1000;
  vat.BaseAmount = 36364;
  vat.TaxAmount = 3636;
  draft.TaxLines = {vat};
  for (auto _ : state) {
    draft.OrderId = TAppId::NewId();
    for (auto& line : lines) line->LineId = TAppId::NewId();
    DbWrite([&] { repo.SaveOrder(draft, lines); });
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveFiveLineOrder)->Unit(benchmark::kMicrosecond);

void SeedCatalog(int menus, int groups, int itemsPerGroup, int groupsPerMenu) {
  DbWrite([&] {
    for (int c = 0; c < 20; ++c)
      Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
           "VALUES (:id, 'local-default-store', :name, :sort, 'x', 'x')",
           {{"id", "cat-" + std::to_string(c)}, {"name", "Category " + std::to_string(c)}, {"sort", std::to_string(c)}});
    for (int g = 0; g < groups; ++g) {
      const std::string gid = "grp-" + std::to_string(g);
      Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
           "sort_order, created_at, updated_at) VALUES (:id, 'local-default-store', :name, 'single', :min, :sort, "
           "'x', 'x')",
           {{"id", gid}, {"name", "Group " + std::to_string(g)}, {"min", g % 2 ? "1" : "0"}, {"sort", std::to_string(g)}});
      for (int i = 0; i < itemsPerGroup; ++i)
        Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, sort_order, created_at, "
             "updated_at) VALUES (:id, :gid, :name, 500, :sort, 'x', 'x')",
             {{"id", gid + "-item-" + std::to_string(i)}, {"gid", gid}, {"name", "Item " + std::to_string(i)},
              {"sort", std::to_string(i)}});
    }
    for (int m = 0; m < menus; ++m) {
      const std::string mid = "menu-" + std::to_string(m);
      Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
           "updated_at) VALUES (:id, 'local-default-store', :cat, :name, 4500, :sort, 'x', 'x')",
           {{"id", mid}, {"cat", "cat-" + std::to_string(m % 20)}, {"name", "Menu " + std::to_string(m)},
            {"sort", std::to_string(m)}});
      for (int k = 0; k < groupsPerMenu; ++k)
        Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
             "updated_at) VALUES (:id, :mid, :gid, :sort, 'x', 'x')",
             {{"id", mid + "-link-" + std::to_string(k)}, {"mid", mid}, {"gid", "grp-" + std::to_string((m + k) % groups)},
              {"sort", std::to_string(k)}});
    }
  });
}

void BM_LoadSaleCatalog(benchmark::State& state) {
  TBenchDatabase db;
  SeedCatalog(static_cast<int>(state.range(0)), 60, 6, 3);
  auto repo = TMenuCatalogRepository::Create();
  std::vector<TMenuCatalogItem> menus;
  std::vector<TOptionGroupInfo> groups;
  std::vector<TMenuOptionGroupLinkInfo> links;
  for (auto _ : state) {
    repo->ListSaleMenus("local-default-store", menus);
    repo->ListOptionGroups("local-default-store", groups);
    repo->ListOptionGroupLinks("local-default-store", links);
    benchmark::DoNotOptimize(menus.data());
    dmDatabase->ResetToIdle();
  }
  state.counters["menus"] = static_cast<double>(menus.size());
  state.counters["links"] = static_cast<double>(links.size());
}
BENCHMARK(BM_LoadSaleCatalog)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
