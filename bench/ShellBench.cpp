// How long a start takes, on an empty store and on one with a year of
// history (100,000 orders of three lines - 300,000 lines - with their
// payments, attempts and tax lines), side by side, beside the bare open of
// the same database file:
// - BM_StartToPaintedMainWindow: the main block in this process, offscreen,
//   from the single-instance guard through the bootstrap (open, schema check,
//   providers, store context, the order count cross-check) to the first
//   paint of the main window (the toolkit's application object is made once).
// - BM_ProgramStartToBootstrapOk: the real program started as a process,
//   from the spawn to its "App bootstrap OK" log line, read from the log's
//   own time stamps.
// - BM_BareOpenOfTheSameDatabase: the history's file opened with the SQLite
//   C API and its orders counted once, the least any start does.
// Both databases have been started once before, as a store's database has.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QFont>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "backoffice/BackgroundServices.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/startup/AppBootstrap.h"
#include "core/startup/AppSingleInstance.h"
#include "hub/MultiPosSettingsService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "shell/untMain.h"
#include "ui/AppMessageDialog.h"
#include "ui/QtMessageDialogs.h"
#include "ui/QtPlatformSeams.h"
#include "ui/QtUiDispatcher.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace varnel;

namespace {

constexpr int kOrdersPerDay = 274;  // 100,000 a year

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "shell_bench: %s\n", what.c_str());
  std::abort();
}

void ExecRaw(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) Check(false, err ? err : sql);
}

std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> cols;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  return cols;
}

// Copies the template sale's rows of one table once per n of seq, every
// column as stored except the overridden ones.
void CloneRows(sqlite3* db, const std::string& table, const std::string& where,
               const std::map<std::string, std::string>& overrides) {
  std::string cols, exprs;
  for (const auto& c : Columns(db, table)) {
    if (!cols.empty()) {
      cols += ", ";
      exprs += ", ";
    }
    cols += c;
    auto it = overrides.find(c);
    exprs += it != overrides.end() ? it->second : "t." + c;
  }
  ExecRaw(db, "INSERT INTO " + table + " (" + cols + ") SELECT " + exprs + " FROM " + table + " t, seq WHERE " + where);
}

// One real cash sale of three lines (one with an option) through the sale
// flow, then copied so the store holds `orders` orders over the days before.
void AddHistory(int orders) {
  {
    TSalesFlowService flow;
    TCartLineOption ice;
    ice.OptionGroupId = "local-option-group-temperature";
    ice.OptionItemId = "local-option-item-ice";
    ice.OptionGroupName = "온도";
    ice.OptionItemName = "아이스";
    ice.PriceDelta = 500;
    ice.Quantity = 1;
    flow.ResetSale();
    flow.Cart->AddItem("local-menu-americano", "Americano", 4500, {ice}, 2, TTaxTreatment::ttTaxable, "");
    flow.Cart->AddItem("local-menu-latte", "Cafe Latte", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
    flow.Cart->AddItem("local-menu-cake", "Cake", 6000, {}, 1, TTaxTreatment::ttTaxable, "");
    TPaymentAttemptDraft attempt;
    flow.FinalizeSale(TStoreContextService::GetStoreId(), "cash", {}, attempt);
  }
  sqlite3* db = dmDatabase->RawHandle();
  const std::string n = "printf('%06d', seq.n)";
  const std::string day = "date('2025-01-01', '+' || (seq.n / " + std::to_string(kOrdersPerDay) + ") || ' days')";
  const std::string date = "strftime('%Y%m%d', " + day + ")";
  const std::string sequence = "(seq.n % " + std::to_string(kOrdersPerDay) + " + 1)";
  const std::string at = day + " || 'T' || printf('%02d:%02d:00', 8 + seq.n % 13, seq.n % 60)";
  const std::string id = " || '-h' || " + n;
  ExecRaw(db, "BEGIN");
  ExecRaw(db, "CREATE TEMP TABLE seq (n INTEGER PRIMARY KEY)");
  ExecRaw(db, "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " + std::to_string(orders - 1) +
                  ") INSERT INTO temp.seq SELECT n FROM s");
  CloneRows(db, "orders", "1",
            {{"order_id", "t.order_id" + id},
             {"order_no", "t.order_id" + id},
             {"display_order_no", date + " || '-01-' || printf('%04d', " + sequence + ")"},
             {"business_date", date},
             {"terminal_daily_sequence", sequence},
             {"factura_ticket_no", "strftime('%y%m%d', " + day + ") || printf('%04d%06X', " + sequence +
                                       ", seq.n * 2654435761 % 16777216)"},
             {"placed_at", at},
             {"created_at", at},
             {"updated_at", at}});
  CloneRows(db, "order_items", "t.order_id NOT LIKE '%-h%'",
            {{"order_item_id", "t.order_item_id" + id}, {"order_id", "t.order_id" + id}});
  CloneRows(db, "order_item_options", "t.order_item_id NOT LIKE '%-h%'",
            {{"order_item_option_id", "t.order_item_option_id" + id}, {"order_item_id", "t.order_item_id" + id}});
  CloneRows(db, "order_tax_lines", "t.order_id NOT LIKE '%-h%'",
            {{"order_tax_line_id", "t.order_tax_line_id" + id}, {"order_id", "t.order_id" + id}});
  CloneRows(db, "payment_attempts", "t.order_id NOT LIKE '%-h%'",
            {{"payment_attempt_id", "t.payment_attempt_id" + id}, {"order_id", "t.order_id" + id}});
  CloneRows(db, "order_payments", "t.order_id NOT LIKE '%-h%'",
            {{"order_payment_id", "t.order_payment_id" + id},
             {"order_id", "t.order_id" + id},
             {"payment_attempt_id", "t.payment_attempt_id" + id}});
  ExecRaw(db, "DROP TABLE temp.seq");
  ExecRaw(db, "COMMIT");
}

// Counts every painted frame of one widget.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~TPaintWatch() override { widget_->removeEventFilter(this); }
  bool Painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget_ && e->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  QWidget* widget_;
  bool painted_ = false;
};

