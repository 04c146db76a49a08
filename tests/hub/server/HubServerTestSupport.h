#pragma once
// Fixture of the hub tests: a migrated database with the local store, this
// terminal as the main one, the default hall (four tables), three menus (one
// that tracks its remaining quantity), two approved sub devices, the hub's
// port on a free loopback port, a UI-thread dispatcher the test thread
// serves, a fake clock, and the kitchen printer on the TCP printer double,
// its tickets read back from the bytes it received.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "data/OrderRule.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/MultiPosSettingsService.h"
#include "printing/interim/InterimBillService.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "support/PrinterDoubles.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/LocalHubHttpServer.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/AppLanguage.h"
#include "sales/TaxService.h"
#include "support/FakeClock.h"
#include "support/LoopbackSockets.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {

inline constexpr const char* kStore = "local-default-store";
inline constexpr const char* kTable1 = "local-hall-table-1";
inline constexpr const char* kTable2 = "local-hall-table-2";
inline constexpr const char* kSub1 = "sub-terminal-1";
inline constexpr const char* kSub2 = "sub-terminal-2";
inline constexpr const char* kToken1 = "tok-sub-one-0123456789abcdef";
inline constexpr const char* kToken2 = "tok-sub-two-0123456789abcdef";

class HubTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TTaxService::ForgetEnsuredStandardVat();
    DiagIncidentBus::ResetForTests();
    TLocalHubTableOrderService::ResetForTests();
    TInterimBillService::ResetForTests();
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubTableGuard::ClearAll();
    TLocalHubSubPresenceService::Clear();
    TMultiPosCoordinator::ResetForTests();
    ResetHubHttpLimitsForTests();
    Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:id, 'Store', "
         "'t', 't')",
         {{"id", kStore}});
    Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
         "('local-default-terminal', '01', 't', 't')");
    DbWrite([] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall(kStore);
    });
    Menu("m-coffee", "Coffee", 4000);
    Menu("m-cake", "Cake", 5000);
    Menu("m-tracked", "Limited", 7000, true);
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    port_ = FreeLoopbackPort();
    TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(port_));
    TMultiPosSettingsService::UpsertApprovedDevice(kSub1, "Sub One", kToken1);
    TMultiPosSettingsService::UpsertApprovedDevice(kSub2, "Sub Two", kToken2);
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    TPrinterProfileRepository::Upsert(TcpKitchenPrinter(kitchen_.Port()));
  }

  void TearDown() override {
    TLocalHubHttpServer::Stop();
    ResetHubHttpLimitsForTests();
    dispatcher_->ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000);
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TLocalHubTableOrderService::ResetForTests();
    TMultiPosCoordinator::ResetForTests();
    dispatcher_.reset();
    SetAppLang(TAppLang::Korean);
    TServerSessionService::ResetForTests();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  static void Menu(const std::string& id, const std::string& name, int64_t price, bool tracked = false,
                   bool openPrice = false) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
         "is_open_price, created_at, updated_at) VALUES (:id, :store, :name, CAST(:price AS INTEGER), CAST(:tracked "
         "AS INTEGER), CASE WHEN :tracked = '1' THEN 10 ELSE NULL END, CAST(:open AS INTEGER), 'x', 'x')",
         {{"id", id},
          {"store", kStore},
          {"name", name},
          {"price", std::to_string(price)},
          {"tracked", tracked ? "1" : "0"},
          {"open", openPrice ? "1" : "0"}});
  }
  // What the tests of sub terminals' writes sell beside the three menus: a
  // menu whose price is typed at the sale and the options they send (a shot,
  // and sizes o-0 to o-99), each at 500. The main judges a sub's lines by it.
  static void AddSubTerminalsCatalog() {
    Menu("m-open", "Market price", 0, false, true);
    OptionGroup("g-shot", "Shot", {"shot"});
    std::vector<std::string> sizes;
    for (size_t i = 0; i < kMaxLineOptions; ++i) sizes.push_back("o-" + std::to_string(i));
    OptionGroup("g-size", "Size", sizes);
  }
  // A group of the store with its items, each at 500.
  static void OptionGroup(const std::string& id, const std::string& name, const std::vector<std::string>& items) {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, updated_at) "
         "VALUES (:id, :store, :name, 'multiple', 'x', 'x')",
         {{"id", id}, {"store", kStore}, {"name", name}});
    DbWrite([&] {
      for (const std::string& item : items)
        Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, created_at, updated_at) "
             "VALUES (:id, :g, :id, 500, 'x', 'x')",
             {{"id", item}, {"g", id}});
    });
  }

  // Subs approved beside the two, each with a table of its own in the hall:
  // sub i is SubTerminal(kind, i) with SubToken(kind, i), its table
  // "<tableName> i" numbered firstNumber + i. The tables' ids, by sub.
  static std::string SubTerminal(const std::string& kind, int sub) { return kind + "-sub-" + std::to_string(sub); }
  static std::string SubToken(const std::string& kind, int sub) {
    return "tok-" + kind + "-" + std::to_string(sub) + "-0123456789abcdef";
  }
  static std::vector<std::string> AddSubsWithTables(const std::string& kind, int subs, const std::string& tableName,
                                                    int firstNumber) {
    std::vector<std::string> tables;
    DbWrite([&] {
      TTableLayoutRepository layouts;
      const std::string hall = layouts.ListLayouts(kStore).at(0).LayoutId;
      for (int i = 0; i < subs; ++i)
        tables.push_back(layouts.AddTable(hall, tableName + " " + std::to_string(i), firstNumber + i).TableId);
    });
    for (int i = 0; i < subs; ++i)
      TMultiPosSettingsService::UpsertApprovedDevice(SubTerminal(kind, i), "Sub " + std::to_string(i),
                                                     SubToken(kind, i));
    return tables;
  }

  void StartHub() {
    std::string error;
    ASSERT_TRUE(TLocalHubHttpServer::Start(error)) << error;
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs f on a worker thread while this thread, the UI thread, serves calls.
  template <class F>
  auto OnWorker(F f) -> decltype(f()) {
    auto done = std::async(std::launch::async, std::move(f));
    dispatcher_->ServeUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            120000);
    return done.get();
  }

  // A line object of a write body.
  static nlohmann::json Line(const std::string& menuId, const std::string& name, int64_t price, int quantity,
                             const std::string& id = std::string()) {
    nlohmann::json l{{"menuId", menuId}, {"menuName", name}, {"unitPrice", price}, {"quantity", quantity}};
    if (!id.empty()) l["tableOrderItemId"] = id;
    return l;
  }
  // Creates the table's order from sub terminal 1, as its POST would; the answer.
  static nlohmann::json CreateOrder(const std::string& tableId, const std::vector<nlohmann::json>& items,
                                    int guests = 2) {
    nlohmann::json body{{"terminalId", kSub1}, {"tableId", tableId}, {"guestCount", guests}};
    body["items"] = nlohmann::json(items);
    const TLocalHubWriteResult r = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
    EXPECT_EQ(r.Status, 201) << r.Err;
    return nlohmann::json::parse(r.Answer.dump());
  }
  // The lines of a table-order answer as the body of the next write.
  static nlohmann::json ItemsOf(const nlohmann::json& order) { return order.at("items"); }

  // "name:quantity" of the table's active order lines, in stored order.
  static std::string StoredLines(const std::string& tableId = kTable1) {
    return Column(
        "SELECT i.menu_name_snapshot || ':' || i.quantity FROM table_order_items i JOIN table_orders o ON "
        "o.table_order_id = i.table_order_id WHERE o.table_id = :t AND o.status = 'active' ORDER BY i.created_at, "
        "i.rowid",
        {{"t", tableId}});
  }
  static std::string Revision(const std::string& tableId = kTable1) {
    return Text("SELECT local_revision FROM table_orders WHERE table_id = :t AND status = 'active'", {{"t", tableId}});
  }
  // A kitchen ticket as the kitchen reads it.
  struct TTicket {
    bool IsVoid = false;
    std::string Table;               // the table line, "Table 1"
    std::vector<std::string> Lines;  // "Coffee x2"
  };
  // The tickets the kitchen printer received since the last ForgetTickets,
  // once the print pool is idle and the printer has read every connection.
  std::vector<TTicket> Tickets() {
    // Serving the UI queue would run the hub's deferred work too: only while the pool prints.
    if (TPrintPoolService::PendingCount() > 0) {
      EXPECT_TRUE(dispatcher_->ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
    }
    TPrintPoolService::DrainNow();
    EXPECT_TRUE(kitchen_.WaitForQuiet());
    std::vector<TTicket> out;
    const std::vector<TPrinterSession> sessions = kitchen_.Sessions();
    for (size_t i = forgotten_; i < sessions.size(); ++i) {
      if (!sessions[i].IsJob()) continue;
      TTicket t;
      for (const std::string& raw : SplitString(PrintedText(sessions[i].Bytes), '\n')) {
        const std::string line = TrimText(raw);
        if (line == "*** Kitchen VOID ***") t.IsVoid = true;
        if (line.rfind("Table ", 0) == 0) t.Table = line;
        const size_t x = line.find(" X ");
        if (x != std::string::npos) t.Lines.push_back(line.substr(x + 3) + " x" + line.substr(0, x));
      }
      out.push_back(t);
    }
    return out;
  }
  void ForgetTickets() {
    Tickets();
    forgotten_ = kitchen_.Sessions().size();
  }
  // "ADD Coffee x2, Cake x1" per ticket, joined with "; ".
  std::string TicketText() {
    std::string out;
    for (const TTicket& t : Tickets()) {
      if (!out.empty()) out += "; ";
      out += t.IsVoid ? "VOID" : "ADD";
      for (size_t i = 0; i < t.Lines.size(); ++i) out += (i ? ", " : " ") + t.Lines[i];
    }
    return out;
  }
  // The route snapshots of the kitchen tickets printed for the table's order.
  static int64_t SnapshotCount(const std::string& tableId = kTable1) {
    return Count(
        "SELECT COUNT(*) FROM kitchen_route_snapshots s JOIN table_orders o ON o.order_id = s.order_id WHERE "
        "o.table_id = :t",
        {{"t", tableId}});
  }

  TFakeClock clock_;
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
  int port_ = 0;
  TTcpPrinterDouble kitchen_;
  size_t forgotten_ = 0;
};

