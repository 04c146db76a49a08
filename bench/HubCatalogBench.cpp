// The main's menu catalog as its sub terminals ask for it through the hub on
// loopback, at 2,000, 6,000 and 18,000 menus: the UI thread's busy time per
// request and each request's time, for a catalog taken whole (every page of
// it) and for one the sub already holds (its etag), one sub beside sixteen
// asking at once; beside a bare read of the same rows on a connection of
// its own. Then a one-line append, whose line the main judges by its
// catalog: the UI thread's time per save at the same sizes, beside a store
// of one menu.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/UiDispatcher.h"
#include "core/UrlParts.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"

using namespace varnel;

namespace {

// Runs a hub and its client threads in one process, while the benchmark's own thread serves the UI
// queue. The hub benchmarks start their requests with std::async and serve that queue until the
// futures are ready, so answers that need the UI thread can be made. Hub() builds the store once
// and AddMenus only ever adds to it, so the benchmarks share one database and have to be
// registered in rising order of size. TTimedUi adds up the time of the calls it runs; the hub
// benchmarks clear that sum before an iteration's requests and read it after them.
constexpr int kSubs = 16;
constexpr const char* kStore = "local-default-store";
using TClock = std::chrono::steady_clock;

// Hub() registers the devices with these tokens and the requests send them, so both sides must
// build them here. Only indexes below kSubs are registered, which bounds the number of subs a
// benchmark may ask for.
std::string Token(int sub) { return "catalog-bench-token-" + std::to_string(sub); }

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The test dispatcher, each call it runs on the UI thread timed.
class TTimedUi final : public IUiDispatcher {
 public:
  // inner_ is already constructed when this body runs, so this object is registered after it and
  // calls pass through the timing wrappers.
  TTimedUi() { SetUiDispatcher(this); }
  // The wrapper holds fn by reference, which relies on the call being over when SendSync returns.
  // Post moves fn into its closure instead, since that call may run after the caller has gone on.
  void SendSync(const std::function<void()>& fn) override { inner_.SendSync([&] { Timed(fn); }); }
  void Post(std::function<void()> fn) override {
    inner_.Post([this, fn = std::move(fn)] { Timed(fn); });
  }
  void ProcessPending() override { inner_.ProcessPending(); }
  bool ServeUntil(const std::function<bool()>& pred, int timeoutMs) { return inner_.ServeUntil(pred, timeoutMs); }
  // Reads and clears the sum in one step, so a call made just before the requests discards earlier
  // work: 2,500,000 ns comes back as 2.5 and leaves zero.
  double TakeBusyMs() {
    const double ms = busyNs_.exchange(0) / 1e6;
    return ms;
  }

 private:
  // Only the outermost call is timed. A call of 10 ms that runs another of 4 ms inside itself adds
  // 10 ms, not 14.
  void Timed(const std::function<void()>& fn) {
    if (depth_++ > 0) {
      fn();
      --depth_;
      return;
    }
    const auto begin = TClock::now();
    // An outermost call that throws still adds the time it took before the exception goes on to
    // the dispatcher.
    try {
      fn();
    } catch (...) {
      --depth_;
      busyNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - begin).count();
      throw;
    }
    --depth_;
    busyNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - begin).count();
  }

  test::TTestUiDispatcher inner_;
  int depth_ = 0;  // the UI thread's only
  std::atomic<int64_t> busyNs_{0};
};

// The state all benchmarks here share. menus counts the rows inserted so far and is where AddMenus
// goes on; table is the one table the append benchmark orders on.
struct THub {
  std::string base;
  std::string dbPath;
  std::string table;
  int menus = 0;
  std::unique_ptr<TTimedUi> ui;
};

