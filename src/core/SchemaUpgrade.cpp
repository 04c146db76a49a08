/*
 * Brings an existing SQLite database up to the schema the program expects by running one whole
 * list of repeatable steps at each call. EnsureLegacyCompatibleSchema opens a write transaction,
 * walks SchemaSteps from first to last and hands each entry to ApplyStep, which makes tables, adds
 * columns, calls an optional TUpgrade method, makes indexes and runs raw SQL, in that order. The
 * free helpers at the top ask SQLite's own catalogue before anything is added, which is what lets
 * steps repeat. Tables such as orders, order_items, menus, schema_meta and app_settings are used
 * but not made here, so they must exist before the call. Later steps rely on tables and columns
 * that earlier ones bring.
 */
#include "core/SchemaUpgrade.h"

#include <vector>

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SchemaTables.h"
#include "core/StrUtils.h"
#include "core/SuspendedSalesSchema.h"

namespace varnel {

// Looks the name up on the connection's current transaction, so a table made by an earlier step of
// the same uncommitted run is already seen. The comparison is case-sensitive: Orders would not be
// found as orders, although SQLite treats both as one table. Views do not count, because the type
// must be 'table'.
bool TableExists(TSqlConnection& connection, const std::string& tableName) {
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("SELECT COUNT(*) AS cnt FROM sqlite_master WHERE type = 'table' AND name = :table_name");
  q.ParamByName("table_name").SetAsString(tableName);
  q.Open();
  // COUNT(*) yields a row even when nothing matches, so it is the value that decides and not the
  // presence of a row.
  bool exists = !q.Eof() && q.FieldByName("cnt").AsLargeInt() > 0;
  q.Close();
  return exists;
}

// Answers false both for a missing column and for a missing table, so a caller that must tell the
// two apart asks TableExists first, as AddColumnIfMissing does.
bool ColumnExists(TSqlConnection& connection, const std::string& table, const std::string& column) {
  // One bound statement: every start asks this for hundreds of columns. A
  // missing table has no rows; NOCASE folds ASCII as the schema's names do.
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("SELECT COUNT(*) FROM pragma_table_info(:table_name) WHERE name = :column_name COLLATE NOCASE");
  q.ParamByName("table_name").SetAsString(table);
  q.ParamByName("column_name").SetAsString(column);
  q.Open();
  const bool found = !q.Eof() && q.Field(0).AsLargeInt() > 0;
  q.Close();
  return found;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS, hence the look-up first. A column that is already
// there stays as it is, even when its type or default differs from the definition given, so
// editing a definition in the step list reaches only databases that still lack the column.
void AddColumnIfMissing(TSqlConnection& connection, const std::string& table, const std::string& column,
                        const std::string& definition) {
  // ALTER TABLE would fail on a missing table, so the column is passed over instead; if the table
  // has been made by the next start, the column is added then.
  if (!TableExists(connection, table)) return;
  if (ColumnExists(connection, table, column)) return;
  // Names and column definitions cannot be bound as parameters, so the statement is put together
  // as text, and the arguments must come from the program's own lists, not from stored or typed
  // input. SQLite accepts a NOT NULL column here only with a non-null default, which rows already
  // in the table then read.
  ExecSqlDirect(connection, "ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
}

// IF NOT EXISTS goes by the index name alone: an index stored under the same name keeps its old
// columns, so a changed column list needs a new name or a DROP INDEX first. The columns text is
// pasted between the parentheses as it stands, so it can hold several columns, DESC or a COLLATE
// clause.
void CreateIndexIfTableExists(TSqlConnection& connection, const std::string& indexName, const std::string& table,
                              const std::string& columns) {
  if (!TableExists(connection, table)) return;
  ExecSqlDirect(connection, "CREATE INDEX IF NOT EXISTS " + indexName + " ON " + table + "(" + columns + ")");
}

namespace {

// The upgrade's own work, beyond adding tables, columns and indexes.
struct TUpgrade {
  // A reference, not a copy, so the connection must outlive this object. The queries below also
  // take its current transaction, which keeps them inside the run that the upgrade began.
  TSqlConnection& c;

  void Run(const std::string& sql) { ExecSqlDirect(c, sql); }
  bool Exists(const std::string& table) { return TableExists(c, table); }
  // True only for an index that exists and whose stored CREATE text has no WHERE clause; a missing
  // index gives false, so the caller does not drop what is not there. The search wants a blank on
  // both sides of the word: a text with ") WHERE display_order_no" counts as partial, whereas a
  // WHERE at the start of a new line would not be recognised. Keep that in mind when laying out
  // the statement in step 9.
  bool IndexLacksWhere(const std::string& index) {
    TSqlQuery q(&c, c.Transaction);
    q.SetSql("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = :name");
    q.ParamByName("name").SetAsString(index);
    q.Open();
    bool lacks = !q.Eof() && !ContainsText(UpperAscii(q.Field(0).AsString()), " WHERE ");
    q.Close();
    return lacks;
  }

  // Orders without a number (NULL or empty) must not collide, or every later
  // start would fail on this index; an older full index makes way for the
  // partial one.
  void DropFullOrderNumberIndex() {
    // Has to run before the CREATE UNIQUE INDEX IF NOT EXISTS of the same step: while an index of
    // this name is there, that statement does nothing and the full index would stay. ApplyStep
    // runs Work ahead of Sql, which gives this order. Once the partial index is in place the test
    // is false, and later starts drop nothing.
    if (IndexLacksWhere("uidx_orders_store_display_order_no")) Run("DROP INDEX uidx_orders_store_display_order_no");
  }
  void CarryOverReceiptPrinter();
  // Wraps the free function so that a step can point to it, since Work takes a TUpgrade method
  // without arguments.
  void EnsureSuspendedSales() { EnsureSuspendedSalesLocalSchema(c); }
  void RepairOrderStatus();
  void ReportDayTotals();
  void RecountReportDaysOnce();
};

void TUpgrade::CarryOverReceiptPrinter() {
  // Copies the receipt row of printer_settings into printer_profiles, or writes a default receipt
  // profile when there is no such row. printer_profiles comes from step 19, so this step has to
  // stay behind it; no step makes printer_settings, and a database without that table gets no
  // profile from here.
  if (!Exists("printer_profiles") || !Exists("printer_settings")) return;
  // A single existing profile of whatever role stops the carry-over, so entries made by the store
  // are not overwritten or doubled. A table that has been emptied gets this profile again at the
  // next start.
  if (QueryConnectionScalarInt64(c, "SELECT COUNT(*) FROM printer_profiles") != 0) return;
  // These values stand when printer_settings has no receipt row; a row that is found replaces all
  // six, and its paper width is then checked.
  std::string connType = "com", v1 = "COM1", v2 = "9600", station = "POS1";
  int64_t width = 80, enabled = 1;
  {
    // The inner block closes and ends this query before the insert below is prepared.
    TSqlQuery q(&c, c.Transaction);
    q.SetSql("SELECT * FROM printer_settings WHERE printer_scope = 'receipt' LIMIT 1");
    q.Open();
    if (!q.Eof()) {
      connType = q.FieldByName("connection_type").AsString();
      v1 = q.FieldByName("connection_value1").AsString();
      v2 = q.FieldByName("connection_value2").AsString();
      station = q.FieldByName("station_code").AsString();
      width = q.FieldByName("paper_width_mm").AsLargeInt();
      enabled = q.FieldByName("is_enabled").AsLargeInt();
      // A width below 1 falls back to the default: a stored 0 becomes 80, while 58 is kept.
      if (width < 1) width = 80;
    }
    q.Close();
  }
  TSqlQuery ins(&c, c.Transaction);
  // The sort order is a literal 0, and both time stamps come from SQLite's datetime('now'), which
  // gives UTC and not the store's local time.
  ins.SetSql(
      "INSERT INTO printer_profiles (printer_id, printer_role, profile_code, display_name,   connection_type, "
      "connection_value1, connection_value2, paper_width_mm, is_enabled,   sort_order, station_code, created_at, "
      "updated_at) VALUES (:id, :role, :code, :name, :conn_type, :conn_v1, :conn_v2, :width, :enabled, 0, "
      ":station, datetime('now'), datetime('now'))");
  // The id and code are fixed texts instead of generated ones; they cannot collide with another
  // profile, because the count above has shown the table to be empty.
  ins.ParamByName("id").SetAsString("receipt_main_id");
  ins.ParamByName("role").SetAsString("receipt");
  ins.ParamByName("code").SetAsString("receipt_main");
  ins.ParamByName("name").SetAsString("영수증 프린터");
  ins.ParamByName("conn_type").SetAsString(connType);
  ins.ParamByName("conn_v1").SetAsString(v1);
  ins.ParamByName("conn_v2").SetAsString(v2);
  ins.ParamByName("width").SetAsLargeInt(width);
  ins.ParamByName("enabled").SetAsLargeInt(enabled);
  ins.ParamByName("station").SetAsString(station);
  ins.ExecSQL();
}

// Both repairs look at unpaid orders only; the plain "payment_status <>
// 'paid'" follows from their own conditions and lets the index of unpaid
// orders find them.
void TUpgrade::RepairOrderStatus() {
  // Brings order_status in line with the rows of table_orders in two updates. Neither touches an
  // order that has a row in order_payments. Each moves its orders to a status that its own WHERE
  // no longer accepts, so a repeated start finds them no more and does not raise local_revision a
  // second time.
  if (!Exists("table_orders")) return;
  // A pending order with a cancelled row in table_orders becomes CANCELLED. cancelled_at is taken
  // from the cancelled row created last: its closed_at, or else the order's updated_at, or else
  // the present time. SQLite works out every right-hand side of an UPDATE from the row as it was,
  // so updated_at inside the COALESCE is still the old time although the same statement sets it to
  // now.
  Run("UPDATE orders SET order_status = 'CANCELLED', "
      "cancelled_at = (SELECT COALESCE(t.closed_at, orders.updated_at, datetime('now'))     FROM table_orders t     "
      "WHERE t.order_id = orders.order_id AND t.status = 'cancelled'     ORDER BY t.created_at DESC LIMIT 1), "
      "updated_at = datetime('now'), local_revision = local_revision + 1 "
      "WHERE UPPER(order_status) = 'PENDING' AND LOWER(payment_status) = 'pending' AND payment_status <> 'paid' "
      "AND EXISTS (SELECT 1 FROM table_orders t WHERE t.order_id = orders.order_id AND t.status = 'cancelled') "
      "AND NOT EXISTS (SELECT 1 FROM order_payments p WHERE p.order_id = orders.order_id)");
  // The second update also reads settlements and their refund_status, a column that step 17 adds,
  // so this repair must stay behind that step.
  if (!Exists("table_order_settlements")) return;
  // An order in one of the listed open states becomes SETTLED when a closed table row has the note
  // 'merged' or 'split', or has a settlement whose refund is not completed. A row still active for
  // the same order holds it back. For example, a SERVED order whose table closed as 'merged' is
  // moved, while one with an empty note and a single settlement at refund_status 'completed' stays
  // SERVED. completed_at is filled only where it is NULL, from the latest closing time.
  Run("UPDATE orders SET order_status = 'SETTLED', "
      "completed_at = COALESCE(completed_at, (     SELECT t.closed_at FROM table_orders t     "
      "WHERE t.order_id = orders.order_id AND t.status = 'closed'     ORDER BY t.closed_at DESC LIMIT 1)), "
      "updated_at = datetime('now'), local_revision = local_revision + 1 "
      "WHERE UPPER(order_status) IN ('PENDING', 'PLACED', 'CONFIRMED', 'COOKING', 'READY',     'SERVED', "
      "'PICKED_UP') AND LOWER(payment_status) <> 'paid' AND payment_status <> 'paid' "
      "AND EXISTS (SELECT 1 FROM table_orders t WHERE t.order_id = orders.order_id AND t.status = 'closed' "
      "AND (t.note IN ('merged', 'split') OR EXISTS (SELECT 1 FROM table_order_settlements s "
      "WHERE s.table_order_id = t.table_order_id AND s.refund_status <> 'completed'))) "
      "AND NOT EXISTS (SELECT 1 FROM table_orders t2 WHERE t2.order_id = orders.order_id AND t2.status = 'active') "
      "AND NOT EXISTS (SELECT 1 FROM order_payments p WHERE p.order_id = orders.order_id)");
}

// Columns a table gains where it lacks them, in this order.
struct TAddedColumns {
  std::string Table;
  // SQLite appends an added column at the end of the table, so an upgraded table can have its
  // columns in another order than one made in a single piece. Read them by name, not by position.
  std::vector<TSchemaColumnDef> Columns;
};

// An index made when its table exists.
struct TAddedIndex {
  std::string Name;
  std::string Table;
  // This text is not parsed, so the upgrade cannot tell from it which columns the index depends
  // on. An index that may meet a table without one of them has to repeat the names in Needs.
  std::string Columns;
  // Columns a table made long ago may lack: the index waits until all exist.
  std::vector<std::string> Needs = {};
};

// One step of the upgrade: what one version of the program brought. Its
// parts run in the order they are declared, and each is harmless when it has
// run before, so every start runs every step.
struct TSchemaStep {
  // Designated initializers must follow the order in which the fields are declared, so moving a
  // field stops the step list from compiling. ApplyStep spells the same order out in its own code
  // and does not follow a change made here.
  std::vector<std::string> Tables = {};     // made from their definitions when missing
  // A table may appear more than once in a step, which lets shared column sets be combined: step
  // 10 names order_items three times, once for a column of its own and twice for the discount
  // sets.
  std::vector<TAddedColumns> Columns = {};  // added where their table lacks them
  // Null means that the step has no such work. The method can count on the tables and columns of
  // its own step, but not on its indexes, which are made afterwards.
  void (TUpgrade::*Work)() = nullptr;       // a carry-over or repair of its own
  // Without Needs, an index on a column that its table lacks makes CREATE INDEX fail, and the
  // whole upgrade with it. Such columns must therefore come from this step, from an earlier one,
  // or from the table's own definition.
  std::vector<TAddedIndex> Indexes = {};    // made where their table exists
  // No table check guards these statements, so their tables must exist. Each must also bear
  // repetition, by IF NOT EXISTS, OR IGNORE, OR REPLACE or a condition that stops matching: the
  // UPDATE in step 42 turns 'online_only' into 'local_offline', which its own WHERE no longer
  // finds at the next start.
  std::vector<std::string> Sql = {};        // run as written
};

// Every step, oldest first; a new step goes at the end.
const std::vector<TSchemaStep>& SchemaSteps() {
  // The lambda is called in place, so the list is built at the first call and kept for the rest of
  // the program's life. The reference returned stays valid, and C++ guarantees a single
  // initialisation even when several threads arrive at once.
  static const std::vector<TSchemaStep> steps = [] {
    // Plain types carry no default, so rows stored before the column was added read NULL in it.
    const char* T = "TEXT";
    // For the number columns this keeps "not known" apart from zero: a menu older than
    // remaining_qty reads NULL there, not 0.
    const char* I = "INTEGER";
    // ADD COLUMN refuses NOT NULL without a default, so the NOT NULL types all carry one. Older
    // rows read that default from then on: 0 with this type, 1 with the next, as for
    // receipt_issued on orders stored before step 30.
    const char* I0 = "INTEGER NOT NULL DEFAULT 0";
    const char* I1 = "INTEGER NOT NULL DEFAULT 1";
    // Rows older than their table's sync_status column read 'local_only', the same as new rows
    // whose INSERT leaves the column out.
    const char* LocalOnly = "TEXT NOT NULL DEFAULT 'local_only'";
    const char* NoneKind = "TEXT NOT NULL DEFAULT 'none'";
    // Existing amounts are thereby labelled as KRW with a minor unit of 0, so a different default
    // would relabel the money already stored in databases that lack these columns.
    const char* Krw = "TEXT NOT NULL DEFAULT 'KRW'";
    // Order lines stored before the tax columns read 'taxable' as their snapshot. Categories and
    // menus get a column without a default instead, so their older rows have no treatment of their
    // own.
    const char* Taxable = "TEXT NOT NULL DEFAULT 'taxable'";
    // Column sets more than one table carries alike.
    const std::vector<TSchemaColumnDef> autoDiscount = {{"auto_discount_kind", NoneKind},
                                                        {"auto_discount_value", I0},
                                                        {"auto_discount_min_quantity", I0},
                                                        {"auto_discount_reason", T}};
    // Used by order_items and table_order_items, so a line has the same discount fields in both
    // tables. Older lines read the kind 'none' with the value 0, and NULL as the reason.
    const std::vector<TSchemaColumnDef> manualDiscount = {
        {"manual_discount_kind", NoneKind}, {"manual_discount_value", I0}, {"manual_discount_reason", T}};
    // The three snapshots have no default: a line sold before step 29 reads NULL for its rate,
    // which stays distinct from a line sold at a rate of 0. The two allocated amounts start at 0
    // instead, so sums over old and new lines need no special case for NULL.
    const std::vector<TSchemaColumnDef> lineTax = {{"tax_definition_code_snapshot", T},
                                                   {"tax_definition_id_snapshot", T},
                                                   {"tax_rate_bp_snapshot", I},
                                                   {"order_discount_allocated_amount", I0},
                                                   {"service_charge_allocated_amount", I0}};
    // Goes to both coupon_definitions and issued_coupons. A coupon older than these columns reads
    // as kind 'amount' with 0 percent.
    const std::vector<TSchemaColumnDef> couponDiscountAndSync = {{"discount_kind", "TEXT NOT NULL DEFAULT 'amount'"},
                                                                 {"discount_percent", I0},
                                                                 {"max_discount_amount_minor", I0},
                                                                 {"server_id", T},
                                                                 {"sync_status", LocalOnly},
                                                                 {"last_synced_at", T}};
    // One set for the five catalogue tables of step 44. catalog_sync_issues has a column of the
    // same name, but there it is declared without NOT NULL, so it is written out separately.
    const std::vector<TSchemaColumnDef> changeSeq = {{"local_change_seq", I0}};
    const std::vector<TSchemaColumnDef> currency = {{"currency_code", Krw}, {"currency_minor_unit", I0}};
    // What a print job was for: its order's table, receipt number and first items.
    const char* Blank = "TEXT NOT NULL DEFAULT ''";
    // Shared by print_failures and print_pool_journal, so that a queued ticket and a failed print
    // describe themselves with the same fields. Older rows read empty text and 0, not NULL.
    const std::vector<TSchemaColumnDef> printJobSummary = {
        {"ticket_table", Blank}, {"ticket_no", Blank}, {"ticket_items", Blank}, {"ticket_more_items", I0}};

    // The order of the entries matters, because later ones lean on earlier ones: step 6 adds
    // columns to the table of step 4, step 45 reads what steps 3 and 17 bring, step 54 extends the
    // table of step 53, and step 55 needs the totals of step 48. A unique index cannot be made
    // over duplicates, so rows that break one stop the upgrade. Step 24 drops idx_menus_store_code
    // before making it, so that index is built again at each start and an older definition under
    // the same name does not survive.
    return std::vector<TSchemaStep>{
        // 1: orders
        {.Columns = {{"orders",
                      {{"customer_id", T},
                       {"customer_name", T},
                       {"customer_phone", T},
                       {"delivery_address", T},
                       {"request_note", T},
                       {"internal_note", T},
                       {"payment_status", "TEXT NOT NULL DEFAULT 'pending'"},
                       {"payment_method", T},
                       {"subtotal_amount", I0},
                       {"discount_amount", I0},
                       {"order_discount_kind", NoneKind},
                       {"order_discount_value", I0},
                       {"order_discount_reason", T},
                       {"service_amount", I0},
                       {"tax_amount", I0},
                       {"delivery_fee", I0},
                       {"confirmed_at", T},
                       {"completed_at", T},
                       {"cancelled_at", T},
                       {"display_order_no", T},
                       {"business_date", T},
                       {"terminal_daily_sequence", I0},
                       {"terminal_code_snapshot", T},
                       {"local_revision", I1},
                       {"sync_status", LocalOnly},
                       {"last_synced_at", T},
                       {"created_at", T},
                       {"updated_at", T},
                       {"is_restored", I0},
                       {"restore_source_version", I0},
                       {"restore_original_display_order_no", T},
                       {"legacy_cart_code", T}}}}},
        // 2
        {.Columns = {{"refund_transactions", {{"restored_source_payment_attempt_id", T}}}}},
        // 3
        {.Tables = {"order_payments"},
         .Columns = {{"order_payments",
                      {{"server_id", T},
                       {"approval_no", T},
                       {"card_bin", T},
                       {"card_last4", T},
                       {"payment_meta_json", T},
                       {"last_synced_at", T},
                       {"sync_status", LocalOnly},
                       {"created_at", T},
                       {"updated_at", T},
                       {"tender_currency_code", T},
                       {"tender_minor_unit", I},
                       {"tender_amount", I},
                       {"tender_rate_num", I},
                       {"tender_rate_den", I}}}}},
        // 4
        {.Tables = {"payment_attempts"}},
        // 5
        {.Tables = {"order_reprints"},
         .Columns = {{"order_reprints",
                      {{"target_type", "TEXT NOT NULL DEFAULT 'order'"},
                       {"order_id", T},
                       {"table_order_id", T},
                       {"reprint_type", "TEXT NOT NULL DEFAULT 'customer'"},
                       {"print_result", "TEXT NOT NULL DEFAULT 'success'"},
                       {"reprinted_at", T},
                       {"operator_comment", T},
                       {"sync_status", LocalOnly},
                       {"created_at", T},
                       {"updated_at", T}}}}},
        // 6
        {.Columns = {{"payment_attempts",
                      {{"server_id", T},
                       {"van_transaction_no", T},
                       {"payment_meta_json", T},
                       {"last_synced_at", T},
                       {"sync_status", LocalOnly},
                       {"created_at", T},
                       {"updated_at", T}}}}},
        // 7
        {.Tables = {"restored_payment_attempt_audits", "order_daily_counters", "option_groups", "option_items",
                    "menu_option_groups"}},
        // 8
        {.Indexes = {{"idx_orders_payment_status", "orders", "payment_status"},
                     {"idx_orders_sync_status", "orders", "sync_status"},
                     {"idx_orders_customer_id", "orders", "customer_id"},
                     {"idx_orders_business_date", "orders", "business_date"},
                     {"idx_orders_store_business_date", "orders", "store_profile_id, business_date"},
                     {"idx_orders_display_order_no", "orders", "display_order_no"},
                     {"idx_orders_business_date_terminal_seq", "orders",
                      "business_date, terminal_code_snapshot, terminal_daily_sequence"},
                     {"idx_orders_store_placed_at", "orders", "store_profile_id, placed_at DESC"}}},
        // 9
        {.Work = &TUpgrade::DropFullOrderNumberIndex,
         // A member's account and the points of one order, read as each sale
         // with a member closes: without them every sale reads all members and
         // all points.
         .Indexes = {{"idx_loyalty_accounts_customer_id", "loyalty_accounts", "customer_id"},
                     {"idx_loyalty_transactions_order_id", "loyalty_transactions", "order_id"}},
         .Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS uidx_orders_store_display_order_no ON orders(store_profile_id, "
                 "display_order_no) WHERE display_order_no IS NOT NULL AND display_order_no <> ''",
                 "CREATE UNIQUE INDEX IF NOT EXISTS uidx_orders_legacy_cart_code ON orders(legacy_cart_code) WHERE "
                 "legacy_cart_code IS NOT NULL AND legacy_cart_code <> ''",
                 "CREATE UNIQUE INDEX IF NOT EXISTS uidx_refund_tx_legacy_y_reason ON refund_transactions("
                 "refund_reason) WHERE refund_reason IS NOT NULL AND refund_reason LIKE 'legacy-fdb-Y:%'",
                 // Indexes of the start-up work, so that it costs the same on a
                 // year of orders as on none: the orders the numbering backfill
                 // takes (none once every legacy row is numbered), the numbered
                 // orders by day and terminal code for the counter rebuild, and
                 // the unpaid orders for the status repair.
                 "CREATE INDEX IF NOT EXISTS idx_orders_numbering_missing ON orders(store_profile_id, created_at, "
                 "order_id) WHERE " + std::string(kOrderNumberingMissing),
                 "CREATE INDEX IF NOT EXISTS idx_orders_numbered_by_day ON orders(store_profile_id, business_date, "
                 "terminal_code_snapshot, terminal_daily_sequence) WHERE " + std::string(kOrderNumbered),
                 "CREATE INDEX IF NOT EXISTS idx_orders_unpaid ON orders(order_id) WHERE payment_status <> 'paid'"}},
        // 10
        {.Columns = {{"order_items", {{"line_discount_amount", I0}}},
                     {"order_items", autoDiscount},
                     {"order_items", manualDiscount}}},
        // 11
        {.Columns = {{"menus", autoDiscount},
                     {"menus",
                      {{"image_preset_key", T},
                       {"button_color", T},
                       {"font_color", T},
                       {"image_custom_file", T},
                       {"is_deleted", I0}}}}},
        // 12
        {.Columns = {{"table_orders",
                      {{"order_discount_kind", NoneKind},
                       {"order_discount_value", I0},
                       {"order_discount_reason", T},
                       {"local_revision", I1}}}}},
        // 13
        {.Columns = {{"table_order_items", autoDiscount}, {"table_order_items", manualDiscount}}},
        // 14
        {.Columns = {{"orders", {{"parent_table_order_id", T}, {"settlement_kind", "TEXT NOT NULL DEFAULT 'full'"}}},
                     {"table_order_items", {{"paid_quantity", I0}}}},
         .Indexes = {{"idx_orders_parent_table_order", "orders", "parent_table_order_id"}}},
        // 15: tax columns
        {.Columns = {{"store_profiles",
                      {{"default_tax_treatment", Taxable},
                       {"vat_rate_bp", "INTEGER NOT NULL DEFAULT 1000"},
                       {"receipt_show_supply", I1},
                       {"receipt_show_tax_detail", I1}}},
                     {"menu_categories", {{"default_tax_treatment", T}}},
                     {"menus", {{"tax_treatment", T}}},
                     {"order_items", {{"tax_treatment_snapshot", Taxable}, {"net_amount", I0}, {"tax_amount", I0}}},
                     {"table_order_items", {{"tax_treatment_snapshot", Taxable}}},
                     {"orders", {{"net_amount", I0}, {"rounding_adjustment_amount", I0}}}}},
        // 16
        {.Tables = {"tax_definitions", "store_tax_assignments", "order_tax_lines"},
         .Indexes = {{"idx_order_tax_lines_order", "order_tax_lines", "order_id"},
                     {"idx_store_tax_assign_store", "store_tax_assignments", "store_profile_id"}}},
        // 17
        {.Tables = {"table_order_settlements"},
         .Columns = {{"table_order_settlements", {{"refund_status", NoneKind}, {"refunded_at", T}}}},
         .Indexes = {{"idx_table_order_settlements_session", "table_order_settlements", "table_order_id, created_at"},
                     {"idx_table_order_settlements_refund", "table_order_settlements", "refund_status"}}},
        // 18
        {.Indexes = {{"idx_option_groups_store_profile_id", "option_groups", "store_profile_id"},
                     {"idx_option_items_group_id", "option_items", "option_group_id"},
                     {"idx_order_payments_order_id", "order_payments", "order_id"},
                     {"idx_order_items_order_id", "order_items", "order_id"},
                     {"idx_order_item_options_order_item_id", "order_item_options", "order_item_id"},
                     {"idx_payment_attempts_order_id", "payment_attempts", "order_id"},
                     {"idx_restored_payment_attempt_audits_order_id", "restored_payment_attempt_audits", "order_id"},
                     {"idx_order_reprints_order_id", "order_reprints", "order_id"},
                     {"idx_order_reprints_table_order_id", "order_reprints", "table_order_id"},
                     {"idx_order_reprints_reprinted_at", "order_reprints", "reprinted_at"}},
         // The attempts the start-up payment check lists, so that it reads
         // none of the settled ones of a store's history.
         .Sql = {"CREATE INDEX IF NOT EXISTS idx_payment_attempts_needs_recovery ON payment_attempts("
                 "payment_attempt_id) WHERE " + std::string(kPaymentAttemptNeedsRecovery)}},
        // 19
        {.Tables = {"printer_profiles"},
         .Columns = {{"printer_profiles", {{"text_encoding", "TEXT NOT NULL DEFAULT 'cp949'"}}}},
         .Indexes = {{"idx_printer_profiles_role_code", "printer_profiles", "printer_role, profile_code"},
                     {"idx_printer_profiles_role_sort", "printer_profiles", "printer_role, sort_order"}}},
        // 20
        {.Work = &TUpgrade::CarryOverReceiptPrinter},
        // 21
        {.Tables = {"printer_route_rules"},
         .Indexes = {{"idx_printer_route_rules_printer", "printer_route_rules", "printer_id"},
                     {"idx_printer_route_rules_lookup", "printer_route_rules",
                      "route_type, route_key, is_enabled, priority"}}},
        // 22
        {.Tables = {"van_terminals"}, .Indexes = {{"idx_van_terminals_provider_id", "van_terminals", "provider_id"}}},
        // 23: currency and kitchen columns
        {.Columns = {{"store_profiles", {{"currency_minor_unit", I0}, {"currency_display_decimals", I0}}},
                     {"orders",
                      {{"currency_code_snapshot", Krw},
                       {"currency_minor_unit_snapshot", I0},
                       {"currency_display_decimals_snapshot", I0}}},
                     {"menu_categories", {{"kitchen_printer_profile_code", T}}},
                     {"menus", {{"kitchen_printer_profile_code", T}}}}},
        // 24
        {.Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS idx_menu_categories_store_code ON menu_categories("
                 "store_profile_id, category_code) WHERE category_code IS NOT NULL AND category_code <> '' AND "
                 "is_deleted = 0",
                 "DROP INDEX IF EXISTS idx_menus_store_code",
                 "CREATE UNIQUE INDEX IF NOT EXISTS idx_menus_store_code ON menus(store_profile_id, menu_code) WHERE "
                 "menu_code IS NOT NULL AND menu_code <> '' AND is_deleted = 0"}},
        // 25
        {.Sql = {"INSERT OR REPLACE INTO schema_meta (key, value, updated_at) VALUES ('menu_catalog_import_model', "
                 "'csv_v1', datetime('now'))"}},
        // 26: delivery-channel sales
        {.Tables = {"channel_credentials", "channel_sales_daily", "channel_orders", "channel_order_items",
                    "channel_order_item_options"},
         .Columns = {{"channel_sales_daily", currency},
                     {"channel_orders", currency},
                     {"channel_orders",
                      {{"shop_id", "TEXT NOT NULL DEFAULT ''"},
                       {"shop_name", "TEXT NOT NULL DEFAULT ''"},
                       {"sync_status", LocalOnly},
                       {"local_revision", I1},
                       {"server_id", T},
                       {"synced_at", T}}}},
         .Indexes = {{"idx_channel_orders_sync_status", "channel_orders", "sync_status, sale_date, order_timestamp"},
                     {"idx_channel_orders_channel_date", "channel_orders", "channel_code, sale_date"},
                     {"idx_channel_orders_timestamp", "channel_orders", "order_timestamp"},
                     {"idx_channel_orders_shop", "channel_orders", "channel_code, shop_id, sale_date"},
                     {"idx_channel_order_items_order", "channel_order_items", "channel_order_id"},
                     {"idx_channel_order_item_options_item", "channel_order_item_options", "channel_order_item_id"},
                     {"idx_channel_sales_daily_channel_date", "channel_sales_daily", "channel_code, sale_date"}}},
        // 27
        {.Tables = {"channel_reviews"},
         .Indexes = {{"idx_channel_reviews_channel_created", "channel_reviews", "channel_code, platform_created_at"},
                     {"idx_channel_reviews_shop", "channel_reviews", "channel_code, shop_id, platform_created_at"},
                     {"idx_channel_reviews_sync_status", "channel_reviews", "sync_status, platform_created_at"},
                     {"idx_channel_reviews_has_reply", "channel_reviews", "channel_code, has_reply, is_deleted"}}},
        // 28: at most one live reply job per review
        {.Tables = {"channel_review_reply_jobs"},
         .Columns = {{"channel_review_reply_jobs", {{"dry_run", I0}}}},
         .Indexes = {{"idx_channel_review_reply_jobs_state", "channel_review_reply_jobs", "local_state, created_at"},
                     {"idx_channel_review_reply_jobs_review", "channel_review_reply_jobs",
                      "channel_code, channel_review_id, created_at"}},
         .Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS uidx_channel_reply_live_add ON channel_review_reply_jobs("
                 "channel_code, channel_review_id) WHERE IFNULL(dry_run,0)=0 AND local_state NOT IN "
                 "('FAILED_PERMANENT','CANCELED','EXPIRED','DRY_RUN_OK','BLOCKED_LOCAL_DISABLED',"
                 "'REJECTED_LOCAL_VALIDATION')"}},
        // 29: tax definitions
        {.Columns = {{"tax_definitions",
                      {{"valid_from", T},
                       {"valid_to", T},
                       {"vat_classification", "TEXT NOT NULL DEFAULT 'standard'"}}},
                     {"menus", {{"tax_definition_id", T}}},
                     {"order_items", lineTax},
                     {"order_items", {{"taxable_base_amount", I0}, {"is_takeaway", I0}}},
                     {"table_order_items", lineTax},
                     {"table_order_items", {{"is_takeaway", I0}}}},
         .Indexes = {{"idx_tax_definitions_code_valid", "tax_definitions", "tax_code, valid_from, valid_to"},
                     {"idx_menus_tax_definition_id", "menus", "tax_definition_id"}}},
        // 30
        {.Tables = {"custom_payment_methods"},
         .Columns = {{"orders",
                      {{"service_charge_rate_bp_snapshot", I0}, {"receipt_issued", I1}, {"guest_count_snapshot", I0}}}}},
        // 31
        {.Tables = {"employees"},
         .Columns = {{"employees", {{"is_deleted", I0}}},
                     {"orders",
                      {{"employee_id_snapshot", T},
                       {"employee_name_snapshot", T},
                       {"table_id_snapshot", T},
                       {"table_name_snapshot", T}}},
                     {"menus", {{"is_open_price", I0}, {"kitchen_route_mode", "TEXT NOT NULL DEFAULT 'legacy'"}}}}},
        // 32
        {.Tables = {"kitchen_route_snapshots", "web_order_command_results", "menu_copurchase_stats", "menu_hint_prefs"},
         .Indexes = {{"idx_menu_copurchase_stats_anchor", "menu_copurchase_stats",
                      "store_profile_id, hour_bucket, menu_id_a"}}},
        // 33: coupons
        {.Tables = {"coupon_definitions", "issued_coupons"},
         .Columns = {{"coupon_definitions", couponDiscountAndSync},
                     {"issued_coupons", couponDiscountAndSync},
                     {"issued_coupons", {{"pending_restore_order_id", T}}}},
         .Indexes = {{"idx_issued_coupons_definition_issued", "issued_coupons",
                      "store_profile_id, definition_id, issued_at"},
                     {"idx_issued_coupons_status", "issued_coupons", "store_profile_id, status, issued_at"},
                     {"idx_coupon_definitions_sync", "coupon_definitions", "store_profile_id, sync_status"},
                     {"idx_issued_coupons_sync", "issued_coupons", "store_profile_id, sync_status"}},
         .Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS idx_issued_coupons_code ON issued_coupons(store_profile_id, "
                 "coupon_code)",
                 "CREATE INDEX IF NOT EXISTS idx_issued_coupons_redeemed_order ON issued_coupons(redeemed_order_id) "
                 "WHERE redeemed_order_id IS NOT NULL"}},
        // 34
        {.Work = &TUpgrade::EnsureSuspendedSales},
        // 35
        {.Tables = {"print_failures"},
         .Indexes = {{"idx_print_failures_status_created", "print_failures", "status, created_at DESC"}}},
        // 36: at most one live cash-receipt issue per order
        {.Tables = {"cash_receipts"},
         .Indexes = {{"idx_cash_receipts_order_id", "cash_receipts", "order_id, created_at"}},
         .Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS uq_cash_receipts_live_issue ON cash_receipts (order_id) WHERE "
                 "kind = 'ISSUE' AND status IN ('IN_PROGRESS', 'APPROVED', 'RESOLVED', 'CHECK_REQUIRED') AND "
                 "cancelled_at = ''"}},
        // 37
        {.Tables = {"interim_bill_requests"},
         .Indexes = {{"idx_interim_bill_requests_table_order", "interim_bill_requests", "table_order_id, created_at"}}},
        // 38
        {.Tables = {"menu_barcodes"},
         .Sql = {"CREATE UNIQUE INDEX IF NOT EXISTS idx_menu_barcodes_store_value ON menu_barcodes("
                 "store_profile_id, barcode_value) WHERE is_deleted = 0",
                 "CREATE INDEX IF NOT EXISTS idx_menu_barcodes_menu ON menu_barcodes(menu_id) WHERE is_deleted = 0"}},
        // 39: remaining quantities
        {.Tables = {"menu_remaining_qty_events", "menu_remaining_qty_outbox", "menu_remaining_qty_adjustment_claims",
                    "menu_remaining_qty_payment_guards", "option_group_hint_prefs"},
         .Columns = {{"menus",
                      {{"track_remaining_qty", I0},
                       {"remaining_qty", I},
                       {"remaining_qty_revision", I0},
                       {"remaining_qty_updated_at", T}}}},
         .Indexes = {{"idx_menu_remaining_qty_events_menu", "menu_remaining_qty_events", "menu_id, created_at"},
                     {"idx_menu_remaining_qty_events_settlement", "menu_remaining_qty_events",
                      "settlement_key, event_type"}}},
        // 40
        {.Tables = {"refund_tax_lines"},
         .Columns = {{"orders", {{"factura_ticket_no", T}}}},
         .Indexes = {{"idx_refund_tax_lines_refund", "refund_tax_lines", "refund_transaction_id"},
                     {"idx_orders_factura_ticket_no", "orders", "factura_ticket_no"}}},
        // 41
        {.Tables = {"ai_store_memory", "ai_action_audit"},
         .Indexes = {{"idx_ai_store_memory_active", "ai_store_memory", "is_active, pinned DESC, updated_at DESC"},
                     {"idx_ai_action_audit_created", "ai_action_audit", "created_at DESC"}}},
        // 42: settings
        {.Sql = {"INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
                 "('point_accrual_rate_bp', '100', 'integer', datetime('now'))",
                 "UPDATE app_settings SET setting_value = 'local_offline', updated_at = datetime('now') WHERE "
                 "setting_key = 'point_redemption_mode'   AND LOWER(TRIM(setting_value)) = 'online_only'"}},
        // 43
        {.Tables = {"diag_incident_uploads"},
         .Indexes = {{"idx_diag_incident_uploads_status", "diag_incident_uploads", "status, created_at"}},
         .Sql = {"INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
                 "('diag_auto_incident_enabled', '1', 'boolean', datetime('now'))"}},
        // 44: catalogue sync; and the drawer's table for databases made before
        // the drawer was recorded (new ones get it from the script)
        {.Tables = {"catalog_sync_issues", "processed_resolution_commands", "cash_drawer_events"},
         .Columns = {{"menus", changeSeq},
                     {"menu_categories", changeSeq},
                     {"option_groups", changeSeq},
                     {"option_items", changeSeq},
                     {"menu_option_groups", changeSeq},
                     {"catalog_sync_issues", {{"local_change_seq", "INTEGER DEFAULT 0"}}}},
         .Indexes = {{"idx_catalog_sync_issues_entity", "catalog_sync_issues",
                      "store_profile_id, entity_type, local_id, status"},
                     {"idx_catalog_sync_issues_seq", "catalog_sync_issues",
                      "store_profile_id, local_id, local_change_seq, status"}}},
        // 45
        {.Work = &TUpgrade::RepairOrderStatus},
        // 46: kitchen tickets queued and not yet printed, kept across a crash,
        // and the kitchen work of hub writes answered before it was queued
        {.Tables = {"print_pool_journal", "hub_kitchen_deferred"}},
        // 47: the sales history reads each listed order's refund status by its
        // order, and counts a period's sales from the index alone; the orders
        // board reads a day's delivery orders by their sale date
        {.Indexes = {{"idx_table_order_settlements_order", "table_order_settlements", "order_id"},
                     {"idx_orders_store_day_status", "orders",
                      "store_profile_id, business_date, payment_status, order_status"},
                     {"idx_channel_orders_sale_date", "channel_orders", "sale_date"}}},
        // 48: the quick report's totals per business day
        {.Work = &TUpgrade::ReportDayTotals},
        // 49: the coupon screen reads a store's types a page at a time in its
        // order, and the catalog sync errors a page at a time, each kind in
        // name order
        {.Indexes = {{"idx_coupon_definitions_list", "coupon_definitions",
                      "store_profile_id, is_active, updated_at DESC, name COLLATE NOCASE, definition_id",
                      {"store_profile_id", "is_active", "updated_at", "name", "definition_id"}},
                     {"idx_menu_categories_sync_name", "menu_categories", "store_profile_id, sync_status, name, category_id",
                      {"store_profile_id", "sync_status", "name", "category_id"}},
                     {"idx_menus_sync_name", "menus", "store_profile_id, sync_status, name, menu_id",
                      {"store_profile_id", "sync_status", "name", "menu_id"}},
                     {"idx_option_groups_sync_name", "option_groups",
                      "store_profile_id, sync_status, name, option_group_id",
                      {"store_profile_id", "sync_status", "name", "option_group_id"}},
                     {"idx_option_items_sync_name", "option_items", "sync_status, name, option_item_id",
                      {"sync_status", "name", "option_item_id"}},
                     {"idx_menu_option_groups_sync", "menu_option_groups", "sync_status", {"sync_status"}}}},
        // 50: the issues of a refused catalog pull name the row they refuse,
        // and the sync errors read them a page at a time in name order
        {.Columns = {{"catalog_sync_issues", {{"display_name", T}, {"display_code", T}}}},
         .Indexes = {{"idx_catalog_sync_issues_list", "catalog_sync_issues",
                      "store_profile_id, status, display_name, issue_id",
                      {"store_profile_id", "status", "display_name", "issue_id"}}}},
        // 51: a sale the back office refused for good keeps the server's answer
        // (its status, its words, when), and a refunded part payment whose
        // table order could not be made active again says when that was
        {.Columns = {{"orders", {{"sync_error_status", "INTEGER"}, {"sync_error_message", T}, {"sync_error_at", T}}},
                     {"table_order_settlements", {{"reopen_refused_at", T}}}}},
        // 52: a printer that cannot report its status (a one-way cable or
        // print server, a clone) is marked so, and its jobs count as sent
        {.Columns = {{"printer_profiles", {{"cannot_report_status", I0}}}}},
        // 53: the keys of sub terminals' table-order sends, so that a send
        // retried after its answer was lost is stored once
        {.Tables = {"hub_write_requests"}},
        // 54: a key of a sub terminal's send stands for that one send: what
        // it was is kept as a digest, so the key sent with another body is
        // refused instead of answered with the first write
        {.Columns = {{"hub_write_requests", {{"body_digest", "TEXT NOT NULL DEFAULT ''"}}}}},
        // 55: the quick report's items sold are shared out of each sale's
        // total (a table's parts by amount or shares pay for its items too):
        // the days stored before are counted again, once
        {.Work = &TUpgrade::RecountReportDaysOnce},
        // 56: every close keeps the cash counted, the cash expected and the
        // difference, on the day's closing row and on its shift
        {.Columns = {{"daily_closings",
                      {{"counted_cash_amount", I}, {"expected_cash_amount", I}, {"cash_difference_amount", I}}},
                     {"shift_sessions", {{"cash_difference_amount", I}}}}},
        // 57: a failed print, and a kitchen ticket waiting in the queue, keep
        // what they were for, so that the failed-print list tells them apart
        {.Columns = {{"print_failures", printJobSummary}, {"print_pool_journal", printJobSummary}}},
    };
  }();
  return steps;
}

// The quick report reads a period from totals per business day and store.
// Every write to an order, its lines or its payments marks the order's day
// (and, for a part payment, the day of the order that owns its table key)
// as changed in the same statement; the report counts a changed day from
// its orders and stores its totals again. A new table starts with every day
// marked, so nothing is read from totals that were never built.
void TUpgrade::ReportDayTotals() {
  // Has to be asked before the CREATE TABLE statements below, after which the table is there in
  // every case.
  const bool fresh = !Exists("report_day_dirty");
  // In a WITHOUT ROWID table the rows are stored in key order, so those of one day and store lie
  // side by side and a span of days is read in one sweep. Only minor_unit may be NULL: a figure
  // that has no use for key_a or key_b must still store some text in them.
  Run("CREATE TABLE IF NOT EXISTS report_day_totals (business_date TEXT NOT NULL, store_profile_id TEXT NOT NULL, "
      "figure TEXT NOT NULL, key_a TEXT NOT NULL, key_b TEXT NOT NULL, order_count INTEGER NOT NULL, "
      "amount INTEGER NOT NULL, amount_b INTEGER NOT NULL, amount_c INTEGER NOT NULL, quantity INTEGER NOT NULL, "
      "minor_unit INTEGER, PRIMARY KEY (business_date, store_profile_id, figure, key_a, key_b)) WITHOUT ROWID");
  // All six columns form the key, so the table works as a set. The employee's name is part of it:
  // one employee_id seen under two names on the same day gives two rows.
  Run("CREATE TABLE IF NOT EXISTS report_day_groups (business_date TEXT NOT NULL, store_profile_id TEXT NOT NULL, "
      "group_key TEXT NOT NULL, order_type TEXT NOT NULL, employee_id TEXT NOT NULL, employee_name TEXT NOT NULL, "
      "PRIMARY KEY (business_date, store_profile_id, group_key, order_type, employee_id, employee_name)) "
      "WITHOUT ROWID");
  // A day has at most one row, and version counts its marks: the first write stores the default 1,
  // the third leaves 3. While the row stays, a version that differs from one read earlier shows
  // that the day was written to again in between.
  Run("CREATE TABLE IF NOT EXISTS report_day_dirty (business_date TEXT PRIMARY KEY NOT NULL, "
      "version INTEGER NOT NULL DEFAULT 1) WITHOUT ROWID");
  // The closing semicolon and blank let these statements be strung together in a trigger body,
  // with END directly after them. In an INSERT ... SELECT, SQLite can take ON for the start of a
  // join condition, so the WHERE in both statements below must stay even if its test were no
  // longer needed.
  const std::string bump = " ON CONFLICT(business_date) DO UPDATE SET version = version + 1; ";
  // The argument is an SQL expression, not a date: "NEW.business_date" yields a statement that
  // reads that column when the trigger fires. A NULL day selects no row. Without that test the NOT
  // NULL key of report_day_dirty would reject it, and the order write that fired the trigger would
  // fail as well.
  auto day = [&](const std::string& value) {
    return "INSERT INTO report_day_dirty (business_date) SELECT " + value + " WHERE " + value + " IS NOT NULL" + bump;
  };
  // Finds the day through the order's row, for writes that know only an order's id. A NULL id, or
  // one that no order has, selects nothing, so an order without a parent marks just its own day.
  auto dayOfOrder = [&](const std::string& orderId) {
    return "INSERT INTO report_day_dirty (business_date) SELECT d.business_date FROM orders d WHERE d.order_id = " +
           orderId + " AND d.business_date IS NOT NULL" + bump;
  };
  // Only the columns a table has (an older one may lack some the report reads).
  auto columnsOf = [&](const char* table, std::initializer_list<const char*> wanted) {
    // The columns found keep the order in which they were asked for. At least one must be found,
    // since an empty result would leave UPDATE OF and WHEN with nothing after them; all three
    // calls below ask for order_id first.
    std::vector<std::string> have;
    for (const char* column : wanted)
      if (ColumnExists(c, table, column)) have.push_back(column);
    return have;
  };
  // IS NOT treats NULL as a value: a change from NULL to 5 counts, where <> would give NULL and
  // the trigger would stay silent. For amount and quantity the text is "OLD.amount IS NOT
  // NEW.amount OR OLD.quantity IS NOT NEW.quantity".
  auto changed = [](const std::vector<std::string>& columns) {
    std::string when;
    for (const auto& c : columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    return when;
  };
  // Gives "amount, quantity" for the same two names, the form UPDATE OF expects.
  auto list = [](const std::vector<std::string>& columns) {
    std::string text;
    for (const auto& c : columns) text += (text.empty() ? "" : ", ") + c;
    return text;
  };
  // These lists decide which updates mark a day. A figure drawn from a further column needs that
  // column here too, or an update of it alone would leave the stored totals standing. The look-up
  // comes late enough to see the columns that steps 1, 14 and 31 add to orders.
  const auto orderColumns =
      columnsOf("orders", {"order_id", "business_date", "store_profile_id", "order_status", "payment_status",
                           "total_amount", "subtotal_amount", "discount_amount", "order_type", "parent_table_order_id",
                           "employee_id_snapshot", "employee_name_snapshot"});
  const auto itemColumns =
      columnsOf("order_items", {"order_id", "menu_id", "menu_name_snapshot", "quantity", "line_total_amount"});
  const auto paymentColumns = columnsOf("order_payments", {"order_id", "payment_method", "amount",
                                                           "tender_currency_code", "tender_minor_unit",
                                                           "tender_amount"});
  // IF NOT EXISTS goes by the trigger's name, so a database that has these triggers keeps their
  // old text; a changed body or column list needs a new name or a DROP TRIGGER first. The bodies
  // use parent_table_order_id without looking it up, which holds because step 14 has added it by
  // now.
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_insert AFTER INSERT ON orders BEGIN " +
      day("NEW.business_date") + dayOfOrder("NEW.parent_table_order_id") + "END");
  // UPDATE OF fires for a column that is merely named in SET, even when it receives its old value;
  // the WHEN clause then holds back writes that change nothing. An order moved from one day to
  // another alters the totals of both, so both are marked. If the day stays the same, the two
  // marks fall on one row: an unmarked day ends at version 2, and one at 3 goes to 5.
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_update AFTER UPDATE OF " + list(orderColumns) +
      " ON orders WHEN " + changed(orderColumns) + " BEGIN " + day("OLD.business_date") + day("NEW.business_date") +
      dayOfOrder("OLD.parent_table_order_id") + dayOfOrder("NEW.parent_table_order_id") + "END");
  // The row is already gone when an AFTER DELETE trigger runs, so the day comes from OLD and not
  // from a look-up by the order's id.
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_delete AFTER DELETE ON orders BEGIN " +
      day("OLD.business_date") + dayOfOrder("OLD.parent_table_order_id") + "END");
  // Lines and payments get the same three triggers, with the table's name inside the trigger's
  // name, as in trg_report_day_order_items_insert. The day is that of the order each row belongs
  // to.
  for (const auto& [table, columns] : {std::pair{std::string("order_items"), itemColumns},
                                       std::pair{std::string("order_payments"), paymentColumns}}) {
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_insert AFTER INSERT ON " + table + " BEGIN " +
        dayOfOrder("NEW.order_id") + "END");
    // A line or payment moved to another order changes the figures of both orders, so the day of
    // each is marked.
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_update AFTER UPDATE OF " + list(columns) + " ON " +
        table + " WHEN " + changed(columns) + " BEGIN " + dayOfOrder("OLD.order_id") + dayOfOrder("NEW.order_id") +
        "END");
    // When the order itself has been deleted before its lines, the look-up finds no row and this
    // trigger marks nothing; the delete trigger on orders takes care of that day.
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_delete AFTER DELETE ON " + table + " BEGIN " +
        dayOfOrder("OLD.order_id") + "END");
  }
  // The triggers see only writes made after them, so days with older orders are marked here by
  // hand. With the table already in place this is skipped, as repeating it would have the entire
  // history counted again after each start.
  if (fresh)
    Run("INSERT OR IGNORE INTO report_day_dirty (business_date) SELECT DISTINCT business_date FROM orders "
        "WHERE business_date IS NOT NULL");
}

