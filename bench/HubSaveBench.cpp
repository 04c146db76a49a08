// Table-order saves through the hub on loopback: first the ceiling, a bare
// durable transaction of as many pages as a save changes; then one sub
// terminal alone and 2, 4, 8 and 16 saving at once, without a kitchen
// printer and with the kitchen printer double printing every save's ticket,
// in the same run. Every sub opens its own table and appends to it one line
// a save through the hub client; the test dispatcher plays the UI thread
// while a prober posts calls to it as a cashier's taps do. Reported: saves
// per second in all, their ratio to one sub's and to the ceiling, a save's
// p50 and p99, and the posted calls' wait (p99, max). Then the store's own pace: each sub saving once a second, the sixteen's
// p99 against the single sub's p50; and a read on a kept-alive connection
// against one on a fresh connection (a reply held back for the client's
// delayed acknowledgement shows here); and one sub's saves beside sixteen
// clients sending a byte a second, against the same sub alone. Then how
// long a call posted to the UI thread (a cashier's tap) waits to run while
// 1, 5 and 20 subs save at once, each from an address of its own: 1,000-line
// saves and one-line appends, for a call and for a call that reads, beside
// the bare write of the same rows on the UI thread and the wait with no sub
// saving.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/SqlLayer.h"
#include "data/OrderRepository.h"
#include "sales/CartService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "tables/TableOrderRepository.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubUiTurns.h"
#include "hub/server/LocalHubHttpServer.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "support/PrinterDoubles.h"
#include "support/LoopbackSockets.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"
#include "BenchSupport.h"

using namespace varnel;

namespace {

constexpr int kMaxSubs = 20;
constexpr int kSavesPerSub = 25;
constexpr const char* kStore = "local-default-store";

using bench::Exec;

std::string Token(int sub) { return "bench-token-" + std::to_string(sub); }

struct THub {
  std::string dir;
  std::string base;
  std::vector<std::string> tables;
  std::unique_ptr<test::TTestUiDispatcher> dispatcher;
};

THub* g_hub = nullptr;

THub& Hub() {
  static THub* hub = g_hub = [] {
    auto* h = new THub;
    h->dir = bench::OpenMigratedDatabase("varnel-hub-bench");
    Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
         "('local-default-store', 'Store', 'x', 'x')");
    Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
         "('local-default-terminal', '01', 'x', 'x')");
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, created_at, updated_at) VALUES "
         "('m-coffee', 'local-default-store', 'Coffee', 4000, 'x', 'x')");
    // The options the largest lines carry, sold here at their price: the hub
    // refuses a line off its catalog.
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, updated_at) "
         "VALUES ('g-size', 'local-default-store', 'Size', 'single', 'x', 'x')");
    for (int o = 0; o <= 100; ++o)
      Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, created_at, updated_at) "
           "VALUES ('o-" + std::to_string(o) + "', 'g-size', 'Large', 500, 'x', 'x')");
    auto layouts = TTableLayoutRepository::Create();
    DbWrite([&] {
      layouts->EnsureSchema();
      const TTableLayoutInfo hall = layouts->AddLayout(kStore, "Bench", 1);
      for (int i = 0; i < kMaxSubs; ++i) h->tables.push_back(layouts->AddTable(hall.LayoutId, std::to_string(i + 1), i).TableId);
    });
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    for (int i = 0; i < kMaxSubs; ++i)
      TMultiPosSettingsService::UpsertApprovedDevice("sub-" + std::to_string(i), "Sub " + std::to_string(i), Token(i));
    h->dispatcher = std::make_unique<test::TTestUiDispatcher>();
    // The first free port of a range away from the default one.
    for (int port = 32021; port < 32121; ++port) {
      TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(port));
      std::string error;
      if (TLocalHubHttpServer::Start(error)) {
        h->base = "http://127.0.0.1:" + std::to_string(port);
        break;
      }
    }
    if (h->base.empty()) std::abort();
    return h;
  }();
  return *hub;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

// Saves the main did not answer as stored (the client's bound passed, say):
// counted, and the sub's series ends there.
std::atomic<int64_t> g_failedSaves{0};

