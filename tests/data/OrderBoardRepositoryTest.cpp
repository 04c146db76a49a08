// The orders board: one business day of table sessions, counter and table
// orders and delivery-platform orders, and the lines of each.
#include <gtest/gtest.h>

#include <map>

#include "core/AppClock.h"
#include "core/Database.h"
#include "data/OrderBoardQueryService.h"
#include "data/OrderBoardRepository.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

// Compact form without hyphens. It is also the default business date of a seeded order, so a row
// that gives no date lands on the day the tests list.
constexpr const char* kDay = "20260310";

// One row for Order(). The tests fill it by position and stop early to keep the defaults, so a
// field added in the middle would shift the values of the calls below without a compile error
// wherever the types still match.
struct TOrderRow {
  std::string Id;
  std::string DisplayNo;
  std::string OrderNo;
  std::string Status;
  std::string Channel = "pos";
  std::string BusinessDate = kDay;
  std::string Payment = "pending";
  int64_t Total = 0;
  std::string Type = "store";
  std::string PlacedAt = "2026-03-10T12:00:00";
};

// SetUp lays down the store, one layout and two tables. Orders come from SeedDay or from the test
// itself, so a test that calls neither runs on a board without orders.
class OrderBoardTest : public DatabaseTest {
 protected:
  // The order of steps matters: the base prepares the database, then the layout tables are
  // created, and only then can the layout and table rows go in.
  void SetUp() override {
    DatabaseTest::SetUp();
    DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
    // OR IGNORE lets the setup go on when the profile row is there already.
    Exec("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES "
         "('local-default-store', 'x', 'x')");
    Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES ('hall', "
         "'local-default-store', 'Hall', 'x', 'x')");
    // The element type of the list is deduced from the first entry, which is why that one spells
    // out std::pair and the second can be plain braces.
    for (auto [id, name] : {std::pair{"t-1", "Window 1"}, {"t-2", "Bar 2"}})
      Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) VALUES (:id, 'hall', "
           ":name, 'x', 'x')",
           {{"id", id}, {"name", name}});
  }

  // An empty number, display number or day is stored as NULL through NULLIF. The status has no
  // such step, so an empty Status goes in as an empty string, which the o-t-nostatus row of
  // SeedDay relies on.
  static void Order(const TOrderRow& o) {
    Exec("INSERT INTO orders (order_id, store_profile_id, order_no, display_order_no, business_date, order_status, "
         "payment_status, order_type, sales_channel, total_amount, placed_at) VALUES (:id, 'local-default-store', "
         "NULLIF(:no, ''), NULLIF(:display, ''), NULLIF(:day, ''), :status, :payment, :type, :channel, :total, "
         ":placed)",
         {{"id", o.Id}, {"no", o.OrderNo}, {"display", o.DisplayNo}, {"day", o.BusinessDate}, {"status", o.Status},
          {"payment", o.Payment}, {"type", o.Type}, {"channel", o.Channel}, {"total", std::to_string(o.Total)},
          {"placed", o.PlacedAt}});
  }
  // An empty orderId or note becomes NULL. The opening time is derived from the guest count: 3
  // guests give minute 10 + 3, so 2026-03-10T11:13. Keep guests between 0 and 49, or the text is
  // no longer a valid time.
  static void TableOrder(const std::string& id, const std::string& table, const std::string& orderId,
                         const std::string& status, int64_t total, int guests, const std::string& note = "") {
    Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
         "note, total_amount, created_at, updated_at) VALUES (:id, :table, 'local-default-store', NULLIF(:order, "
         "''), :guests, :status, NULLIF(:note, ''), :total, :created, 'x')",
         {{"id", id}, {"table", table}, {"order", orderId}, {"guests", std::to_string(guests)}, {"status", status},
          {"note", note}, {"total", std::to_string(total)}, {"created", "2026-03-10T11:" + std::to_string(10 + guests)}});
  }
  // The creation time is a parameter because these lines have no sort number here. SeedDay puts
  // Pasta one second before Salad, and the expected summary and lines follow that order.
  static void TableItem(const std::string& id, const std::string& tableOrder, const std::string& name, int qty,
                        int64_t price, const std::string& created) {
    Exec("INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_name_snapshot, quantity, "
         "price_snapshot, created_at, updated_at) VALUES (:id, :to, :name, :qty, :price, :created, 'x')",
         {{"id", id}, {"to", tableOrder}, {"name", name}, {"qty", std::to_string(qty)},
          {"price", std::to_string(price)}, {"created", created}});
  }
  static void TableOption(const std::string& id, const std::string& item, const std::string& name, int64_t delta,
                          int sort) {
    Exec("INSERT INTO table_order_item_options (table_order_item_option_id, table_order_item_id, "
         "option_item_name_snapshot, price_delta_snapshot, display_sort_order, created_at, updated_at) VALUES (:id, "
         ":item, :name, :delta, :sort, 'x', 'x')",
         {{"id", id}, {"item", item}, {"name", name}, {"delta", std::to_string(delta)}, {"sort", std::to_string(sort)}});
  }
  // The creation time is the same 'x' for each line, so the sort number is what tells their order
  // apart.
  static void OrderItem(const std::string& id, const std::string& order, const std::string& name, int qty,
                        int64_t price, int sort) {
    Exec("INSERT INTO order_items (order_item_id, order_id, menu_name_snapshot, base_price_snapshot, quantity, "
         "display_sort_order, created_at, updated_at) VALUES (:id, :order, :name, :price, :qty, :sort, 'x', 'x')",
         {{"id", id}, {"order", order}, {"name", name}, {"price", std::to_string(price)}, {"qty", std::to_string(qty)},
          {"sort", std::to_string(sort)}});
  }
  static void OrderOption(const std::string& id, const std::string& item, const std::string& name, int64_t delta,
                          int sort) {
    Exec("INSERT INTO order_item_options (order_item_option_id, order_item_id, option_item_name_snapshot, "
         "price_delta_snapshot, display_sort_order, created_at, updated_at) VALUES (:id, :item, :name, :delta, "
         ":sort, 'x', 'x')",
         {{"id", id}, {"item", item}, {"name", name}, {"delta", std::to_string(delta)}, {"sort", std::to_string(sort)}});
  }
  // The last character of the id becomes the last digit of the order time, so ch-1 is placed at
  // 19:01. The id must therefore end in a digit, and an empty one would make substr throw. The
  // shop name is built from the channel code, and the board is expected to show it as the customer
  // name.
  static void ChannelOrder(const std::string& id, const std::string& channel, const std::string& no,
                           const std::string& saleDate, int64_t total, int64_t discount) {
    Exec("INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
         "pay_type, total_amount_minor, discount_amount_minor, shop_name, created_at, updated_at) VALUES (:id, "
         ":channel, :no, :ts, :sale, 'COMPLETED', 'online', :total, :discount, :shop, 'x', 'x')",
         {{"id", id}, {"channel", channel}, {"no", no}, {"ts", "2026-03-10 19:0" + id.substr(id.size() - 1)},
          {"sale", saleDate}, {"total", std::to_string(total)}, {"discount", std::to_string(discount)},
          {"shop", "Shop " + channel}});
  }
  // The seq value gives the line its place within the delivery order. It is passed by hand, so two
  // lines of one order need different values.
  static void ChannelItem(const std::string& id, const std::string& order, int seq, const std::string& name, int qty,
                          int64_t unit) {
    Exec("INSERT INTO channel_order_items (id, channel_order_id, item_seq, menu_name, quantity, unit_price_minor, "
         "created_at) VALUES (:id, :order, :seq, :name, :qty, :unit, 'x')",
         {{"id", id}, {"order", order}, {"seq", std::to_string(seq)}, {"name", name}, {"qty", std::to_string(qty)},
          {"unit", std::to_string(unit)}});
  }
  static void ChannelOption(const std::string& id, const std::string& item, int seq, const std::string& name,
                            int64_t unit) {
    Exec("INSERT INTO channel_order_item_options (id, channel_order_item_id, option_seq, option_name, "
         "unit_price_minor, created_at) VALUES (:id, :item, :seq, :name, :unit, 'x')",
         {{"id", id}, {"item", item}, {"seq", std::to_string(seq)}, {"name", name}, {"unit", std::to_string(unit)}});
  }

  // The fixture day: every kind of row, and rows the board must leave out.
  void SeedDay() {
    // Open table sessions.
    Order({"o-t1", "0105", "", "PENDING", "pos_table", kDay, "pending", 0, "  "});
    // Order() takes no discount, so it is set afterwards. The session to-1 is expected to show
    // these 500, which means a session takes its discount from the linked order.
    Exec("UPDATE orders SET discount_amount = 500 WHERE order_id = 'o-t1'");
    // The linked order o-t1 has a total of 0, so the 3000000000 expected on the board can come
    // only from the table order itself.
    TableOrder("to-1", "t-1", "o-t1", "active", 3000000000LL, 3, "window seat");  // beyond 32 bits
    TableItem("ti-1", "to-1", "Pasta", 2, 12000, "2026-03-10T11:00:01");
    TableItem("ti-2", "to-1", "Salad", 1, 9000, "2026-03-10T11:00:02");
    // The option with sort number 2 goes in before the one with 1. The lines test expects Large
    // before Extra cheese, so reading them in insertion order would fail.
    TableOption("tio-2", "ti-1", "Extra cheese", 1500, 2);
    TableOption("tio-1", "ti-1", "Large", 5000000000LL, 1);
    // With neither a display number nor an order number, the row is expected to show its table
    // name, Bar 2, as display id. The missing date must not drop it from the day.
    Order({"o-t2", "", "", "CONFIRMED", "pos_table", "", "pending", 0, "dine_in"});  // no numbers, no date
    TableOrder("to-2", "t-2", "o-t2", "active", 18000, 2);
    // Left out: an active table order of another day, one without an order, one whose order has no status.
    Order({"o-t-old", "0009", "", "PENDING", "pos_table", "20260309"});
    // One guest gives an opening time of 11:11 on the listed day, so it is the business date of
    // the linked order, 20260309, that keeps this session off the board.
    TableOrder("to-old", "t-1", "o-t-old", "active", 1000, 1);
    // The empty order id is stored as NULL, so there is no order to take a status or date from.
    TableOrder("to-noorder", "t-2", "", "active", 1000, 1);
    Order({"o-t-nostatus", "0007", "", "", "pos_table"});
    TableOrder("to-nostatus", "t-2", "o-t-nostatus", "active", 1000, 1);

    // Orders: a paid table order whose table is closed, a counter takeout, one shown by its order number.
    Order({"o-closed", "0101", "", "COMPLETED", "pos_table", kDay, "paid", 40000});
    // The closed table order does not make a session row. It still supplies the table id, the name
    // Window 1 and the 4 guests that the board shows on the order o-closed.
    TableOrder("to-closed", "t-1", "o-closed", "closed", 40000, 4);
    // The blanks around 0102 and PAID and the capitals are deliberate input: the board is expected
    // to show 0102 and to count the order as paid. Cut to a signed 32-bit number, this total would
    // turn into -2147483643.
    Order({"o-take", " 0102 ", "", "COMPLETED", "pos", kDay, " PAID ", 2147483653LL});  // beyond 32 bits
    Exec("UPDATE orders SET customer_name = 'Kim', customer_phone = '010-1234', request_note = 'no ice', "
         "discount_amount = 2147483650 WHERE order_id = 'o-take'");
    // Latte is inserted first but sorts second, so the expected summary "Americano, Latte" depends
    // on the sort number and not on insertion order.
    OrderItem("oi-2", "o-take", "Latte", 1, 4500, 2);
    OrderItem("oi-1", "o-take", "Americano", 2, 3000000000LL, 1);
    OrderOption("oo-1", "oi-2", "Oat milk", 500, 1);
    // The display number is NULL here, so the order number is shown in its place, trimmed to A-17.
    // The lower-case status is expected back as stored.
    Order({"o-byno", "", " A-17 ", "placed", "pos", kDay});
    // Left out unless asked for by id: settled, refunded, another day.
    Order({"o-settled", "0103", "", "SETTLED", "pos", kDay, "paid"});
    Order({"o-refunded", "0104", "", "REFUNDED", "pos", kDay, "paid"});
    Order({"o-yesterday", "0099", "", "COMPLETED", "pos", "20260309", "paid"});

    // Delivery orders, sale dates with and without hyphens.
    ChannelOrder("ch-1", "BAEMIN", "B-778", "2026-03-10", 25000, 3000);
    ChannelItem("ci-1", "ch-1", 1, "Chicken", 1, 18000);
    ChannelItem("ci-2", "ch-1", 2, "Fries", 2, 3500);
    // Options go in against their sequence again: Spicy, with sequence 1, must come out before
    // Cola.
    ChannelOption("co-2", "ci-1", 2, "Cola", 2000);
    ChannelOption("co-1", "ci-1", 1, "Spicy", 5000000000LL);
    // The lower-case code must still get the label 쿠팡, while SalesChannel keeps the code as
    // stored. YOGIYO below is expected to show its plain code as the label.
    ChannelOrder("ch-2", "coupang_eats", "C-12", kDay, 9000, 0);
    ChannelOrder("ch-3", "YOGIYO", "Y-1", "20260310", 8000, 0);
    // Belongs to the day before. The board of 20260310 must omit it, and the hyphenated query at
    // the end of the first test must find it.
    ChannelOrder("ch-4", "BAEMIN", "B-001", "2026-03-09", 7000, 0);
  }

  // Gives access by id and drops the order of the rows. A repeated id would overwrite the earlier
  // row unnoticed, so the board test compares the full ordered list of display ids as well.
  static std::map<std::string, TOrderListItem> ById(const std::vector<TOrderListItem>& rows) {
    std::map<std::string, TOrderListItem> m;
    for (const auto& r : rows) m[r.UniqueId] = r;
    return m;
  }

  TOrderBoardRepository repo;
};

