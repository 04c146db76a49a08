/*
 * Runs the schema step, the seeding of the default hall and the count of active table orders
 * against a test database, and reads the results back with plain SQL. The fixture supplies only a
 * store profile and the repository; each test calls EnsureSchema itself inside DbWrite, which lets
 * one test create older tables beforehand. Seeding and order rows need the tables, so they come
 * after EnsureSchema.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class TableLayoutTest : public DatabaseTest {
 protected:
  // The base SetUp must come first, as the insert needs its database. The profile id is the one
  // that the tests below seed and insert with.
  void SetUp() override {
    DatabaseTest::SetUp();
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', 't', "
         "'t')");
  }
  std::shared_ptr<ITableLayoutRepository> repo_ = TTableLayoutRepository::Create();
};

TEST_F(TableLayoutTest, TheSchemaStepCreatesTheTablesAndIsRepeatable) {
  DbWrite([&] { repo_->EnsureSchema(); });
  auto& c = dmDatabase->Connection();
  for (const char* t : {"table_layouts", "restaurant_tables", "table_orders", "table_order_items",
                        "table_order_item_options"})
    EXPECT_TRUE(TableExists(c, t)) << t;
  for (const char* col : {"grid_columns", "grid_rows"}) EXPECT_TRUE(ColumnExists(c, "table_layouts", col));
  for (const char* col : {"grid_page", "grid_col", "grid_row", "grid_col_span", "grid_row_span"})
    EXPECT_TRUE(ColumnExists(c, "restaurant_tables", col));
  // SQLite keeps the text of each CREATE statement here and rewrites it when a column is added, so
  // equal text before and after shows that the second run changed no table, column or index.
  const std::string schema = QueryText("SELECT sql FROM sqlite_master ORDER BY name");
  DbWrite([&] { repo_->EnsureSchema(); });
  EXPECT_EQ(QueryText("SELECT sql FROM sqlite_master ORDER BY name"), schema);
}

TEST_F(TableLayoutTest, OlderTablesGetExactlyTheMissingColumnsWithTheirDefaults) {
  ExecSql("CREATE TABLE table_layouts (layout_id TEXT PRIMARY KEY, store_profile_id TEXT NOT NULL, name TEXT NOT NULL, "
       "sort_order INTEGER NOT NULL DEFAULT 0, sync_status TEXT NOT NULL DEFAULT 'local_only', last_synced_at TEXT, "
       "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)");
  // This table already has grid_page but none of the other four grid columns. SQLite refuses to
  // add a column twice, so the step has to look at each column on its own and not at the table as
  // a whole.
  ExecSql("CREATE TABLE restaurant_tables (table_id TEXT PRIMARY KEY, layout_id TEXT NOT NULL, name TEXT NOT NULL, "
       "sort_order INTEGER NOT NULL DEFAULT 0, pos_x REAL NOT NULL DEFAULT 0, pos_y REAL NOT NULL DEFAULT 0, width "
       "REAL NOT NULL DEFAULT 160, height REAL NOT NULL DEFAULT 140, sync_status TEXT NOT NULL DEFAULT "
       "'local_only', last_synced_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, grid_page INTEGER "
       "NOT NULL DEFAULT 0)");
  ExecSql("INSERT INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES ('L1', "
       "'local-default-store', 'Old', 't', 't')");
  // The rows exist before the step runs, so the added columns must bring defaults that suit old
  // rows.
  ExecSql("INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) VALUES ('T1', 'L1', 'A', "
       "'t', 't')");
  DbWrite([&] { repo_->EnsureSchema(); });
  EXPECT_EQ(QueryText("SELECT grid_columns || 'x' || grid_rows FROM table_layouts"), "5x3");
  // In SQLite a NULL joined with || makes the whole result NULL, hence the COALESCE around the two
  // columns that may be empty.
  EXPECT_EQ(QueryText("SELECT grid_page || '|' || COALESCE(grid_col, 'null') || '|' || COALESCE(grid_row, 'null') || "
                 "'|' || grid_col_span || '|' || grid_row_span FROM restaurant_tables"),
            "0|null|null|1|1");
}

TEST_F(TableLayoutTest, TheDefaultHallComesOnlyToAStoreWithoutLayouts) {
  DbWrite([&] {
    repo_->EnsureSchema();
    repo_->SeedDefaultHall("local-default-store");
  });
  EXPECT_EQ(QueryText("SELECT layout_id || '|' || name || '|' || sort_order FROM table_layouts"),
            "local-layout-hall|홀 (Hall)|10");
  // The tables stand 180 apart, 160 of width and 20 of space: 24, 204, 384, 564. The casts turn
  // the REAL columns into whole numbers, which would otherwise print with a decimal point.
  EXPECT_EQ(QueryText("SELECT table_id || ':' || name || '@' || CAST(pos_x AS INTEGER) || ',' || CAST(pos_y AS INTEGER) "
                 "|| ' ' || CAST(width AS INTEGER) || 'x' || CAST(height AS INTEGER) FROM restaurant_tables ORDER BY "
                 "sort_order"),
            "local-hall-table-1:1@24,24 160x140;local-hall-table-2:2@204,24 160x140;"
            "local-hall-table-3:3@384,24 160x140;local-hall-table-4:4@564,24 160x140");

  // What remains is a store with one layout under another id and no tables at all, so seeding
  // again must bring back neither the hall nor its tables.
  ExecSql("DELETE FROM restaurant_tables");
  ExecSql("UPDATE table_layouts SET name = 'Terrace', layout_id = 'other'");
  DbWrite([&] { repo_->SeedDefaultHall("local-default-store"); });
  EXPECT_EQ(QueryText("SELECT layout_id FROM table_layouts"), "other") << "any layout keeps the hall away";
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM restaurant_tables"), "0");
}

TEST_F(TableLayoutTest, ActiveTableOrdersAreCountedOverAllTables) {
  DbWrite([&] {
    repo_->EnsureSchema();
    repo_->SeedDefaultHall("local-default-store");
  });
  EXPECT_EQ(TTableOrderRepository::CountAllActiveTableOrders(), 0);
  // SQLite names the columns of a bare VALUES list column1, column2 and so on, so each string
  // holds just the three values that differ. The closed order must not be counted.
  for (const char* row : {"('o1', 'local-hall-table-1', 'active')", "('o2', 'local-hall-table-2', 'active')",
                          "('o3', 'local-hall-table-3', 'closed')"})
    ExecSql(std::string("INSERT INTO table_orders (table_order_id, table_id, status, store_profile_id, created_at, "
                     "updated_at) SELECT column1, column2, column3, 'local-default-store', 't', 't' FROM (VALUES ") +
         row + ")");
  EXPECT_EQ(TTableOrderRepository::CountAllActiveTableOrders(), 2);
}

}  // namespace
}  // namespace varnel::test
