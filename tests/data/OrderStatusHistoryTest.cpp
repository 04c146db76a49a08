// Order status changes with their logs and stamps, payment and customer
// updates, settling closed table orders, reprints and the sales history list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/Database.h"
#include "support/TestDb.h"
#include "data/OrderRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// AddOrder stores its rows under this id and the history calls pass the same one, so the two must
// stay equal for the lists to be about the inserted orders.
constexpr const char* kStore = "local-default-store";

// Starting states are planted with raw SQL, which lets a test put an order in any state without
// going through the repository. The repository then does the step under test, and the result is
// read back with SQL again, so a write is not checked by the class that made it.
class OrderStatusHistoryTest : public DatabaseTest {
 protected:
  // Inserts one order with a fixed total of 1000 paid in cash. Passing "<null>" as payment stores
  // SQL NULL through NULLIF, while an empty string stays an empty string. The business date is cut
  // from placedAt: "2026-03-01T12:00:00" loses its dashes and the first eight characters give
  // "20260301".
  static void AddOrder(const std::string& id, const std::string& status, const std::string& payment,
                       const std::string& type = "DINE_IN", const std::string& placedAt = "2026-03-01T12:00:00") {
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, payment_status, order_type, "
         "total_amount, payment_method, business_date) VALUES (:id, :store, :placed, :status, NULLIF(:payment, "
         "'<null>'), :type, 1000, 'cash', substr(replace(:placed, '-', ''), 1, 8))",
         {{"id", id}, {"store", kStore}, {"placed", placedAt}, {"status", status}, {"payment", payment},
          {"type", type}});
  }
  // The column text is joined into the SQL, so it may also be an expression such as "customer_id
  // || customer_name"; only the id is bound. The tests compare with "<null>" where they expect a
  // NULL.
  static std::string Col(const std::string& id, const std::string& column) {
    return Text("SELECT " + column + " FROM orders WHERE order_id = :id", {{"id", id}});
  }
  // Keeps the ids in the order the repository returned them, so each comparison with a vector
  // checks the sorting as well as the selection. Empty bounds and an empty keyword leave the list
  // unrestricted.
  std::vector<std::string> HistoryIds(const std::string& filter, const std::string& keyword = "",
                                      const std::string& start = "", const std::string& end = "",
                                      bool bizDate = false) {
    std::vector<TSaleHistorySummary> rows;
    repo.LoadSalesHistory(kStore, start, end, keyword, filter, bizDate, rows);
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.OrderId);
    return ids;
  }
  TOrderRepository repo;
};

TEST_F(OrderStatusHistoryTest, StatusChangesStampTheFirstTimeAndAreLogged) {
  AddOrder("take", "READY", "paid", "takeout");
  AddOrder("deliv", "READY", "paid", "DELIVERY");
  AddOrder("conf", "PENDING", "pending");
  // The same status ends a takeout order but not a delivery, so only "take" may get a
  // completed_at. The type is written in lower case here and in upper case for the delivery.
  repo.UpdateOrderStatus("take", "PICKED_UP", "handed over");
  repo.UpdateOrderStatus("deliv", "PICKED_UP", "");
  EXPECT_NE(Col("take", "completed_at"), "<null>");
  EXPECT_EQ(Col("deliv", "completed_at"), "<null>");

  repo.UpdateOrderStatus("conf", "CONFIRMED", "");
  // A planted word makes an overwrite visible. Two real stamps taken moments apart could be equal
  // and would prove nothing.
  Exec("UPDATE orders SET confirmed_at = 'first' WHERE order_id = 'conf'");
  repo.UpdateOrderStatus("conf", "CONFIRMED", "again");
  EXPECT_EQ(Col("conf", "confirmed_at"), "first");
  // The repeated CONFIRMED changes no stamp but is still logged, hence two rows.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_status_logs WHERE order_id = 'conf'"), 2);
  // Ordered by rowid, the row compared is the first change. COALESCE is needed because joining a
  // NULL with || makes the whole text NULL; the empty remark of that call was stored as NULL.
  EXPECT_EQ(Text("SELECT from_status || '>' || to_status || '|' || COALESCE(remark, 'null') || '|' || sync_status "
                 "FROM order_status_logs WHERE order_id = 'conf' ORDER BY rowid"),
            "PENDING>CONFIRMED|null|local_only");
  EXPECT_EQ(Text("SELECT remark FROM order_status_logs WHERE order_id = 'take'"), "handed over");

  try {
    // An unknown id must throw, with the id in the message. ADD_FAILURE catches the case where the
    // call simply returns.
    repo.UpdateOrderStatus("ghost", "CONFIRMED", "");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Order was not found: ghost");
  }
  EXPECT_THROW(repo.UpdateOrderStatus("  ", "CONFIRMED", ""), std::runtime_error);
  // The refused update must not leave a log row for an order that does not exist.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_status_logs WHERE order_id = 'ghost'"), 0);
}

