#include "core/SchemaUpgrade.h"

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SchemaTables.h"
#include "core/StrUtils.h"
#include "core/SuspendedSalesSchema.h"

namespace varnel {

bool TableExists(TSqlConnection& connection, const std::string& tableName) {
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("SELECT COUNT(*) AS cnt FROM sqlite_master WHERE type = 'table' AND name = :table_name");
  q.ParamByName("table_name").SetAsString(tableName);
  q.Open();
  bool exists = !q.Eof() && q.FieldByName("cnt").AsLargeInt() > 0;
  q.Close();
  return exists;
}

bool ColumnExists(TSqlConnection& connection, const std::string& table, const std::string& column) {
  if (!TableExists(connection, table)) return false;
  // Table names here are fixed identifiers of the program, never user input.
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("PRAGMA table_info(" + table + ")");
  q.Open();
  bool found = false;
  while (!q.Eof() && !found) {
    if (SameTextAscii(q.FieldByName("name").AsString(), column)) found = true;
    q.Next();
  }
  q.Close();
  return found;
}

void AddColumnIfMissing(TSqlConnection& connection, const std::string& table, const std::string& column,
                        const std::string& definition) {
  if (!TableExists(connection, table)) return;
  if (ColumnExists(connection, table, column)) return;
  ExecSqlDirect(connection, "ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
}

void CreateIndexIfTableExists(TSqlConnection& connection, const std::string& indexName, const std::string& table,
                              const std::string& columns) {
  if (!TableExists(connection, table)) return;
  ExecSqlDirect(connection, "CREATE INDEX IF NOT EXISTS " + indexName + " ON " + table + "(" + columns + ")");
}

namespace {

struct TUpgrade {
  TSqlConnection& c;

  void Add(const std::string& table, const std::string& column, const std::string& def) {
    AddColumnIfMissing(c, table, column, def);
  }
  void Add(const std::string& table, std::initializer_list<std::pair<const char*, const char*>> cols) {
    for (const auto& [col, def] : cols) AddColumnIfMissing(c, table, col, def);
  }
  void Index(const std::string& name, const std::string& table, const std::string& cols) {
    CreateIndexIfTableExists(c, name, table, cols);
  }
  // An index over columns that a table made long ago may lack: made once they all exist.
  void IndexOnColumns(const std::string& name, const std::string& table, std::initializer_list<const char*> columns,
                      const std::string& cols) {
    if (!TableExists(c, table)) return;
    for (const char* column : columns)
      if (!ColumnExists(c, table, column)) return;
    Index(name, table, cols);
  }
  void Create(const std::string& table) { ExecSqlDirect(c, CreateTableSql(table)); }
  void Run(const std::string& sql) { ExecSqlDirect(c, sql); }
  bool Exists(const std::string& table) { return TableExists(c, table); }
  bool IndexLacksWhere(const std::string& index) {
    TSqlQuery q(&c, c.Transaction);
    q.SetSql("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = :name");
    q.ParamByName("name").SetAsString(index);
    q.Open();
    bool lacks = !q.Eof() && !ContainsText(UpperAscii(q.Field(0).AsString()), " WHERE ");
    q.Close();
    return lacks;
  }

  void CarryOverReceiptPrinter();
  void RepairOrderStatus();
  void ReportDayTotals();
  void Steps();
};

void TUpgrade::CarryOverReceiptPrinter() {
  if (!Exists("printer_profiles") || !Exists("printer_settings")) return;
  if (QueryConnectionScalarInt64(c, "SELECT COUNT(*) FROM printer_profiles") != 0) return;
  std::string connType = "com", v1 = "COM1", v2 = "9600", station = "POS1";
  int64_t width = 80, enabled = 1;
  {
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
      if (width < 1) width = 80;
    }
    q.Close();
  }
  TSqlQuery ins(&c, c.Transaction);
  ins.SetSql(
      "INSERT INTO printer_profiles (printer_id, printer_role, profile_code, display_name,   connection_type, "
      "connection_value1, connection_value2, paper_width_mm, is_enabled,   sort_order, station_code, created_at, "
      "updated_at) VALUES (:id, :role, :code, :name, :conn_type, :conn_v1, :conn_v2, :width, :enabled, 0, "
      ":station, datetime('now'), datetime('now'))");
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
  if (!Exists("table_orders")) return;
  Run("UPDATE orders SET order_status = 'CANCELLED', "
      "cancelled_at = (SELECT COALESCE(t.closed_at, orders.updated_at, datetime('now'))     FROM table_orders t     "
      "WHERE t.order_id = orders.order_id AND t.status = 'cancelled'     ORDER BY t.created_at DESC LIMIT 1), "
      "updated_at = datetime('now'), local_revision = local_revision + 1 "
      "WHERE UPPER(order_status) = 'PENDING' AND LOWER(payment_status) = 'pending' AND payment_status <> 'paid' "
      "AND EXISTS (SELECT 1 FROM table_orders t WHERE t.order_id = orders.order_id AND t.status = 'cancelled') "
      "AND NOT EXISTS (SELECT 1 FROM order_payments p WHERE p.order_id = orders.order_id)");
  if (!Exists("table_order_settlements")) return;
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

void TUpgrade::Steps() {
  const char* T = "TEXT";
  const char* I = "INTEGER";
  const char* I0 = "INTEGER NOT NULL DEFAULT 0";
  const char* I1 = "INTEGER NOT NULL DEFAULT 1";
  const char* LocalOnly = "TEXT NOT NULL DEFAULT 'local_only'";
  const char* NoneKind = "TEXT NOT NULL DEFAULT 'none'";

  // 1: orders
  Add("orders", {{"customer_id", T},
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
                 {"legacy_cart_code", T}});
  // 2
  Add("refund_transactions", "restored_source_payment_attempt_id", T);
  // 3
  Create("order_payments");
  Add("order_payments", {{"server_id", T},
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
                         {"tender_rate_den", I}});
  // 4
  Create("payment_attempts");
  // 5
  Create("order_reprints");
  Add("order_reprints", {{"target_type", "TEXT NOT NULL DEFAULT 'order'"},
                         {"order_id", T},
                         {"table_order_id", T},
                         {"reprint_type", "TEXT NOT NULL DEFAULT 'customer'"},
                         {"print_result", "TEXT NOT NULL DEFAULT 'success'"},
                         {"reprinted_at", T},
                         {"operator_comment", T},
                         {"sync_status", LocalOnly},
                         {"created_at", T},
                         {"updated_at", T}});
  // 6
  Add("payment_attempts", {{"server_id", T},
                           {"van_transaction_no", T},
                           {"payment_meta_json", T},
                           {"last_synced_at", T},
                           {"sync_status", LocalOnly},
                           {"created_at", T},
                           {"updated_at", T}});
  // 7
  for (const char* t : {"restored_payment_attempt_audits", "order_daily_counters", "option_groups", "option_items",
                        "menu_option_groups"})
    Create(t);
  // 8
  Index("idx_orders_payment_status", "orders", "payment_status");
  Index("idx_orders_sync_status", "orders", "sync_status");
  Index("idx_orders_customer_id", "orders", "customer_id");
  Index("idx_orders_business_date", "orders", "business_date");
  Index("idx_orders_store_business_date", "orders", "store_profile_id, business_date");
  Index("idx_orders_display_order_no", "orders", "display_order_no");
  Index("idx_orders_business_date_terminal_seq", "orders",
        "business_date, terminal_code_snapshot, terminal_daily_sequence");
  Index("idx_orders_store_placed_at", "orders", "store_profile_id, placed_at DESC");
  // 9: orders without a number (NULL or empty) must not collide, or every
  // later start would fail on this index; an older full index is replaced.
  if (IndexLacksWhere("uidx_orders_store_display_order_no")) Run("DROP INDEX uidx_orders_store_display_order_no");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS uidx_orders_store_display_order_no ON orders(store_profile_id, "
      "display_order_no) WHERE display_order_no IS NOT NULL AND display_order_no <> ''");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS uidx_orders_legacy_cart_code ON orders(legacy_cart_code) WHERE "
      "legacy_cart_code IS NOT NULL AND legacy_cart_code <> ''");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS uidx_refund_tx_legacy_y_reason ON refund_transactions(refund_reason) WHERE "
      "refund_reason IS NOT NULL AND refund_reason LIKE 'legacy-fdb-Y:%'");
  // Indexes of the start-up work, so that it costs the same on a year of
  // orders as on none: the orders the numbering backfill takes (none once
  // every legacy row is numbered), the numbered orders by day and terminal
  // code for the counter rebuild, and the unpaid orders for the status repair.
  Run("CREATE INDEX IF NOT EXISTS idx_orders_numbering_missing ON orders(store_profile_id, created_at, order_id) "
      "WHERE " + std::string(kOrderNumberingMissing));
  Run("CREATE INDEX IF NOT EXISTS idx_orders_numbered_by_day ON orders(store_profile_id, business_date, "
      "terminal_code_snapshot, terminal_daily_sequence) WHERE " + std::string(kOrderNumbered));
  Run("CREATE INDEX IF NOT EXISTS idx_orders_unpaid ON orders(order_id) WHERE payment_status <> 'paid'");
  // A member's account and the points of one order, read as each sale with a
  // member closes: without them every sale reads all members and all points.
  Index("idx_loyalty_accounts_customer_id", "loyalty_accounts", "customer_id");
  Index("idx_loyalty_transactions_order_id", "loyalty_transactions", "order_id");
  // 10
  Add("order_items", {{"line_discount_amount", I0},
                      {"auto_discount_kind", NoneKind},
                      {"auto_discount_value", I0},
                      {"auto_discount_min_quantity", I0},
                      {"auto_discount_reason", T},
                      {"manual_discount_kind", NoneKind},
                      {"manual_discount_value", I0},
                      {"manual_discount_reason", T}});
  // 11
  Add("menus", {{"auto_discount_kind", NoneKind},
                {"auto_discount_value", I0},
                {"auto_discount_min_quantity", I0},
                {"auto_discount_reason", T},
                {"image_preset_key", T},
                {"button_color", T},
                {"font_color", T},
                {"image_custom_file", T},
                {"is_deleted", I0}});
  // 12
  Add("table_orders", {{"order_discount_kind", NoneKind},
                       {"order_discount_value", I0},
                       {"order_discount_reason", T},
                       {"local_revision", I1}});
  // 13
  Add("table_order_items", {{"auto_discount_kind", NoneKind},
                            {"auto_discount_value", I0},
                            {"auto_discount_min_quantity", I0},
                            {"auto_discount_reason", T},
                            {"manual_discount_kind", NoneKind},
                            {"manual_discount_value", I0},
                            {"manual_discount_reason", T}});
  // 14
  Add("orders", "parent_table_order_id", T);
  Add("orders", "settlement_kind", "TEXT NOT NULL DEFAULT 'full'");
  Add("table_order_items", "paid_quantity", I0);
  Index("idx_orders_parent_table_order", "orders", "parent_table_order_id");
  // 15: tax columns
  Add("store_profiles", "default_tax_treatment", "TEXT NOT NULL DEFAULT 'taxable'");
  Add("store_profiles", "vat_rate_bp", "INTEGER NOT NULL DEFAULT 1000");
  Add("store_profiles", "receipt_show_supply", I1);
  Add("store_profiles", "receipt_show_tax_detail", I1);
  Add("menu_categories", "default_tax_treatment", T);
  Add("menus", "tax_treatment", T);
  Add("order_items", "tax_treatment_snapshot", "TEXT NOT NULL DEFAULT 'taxable'");
  Add("order_items", "net_amount", I0);
  Add("order_items", "tax_amount", I0);
  Add("table_order_items", "tax_treatment_snapshot", "TEXT NOT NULL DEFAULT 'taxable'");
  Add("orders", "net_amount", I0);
  Add("orders", "rounding_adjustment_amount", I0);
  // 16
  Create("tax_definitions");
  Create("store_tax_assignments");
  Create("order_tax_lines");
  Index("idx_order_tax_lines_order", "order_tax_lines", "order_id");
  Index("idx_store_tax_assign_store", "store_tax_assignments", "store_profile_id");
  // 17
  Create("table_order_settlements");
  Index("idx_table_order_settlements_session", "table_order_settlements", "table_order_id, created_at");
  Add("table_order_settlements", "refund_status", NoneKind);
  Add("table_order_settlements", "refunded_at", T);
  Index("idx_table_order_settlements_refund", "table_order_settlements", "refund_status");
  // 18
  Index("idx_option_groups_store_profile_id", "option_groups", "store_profile_id");
  Index("idx_option_items_group_id", "option_items", "option_group_id");
  Index("idx_order_payments_order_id", "order_payments", "order_id");
  Index("idx_order_items_order_id", "order_items", "order_id");
  Index("idx_order_item_options_order_item_id", "order_item_options", "order_item_id");
  Index("idx_payment_attempts_order_id", "payment_attempts", "order_id");
  // The attempts the start-up payment check lists, so that it reads none of
  // the settled ones of a store's history.
  Run("CREATE INDEX IF NOT EXISTS idx_payment_attempts_needs_recovery ON payment_attempts(payment_attempt_id) "
      "WHERE " + std::string(kPaymentAttemptNeedsRecovery));
  Index("idx_restored_payment_attempt_audits_order_id", "restored_payment_attempt_audits", "order_id");
  Index("idx_order_reprints_order_id", "order_reprints", "order_id");
  Index("idx_order_reprints_table_order_id", "order_reprints", "table_order_id");
  Index("idx_order_reprints_reprinted_at", "order_reprints", "reprinted_at");
  // 19
  Create("printer_profiles");
  Add("printer_profiles", "text_encoding", "TEXT NOT NULL DEFAULT 'cp949'");
  Index("idx_printer_profiles_role_code", "printer_profiles", "printer_role, profile_code");
  Index("idx_printer_profiles_role_sort", "printer_profiles", "printer_role, sort_order");
  // 20
  CarryOverReceiptPrinter();
  // 21
  Create("printer_route_rules");
  Index("idx_printer_route_rules_printer", "printer_route_rules", "printer_id");
  Index("idx_printer_route_rules_lookup", "printer_route_rules", "route_type, route_key, is_enabled, priority");
  // 22
  Create("van_terminals");
  Index("idx_van_terminals_provider_id", "van_terminals", "provider_id");
  // 23: currency and kitchen columns
  Add("store_profiles", "currency_minor_unit", I0);
  Add("store_profiles", "currency_display_decimals", I0);
  Add("orders", "currency_code_snapshot", "TEXT NOT NULL DEFAULT 'KRW'");
  Add("orders", "currency_minor_unit_snapshot", I0);
  Add("orders", "currency_display_decimals_snapshot", I0);
  Add("menu_categories", "kitchen_printer_profile_code", T);
  Add("menus", "kitchen_printer_profile_code", T);
  // 24
  Run("CREATE UNIQUE INDEX IF NOT EXISTS idx_menu_categories_store_code ON menu_categories(store_profile_id, "
      "category_code) WHERE category_code IS NOT NULL AND category_code <> '' AND is_deleted = 0");
  Run("DROP INDEX IF EXISTS idx_menus_store_code");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS idx_menus_store_code ON menus(store_profile_id, menu_code) WHERE menu_code "
      "IS NOT NULL AND menu_code <> '' AND is_deleted = 0");
  // 25
  Run("INSERT OR REPLACE INTO schema_meta (key, value, updated_at) VALUES ('menu_catalog_import_model', 'csv_v1', "
      "datetime('now'))");
  // 26: delivery-channel sales
  Create("channel_credentials");
  Create("channel_sales_daily");
  Add("channel_sales_daily", "currency_code", "TEXT NOT NULL DEFAULT 'KRW'");
  Add("channel_sales_daily", "currency_minor_unit", I0);
  Create("channel_orders");
  Add("channel_orders", {{"currency_code", "TEXT NOT NULL DEFAULT 'KRW'"},
                         {"currency_minor_unit", I0},
                         {"shop_id", "TEXT NOT NULL DEFAULT ''"},
                         {"shop_name", "TEXT NOT NULL DEFAULT ''"},
                         {"sync_status", LocalOnly},
                         {"local_revision", I1},
                         {"server_id", T},
                         {"synced_at", T}});
  Index("idx_channel_orders_sync_status", "channel_orders", "sync_status, sale_date, order_timestamp");
  Create("channel_order_items");
  Create("channel_order_item_options");
  Index("idx_channel_orders_channel_date", "channel_orders", "channel_code, sale_date");
  Index("idx_channel_orders_timestamp", "channel_orders", "order_timestamp");
  Index("idx_channel_orders_shop", "channel_orders", "channel_code, shop_id, sale_date");
  Index("idx_channel_order_items_order", "channel_order_items", "channel_order_id");
  Index("idx_channel_order_item_options_item", "channel_order_item_options", "channel_order_item_id");
  Index("idx_channel_sales_daily_channel_date", "channel_sales_daily", "channel_code, sale_date");
  // 27
  Create("channel_reviews");
  Index("idx_channel_reviews_channel_created", "channel_reviews", "channel_code, platform_created_at");
  Index("idx_channel_reviews_shop", "channel_reviews", "channel_code, shop_id, platform_created_at");
  Index("idx_channel_reviews_sync_status", "channel_reviews", "sync_status, platform_created_at");
  Index("idx_channel_reviews_has_reply", "channel_reviews", "channel_code, has_reply, is_deleted");
  // 28: at most one live reply job per review
  Create("channel_review_reply_jobs");
  Add("channel_review_reply_jobs", "dry_run", I0);
  Index("idx_channel_review_reply_jobs_state", "channel_review_reply_jobs", "local_state, created_at");
  Index("idx_channel_review_reply_jobs_review", "channel_review_reply_jobs",
        "channel_code, channel_review_id, created_at");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS uidx_channel_reply_live_add ON channel_review_reply_jobs(channel_code, "
      "channel_review_id) WHERE IFNULL(dry_run,0)=0 AND local_state NOT IN "
      "('FAILED_PERMANENT','CANCELED','EXPIRED','DRY_RUN_OK','BLOCKED_LOCAL_DISABLED','REJECTED_LOCAL_VALIDATION')");
  // 29: tax definitions
  Add("tax_definitions", "valid_from", T);
  Add("tax_definitions", "valid_to", T);
  Add("tax_definitions", "vat_classification", "TEXT NOT NULL DEFAULT 'standard'");
  Index("idx_tax_definitions_code_valid", "tax_definitions", "tax_code, valid_from, valid_to");
  Add("menus", "tax_definition_id", T);
  Index("idx_menus_tax_definition_id", "menus", "tax_definition_id");
  Add("order_items", {{"tax_definition_code_snapshot", T},
                      {"tax_definition_id_snapshot", T},
                      {"tax_rate_bp_snapshot", I},
                      {"order_discount_allocated_amount", I0},
                      {"service_charge_allocated_amount", I0},
                      {"taxable_base_amount", I0},
                      {"is_takeaway", I0}});
  Add("table_order_items", {{"tax_definition_code_snapshot", T},
                            {"tax_definition_id_snapshot", T},
                            {"tax_rate_bp_snapshot", I},
                            {"order_discount_allocated_amount", I0},
                            {"service_charge_allocated_amount", I0},
                            {"is_takeaway", I0}});
  // 30
  Create("custom_payment_methods");
  Add("orders", "service_charge_rate_bp_snapshot", I0);
  Add("orders", "receipt_issued", I1);
  Add("orders", "guest_count_snapshot", I0);
  // 31
  Create("employees");
  Add("employees", "is_deleted", I0);
  for (const char* col : {"employee_id_snapshot", "employee_name_snapshot", "table_id_snapshot", "table_name_snapshot"})
    Add("orders", col, T);
  Add("menus", "is_open_price", I0);
  Add("menus", "kitchen_route_mode", "TEXT NOT NULL DEFAULT 'legacy'");
  // 32
  Create("kitchen_route_snapshots");
  Create("web_order_command_results");
  Create("menu_copurchase_stats");
  Index("idx_menu_copurchase_stats_anchor", "menu_copurchase_stats", "store_profile_id, hour_bucket, menu_id_a");
  Create("menu_hint_prefs");
  // 33: coupons
  Create("coupon_definitions");
  Create("issued_coupons");
  for (const char* t : {"coupon_definitions", "issued_coupons"}) {
    Add(t, {{"discount_kind", "TEXT NOT NULL DEFAULT 'amount'"},
            {"discount_percent", I0},
            {"max_discount_amount_minor", I0},
            {"server_id", T},
            {"sync_status", LocalOnly},
            {"last_synced_at", T}});
  }
  Add("issued_coupons", "pending_restore_order_id", T);
  Run("CREATE UNIQUE INDEX IF NOT EXISTS idx_issued_coupons_code ON issued_coupons(store_profile_id, coupon_code)");
  Index("idx_issued_coupons_definition_issued", "issued_coupons", "store_profile_id, definition_id, issued_at");
  Index("idx_issued_coupons_status", "issued_coupons", "store_profile_id, status, issued_at");
  Run("CREATE INDEX IF NOT EXISTS idx_issued_coupons_redeemed_order ON issued_coupons(redeemed_order_id) WHERE "
      "redeemed_order_id IS NOT NULL");
  Index("idx_coupon_definitions_sync", "coupon_definitions", "store_profile_id, sync_status");
  Index("idx_issued_coupons_sync", "issued_coupons", "store_profile_id, sync_status");
  // 34
  EnsureSuspendedSalesLocalSchema(c);
  // 35
  Create("print_failures");
  Index("idx_print_failures_status_created", "print_failures", "status, created_at DESC");
  // 36: at most one live cash-receipt issue per order
  Create("cash_receipts");
  Index("idx_cash_receipts_order_id", "cash_receipts", "order_id, created_at");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS uq_cash_receipts_live_issue ON cash_receipts (order_id) WHERE kind = "
      "'ISSUE' AND status IN ('IN_PROGRESS', 'APPROVED', 'RESOLVED', 'CHECK_REQUIRED') AND cancelled_at = ''");
  // 37
  Create("interim_bill_requests");
  Index("idx_interim_bill_requests_table_order", "interim_bill_requests", "table_order_id, created_at");
  // 38
  Create("menu_barcodes");
  Run("CREATE UNIQUE INDEX IF NOT EXISTS idx_menu_barcodes_store_value ON menu_barcodes(store_profile_id, "
      "barcode_value) WHERE is_deleted = 0");
  Run("CREATE INDEX IF NOT EXISTS idx_menu_barcodes_menu ON menu_barcodes(menu_id) WHERE is_deleted = 0");
  // 39: remaining quantities
  Add("menus", {{"track_remaining_qty", I0},
                {"remaining_qty", I},
                {"remaining_qty_revision", I0},
                {"remaining_qty_updated_at", T}});
  Create("menu_remaining_qty_events");
  Index("idx_menu_remaining_qty_events_menu", "menu_remaining_qty_events", "menu_id, created_at");
  Index("idx_menu_remaining_qty_events_settlement", "menu_remaining_qty_events", "settlement_key, event_type");
  for (const char* t : {"menu_remaining_qty_outbox", "menu_remaining_qty_adjustment_claims",
                        "menu_remaining_qty_payment_guards", "option_group_hint_prefs"})
    Create(t);
  // 40
  Create("refund_tax_lines");
  Index("idx_refund_tax_lines_refund", "refund_tax_lines", "refund_transaction_id");
  Add("orders", "factura_ticket_no", T);
  Index("idx_orders_factura_ticket_no", "orders", "factura_ticket_no");
  // 41
  Create("ai_store_memory");
  Index("idx_ai_store_memory_active", "ai_store_memory", "is_active, pinned DESC, updated_at DESC");
  Create("ai_action_audit");
  Index("idx_ai_action_audit_created", "ai_action_audit", "created_at DESC");
  // 42: settings
  Run("INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
      "('point_accrual_rate_bp', '100', 'integer', datetime('now'))");
  Run("UPDATE app_settings SET setting_value = 'local_offline', updated_at = datetime('now') WHERE setting_key = "
      "'point_redemption_mode'   AND LOWER(TRIM(setting_value)) = 'online_only'");
  // 43
  Create("diag_incident_uploads");
  Index("idx_diag_incident_uploads_status", "diag_incident_uploads", "status, created_at");
  Run("INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
      "('diag_auto_incident_enabled', '1', 'boolean', datetime('now'))");
  // 44: catalogue sync
  for (const char* t : {"menus", "menu_categories", "option_groups", "option_items", "menu_option_groups"})
    Add(t, "local_change_seq", I0);
  Create("catalog_sync_issues");
  Add("catalog_sync_issues", "local_change_seq", "INTEGER DEFAULT 0");
  Index("idx_catalog_sync_issues_entity", "catalog_sync_issues", "store_profile_id, entity_type, local_id, status");
  Index("idx_catalog_sync_issues_seq", "catalog_sync_issues", "store_profile_id, local_id, local_change_seq, status");
  Create("processed_resolution_commands");
  // Databases made before the drawer was recorded; new ones get it from the script.
  Create("cash_drawer_events");
  // 45
  RepairOrderStatus();
  // 46: kitchen tickets queued and not yet printed, kept across a crash
  Create("print_pool_journal");
  // and the kitchen work of hub writes answered before it was queued
  Create("hub_kitchen_deferred");
  // 47: the sales history reads each listed order's refund status by its
  // order, and counts a period's sales from the index alone
  Index("idx_table_order_settlements_order", "table_order_settlements", "order_id");
  Index("idx_orders_store_day_status", "orders", "store_profile_id, business_date, payment_status, order_status");
  // and the orders board a day's delivery orders by their sale date
  Index("idx_channel_orders_sale_date", "channel_orders", "sale_date");
  // 48: the quick report's totals per business day
  ReportDayTotals();
  // 49: the coupon screen reads a store's types a page at a time in its order
  IndexOnColumns("idx_coupon_definitions_list", "coupon_definitions",
                 {"store_profile_id", "is_active", "updated_at", "name", "definition_id"},
                 "store_profile_id, is_active, updated_at DESC, name COLLATE NOCASE, definition_id");
  // and the catalog sync errors a page at a time, each kind in name order
  IndexOnColumns("idx_menu_categories_sync_name", "menu_categories",
                 {"store_profile_id", "sync_status", "name", "category_id"},
                 "store_profile_id, sync_status, name, category_id");
  IndexOnColumns("idx_menus_sync_name", "menus", {"store_profile_id", "sync_status", "name", "menu_id"},
                 "store_profile_id, sync_status, name, menu_id");
  IndexOnColumns("idx_option_groups_sync_name", "option_groups",
                 {"store_profile_id", "sync_status", "name", "option_group_id"},
                 "store_profile_id, sync_status, name, option_group_id");
  IndexOnColumns("idx_option_items_sync_name", "option_items", {"sync_status", "name", "option_item_id"},
                 "sync_status, name, option_item_id");
  IndexOnColumns("idx_menu_option_groups_sync", "menu_option_groups", {"sync_status"}, "sync_status");
}

