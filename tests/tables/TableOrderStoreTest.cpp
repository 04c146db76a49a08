// The active table order store: revisions with two editors, paid parts of
// lines, loading, listing and closing.
#include <gtest/gtest.h>

#include <memory>

#include "core/Database.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel::test {
namespace {

// The SQL in the fixture and the tests repeats these two ids as literals, so a change here has to
// be made there too.
constexpr const char* kStore = "local-default-store";
constexpr const char* kTable = "local-hall-table-1";

// An empty id stands for a line the store has not seen yet; a successful save writes the new id
// back into the object. The menu id is derived from the name, so "Coffee" gets "m-Coffee".
std::unique_ptr<TCartLine> CartLine(const std::string& id, const std::string& name, int32_t qty, int64_t price) {
  auto l = std::make_unique<TCartLine>();
  l->LineId = id;
  l->MenuId = "m-" + name;
  l->MenuName = name;
  l->Quantity = qty;
  l->UnitPrice = price;
  return l;
}

// The cart an editor rebuilds from a loaded snapshot.
TCartLineList FromSnapshot(const TActiveTableOrderSnapshot& s) {
  TCartLineList lines;
  for (const auto& l : s.Lines) {
    // The stored item id becomes the cart line's id, which is how the next save matches the line
    // instead of adding a second one. Quantity is the snapshot's open part; the paid quantity and
    // the options are not carried over.
    auto c = CartLine(l.TableOrderItemId, l.MenuName, l.Quantity, l.UnitPrice);
    // Replaces the id CartLine derived from the name with the one that was stored.
    c->MenuId = l.MenuId;
    lines.push_back(std::move(c));
  }
  return lines;
}

class TableOrderStoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', 't', "
         "'t')");
    DbWrite([&] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall(kStore);
    });
    // Saves need an existing order row: "ord-1" is the default of Save, "ord-2" plays a second
    // guest's order.
    for (const char* id : {"ord-1", "ord-2"})
      ExecSql(std::string("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('") + id + "', 's', 'x')");
  }
  // An expected revision of -1 saves unguarded, 0 means the editor saw no active order, and any
  // other value has to equal the stored revision. On success the new revision comes back, on
  // refusal 0. The lines are not const because new ids are written into them.
  bool Save(TCartLineList& lines, int64_t expected, int64_t& revision, const std::string& orderId = "ord-1") {
    bool ok = false;
    DbWrite([&] { ok = repo.SaveActiveTableOrder(kStore, kTable, orderId, 2, 1000, {}, lines, expected, revision); });
    return ok;
  }
  TActiveTableOrderSnapshot Load() {
    TActiveTableOrderSnapshot s;
    repo.LoadActiveTableOrder(kTable, s);
    return s;
  }
  // Lines as "name:quantity/paid" in stored order.
  static std::string StoredLines() {
    // QueryText joins rows with ";". Lines may share a created_at, so rowid settles their order.
    return QueryText("SELECT menu_name_snapshot || ':' || quantity || '/' || paid_quantity FROM table_order_items "
                "ORDER BY created_at, rowid");
  }
  TTableOrderRepository repo;
};