TEST_F(OrderStatusHistoryTest, PaymentStatusCustomerAndReprintWrites) {
  AddOrder("o", "PENDING", "pending");
  // An empty payment method means "keep the stored one", so cash survives this call, and the
  // "card" passed in the next update replaces it.
  repo.UpdateOrderPaymentStatus("o", "COMPLETED", "PAID", "");
  EXPECT_EQ(Col("o", "completed_at"), "<null>") << "only \"paid\" exactly stamps completion";
  EXPECT_EQ(Col("o", "payment_method"), "cash");
  repo.UpdateOrderPaymentStatus("o", "COMPLETED", "paid", "card");
  EXPECT_NE(Col("o", "completed_at"), "<null>");
  EXPECT_EQ(Col("o", "payment_method"), "card");
  EXPECT_EQ(Col("o", "sync_status"), "local_only");

  repo.UpdateOrderCustomer("o", "c1", "Kim", "010-1234-5678");
  // The marker in updated_at shows whether the next call writes to the row: any update that stamps
  // the time would replace it.
  Exec("UPDATE orders SET updated_at = 'marker' WHERE order_id = 'o'");
  repo.UpdateOrderCustomer("o", "c1", "Kim", "010-1234-5678");
  EXPECT_EQ(Col("o", "updated_at"), "marker") << "an unchanged customer leaves the row alone";
  // Empty values clear the customer to NULL, not to empty strings, so the joined columns read as
  // NULL.
  repo.UpdateOrderCustomer("o", "", "", "");
  EXPECT_EQ(Col("o", "customer_id || customer_name"), "<null>");

  // The empty table order id and the empty comment are expected as NULL. The query needs no WHERE
  // because this is the only reprint the test writes.
  repo.InsertReprint("receipt", "o", "", "reprint", "success", "");
  EXPECT_EQ(Text("SELECT target_type || '|' || order_id || '|' || COALESCE(table_order_id, 'null') || '|' || "
                 "reprint_type || '|' || print_result || '|' || COALESCE(operator_comment, 'null') || '|' || "
                 "sync_status FROM order_reprints"),
            "receipt|o|null|reprint|success|null|local_only");
}