// Checks one listing in three passes: which rows come and in what order, then each field of each
// row, then the times.
TEST_F(OrderBoardTest, TheBoardOfOneBusinessDay) {
  SeedDay();
  std::vector<TOrderListItem> rows;
  repo.ListForBusinessDate(kDay, rows);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.DisplayId);
  // Highest display id first, in text order; every left-out row is absent.
  EXPECT_EQ(order, (std::vector<std::string>{"Y-1", "C-12", "Bar 2", "B-778", "A-17", "0105", "0102", "0101"}));
  auto m = ById(rows);
  EXPECT_EQ(m.count("o-t1"), 0u) << "an order an active table order holds is listed once, as the session";

  // Filled by position, like TOrderRow. For order and delivery rows Linked is the row's own id;
  // for a session it is the order behind the table. The blank order type of o-t1 is expected to
  // read TABLE, while dine_in of o-t2 is kept.
  struct TExpect {
    const char* Id;
    bool Session;
    const char* Linked;
    const char* TableId;
    const char* TableName;
    int64_t Total;
    int64_t Discount;
    const char* Summary;
    const char* Status;
    int32_t Guests;
    const char* Type;
    const char* Channel;
    bool Paid;
    const char* Customer;
    const char* Phone;
    const char* Note;
  } expected[] = {
      {"to-1", true, "o-t1", "t-1", "Window 1", 3000000000LL, 500, "Pasta, Salad", "PENDING", 3, "TABLE",
       "table_order", false, "", "", "window seat"},
      {"to-2", true, "o-t2", "t-2", "Bar 2", 18000, 0, "", "CONFIRMED", 2, "dine_in", "table_order", false, "", "",
       ""},
      {"o-closed", false, "o-closed", "t-1", "Window 1", 40000, 0, "", "COMPLETED", 4, "store", "pos_table", true, "",
       "", ""},
      {"o-take", false, "o-take", "", "Takeout", 2147483653LL, 2147483650LL, "Americano, Latte", "COMPLETED", 0,
       "store", "pos", true, "Kim", "010-1234", "no ice"},
      {"o-byno", false, "o-byno", "", "Takeout", 0, 0, "", "placed", 0, "store", "pos", false, "", "", ""},
      {"ch-1", false, "ch-1", "", "배민", 25000, 3000, "Chicken, Fries", "COMPLETED", 0, "DELIVERY", "BAEMIN", false,
       "Shop BAEMIN", "", ""},
      {"ch-2", false, "ch-2", "", "쿠팡", 9000, 0, "", "COMPLETED", 0, "DELIVERY", "coupang_eats", false,
       "Shop coupang_eats", "", ""},
      {"ch-3", false, "ch-3", "", "YOGIYO", 8000, 0, "", "COMPLETED", 0, "DELIVERY", "YOGIYO", false, "Shop YOGIYO",
       "", ""},
  };
  for (const TExpect& e : expected) {
    SCOPED_TRACE(e.Id);
    // This has to stop the test when a row is absent, because m[e.Id] would then insert an empty
    // row and each field below would fail for the wrong reason.
    ASSERT_EQ(m.count(e.Id), 1u);
    const TOrderListItem& r = m[e.Id];
    EXPECT_EQ(r.IsTableSession, e.Session);
    EXPECT_EQ(r.LinkedOrderId, e.Linked);
    EXPECT_EQ(r.TableId, e.TableId);
    EXPECT_EQ(r.TableName, e.TableName);
    EXPECT_EQ(r.TotalAmount, e.Total);
    EXPECT_EQ(r.DiscountAmount, e.Discount);
    EXPECT_EQ(r.ItemSummary, e.Summary);
    EXPECT_EQ(r.OrderStatus, e.Status);
    EXPECT_EQ(r.GuestCount, e.Guests);
    EXPECT_EQ(r.OrderType, e.Type);
    EXPECT_EQ(r.SalesChannel, e.Channel);
    EXPECT_EQ(r.IsPaid, e.Paid);
    EXPECT_EQ(r.CustomerName, e.Customer);
    EXPECT_EQ(r.CustomerPhone, e.Phone);
    EXPECT_EQ(r.RequestNote, e.Note);
  }
  // The minute is 10 plus the 3 guests, from TableOrder. The next two times are the default
  // PlacedAt of TOrderRow and the time ChannelOrder builds from the id's last digit.
  EXPECT_EQ(m["to-1"].OrderTime, "2026-03-10T11:13") << "a session shows when the table was opened";
  EXPECT_EQ(m["o-take"].OrderTime, "2026-03-10T12:00:00");
  EXPECT_EQ(m["ch-1"].OrderTime, "2026-03-10 19:01");

  // The same day written with hyphens lists the delivery orders too.
  repo.ListForBusinessDate("2026-03-09", rows);
  m = ById(rows);
  EXPECT_EQ(m.count("ch-4"), 1u);
  EXPECT_EQ(m.count("o-yesterday"), 0u) << "orders compare their business date as stored";
}