void TUpgrade::RecountReportDaysOnce() {
  // Both tables are read or written below, so the method steps aside when one is absent. It then
  // leaves no note in schema_meta, and the next start tries again.
  if (!Exists("report_day_totals") || !Exists("schema_meta")) return;
  // Key and value must both match for the recount to be skipped, so storing a different value
  // under this key, here and in the statement below, would bring about one more recount.
  if (QueryConnectionScalarInt64(c, "SELECT COUNT(*) FROM schema_meta WHERE key = 'report_day_items' AND value = "
                                    "'shared_from_totals'") != 0)
    return;
  // Days are taken from the stored totals and not from orders, because a day without totals has
  // nothing outdated to replace. Where step 48 has just made the table it is empty, so no day is
  // added. OR IGNORE leaves a day that is already marked, say at version 3, as it is.
  Run("INSERT OR IGNORE INTO report_day_dirty (business_date) SELECT DISTINCT business_date FROM report_day_totals");
  // The note belongs to the same run as the marks, so rolling the upgrade back takes away both and
  // the recount is not lost.
  Run("INSERT OR REPLACE INTO schema_meta (key, value, updated_at) VALUES ('report_day_items', "
      "'shared_from_totals', datetime('now'))");
}

// The order carries meaning: a table must be there before its columns, Work may use both, and
// Indexes and Sql name columns that have to exist by then. They also follow Work because it can
// clear the way for them, as the dropping of the full order number index does.
void ApplyStep(TUpgrade& u, const TSchemaStep& step) {
  for (const auto& table : step.Tables) u.Run(CreateTableSql(table));
  for (const auto& added : step.Columns)
    for (const auto& column : added.Columns) AddColumnIfMissing(u.c, added.Table, column.Name, column.Definition);
  // The inner parentheses are required, since a function call binds more tightly than the .*
  // operator.
  if (step.Work) (u.*step.Work)();
  for (const auto& index : step.Indexes) {
    // Saves asking for each column of a table that is not there; the answer would be no for all of
    // them. An index without Needs leaves the table check to CreateIndexIfTableExists.
    if (!index.Needs.empty() && !TableExists(u.c, index.Table)) continue;
    bool ready = true;
    // After the first missing column the && stops further queries, and with an empty Needs the
    // index counts as ready at once. An index that is not ready is passed over without a log line;
    // as nothing records finished steps, the next start tries it again.
    for (const auto& column : index.Needs) ready = ready && ColumnExists(u.c, index.Table, column);
    if (ready) CreateIndexIfTableExists(u.c, index.Name, index.Table, index.Columns);
  }
  for (const auto& sql : step.Sql) u.Run(sql);
}

}  // namespace