TEST_F(TableOrderStoreTest, TwoEditorsOnOneTableNeverOverwriteEachOther) {
  EXPECT_FALSE(Load().Found);
  TCartLineList first;
  first.push_back(CartLine("", "Coffee", 1, 4000));
  // A value no save returns, so the check below proves that the call set it. The 9 in bRev further
  // down serves the same purpose.
  int64_t rev = -5;
  ASSERT_TRUE(Save(first, -1, rev));
  EXPECT_EQ(rev, 1);
  EXPECT_FALSE(first[0]->LineId.empty()) << "the new id is written back";

  // Both editors load revision 1.
  auto a = Load();
  // Taken before either editor saves, so both snapshots carry revision 1.
  auto b = Load();
  ASSERT_EQ(a.LocalRevision, 1);
  TCartLineList aLines = FromSnapshot(a);
  aLines.push_back(CartLine("", "Cake", 1, 5000));
  int64_t aRev = 0;
  ASSERT_TRUE(Save(aLines, a.LocalRevision, aRev));
  EXPECT_EQ(aRev, 2);

  TCartLineList bLines = FromSnapshot(b);
  bLines.push_back(CartLine("", "Tea", 1, 3000));
  int64_t bRev = 9;
  // B expects 1 but A's save has moved the order to 2, so nothing of B's cart is written, not even
  // the new Tea line.
  EXPECT_FALSE(Save(bLines, b.LocalRevision, bRev));
  EXPECT_EQ(bRev, 0);
  EXPECT_EQ(StoredLines(), "Coffee:1/0;Cake:1/0");

  // B reloads and saves on top of A's lines.
  b = Load();
  bLines = FromSnapshot(b);
  bLines.push_back(CartLine("", "Tea", 1, 3000));
  ASSERT_TRUE(Save(bLines, b.LocalRevision, bRev));
  EXPECT_EQ(bRev, 3);
  // Passing aRev twice works because Save takes the expected revision by value; the 2 is copied
  // before the reference is overwritten.
  EXPECT_FALSE(Save(aLines, aRev, aRev)) << "A's revision 2 is stale now";
  EXPECT_EQ(StoredLines(), "Coffee:1/0;Cake:1/0;Tea:1/0");
  EXPECT_EQ(QueryText("SELECT local_revision FROM table_orders"), "3");

  // An unguarded save always goes through.
  TCartLineList c = FromSnapshot(Load());
  ASSERT_TRUE(Save(c, -1, rev));
  EXPECT_EQ(rev, 4);

  // Once the order is paid and closed, a stale editor gets a refusal, not a new order.
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, "ord-1"); });
  EXPECT_FALSE(Save(c, 4, rev));
  EXPECT_EQ(rev, 0);
  // Still one row: the refused save did not open a second order for the table.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM table_orders"), "1");
  // Closing counts as a change as well and raises the revision from 4 to 5.
  EXPECT_EQ(QueryText("SELECT status || '@' || local_revision FROM table_orders"), "closed@5");
  TCartLineList fresh;
  fresh.push_back(CartLine("", "Water", 1, 0));
  EXPECT_TRUE(Save(fresh, 0, rev)) << "revision 0 means the editor saw an empty table";
  // The new order counts from 1 again and does not continue from the closed one's 5.
  EXPECT_EQ(rev, 1);
  EXPECT_THROW(DbWrite([&] { repo.SaveActiveTableOrderOrRaise(kStore, kTable, "", 1, 0, {}, fresh); }),
               std::exception)
      << "an empty order id is no order row";
}

TEST_F(TableOrderStoreTest, PaidPartsOfLinesSurviveEverySave) {
  TCartLineList lines;
  lines.push_back(CartLine("l-coffee", "Coffee", 3, 4000));
  lines.push_back(CartLine("l-cake", "Cake", 2, 5000));
  lines.push_back(CartLine("l-tea", "Tea", 2, 3000));
  lines[0]->AddOption({});
  // An option with a blank name is stored under the menu name of its line, here "Coffee".
  lines[0]->Options[0].OptionItemName = " ";
  lines[0]->Options[0].Quantity = 1;
  int64_t rev = 0;
  ASSERT_TRUE(Save(lines, -1, rev));
  EXPECT_EQ(QueryText("SELECT option_item_name_snapshot FROM table_order_item_options"), "Coffee");
  ExecSql("UPDATE table_order_items SET paid_quantity = 1 WHERE table_order_item_id = 'l-coffee'");
  ExecSql("UPDATE table_order_items SET paid_quantity = 2 WHERE table_order_item_id = 'l-cake'");
  ExecSql("UPDATE table_order_items SET paid_quantity = 1 WHERE table_order_item_id = 'l-tea'");

  auto s = Load();
  ASSERT_EQ(s.Lines.size(), 2u) << "the fully paid cake is not offered again";
  // A loaded quantity is what is still open: 3 ordered less 1 paid gives 2. The cake has 2 - 2 = 0
  // left and drops out.
  EXPECT_EQ(s.Lines[0].Quantity, 2);
  EXPECT_EQ(s.Lines[0].PaidQuantity, 1);
  ASSERT_EQ(s.Lines[0].Options.size(), 1u);

  // The cashier keeps the coffee and removes the rest of the tea.
  TCartLineList back;
  // The cart speaks of the open part only, so the store adds the paid one back: 2 + 1 = 3 coffees.
  // The tea missing from the cart shrinks to its 1 paid piece, and the cake, missing because it
  // was never offered, stays at 2/2.
  back.push_back(CartLine("l-coffee", "Coffee", 2, 4000));
  ASSERT_TRUE(Save(back, s.LocalRevision, rev));
  EXPECT_EQ(QueryText("SELECT menu_name_snapshot || ':' || quantity || '/' || paid_quantity FROM table_order_items "
                 "ORDER BY menu_name_snapshot"),
            "Cake:2/2;Coffee:3/1;Tea:1/1");
  s = Load();
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0].TableOrderItemId, "l-coffee");
}