TEST_F(OrderStatusHistoryTest, OnlyAnUnpaidOpenOrderOfAClosedTableOrderIsSettled) {
  // The table is created only if the test database lacks it, since CREATE TABLE fails on an
  // existing name. The short form holds just the columns this test fills.
  if (Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'table_orders'") == 0)
    Exec("CREATE TABLE table_orders (table_order_id TEXT PRIMARY KEY, order_id TEXT, status TEXT)");
  AddOrder("open", "SERVED", "pending");
  AddOrder("paid", "SERVED", "PAID");
  // "t-open" and "t-active" point at the same order, so the state of the table order alone
  // explains why one settles and the other does not. "t-paid" is closed, but its order is already
  // paid; the upper case PAID counts as paid here.
  for (const auto& [t, o, s] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"t-open", "open", "closed"}, {"t-active", "open", "active"}, {"t-paid", "paid", "closed"}})
    Exec("INSERT INTO table_orders (table_order_id, order_id, status) VALUES (:t, :o, :s)",
         {{"t", t}, {"o", o}, {"s", s}});
  // The refusals come before the successful call, while the order "open" is still unsettled;
  // afterwards they could fail for another reason. A refusal returns false and logs nothing.
  EXPECT_FALSE(repo.SettleClosedTableOrder("t-active", "x"));
  EXPECT_FALSE(repo.SettleClosedTableOrder("t-paid", "x"));
  EXPECT_FALSE(repo.SettleClosedTableOrder("", "x"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_status_logs"), 0);
  EXPECT_TRUE(repo.SettleClosedTableOrder("t-open", "table closed"));
  EXPECT_EQ(Col("open", "order_status"), "SETTLED");
  EXPECT_NE(Col("open", "completed_at"), "<null>");
  // The log was empty before the settlement, so the query without a WHERE reads exactly its row.
  EXPECT_EQ(Text("SELECT from_status || '>' || to_status || '|' || remark FROM order_status_logs"),
            "SERVED>SETTLED|table closed");
}

// The pending order a cancelled payment left is cancelled only when nothing
// can pay it any more: no tender, no active table order holding it, no card
// attempt of it left for recovery, and still pending.
TEST_F(OrderStatusHistoryTest, OnlyAPendingOrderNothingPaysIsCancelled) {
  if (Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'table_orders'") == 0)
    Exec("CREATE TABLE table_orders (table_order_id TEXT PRIMARY KEY, order_id TEXT, status TEXT)");
  struct TCase {
    const char* Name;
    const char* Status;
    const char* Payment;
    // Adds what surrounds the order, such as a card attempt or a tender. It runs after the order
    // is inserted and gets its id.
    std::function<void(const std::string&)> Arrange;
    bool Cancelled;
  };
  // Returns an Arrange step for one card attempt. The captures are by value because the step runs
  // after this call has ended; the copied pointers stay valid since the arguments are string
  // literals.
  const auto attempt = [](const char* approval, const char* finalization, const char* recovery) {
    return [=](const std::string& order) {
      Exec("INSERT INTO payment_attempts (payment_attempt_id, order_id, payment_method, approval_status, "
           "finalization_status, recovery_status, created_at, updated_at) VALUES ('att-' || :order, :order, 'card', "
           ":a, :f, :r, 't', 't')",
           {{"order", order}, {"a", approval}, {"f", finalization}, {"r", recovery}});
    };
  };
  // A failed attempt with recovery "none" frees the order. One whose finalization is pending and
  // whose recovery is "cancel_requested" or "manual_review" holds it, as the money may still have
  // been taken. The last two cases add nothing around the order: its own status decides.
  const TCase cases[] = {
      {"a manual entry cancelled", "PENDING", "pending", attempt("cancelled", "failed", "none"), true},
      {"a declined card", "PENDING", "pending", attempt("declined", "failed", "none"), true},
      {"an approval left for recovery", "PENDING", "pending", attempt("approved", "pending", "cancel_requested"),
       false},
      {"an answer never known", "PENDING", "pending", attempt("unknown", "pending", "manual_review"), false},
      {"a tender stored", "PENDING", "pending",
       [](const std::string& order) {
         Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
              "updated_at) VALUES ('pay-' || :order, :order, 'cash', 1000, 't', 't', 't')",
              {{"order", order}});
       },
       false},
      {"held by an active table order", "PENDING", "pending",
       [](const std::string& order) {
         Exec("INSERT INTO table_orders (table_order_id, order_id, status) VALUES ('t-' || :order, :order, 'active')",
              {{"order", order}});
       },
       false},
      {"paid", "CONFIRMED", "paid", [](const std::string&) {}, false},
      {"already cancelled", "CANCELLED", "pending", [](const std::string&) {}, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases share one database, so each needs its own order id. The fifth case uses "o-5", and
    // its tender becomes "pay-o-5".
    const std::string order = "o-" + std::to_string(++n);
    AddOrder(order, c.Status, c.Payment);
    c.Arrange(order);
    // Earlier cases leave their logs behind, so the growth is checked and not the total. After the
    // first two cancellations the count is 2, and the third case must leave it at 2.
    const int64_t logs = Count("SELECT COUNT(*) FROM order_status_logs");
    EXPECT_EQ(repo.CancelUnpaidOrder(order, "payment_cancelled_on_stop"), c.Cancelled);
    EXPECT_EQ(Col(order, "order_status"), c.Cancelled ? "CANCELLED" : c.Status);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_status_logs"), logs + (c.Cancelled ? 1 : 0));
    if (c.Cancelled) {
      EXPECT_NE(Col(order, "cancelled_at"), "<null>");
      EXPECT_EQ(Text("SELECT from_status || '>' || to_status || '|' || remark FROM order_status_logs WHERE order_id = "
                     ":id",
                     {{"id", order}}),
                "PENDING>CANCELLED|payment_cancelled_on_stop");
    }
  }
  // Empty and unknown ids give false here, whereas UpdateOrderStatus throws for them.
  EXPECT_FALSE(repo.CancelUnpaidOrder("", "x"));
  EXPECT_FALSE(repo.CancelUnpaidOrder("o-none", "x"));
}

TEST_F(OrderStatusHistoryTest, HistoryFiltersAndBindsTheKeyword) {
  AddOrder("paid", "COMPLETED", "paid", "DINE_IN", "2026-03-01T10:00:00");
  // Paid but cancelled, so it belongs to the "refunded" filter and not to "completed". The lower
  // case status must be recognised too.
  AddOrder("paid-cancel", "cancelled", "paid", "DINE_IN", "2026-03-01T11:00:00");
  AddOrder("refunded", "REFUNDED", "refunded", "DINE_IN", "2026-03-02T09:00:00");
  // Stays out of the unfiltered list, while the served order with an empty payment status is in
  // it.
  AddOrder("pending", "PENDING", "pending", "DINE_IN", "2026-03-02T10:00:00");
  AddOrder("served", "SERVED", "", "DINE_IN", "2026-03-03T10:00:00");
  Exec("UPDATE orders SET display_order_no = 'P-0012', customer_name = 'Lee 50%_off', is_restored = 1 "
       "WHERE order_id = 'paid'");
  Exec("UPDATE orders SET display_order_no = 'P-0120', customer_phone = '010-5000-1111' WHERE order_id = 'served'");

  EXPECT_EQ(HistoryIds(""), (std::vector<std::string>{"served", "refunded", "paid-cancel", "paid"}));
  EXPECT_EQ(HistoryIds("completed"), std::vector<std::string>{"paid"});
  EXPECT_EQ(HistoryIds("refunded"), (std::vector<std::string>{"refunded", "paid-cancel"}));
  // "12" is found inside both P-0012 and P-0120.
  EXPECT_EQ(HistoryIds("", "12"), (std::vector<std::string>{"served", "paid"}));
  // Only "50%_off" contains this text. Read as a LIKE pattern it would also fit P-0120, a zero
  // followed by more characters.
  EXPECT_EQ(HistoryIds("", "0%_"), std::vector<std::string>{"paid"}) << "wildcards are matched literally";
  EXPECT_TRUE(HistoryIds("", "' OR 1=1 --").empty());
  // The start has a space where the stored times have a "T". A space sorts before "T", so a plain
  // text comparison would let in the order of 10:00 although the range begins at 10:30.
  EXPECT_EQ(HistoryIds("", "", "2026-03-01 10:30:00", "2026-03-02T23:59:59"),
            (std::vector<std::string>{"refunded", "paid-cancel"}));
  // With the last argument true, the bounds are business dates of eight digits, and the end day is
  // included: "served" falls on 20260303.
  EXPECT_EQ(HistoryIds("", "", "20260302", "20260303", true), (std::vector<std::string>{"served", "refunded"}));

  std::vector<TSaleHistorySummary> rows;
  repo.LoadSalesHistory(kStore, "", "", "Lee", "completed", false, rows);
  ASSERT_EQ(rows.size(), 1u);
  // This is the row marked is_restored above.
  EXPECT_TRUE(rows[0].IsRefundBlockedImport);
  EXPECT_EQ(rows[0].SalesChannel, "POS");
  EXPECT_EQ(rows[0].ChannelOrderNo, "P-0012");
  EXPECT_EQ(rows[0].NetPayout, 1000);
  EXPECT_FALSE(rows[0].IsChannelOrder);

  repo.LoadSalesHistory(kStore, "", "", "010-5000", "", false, rows);
  // The log may tell how many rows were found, but not the phone keyword of this load or the name
  // searched in the one before.
  const std::string log = ReadLog();
  EXPECT_NE(log.find("SalesHistory.LoadSalesHistory: rows=1"), std::string::npos);
  EXPECT_EQ(log.find("010-5000"), std::string::npos);
  EXPECT_EQ(log.find("Lee"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
