// What the cashier waits for from the payment popup's last tender to the
// next sale: the paid sale finalised as the tenders cover it, then the
// drawer and the receipt step (receipts off here, so no printer is timed),
// the customer display, the screen's new sale and its repaint; beside it
// the bare commit of the same two-line sale through the sale-flow service,
// without a screen. Each run is 50 sales.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/Database.h"
#include "printing/OrderPrintSettingsService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableLayoutRepository.h"
#include "screens/sales/untSalesMain.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"

using namespace varnel;

namespace {

using bench::Exec;

std::string OpenDatabase() {
  const std::string dir = bench::OpenMigratedDatabase();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Cafe', 'x', 'x')");
  Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
       "('local-default-terminal', '01', 'x', 'x')");
  for (int i = 0; i < 2; ++i)
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, sort_order, created_at, updated_at) "
         "VALUES ('m-" + std::to_string(i) + "', 'local-default-store', 'Menu " + std::to_string(i) + "', " +
         std::to_string(4000 + 500 * i) + ", " + std::to_string(i) + ", 'x', 'x')");
  // Start-up creates the table-order tables.
  DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
  return dir;
}

void AddTwoLines(TSalesFlowService& flow) {
  flow.Cart->AddItem("m-0", "Menu 0", 4000, {}, 1, TTaxTreatment::ttTaxable, "");
  flow.Cart->AddItem("m-1", "Menu 1", 4500, {}, 2, TTaxTreatment::ttTaxable, "");
}

// The popup as if the cashier had handed over the amount in cash (the sale
// stored as it covers the amount) and pressed OK on the completion page.
class TPaidInCash : public IPaymentPopup {
 public:
  bool Execute(QWidget*, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
               const TDutchPayContext&, const TPaymentPopupOptions&,
               const TPaymentPopupCallbacks& callbacks) override {
    TOrderPaymentEntry e;
    e.PaymentMethod = "cash";
    e.Amount = total;
    e.PaidAt = NowLocal();
    method = "cash";
    payments = {e};
    std::string error;
    if (!callbacks.OnStoreSale(method, payments, error)) std::abort();
    return true;
  }
};

void BM_PaymentOkToNewSaleReady(benchmark::State& state) {
  auto screen = std::make_unique<TfrmSalesMain>(nullptr);
  screen->resize(1024, 768);
  screen->show();
  QApplication::processEvents();
  screen->SetPaymentPopup(std::make_shared<TPaidInCash>());
  for (auto _ : state) {
    state.PauseTiming();
    AddTwoLines(screen->SalesFlow());
    state.ResumeTiming();
    screen->PayClick();
    QApplication::processEvents();
    screen->repaint();
    if (screen->SalesFlow().Cart->GetLineCount() != 0) std::abort();
  }
  screen.reset();
  QApplication::processEvents();
}
BENCHMARK(BM_PaymentOkToNewSaleReady)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCommitOfTheSameSale(benchmark::State& state) {
  TSalesFlowService flow;
  for (auto _ : state) {
    state.PauseTiming();
    AddTwoLines(flow);
    TOrderPaymentEntry e;
    e.PaymentMethod = "cash";
    e.Amount = 13000;
    e.PaidAt = NowLocal();
    TPaymentAttemptDraft attempt;
    state.ResumeTiming();
    flow.FinalizeSale("local-default-store", "cash", {e}, attempt);
    state.PauseTiming();
    flow.ResetSale();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareCommitOfTheSameSale)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv, OpenDatabase); }