TEST_F(TableOrderStoreTest, ClosingAPaidOrderLeavesAnotherGuestsOrderOpen) {
  // Three active orders on one table, one of them without an order id, are inserted directly.
  // column1 to column3 are the names SQLite gives the columns of VALUES.
  for (const char* row : {"('t-a', 'ord-1', 't1')", "('t-b', 'ord-2', 't2')", "('t-c', NULL, 't3')"})
    ExecSql(std::string("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, status, "
                     "created_at, updated_at) SELECT column1, 'local-hall-table-1', 'local-default-store', column2, "
                     "'active', column3, column3 FROM (VALUES ") +
         row + ")");
  // With several active orders on the table, loading throws instead of picking one.
  EXPECT_THROW(Load(), std::runtime_error);
  // Cleared after the inserts, so the dirty state checked below comes from the close.
  TWebOrderSnapshotDirty::SetStateForTests(false, 0);
  // The spaces around the id are trimmed before matching.
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, " ord-1 "); });
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
  // The row without an order id is closed along with ord-1, while the other guest's row keeps even
  // its revision.
  EXPECT_EQ(QueryText("SELECT table_order_id || '=' || status || '@' || local_revision FROM table_orders ORDER BY 1"),
            "t-a=closed@2;t-b=active@1;t-c=closed@2");
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, "ord-9"); });
  EXPECT_EQ(QueryText("SELECT status FROM table_orders WHERE table_order_id = 't-b'"), "active");
  // An empty order id matches whatever is active on the table, so this closes ord-2's row too.
  DbWrite([&] { repo.CloseActiveTableOrder(kTable, ""); });
  EXPECT_EQ(QueryText("SELECT status FROM table_orders WHERE table_order_id = 't-b'"), "closed");
}

TEST_F(TableOrderStoreTest, StaleCloseListingAndLookupById) {
  ExecSql("UPDATE orders SET order_status = 'COMPLETED' WHERE order_id = 'ord-1'");
  // The times deliberately run against the ids: by time the order is s-4, s-3, s-1, s-2, which the
  // listing checks rely on.
  const char* rows[] = {"('s-1', 'local-hall-table-1', 'ord-1', 'active', '2026-01-01T10:00:00')",
                        "('s-2', 'local-hall-table-2', 'ord-2', 'active', '2026-01-01T11:00:00')",
                        "('s-3', 'local-hall-table-3', NULL, 'active', '2026-01-01T09:00:00')",
                        "('s-4', 'local-hall-table-4', 'ord-2', 'closed', '2026-01-01T08:00:00')"};
  for (const char* row : rows)
    ExecSql(std::string("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, status, "
                     "created_at, updated_at) SELECT column1, column2, 'local-default-store', column3, column4, "
                     "column5, column5 FROM (VALUES ") +
         row + ")");
  TActiveTableOrderSnapshot s;
  repo.LoadActiveSnapshotOfTableOrder("s-4", s);
  EXPECT_FALSE(s.Found);
  repo.LoadActiveSnapshotOfTableOrder("s-2", s);
  EXPECT_TRUE(s.Found);
  EXPECT_EQ(s.TableId, "local-hall-table-2");
  // The snapshot still holds s-2 from the call before, so a blank id must reset Found.
  repo.LoadActiveSnapshotOfTableOrder("  ", s);
  EXPECT_FALSE(s.Found);

  std::vector<TActiveTableOrderSnapshot> listed;
  // An empty lower bound lists every row of the store, closed ones included, oldest update first.
  repo.ListTableOrdersUpdatedSince(kStore, "", listed);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].TableOrderId, "s-4");
  EXPECT_EQ(listed[3].TableOrderId, "s-2");
  // The bound is trimmed and inclusive, so s-1 at exactly 10:00 is listed. The size of 2 also
  // shows that the earlier four entries are replaced, not appended to.
  repo.ListTableOrdersUpdatedSince(kStore, " 2026-01-01T10:00:00 ", listed);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].TableOrderId, "s-1");
  EXPECT_EQ(listed[0].LocalRevision, 1);

  int32_t closed = 0;
  DbWrite([&] { closed = repo.CloseStaleActiveTableOrders(); });
  // s-1 goes because its order is COMPLETED and s-3 because it has no order. s-4 was closed
  // already and is not counted.
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(QueryText("SELECT table_order_id FROM table_orders WHERE status = 'active'"), "s-2");
  // An older order of a table whose active order is another one.
  ExecSql("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, status, created_at, "
          "updated_at) VALUES ('s-5', 'local-hall-table-2', 'local-default-store', 'ord-1', 'closed', 'x', 'x')");
  // The lookup must not answer with s-2, the active order of the same table, when asked for s-5.
  repo.LoadActiveSnapshotOfTableOrder("s-5", s);
  EXPECT_FALSE(s.Found);
  repo.LoadActiveSnapshotOfTableOrder("s-2", s);
  EXPECT_TRUE(s.Found);
}

}  // namespace
}  // namespace varnel::test