// Rows of about the size a store's menus have: a name, a description, a
// category and the usual flags.
void AddMenus(THub& hub, int upTo) {
  // The store never shrinks: asking for 2,000 menus after 6,000 would leave 6,000 and measure the
  // wrong size.
  if (hub.menus >= upTo) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "INSERT INTO menus (menu_id, store_profile_id, category_id, menu_code, name, description, base_price, "
        "sort_order, created_at, updated_at) VALUES (:id, :s, :c, :code, :name, :d, 4000, :sort, "
        "'2025-06-02T12:00:00', '2025-06-02T12:00:00')");
    auto link = dmDatabase->NewQuery(
        "INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, created_at, updated_at) "
        "VALUES (:id, :m, :g, 'x', 'x')");
    // Goes on from the rows already there, so no id repeats: growing from 2,000 to 6,000 inserts i
    // = 2000 to 5999.
    for (int i = hub.menus; i < upTo; ++i) {
      // The offset keeps the ids of equal length at these sizes. The first is menu-100000, the one
      // BM_AppendJudged orders.
      const std::string id = "menu-" + std::to_string(100000 + i);
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("s").SetAsString(kStore);
      q->ParamByName("c").SetAsString("cat-" + std::to_string(i % 20));
      q->ParamByName("code").SetAsString("M" + std::to_string(100000 + i));
      q->ParamByName("name").SetAsString("아이스 아메리카노 " + std::to_string(i));
      q->ParamByName("d").SetAsString("Espresso over ice, a double shot of the house blend, 355 ml");
      q->ParamByName("sort").SetAsInteger(i);
      q->ExecSQL();
      // One menu in twenty gets an option group, so 2,000 menus make 100 links. As i is a multiple
      // of 20 here, i % 40 alternates between 0 and 20.
      if (i % 20 == 0) {
        link->ParamByName("id").SetAsString("link-" + std::to_string(i));
        link->ParamByName("m").SetAsString(id);
        link->ParamByName("g").SetAsString("grp-" + std::to_string(i % 40));
        link->ExecSQL();
      }
    }
  });
  // Raised only once the write has returned, so an exception leaves the old count.
  hub.menus = upTo;
}

THub& Hub() {
  // Built on the first call and never deleted, so no destructor runs for it while the hub's
  // threads are alive.
  static THub* hub = [] {
    auto* h = new THub;
    bench::OpenMigratedDatabase("varnel-hub-catalog-bench");
    h->dbPath = TDbReadConnection::Source().Path;
    bench::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
                "('local-default-store', 'Store', 'x', 'x')");
    bench::Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
                "('local-default-terminal', '01', 'x', 'x')");
    // Parents go in before the rows that name them. These 20 categories, 40 groups and 200 option
    // items stay the same at every size; only menus and their links grow.
    DbWrite([] {
      for (int c = 0; c < 20; ++c)
        bench::Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, is_active, created_at, "
                    "updated_at) VALUES ('cat-" + std::to_string(c) + "', 'local-default-store', 'Category " +
                    std::to_string(c) + "', 1, 'x', 'x')");
      for (int g = 0; g < 40; ++g) {
        bench::Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, "
                    "updated_at) VALUES ('grp-" + std::to_string(g) + "', 'local-default-store', 'Group " +
                    std::to_string(g) + "', 'single', 'x', 'x')");
        for (int i = 0; i < 5; ++i)
          bench::Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, created_at, "
                      "updated_at) VALUES ('item-" + std::to_string(g) + "-" + std::to_string(i) + "', 'grp-" +
                      std::to_string(g) + "', 'Option " + std::to_string(i) + "', 500, 'x', 'x')");
      }
    });
    auto layouts = TTableLayoutRepository::Create();
    DbWrite([&] {
      layouts->EnsureSchema();
      const TTableLayoutInfo hall = layouts->AddLayout(kStore, "Bench", 1);
      h->table = layouts->AddTable(hall.LayoutId, "1", 0).TableId;
    });
    // The role, the approved devices, the dispatcher and the port are all set before Start, so no
    // request meets a half-prepared hub.
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    for (int i = 0; i < kSubs; ++i)
      TMultiPosSettingsService::UpsertApprovedDevice("sub-" + std::to_string(i), "Sub " + std::to_string(i), Token(i));
    h->ui = std::make_unique<TTimedUi>();
    const int port = test::FreeLoopbackPort();
    TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(port));
    std::string error;
    if (!TLocalHubHttpServer::Start(error)) {
      std::fprintf(stderr, "hub: %s\n", error.c_str());
      std::abort();
    }
    h->base = "http://127.0.0.1:" + std::to_string(port);
    return h;
  }();
  return *hub;
}

