// What one totals computation costs through the tax service (settings read,
// definitions read, calculator, copying results to lines and totals) for a
// 5-line and a 100-line cart, in the default included-VAT mode, the
// item-exclusive mode and with two added (stacked) taxes. The goal for a
// 100-line cart is below 20 us in every mode.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "sales/TaxService.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

constexpr const char* kStore = "local-default-store";

std::string MakeTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

void OpenDatabase(const std::string& dir) {
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  DbWrite([] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES (:id, 'x', 'x')");
    q->ParamByName("id").SetAsString(kStore);
    q->ExecSQL();
  });
}

TCartLineList MakeCart(int lines, const std::vector<TTaxDefinition>& groups) {
  TCartLineList cart;
  for (int i = 0; i < lines; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = "line-" + std::to_string(i);
    line->MenuName = "Menu " + std::to_string(i);
    line->UnitPrice = 1500 + 700 * (i % 9);
    line->Quantity = 1 + i % 3;
    if (i % 4 == 0) {
      TCartLineOption o;
      o.PriceDelta = 500;
      o.Quantity = 1;
      line->AddOption(o);
    }
    if (i % 5 == 0) {
      line->ManualDiscount.Kind = dkPercent;
      line->ManualDiscount.Value = 10;
    }
    if (i % 7 == 3) line->TaxTreatment = TTaxTreatment::ttExempt;
    if (!groups.empty()) line->TaxDefinitionId = groups[static_cast<size_t>(i) % groups.size()].TaxDefinitionId;
    cart.push_back(std::move(line));
  }
  return cart;
}

// Args: cart lines, mode (0 included VAT, 1 item-exclusive, 2 added taxes).
void BM_TaxServiceTotals(benchmark::State& state) {
  std::string dir = MakeTempDir();
  OpenDatabase(dir);
  TTaxService service;
  std::vector<TTaxDefinition> groups;
  if (state.range(1) == 1) {
    TStoreTaxSettings settings;
    service.SaveItemExclusiveTaxSettings(kStore, settings,
                                         {{"STD", "Standard", 1000, "standard", "", ""},
                                          {"RED", "Reduced", 500, "reduced", "", ""},
                                          {"EXM", "Exempt", 0, "exempt", "", ""}});
    service.ListActiveTaxDefinitions(kStore, groups);
  } else if (state.range(1) == 2) {
    TStoreTaxSettings settings;
    settings.TaxMode = TStoreTaxMode::tmTaxExcluded;
    service.SaveIntlTaxSettings(kStore, settings, {{"TAX_1", "Sales tax", 800}, {"TAX_2", "City tax", 250}});
  } else {
    service.EnsureStoreTaxDefaults(kStore);
  }
  TCartLineList cart = MakeCart(static_cast<int>(state.range(0)), groups);
  TOrderDiscountState discount;
  discount.Kind = dkAmount;
  discount.Value = 1000;
  TCartTaxBreakdown breakdown;
  TCartTotals totals;
  for (auto _ : state) {
    service.CalculateCartTax(cart, discount, breakdown, kStore);
    service.ApplyLineTaxes(cart, breakdown);
    service.BreakdownToCartTotals(breakdown, totals);
    benchmark::DoNotOptimize(totals.Total);
  }
  state.SetLabel(state.range(1) == 1 ? "item_exclusive" : state.range(1) == 2 ? "added_taxes" : "tax_included");
  Database::FinalizeInstance();
  fs::remove_all(dir);
}
BENCHMARK(BM_TaxServiceTotals)
    ->ArgNames({"lines", "mode"})
    ->Args({5, 0})
    ->Args({100, 0})
    ->Args({5, 1})
    ->Args({100, 1})
    ->Args({5, 2})
    ->Args({100, 2})
    ->Unit(benchmark::kMicrosecond);

// The floor beside it: one pass over the same cart adding up each line's
// gross and net amounts, the least any totals computation does.
void BM_CartLinesBareSum(benchmark::State& state) {
  TCartLineList cart = MakeCart(static_cast<int>(state.range(0)), {});
  for (auto _ : state) {
    int64_t gross = 0, net = 0;
    for (const auto& line : cart) {
      gross += line->GrossAmount();
      net += line->NetLineAmount();
    }
    benchmark::DoNotOptimize(gross);
    benchmark::DoNotOptimize(net);
  }
}
BENCHMARK(BM_CartLinesBareSum)->ArgName("lines")->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
