/*
 * Runs the local migration against real SQLite databases and checks the schema and the rows it
 * leaves. The fresh-schema tests start from the database their base fixture hands over, while the
 * older-shape tests build small tables by hand and then call TLocalMigrationRunner::Run
 * themselves. The helpers read the schema back through the shared dmDatabase, and Exec sends the
 * tests' own statements through DbWrite. Several tests call Run again, because a later run must
 * neither change a finished schema nor undo or repeat a repair.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/SchemaTables.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

std::vector<std::string> Columns(const std::string& table) {
  std::vector<std::string> cols;
  auto q = dmDatabase->NewQuery();
  q->SetSql("PRAGMA table_info(" + table + ")");
  q->Open();
  for (; !q->Eof(); q->Next()) cols.push_back(q->FieldByName("name").AsString());
  q->Close();
  dmDatabase->ResetToIdle();
  return cols;
}

// Collects the names of one kind of schema object, such as "table" or "index". Names starting with
// sqlite_ are left out because SQLite makes those itself, for example the automatic index behind a
// text primary key.
std::set<std::string> Names(const std::string& type) {
  std::set<std::string> names;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT name FROM sqlite_master WHERE type = :type AND name NOT LIKE 'sqlite_%'");
  q->ParamByName("type").SetAsString(type);
  q->Open();
  for (; !q->Eof(); q->Next()) names.insert(q->Field(0).AsString());
  q->Close();
  dmDatabase->ResetToIdle();
  return names;
}

// Joins the whole schema into one text, sorted by type and name so that two dumps can be compared
// directly. It includes the SQL of each object, so a changed column shows up as well as a new
// name. Table rows are not part of it.
std::string SchemaDump() {
  std::string dump;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  q->Open();
  for (; !q->Eof(); q->Next()) dump += q->Field(0).AsString() + " " + q->Field(1).AsString() + " " + q->Field(2).AsString() + "\n";
  q->Close();
  dmDatabase->ResetToIdle();
  return dump;
}

// Runs one statement as a write. An ESqlDatabaseError from a refused statement passes through
// DbWrite to the caller, and the EXPECT_THROW checks depend on that.
void Exec(const std::string& sql) {
  DbWrite([&] { ExecSqlDirect(dmDatabase->Connection(), sql); });
}

// The first test checks the tables without calling Run, so the base fixture has to hand over a
// finished schema.
class FreshSchemaTest : public DatabaseTest {};

TEST_F(FreshSchemaTest, FirstStartHasEveryTableColumnAndIndex) {
  auto tables = Names("table");
  for (const auto& def : SchemaTableDefs()) {
    ASSERT_TRUE(tables.count(def.Name)) << def.Name;
    auto cols = Columns(def.Name);
    // A table may have more columns than its definition, because the upgrade appends some later,
    // but never fewer. The assert also keeps cols[i] in the next loop within range.
    ASSERT_GE(cols.size(), def.Columns.size()) << def.Name;
    for (size_t i = 0; i < def.Columns.size(); ++i) EXPECT_EQ(cols[i], def.Columns[i].Name) << def.Name;
  }
  for (const char* t : {"schema_meta", "app_settings", "orders", "order_items", "order_item_options",
                        "refund_transactions", "menus", "menu_categories", "store_profiles", "terminals",
                        "app_instance", "suspended_sales"})
    EXPECT_TRUE(tables.count(t)) << t;
  // A created table gains the columns the upgrade adds after its definition.
  auto pay = Columns("order_payments");
  // The five names are taken from the end, so the check does not depend on how many columns the
  // definition lists before them.
  EXPECT_EQ(std::vector<std::string>(pay.end() - 5, pay.end()),
            (std::vector<std::string>{"tender_currency_code", "tender_minor_unit", "tender_amount", "tender_rate_num",
                                      "tender_rate_den"}));
  auto indexes = Names("index");
  for (const char* i :
       {"idx_orders_store_placed_at", "uidx_orders_store_display_order_no", "uidx_refund_tx_legacy_y_reason",
        "idx_menus_store_code", "idx_menu_categories_store_code", "uidx_channel_reply_live_add", "idx_issued_coupons_code",
        "uq_cash_receipts_live_issue", "idx_menu_barcodes_store_value", "idx_suspended_sales_restored_terminal",
        "idx_catalog_sync_issues_seq", "idx_diag_incident_uploads_status", "idx_order_reprints_reprinted_at",
        "idx_table_order_settlements_order", "idx_orders_store_day_status"})
    EXPECT_TRUE(indexes.count(i)) << i;
  EXPECT_EQ(TLocalSchemaManager::QueryText(dmDatabase->RawHandle(), "PRAGMA integrity_check"), "ok");
  // In the "delete" mode SQLite keeps a rollback journal beside the database and removes it when a
  // transaction ends, so no write-ahead log is in use.
  EXPECT_EQ(TLocalSchemaManager::ReadJournalModeReadOnly(), "delete");
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM schema_meta WHERE key = 'menu_catalog_import_model' "
                                         "AND value = 'csv_v1'"),
            1);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM app_settings WHERE setting_key IN "
                                         "('point_accrual_rate_bp', 'diag_auto_incident_enabled')"),
            2);
  // The file reads the same from the sqlite3 shell.
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "PRAGMA integrity_check;")), "ok");
}

TEST_F(FreshSchemaTest, LaterRunsChangeNoSchema) {
  // The comparison covers the SQL text as well as the names, so an object recreated in a different
  // form on a later run would fail here too.
  std::string before = SchemaDump();
  TLocalMigrationRunner::Run();
  TLocalMigrationRunner::Run();
  EXPECT_EQ(SchemaDump(), before);
}

TEST_F(FreshSchemaTest, ForeignKeysCascadeOrRefuseAsDefined) {
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('o1', 's', 't', 'PAID')");
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
       "updated_at) VALUES ('p1', 'o1', 'cash', 1000, 't', 't', 't')");
  Exec("DELETE FROM orders WHERE order_id = 'o1'");
  // Payment p1 goes with its order although nothing deletes it directly. SQLite does not enforce
  // foreign keys by default, so this also shows that enforcement is on for this connection.
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM order_payments"), 0);
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('o2', 's', 't', 'PAID')");
  Exec("INSERT INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
       "base_amount, tax_amount, created_at) VALUES ('t1', 'o2', 'VAT', 'VAT', 'included', 1000, 100, 10, 't')");
  // Tax lines refuse where payments cascade: while t1 refers to o2 the order cannot be deleted.
  // Since the delete fails, o2 is still there for the receipt rows below.
  EXPECT_THROW(Exec("DELETE FROM orders WHERE order_id = 'o2'"), ESqlDatabaseError);
  EXPECT_THROW(Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, "
                    "created_at, updated_at) VALUES ('p2', 'missing', 'cash', 1, 't', 't', 't')"),
               ESqlDatabaseError);
  // The order exists and the values are otherwise those of the accepted row c2 below, so it is the
  // kind REFUND in this form that is refused.
  EXPECT_THROW(Exec("INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) "
                    "VALUES ('c1', 'o2', 'REFUND', 'INCOME', 1, 'APPROVED', 't')"),
               ESqlDatabaseError);
  // One live cash-receipt issue per order.
  Exec("INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) VALUES "
       "('c2', 'o2', 'ISSUE', 'INCOME', 1, 'APPROVED', 't')");
  // An issue still in progress counts as live just as an approved one does, so c3 collides with
  // c2.
  EXPECT_THROW(Exec("INSERT INTO cash_receipts (cash_receipt_id, order_id, kind, purpose, amount, status, created_at) "
                    "VALUES ('c3', 'o2', 'ISSUE', 'INCOME', 1, 'IN_PROGRESS', 't')"),
               ESqlDatabaseError);
}

TEST_F(FreshSchemaTest, OrdersWithoutANumberNeverCollide) {
  // Orders a and b get an empty number, c and d get NULL. A unique index in SQLite treats NULLs as
  // distinct but two empty strings as equal, so a and b can only coexist because the index leaves
  // empty numbers out.
  for (const char* id : {"a", "b", "c", "d"})
    Exec(std::string("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, display_order_no) "
                     "VALUES ('") +
         id + "', 's', 't', 'PAID', " + (id[0] < 'c' ? "''" : "NULL") + ")");
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, display_order_no) VALUES "
       "('e', 's', 't', 'PAID', '0001')");
  EXPECT_THROW(Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, display_order_no) "
                    "VALUES ('f', 's', 't', 'PAID', '0001')"),
               ESqlDatabaseError);
  // A further run must also accept a table that already holds several orders without a number.
  EXPECT_NO_THROW(TLocalMigrationRunner::Run());
}

// A database from an earlier version: older table shapes with rows in them.
class OlderShapeTest : public DataDirTest {
 protected:
  // Opens the database but does not run the migration, so Base can create the old tables in an
  // empty file and each test decides when to upgrade.
  void SetUp() override {
    DataDirTest::SetUp();
    TdmDatabase::Initialize();
  }
  // Builds the old tables, then runs the extra statement, then inserts one order, one payment and
  // one menu. The extra statement comes after the tables so that an index can refer to them, and
  // before the rows so that the rows must satisfy it. PAYMENT_STATUS is in capitals to test that
  // column names are matched without regard to case.
  void Base(const std::string& extra = "") {
    Exec("CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value TEXT, updated_at TEXT)");
    Exec("CREATE TABLE app_settings (setting_key TEXT PRIMARY KEY, setting_value TEXT, value_type TEXT, updated_at "
         "TEXT)");
    Exec("CREATE TABLE orders (order_id TEXT PRIMARY KEY, store_profile_id TEXT, placed_at TEXT, order_status TEXT, "
         "PAYMENT_STATUS TEXT NOT NULL DEFAULT 'pending', updated_at TEXT, local_revision INTEGER NOT NULL DEFAULT 1)");
    Exec("CREATE TABLE order_items (order_item_id TEXT PRIMARY KEY, order_id TEXT)");
    Exec("CREATE TABLE order_item_options (order_item_option_id TEXT PRIMARY KEY, order_item_id TEXT)");
    Exec("CREATE TABLE refund_transactions (refund_transaction_id TEXT PRIMARY KEY, refund_reason TEXT)");
    Exec("CREATE TABLE menus (menu_id TEXT PRIMARY KEY, store_profile_id TEXT, menu_code TEXT)");
    Exec("CREATE TABLE menu_categories (category_id TEXT PRIMARY KEY, store_profile_id TEXT, category_code TEXT, "
         "is_deleted INTEGER NOT NULL DEFAULT 0)");
    Exec("CREATE TABLE order_payments (order_payment_id TEXT PRIMARY KEY, order_id TEXT NOT NULL, payment_method "
         "TEXT NOT NULL, amount INTEGER NOT NULL DEFAULT 0, paid_at TEXT NOT NULL)");
    if (!extra.empty()) Exec(extra);
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status) VALUES ('o1', 's', 't', 'PAID')");
    // Without a column list SQLite wants one value per column, so rows written this way must go in
    // before Run adds further columns.
    Exec("INSERT INTO order_payments VALUES ('p1', 'o1', 'card', 5000, 't')");
    Exec("INSERT INTO menus VALUES ('m1', 's', 'A01')");
  }
  // Returns the CREATE statement SQLite has stored for the table, or an empty string when there is
  // no such table.
  std::string TableSql(const std::string& table) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :t");
    q->ParamByName("t").SetAsString(table);
    q->Open();
    std::string s = q->Eof() ? "" : q->Field(0).AsString();
    q->Close();
    dmDatabase->ResetToIdle();
    return s;
  }
};

TEST_F(OlderShapeTest, ColumnsAreAddedWithoutRebuildOrLoss) {
  Base();
  std::string paySql = TableSql("order_payments");
  TLocalMigrationRunner::Run();
  // SQLite's ADD COLUMN writes the new column into the stored statement just before the closing
  // parenthesis. The old text without its last character must therefore still be the start of the
  // new one, which a table rebuilt from the current definition would not give.
  EXPECT_TRUE(StartsWith(TableSql("order_payments"), paySql.substr(0, paySql.size() - 1)))
      << "the table was altered, not rebuilt";
  auto cols = Columns("order_payments");
  EXPECT_NE(std::find(cols.begin(), cols.end(), "tender_currency_code"), cols.end());
  EXPECT_EQ(std::find(cols.begin(), cols.end(), "is_delivery_payment"), cols.end())
      << "an existing table is not compared with the definition";
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT amount FROM order_payments WHERE order_payment_id = 'p1'"), 5000);
  // The old menus table had no is_deleted column, so this shows that the added column reads 0 for
  // a row that was there before.
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM menus WHERE menu_code = 'A01' AND is_deleted = 0"), 1);
  auto orderCols = Columns("orders");
  int paymentStatus = 0;
  // SQLite ignores letter case in column names and would refuse payment_status next to
  // PAYMENT_STATUS. Each match adds 1, so the sum is the number of such columns.
  for (const auto& c : orderCols) paymentStatus += SameTextAscii(c, "payment_status");
  EXPECT_EQ(paymentStatus, 1) << "a column present in another letter case is not added again";
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM orders WHERE currency_code_snapshot = 'KRW'"), 1);
}

TEST_F(OlderShapeTest, OlderFullOrderNumberIndexIsReplacedByThePartialOne) {
  // The old index has the current name but covers store and status. Order o1 already holds ('s',
  // 'PAID'), so o2 and o3 could not be inserted if the migration went by the name alone and left
  // it in place.
  Base("CREATE UNIQUE INDEX uidx_orders_store_display_order_no ON orders(store_profile_id, order_status)");
  TLocalMigrationRunner::Run();
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, display_order_no) VALUES "
       "('o2', 's', 't', 'PAID', '')");
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, display_order_no) VALUES "
       "('o3', 's', 't', 'PAID', '')");
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM orders"), 3);
}

TEST_F(OlderShapeTest, ReceiptPrinterIsCarriedOverOnce) {
  // Without a receipt row the defaults appear: com, COM1, 9600, width 80, enabled, POS1. In the
  // second case the width 0 becomes 80, while the 0 for enabled is a real choice and stays 0.
  struct Case {
    const char* settingsRow;  // nullptr: none
    std::vector<std::string> expect;  // type, v1, v2, width, enabled, station
  } cases[] = {
      {nullptr, {"com", "COM1", "9600", "80", "1", "POS1"}},
      {"('receipt', 'tcp', '10.0.0.5', '9100', 0, 0, 'BAR')", {"tcp", "10.0.0.5", "9100", "80", "0", "BAR"}},
      {"('receipt', 'usb', 'EPSON', '', 58, 1, 'POS2')", {"usb", "EPSON", "", "58", "1", "POS2"}},
  };
  for (const auto& c : cases) {
    // Each case needs an empty database, so the instance is closed before its file is removed and
    // a new one is opened on the same path.
    Database::FinalizeInstance();
    std::remove(DbPath().c_str());
    TdmDatabase::Initialize();
    Base("CREATE TABLE printer_settings (printer_scope TEXT, connection_type TEXT, connection_value1 TEXT, "
         "connection_value2 TEXT, paper_width_mm INTEGER, is_enabled INTEGER, station_code TEXT)");
    // The kitchen row is present in every case and must not be taken for the receipt printer; in
    // the first case COM1 has to come out, not COM9.
    Exec("INSERT INTO printer_settings VALUES ('kitchen', 'com', 'COM9', '1', 80, 1, 'K')");
    if (c.settingsRow) Exec(std::string("INSERT INTO printer_settings VALUES ") + c.settingsRow);
    TLocalMigrationRunner::Run();
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT printer_id, printer_role, profile_code, display_name, connection_type, connection_value1, "
              "connection_value2, paper_width_mm, is_enabled, station_code FROM printer_profiles");
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(0).AsString(), "receipt_main_id");
    EXPECT_EQ(q->Field(1).AsString(), "receipt");
    EXPECT_EQ(q->Field(2).AsString(), "receipt_main");
    EXPECT_EQ(q->Field(3).AsString(), "영수증 프린터");
    // The six expected values line up with result columns 4 to 9, after the four fixed ones
    // checked above.
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(q->Field(static_cast<int>(4 + i)).AsString(), c.expect[i]);
    q->Close();
    dmDatabase->ResetToIdle();
    Exec("UPDATE printer_settings SET connection_value1 = 'CHANGED'");
    TLocalMigrationRunner::Run();
    EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM printer_profiles"), 1) << "never carried twice";
  }
}

TEST_F(OlderShapeTest, SettingsAreSeededAndTheRetiredRedemptionModeCorrected) {
  Base();
  // A setting that exists keeps its value, here 250, and only missing ones are seeded. The
  // redemption mode is written with spaces and mixed case to show that the retired value is still
  // recognised.
  Exec("INSERT INTO app_settings VALUES ('point_accrual_rate_bp', '250', 'integer', 't')");
  Exec("INSERT INTO app_settings VALUES ('point_redemption_mode', '  Online_Only ', 'string', 't')");
  TLocalMigrationRunner::Run();
  auto value = [](const char* key) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :k");
    q->ParamByName("k").SetAsString(key);
    q->Open();
    std::string v = q->Eof() ? "<none>" : q->Field(0).AsString();
    q->Close();
    dmDatabase->ResetToIdle();
    return v;
  };
  EXPECT_EQ(value("point_accrual_rate_bp"), "250");
  EXPECT_EQ(value("point_redemption_mode"), "local_offline");
  EXPECT_EQ(value("diag_auto_incident_enabled"), "1");
  // Any mode other than the retired one belongs to the user, so server_first has to survive the
  // next run.
  Exec("UPDATE app_settings SET setting_value = 'server_first' WHERE setting_key = 'point_redemption_mode'");
  TLocalMigrationRunner::Run();
  EXPECT_EQ(value("point_redemption_mode"), "server_first");
}

TEST_F(OlderShapeTest, OrderStatusIsRepairedFromClosedAndCancelledTableOrders) {
  Base("CREATE TABLE table_orders (table_order_id TEXT PRIMARY KEY, order_id TEXT, status TEXT, note TEXT, "
       "created_at TEXT, closed_at TEXT)");
  Exec("CREATE TABLE table_order_items (table_order_item_id TEXT PRIMARY KEY, table_order_id TEXT)");
  // Each case is an order with its table order. A cancelled table cancels its order only if
  // nothing was paid: c2 has a payment row and c3 is marked paid, so both stay PENDING. A closed
  // table settles its order when the note is merged or split, as in s1 and s2, or when a
  // settlement row exists, as in s3. With no such sign (s4), another active table order (s5) or a
  // payment row (s6), the status stays.
  struct Case {
    const char* id;
    const char* status;
    const char* payment;
    const char* tableStatus;
    const char* note;
    bool hasPayment;
    bool settlement;
    bool alsoActive;
    const char* expect;
  } cases[] = {
      {"c1", "PENDING", "pending", "cancelled", "", false, false, false, "CANCELLED"},
      {"c2", "PENDING", "pending", "cancelled", "", true, false, false, "PENDING"},
      {"c3", "PENDING", "paid", "cancelled", "", false, false, false, "PENDING"},
      {"s1", "PLACED", "pending", "closed", "merged", false, false, false, "SETTLED"},
      {"s2", "SERVED", "partial", "closed", "split", false, false, false, "SETTLED"},
      {"s3", "COOKING", "pending", "closed", "", false, true, false, "SETTLED"},
      {"s4", "PLACED", "pending", "closed", "", false, false, false, "PLACED"},
      {"s5", "PLACED", "pending", "closed", "merged", false, false, true, "PLACED"},
      {"s6", "PLACED", "pending", "closed", "merged", true, false, false, "PLACED"},
  };
  for (const auto& c : cases) {
    std::string id = c.id;
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, payment_status, updated_at) "
         "VALUES ('" + id + "', 's', 't', '" + c.status + "', '" + c.payment + "', 'u')");
    // The table order's id is the order's id with a t in front, so the one for s3 is ts3, which
    // the settlement row below refers to.
    Exec("INSERT INTO table_orders VALUES ('t" + id + "', '" + id + "', '" + c.tableStatus + "', '" + c.note +
         "', '2025-01-01', '2025-01-02 10:00:00')");
    if (c.hasPayment) Exec("INSERT INTO order_payments VALUES ('p" + id + "', '" + id + "', 'cash', 1, 't')");
    // Adds a second table order that is still open for the same order, which must hold back the
    // settling.
    if (c.alsoActive) Exec("INSERT INTO table_orders VALUES ('a" + id + "', '" + id + "', 'active', '', 'x', NULL)");
  }
  // The settlements table exists from the first run on; add a settlement row, then repair again.
  TLocalMigrationRunner::Run();
  // Puts s3 into a known state, so that the SETTLED found later can only come from the second run.
  Exec("UPDATE orders SET order_status = 'COOKING' WHERE order_id = 's3'");
  // The row names o1 as its order, so its only link to s3 is the table order ts3.
  Exec("INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, created_at) "
       "VALUES ('x1', 'ts3', 'o1', 'full', 't')");
  TLocalMigrationRunner::Run();
  // All cases are read after both runs, so the repairs of the first run must also have survived
  // the second.
  for (const auto& c : cases) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT order_status, cancelled_at, completed_at FROM orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(c.id);
    q->Open();
    EXPECT_EQ(q->Field(0).AsString(), c.expect) << c.id;
    if (std::string(c.expect) == "CANCELLED") {
      // The time is the table order's closed_at, not its creation time or the time of the
      // migration; completed_at follows the same rule for settled orders.
      EXPECT_EQ(q->Field(1).AsString(), "2025-01-02 10:00:00");
    }
    if (std::string(c.expect) == "SETTLED") {
      EXPECT_EQ(q->Field(2).AsString(), "2025-01-02 10:00:00");
    }
    q->Close();
    dmDatabase->ResetToIdle();
  }
}

TEST_F(OlderShapeTest, DuplicateMenuCodesFailTheWholeRun) {
  Base();
  // m2 repeats the store and code of m1, which the migration cannot accept because menu codes are
  // unique within a store.
  Exec("INSERT INTO menus VALUES ('m2', 's', 'A01')");
  std::string before = SchemaDump();
  EXPECT_THROW(TLocalMigrationRunner::Run(), ESqlDatabaseError);
  // SQLite can roll back schema changes like row changes, so tables and columns made before the
  // failing step must be gone again.
  EXPECT_EQ(SchemaDump(), before) << "the failed run left nothing behind";
  // The failure has to reach the log as well as the caller.
  EXPECT_TRUE(ContainsText(ReadLog(), "EnsureLegacyCompatibleSchema FAILED: "));
}

}  // namespace
}  // namespace varnel::test