// One sub's take of the catalog: the first answer, then every further page
// of the same catalog (a main that pages it); the etag it came with. A main
// that refuses the catalog (500) is counted as such.
std::string FetchCatalog(const THub& hub, int sub, const std::string& heldEtag, bool& unchanged, bool& refused) {
  std::string error, answer;
  int status = 0;
  // Without a held etag the parameter is left out, which asks for the whole catalog. Encoding
  // keeps characters such as & or quotes in the etag from changing the query.
  const std::string first =
      "/hub/v1/menu-catalog?paged=1" + (heldEtag.empty() ? std::string() : "&etag=" + PercentEncode(heldEtag));
  unchanged = refused = false;
  if (!TLocalHubApiClient::Request("GET", hub.base, first, 30000, 5000, error, status, answer, "", Token(sub))) {
    if (status == 500) {
      refused = true;
      return std::string();
    }
    std::fprintf(stderr, "sub %d: catalog failed: %d %s %s\n", sub, status, error.c_str(), answer.substr(0, 200).c_str());
    std::abort();
  }
  const nlohmann::json root = nlohmann::json::parse(answer);
  unchanged = root.value("unchanged", false);
  const std::string etag = root.value("etag", std::string());
  // The first answer counts as page 0, so 3 pages mean two more requests, for 1 and 2. An answer
  // without the field is taken as complete.
  const int pages = root.value("pages", 1);
  for (int page = 1; page < pages; ++page) {
    // Naming the etag ties each further page to the catalog the first answer came from.
    const std::string path = "/hub/v1/menu-catalog?of=" + PercentEncode(etag) + "&page=" + std::to_string(page);
    if (!TLocalHubApiClient::Request("GET", hub.base, path, 30000, 5000, error, status, answer, "", Token(sub))) {
      std::fprintf(stderr, "sub %d: catalog page %d failed: %d %s\n", sub, page, status, error.c_str());
      std::abort();
    }
  }
  return etag;
}

