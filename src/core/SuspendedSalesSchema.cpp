/*
 * Brings the database to the local shape of suspended_sales: it looks for leftovers of the shared
 * design, refuses to go on while one of them holds rows, drops them, then creates the table if it
 * is absent and adds its indexes. Counting ends before dropping starts, so a refusal over rows
 * leaves the leftover tables as they were. Both shapes use the same table name and are told apart
 * by their columns alone. The SQLite version decides whether the database itself holds each
 * terminal to one restored sale.
 */
#include "core/SuspendedSalesSchema.h"

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SchemaTables.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// These names go unquoted into COUNT and DROP statements, so the list must hold plain fixed
// identifiers. suspended_sales is left out because its name alone does not tell which shape it
// has.
const char* const kLeftoverTables[] = {
    "shared_sale_outcome_evidence", "shared_sale_payment_attempts", "shared_sale_reservations",
    "shared_sale_payment_sessions", "shared_sale_command_results",  "shared_sale_endings",
    "shared_sale_coordinator_state", "shared_sale_terminal_journal", "shared_sale_pending_commands",
    "suspended_sale_local_commands",
};

// The table-level CHECK ties status to the restore columns: a held row has both NULL, a restored
// row has both set and an order id that is not just spaces. UNIQUE on restored_order_id still
// admits many held rows, since SQLite treats NULLs as distinct.
const TSchemaTableDef& SuspendedSalesDef() {
  static const TSchemaTableDef def{
      "suspended_sales",
      {{"suspended_sale_id", "TEXT PRIMARY KEY NOT NULL"},
       {"store_profile_id", "TEXT NOT NULL"},
       {"terminal_id", "TEXT NOT NULL"},
       {"source_business_date", "TEXT"},
       {"source_shift_session_id", "TEXT"},
       {"created_at", "TEXT NOT NULL"},
       {"updated_at", "TEXT NOT NULL"},
       {"local_revision", "INTEGER NOT NULL DEFAULT 1 CHECK (local_revision > 0)"},
       {"snapshot_version", "INTEGER NOT NULL DEFAULT 1"},
       {"hold_label", "TEXT NOT NULL DEFAULT ''"},
       {"currency_code", "TEXT NOT NULL"},
       {"currency_minor_unit", "INTEGER NOT NULL"},
       {"currency_display_decimals", "INTEGER NOT NULL"},
       {"line_count", "INTEGER NOT NULL CHECK (line_count > 0)"},
       {"quantity_total", "INTEGER NOT NULL CHECK (quantity_total > 0)"},
       {"total_amount_minor", "INTEGER NOT NULL CHECK (total_amount_minor >= 0)"},
       {"summary_text", "TEXT NOT NULL DEFAULT ''"},
       {"customer_name_snapshot", "TEXT NOT NULL DEFAULT ''"},
       {"snapshot_json", "TEXT NOT NULL"},
       {"status", "TEXT NOT NULL CHECK (status IN ('held', 'restored'))"},
       {"restored_order_id", "TEXT UNIQUE"},
       {"restored_at", "TEXT"}},
      {"CHECK (    (status = 'held' AND restored_order_id IS NULL AND restored_at IS NULL) OR     (status = "
       "'restored' AND restored_order_id IS NOT NULL AND restored_at IS NOT NULL       AND "
       "length(trim(restored_order_id)) > 0)  )"}};
  return def;
}

// Either column is enough to mark the shared shape; the local definition has neither.
bool HasSharedShape(TSqlConnection& c) {
  return ColumnExists(c, "suspended_sales", "scope") || ColumnExists(c, "suspended_sales", "server_store_id");
}

}  // namespace

bool SchemaMetaKeyExists(TSqlConnection& connection, const std::string& key) {
  // Selecting from a missing schema_meta would fail, so a database without that table simply has
  // no keys.
  if (!TableExists(connection, "schema_meta")) return false;
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("SELECT COUNT(*) AS cnt FROM schema_meta WHERE key = :key");
  q.ParamByName("key").SetAsString(key);
  q.Open();
  bool found = !q.Eof() && q.FieldByName("cnt").AsLargeInt() > 0;
  q.Close();
  return found;
}

std::string GetSqliteVersion(TSqlConnection& connection) {
  TSqlQuery q(&connection, connection.Transaction);
  q.SetSql("SELECT sqlite_version()");
  q.Open();
  std::string v = q.Eof() ? std::string() : q.Field(0).AsString();
  q.Close();
  return v;
}