// One save of the sub's through the hub client: the first creates its
// table's order (orderId empty), the next append one line to it. False,
// told and counted, when it failed.
bool SaveOnce(const THub& hub, int sub, std::string& orderId) {
  nlohmann::json line{{"menuId", "m-coffee"}, {"menuName", "Coffee"}, {"unitPrice", 4000}, {"quantity", 1}};
  nlohmann::json body{{"terminalId", "sub-" + std::to_string(sub)}, {"tableId", hub.tables[sub]}, {"items", {line}}};
  std::string error, answer;
  int status = 0;
  const bool ok = orderId.empty()
                      ? TLocalHubApiClient::CreateTableOrder(hub.base, Token(sub), body.dump(), error, status, answer)
                      : TLocalHubApiClient::AppendTableOrder(hub.base, Token(sub), orderId, body.dump(), error, status,
                                                             answer);
  if (!ok) {
    std::fprintf(stderr, "sub %d: save failed: %d %s\n", sub, status, error.c_str());
    ++g_failedSaves;
    return false;
  }
  if (orderId.empty()) orderId = nlohmann::json::parse(answer)["tableOrderId"];
  return true;
}

// A sub's saves: the first creates its table order, the rest append to it;
// paced, they come once a second from a random moment of the first second.
// The milliseconds of each save.
std::vector<double> SaveSeries(const THub& hub, int sub, int count, bool paced) {
  std::mt19937 rng(static_cast<uint32_t>(sub * 7919 + 1));
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(rng));
  std::vector<double> ms;
  std::string orderId;
  for (int i = 0; i < count; ++i) {
    if (paced) {
      std::this_thread::sleep_until(next);
      next += std::chrono::seconds(1);
    }
    const auto begin = std::chrono::steady_clock::now();
    if (!SaveOnce(hub, sub, orderId)) break;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  return ms;
}

std::vector<double> RunSub(const THub& hub, int sub) { return SaveSeries(hub, sub, kSavesPerSub, false); }