// Holds the first table-order store that reaches its write there, inside
// the write, until Release or its own end; the stores after it pass. The
// hook is removed at its end and keeps what it waits on alive itself, so a
// held store may still be leaving the hook by then: declared after the
// futures that wait for the stores, it lets them go before they wait.
class THeldFirstStore {
 public:
  // The store whose turn is `failing` (counted from 1) raises once its
  // order is written; 0: none does.
  explicit THeldFirstStore(int failing = 0) : state_(std::make_shared<TState>()) {
    TLocalHubTableOrderService::SetStoreHookForTests([s = state_, failing] {
      std::unique_lock<std::mutex> g(s->Lock);
      const int mine = ++s->Stores;
      s->Changed.notify_all();
      if (mine == failing) throw std::runtime_error("the store failed here");
      if (mine > 1) return;
      // Given up only on a fault; the test fails then.
      s->Changed.wait_for(g, std::chrono::seconds(60), [&] { return s->Released; });
    });
  }
  ~THeldFirstStore() {
    Release();
    TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
  }
  THeldFirstStore(const THeldFirstStore&) = delete;
  THeldFirstStore& operator=(const THeldFirstStore&) = delete;

  // The stores that have reached their write.
  int Stores() const {
    std::lock_guard<std::mutex> g(state_->Lock);
    return state_->Stores;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> g(state_->Lock);
      state_->Released = true;
    }
    state_->Changed.notify_all();
  }

 private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    int Stores = 0;
    bool Released = false;
  };
  std::shared_ptr<TState> state_;
};

}  // namespace varnel::test
