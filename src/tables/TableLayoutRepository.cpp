/*
 * Keeps table layouts, their tables and the schema of table orders in SQLite, and reads each table
 * together with its current order. EnsureSchema has to run before the other methods, and
 * SeedDefaultHall then gives a store profile without layouts a first one. The add, update, delete
 * and save methods send their statements through DbWrite, while the schema and seeding steps run
 * directly on the shared connection. Grid positions are stored as given and read back unchecked;
 * fitting them to the grid is left to TTableGridLayout. An unplaced table has NULL for its column
 * and row in the database and -1 for both in memory.
 */
#include "tables/TableLayoutRepository.h"

#include <cstdio>
#include <functional>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Table names below are constants of this file; values are always bound.
void Run(const std::string& sql) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  q->ExecSQL();
}

// The core's column step, on the module's connection inside the caller's write.
void AddColumnIfMissing(const std::string& table, const std::string& column, const std::string& declaration) {
  // The varnel:: prefix selects the four-argument function of the outer namespace, which this
  // wrapper of the same name would otherwise hide from ordinary lookup.
  varnel::AddColumnIfMissing(dmDatabase->Connection(), table, column, declaration);
}

}  // namespace

std::shared_ptr<ITableLayoutRepository> TTableLayoutRepository::Create() {
  return std::make_shared<TTableLayoutRepository>();
}

// Can be run on every start: tables and indexes are created only when absent, and columns are
// added only when missing. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a new
// column for databases already in use needs an AddColumnIfMissing step below, not just a change to
// the CREATE text. Parents come before children, and each child cascades: layout, table, table
// order, line, option. SQLite carries out these cascades only while foreign key enforcement is on
// for the connection.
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
  // The pos and size columns hold a free position in REAL units. The grid cell is separate and
  // comes from the column steps further down, also on a new database.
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
  // A table order may exist without an order, since order_id is nullable. Its store_profile_id has
  // no foreign key, unlike the one in table_layouts.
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
  // Name, price and tax values are copied into the line, and menu_id is nullable without a foreign
  // key, so a line can be read without its menu row.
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
  // Options follow the same snapshot rule: only the item name is required, and the group and item
  // ids may be NULL.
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

  // The filter column comes first and the sort column second, so one index serves both the WHERE
  // and the leading ORDER BY term of ListLayouts. The next index does the same for ListTables. An
  // index on a column that is only added further down would have to be created after that step.
  Run("CREATE INDEX IF NOT EXISTS idx_table_layouts_store_profile_id ON table_layouts(store_profile_id, sort_order)");
  Run("CREATE INDEX IF NOT EXISTS idx_restaurant_tables_layout_id ON restaurant_tables(layout_id, sort_order)");
  // Serves the lookup of a table's active order in ListTables and the check in
  // TableHasActiveOrder.
  Run("CREATE INDEX IF NOT EXISTS idx_table_orders_table_id_status ON table_orders(table_id, status)");
  // The orders board and the order store look table orders up by their order, and lines by their table order.
  Run("CREATE INDEX IF NOT EXISTS idx_table_orders_order_id ON table_orders(order_id, status)");
  // The open sessions among every table order kept, for the orders board.
  Run("CREATE INDEX IF NOT EXISTS idx_table_orders_status ON table_orders(status)");
  Run("CREATE INDEX IF NOT EXISTS idx_table_order_items_table_order_id ON table_order_items(table_order_id, "
      "created_at)");
  Run("CREATE INDEX IF NOT EXISTS idx_table_order_item_options_item_id ON "
      "table_order_item_options(table_order_item_id, display_sort_order)");

  // SQLite accepts a new NOT NULL column only with a default that is not NULL, and existing rows
  // then read that default. Both declarations therefore carry one.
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
  // These defaults equal kDefaultColumns and kDefaultRows of TTableGridLayout, so an existing
  // layout starts on the same 5 x 3 grid that an unset size would give. Change them together.
  AddColumnIfMissing("table_layouts", "grid_columns", "INTEGER NOT NULL DEFAULT 5");
  AddColumnIfMissing("table_layouts", "grid_rows", "INTEGER NOT NULL DEFAULT 3");
  AddColumnIfMissing("restaurant_tables", "grid_page", zero);
  // Column and row have no default on purpose of meaning: NULL says the table has no cell yet,
  // while 0 would claim the top-left one.
  AddColumnIfMissing("restaurant_tables", "grid_col", "INTEGER");
  AddColumnIfMissing("restaurant_tables", "grid_row", "INTEGER");
  AddColumnIfMissing("restaurant_tables", "grid_col_span", "INTEGER NOT NULL DEFAULT 1");
  AddColumnIfMissing("restaurant_tables", "grid_row_span", "INTEGER NOT NULL DEFAULT 1");
}

