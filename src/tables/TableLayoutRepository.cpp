#include "tables/TableLayoutRepository.h"

#include <cstdio>

#include "core/AppClock.h"
#include "core/Database.h"

namespace varnel {

namespace {

// Table names below are constants of this file; values are always bound.
void Run(const std::string& sql) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  q->ExecSQL();
}

void AddColumnIfMissing(const std::string& table, const std::string& column, const std::string& declaration) {
  int64_t count = 0;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT COUNT(*) AS cnt FROM pragma_table_info('" + table + "') WHERE name = :column_name");
    q->ParamByName("column_name").SetAsString(column);
    q->Open();
    if (!q->Eof()) count = q->FieldByName("cnt").AsLargeInt();
    q->Close();
  }
  if (count == 0) Run("ALTER TABLE " + table + " ADD COLUMN " + column + " " + declaration);
}

}  // namespace

std::shared_ptr<ITableLayoutRepository> TTableLayoutRepository::Create() {
  return std::make_shared<TTableLayoutRepository>();
}

void TTableLayoutRepository::EnsureSchema() {
  Run("CREATE TABLE IF NOT EXISTS table_layouts ("
      "layout_id TEXT PRIMARY KEY, "
      "store_profile_id TEXT NOT NULL REFERENCES store_profiles(store_profile_id), "
      "name TEXT NOT NULL, "
      "sort_order INTEGER NOT NULL DEFAULT 0, "
      "sync_status TEXT NOT NULL DEFAULT 'local_only', "
      "last_synced_at TEXT, "
      "created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL)");
  Run("CREATE TABLE IF NOT EXISTS restaurant_tables ("
      "table_id TEXT PRIMARY KEY, "
      "layout_id TEXT NOT NULL REFERENCES table_layouts(layout_id) ON DELETE CASCADE, "
      "name TEXT NOT NULL, "
      "sort_order INTEGER NOT NULL DEFAULT 0, "
      "pos_x REAL NOT NULL DEFAULT 0, "
      "pos_y REAL NOT NULL DEFAULT 0, "
      "width REAL NOT NULL DEFAULT 160, "
      "height REAL NOT NULL DEFAULT 140, "
      "sync_status TEXT NOT NULL DEFAULT 'local_only', "
      "last_synced_at TEXT, "
      "created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL)");
  Run("CREATE TABLE IF NOT EXISTS table_orders ("
      "table_order_id TEXT PRIMARY KEY, "
      "table_id TEXT NOT NULL REFERENCES restaurant_tables(table_id) ON DELETE CASCADE, "
      "store_profile_id TEXT NOT NULL, "
      "order_id TEXT REFERENCES orders(order_id), "
      "guest_count INTEGER NOT NULL DEFAULT 0, "
      "status TEXT NOT NULL DEFAULT 'active', "
      "note TEXT, "
      "total_amount INTEGER NOT NULL DEFAULT 0, "
      "order_discount_kind TEXT NOT NULL DEFAULT 'none', "
      "order_discount_value INTEGER NOT NULL DEFAULT 0, "
      "order_discount_reason TEXT, "
      "synced_at TEXT, "
      "created_at TEXT NOT NULL, "
      "closed_at TEXT, "
      "updated_at TEXT NOT NULL, "
      "local_revision INTEGER NOT NULL DEFAULT 1)");
  Run("CREATE TABLE IF NOT EXISTS table_order_items ("
      "table_order_item_id TEXT PRIMARY KEY, "
      "table_order_id TEXT NOT NULL REFERENCES table_orders(table_order_id) ON DELETE CASCADE, "
      "menu_id TEXT, "
      "menu_name_snapshot TEXT NOT NULL, "
      "quantity INTEGER NOT NULL DEFAULT 1, "
      "paid_quantity INTEGER NOT NULL DEFAULT 0, "
      "price_snapshot INTEGER NOT NULL DEFAULT 0, "
      "auto_discount_kind TEXT NOT NULL DEFAULT 'none', "
      "auto_discount_value INTEGER NOT NULL DEFAULT 0, "
      "auto_discount_min_quantity INTEGER NOT NULL DEFAULT 0, "
      "auto_discount_reason TEXT, "
      "manual_discount_kind TEXT NOT NULL DEFAULT 'none', "
      "manual_discount_value INTEGER NOT NULL DEFAULT 0, "
      "manual_discount_reason TEXT, "
      "tax_treatment_snapshot TEXT NOT NULL DEFAULT 'taxable', "
      "tax_definition_code_snapshot TEXT, "
      "tax_definition_id_snapshot TEXT, "
      "tax_rate_bp_snapshot INTEGER, "
      "order_discount_allocated_amount INTEGER NOT NULL DEFAULT 0, "
      "service_charge_allocated_amount INTEGER NOT NULL DEFAULT 0, "
      "is_takeaway INTEGER NOT NULL DEFAULT 0, "
      "note TEXT, "
      "created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL)");
  Run("CREATE TABLE IF NOT EXISTS table_order_item_options ("
      "table_order_item_option_id TEXT PRIMARY KEY, "
      "table_order_item_id TEXT NOT NULL REFERENCES table_order_items(table_order_item_id) ON DELETE CASCADE, "
      "option_group_id TEXT, "
      "option_item_id TEXT, "
      "option_group_name_snapshot TEXT, "
      "option_item_name_snapshot TEXT NOT NULL, "
      "price_delta_snapshot INTEGER NOT NULL DEFAULT 0, "
      "quantity INTEGER NOT NULL DEFAULT 1, "
      "display_sort_order INTEGER NOT NULL DEFAULT 0, "
      "created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL)");

  Run("CREATE INDEX IF NOT EXISTS idx_table_layouts_store_profile_id ON table_layouts(store_profile_id, sort_order)");
  Run("CREATE INDEX IF NOT EXISTS idx_restaurant_tables_layout_id ON restaurant_tables(layout_id, sort_order)");
  Run("CREATE INDEX IF NOT EXISTS idx_table_orders_table_id_status ON table_orders(table_id, status)");
  Run("CREATE INDEX IF NOT EXISTS idx_table_order_item_options_item_id ON "
      "table_order_item_options(table_order_item_id, display_sort_order)");

  const std::string noneKind = "TEXT NOT NULL DEFAULT 'none'";
  const std::string zero = "INTEGER NOT NULL DEFAULT 0";
  AddColumnIfMissing("table_orders", "order_discount_kind", noneKind);
  AddColumnIfMissing("table_orders", "order_discount_value", zero);
  AddColumnIfMissing("table_orders", "order_discount_reason", "TEXT");
  AddColumnIfMissing("table_order_items", "auto_discount_kind", noneKind);
  AddColumnIfMissing("table_order_items", "auto_discount_value", zero);
  AddColumnIfMissing("table_order_items", "auto_discount_min_quantity", zero);
  AddColumnIfMissing("table_order_items", "auto_discount_reason", "TEXT");
  AddColumnIfMissing("table_order_items", "manual_discount_kind", noneKind);
  AddColumnIfMissing("table_order_items", "manual_discount_value", zero);
  AddColumnIfMissing("table_order_items", "manual_discount_reason", "TEXT");
  AddColumnIfMissing("table_order_items", "paid_quantity", zero);
  AddColumnIfMissing("table_order_items", "tax_treatment_snapshot", "TEXT NOT NULL DEFAULT 'taxable'");
  AddColumnIfMissing("table_layouts", "grid_columns", "INTEGER NOT NULL DEFAULT 5");
  AddColumnIfMissing("table_layouts", "grid_rows", "INTEGER NOT NULL DEFAULT 3");
  AddColumnIfMissing("restaurant_tables", "grid_page", zero);
  AddColumnIfMissing("restaurant_tables", "grid_col", "INTEGER");
  AddColumnIfMissing("restaurant_tables", "grid_row", "INTEGER");
  AddColumnIfMissing("restaurant_tables", "grid_col_span", "INTEGER NOT NULL DEFAULT 1");
  AddColumnIfMissing("restaurant_tables", "grid_row_span", "INTEGER NOT NULL DEFAULT 1");
}