// The fully listed board is the reference: rows listed without summaries and then filled in pieces
// must end up equal to it.
TEST_F(OrderBoardTest, RowsWithoutSummariesGetThemARangeAtATime) {
  SeedDay();
  std::vector<TOrderListItem> full, rows;
  repo.ListForBusinessDate(kDay, full);
  repo.ListRowsForBusinessDate(kDay, rows);
  // The loops below index both lists with one counter, so equal sizes must be certain before going
  // on. The 8 rows are two sessions, three orders and three delivery orders.
  ASSERT_EQ(rows.size(), full.size());
  ASSERT_EQ(rows.size(), 8u);
  for (const TOrderListItem& r : rows) EXPECT_EQ(r.ItemSummary, "") << r.UniqueId;
  // A table session, orders and delivery orders alike, and only the range asked for.
  repo.FillItemSummaries(rows, 2, 4);
  // The arguments 2 and 4 are a start and a count, so indexes 2 to 5 are filled: Bar 2, B-778,
  // A-17 and 0105. Index 6, 0102, is the telling row outside the range: its full summary is
  // "Americano, Latte", and it must still be empty here.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].UniqueId);
    EXPECT_EQ(rows[i].UniqueId, full[i].UniqueId);
    EXPECT_EQ(rows[i].ItemSummary, i >= 2 && i < 6 ? full[i].ItemSummary : "");
  }
  // The count reaches far past the end, so only indexes 5 to 7 exist to be filled. Index 5 already
  // has its summary and must come out the same, not doubled.
  repo.FillItemSummaries(rows, 5, 100);
  repo.FillItemSummaries(rows, 0, 2);
  // A start beyond the 8 rows must change nothing and must not fail.
  repo.FillItemSummaries(rows, 40, 3);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ItemSummary, full[i].ItemSummary) << rows[i].UniqueId;
  auto m = ById(full);
  EXPECT_TRUE(m["ch-1"].IsChannelOrder);
  EXPECT_FALSE(m["o-take"].IsChannelOrder);
  EXPECT_FALSE(m["to-1"].IsChannelOrder);
}