// The quick report reads a period from totals per business day and store.
// Every write to an order, its lines or its payments marks the order's day
// (and, for a part payment, the day of the order that owns its table key)
// as changed in the same statement; the report counts a changed day from
// its orders and stores its totals again. A new table starts with every day
// marked, so nothing is read from totals that were never built.
void TUpgrade::ReportDayTotals() {
  const bool fresh = !Exists("report_day_dirty");
  Run("CREATE TABLE IF NOT EXISTS report_day_totals (business_date TEXT NOT NULL, store_profile_id TEXT NOT NULL, "
      "figure TEXT NOT NULL, key_a TEXT NOT NULL, key_b TEXT NOT NULL, order_count INTEGER NOT NULL, "
      "amount INTEGER NOT NULL, amount_b INTEGER NOT NULL, amount_c INTEGER NOT NULL, quantity INTEGER NOT NULL, "
      "minor_unit INTEGER, PRIMARY KEY (business_date, store_profile_id, figure, key_a, key_b)) WITHOUT ROWID");
  Run("CREATE TABLE IF NOT EXISTS report_day_groups (business_date TEXT NOT NULL, store_profile_id TEXT NOT NULL, "
      "group_key TEXT NOT NULL, order_type TEXT NOT NULL, employee_id TEXT NOT NULL, employee_name TEXT NOT NULL, "
      "PRIMARY KEY (business_date, store_profile_id, group_key, order_type, employee_id, employee_name)) "
      "WITHOUT ROWID");
  Run("CREATE TABLE IF NOT EXISTS report_day_dirty (business_date TEXT PRIMARY KEY NOT NULL, "
      "version INTEGER NOT NULL DEFAULT 1) WITHOUT ROWID");
  const std::string bump = " ON CONFLICT(business_date) DO UPDATE SET version = version + 1; ";
  auto day = [&](const std::string& value) {
    return "INSERT INTO report_day_dirty (business_date) SELECT " + value + " WHERE " + value + " IS NOT NULL" + bump;
  };
  auto dayOfOrder = [&](const std::string& orderId) {
    return "INSERT INTO report_day_dirty (business_date) SELECT d.business_date FROM orders d WHERE d.order_id = " +
           orderId + " AND d.business_date IS NOT NULL" + bump;
  };
  // Only the columns a table has (an older one may lack some the report reads).
  auto columnsOf = [&](const char* table, std::initializer_list<const char*> wanted) {
    std::vector<std::string> have;
    for (const char* column : wanted)
      if (ColumnExists(c, table, column)) have.push_back(column);
    return have;
  };
  auto changed = [](const std::vector<std::string>& columns) {
    std::string when;
    for (const auto& c : columns) when += (when.empty() ? "" : " OR ") + ("OLD." + c + " IS NOT NEW." + c);
    return when;
  };
  auto list = [](const std::vector<std::string>& columns) {
    std::string text;
    for (const auto& c : columns) text += (text.empty() ? "" : ", ") + c;
    return text;
  };
  const auto orderColumns =
      columnsOf("orders", {"order_id", "business_date", "store_profile_id", "order_status", "payment_status",
                           "total_amount", "subtotal_amount", "discount_amount", "order_type", "parent_table_order_id",
                           "employee_id_snapshot", "employee_name_snapshot"});
  const auto itemColumns =
      columnsOf("order_items", {"order_id", "menu_id", "menu_name_snapshot", "quantity", "line_total_amount"});
  const auto paymentColumns = columnsOf("order_payments", {"order_id", "payment_method", "amount",
                                                           "tender_currency_code", "tender_minor_unit",
                                                           "tender_amount"});
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_insert AFTER INSERT ON orders BEGIN " +
      day("NEW.business_date") + dayOfOrder("NEW.parent_table_order_id") + "END");
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_update AFTER UPDATE OF " + list(orderColumns) +
      " ON orders WHEN " + changed(orderColumns) + " BEGIN " + day("OLD.business_date") + day("NEW.business_date") +
      dayOfOrder("OLD.parent_table_order_id") + dayOfOrder("NEW.parent_table_order_id") + "END");
  Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_order_delete AFTER DELETE ON orders BEGIN " +
      day("OLD.business_date") + dayOfOrder("OLD.parent_table_order_id") + "END");
  for (const auto& [table, columns] : {std::pair{std::string("order_items"), itemColumns},
                                       std::pair{std::string("order_payments"), paymentColumns}}) {
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_insert AFTER INSERT ON " + table + " BEGIN " +
        dayOfOrder("NEW.order_id") + "END");
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_update AFTER UPDATE OF " + list(columns) + " ON " +
        table + " WHEN " + changed(columns) + " BEGIN " + dayOfOrder("OLD.order_id") + dayOfOrder("NEW.order_id") +
        "END");
    Run("CREATE TRIGGER IF NOT EXISTS trg_report_day_" + table + "_delete AFTER DELETE ON " + table + " BEGIN " +
        dayOfOrder("OLD.order_id") + "END");
  }
  if (fresh)
    Run("INSERT OR IGNORE INTO report_day_dirty (business_date) SELECT DISTINCT business_date FROM orders "
        "WHERE business_date IS NOT NULL");
}

}  // namespace

void EnsureLegacyCompatibleSchema(TSqlConnection& connection) {
  LogLine("EnsureLegacyCompatibleSchema: begin");
  bool started = DbBeginWrite();
  try {
    TUpgrade{connection}.Steps();
    DbCommitIfStarted(started);
    LogLine("EnsureLegacyCompatibleSchema: done");
  } catch (const std::exception& e) {
    LogLine(std::string("EnsureLegacyCompatibleSchema FAILED: ") + e.what());
    DbRollbackIfStarted(started);
    throw;
  }
}

}  // namespace varnel