// Does its full round of checks even on a database that is already current. It throws when a step
// fails, so a caller must not carry on as if the schema were complete.
void EnsureLegacyCompatibleSchema(TSqlConnection& connection) {
  LogLine("EnsureLegacyCompatibleSchema: begin");
  // One write transaction spans all steps. SQLite's CREATE, ALTER and DROP take part in
  // transactions like any other write, so a failure in a late step need not leave the earlier ones
  // half applied. The result is handed to the commit and to the rollback below, and has to reach
  // both unchanged.
  bool started = DbBeginWrite();
  try {
    TUpgrade upgrade{connection};
    for (const auto& step : SchemaSteps()) ApplyStep(upgrade, step);
    // Stands inside the try, so an exception from the commit is logged and leads to the rollback
    // as well.
    DbCommitIfStarted(started);
    LogLine("EnsureLegacyCompatibleSchema: done");
  } catch (const std::exception& e) {
    // Logged ahead of the rollback, so the cause is on record even if the rollback should throw in
    // its turn.
    LogLine(std::string("EnsureLegacyCompatibleSchema FAILED: ") + e.what());
    DbRollbackIfStarted(started);
    // A bare throw passes on the same exception with its original type, which throwing e would cut
    // down to std::exception.
    throw;
  }
}

}  // namespace varnel
