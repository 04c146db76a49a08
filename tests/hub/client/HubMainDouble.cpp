// A main terminal in a process of its own: its own data folder and database
// (the local store, the default hall, the menus the tests sell: Coffee 4000,
// Cake 5000, Tea 3500 in the category Leaves, Juice 4000 with the sizes, one
// that tracks its remaining quantity and one whose price is typed at the
// sale; the options Size/Large 500 and Shot/Extra shot 300), one approved sub
// device and the real hub on the given
// port. The test drives it over standard input, one command a line, and
// reads one answer line for each on standard output:
//   menu <menuId> <name> <price>     the main adds a menu
//   menus <count> <chars>  the main adds menus m-bulk-0 on ("Bulk 0" on, at
//                     1000), each with a description of that many "가"
//   price <menuId> <price>           the main changes a menu's price
//   hide <menuId>                    the main no longer offers the menu
//   orders            the number of table orders the main stores
//   dutch|undutch|split|unsplit <table>    mark or unmark the table
//   lock <table> <terminalId> <name>       another terminal takes the lock
//   mainadd <table> <menuId> <name> <price> <qty>   the main adds a line
//   mainremove <table> <name>   the main removes the first line of that name
//   lines <table>     "name:qty;..." of the active order, in stored order
//   ids <table>       the active order's line ids, in stored order
//   prices <table>    "name@price:qty;..." of the active order, in stored order
//   rawtotal <table> <amount>   the active order's total as an older main
//                     may have stored it, past what a write now takes
//   printer           a receipt printer is configured
//   closing           the main's stop begins, as its close begins it
//   stop | quit       stop the hub | end the process
// Arguments: data folder, port, device token, sub terminal id, sub name.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "support/TestDb.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"

using namespace varnel;
using namespace varnel::test;

namespace {

constexpr const char* kStore = "local-default-store";

void Menu(const std::string& id, const std::string& name, int64_t price, bool tracked, bool openPrice = false) {
  Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
       "is_open_price, created_at, updated_at) VALUES (:id, :store, :name, CAST(:price AS INTEGER), CAST(:tracked AS "
       "INTEGER), CASE WHEN :tracked = '1' THEN 10 ELSE NULL END, CAST(:open AS INTEGER), 'x', 'x')",
       {{"id", id},
        {"store", kStore},
        {"name", name},
        {"price", std::to_string(price)},
        {"tracked", tracked ? "1" : "0"},
        {"open", openPrice ? "1" : "0"}});
}

void Option(const std::string& groupId, const std::string& groupName, const std::string& itemId,
            const std::string& itemName, int64_t priceDelta) {
  Exec("INSERT OR IGNORE INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, "
       "updated_at) VALUES (:id, :store, :name, 'multiple', 'x', 'x')",
       {{"id", groupId}, {"store", kStore}, {"name", groupName}});
  Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, created_at, updated_at) VALUES "
       "(:id, :g, :name, CAST(:price AS INTEGER), 'x', 'x')",
       {{"id", itemId}, {"g", groupId}, {"name", itemName}, {"price", std::to_string(priceDelta)}});
}

void Seed(int port, const std::string& token, const std::string& subId, const std::string& subName) {
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:id, 'Store', 't', "
       "'t')",
       {{"id", kStore}});
  Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('local-default-terminal', "
       "'01', 't', 't')");
  DbWrite([] {
    TTableLayoutRepository().EnsureSchema();
    TTableLayoutRepository().SeedDefaultHall(kStore);
  });
  Menu("m-coffee", "Coffee", 4000, false);
  Menu("m-cake", "Cake", 5000, false);
  Menu("m-tracked", "Limited", 7000, true);
  Menu("m-tea", "Tea", 3500, false);
  Menu("m-juice", "Juice", 4000, false);
  Menu("m-open", "Market price", 0, false, true);
  Option("g-size", "Size", "o-large", "Large", 500);
  Option("g-shot", "Shot", "o-extra", "Extra shot", 300);
  Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, created_at, updated_at) VALUES ('c-leaves', "
       ":s, 'Leaves', 'x', 'x')",
       {{"s", kStore}});
  Exec("UPDATE menus SET category_id = 'c-leaves' WHERE menu_id = 'm-tea'");
  Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, created_at, updated_at) "
       "VALUES ('l-juice-size', 'm-juice', 'g-size', 'x', 'x')");
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(port));
  TMultiPosSettingsService::UpsertApprovedDevice(subId, subName, token);
}