// Acts only for a profile that has no layout at all. It does not call DbWrite itself, so the
// caller decides what is written together. The layout and its tables belong in one write, because
// once the layout row exists a later call returns early and adds no tables.
void TTableLayoutRepository::SeedDefaultHall(const std::string& storeProfileId) {
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT COUNT(*) AS cnt FROM table_layouts WHERE store_profile_id = :store_profile_id");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->Open();
    int64_t count = q->Eof() ? 0 : q->FieldByName("cnt").AsLargeInt();
    q->Close();
    // One layout of any name is enough to stop here, so a renamed hall is not seeded again.
    if (count > 0) return;
  }
  const std::string now = TAppClock::NowIso();
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR IGNORE INTO table_layouts (layout_id, store_profile_id, name, sort_order, sync_status, created_at, "
        "updated_at) VALUES (:layout_id, :store_profile_id, :name, :sort_order, :sync_status, :created_at, "
        ":updated_at)");
    // The fixed ids here and in the loop work with INSERT OR IGNORE: a row that already has the id
    // stays as it is.
    q->ParamByName("layout_id").SetAsString("local-layout-hall");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ParamByName("name").SetAsString("홀 (Hall)");
    // The same value GetNextLayoutSortOrder gives for a profile without layouts, so the next
    // layout gets 20.
    q->ParamByName("sort_order").SetAsInteger(10);
    q->ParamByName("sync_status").SetAsString("local_only");
    q->ParamByName("created_at").SetAsString(now);
    q->ParamByName("updated_at").SetAsString(now);
    q->ExecSQL();
  }
  for (int n = 1; n <= 4; ++n) {
    char id[32];
    // The longest id, with n at 4, takes 18 characters and the terminator, well within the 32
    // bytes.
    std::snprintf(id, sizeof id, "local-hall-table-%d", n);
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT OR IGNORE INTO restaurant_tables (table_id, layout_id, name, sort_order, pos_x, pos_y, width, height, "
        "sync_status, created_at, updated_at) VALUES (:table_id, :layout_id, :name, :sort_order, :pos_x, :pos_y, "
        ":width, :height, :sync_status, :created_at, :updated_at)");
    q->ParamByName("table_id").SetAsString(id);
    q->ParamByName("layout_id").SetAsString("local-layout-hall");
    q->ParamByName("name").SetAsString(std::to_string(n));
    // Orders 1 to 4 make the first table added later get 14, since GetNextTableSortOrder adds 10
    // to the highest.
    q->ParamByName("sort_order").SetAsInteger(n);
    // A step of 180 with a width of 160 leaves 20 between tables: the left edges are 24, 204, 384
    // and 564. No grid cell is set, so the tables are placed in list order until one is saved.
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

// Equal sort orders fall back to the name. Grid sizes are returned as stored, so a caller that
// does arithmetic with them should pass them through NormalizeGridSize first.
std::vector<TTableLayoutInfo> TTableLayoutRepository::ListLayouts(const std::string& storeProfileId) {
  std::vector<TTableLayoutInfo> out;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT layout_id, name, sort_order, grid_columns, grid_rows FROM table_layouts "
      "WHERE store_profile_id = :store_profile_id ORDER BY sort_order, name");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TTableLayoutInfo l;
    l.LayoutId = q->FieldByName("layout_id").AsString();
    l.Name = q->FieldByName("name").AsString();
    l.SortOrder = q->FieldByName("sort_order").AsInteger();
    l.GridColumns = q->FieldByName("grid_columns").AsInteger();
    l.GridRows = q->FieldByName("grid_rows").AsInteger();
    out.push_back(std::move(l));
  }
  q->Close();
  return out;
}

