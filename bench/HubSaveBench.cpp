// Table-order saves through the hub on loopback: one sub terminal alone,
// then sixteen saving at once, in the same run. Every sub opens its own
// table and appends to it through the hub client; the UI thread serves the
// writes one at a time. Reported: saves per second, the p99 of one save, and
// for the sixteen the ratio of their saves per second to the single sub's.
// Then the store's own pace: each sub saving once a second, the sixteen's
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
#include "hub/server/LocalHubHttpServer.h"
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
  std::string base;
  std::vector<std::string> tables;
  std::unique_ptr<test::TTestUiDispatcher> dispatcher;
};

THub* g_hub = nullptr;

THub& Hub() {
  static THub* hub = g_hub = [] {
    auto* h = new THub;
    bench::OpenMigratedDatabase("varnel-hub-bench");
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

// One sub terminal: opens its table, then appends one line per save. The
// milliseconds of each save.
// A sub's saves: the first creates its table order, the rest append to it;
// paced, they come once a second from a random moment of the first second.
std::vector<double> SaveSeries(const THub& hub, int sub, int count, bool paced) {
  std::mt19937 rng(static_cast<uint32_t>(sub * 7919 + 1));
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(rng));
  std::vector<double> ms;
  std::string error, answer, orderId;
  int status = 0;
  for (int i = 0; i < count; ++i) {
    if (paced) {
      std::this_thread::sleep_until(next);
      next += std::chrono::seconds(1);
    }
    nlohmann::json line{{"menuId", "m-coffee"}, {"menuName", "Coffee"}, {"unitPrice", 4000}, {"quantity", 1}};
    nlohmann::json body{{"terminalId", "sub-" + std::to_string(sub)}, {"tableId", hub.tables[sub]}, {"items", {line}}};
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = i == 0 ? TLocalHubApiClient::CreateTableOrder(hub.base, Token(sub), body.dump(), error, status, answer)
                           : TLocalHubApiClient::AppendTableOrder(hub.base, Token(sub), orderId, body.dump(), error,
                                                                  status, answer);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    if (!ok) {
      std::fprintf(stderr, "sub %d: save failed: %d %s\n", sub, status, error.c_str());
      std::abort();
    }
    if (i == 0) orderId = nlohmann::json::parse(answer)["tableOrderId"];
  }
  return ms;
}

std::vector<double> RunSub(const THub& hub, int sub) { return SaveSeries(hub, sub, kSavesPerSub, false); }

double g_singleSavesPerSecond = 0;

void BM_HubSaves(benchmark::State& state) {
  THub& hub = Hub();
  const int subs = static_cast<int>(state.range(0));
  std::vector<double> all;
  double seconds = 0;
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Exec("UPDATE table_orders SET status = 'closed'");  // every sub opens its table again
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::future<std::vector<double>>> runs;
    for (int s = 0; s < subs; ++s) runs.push_back(std::async(std::launch::async, RunSub, std::cref(hub), s));
    hub.dispatcher->ServeUntil(
        [&] {
          return std::all_of(runs.begin(), runs.end(), [](auto& r) {
            return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
          });
        },
        600000);
    for (auto& r : runs) {
      const auto ms = r.get();
      all.insert(all.end(), ms.begin(), ms.end());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    saves += static_cast<int64_t>(subs) * kSavesPerSub;
    hub.dispatcher->RunPending();  // the kitchen queue and notices after the writes
  }
  std::sort(all.begin(), all.end());
  const double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, static_cast<size_t>(all.size() * 0.99))];
  const double perSecond = seconds > 0 ? saves / seconds : 0;
  state.counters["saves_per_s"] = perSecond;
  state.counters["p99_ms"] = p99;
  if (subs == 1)
    g_singleSavesPerSecond = perSecond;
  else if (g_singleSavesPerSecond > 0)
    state.counters["ratio_to_single"] = perSecond / g_singleSavesPerSecond;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

// Runs the subs on their own threads while this thread serves the UI queue.
std::vector<double> RunSubs(THub& hub, int subs, std::vector<double> (*run)(const THub&, int)) {
  std::vector<std::future<std::vector<double>>> runs;
  for (int s = 0; s < subs; ++s) runs.push_back(std::async(std::launch::async, run, std::cref(hub), s));
  hub.dispatcher->ServeUntil(
      [&] {
        return std::all_of(runs.begin(), runs.end(),
                           [](auto& r) { return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      },
      600000);
  std::vector<double> all;
  for (auto& r : runs) {
    const auto ms = r.get();
    all.insert(all.end(), ms.begin(), ms.end());
  }
  hub.dispatcher->RunPending();
  return all;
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
  std::string error, answer, orderId;
  int status = 0;
  for (int i = 0; i < kTrickledSaves; ++i) {
    nlohmann::json line{{"menuId", "m-coffee"}, {"menuName", "Coffee"}, {"unitPrice", 4000}, {"quantity", 1}};
    nlohmann::json body{{"terminalId", "sub-" + std::to_string(sub)}, {"tableId", hub.tables[sub]}, {"items", {line}}};
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = i == 0 ? TLocalHubApiClient::CreateTableOrder(hub.base, Token(sub), body.dump(), error, status, answer)
                           : TLocalHubApiClient::AppendTableOrder(hub.base, Token(sub), orderId, body.dump(), error,
                                                                  status, answer);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    if (!ok) {
      std::fprintf(stderr, "sub %d: save failed: %d %s\n", sub, status, error.c_str());
      std::abort();
    }
    if (i == 0) orderId = nlohmann::json::parse(answer)["tableOrderId"];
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

// The single sub first, so the sixteen can be compared with it in the same run.
BENCHMARK(BM_HubSaves)->Arg(1)->Arg(16)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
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
  }
  benchmark::Shutdown();
  return 0;
}