std::string ActiveOrderLines(const std::string& tableId, const char* column) {
  return Column(std::string("SELECT ") + column +
                    " FROM table_order_items i JOIN table_orders o ON o.table_order_id = i.table_order_id WHERE "
                    "o.table_id = :t AND o.status = 'active' ORDER BY i.created_at, i.rowid",
                {{"t", tableId}});
}

// The main terminal adds a line to the table's order, as its own screen would.
std::string MainAdd(const std::string& tableId, const std::string& menuId, const std::string& name, int64_t price,
                    int quantity) {
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().LoadActiveTableOrder(tableId, snapshot);
  if (!snapshot.Found) return "err no order";
  nlohmann::json order = nlohmann::json::parse(TLocalHubTableOrderService::TableOrderToJson(snapshot).dump());
  nlohmann::json items = order["items"];
  items.push_back({{"menuId", menuId}, {"menuName", name}, {"unitPrice", price}, {"quantity", quantity}});
  nlohmann::json body{{"terminalId", "main-terminal"},
                      {"tableId", tableId},
                      {"guestCount", snapshot.GuestCount},
                      {"expectedRevision", snapshot.LocalRevision},
                      {"items", items}};
  const TLocalHubWriteResult r = TLocalHubTableOrderService::WriteTableOrder(&body, false, true);
  if (r.Status != 200) return "err " + std::to_string(r.Status) + " " + r.Err;
  return "ok " + std::to_string(r.Answer.value("revision", int64_t{0}));
}

// The main terminal removes a line, as its own screen may.
std::string MainRemove(const std::string& tableId, const std::string& name) {
  TSalesFlowService flow;
  int32_t guests = 0;
  if (!flow.RestoreActiveTableOrder(tableId, guests)) return "err no order";
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().LoadActiveTableOrder(tableId, snapshot);
  for (const auto& line : flow.Cart->Lines)
    if (line->MenuName == name) {
      flow.Cart->RemoveLine(line->LineId);
      int64_t revision = 0;
      if (!flow.SaveCurrentTableOrder(kStore, tableId, guests, "table", "pos", snapshot.LocalRevision, revision))
        return "err conflict";
      return "ok " + std::to_string(revision);
    }
  return "err no line";
}