// Returns one entry per table, occupied or not. The LEFT JOIN takes at most one table order: the
// active one updated last, with creation time and then id breaking ties, so a table with two
// active orders still appears once. The query also reads table_order_settlements, which
// EnsureSchema does not create, so that table must exist before this runs.
std::vector<TTableInfo> TTableLayoutRepository::ListTables(const std::string& layoutId) {
  std::vector<TTableInfo> out;
  // In the summary, two lines of Tea with quantities 1 and 2 become one part, 3 × Tea, as
  // char(215) is the multiplication sign. Parts are joined by a comma, so commas inside a menu
  // name are replaced with spaces. A name whose quantities add up to zero or less is left out.
  auto q = dmDatabase->NewQuery();
  // The summary groups lines by menu name in the order each name first appeared.
  q->SetSql(
      "SELECT t.table_id, t.layout_id, t.name, t.sort_order, t.pos_x, t.pos_y, t.width, t.height, t.grid_page, "
      "t.grid_col, t.grid_row, t.grid_col_span, t.grid_row_span, o.table_order_id, o.local_revision, "
      "o.guest_count, o.total_amount, o.created_at AS order_created_at, "
      "(SELECT group_concat(part, ', ') FROM (SELECT SUM(i.quantity) || ' ' || char(215) || ' ' || "
      "  replace(i.menu_name_snapshot, ',', ' ') AS part FROM table_order_items i "
      "  WHERE i.table_order_id = o.table_order_id GROUP BY i.menu_name_snapshot HAVING SUM(i.quantity) > 0 "
      "  ORDER BY MIN(i.created_at), MIN(i.rowid))) AS item_summary, "
      "EXISTS (SELECT 1 FROM table_order_settlements s WHERE s.table_order_id = o.table_order_id "
      "  AND s.settlement_kind = 'pre_payment' AND s.refund_status <> 'completed') AS has_pre_payment, "
      "EXISTS (SELECT 1 FROM table_order_settlements s WHERE s.table_order_id = o.table_order_id "
      "  AND s.settlement_kind IN ('amount_split', 'equal_split', 'item_split') "
      "  AND s.refund_status <> 'completed') AS has_dutch_pay "
      "FROM restaurant_tables t "
      "LEFT JOIN table_orders o ON o.table_order_id = (SELECT a.table_order_id FROM table_orders a "
      "  WHERE a.table_id = t.table_id AND a.status = 'active' "
      "  ORDER BY a.updated_at DESC, a.created_at DESC, a.table_order_id DESC LIMIT 1) "
      "WHERE t.layout_id = :layout_id ORDER BY t.sort_order, t.name");
  // Both payment flags count only settlements whose refund is not completed, so a fully refunded
  // one no longer marks the table. They can both be set for the same order.
  q->ParamByName("layout_id").SetAsString(layoutId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TTableInfo t;
    t.TableId = q->FieldByName("table_id").AsString();
    t.LayoutId = q->FieldByName("layout_id").AsString();
    t.TableName = q->FieldByName("name").AsString();
    t.SortOrder = q->FieldByName("sort_order").AsInteger();
    t.PosX = q->FieldByName("pos_x").AsFloat();
    t.PosY = q->FieldByName("pos_y").AsFloat();
    t.Width = q->FieldByName("width").AsFloat();
    t.Height = q->FieldByName("height").AsFloat();
    t.GridPage = q->FieldByName("grid_page").AsInteger();
    const auto col = q->FieldByName("grid_col");
    const auto row = q->FieldByName("grid_row");
    // A cell needs both values. If either is NULL the pair becomes -1, which IsCellValid rejects,
    // so BuildPlacements gives the table the first free area instead.
    if (col.IsNull() || row.IsNull()) {
      t.GridCol = t.GridRow = -1;
    } else {
      t.GridCol = col.AsInteger();
      t.GridRow = row.AsInteger();
    }
    t.GridColSpan = q->FieldByName("grid_col_span").AsInteger();
    t.GridRowSpan = q->FieldByName("grid_row_span").AsInteger();
    const auto orderId = q->FieldByName("table_order_id");
    // The id is the primary key of the joined row, so NULL here can only mean that the join found
    // no active order.
    t.HasActiveOrder = !orderId.IsNull();
    if (t.HasActiveOrder) {
      t.TableOrderId = orderId.AsString();
      const auto rev = q->FieldByName("local_revision");
      // A NULL revision counts as 1, the value the column starts with.
      t.Revision = rev.IsNull() ? 1 : rev.AsLargeInt();
      t.GuestCount = q->FieldByName("guest_count").AsInteger();
      t.TotalAmount = q->FieldByName("total_amount").AsLargeInt();
      t.StatusText = "active";
      t.OrderStartedAt = q->FieldByName("order_created_at").AsString();
      t.ItemSummary = q->FieldByName("item_summary").AsString();
      t.HasPrePayment = q->FieldByName("has_pre_payment").AsLargeInt() != 0;
      t.HasDutchPay = q->FieldByName("has_dutch_pay").AsLargeInt() != 0;
    } else {
      // The order fields keep the defaults of TTableInfo, so check HasActiveOrder before using
      // them.
      t.StatusText = "empty";
    }
    out.push_back(std::move(t));
  }
  q->Close();
  return out;
}

