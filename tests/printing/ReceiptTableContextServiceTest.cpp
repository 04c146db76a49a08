// The table context an order prints with.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "printing/ReceiptTableContextService.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

class ReceiptTableContextTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ExecSql(
        "INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', "
        "'t', 't')");
    // The tables must exist before the default hall can be seeded, so both steps run in this order
    // inside one write.
    DbWrite([] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall("local-default-store");
    });
    // Table 2 is open with four guests on order ord-open.
    ExecSql(
        "INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('ord-open', 'local-default-store', "
        "'x')");
    // The guest count of 4 is stored on the table order only; the order row above is inserted
    // without one. That is how the tests tell which of the two a count came from.
    ExecSql(
        "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
        "total_amount, created_at, updated_at) VALUES ('to-2', 'local-hall-table-2', 'local-default-store', "
        "'ord-open', 4, 'active', 1000, 'x', 'x')");
  }
  // Fills both table fields with "stale", so a test can tell whether the service replaced them,
  // cleared them or left them alone.
  static TOrderDraft Draft(const std::string& orderId, const std::string& type, int guests = 0) {
    TOrderDraft d;
    d.OrderId = orderId;
    d.OrderType = type;
    d.GuestCount = guests;
    d.TableId = "stale";
    d.TableName = "stale";
    return d;
  }
};

TEST_F(ReceiptTableContextTest, AnOpenOrderTakesTheTableAndItsGuests) {
  // This order has no row of its own, so the table comes from the id passed in, and the draft's 0
  // guests give way to the table's 4.
  TOrderDraft byTable = Draft("new-order", "table");
  TReceiptTableContextService::FillTableContext(byTable, "local-hall-table-2");
  EXPECT_EQ(byTable.TableId, "local-hall-table-2");
  EXPECT_EQ(byTable.TableName, "2");
  EXPECT_EQ(byTable.GuestCount, 4);

  // The draft says 3 guests, but its order is already stored, so the draft's own number does not
  // count here, unlike in the new order further down.
  TOrderDraft byOrder = Draft("ord-open", "table", 3);
  TReceiptTableContextService::FillTableContext(byOrder, "");
  EXPECT_EQ(byOrder.TableName, "2") << "found through the active order that holds it";
  EXPECT_EQ(byOrder.GuestCount, 4) << "the stored order had none, so the table's count";

  TOrderDraft withGuests = Draft("new-order", "table", 3);
  TReceiptTableContextService::FillTableContext(withGuests, "local-hall-table-2");
  EXPECT_EQ(withGuests.GuestCount, 3) << "a guest count the draft has is kept";

  // With no table id and no table order holding this order, the old table fields are cleared
  // rather than kept.
  TOrderDraft counter = Draft("counter-order", "store");
  TReceiptTableContextService::FillTableContext(counter, "");
  EXPECT_EQ(counter.TableId, "");
  EXPECT_EQ(counter.TableName, "");
}

TEST_F(ReceiptTableContextTest, OffPremisesOrdersAndPaidOrdersKeepTheirSnapshot) {
  // Both ways to a table are open here, the order held by table 2 and the table id passed in, and
  // the order type still overrides them. The spellings show that case and the underscore make no
  // difference.
  for (const char* type : {"takeout", "TAKE_OUT", "Delivery"}) {
    TOrderDraft d = Draft("ord-open", type);
    TReceiptTableContextService::FillTableContext(d, "local-hall-table-2");
    EXPECT_EQ(d.TableId, "") << type;
    EXPECT_EQ(d.TableName, "") << type;
  }
  // The snapshot differs from the live table in every field, table 1, "Old" and 2 guests against
  // table 2, "2" and 4, so each value shows its source. The upper-case PAID must count as paid
  // too.
  ExecSql(
      "UPDATE orders SET table_id_snapshot = 'local-hall-table-1', table_name_snapshot = 'Old', "
      "guest_count_snapshot = 2, payment_status = 'PAID' WHERE order_id = 'ord-open'");
  // The 9 guests in the draft also give way, because a paid order takes its guest count from the
  // snapshot.
  TOrderDraft paid = Draft("ord-open", "table", 9);
  TReceiptTableContextService::FillTableContext(paid, "local-hall-table-2");
  EXPECT_EQ(paid.TableId, "local-hall-table-1");
  EXPECT_EQ(paid.TableName, "Old");
  EXPECT_EQ(paid.GuestCount, 2);
}

