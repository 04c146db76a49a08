// Listing the floor plan with current orders, and the layout and table edits.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

// SetUp and Order spell the same id out in their SQL, so a change here has to be made there too.
constexpr const char* kStore = "local-default-store";

class TableLayoutStoreTest : public DatabaseTest {
 protected:
  // The profile comes first, then the schema, then the hall with its four tables, which the tests
  // address by their seeded ids.
  void SetUp() override {
    DatabaseTest::SetUp();
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', 't', "
         "'t')");
    DbWrite([&] {
      repo_->EnsureSchema();
      repo_->SeedDefaultHall(kStore);
    });
    // Settlement() writes 'ord' as its order_id, so this one row serves all settlements.
    ExecSql("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('ord', 's', 'x')");
  }
  // The values are spliced into the SQL, so they must not contain a single quote. Guest count 3
  // and total 12000 are fixed and are checked again in the listing test.
  static void Order(const std::string& id, const std::string& table, const std::string& status,
                    const std::string& created, const std::string& updated, int revision = 1) {
    ExecSql("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, guest_count, total_amount, "
         "created_at, updated_at, local_revision) VALUES ('" + id + "', '" + table + "', 'local-default-store', '" +
         status + "', 3, 12000, '" + created + "', '" + updated + "', " + std::to_string(revision) + ")");
  }
  // The creation time is also stored as updated_at.
  static void Line(const std::string& id, const std::string& order, const std::string& name, int qty,
                   const std::string& created) {
    ExecSql("INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_name_snapshot, quantity, "
         "created_at, updated_at) VALUES ('" + id + "', '" + order + "', '" + name + "', " + std::to_string(qty) +
         ", '" + created + "', '" + created + "')");
  }
  static void Settlement(const std::string& id, const std::string& order, const std::string& kind,
                         const std::string& refund) {
    ExecSql("INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, "
         "refund_status, created_at) VALUES ('" + id + "', '" + order + "', 'ord', '" + kind + "', '" + refund +
         "', 't')");
  }
  TTableInfo Find(const std::string& tableId) {
    for (const auto& t : repo_->ListTables("local-layout-hall"))
      if (t.TableId == tableId) return t;
    ADD_FAILURE() << "no table " << tableId;
    return {};
  }
  std::shared_ptr<ITableLayoutRepository> repo_ = TTableLayoutRepository::Create();
};