// Over no rows MAX is NULL, NULL + 10 stays NULL, and COALESCE turns it into 10. With a highest
// value of 30 the result is 40. Nothing is reserved, so two calls without an insert between them
// return the same number.
int32_t TTableLayoutRepository::GetNextLayoutSortOrder(const std::string& storeProfileId) {
  return static_cast<int32_t>(
      TAppDbUtils::ScalarInt("SELECT COALESCE(MAX(sort_order) + 10, 10) FROM table_layouts WHERE store_profile_id = :id",
                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(storeProfileId); }));
}

// Works like the layout version, but counts within one layout, so tables in different layouts can
// share a number.
int32_t TTableLayoutRepository::GetNextTableSortOrder(const std::string& layoutId) {
  return static_cast<int32_t>(
      TAppDbUtils::ScalarInt("SELECT COALESCE(MAX(sort_order) + 10, 10) FROM restaurant_tables WHERE layout_id = :id",
                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(layoutId); }));
}

// The id and the trimmed name are set before the write, so the returned value matches the stored
// row. The grid size is not part of the insert: the row takes the column defaults of 5 x 3 until
// UpdateLayoutGrid changes it.
TTableLayoutInfo TTableLayoutRepository::AddLayout(const std::string& storeProfileId, const std::string& name,
                                                   int32_t sortOrder) {
  TTableLayoutInfo l;
  l.LayoutId = TAppId::NewId();
  l.Name = TrimText(name);
  l.SortOrder = sortOrder;
  DbWrite([&] {
    // Read once, so created_at and updated_at of a new row are equal.
    const std::string now = TAppClock::NowIso();
    TAppDbUtils::ExecBound(
        "INSERT INTO table_layouts (layout_id, store_profile_id, name, sort_order, sync_status, created_at, "
        "updated_at) VALUES (:layout_id, :store_profile_id, :name, :sort_order, 'local_only', :now, :now)",
        [&](TSqlQuery& q) {
          q.ParamByName("layout_id").SetAsString(l.LayoutId);
          q.ParamByName("store_profile_id").SetAsString(storeProfileId);
          q.ParamByName("name").SetAsString(l.Name);
          q.ParamByName("sort_order").SetAsInteger(sortOrder);
          q.ParamByName("now").SetAsString(now);
        });
  });
  return l;
}

// Writes only name and sort order; a changed GridColumns or GridRows in the argument is not saved
// here but by UpdateLayoutGrid. An unknown id matches no row and changes nothing.
void TTableLayoutRepository::UpdateLayout(const TTableLayoutInfo& layout) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("UPDATE table_layouts SET name = :name, sort_order = :sort_order, updated_at = :now "
              "WHERE layout_id = :layout_id",
              [&](TSqlQuery& q) {
                q.ParamByName("name").SetAsString(TrimText(layout.Name));
                q.ParamByName("sort_order").SetAsInteger(layout.SortOrder);
                q.ParamByName("now").SetAsString(TAppClock::NowIso());
                q.ParamByName("layout_id").SetAsString(layout.LayoutId);
              });
  });
}

// Stores the size without clamping and leaves the tables' cells alone. After a change from 5 to 4
// columns, a table stored in column 4 is no longer valid, and BuildPlacements moves it to a free
// area when it is next shown.
void TTableLayoutRepository::UpdateLayoutGrid(const std::string& layoutId, int32_t gridColumns, int32_t gridRows) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("UPDATE table_layouts SET grid_columns = :c, grid_rows = :r, updated_at = :now "
              "WHERE layout_id = :layout_id",
              [&](TSqlQuery& q) {
                q.ParamByName("c").SetAsInteger(gridColumns);
                q.ParamByName("r").SetAsInteger(gridRows);
                q.ParamByName("now").SetAsString(TAppClock::NowIso());
                q.ParamByName("layout_id").SetAsString(layoutId);
              });
  });
}

