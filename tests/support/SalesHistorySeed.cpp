/*
 * Fills the database behind dmDatabase with sales rows computed from the seed alone, with no clock
 * or random number, so a test can work out any row beforehand. SeedSalesHistory prepares its
 * statements once and then counts k from the newest counter order back to the oldest. From k come
 * an order's day, time, id, status and quantities, and the write lambda binds these to the shared
 * statements for counter orders and table settlements alike. The ids depend on k but not on the
 * store or date, so a second call on the same database writes the same order ids again.
 */
#include "support/SalesHistorySeed.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "core/Database.h"
#include "core/SchemaUpgrade.h"

namespace varnel::test {

namespace {

using namespace std::chrono;

// Only a real calendar day gets through: 20240230 has eight digits but fails ok(). Text that
// std::stoi cannot read throws std::invalid_argument too.
year_month_day DateOf(const std::string& key) {
  if (key.size() != 8) throw std::invalid_argument("seed: business date must be yyyymmdd");
  const year_month_day d{year{std::stoi(key.substr(0, 4))}, month{unsigned(std::stoi(key.substr(4, 2)))},
                         day{unsigned(std::stoi(key.substr(6, 2)))}};
  if (!d.ok()) throw std::invalid_argument("seed: no such business date " + key);
  return d;
}

std::string Key(const year_month_day& d) {
  char out[9];
  std::snprintf(out, sizeof out, "%04d%02u%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return out;
}

// Takes seconds since midnight, local to the day given: 75630 becomes 21:00:30. The text is 19
// characters, which with the ending null fills the buffer exactly.
std::string Stamp(const year_month_day& d, int seconds) {
  char out[20];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d", int(d.year()), unsigned(d.month()),
                unsigned(d.day()), seconds / 3600, seconds / 60 % 60, seconds % 60);
  return out;
}

// Seven padded digits make the text order of the ids match their numeric order, up to 9999999.
std::string Numbered(const char* prefix, int64_t n) {
  char out[32];
  std::snprintf(out, sizeof out, "%s%07lld", prefix, static_cast<long long>(n));
  return out;
}

struct TLine {
  const char* Menu;
  int64_t Price;
};
// The index of a line here is also its id suffix, its menu id's suffix and its sort order.
constexpr TLine kLines[3] = {{"Americano", 4500}, {"Cafe Latte", 5000}, {"Croissant", 3500}};

}  // namespace

TSeededSales SeedSalesHistory(const TSalesHistorySeed& seed) {
  // The lower bound keeps the divisions by PerDay defined. The upper one keeps the spacing at 43 s
  // or more, so a settlement 30 s after its counter order still comes before the next one, and the
  // daily number fits four digits.
  if (seed.PerDay < 1 || seed.PerDay > 1000) throw std::invalid_argument("seed: 1 to 1000 orders a day");
  TSeededSales out;
  const year_month_day newest = DateOf(seed.NewestBusinessDate);
  // Counter orders of a day from 09:00 to 21:00; a table settlement 30 s after every tenth.
  const int spacing = 43200 / seed.PerDay;
  auto query = [](const char* sql) { return dmDatabase->NewQuery(sql); };
  DbWrite([&] {
    auto order = query(
        "INSERT INTO orders (order_id, store_profile_id, display_order_no, order_no, order_type, sales_channel, "
        "order_status, payment_status, payment_method, subtotal_amount, total_amount, placed_at, business_date, "
        "parent_table_order_id, created_at, updated_at) VALUES (:id, :store, :no, :no, :type, :channel, :status, "
        ":payment, 'cash', :total, :total, :at, :day, :parent, :at, :at)");
    auto line = query(
        "INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, base_price_snapshot, "
        "quantity, line_total_amount, display_sort_order, created_at, updated_at) VALUES (:id, :order, :menu, "
        ":name, :price, :qty, :total, :sort, :at, :at)");
    auto payment = query(
        "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
        "updated_at) VALUES (:id, :order, 'cash', :amount, :at, :at, :at)");
    // A store profile that already exists keeps its row; the 'x' values merely fill the time
    // columns.
    auto store = query(
        "INSERT OR IGNORE INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "(:store, 'Store', 'x', 'x')");
    store->ParamByName("store").SetAsString(seed.StoreId);
    store->ExecSQL();
    // These stay null without TableOrders; write uses them only when its table argument is true,
    // which the loop below passes only with TableOrders set.
    std::unique_ptr<TSqlQuery> tableOrder, settlement;
    if (seed.TableOrders) {
      if (!TableExists(dmDatabase->Connection(), "table_orders")) throw std::logic_error("seed: the table tables are missing");
      auto layout = query(
          "INSERT OR IGNORE INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES "
          "('seed-hall', :store, 'Hall', 'x', 'x')");
      layout->ParamByName("store").SetAsString(seed.StoreId);
      layout->ExecSQL();
      auto table = query(
          "INSERT OR IGNORE INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) "
          "VALUES (:id, 'seed-hall', :name, :sort, 'x', 'x')");
      // The count must match the k % 40 in write, which picks one of these tables by id.
      for (int t = 1; t <= 40; ++t) {
        table->ParamByName("id").SetAsString(Numbered("seed-table-", t));
        table->ParamByName("name").SetAsString(std::to_string(t));
        table->ParamByName("sort").SetAsInteger(t);
        table->ExecSQL();
      }
      tableOrder = query(
          "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
          "total_amount, created_at, closed_at, updated_at) VALUES (:id, :table, :store, :order, 2, 'closed', "
          ":total, :at, :at, :at)");
      settlement = query(
          "INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, "
          "refund_status, created_at) VALUES (:id, :table_order, :order, 'full', :refund, :at)");
    }

    auto write = [&](const std::string& id, const std::string& no, bool table, int64_t k, const std::string& at,
                     const std::string& day) {
      // The oldest counter order stays completed and paid whatever its k, so OldestOrderId names
      // an ordinary sale. The newest does too, as k = 0 meets neither condition below.
      const bool last = k == seed.CounterOrders - 1;
      const char* status = "COMPLETED";
      const char* paid = "paid";
      if (!last && !table && k % 97 == 13) status = "REFUNDED", paid = "refunded";
      // Checked after the refund, so a cancellation wins where both hold, as at k = 6415.
      if (!last && !table && k % 89 == 7) status = "CANCELLED", paid = "unpaid";
      int64_t total = 0;
      // Quantities rotate through 1, 2 and 3 with k: k = 0 gives 4500 + 2 * 5000 + 3 * 3500 =
      // 25000, and k = 1 gives 27500. The line loop below repeats this formula, and both must
      // change together for the total to equal the sum of its lines.
      for (int l = 0; l < 3; ++l) total += (1 + (k + l) % 3) * kLines[l].Price;
      const std::string tableOrderId = table ? "to-" + id : std::string();
      order->ParamByName("id").SetAsString(id);
      order->ParamByName("store").SetAsString(seed.StoreId);
      order->ParamByName("no").SetAsString(no);
      order->ParamByName("type").SetAsString(table ? "DINE_IN" : "TAKEOUT");
      order->ParamByName("channel").SetAsString(table ? "pos_table" : "pos");
      order->ParamByName("status").SetAsString(status);
      order->ParamByName("payment").SetAsString(paid);
      order->ParamByName("total").SetAsLargeInt(total);
      order->ParamByName("at").SetAsString(at);
      order->ParamByName("day").SetAsString(day);
      // The statement is reused, so a counter order must clear the parent that an earlier
      // settlement bound.
      if (table)
        order->ParamByName("parent").SetAsString(tableOrderId);
      else
        order->ParamByName("parent").Clear();
      order->ExecSQL();
      for (int l = 0; l < 3; ++l) {
        const int64_t qty = 1 + (k + l) % 3;
        line->ParamByName("id").SetAsString(id + "-" + std::to_string(l));
        line->ParamByName("order").SetAsString(id);
        line->ParamByName("menu").SetAsString(std::string("seed-menu-") + std::to_string(l));
        line->ParamByName("name").SetAsString(kLines[l].Menu);
        line->ParamByName("price").SetAsLargeInt(kLines[l].Price);
        line->ParamByName("qty").SetAsLargeInt(qty);
        line->ParamByName("total").SetAsLargeInt(qty * kLines[l].Price);
        line->ParamByName("sort").SetAsInteger(l);
        line->ParamByName("at").SetAsString(at);
        line->ExecSQL();
      }
      // A refunded order keeps its payment row, since it was paid first; only a cancelled one has
      // none. The std::string makes this compare text rather than pointers.
      if (std::string(paid) != "unpaid") {
        payment->ParamByName("id").SetAsString("pay-" + id);
        payment->ParamByName("order").SetAsString(id);
        payment->ParamByName("amount").SetAsLargeInt(total);
        payment->ParamByName("at").SetAsString(at);
        payment->ExecSQL();
      }
      if (table) {
        tableOrder->ParamByName("id").SetAsString(tableOrderId);
        tableOrder->ParamByName("table").SetAsString(Numbered("seed-table-", 1 + k % 40));
        tableOrder->ParamByName("store").SetAsString(seed.StoreId);
        tableOrder->ParamByName("order").SetAsString(id);
        tableOrder->ParamByName("total").SetAsLargeInt(total);
        tableOrder->ParamByName("at").SetAsString(at);
        tableOrder->ExecSQL();
        // Settlements come at k = 5, 15, 25 and so on, so k / 10 numbers them from 0 and every
        // twentieth is pending: k = 5, 205, 405.
        const bool pending = (k / 10) % 20 == 0;
        settlement->ParamByName("id").SetAsString("set-" + id);
        settlement->ParamByName("table_order").SetAsString(tableOrderId);
        settlement->ParamByName("order").SetAsString(id);
        settlement->ParamByName("refund").SetAsString(pending ? "pending" : "none");
        settlement->ParamByName("at").SetAsString(at);
        settlement->ExecSQL();
        if (pending) ++out.PendingRefunds;
      }
      ++out.Orders;
    };

    for (int64_t k = 0; k < seed.CounterOrders; ++k) {
      const int64_t dayBack = k / seed.PerDay;
      const int slot = static_cast<int>(k % seed.PerDay);  // 0: the day's last order
      // Going through sys_days carries the subtraction over month and year ends: one day before
      // 20240301 is 20240229.
      const year_month_day d{sys_days{newest} - days{dayBack}};
      const std::string day = Key(d);
      // Slot 0 is the latest time of the day and the highest slot is 09:00:00. With 274 a day the
      // spacing is 157 s, so slot 0 falls at 20:54:21.
      const int seconds = 9 * 3600 + (seed.PerDay - 1 - slot) * spacing;
      char no[32];
      // Numbers rise with the time of day: with 274 a day, slot 0 gets 0274 and slot 273 gets
      // 0001.
      std::snprintf(no, sizeof no, "%s-01-%04d", day.c_str(), seed.PerDay - slot);
      const std::string id = Numbered("so-", k);
      write(id, no, false, k, Stamp(d, seconds), day);
      if (seed.TableOrders && k % 10 == 5) {
        // The settlement shares its counter order's daily number; the 02 in place of 01 keeps the
        // two order numbers apart.
        std::snprintf(no, sizeof no, "%s-02-%04d", day.c_str(), seed.PerDay - slot);
        write(Numbered("st-", k), no, true, k, Stamp(d, seconds + 30), day);
      }
      // k = 0 has no settlement, so this counter order is the newest row. The oldest fields are
      // overwritten each round and end on the last k; with no counter orders they all stay empty.
      if (k == 0) out.NewestOrderId = id;
      out.OldestOrderId = id;
      out.OldestBusinessDate = day;
    }
  });
  return out;
}

}  // namespace varnel::test