void TTableLayoutRepository::SeedDefaultHall(const std::string& storeProfileId) {
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT COUNT(*) AS cnt FROM table_layouts WHERE store_profile_id = :store_profile_id");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->Open();
    int64_t count = q->Eof() ? 0 : q->FieldByName("cnt").AsLargeInt();
    q->Close();
    if (count > 0) return;
  }
  const std::string now = TAppClock::NowIso();
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR IGNORE INTO table_layouts (layout_id, store_profile_id, name, sort_order, sync_status, created_at, "
        "updated_at) VALUES (:layout_id, :store_profile_id, :name, :sort_order, :sync_status, :created_at, "
        ":updated_at)");
    q->ParamByName("layout_id").SetAsString("local-layout-hall");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ParamByName("name").SetAsString("홀 (Hall)");
    q->ParamByName("sort_order").SetAsInteger(10);
    q->ParamByName("sync_status").SetAsString("local_only");
    q->ParamByName("created_at").SetAsString(now);
    q->ParamByName("updated_at").SetAsString(now);
    q->ExecSQL();
  }
  for (int n = 1; n <= 4; ++n) {
    char id[32];
    std::snprintf(id, sizeof id, "local-hall-table-%d", n);
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR IGNORE INTO restaurant_tables (table_id, layout_id, name, sort_order, pos_x, pos_y, width, height, "
        "sync_status, created_at, updated_at) VALUES (:table_id, :layout_id, :name, :sort_order, :pos_x, :pos_y, "
        ":width, :height, :sync_status, :created_at, :updated_at)");
    q->ParamByName("table_id").SetAsString(id);
    q->ParamByName("layout_id").SetAsString("local-layout-hall");
    q->ParamByName("name").SetAsString(std::to_string(n));
    q->ParamByName("sort_order").SetAsInteger(n);
    q->ParamByName("pos_x").SetAsFloat(24.0 + 180.0 * (n - 1));
    q->ParamByName("pos_y").SetAsFloat(24.0);
    q->ParamByName("width").SetAsFloat(160.0);
    q->ParamByName("height").SetAsFloat(140.0);
    q->ParamByName("sync_status").SetAsString("local_only");
    q->ParamByName("created_at").SetAsString(now);
    q->ParamByName("updated_at").SetAsString(now);
    q->ExecSQL();
  }
}

}  // namespace varnel