// Asks no questions first: through the cascades the layout's tables go too, with their table
// orders, lines and options. LayoutHasTables and LayoutHasActiveOrders let a caller find out
// beforehand.
void TTableLayoutRepository::DeleteLayout(const std::string& layoutId) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("DELETE FROM table_layouts WHERE layout_id = :id",
              [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(layoutId); });
  });
}

TTableInfo TTableLayoutRepository::AddTable(const std::string& layoutId, const std::string& name,
                                            int32_t sortOrder) {
  TTableInfo t;
  t.TableId = TAppId::NewId();
  t.LayoutId = layoutId;
  t.TableName = TrimText(name);
  t.SortOrder = sortOrder;
  // These three values are repeated as literals in the INSERT below, so change both or the
  // returned table will differ from the stored one. No cell is written, which leaves the table
  // unplaced until SaveGridPlacements.
  t.PosX = t.PosY = 24;
  t.Width = 160;
  t.Height = 140;
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    TAppDbUtils::ExecBound(
        "INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, pos_x, pos_y, width, height, "
        "sync_status, created_at, updated_at) VALUES (:table_id, :layout_id, :name, :sort_order, 24, 24, 160, 140, "
        "'local_only', :now, :now)",
        [&](TSqlQuery& q) {
          q.ParamByName("table_id").SetAsString(t.TableId);
          q.ParamByName("layout_id").SetAsString(layoutId);
          q.ParamByName("name").SetAsString(t.TableName);
          q.ParamByName("sort_order").SetAsInteger(sortOrder);
          q.ParamByName("now").SetAsString(now);
        });
  });
  return t;
}

// Saves name, order, free position and layout, but not the grid fields of the argument. In an
// UPDATE every right-hand side sees the row as it was, so the CASE tests compare the old layout_id
// with the new one even though the same statement replaces it. The spans survive a move to another
// layout; only page, column and row are reset.
void TTableLayoutRepository::UpdateTable(const TTableInfo& table) {
  DbWrite([&] {
    // A table moved to another layout leaves the old layout's grid cell.
    TAppDbUtils::ExecBound(
        "UPDATE restaurant_tables SET "
        "grid_page = CASE WHEN layout_id = :layout_id THEN grid_page ELSE 0 END, "
        "grid_col = CASE WHEN layout_id = :layout_id THEN grid_col ELSE NULL END, "
        "grid_row = CASE WHEN layout_id = :layout_id THEN grid_row ELSE NULL END, "
        "layout_id = :layout_id, name = :name, sort_order = :sort_order, pos_x = :pos_x, pos_y = :pos_y, "
        "width = :width, height = :height, updated_at = :now WHERE table_id = :table_id",
        [&](TSqlQuery& q) {
          q.ParamByName("layout_id").SetAsString(table.LayoutId);
          q.ParamByName("name").SetAsString(TrimText(table.TableName));
          q.ParamByName("sort_order").SetAsInteger(table.SortOrder);
          q.ParamByName("pos_x").SetAsFloat(table.PosX);
          q.ParamByName("pos_y").SetAsFloat(table.PosY);
          q.ParamByName("width").SetAsFloat(table.Width);
          q.ParamByName("height").SetAsFloat(table.Height);
          q.ParamByName("now").SetAsString(TAppClock::NowIso());
          q.ParamByName("table_id").SetAsString(table.TableId);
        });
  });
}

// The cascade also takes closed table orders, not just an active one. TableHasOrderHistory tells
// whether there are any.
void TTableLayoutRepository::DeleteTable(const std::string& tableId) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("DELETE FROM restaurant_tables WHERE table_id = :id",
              [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableId); });
  });
}

bool TTableLayoutRepository::LayoutHasTables(const std::string& layoutId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM restaurant_tables WHERE layout_id = :id",
                   [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(layoutId); }) > 0;
}

// Goes through restaurant_tables because a table order knows its table but not its layout.
bool TTableLayoutRepository::LayoutHasActiveOrders(const std::string& layoutId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders o JOIN restaurant_tables t ON t.table_id = o.table_id "
                   "WHERE t.layout_id = :id AND o.status = 'active'",
                   [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(layoutId); }) > 0;
}