// With a target id the day and status rules of the list no longer apply: o-settled is found
// although the listing of the same day leaves it out.
TEST_F(OrderBoardTest, ATargetOrderIsFoundWhateverItsDayOrStatus) {
  SeedDay();
  // Asking for the order o-t1 or for its session to-1 gives the same row, to-1, because an order
  // held by an active table is shown as the session.
  struct {
    const char* Target;
    const char* Date;
    const char* Expected;  // unique id, or "" when nothing is found
  } cases[] = {
      {"o-settled", kDay, "o-settled"},     {"o-refunded", "", "o-refunded"}, {"o-yesterday", "", "o-yesterday"},
      {"o-t1", "", "to-1"},                 {"to-1", "", "to-1"},            {"o-t-old", "", "to-old"},
      {"no-such-order", kDay, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    std::vector<TOrderListItem> rows;
    repo.QueryBoard(c.Date, c.Target, rows);
    // Tests the first character of the C string, which is the terminator when the expected id is
    // empty.
    if (*c.Expected == 0) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].UniqueId, c.Expected);
  }
  TOrderListItem item;
  ASSERT_TRUE(repo.TryGetOrder("o-yesterday", item));
  EXPECT_EQ(item.DisplayId, "0099");
  EXPECT_EQ(item.TableName, "Takeout");
  // The item still holds o-yesterday from the call above. A blank id must therefore both return
  // false and empty the item, which the next line checks.
  EXPECT_FALSE(repo.TryGetOrder("  ", item));
  EXPECT_TRUE(item.UniqueId.empty());
  EXPECT_FALSE(repo.TryGetOrder("no-such-order", item));
}