// Runs the subs on their own threads while this thread serves the UI queue;
// with longestCall, one call at a time, keeping the longest call's milliseconds.
std::vector<double> RunSubs(THub& hub, int subs, std::vector<double> (*run)(const THub&, int),
                            double* longestCall = nullptr) {
  std::vector<std::future<std::vector<double>>> runs;
  for (int s = 0; s < subs; ++s) runs.push_back(std::async(std::launch::async, run, std::cref(hub), s));
  const auto done = [&] {
    return std::all_of(runs.begin(), runs.end(),
                       [](auto& r) { return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  };
  if (!longestCall) hub.dispatcher->ServeUntil(done, 600000);
  while (longestCall && !done()) {
    const auto begin = std::chrono::steady_clock::now();
    if (!hub.dispatcher->RunOne()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    *longestCall = std::max(*longestCall,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  std::vector<double> all;
  for (auto& r : runs) {
    const auto ms = r.get();
    all.insert(all.end(), ms.begin(), ms.end());
  }
  hub.dispatcher->RunPending();
  return all;
}

// Posts one call at a time to the UI thread from a thread of its own, as the
// cashier's taps and the screens' own posted work reach it, and keeps how
// long each waited before it ran; a call that reads (a tap that shows the
// open tables) counts until its read is done.
class TUiProber {
 public:
  explicit TUiProber(test::TTestUiDispatcher& ui, bool reads = false) : ui_(ui) {
    thread_ = std::thread([this, reads] {
      while (!stop_) {
        auto ran = std::make_shared<std::promise<void>>();
        auto future = ran->get_future();
        const auto posted = std::chrono::steady_clock::now();
        ui_.Post([this, ran, posted, reads] {
          if (reads) benchmark::DoNotOptimize(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM table_orders WHERE status = 'active'"));
          waits_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
          ran->set_value();
        });
        future.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ended_ = true;
    });
  }
  // The waits, once the prober has ended (the UI thread goes on serving meanwhile).
  std::vector<double> Stop() {
    stop_ = true;
    ui_.ServeUntil([&] { return ended_.load(); }, 60000);
    thread_.join();
    return waits_;
  }

 private:
  test::TTestUiDispatcher& ui_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<double> waits_;  // written on the UI thread only
  std::atomic<bool> ended_{false};
};

// ---- many subs saving at once, with and without a kitchen printer ------------

// The kitchen printer of the saves that print: the TCP printer double, for the process.
test::TTcpPrinterDouble& KitchenPrinter() {
  static auto* printer = new test::TTcpPrinterDouble;
  return *printer;
}

// Every save's kitchen ticket goes to the printer double (on), or the store
// has no kitchen printer (off: its profile disabled, as the other
// benchmarks here run).
void UseKitchenPrinter(bool on) {
  TPrinterProfile p = test::TcpKitchenPrinter(KitchenPrinter().Port());
  p.IsEnabled = on;
  TPrinterProfileRepository::Upsert(p);
}

// The pages of the database file one append through the hub changes: the
// file compared page by page before and after the save's own write and the
// turns around it, the kitchen work it leaves queued not yet run.
int PagesOfOneAppend(THub& hub) {
  const std::string path = TDbReadConnection::Source().Path;
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  Exec("UPDATE table_orders SET status = 'closed'");
  std::string orderId;
  auto save = [&] {
    const uint64_t begun = THubUiTurns::CountsForTests().Begun;
    auto run = std::async(std::launch::async, [&] {
      if (!SaveOnce(hub, 0, orderId)) std::abort();
    });
    // Its two turns (checks, the store's begin), and nothing posted after them.
    while (THubUiTurns::CountsForTests().Begun < begun + 2)
      if (!hub.dispatcher->RunOne()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    run.get();
  };
  save();
  save();
  hub.dispatcher->RunPending();
  dmDatabase->ResetToIdle();
  const std::string before = read();
  save();
  const std::string after = read();
  hub.dispatcher->RunPending();
  const size_t page = static_cast<size_t>(dmDatabase->QueryScalarInt64("PRAGMA page_size"));
  int changed = 0;
  for (size_t at = 0; at < after.size(); at += page)
    if (at >= before.size() || after.compare(at, page, before, at, page) != 0) ++changed;
  return changed;
}

// The ceiling of the saves: a bare durable transaction (BenchSupport's sale
// pages, on a connection of its own at the program's durability, in the
// hub's folder) of as many pages as one append through the hub changes.
struct TSaveCeiling {
  int Pages = 0;
  std::unique_ptr<bench::TBareSalePages> Bare;
  // The milliseconds of each of `count` transactions.
  std::vector<double> Run(int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      Bare->Write();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    return ms;
  }
};

TSaveCeiling& Ceiling() {
  static TSaveCeiling* ceiling = [] {
    auto* c = new TSaveCeiling;
    THub& hub = Hub();
    c->Pages = PagesOfOneAppend(hub);
    c->Bare = std::make_unique<bench::TBareSalePages>(hub.dir + "/bare.db", std::max(1, c->Pages / 2));
    return c;
  }();
  return *ceiling;
}

// Transactions a second of the milliseconds each took.
double PerSecond(const std::vector<double>& ms) {
  double sum = 0;
  for (double v : ms) sum += v;
  return sum > 0 ? 1000.0 * static_cast<double>(ms.size()) / sum : 0;
}

void BM_HubSaveBareTransaction(benchmark::State& state) {
  UseKitchenPrinter(false);
  TSaveCeiling& ceiling = Ceiling();
  std::vector<double> ms;
  for (auto _ : state) {
    const std::vector<double> one = ceiling.Run(1);
    ms.insert(ms.end(), one.begin(), one.end());
  }
  state.counters["save_pages"] = ceiling.Pages;
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["per_s"] = PerSecond(ms);
}

std::atomic<int64_t> g_busyLooks{0};
void CountedBusySleep(int ms) {
  ++g_busyLooks;
  sqlite3_sleep(ms);
}

constexpr int kCeilingTransactions = 40;

// Args: how many subs save at once, each on its own table, one line a save;
// and whether a kitchen printer prints every save's ticket. Each run is
// paired with the same saves made one sub at a time and with the bare
// transactions of the ceiling, right before it, so that load on the machine
// or its disk meets all three alike. Reported: the saves a second in all (saves_per_s), their
// ratio to one sub's at a time (ratio_to_single) and to the ceiling's transactions a
// second (of_ceiling, ceiling_per_s; ceiling_max_ms its longest), a save's
// p50 and p99, and how long a
// call posted to the UI thread meanwhile waited to run (p99, max) beside the
// longest call the UI thread ran (ui_longest_call_ms); and what
// the turns came to: commits that waited for a hub turn (to their bound),
// turns handed back for a commit, UI-thread writes that waited for a
// worker's, and looks at a lock another connection held.
void BM_HubSaves(benchmark::State& state) {
  THub& hub = Hub();
  TSaveCeiling& ceiling = Ceiling();
  const int subs = static_cast<int>(state.range(0));
  const int printer = static_cast<int>(state.range(1));
  UseKitchenPrinter(printer == 1);
  std::vector<double> all, waits, bare;
  double seconds = 0, singleSeconds = 0, longestCall = 0;
  int64_t saves = 0, singleSaves = 0;
  const TDbUiReadTurnWaits turnsBefore = DbUiReadTurnWaitsForTests();
  const int64_t failedBefore = g_failedSaves.load();
  const int uiWriteWaitsBefore = DbWriteTurnWaitsForTests();
  g_busyLooks = 0;
  TSqlConnection::SetBusySleepForTests(CountedBusySleep);
  // The tickets printed and the notices served before the next run.
  auto settle = [&] {
    hub.dispatcher->ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000);
    hub.dispatcher->RunPending();
  };
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<double> ceilingMs = ceiling.Run(kCeilingTransactions);
    bare.insert(bare.end(), ceilingMs.begin(), ceilingMs.end());
    Exec("UPDATE table_orders SET status = 'closed'");  // every sub opens its table again
    if (subs > 1) {
      // The same saves, one sub at a time: as long a run, meeting the disk's moments alike.
      const auto singleBegin = std::chrono::steady_clock::now();
      auto one = std::async(std::launch::async, [&] {
        int64_t made = 0;
        for (int s = 0; s < subs; ++s) made += static_cast<int64_t>(RunSub(hub, s).size());
        return made;
      });
      hub.dispatcher->ServeUntil([&] { return one.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 600000);
      singleSaves += one.get();
      singleSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - singleBegin).count();
      settle();
      Exec("UPDATE table_orders SET status = 'closed'");
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    TUiProber prober(*hub.dispatcher);
    const std::vector<double> ms = RunSubs(hub, subs, RunSub, &longestCall);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::vector<double> waited = prober.Stop();
    all.insert(all.end(), ms.begin(), ms.end());
    waits.insert(waits.end(), waited.begin(), waited.end());
    saves += static_cast<int64_t>(ms.size());
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  const double perSecond = seconds > 0 ? saves / seconds : 0;
  const double singlePerSecond = subs == 1 ? perSecond : singleSeconds > 0 ? singleSaves / singleSeconds : 0;
  const double ceilingPerSecond = PerSecond(bare);
  state.counters["saves_per_s"] = perSecond;
  state.counters["p50_ms"] = Percentile(all, 0.5);
  state.counters["p99_ms"] = Percentile(all, 0.99);  // wanted at sixteen: 500 at most
  state.counters["ui_wait_p99_ms"] = Percentile(waits, 0.99);  // wanted: about 50 at most
  state.counters["ui_wait_max_ms"] = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
  // The longest call the UI thread ran meanwhile: a posted call queued behind it waited as long.
  state.counters["ui_longest_call_ms"] = longestCall;
  if (singlePerSecond > 0) state.counters["ratio_to_single"] = perSecond / singlePerSecond;  // wanted: 1 at least
  state.counters["ceiling_per_s"] = ceilingPerSecond;
  // The disk's own worst moments meanwhile: a posted call that waits for a
  // write of the UI thread's waits this long at least.
  state.counters["ceiling_max_ms"] = bare.empty() ? 0 : *std::max_element(bare.begin(), bare.end());
  if (ceilingPerSecond > 0) state.counters["of_ceiling"] = perSecond / ceilingPerSecond;
  TSqlConnection::SetBusySleepForTests(nullptr);
  const TDbUiReadTurnWaits turns = DbUiReadTurnWaitsForTests();
  state.counters["commits_waited"] = turns.Commits - turnsBefore.Commits;
  state.counters["commits_to_bound"] = turns.CommitsToTheBound - turnsBefore.CommitsToTheBound;
  state.counters["turns_handed_back"] = turns.ReadTurns - turnsBefore.ReadTurns;
  state.counters["ui_write_waits"] = DbWriteTurnWaitsForTests() - uiWriteWaitsBefore;
  state.counters["busy_looks"] = g_busyLooks.load();
  state.counters["failed_saves"] = static_cast<double>(g_failedSaves.load() - failedBefore);  // wanted: none
  if (printer == 1) UseKitchenPrinter(false);
}

constexpr int kPacedSaves = 8;

// One sub saving once a second.
std::vector<double> RunPacedSub(const THub& hub, int sub) { return SaveSeries(hub, sub, kPacedSaves, true); }

double g_singlePacedP50 = 0;

void BM_HubSavesOncePerSecond(benchmark::State& state) {
  THub& hub = Hub();
  const int subs = static_cast<int>(state.range(0));
  std::vector<double> all;
  for (auto _ : state) {
    state.PauseTiming();
    Exec("UPDATE table_orders SET status = 'closed'");
    state.ResumeTiming();
    const auto ms = RunSubs(hub, subs, RunPacedSub);
    all.insert(all.end(), ms.begin(), ms.end());
  }
  const double p50 = Percentile(all, 0.5);
  const double p99 = Percentile(all, 0.99);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  state.counters["saves"] = static_cast<double>(all.size());
  if (subs == 1) {
    g_singlePacedP50 = p50;
  } else if (g_singlePacedP50 > 0) {
    // Wanted: at most 3.
    state.counters["p99_over_single_p50"] = p99 / g_singlePacedP50;
  }
}

// One GET of the tables on the connection; the milliseconds, or -1.
double ReadTables(int fd, bool close) {
  const std::string request = std::string("GET /hub/v1/tables HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") +
                              Token(0) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
  const auto begin = std::chrono::steady_clock::now();
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return -1;
  std::string in;
  char buf[16384];
  size_t end = std::string::npos, length = 0;
  while (end == std::string::npos || in.size() < end + 4 + length) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return -1;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return -1;
    in.append(buf, static_cast<size_t>(n));
    if (end == std::string::npos && (end = in.find("\r\n\r\n")) != std::string::npos) {
      std::string head = in.substr(0, end);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
      const size_t cl = head.find("\r\ncontent-length:");
      length = cl == std::string::npos ? 0 : std::strtoull(head.c_str() + cl + 17, nullptr, 10);
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Below the hub's requests per kept-alive connection (100).
constexpr int kReads = 50;

std::vector<double> ReadsKeptAlive(const THub& hub, int) {
  const int fd = varnel::test::ConnectLoopback(std::stoi(hub.base.substr(hub.base.rfind(':') + 1)));
  std::vector<double> ms;
  for (int i = 0; i < kReads; ++i) ms.push_back(ReadTables(fd, false));
  ::close(fd);
  return ms;
}

std::vector<double> ReadsFresh(const THub& hub, int) {
  const int port = std::stoi(hub.base.substr(hub.base.rfind(':') + 1));
  std::vector<double> ms;
  for (int i = 0; i < kReads; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const int fd = varnel::test::ConnectLoopback(port);
    const double read = ReadTables(fd, true);
    ::close(fd);
    ms.push_back(read < 0 ? -1 : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  return ms;
}

double g_freshReadP50 = 0;

// Arg 0: a fresh connection per read (the baseline); 1: one kept-alive connection.
void BM_HubRead(benchmark::State& state) {
  THub& hub = Hub();
  const bool keptAlive = state.range(0) == 1;
  std::vector<double> all;
  for (auto _ : state) {
    const auto ms = RunSubs(hub, 1, keptAlive ? ReadsKeptAlive : ReadsFresh);
    if (std::any_of(ms.begin(), ms.end(), [](double v) { return v < 0; })) std::abort();
    all.insert(all.end(), ms.begin(), ms.end());
  }
  const double p50 = Percentile(all, 0.5);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = Percentile(all, 0.99);
  if (!keptAlive)
    g_freshReadP50 = p50;
  else if (g_freshReadP50 > 0)
    state.counters["ratio_to_fresh"] = p50 / g_freshReadP50;  // wanted: at most 2
}

// Sixteen clients, each from an address of its own, sending a request head
// one byte a second while the benchmark runs.
class TTricklers {
 public:
  TTricklers(int port) {
    for (int i = 0; i < 16; ++i) fds_.push_back(varnel::test::ConnectLoopbackFrom(("127.0.6." + std::to_string(i + 1)).c_str(), port));
    thread_ = std::thread([this] {
      const std::string head = "GET /hub/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'p') + "\r\n\r\n";
      for (size_t i = 0; i < head.size() && !stop_; ++i) {
        for (int fd : fds_) ::send(fd, &head[i], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        for (int t = 0; t < 10 && !stop_; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~TTricklers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr int kTrickledSaves = 40;

// One sub saving every 50 ms.
std::vector<double> RunQuickSub(const THub& hub, int sub) {
  std::vector<double> ms;
  std::string orderId;
  for (int i = 0; i < kTrickledSaves; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    if (!SaveOnce(hub, sub, orderId)) std::abort();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ms;
}

double g_aloneP99 = 0;

// Arg 0: the sub alone (the baseline); 1: beside sixteen trickling clients.
void BM_HubSavesBesideTricklers(benchmark::State& state) {
  THub& hub = Hub();
  const bool trickling = state.range(0) == 1;
  std::vector<double> all;
  for (auto _ : state) {
    state.PauseTiming();
    Exec("UPDATE table_orders SET status = 'closed'");
    std::unique_ptr<TTricklers> tricklers;
    if (trickling) tricklers = std::make_unique<TTricklers>(std::stoi(hub.base.substr(hub.base.rfind(':') + 1)));
    state.ResumeTiming();
    const auto ms = RunSubs(hub, 1, RunQuickSub);
    all.insert(all.end(), ms.begin(), ms.end());
  }
  const double p99 = Percentile(all, 0.99);
  state.counters["p50_ms"] = Percentile(all, 0.5);
  state.counters["p99_ms"] = p99;  // wanted beside the tricklers: under 100
  if (!trickling)
    g_aloneP99 = p99;
  else if (g_aloneP99 > 0)
    state.counters["p99_ratio_to_alone"] = p99 / g_aloneP99;
}


// ---- the largest save and append the order rule allows ----------------------

// A line as a sub terminal sends it, with its options.
nlohmann::json FullLine(int i, int options) {
  nlohmann::json opts = nlohmann::json::array();
  for (int o = 0; o < options; ++o)
    opts.push_back({{"optionGroupId", "g-size"},
                    {"optionItemId", "o-" + std::to_string(o)},
                    {"optionGroupName", "Size"},
                    {"optionName", "Large"},
                    {"priceDelta", 500},
                    {"quantity", 1}});
  return {{"menuId", "m-coffee"},       {"menuName", "Coffee " + std::to_string(i)},
          {"unitPrice", 4000},          {"quantity", 1},
          {"taxTreatment", "taxable"},  {"taxDefinitionId", ""},
          {"autoDiscountKind", "none"}, {"autoDiscountValue", 0},
          {"autoDiscountReason", ""},   {"autoDiscountMinQuantity", 0},
          {"manualDiscountKind", "none"}, {"manualDiscountValue", 0},
          {"manualDiscountReason", ""}, {"options", opts}};
}

// The most lines an order holds, each with as many options as one body can carry.
nlohmann::json LargestItems(int lines) {
  constexpr size_t kBodyBound = 1u << 20;
  nlohmann::json best;
  for (int options = 0; options <= 100; ++options) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < lines; ++i) items.push_back(FullLine(i, options));
    if (items.dump().size() + 200 > kBodyBound) break;
    best = std::move(items);
  }
  return best;
}

// Serves the UI queue one call at a time until done holds; the longest call
// in milliseconds.
double ServeTimingTurns(THub& hub, const std::function<bool()>& done) {
  double longest = 0;
  while (!done()) {
    const auto begin = std::chrono::steady_clock::now();
    if (!hub.dispatcher->RunOne()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    longest = std::max(longest, ms);
  }
  return longest;
}

constexpr int kLargestLines = 1000;

// The same rows written bare: the order's lines and options through the
// stores' own writes (the sale order and the table order, as a save writes
// both), in one write on the UI thread, with nothing of the hub around them:
// a fresh order for the create's baseline, the same order written again for
// the append's.
double BareWrite(const nlohmann::json& items, const std::string& tableId, bool again) {
  TCartService cart(nullptr);
  for (const auto& item : items)
    TLocalHubTableOrderService::AppendLineToCart(cart, TLocalHubTableOrderService::ReadLineJson(item, false));
  TCartLineList& lines = cart.Lines;
  TOrderDraft draft;
  draft.OrderId = "bare-sale";
  draft.StoreProfileId = kStore;
  draft.PlacedAt = NowLocal();
  int64_t revision = 0;
  auto write = [&] {
    DbWrite([&] {
      TOrderRepository().SaveOrder(draft, lines);
      TTableOrderRepository().SaveActiveTableOrder(kStore, tableId, draft.OrderId, 1, 0, {}, lines, -1, revision);
    });
  };
  if (again) write();
  const auto begin = std::chrono::steady_clock::now();
  write();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  // Gone again, so that each run writes a fresh order.
  Exec("DELETE FROM table_orders WHERE order_id = 'bare-sale'");
  Exec("DELETE FROM orders WHERE order_id = 'bare-sale'");
  return ms;
}

double g_bareWriteMs[2] = {0, 0};

// Arg 0: the bare write of the largest order's rows (the baseline of the
// create), 1: the same written again over them (the baseline of the
// append); 2: that order created through the hub; 3: one line appended to
// an order one line short of the most. Reported: the longest UI-thread turn
// while the request ran and the work it left (kitchen, notices), and for the
// hub's requests its ratio to its bare write.
void BM_HubLargestOrder(benchmark::State& state) {
  THub& hub = Hub();
  const int kind = static_cast<int>(state.range(0));
  const bool bare = kind < 2;
  const bool append = kind == 1 || kind == 3;
  const nlohmann::json items = LargestItems(kLargestLines);
  const nlohmann::json shortOne = LargestItems(kLargestLines - 1);
  std::vector<double> longest;
  for (auto _ : state) {
    state.PauseTiming();
    Exec("UPDATE table_orders SET status = 'closed'");
    std::string orderId;
    if (kind == 3) {
      nlohmann::json body{{"terminalId", "sub-0"}, {"tableId", hub.tables[0]}, {"items", shortOne}};
      std::string error, answer;
      int status = 0;
      auto run = std::async(std::launch::async, [&] {
        return TLocalHubApiClient::CreateTableOrder(hub.base, Token(0), body.dump(), error, status, answer);
      });
      ServeTimingTurns(hub, [&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      if (!run.get()) {
        std::fprintf(stderr, "largest order: create failed: %d %s\n", status, error.c_str());
        std::abort();
      }
      orderId = nlohmann::json::parse(answer)["tableOrderId"];
      hub.dispatcher->RunPending();
    }
    state.ResumeTiming();
    if (bare) {
      longest.push_back(BareWrite(items, hub.tables[1], append));
      continue;
    }
    nlohmann::json body{{"terminalId", "sub-0"}, {"tableId", hub.tables[0]},
                        {"items", append ? nlohmann::json::array({FullLine(kLargestLines, 0)}) : items}};
    std::string error, answer;
    int status = 0;
    auto run = std::async(std::launch::async, [&] {
      return append ? TLocalHubApiClient::AppendTableOrder(hub.base, Token(0), orderId, body.dump(), error, status,
                                                           answer)
                    : TLocalHubApiClient::CreateTableOrder(hub.base, Token(0), body.dump(), error, status, answer);
    });
    bool answered = false;
    double turn = ServeTimingTurns(hub, [&] {
      if (!answered && run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) answered = true;
      // After the answer, the work it left for the UI thread (kitchen, notices).
      return answered && hub.dispatcher->PendingCount() == 0;
    });
    if (!run.get()) {
      std::fprintf(stderr, "largest order: save failed: %d %s\n", status, error.c_str());
      std::abort();
    }
    longest.push_back(turn);
  }
  const double worst = longest.empty() ? 0 : *std::max_element(longest.begin(), longest.end());
  state.counters["longest_ui_turn_ms"] = worst;  // wanted for the hub's requests: about 50 at most
  if (bare)
    g_bareWriteMs[append ? 1 : 0] = worst;
  else if (g_bareWriteMs[append ? 1 : 0] > 0)
    state.counters["ratio_to_bare_write"] = worst / g_bareWriteMs[append ? 1 : 0];
}


// ---- a posted call's wait for the UI thread while subs save --------------------

// One request from a loopback address of the sub's own, as a sub terminal on
// the store's network calls from its own: the status and the answer's body.
std::pair<int, std::string> SubRequest(const THub& hub, int sub, const std::string& method, const std::string& path,
                                       const std::string& body) {
  const int port = std::stoi(hub.base.substr(hub.base.rfind(':') + 1));
  const std::string source = "127.0.7." + std::to_string(sub + 1);
  const int fd = varnel::test::ConnectLoopbackFrom(source.c_str(), port);
  if (fd < 0) return {0, "no connection"};
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              Token(sub) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  if (!varnel::test::SendAll(fd, request)) {
    ::close(fd);
    return {0, "send failed"};
  }
  std::string in;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t end = in.find("\r\n\r\n");
  if (in.size() < 12 || end == std::string::npos) return {0, in};
  return {std::atoi(in.c_str() + 9), in.substr(end + 4)};
}


constexpr int kLargeSaves = 3;
constexpr int kOneLineAppends = 20;

// A sub's 1,000-line saves: its table's order created with them, then saved
// twice more whole, one line's quantity raised each time.
void LargeSaves(const THub& hub, int sub) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kLargestLines; ++i) items.push_back(FullLine(i, 1));
  nlohmann::json body{{"terminalId", "sub-" + std::to_string(sub)}, {"tableId", hub.tables[sub]}, {"items", items}};
  auto [status, answer] = SubRequest(hub, sub, "POST", "/hub/v1/table-orders", body.dump());
  for (int i = 1;; ++i) {
    if (status != 200 && status != 201) {
      std::fprintf(stderr, "sub %d: 1,000-line save failed: %d %s\n", sub, status, answer.substr(0, 200).c_str());
      std::abort();
    }
    if (i == kLargeSaves) return;
    const nlohmann::json order = nlohmann::json::parse(answer);
    body["items"] = order["items"];
    body["items"][i]["quantity"] = body["items"][i]["quantity"].get<int>() + 1;
    body["expectedRevision"] = order["revision"];
    std::tie(status, answer) = SubRequest(hub, sub, "PATCH",
                                          "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>(), body.dump());
  }
}

// A sub's one-line saves: its table's order opened with one line, then one line appended at a time.
void OneLineAppends(const THub& hub, int sub) {
  const nlohmann::json line{{"menuId", "m-coffee"}, {"menuName", "Coffee"}, {"unitPrice", 4000}, {"quantity", 1}};
  const nlohmann::json body{{"terminalId", "sub-" + std::to_string(sub)}, {"tableId", hub.tables[sub]}, {"items", {line}}};
  auto [status, answer] = SubRequest(hub, sub, "POST", "/hub/v1/table-orders", body.dump());
  std::string orderId;
  for (int i = 0;; ++i) {
    if (status != 200 && status != 201) {
      std::fprintf(stderr, "sub %d: one-line save failed: %d %s\n", sub, status, answer.substr(0, 200).c_str());
      std::abort();
    }
    if (i == kOneLineAppends) return;
    if (orderId.empty()) orderId = nlohmann::json::parse(answer)["tableOrderId"];
    std::tie(status, answer) = SubRequest(hub, sub, "POST", "/hub/v1/table-orders/" + orderId + "/append", body.dump());
  }
}

// The baselines: the bare write of the same rows on the UI thread, without
// the hub (arg 0: the 1,000 lines, 1: one line), and a posted call's wait
// with no sub saving (arg 2; arg 3: a call that reads).
void BM_UiWaitBaseline(benchmark::State& state) {
  THub& hub = Hub();
  const int kind = static_cast<int>(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    if (kind >= 2) {
      TUiProber prober(*hub.dispatcher, kind == 3);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      hub.dispatcher->ServeUntil([&] { return std::chrono::steady_clock::now() >= until; });
      ms = prober.Stop();
      continue;
    }
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < (kind == 0 ? kLargestLines : 1); ++i) items.push_back(FullLine(i, 1));
    ms.push_back(BareWrite(items, hub.tables[0], false));
  }
  state.counters["p50_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
}

// A call posted to the UI thread while 1, 5 or 20 subs save at once
// (arg 0: 1,000-line saves, 1: one-line appends): how long it waited to run
// (arg 2: 0, or 1 for a call that reads the file, until its read is done).
void BM_UiWaitWhileSubsSave(benchmark::State& state) {
  THub& hub = Hub();
  const bool large = state.range(0) == 0;
  const int subs = static_cast<int>(state.range(1));
  const bool reads = state.range(2) == 1;
  std::vector<double> waits;
  for (auto _ : state) {
    state.PauseTiming();
    Exec("UPDATE table_orders SET status = 'closed'");
    state.ResumeTiming();
    TUiProber prober(*hub.dispatcher, reads);
    std::vector<std::future<void>> runs;
    for (int s = 0; s < subs; ++s)
      runs.push_back(std::async(std::launch::async, large ? LargeSaves : OneLineAppends, std::cref(hub), s));
    hub.dispatcher->ServeUntil(
        [&] {
          return std::all_of(runs.begin(), runs.end(),
                             [](auto& r) { return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        },
        600000);
    for (auto& r : runs) r.get();
    const std::vector<double> ms = prober.Stop();
    waits.insert(waits.end(), ms.begin(), ms.end());
    hub.dispatcher->RunPending();
  }
  state.counters["p50_ms"] = Percentile(waits, 0.5);
  state.counters["p99_ms"] = Percentile(waits, 0.99);  // wanted: about 50 at most
  state.counters["max_ms"] = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

}  // namespace

// The ceiling first.
BENCHMARK(BM_HubSaveBareTransaction)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each run beside one sub alone and the ceiling, without a printer and with one.
BENCHMARK(BM_HubSaves)
    ->ArgNames({"subs", "printer"})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HubSavesOncePerSecond)->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fresh connection first: the baseline of the kept-alive one.
BENCHMARK(BM_HubRead)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The sub alone first: the baseline of the one beside the tricklers.
BENCHMARK(BM_HubSavesBesideTricklers)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The baselines first: the bare writes of the same rows and the idle UI thread.
BENCHMARK(BM_UiWaitBaseline)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UiWaitWhileSubsSave)
    ->ArgsProduct({{0, 1}, {1, 5, 20}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HubLargestOrder)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_hub) {
    TLocalHubHttpServer::Stop();
    g_hub->dispatcher.reset();
    std::error_code ignored;
    std::filesystem::remove_all(g_hub->dir, ignored);
  }
  benchmark::Shutdown();
  return 0;
}