bool TTableLayoutRepository::TableHasActiveOrder(const std::string& tableId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders WHERE table_id = :id AND status = 'active'",
                   [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableId); }) > 0;
}

// Counts table orders of every status, so it is also true whenever TableHasActiveOrder is.
bool TTableLayoutRepository::TableHasOrderHistory(const std::string& tableId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders WHERE table_id = :id",
                                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableId); }) > 0;
}

// DISTINCT counts a table with two active orders once. The profile is taken from the layout that
// holds the table, not from the store_profile_id kept on the table order.
int32_t TTableLayoutRepository::CountOccupiedTables(const std::string& storeProfileId) {
  return static_cast<int32_t>(
      TAppDbUtils::ScalarInt("SELECT COUNT(DISTINCT o.table_id) FROM table_orders o "
                "JOIN restaurant_tables t ON t.table_id = o.table_id JOIN table_layouts l ON l.layout_id = t.layout_id "
                "WHERE l.store_profile_id = :id AND o.status = 'active'",
                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(storeProfileId); }));
}

// Only LayoutId and SortOrder of each entry are used. All rows go through one DbWrite and share
// one timestamp.
void TTableLayoutRepository::UpdateLayoutSortOrders(const std::vector<TTableLayoutInfo>& layouts) {
  if (layouts.empty()) return;
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    for (const auto& l : layouts)
      TAppDbUtils::ExecBound("UPDATE table_layouts SET sort_order = :sort_order, updated_at = :now WHERE layout_id = :id",
                [&](TSqlQuery& q) {
                  q.ParamByName("sort_order").SetAsInteger(l.SortOrder);
                  q.ParamByName("now").SetAsString(now);
                  q.ParamByName("id").SetAsString(l.LayoutId);
                });
  });
}

// Expects SortOrder to be filled in as well, since it is written along with the cell. Overlaps and
// the grid's limits are not checked here; BuildPlacements settles them when the layout is shown,
// with the earlier table in the list keeping a contested cell.
void TTableLayoutRepository::SaveGridPlacements(const std::vector<TTableInfo>& tables) {
  if (tables.empty()) return;
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    for (const auto& t : tables)
      TAppDbUtils::ExecBound(
          "UPDATE restaurant_tables SET grid_page = :page, grid_col = :col, grid_row = :row, "
          "grid_col_span = :col_span, grid_row_span = :row_span, sort_order = :sort_order, updated_at = :now "
          "WHERE table_id = :id",
          [&](TSqlQuery& q) {
            // Mirrors the reading side in ListTables: a table missing either coordinate is stored
            // with page 0 and NULL for both, and comes back as -1, -1.
            const bool placed = t.GridCol >= 0 && t.GridRow >= 0;
            q.ParamByName("page").SetAsInteger(placed ? t.GridPage : 0);
            if (placed) {
              q.ParamByName("col").SetAsInteger(t.GridCol);
              q.ParamByName("row").SetAsInteger(t.GridRow);
            } else {
              q.ParamByName("col").Clear();
              q.ParamByName("row").Clear();
            }
            // A span of zero or less would make the cell invalid for IsCellValid, so it is stored
            // as 1. Too large a span is kept as given.
            q.ParamByName("col_span").SetAsInteger(t.GridColSpan > 0 ? t.GridColSpan : 1);
            q.ParamByName("row_span").SetAsInteger(t.GridRowSpan > 0 ? t.GridRowSpan : 1);
            q.ParamByName("sort_order").SetAsInteger(t.SortOrder);
            q.ParamByName("now").SetAsString(now);
            q.ParamByName("id").SetAsString(t.TableId);
          });
  });
}

// Spans and sort order stay, so the next BuildPlacements fills the pages from the start in list
// order with each table at its old size, cut to the grid where needed.
void TTableLayoutRepository::ClearGridPlacements(const std::string& layoutId) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("UPDATE restaurant_tables SET grid_page = 0, grid_col = NULL, grid_row = NULL, updated_at = :now "
              "WHERE layout_id = :id",
              [&](TSqlQuery& q) {
                q.ParamByName("now").SetAsString(TAppClock::NowIso());
                q.ParamByName("id").SetAsString(layoutId);
              });
  });
}

}  // namespace varnel