std::string Handle(const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string verb, table;
  in >> verb >> table;
  if (verb == "quit") {
    quit = true;
    return "ok";
  }
  if (verb == "stop") {
    TLocalHubHttpServer::Stop();
    return "ok";
  }
  if (verb == "closing") {
    TLocalHubHttpServer::BeginStop();
    return "ok";
  }
  if (verb == "dutch") TLocalHubSubTableGuard::MarkDutchPayActive(table);
  if (verb == "undutch") TLocalHubSubTableGuard::UnmarkDutchPayActive(table);
  if (verb == "split") TLocalHubSubTableGuard::MarkSplitInProgress(table);
  if (verb == "unsplit") TLocalHubSubTableGuard::UnmarkSplitInProgress(table);
  if (verb == "dutch" || verb == "undutch" || verb == "split" || verb == "unsplit") return "ok";
  if (verb == "lock") {
    std::string terminalId, name;
    in >> terminalId >> name;
    nlohmann::ordered_json answer;
    int status = 0;
    const bool ok = TLocalHubEditLockService::AcquireTableLocks(table, "", terminalId, name, answer, status);
    return ok ? "ok" : "err " + std::to_string(status);
  }
  if (verb == "mainadd") {
    std::string menuId, name;
    int64_t price = 0;
    int quantity = 0;
    in >> menuId >> name >> price >> quantity;
    return MainAdd(table, menuId, name, price, quantity);
  }
  if (verb == "mainremove") {
    std::string name;
    in >> name;
    return MainRemove(table, name);
  }
  if (verb == "lines") return "ok " + ActiveOrderLines(table, "i.menu_name_snapshot || ':' || i.quantity");
  if (verb == "ids") return "ok " + ActiveOrderLines(table, "i.table_order_item_id");
  if (verb == "prices")
    return "ok " + ActiveOrderLines(table, "i.menu_name_snapshot || '@' || i.price_snapshot || ':' || i.quantity");
  if (verb == "rawtotal") {
    std::string amount;
    in >> amount;
    Exec("UPDATE table_orders SET total_amount = CAST(:a AS INTEGER) WHERE table_id = :t AND status = 'active'",
         {{"a", amount}, {"t", table}});
    return "ok";
  }
  if (verb == "menu") {
    std::string name;
    int64_t price = 0;
    in >> name >> price;
    Menu(table, name, price, false);
    return "ok";
  }
  if (verb == "menus") {
    const int count = std::atoi(table.c_str());
    int chars = 0;
    in >> chars;
    std::string description;
    for (int i = 0; i < chars; ++i) description += "\xEA\xB0\x80";  // 가
    DbWrite([&] {
      for (int i = 0; i < count; ++i)
        Exec("INSERT INTO menus (menu_id, store_profile_id, name, description, base_price, created_at, updated_at) "
             "VALUES (:id, :store, :name, :d, 1000, 'x', 'x')",
             {{"id", "m-bulk-" + std::to_string(i)},
              {"store", kStore},
              {"name", "Bulk " + std::to_string(i)},
              {"d", description}});
    });
    return "ok";
  }
  if (verb == "price") {
    std::string price;
    in >> price;
    Exec("UPDATE menus SET base_price = CAST(:p AS INTEGER), updated_at = 'y' WHERE menu_id = :id",
         {{"p", price}, {"id", table}});
    return "ok";
  }
  if (verb == "hide") {
    Exec("UPDATE menus SET is_hidden = 1, updated_at = 'y' WHERE menu_id = :id", {{"id", table}});
    return "ok";
  }
  if (verb == "orders") return "ok " + std::to_string(Count("SELECT COUNT(*) FROM table_orders"));
  if (verb == "printer") {
    Exec("INSERT INTO printer_profiles (printer_id, printer_role, profile_code, display_name, connection_type, "
         "connection_value1, connection_value2, is_enabled, sort_order, created_at, updated_at) VALUES "
         "('receipt_main_id', 'receipt', 'receipt_main', 'Receipt', 'tcp', '127.0.0.1', '9', 1, 0, 't', 't')");
    return "ok";
  }
  return "err unknown command";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: hub_main_double <data folder> <port> <token> <sub id> <sub name>\n");
    return 2;
  }
  ::setenv("LOCALAPPDATA", argv[1], 1);
  const int port = std::atoi(argv[2]);
  TTestUiDispatcher dispatcher;  // this thread is the UI thread
  try {
    Seed(port, argv[3], argv[4], argv[5]);
    std::string error;
    if (!TLocalHubHttpServer::Start(error)) {
      std::cout << "err " << error << std::endl;
      return 1;
    }
  } catch (const std::exception& e) {
    std::cout << "err " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;

  std::mutex lock;
  bool quit = false;
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line))
      dispatcher.Post([&, line] {
        bool ends = false;
        const std::string answer = Handle(TrimText(line), ends);
        std::cout << answer << std::endl;
        if (ends) {
          std::lock_guard<std::mutex> g(lock);
          quit = true;
        }
      });
    // The test went away: end as if told to.
    dispatcher.Post([&] {
      std::lock_guard<std::mutex> g(lock);
      quit = true;
    });
  });
  auto ended = [&] {
    std::lock_guard<std::mutex> g(lock);
    return quit;
  };
  while (!ended()) dispatcher.ServeUntil(ended, 1000);
  TLocalHubHttpServer::Stop();
  reader.detach();  // it may still wait for input; the process ends here
  Database::FinalizeInstance();
  std::_Exit(0);
}
