// Part payments of a table order: remaining and settled amounts through
// pre-payments and refunds, paid item quantities, reopening and cancelling.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

// Drives TTableOrderRepository on a database with one store and one open table order of 30000,
// then compares its answers with what plain SQL finds in the tables. SetUp saves the order and
// keeps its id in tableOrderId, which Pay, Refund and PaidBySettlements share. What counts as paid
// depends on two rows, the sales order and its settlement, so Pay and Refund write both. Writes
// that are meant to change data run inside DbWrite and hand results out through captured
// variables, while reads call the repository directly.
constexpr const char* kStore = "local-default-store";
constexpr const char* kTable = "local-hall-table-1";

class TableSettlementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The id must be the same text as kStore, which the hall seeding and the saves pass in.
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', 't', "
         "'t')");
    DbWrite([&] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall(kStore);
    });
    ExecSql("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('main', 's', 'x', "
         "'PENDING')");
    TCartLineList lines;
    // Two lines of 3 at 5000 each make 2 x 3 x 5000 = 30000, the total saved below and the base of
    // the amount checks.
    for (const char* id : {"l-a", "l-b"}) {
      auto l = std::make_unique<TCartLine>();
      l->LineId = id;
      l->MenuName = id;
      l->Quantity = 3;
      l->UnitPrice = 5000;
      lines.push_back(std::move(l));
    }
    DbWrite([&] { repo.SaveActiveTableOrderOrRaise(kStore, kTable, "main", 2, 30000, {}, lines); });
    // The new table order's id is not taken from the save; it is read back by loading the table's
    // active order.
    TActiveTableOrderSnapshot s;
    repo.LoadActiveTableOrder(kTable, s);
    tableOrderId = s.TableOrderId;
  }
  // A paid part: its own sales order under the table order and a settlement.
  void Pay(const std::string& orderId, const std::string& kind, int64_t amount, const std::string& status = "paid") {
    // The amount goes into total_amount, which PaidBySettlements sums, and also to
    // InsertSettlement below. The status is stored as given, so a test can use spellings such as "
    // PAID ".
    ExecSql("INSERT INTO orders (order_id, store_profile_id, placed_at, total_amount, payment_status, "
         "parent_table_order_id) VALUES ('" + orderId + "', 's', 'x', " + std::to_string(amount) + ", '" + status +
         "', '" + tableOrderId + "')");
    DbWrite([&] { repo.InsertSettlement(tableOrderId, orderId, kind, 2, 0, amount, "", ""); });
  }
  // Looks up the settlement id by the order id, then marks the settlement and its sales order
  // refunded in one DbWrite. Of the values looked up only sid is used.
  void Refund(const std::string& orderId) {
    std::string sid, kind, tid, refund, meta;
    repo.FindSettlementByOrderId(orderId, sid, kind, tid, refund, meta);
    DbWrite([&] {
      repo.MarkSettlementRefunded(sid, "2026-01-01T12:00:00");
      auto q = dmDatabase->NewQuery();
      q->SetSql("UPDATE orders SET payment_status = 'refunded' WHERE order_id = :id");
      q->ParamByName("id").SetAsString(orderId);
      q->ExecSQL();
    });
  }
  // What the table's settlements say is paid, independently of the store.
  int64_t PaidBySettlements() {
    // SUM over no rows is NULL; COALESCE makes it 0 so that stoll gets a number. Trimming and
    // lower-casing let " PAID " count, while "pending" does not.
    return std::stoll(QueryText("SELECT COALESCE(SUM(o.total_amount), 0) FROM table_order_settlements s JOIN orders o "
                           "ON o.order_id = s.order_id WHERE s.table_order_id = '" + tableOrderId +
                           "' AND lower(trim(o.payment_status)) = 'paid' AND s.refund_status <> 'completed'"));
  }
  TTableOrderRepository repo;
  std::string tableOrderId;
};