TEST_F(ReceiptTableContextTest, TheTableOrderGivesTableAndGuestsEvenWhenClosed) {
  // Only the status changes; the row still holds its table and guest count, and the lookup by
  // table order id does not need it to be active.
  ExecSql("UPDATE table_orders SET status = 'closed' WHERE table_order_id = 'to-2'");
  TOrderDraft d = Draft("any", "table", 7);
  EXPECT_TRUE(TReceiptTableContextService::FillTableContextFromTableOrder(d, "to-2"));
  EXPECT_EQ(d.TableId, "local-hall-table-2");
  EXPECT_EQ(d.TableName, "2");
  EXPECT_EQ(d.GuestCount, 4) << "the table order's count replaces the draft's";

  TOrderDraft missing = Draft("any", "table", 7);
  EXPECT_FALSE(TReceiptTableContextService::FillTableContextFromTableOrder(missing, "to-none"));
  // A blank id gets the same answer as an unknown one, and the checks below cover both calls,
  // since they share one draft.
  EXPECT_FALSE(TReceiptTableContextService::FillTableContextFromTableOrder(missing, "  "));
  EXPECT_EQ(missing.TableName, "stale") << "nothing changes without a row";
  EXPECT_EQ(missing.GuestCount, 7);
}

// After a table move the open order prints the new table; a paid or
// completed order keeps what it was paid with.
TEST_F(ReceiptTableContextTest, RefreshingTheSnapshotFollowsAMoveOnlyWhileTheOrderIsOpen) {
  ExecSql(
      "UPDATE orders SET table_id_snapshot = 'local-hall-table-2', table_name_snapshot = '2' WHERE order_id = "
      "'ord-open'");
  // Moves the table order directly in the database, which leaves the order's snapshot behind on
  // table 2 until something refreshes it.
  ExecSql("UPDATE table_orders SET table_id = 'local-hall-table-3' WHERE table_order_id = 'to-2'");
  // Queries again on every call, so each check sees the row as it stands at that moment.
  auto snapshot = [] {
    return QueryText("SELECT table_id_snapshot || '|' || table_name_snapshot FROM orders WHERE order_id = 'ord-open'");
  };
  // These calls come after the move, so a refresh that ignored its argument would already show
  // table 3 here.
  TReceiptTableContextService::RefreshOrderTableSnapshot("  ");
  TReceiptTableContextService::RefreshOrderTableSnapshot("to-none");
  EXPECT_EQ(snapshot(), "local-hall-table-2|2");
  TReceiptTableContextService::RefreshOrderTableSnapshot("to-2");
  EXPECT_EQ(snapshot(), "local-hall-table-3|3");

  // Each fragment closes the order on its own: paid, refunded, or completed while the payment is
  // still pending.
  for (const char* finish : {"payment_status = 'paid'", "payment_status = 'refunded'", "completed_at = 'x'"}) {
    // Clears what the previous round set, so only the fragment applied next can be what holds the
    // snapshot.
    ExecSql("UPDATE orders SET completed_at = NULL, payment_status = 'pending' WHERE order_id = 'ord-open'");
    ExecSql(std::string("UPDATE orders SET ") + finish + " WHERE order_id = 'ord-open'");
    // Points the table order at table 1, so a refresh that went through would change the snapshot
    // and be seen.
    ExecSql("UPDATE table_orders SET table_id = 'local-hall-table-1' WHERE table_order_id = 'to-2'");
    TReceiptTableContextService::RefreshOrderTableSnapshot("to-2");
    EXPECT_EQ(snapshot(), "local-hall-table-3|3") << finish;
    // Back to table 3, so every round starts with the table order and the snapshot in agreement.
    ExecSql("UPDATE table_orders SET table_id = 'local-hall-table-3' WHERE table_order_id = 'to-2'");
  }
}

}  // namespace
}  // namespace varnel::test
