// How long the program takes from its start to the first paint of its main
// window on a database of 100,000 orders (bootstrap: open, schema check,
// providers, store context and the order count cross-check; then the
// window's construction, start screen and first show), beside the bare
// open of the same database file with one count of its orders.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QApplication>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/ServerSessionService.h"
#include "core/startup/AppBootstrap.h"
#include "hub/MultiPosSettingsService.h"
#include "shell/ShellServices.h"
#include "shell/untMain.h"
#include "ui/QtPlatformSeams.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

constexpr int kOrders = 100000;

// The program's own services, less the threads that would outlive one
// iteration (the daily backup of the whole file, the coordinator).
class TBenchServices final : public TShellServices {
 public:
  void StartDailyBackup() override {}
  void StartMultiPosCoordinator() override {}
  void PushStoreCurrency() override {}
};

// Notes the first paint of a window.
class TFirstPaint : public QObject {
 public:
  bool Painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted = true;
    return false;
  }
};

// One data folder with a migrated database of kOrders orders, made once.
const std::string& BenchDatabase() {
  static const std::string path = [] {
    std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    ::setenv("LOCALAPPDATA", tmpl.c_str(), 1);
    std::string error;
    if (!TAppBootstrap::TryInitialize(error)) std::abort();
    // A hundred paid, uploaded counter sales a day for a thousand days, each
    // with its day's number, as a store that has used the program for years.
    DbWrite([] {
      ExecSqlDirect(
          dmDatabase->Connection(),
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kOrders - 1) +
              "), d AS (SELECT i, date('2023-01-01', '+' || (i / 100) || ' days') AS day, "
              "4500 + i % 7 * 500 AS amount FROM n) "
              "INSERT INTO orders (order_id, order_no, store_profile_id, terminal_id, order_type, sales_channel, "
              "order_status, payment_status, payment_method, subtotal_amount, net_amount, total_amount, placed_at, "
              "completed_at, created_at, updated_at, display_order_no, business_date, terminal_daily_sequence, "
              "terminal_code_snapshot, sync_status) "
              "SELECT printf('bench-order-%06d', i), printf('%06d', i), 'local-default-store', "
              "'local-default-terminal', 'takeout', 'pos', 'CONFIRMED', 'paid', 'cash', amount, amount, amount, "
              "day || printf('T12:%02d:00', i % 60), day || printf('T12:%02d:30', i % 60), "
              "day || printf('T12:%02d:00', i % 60), day || printf('T12:%02d:30', i % 60), "
              "strftime('%Y%m%d', day) || printf('-01-%04d', 1 + i % 100), strftime('%Y%m%d', day), "
              "1 + i % 100, '01', 'synced' FROM d");
    });
    const std::string db = TLocalSchemaManager::GetDatabasePath();
    Database::FinalizeInstance();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    return db;
  }();
  return path;
}

void BM_StartToFirstPaintOfTheMainWindow(benchmark::State& state) {
  BenchDatabase();
  TBenchServices services;
  for (auto _ : state) {
    std::string error;
    if (!TAppBootstrap::TryInitialize(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    TFirstPaint paint;
    {
      TfrmMain window(&services);
      window.tmrClock->stop();
      window.installEventFilter(&paint);
      window.show();
      while (!paint.Painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      state.PauseTiming();
      window.removeEventFilter(&paint);
    }
    Database::FinalizeInstance();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstPaintOfTheMainWindow)->Unit(benchmark::kMillisecond);

void BM_BareOpenOfTheSameDatabase(benchmark::State& state) {
  const std::string& path = BenchDatabase();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders", -1, &count, nullptr);
    sqlite3_step(count);
    benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_BareOpenOfTheSameDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallQtPlatformSeams();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  UninstallQtPlatformSeams();
  const std::string& db = BenchDatabase();
  fs::remove_all(fs::path(db).parent_path().parent_path());
  return 0;
}