TEST_F(TableLayoutStoreTest, ListTablesJoinsTheNewestActiveOrderWithSummaryAndFlags) {
  // Table 1: two active orders, the newer by updated_at wins; its lines give the summary.
  Order("a-old", "local-hall-table-1", "active", "2026-01-01T10:00:00", "2026-01-01T10:00:00");
  // This order was created before a-old but updated after it, so picking by created_at would give
  // the wrong one. Revision 7 differs from the default 1 and shows that the values come from the
  // right row.
  Order("a-new", "local-hall-table-1", "active", "2026-01-01T09:00:00", "2026-01-01T11:00:00", 7);
  Line("l1", "a-new", "Coffee", 2, "2026-01-01T09:01:00");
  Line("l2", "a-new", "Cake, large", 1, "2026-01-01T09:02:00");
  Line("l3", "a-new", "Coffee", 1, "2026-01-01T09:03:00");
  Line("l4", "a-new", "Tea", 0, "2026-01-01T09:00:00");
  // The two settlements of a-new and the two of b-2 mirror each other: a completed refund clears a
  // flag, while 'pending' and 'none' leave it set. So a-new keeps only the prepayment flag and b-2
  // only the split payment flag.
  Settlement("s1", "a-new", "pre_payment", "pending");
  Settlement("s2", "a-new", "equal_split", "completed");
  // Table 2: equal updated_at and created_at fall back to the larger id; all lines sum to 0.
  Order("b-1", "local-hall-table-2", "active", "t1", "t2");
  Order("b-2", "local-hall-table-2", "active", "t1", "t2");
  Line("l5", "b-2", "Water", 0, "t1");
  Settlement("s3", "b-2", "pre_payment", "completed");
  Settlement("s4", "b-2", "item_split", "none");
  // Table 3: only a closed order.
  Order("c-1", "local-hall-table-3", "closed", "t1", "t2");
  // Only the row is NULL here. Half a cell counts as no cell, so both values are read back as -1.
  ExecSql("UPDATE restaurant_tables SET grid_col = 2, grid_row = NULL WHERE table_id = 'local-hall-table-4'");

  auto tables = repo_->ListTables("local-layout-hall");
  // An assertion that stops the test, because the checks below index four entries.
  ASSERT_EQ(tables.size(), 4u);
  const auto& t1 = tables[0];
  EXPECT_EQ(t1.TableId, "local-hall-table-1");
  EXPECT_TRUE(t1.HasActiveOrder);
  EXPECT_EQ(t1.TableOrderId, "a-new");
  EXPECT_EQ(t1.Revision, 7);
  EXPECT_EQ(t1.GuestCount, 3);
  EXPECT_EQ(t1.TotalAmount, 12000);
  EXPECT_EQ(t1.StatusText, "active");
  // The start time is the order's created_at, not the 11:00 of its last update.
  EXPECT_EQ(t1.OrderStartedAt, "2026-01-01T09:00:00");
  // Lines of the same name are added up, 2 + 1 = 3 for Coffee, and Tea with quantity 0 is left
  // out. The comma separates entries, so the one inside "Cake, large" becomes a space, which
  // leaves two spaces in a row.
  EXPECT_EQ(t1.ItemSummary, "3 \u00D7 Coffee, 1 \u00D7 Cake  large");
  EXPECT_TRUE(t1.HasPrePayment);
  EXPECT_FALSE(t1.HasDutchPay);

  const auto& t2 = tables[1];
  EXPECT_EQ(t2.TableOrderId, "b-2");
  EXPECT_TRUE(t2.HasActiveOrder);
  EXPECT_EQ(t2.ItemSummary, "");
  EXPECT_FALSE(t2.HasPrePayment);
  EXPECT_TRUE(t2.HasDutchPay);

  const auto& t3 = tables[2];
  // A closed order is not joined at all: id, revision and total stay at their empty values and the
  // status reads "empty".
  EXPECT_FALSE(t3.HasActiveOrder);
  EXPECT_EQ(t3.TableOrderId, "");
  EXPECT_EQ(t3.Revision, 0);
  EXPECT_EQ(t3.TotalAmount, 0);
  EXPECT_EQ(t3.StatusText, "empty");

  EXPECT_EQ(tables[3].GridCol, -1);
  EXPECT_EQ(tables[3].GridRow, -1);
  EXPECT_DOUBLE_EQ(tables[3].PosX, 564);

  EXPECT_TRUE(repo_->LayoutHasActiveOrders("local-layout-hall"));
  EXPECT_TRUE(repo_->TableHasActiveOrder("local-hall-table-1"));
  EXPECT_FALSE(repo_->TableHasActiveOrder("local-hall-table-3"));
  // Tables are counted, not orders: tables 1 and 2 hold two active orders each, and the result is
  // 2 and not 4.
  EXPECT_EQ(repo_->CountOccupiedTables(kStore), 2);
}