// args: menus, subs asking at once, 1 when each holds the catalog's etag.
void BM_CatalogRequest(benchmark::State& state) {
  THub& hub = Hub();
  AddMenus(hub, static_cast<int>(state.range(0)));
  const int subs = static_cast<int>(state.range(1));
  const bool held = state.range(2) == 1;
  std::string etag;
  if (held) {
    // The request needs a thread of its own, as this one has to serve the UI queue. The async
    // policy matters too: a deferred future never reports ready, and the wait below would run to
    // its limit of ten minutes.
    auto first = std::async(std::launch::async, [&] {
      bool unchanged = false, refused = false;
      return FetchCatalog(hub, 0, std::string(), unchanged, refused);
    });
    hub.ui->ServeUntil([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 600000);
    // This first take stays out of the figures, since its UI time is cleared before the first run.
    // If it was refused, etag stays empty and the runs ask without one.
    etag = first.get();
  }
  std::vector<double> uiMs, requestMs;
  int unchangedAnswers = 0, refusals = 0;
  for (auto _ : state) {
    hub.ui->TakeBusyMs();
    struct TRun {
      double Ms = 0;
      bool Unchanged = false, Refused = false;
    };
    std::vector<std::future<TRun>> runs;
    for (int s = 0; s < subs; ++s)
      runs.push_back(std::async(std::launch::async, [&, s] {
        // Taken inside the thread, so starting the thread is not counted, but waiting for the UI
        // thread and fetching further pages are.
        const auto begin = TClock::now();
        TRun run;
        FetchCatalog(hub, s, etag, run.Unchanged, run.Refused);
        run.Ms = Ms(TClock::now() - begin);
        return run;
      }));
    hub.ui->ServeUntil(
        [&] {
          return std::all_of(runs.begin(), runs.end(),
                             [](auto& r) { return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        },
        600000);
    for (auto& r : runs) {
      const TRun run = r.get();
      requestMs.push_back(run.Ms);
      unchangedAnswers += run.Unchanged ? 1 : 0;
      refusals += run.Refused ? 1 : 0;
    }
    // The UI time is shared out among the subs: 48 ms for sixteen is 3 ms each. A request here
    // means one sub's whole take, with all its pages.
    uiMs.push_back(hub.ui->TakeBusyMs() / subs);
  }
  std::sort(requestMs.begin(), requestMs.end());
  std::sort(uiMs.begin(), uiMs.end());
  // The middle of the sorted values, the upper one for an even count: index 2 of 5 iterations.
  state.counters["ui_ms_per_request"] = uiMs[uiMs.size() / 2];
  state.counters["request_p50_ms"] = requestMs[requestMs.size() / 2];
  state.counters["request_max_ms"] = requestMs.back();
  // Totals over all iterations, not means: sixteen subs in 5 iterations give 80 when each answer
  // was unchanged.
  state.counters["unchanged"] = unchangedAnswers;
  state.counters["refused"] = refusals;
}

// The bare read: the catalog's rows on a read connection of its own.
void BM_CatalogBareRead(benchmark::State& state) {
  THub& hub = Hub();
  AddMenus(hub, static_cast<int>(state.range(0)));
  TDbReadSource source;
  source.Path = hub.dbPath;
  // Opened outside the loop, so the timing covers reading but not connecting.
  TDbReadConnection db(source);
  for (auto _ : state) {
    int64_t cells = 0;
    for (const char* table : {"menu_categories", "option_groups", "option_items", "menus", "menu_option_groups"}) {
      auto q = db.NewQuery(std::string("SELECT * FROM ") + table);
      for (q->Open(); !q->Eof(); q->Next())
        for (int f = 0; f < q->FieldCount(); ++f) cells += q->Field(f).AsString().size();
      q->Close();
    }
    db.EndRead();
    benchmark::DoNotOptimize(cells);
  }
}

// A one-line append through the hub, judged by the main's catalog: the UI
// thread's time per save. Arg: the menus of the store.
void BM_AppendJudged(benchmark::State& state) {
  THub& hub = Hub();
  AddMenus(hub, static_cast<int>(state.range(0)));
  // The name and price must match what AddMenus writes for menu 0, because the main judges the
  // line by its catalog.
  nlohmann::json line{{"menuId", "menu-100000"}, {"menuName", "아이스 아메리카노 0"}, {"unitPrice", 4000}, {"quantity", 1}};
  nlohmann::json body{{"terminalId", "sub-0"}, {"tableId", hub.table}, {"items", {line}}};
  // Every run uses the same table, so an order left active by an earlier run is closed before this
  // one creates its own.
  bench::Exec("UPDATE table_orders SET status = 'closed'");
  std::string orderId;
  std::vector<double> uiMs;
  for (auto _ : state) {
    hub.ui->TakeBusyMs();
    auto save = std::async(std::launch::async, [&] {
      std::string error, answer;
      int status = 0;
      // The first iteration creates the order and the others append to it. With 20 iterations the
      // create is one sample, which the median keeps from weighing much.
      const bool ok = orderId.empty()
                          ? TLocalHubApiClient::CreateTableOrder(hub.base, Token(0), body.dump(), error, status, answer)
                          : TLocalHubApiClient::AppendTableOrder(hub.base, Token(0), orderId, body.dump(), error,
                                                                 status, answer);
      if (!ok) {
        std::fprintf(stderr, "save failed: %d %s %s\n", status, error.c_str(), answer.substr(0, 200).c_str());
        std::abort();
      }
      // Written on the save's thread; save.get() comes before the next one starts, so two threads
      // never use orderId at once.
      if (orderId.empty()) orderId = nlohmann::json::parse(answer)["tableOrderId"];
    });
    hub.ui->ServeUntil([&] { return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 600000);
    save.get();
    uiMs.push_back(hub.ui->TakeBusyMs());
  }
  std::sort(uiMs.begin(), uiMs.end());
  state.counters["ui_ms_per_save"] = uiMs[uiMs.size() / 2];
}

}  // namespace

// Each size in turn (the store grows); the bare read first, then one sub
// beside sixteen, each taking the catalog whole and holding it.
BENCHMARK(BM_AppendJudged)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogBareRead)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Four runs: one sub and sixteen, each without and with a held etag. Real time is used because the
// work is spread over other threads.
BENCHMARK(BM_CatalogRequest)
    ->ArgsProduct({{2000}, {1, 16}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Has to stay ahead of the 6,000 runs, since they enlarge the store for everything after them.
BENCHMARK(BM_AppendJudged)->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogBareRead)->Arg(6000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogRequest)
    ->ArgsProduct({{6000}, {1, 16}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendJudged)->Arg(6000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogBareRead)->Arg(18000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogRequest)
    ->ArgsProduct({{18000}, {1, 16}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendJudged)->Arg(18000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // _Exit does not flush the C streams, so buffered output would be lost without this.
  std::fflush(nullptr);
  // The hub's threads still run: end without their teardown.
  std::_Exit(0);
}