TEST_F(TableSettlementTest, RemainingAmountIsTotalLessPaidPartsThroughPrePaymentsAndRefunds) {
  struct Step {
    char action;  // 'p' pay, 'r' refund
    const char* orderId;
    const char* kind;
    int64_t amount;
    const char* status;
  };
  // Remaining after each step: 20000, 12000, 22000, 17000, 17000, 0, 17000, 25000. The pending
  // 4000 changes nothing, and split-2 lifts the paid sum to 33000, past the total, so that step
  // reaches the floor at zero.
  const Step steps[] = {
      {'p', "pre-1", "pre_payment", 10000, "paid"},   {'p', "split-1", "amount_split", 8000, " PAID "},
      {'r', "pre-1", "", 0, ""},                      {'p', "pre-2", "pre_payment", 5000, "Paid"},
      {'p', "open-1", "amount_split", 4000, "pending"}, {'p', "split-2", "equal_split", 20000, "paid"},
      {'r', "split-2", "", 0, ""},                    {'r', "split-1", "", 0, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(1, s.action) + " " + s.orderId);
    if (s.action == 'p')
      Pay(s.orderId, s.kind, s.amount, s.status);
    else
      Refund(s.orderId);
    const int64_t expected = std::max<int64_t>(0, 30000 - PaidBySettlements());
    EXPECT_EQ(repo.GetRemainingAmount(tableOrderId), expected);
    EXPECT_EQ(repo.GetRemainingAmountForTable(kTable), expected);
    // Settled is capped as well: with 33000 paid, 30000 is expected here.
    EXPECT_EQ(repo.GetSettledAmountForTable(kTable), 30000 - expected);
  }
  // Only the 5000 of pre-2 is still paid, so 30000 - 5000. The literal also catches an error that
  // the repository and the check query might share.
  EXPECT_EQ(repo.GetRemainingAmount(tableOrderId), 25000);
  Pay("big", "balance_pay", 40000);
  EXPECT_EQ(repo.GetRemainingAmount(tableOrderId), 0) << "never below zero";

  std::vector<TTableSettlementRow> rows;
  repo.ListSettlements(tableOrderId, rows);
  // Six payments were made and a refund removes no row, so pre-1, split-1 and split-2 are still
  // listed, in the order they were paid.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].OrderId, "pre-1");
  EXPECT_FALSE(rows[0].IsPaid);
  EXPECT_TRUE(rows[2].IsPaid) << "\"Paid\" in any case is paid";
  EXPECT_EQ(rows[2].OrderId, "pre-2");
  EXPECT_FALSE(rows[3].IsPaid);

  std::vector<std::string> pre;
  repo.ListPaidPrePaymentOrderIds(tableOrderId, pre);
  EXPECT_EQ(pre, std::vector<std::string>{"pre-2"});
  EXPECT_TRUE(repo.HasOpenPrePayment(tableOrderId));
  EXPECT_TRUE(repo.HasOpenSplitSettlement(tableOrderId));  // open-1 is not refunded
  std::string latest;
  repo.GetLatestOpenSettlementOrderId(tableOrderId, latest);
  EXPECT_EQ(latest, "big");

  std::string sid, kind, tid, refund, meta;
  // A refunded settlement gives false, yet its values are still filled in. False alone therefore
  // does not mean that no row was found.
  EXPECT_FALSE(repo.FindSettlementByOrderId("pre-1", sid, kind, tid, refund, meta));
  EXPECT_EQ(kind, "pre_payment");
  EXPECT_EQ(tid, tableOrderId);
  EXPECT_EQ(refund, "completed");
  EXPECT_FALSE(sid.empty());
  EXPECT_TRUE(repo.FindSettlementByOrderId("pre-2", sid, kind, tid, refund, meta));
  EXPECT_EQ(refund, "none");
}

TEST_F(TableSettlementTest, PaidQuantitiesStayWithinTheLineAndInvalidateOlderViews) {
  // Loaded before any item is paid, so its LocalRevision is out of date by the time of the save
  // below.
  TActiveTableOrderSnapshot before;
  repo.LoadActiveTableOrder(kTable, before);
  DbWrite([&] { repo.AddPaidQuantity("l-a", 2); });
  // 2 of 3 are paid, so 2 more would make 4. The refusal must leave the count alone: 1 is still
  // unpaid afterwards.
  EXPECT_THROW(DbWrite([&] { repo.AddPaidQuantity("l-a", 2); }), std::runtime_error);
  EXPECT_EQ(repo.GetUnpaidItemQuantity("l-a"), 1);
  DbWrite([&] { repo.AddPaidQuantity("l-a", 1); });
  EXPECT_EQ(repo.GetUnpaidItemQuantity("l-a"), 0);
  // An unknown or blank line id gives -1, which keeps it apart from 0, a line paid in full.
  EXPECT_EQ(repo.GetUnpaidItemQuantity("nope"), -1);
  EXPECT_EQ(repo.GetUnpaidItemQuantity(" "), -1);
  EXPECT_NO_THROW(repo.AddPaidQuantity("", 1));
  EXPECT_NO_THROW(repo.AddPaidQuantity("l-b", 0));
  try {
    DbWrite([&] { repo.SubtractPaidQuantity("l-a", 4); });
    // Reached only if the call above did not throw; without it a missing refusal would pass
    // unnoticed.
    ADD_FAILURE() << "no refusal";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "환불 수량이 기결제 품목 수량을 초과합니다.");
  }
  EXPECT_EQ(QueryText("SELECT paid_quantity FROM table_order_items WHERE table_order_item_id = 'l-a'"), "3");
  EXPECT_TRUE(repo.HasPaidItems(tableOrderId));

  // The editor that loaded before the item payments is refused and loses nothing.
  TCartLineList stale;
  for (const auto& l : before.Lines) {
    auto c = std::make_unique<TCartLine>();
    c->LineId = l.TableOrderItemId;
    c->MenuName = l.MenuName;
    c->Quantity = l.Quantity;
    stale.push_back(std::move(c));
  }
  int64_t rev = 0;
  // Starts as true so that the false expected below can only come from the save.
  bool ok = true;
  DbWrite([&] { ok = repo.SaveActiveTableOrder(kStore, kTable, "main", 2, 30000, {}, stale, before.LocalRevision, rev); });
  EXPECT_FALSE(ok);
  // The rows come back joined by ";", and ORDER BY 1 fixes their order. The three paid pieces of
  // l-a must survive the refused save.
  EXPECT_EQ(QueryText("SELECT table_order_item_id || ':' || quantity || '/' || paid_quantity FROM table_order_items "
                 "ORDER BY 1"),
            "l-a:3/3;l-b:3/0");
}