TEST_F(TableLayoutStoreTest, LayoutsAndTablesAreAddedEditedAndOrdered) {
  // The next number is the highest one in use plus 10, and the hall has 10.
  EXPECT_EQ(repo_->GetNextLayoutSortOrder(kStore), 20);
  auto l = repo_->AddLayout(kStore, "  Terrace ", 5);
  EXPECT_EQ(l.Name, "Terrace");
  // AddLayout returns a record with grid 0 x 0; the stored 5 x 3 shows only once the layout is
  // listed again.
  EXPECT_EQ(l.GridColumns, 0);
  EXPECT_EQ(l.GridRows, 0);
  auto layouts = repo_->ListLayouts(kStore);
  ASSERT_EQ(layouts.size(), 2u);
  // Sort order 5 puts the new layout ahead of the hall with its 10.
  EXPECT_EQ(layouts[0].LayoutId, l.LayoutId);
  EXPECT_EQ(layouts[0].GridColumns, 5);
  EXPECT_EQ(layouts[0].GridRows, 3);

  EXPECT_EQ(repo_->GetNextTableSortOrder(l.LayoutId), 10);
  EXPECT_FALSE(repo_->LayoutHasTables(l.LayoutId));
  auto a = repo_->AddTable(l.LayoutId, " A1 ", 10);
  EXPECT_EQ(a.TableName, "A1");
  EXPECT_EQ(a.GridCol, -1);
  EXPECT_DOUBLE_EQ(a.PosX, 24);
  repo_->AddTable(l.LayoutId, "A2", 35);
  // 35 + 10 = 45: the number is neither rounded to a multiple of ten nor derived from the count of
  // tables.
  EXPECT_EQ(repo_->GetNextTableSortOrder(l.LayoutId), 45);
  EXPECT_TRUE(repo_->LayoutHasTables(l.LayoutId));

  // Spans at 0 or below store 1; a negative cell takes the table off the grid.
  a.GridPage = 2;
  a.GridCol = 1;
  a.GridRow = 0;
  a.GridColSpan = 0;
  a.GridRowSpan = -3;
  repo_->SaveGridPlacements({a});
  // The digits read page 2, column 1, row 0 and the two spans, which were saved as 0 and -3 and
  // are stored as 1.
  EXPECT_EQ(QueryText("SELECT grid_page || grid_col || grid_row || grid_col_span || grid_row_span FROM restaurant_tables "
                 "WHERE table_id = '" + a.TableId + "'"),
            "21011");

  a.TableName = " Window ";
  a.PosX = 50;
  repo_->UpdateTable(a);  // same layout: the cell stays
  EXPECT_EQ(QueryText("SELECT name || '|' || grid_col || '|' || CAST(pos_x AS INTEGER) FROM restaurant_tables WHERE "
                 "table_id = '" + a.TableId + "'"),
            "Window|1|50");
  a.LayoutId = "local-layout-hall";
  repo_->UpdateTable(a);  // another layout: the cell goes
  EXPECT_EQ(QueryText("SELECT layout_id || '|' || grid_page || '|' || COALESCE(grid_col, 'null') || '|' || "
                 "COALESCE(grid_row, 'null') || '|' || grid_col_span FROM restaurant_tables WHERE table_id = '" +
                 a.TableId + "'"),
            "local-layout-hall|0|null|null|1");

  // The record in memory still holds column 1 and row 0 although the database dropped them, so
  // this save puts the table back on a cell. The next one, with column -1, takes it off again.
  repo_->SaveGridPlacements({a});
  a.GridCol = -1;
  repo_->SaveGridPlacements({a});
  EXPECT_EQ(QueryText("SELECT COALESCE(grid_col, 'null') FROM restaurant_tables WHERE table_id = '" + a.TableId + "'"),
            "null");

  // 100 moves the layout behind the hall, which is why it is looked up at index 1 below.
  l.SortOrder = 100;
  repo_->UpdateLayoutSortOrders({l});
  repo_->UpdateLayoutGrid(l.LayoutId, 8, 5);
  layouts = repo_->ListLayouts(kStore);
  EXPECT_EQ(layouts[1].LayoutId, l.LayoutId);
  EXPECT_EQ(layouts[1].GridColumns, 8);

  // A1 has moved to the hall by now, so A2 is the table left in this layout.
  repo_->DeleteLayout(l.LayoutId);  // its remaining table goes with it
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM restaurant_tables WHERE name = 'A2'"), "0");
  repo_->ClearGridPlacements("local-layout-hall");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM restaurant_tables WHERE grid_col IS NOT NULL"), "0");
}

TEST_F(TableLayoutStoreTest, AFailedGridSaveChangesNoRow) {
  auto tables = repo_->ListTables("local-layout-hall");
  tables[0].GridCol = tables[0].GridRow = 0;
  tables[1].GridCol = tables[1].GridRow = 1;
  // ABORT undoes only the statement that raised it. If table 1 was already written, its new cell
  // goes away only when the whole save is one transaction that rolls back.
  ExecSql("CREATE TRIGGER refuse_t2 BEFORE UPDATE ON restaurant_tables WHEN NEW.table_id = 'local-hall-table-2' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(repo_->SaveGridPlacements(tables));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM restaurant_tables WHERE grid_col IS NOT NULL"), "0");
}

}  // namespace
}  // namespace varnel::test
