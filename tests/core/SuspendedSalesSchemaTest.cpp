/*
 * Runs the local migration for held sales on a real database and checks what it creates, what it
 * removes and when it refuses. The database tests lay out tables by hand, call Ensure and then
 * look at the tables, the log or the error text. The migration tells its own table from a leftover
 * by the columns, drops leftovers that are empty and stops at one that still has rows. The version
 * rule at the end needs no database.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"
#include "core/SuspendedSalesSchema.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class SuspendedSalesSchemaTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    TdmDatabase::Initialize();
    // The migration removes an old marker from this table, and nothing has created the table at
    // this point, so the fixture does.
    Exec("CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT, updated_at TEXT)");
  }
  static void Exec(const std::string& sql) {
    DbWrite([&] { ExecSqlDirect(dmDatabase->Connection(), sql); });
  }
  static void Ensure() {
    DbWrite([] { EnsureSuspendedSalesLocalSchema(dmDatabase->Connection()); });
  }
  static bool Has(const std::string& table) {
    bool r = TableExists(dmDatabase->Connection(), table);
    dmDatabase->ResetToIdle();
    return r;
  }
  static bool LocalShape() {
    bool r = ColumnExists(dmDatabase->Connection(), "suspended_sales", "snapshot_json") &&
             !ColumnExists(dmDatabase->Connection(), "suspended_sales", "scope");
    dmDatabase->ResetToIdle();
    return r;
  }
  // Each row belongs to terminal t and leaves the restored columns unset, so two calls with
  // different ids give rows that compete for the one restored place.
  static void InsertHeld(const std::string& id) {
    Exec("INSERT INTO suspended_sales (suspended_sale_id, store_profile_id, terminal_id, created_at, updated_at, "
         "currency_code, currency_minor_unit, currency_display_decimals, line_count, quantity_total, "
         "total_amount_minor, snapshot_json, status) VALUES ('" + id +
         "', 's', 't', 'c', 'u', 'KRW', 0, 0, 1, 1, 1000, '{}', 'held')");
  }
  // Empty when Ensure goes through, so a comparison with the expected text also fails if nothing
  // was refused.
  static std::string Refusal() {
    try {
      Ensure();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(SuspendedSalesSchemaTest, CreatesTheLocalTableWithItsRules) {
  Ensure();
  ASSERT_TRUE(LocalShape());
  EXPECT_TRUE(ContainsText(ReadLog(), "EnsureSuspendedSalesLocalSchema: created local suspended_sales"));
  InsertHeld("h1");
  // A held row may not name a restored order; a restored one must.
  EXPECT_THROW(Exec("UPDATE suspended_sales SET restored_order_id = 'o1' WHERE suspended_sale_id = 'h1'"),
               ESqlDatabaseError);
  EXPECT_THROW(Exec("UPDATE suspended_sales SET status = 'restored' WHERE suspended_sale_id = 'h1'"),
               ESqlDatabaseError);
  // Status and order id change in one statement, since either change alone breaks a rule, as the
  // two refusals above show.
  Exec("UPDATE suspended_sales SET status = 'restored', restored_order_id = 'o1', restored_at = 'r' WHERE "
       "suspended_sale_id = 'h1'");
  // Goes in beside the restored h1, which shows that the limit does not count held sales on the
  // same terminal.
  InsertHeld("h2");
  EXPECT_THROW(Exec("UPDATE suspended_sales SET status = 'restored', restored_order_id = 'o2', restored_at = 'r' "
                    "WHERE suspended_sale_id = 'h2'"),
               ESqlDatabaseError)
      << "one restored row per terminal";
  Ensure();  // repeatable
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM suspended_sales"), 2);
}

TEST_F(SuspendedSalesSchemaTest, EmptyLeftoversAreDroppedAndRealHeldSalesStay) {
  Ensure();
  InsertHeld("h1");
  Exec("CREATE TABLE shared_sale_reservations (id TEXT)");
  Exec("CREATE TABLE suspended_sale_local_commands (id TEXT)");
  Exec("INSERT INTO schema_meta VALUES ('shared_sales_schema', '1', 'x')");
  Ensure();
  EXPECT_FALSE(Has("shared_sale_reservations"));
  EXPECT_FALSE(Has("suspended_sale_local_commands"));
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM suspended_sales"), 1)
      << "a local-shape table holds real held sales and is never a leftover";
  // The old marker is gone and Ensure has written none of its own, so no row is left.
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM schema_meta"), 0);
  std::string log = ReadLog();
  EXPECT_TRUE(ContainsText(log, "dropped leftover shared_sale_reservations"));
  EXPECT_FALSE(ContainsText(log, "dropped leftover suspended_sales"));
}

TEST_F(SuspendedSalesSchemaTest, SharedShapeTableIsRebuiltOnlyWhenEmpty) {
  // SQLite ignores letter case in column names, so Scope has to be recognised as scope.
  Exec("CREATE TABLE suspended_sales (id TEXT, Scope TEXT)");
  Ensure();
  EXPECT_TRUE(LocalShape());
  EXPECT_TRUE(ContainsText(ReadLog(), "dropped leftover suspended_sales"));

  Exec("DROP TABLE suspended_sales");
  // This table has server_store_id and no scope column, and a single row in it is enough for a
  // refusal.
  Exec("CREATE TABLE suspended_sales (id TEXT, server_store_id TEXT)");
  Exec("INSERT INTO suspended_sales VALUES ('x', 'y')");
  EXPECT_TRUE(StartsWith(Refusal(), "Local migration refused: leftover shared-sale schema table \"suspended_sales\" "
                                    "still has 1 row(s)."));
}

TEST_F(SuspendedSalesSchemaTest, LeftoverWithRowsRefusesBeforeAnythingIsDropped) {
  Exec("CREATE TABLE shared_sale_outcome_evidence (id TEXT)");
  Exec("CREATE TABLE shared_sale_endings (id TEXT)");
  // One leftover is empty and the other has two rows. If the migration dropped tables as it went,
  // the empty one could be gone before the rows were found, so the counting has to be finished
  // before the first drop.
  Exec("INSERT INTO shared_sale_endings VALUES ('a'), ('b')");
  EXPECT_EQ(Refusal(),
            "Local migration refused: leftover shared-sale schema table \"shared_sale_endings\" still has 2 row(s). "
            "Empty those test/VM tables before upgrading to local order-hold (OH-03). Never CREATE TABLE IF NOT "
            "EXISTS over the shared shape.");
  EXPECT_TRUE(Has("shared_sale_outcome_evidence"));
  // A refusal also stops the migration before it creates the local table.
  EXPECT_FALSE(Has("suspended_sales"));
}

// Parts are compared as numbers, major before minor. 3.40.1 passes because 40 is above 8, though
// as text it would sort before 3.8; 4.0 passes whatever its minor part, and 2.9.9 fails despite
// its 9. A version without a minor part, or one that is not a number, counts as too old.
TEST(SqliteVersionRuleTest, PartialIndexesNeedThreeEight) {
  struct Case {
    const char* version;
    bool ok;
  } cases[] = {{"3.7.17", false}, {"3.8.0", true}, {"3.40.1", true}, {"4.0", true},
               {"3", false},      {"x.y", false},  {"2.9.9", false}, {"3.8", true}};
  for (const auto& c : cases) EXPECT_EQ(VersionSupportsPartialIndexes(c.version), c.ok) << c.version;
}

}  // namespace
}  // namespace varnel::test