// The main block's start, up to the main window's first paint.
std::unique_ptr<TfrmMain> Start() {
  std::string errorText;
  Check(TAppSingleInstance::Acquire(errorText), "single instance: " + errorText);
  Check(TAppBootstrap::TryInitialize(errorText), "bootstrap: " + errorText);
  LogLine("App bootstrap OK; log file: " + GetLogFilePath());
  auto window = std::make_unique<TfrmMain>();
  TAppSingleInstance::PublishMainWindow(static_cast<uint64_t>(window->winId()));
  TAiPolicyService::StartRefresh();
  TMultiPosSettingsService::EnsureDefaults();
  TPaintWatch watch(window.get());
  window->show();
  while (!watch.Painted()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return window;
}

void Stop(std::unique_ptr<TfrmMain> window) {
  window.reset();
  QCoreApplication::processEvents();
  FinalizeAppDatabase();
  TAppSingleInstance::Release();
}

// A data folder that has been started once, with `orders` orders of history.
class TStoreFolder {
 public:
  explicit TStoreFolder(int orders) {
    std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
    Check(::mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    dir_ = tmpl;
    Use();
    auto window = Start();
    if (orders > 0) AddHistory(orders);
    Stop(std::move(window));
    // The start after the history came in, as every later one of the store.
    Stop(Start());
  }
  ~TStoreFolder() { fs::remove_all(dir_); }
  void Use() const {
    ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

TStoreFolder& Folder(int orders) {
  static std::map<int, std::unique_ptr<TStoreFolder>> folders;
  auto& f = folders[orders];
  if (!f) f = std::make_unique<TStoreFolder>(orders);
  f->Use();
  return *f;
}

// The measured starts only, for a profiler to select (--toggle-collect).
[[gnu::noinline]] std::unique_ptr<TfrmMain> MeasuredStart() { return Start(); }

void BM_StartToPaintedMainWindow(benchmark::State& state) {
  Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto window = MeasuredStart();
    state.PauseTiming();
    Stop(std::move(window));
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) ? "history" : "empty");
}
BENCHMARK(BM_StartToPaintedMainWindow)->ArgName("orders")->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareOpenOfTheSameDatabase(benchmark::State& state) {
  Folder(static_cast<int>(state.range(0)));
  const std::string path = TLocalSchemaManager::GetDatabasePath();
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
  state.SetLabel(state.range(0) ? "history" : "empty");
}
BENCHMARK(BM_BareOpenOfTheSameDatabase)->ArgName("orders")->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

// Milliseconds since midnight of a log line's "yyyy-mm-dd hh:nn:ss.zzz" stamp.
int64_t LogStampMs(const std::string& line) {
  int h = 0, m = 0, s = 0, ms = 0;
  if (std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
  return ((h * 60 + m) * 60 + s) * 1000LL + ms;
}

std::string LastLineWith(const std::string& dir, const std::string& text) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(dir + "/VarnelAI/logs")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) found = line;
  }
  return found;
}

void BM_ProgramStartToBootstrapOk(benchmark::State& state) {
  const TStoreFolder& folder = Folder(static_cast<int>(state.range(0)));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (!StartsWith(v, "QT_QPA_PLATFORM=")) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = VARNEL_APP_PATH;
  char* argv[] = {path.data(), nullptr};
  const std::string marker = "App bootstrap OK; log file: ";
  for (auto _ : state) {
    const std::string before = LastLineWith(folder.Dir(), marker);
    const auto wall = std::chrono::system_clock::now();
    pid_t pid = 0;
    Check(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0, "spawn");
    std::string line;
    for (int i = 0; i < 30000; ++i) {
      line = LastLineWith(folder.Dir(), marker);
      if (!line.empty() && line != before) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Check(!line.empty() && line != before, "the program did not start");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The start's wall time from the clock the log writes with.
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    const auto sub = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    const int64_t startMs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + sub;
    int64_t elapsed = LogStampMs(line) - startMs;
    if (elapsed < 0) elapsed += 24 * 3600 * 1000LL;
    state.SetIterationTime(static_cast<double>(elapsed) / 1000.0);
  }
  state.SetLabel(state.range(0) ? "history" : "empty");
}
BENCHMARK(BM_ProgramStartToBootstrapOk)
    ->ArgName("orders")
    ->Arg(0)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  app.setApplicationName("Varnel AI");
  app.setFont(QFont("Noto Sans CJK KR", 10));
  InstallQtMessageDialogs();
  InstallQtPlatformSeams();
  InstallCardMessageBox();
  TQtUiDispatcher dispatcher;
  SetUiDispatcher(&dispatcher);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  UninstallCardMessageBox();
  UninstallQtPlatformSeams();
  SetUiDispatcher(nullptr);
  CloseLogStream();
  return 0;
}
