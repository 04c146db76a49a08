#pragma once
// A business day on the orders board: orders in every status and order
// type, a table session, a delivery in PICKED_UP, a cancelled order, an
// amount above 2^31 and an order of another day, written as the sales flow
// leaves them; and small helpers to drive the board as a cashier would.
#include <QListWidget>

#include <string>
#include <vector>

#include "core/Database.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "tables/screens/untOrdersMain.h"

namespace varnel::test {

inline constexpr const char* kBoardDay = "20261227";
inline constexpr const char* kBoardStore = "local-default-store";

struct TBoardOrder {
  std::string Id;
  std::string Seq;  // the display number's sequence
  std::string Status;
  std::string Type;
  std::string Channel = "pos";
  std::string Payment = "pending";
  int64_t Total = 12000;
  std::string BusinessDate = kBoardDay;
};

inline void BoardOrder(const TBoardOrder& o) {
  const std::string time = "2026-12-27T1" + o.Seq.substr(o.Seq.size() - 1) + ":0" + o.Seq.substr(o.Seq.size() - 1) +
                           ":00";
  Exec("INSERT INTO orders (order_id, store_profile_id, order_no, display_order_no, business_date, order_status, "
       "payment_status, order_type, sales_channel, total_amount, discount_amount, placed_at) VALUES (:id, :store, :no, "
       ":display, :day, :status, :payment, :type, :channel, :total, 500, :placed)",
       {{"id", o.Id},
        {"store", kBoardStore},
        {"no", o.BusinessDate + "-01-" + o.Seq},
        {"display", o.BusinessDate + "-01-" + o.Seq},
        {"day", o.BusinessDate},
        {"status", o.Status},
        {"payment", o.Payment},
        {"type", o.Type},
        {"channel", o.Channel},
        {"total", std::to_string(o.Total)},
        {"placed", time}});
}

inline void BoardOrderItem(const std::string& id, const std::string& order, const std::string& menuId,
                           const std::string& name, int qty, int64_t price, int sort) {
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, base_price_snapshot, quantity, "
       "line_total_amount, display_sort_order, created_at, updated_at) VALUES (:id, :order, :menu, :name, :price, "
       ":qty, :total, :sort, 'x', 'x')",
       {{"id", id},
        {"order", order},
        {"menu", menuId},
        {"name", name},
        {"price", std::to_string(price)},
        {"qty", std::to_string(qty)},
        {"total", std::to_string(price * qty)},
        {"sort", std::to_string(sort)}});
}

inline void BoardOrderOption(const std::string& id, const std::string& item, const std::string& name, int64_t delta) {
  Exec("INSERT INTO order_item_options (order_item_option_id, order_item_id, option_item_name_snapshot, "
       "price_delta_snapshot, display_sort_order, created_at, updated_at) VALUES (:id, :item, :name, :delta, 1, 'x', "
       "'x')",
       {{"id", id}, {"item", item}, {"name", name}, {"delta", std::to_string(delta)}});
}

// The layout and tables the table session sits on.
inline void BoardTables() {
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  Exec("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES (:store, 'x', 'x')",
       {{"store", kBoardStore}});
  Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES ('hall', :store, "
       "'Hall', 'x', 'x')",
       {{"store", kBoardStore}});
  Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) VALUES ('t-5', 'hall', '5', "
       "'x', 'x')");
}

// The seeded day: eight orders in preparation (the table session newest)
// and five completed ones, and one completed order of another day.
inline void SeedBoardDay() {
  BoardTables();
  BoardOrder({"o-pending", "0001", "PENDING", "TAKEOUT", "kiosk"});
  BoardOrderItem("i-1", "o-pending", "m-latte", "Cafe Latte", 2, 4500, 1);
  BoardOrderOption("io-1", "i-1", "Extra shot", 500);
  BoardOrderItem("i-2", "o-pending", "m-cake", "Cheese cake", 1, 6000, 2);
  BoardOrder({"o-confirmed", "0002", "CONFIRMED", "TAKEOUT"});
  BoardOrderItem("i-3", "o-confirmed", "m-latte", "Cafe Latte", 1, 4500, 1);
  BoardOrder({"o-cooking", "0003", "COOKING", "TABLE", "qr"});
  BoardOrder({"o-ready-take", "0004", "READY", "TAKEOUT"});
  BoardOrderItem("i-4", "o-ready-take", "m-latte", "Cafe Latte", 1, 4500, 1);
  BoardOrder({"o-ready-dlv", "0005", "READY", "DELIVERY", "online"});
  BoardOrderItem("i-5", "o-ready-dlv", "m-cake", "Cheese cake", 2, 6000, 1);
  BoardOrder({"o-dispatched", "0006", "DISPATCHED", "DELIVERY", "online"});
  BoardOrder({"o-picked-dlv", "0007", "PICKED_UP", "DELIVERY", "online"});
  BoardOrder({"o-picked-take", "0008", "PICKED_UP", "TAKEOUT"});
  BoardOrder({"o-served", "0009", "SERVED", "TABLE"});
  BoardOrder({"o-delivered", "0010", "DELIVERED", "DELIVERY", "online"});
  BoardOrder({"o-big", "0011", "COMPLETED", "TAKEOUT", "pos", "paid", 3'000'000'000LL});
  BoardOrderItem("i-6", "o-big", "m-set", "Catering set", 1, 3'000'000'000LL, 1);
  BoardOrder({"o-cancelled", "0012", "CANCELLED", "TAKEOUT"});
  BoardOrderItem("i-7", "o-cancelled", "m-latte", "Cafe Latte", 2, 4500, 1);
  // The table session on table 5: its order and its open table order.
  BoardOrder({"o-t5", "0013", "PENDING", "TABLE", "pos_table"});
  Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
       "total_amount, created_at, updated_at) VALUES ('to-5', 't-5', :store, 'o-t5', 2, 'active', 21000, "
       "'2026-12-27T13:03:00', 'x')",
       {{"store", kBoardStore}});
  Exec("INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_id, menu_name_snapshot, quantity, "
       "price_snapshot, created_at, updated_at) VALUES ('ti-1', 'to-5', 'm-pasta', 'Pasta', 2, 10500, "
       "'2026-12-27T13:03:01', 'x')");
  // Another day's order, found only when asked for.
  BoardOrder({"o-old", "0042", "COMPLETED", "TAKEOUT", "pos", "paid", 9000, "20261201"});
}

// Taps the list item that carries the row of this unique id; false when
// neither list shows it.
inline bool TapBoardRow(TfrmOrdersMain* board, const std::string& uniqueId) {
  for (QListWidget* list : {board->WorkingList(), board->CompletedList()}) {
    if (list->isHidden()) continue;
    for (int i = 0; i < list->count(); ++i) {
      const int row = list->item(i)->data(Qt::UserRole).toInt();
      if (board->Rows()[static_cast<size_t>(row)].UniqueId != uniqueId) continue;
      list->scrollToItem(list->item(i));
      const QPoint at = list->visualItemRect(list->item(i)).center();
      Press(list->viewport(), at);
      Release(list->viewport(), at);
      Pump();
      return true;
    }
  }
  return false;
}

inline std::vector<std::string> BoardListIds(TfrmOrdersMain* board, QListWidget* list) {
  std::vector<std::string> ids;
  for (int i = 0; i < list->count(); ++i)
    ids.push_back(board->Rows()[static_cast<size_t>(list->item(i)->data(Qt::UserRole).toInt())].UniqueId);
  return ids;
}

}  // namespace varnel::test