// The id is looked up according to the isTable flag: to-1 gives its lines as a table order and
// none when it is asked for as an ordinary order.
TEST_F(OrderBoardTest, LinesOfTableOrdersOrdersAndDeliveryOrders) {
  SeedDay();
  // Flattens lines and options into one string, so a wrong order, quantity, price or option shows
  // up in a single comparison. Each line ends in "; ", including the last, and no lines give an
  // empty string.
  auto Describe = [](const std::vector<TOrderDetailItem>& items) {
    std::string s;
    for (const auto& i : items) {
      s += i.MenuName + " x" + std::to_string(i.Quantity) + " @" + std::to_string(i.Price);
      for (const auto& o : i.Options) s += " +" + o.Name + "(" + std::to_string(o.PriceDelta) + ")";
      s += "; ";
    }
    return s;
  };
  struct {
    const char* Id;
    bool IsTable;
    const char* Lines;
  } cases[] = {
      {"to-1", true, "Pasta x2 @12000 +Large(5000000000) +Extra cheese(1500); Salad x1 @9000; "},
      {"o-take", false, "Americano x2 @3000000000; Latte x1 @4500 +Oat milk(500); "},
      // No order lines: the delivery lines, by the channel order's id or its number.
      {"ch-1", false, "Chicken x1 @18000 +Spicy(5000000000) +Cola(2000); Fries x2 @3500; "},
      {"B-778", false, "Chicken x1 @18000 +Spicy(5000000000) +Cola(2000); Fries x2 @3500; "},
      {"o-byno", false, ""},
      {"to-1", false, ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that each case starts with an empty list and cannot pass on
    // lines left by the one before.
    std::vector<TOrderDetailItem> items;
    repo.GetOrderItems(c.Id, c.IsTable, items);
    EXPECT_EQ(Describe(items), c.Lines) << c.Id;
  }
}

// Display numbers run from 1000 to 1129. The 100 highest end at 1129 - 99 = 1030, so the 30 lowest
// are the ones cut off. The rows name no date and fall on kDay by default.
TEST_F(OrderBoardTest, OnlyTheHundredHighestDisplayIdsAreReturned) {
  DbWrite([] {
    for (int i = 0; i < 130; ++i)
      Order({"o-" + std::to_string(1000 + i), std::to_string(1000 + i), "", "COMPLETED"});
  });
  std::vector<TOrderListItem> rows;
  repo.ListForBusinessDate(kDay, rows);
  ASSERT_EQ(rows.size(), static_cast<size_t>(TOrderBoardRepository::kMaxRows));
  EXPECT_EQ(rows.front().DisplayId, "1129");
  EXPECT_EQ(rows.back().DisplayId, "1030");
}

// Looks at the query plan and not at timings, so it needs no large history and does not call
// SeedDay.
TEST_F(OrderBoardTest, TheBoardSearchesTheDayByIndexesWhateverTheHistoryHolds) {
  const std::string plan = TOrderBoardRepository::ExplainBoard(kDay);
  // The newline right after the alias matters: it matches a scan of the whole table, but not a
  // plan line that goes on, such as "SCAN t USING INDEX". The letters are table aliases in the
  // board query, so renaming one there would make its check pass without testing anything.
  for (const char* whole : {"SCAN t\n", "SCAN o\n", "SCAN c\n"})
    EXPECT_EQ(plan.find(whole), std::string::npos) << "a source read whole: " << whole << "\n" << plan;
  EXPECT_NE(plan.find("idx_table_orders_status"), std::string::npos) << plan;
  EXPECT_NE(plan.find("idx_channel_orders_sale_date"), std::string::npos) << plan;
}

// Counts the calls a service passes on.
class TRecordingBoard : public TOrderBoardRepository {
 public:
  // Notes the call and then runs the real query, so the service still gets real rows. Date and
  // target are joined by a slash, and an empty one leaves its side blank: "board 20260310/" is a
  // day, "board /o-take" a single order.
  void QueryBoard(const std::string& businessDate, const std::string& target,
                  std::vector<TOrderListItem>& items) override {
    Calls.push_back("board " + businessDate + "/" + target);
    TOrderBoardRepository::QueryBoard(businessDate, target, items);
  }
  // Adds " table" when the flag is set, so the log also shows whether the service passed the flag
  // on.
  void GetOrderItems(const std::string& orderId, bool isTableOrder, std::vector<TOrderDetailItem>& items) override {
    Calls.push_back("items " + orderId + (isTableOrder ? " table" : ""));
    TOrderBoardRepository::GetOrderItems(orderId, isTableOrder, items);
  }
  // Kept in call order, which the service test compares as a whole: an extra, missing or swapped
  // call fails it.
  std::vector<std::string> Calls;
};

// Follows the service from the clock to the repository: the faked local time, 14:00 on 10 March
// 2026, must turn into the business date 20260310.
TEST_F(OrderBoardTest, TheServiceListsTheStoresBusinessDay) {
  SeedDay();
  TFakeClock clock;
  clock.SetLocal(2026, 3, 10, 14, 0, 0);
  // The clock source is a pointer to a local object, so it must be reset before the test returns.
  // The checks below use EXPECT for that to work: a failing ASSERT would leave the function before
  // the reset at the end.
  SetAppClockSource(&clock);
  TRecordingBoard board;
  {
    // The service borrows the board. It ends with this block, and the board's log is read
    // afterwards, so the board has to outlive it.
    TOrderBoardQueryService service(&board);
    std::vector<TOrderListItem> rows;
    service.ListCurrentBusinessDay(rows);
    EXPECT_EQ(rows.size(), 8u);
    TOrderListItem item;
    EXPECT_TRUE(service.TryGetOrder("o-take", item));
    std::vector<TOrderDetailItem> lines;
    service.GetOrderItems("to-1", true, lines);
    EXPECT_EQ(lines.size(), 2u);
  }
  // The middle entry shows that looking up one order goes through QueryBoard with an empty date.
  EXPECT_EQ(board.Calls, (std::vector<std::string>{"board 20260310/", "board /o-take", "items to-1 table"}));
  // Without a repository it makes its own.
  TOrderBoardQueryService own;
  std::vector<TOrderListItem> rows;
  own.ListForBusinessDate(kDay, rows);
  EXPECT_EQ(rows.size(), 8u);
  // Must come before the end of the test, when the fake clock is destroyed and the pointer would
  // dangle.
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