TEST_F(TableSettlementTest, ReopenRefusesASecondActiveOrderAndRaisesTheRevision) {
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, "main"); });
  // The table holds a single order at this point, so the query needs no WHERE.
  const std::string closedRev = QueryText("SELECT local_revision FROM table_orders");
  std::string reason;
  bool ok = false;
  DbWrite([&] { ok = repo.ReopenTableOrder(tableOrderId, reason); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(reason, "");
  // COALESCE is needed because joining text to a NULL closed_at would make the whole result NULL.
  EXPECT_EQ(QueryText("SELECT status || '|' || COALESCE(closed_at, 'null') FROM table_orders"), "active|null");
  EXPECT_EQ(std::stoi(QueryText("SELECT local_revision FROM table_orders")), std::stoi(closedRev) + 1);

  // Closed again, and the table got a new order meanwhile.
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, "main"); });
  TCartLineList next;
  // The first order is closed, so this save opens a second one on the same table. It is the one
  // that blocks the reopening and stays the only active order.
  DbWrite([&] { repo.SaveActiveTableOrderOrRaise(kStore, kTable, "main", 1, 0, {}, next); });
  DbWrite([&] { ok = repo.ReopenTableOrder(tableOrderId, reason); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(reason, "active_order_exists");
  EXPECT_EQ(repo.CountActiveTableOrders(kTable), 1);
  DbWrite([&] { ok = repo.ReopenTableOrder("missing", reason); });
  EXPECT_EQ(reason, "not_found");
}

TEST_F(TableSettlementTest, CancelRefusesPaidOrStaleOrdersAndLogsTheOrderChange) {
  std::string reason;
  bool ok = true;
  // Each call overwrites ok and reason, so they must be checked before the next call. An expected
  // revision of -1 skips the revision check, as the later calls show by getting past it.
  auto cancel = [&](int64_t expected) {
    DbWrite([&] { ok = repo.CancelActiveTableOrder(kTable, expected, reason); });
  };
  cancel(99);
  EXPECT_FALSE(ok);
  EXPECT_EQ(reason, "revision_conflict");
  Pay("pre-1", "pre_payment", 5000);
  cancel(-1);
  EXPECT_EQ(reason, "has_payment");
  Refund("pre-1");
  // The pre-payment is refunded by now, so this single paid piece alone must block the cancelling,
  // with the same reason.
  DbWrite([&] { repo.AddPaidQuantity("l-b", 1); });
  cancel(-1);
  EXPECT_EQ(reason, "has_payment");
  DbWrite([&] { repo.SubtractPaidQuantity("l-b", 1); });
  EXPECT_EQ(QueryText("SELECT status FROM table_orders"), "active");

  cancel(-1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(QueryText("SELECT status FROM table_orders"), "cancelled");
  EXPECT_EQ(QueryText("SELECT order_status FROM orders WHERE order_id = 'main'"), "CANCELLED");
  // The query has no WHERE, so it also shows that the refused attempts logged nothing.
  EXPECT_EQ(QueryText("SELECT from_status || '>' || to_status || '|' || remark || '|' || changed_by_terminal_id FROM "
                 "order_status_logs"),
            "PENDING>CANCELLED|table_cancel|local-default-terminal");
  // The order is no longer active, so a second cancel finds none instead of succeeding again.
  cancel(-1);
  EXPECT_EQ(reason, "not_found");
}

}  // namespace
}  // namespace varnel::test