// Compares numbers, not text: "3.40.1" gives 3 and 40 and passes, "3.7.17" gives 3 and 7 and
// fails. A text without a dot, such as the empty one GetSqliteVersion returns for no row, fails
// too; a part that is not a number counts as -1.
bool VersionSupportsPartialIndexes(const std::string& version) {
  auto dot = version.find('.');
  if (dot == std::string::npos) return false;
  int major = TryStrToInt(version.substr(0, dot)).value_or(-1);
  std::string rest = version.substr(dot + 1);
  auto dot2 = rest.find('.');
  int minor = TryStrToInt(dot2 == std::string::npos ? rest : rest.substr(0, dot2)).value_or(-1);
  return major > 3 || (major == 3 && minor >= 8);
}

bool SqliteSupportsPartialIndexes(TSqlConnection& connection) {
  return VersionSupportsPartialIndexes(GetSqliteVersion(connection));
}

void EnsureSuspendedSalesLocalSchema(TSqlConnection& c) {
  // Only tables of the shared design count as leftovers: a local-shape
  // suspended_sales holds real held sales and is never counted or dropped.
  bool detected = SchemaMetaKeyExists(c, "shared_sales_schema");
  for (const char* t : kLeftoverTables) {
    if (detected) break;
    detected = TableExists(c, t);
  }
  // Kept from before the drops, because it decides whether suspended_sales joins the list of
  // tables to remove.
  const bool sharedShape = HasSharedShape(c);
  detected = detected || sharedShape;

  if (detected) {
    LogLine("EnsureSuspendedSalesLocalSchema: leftover shared-sale schema detected; checking tables are empty before drop");
    std::vector<std::string> leftovers;
    for (const char* t : kLeftoverTables)
      if (TableExists(c, t)) leftovers.emplace_back(t);
    if (sharedShape) leftovers.emplace_back("suspended_sales");
    // This loop must finish before the next one starts: if counting and dropping shared a loop, a
    // table with rows late in the list would stop the upgrade after earlier tables were gone.
    for (const auto& t : leftovers) {
      int64_t rows = QueryConnectionScalarInt64(c, "SELECT COUNT(*) FROM " + t);
      if (rows > 0)
        throw std::runtime_error("Local migration refused: leftover shared-sale schema table \"" + t +
                                 "\" still has " + std::to_string(rows) +
                                 " row(s). Empty those test/VM tables before upgrading to local order-hold (OH-03). "
                                 "Never CREATE TABLE IF NOT EXISTS over the shared shape.");
    }
    for (const auto& t : leftovers) {
      ExecSqlDirect(c, "DROP TABLE IF EXISTS " + t);
      LogLine("EnsureSuspendedSalesLocalSchema: dropped leftover " + t);
    }
    // The marker goes last, so if a drop fails part-way the next run still detects the leftovers.
    // The key check also keeps the DELETE away from a missing schema_meta.
    if (SchemaMetaKeyExists(c, "shared_sales_schema"))
      ExecSqlDirect(c, "DELETE FROM schema_meta WHERE key = 'shared_sales_schema'");
  }

  // True for a new database and also right after a shared-shape table was dropped above.
  if (!TableExists(c, "suspended_sales")) {
    ExecSqlDirect(c, BuildCreateTableSql(SuspendedSalesDef(), false));
    LogLine("EnsureSuspendedSalesLocalSchema: created local suspended_sales");
  } else if (HasSharedShape(c)) {
    // The columns are queried afresh here, as sharedShape still describes the table before the
    // cleanup.
    throw std::runtime_error(
        "Local migration refused: suspended_sales still has shared-sale columns (scope/server_store_id) after "
        "cleanup. Refusing CREATE TABLE IF NOT EXISTS.");
  }

  CreateIndexIfTableExists(c, "idx_suspended_sales_store_status_created", "suspended_sales",
                           "store_profile_id, status, created_at DESC, suspended_sale_id");
  if (SqliteSupportsPartialIndexes(c)) {
    // Only restored rows enter this index: a terminal may have five held sales and one restored,
    // but a second restored row for it is refused. Creating the index fails if the table already
    // holds such a pair.
    ExecSqlDirect(c,
                  "CREATE UNIQUE INDEX IF NOT EXISTS idx_suspended_sales_restored_terminal ON "
                  "suspended_sales(terminal_id) WHERE status = 'restored'");
  } else {
    LogLine("EnsureSuspendedSalesLocalSchema: SQLite " + GetSqliteVersion(c) +
            " < 3.8.0; skipping partial UNIQUE idx_suspended_sales_restored_terminal "
            "(service must serialize one restored row per terminal)");
  }
}

}  // namespace varnel
