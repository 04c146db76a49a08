// Speed of the order store, the catalog reader and the orders board on a
// migrated database: saving a five-line order with its commit, loading what
// the sales screen needs of a 2,000-menu catalog with options, and the board
// of a business day of 2,000 orders, the catalog and the board each beside a
// bare select of the same rows.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "data/MenuCatalogRepository.h"
#include "data/OrderBoardRepository.h"
#include "data/OrderRepository.h"
#include "tables/TableLayoutRepository.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

// A fresh data folder with a migrated database for one benchmark.
class TBenchDatabase {
 public:
  // mkdtemp replaces the XXXXXX in the buffer itself, hence the writable tmpl.data(). LOCALAPPDATA
  // has to be set before Initialize, which opens the database in that folder. The variable and
  // dmDatabase are shared by the whole process, so only one instance may live at a time.
  TBenchDatabase() {
    std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
    TdmDatabase::Initialize();
    TLocalMigrationRunner::Run();
  }
  // The database is closed before its folder is deleted. Benchmarks declare this object as their
  // first local, so it is destroyed last, after the repositories and queries that use the
  // database.
  ~TBenchDatabase() {
    Database::FinalizeInstance();
    fs::remove_all(dir_);
  }

 private:
  // The folder this object created and deletes again with everything in it.
  std::string dir_;
};

// Runs one statement with named parameters. Every value is passed as a string, numbers too. It
// opens no write of its own: the seeding functions call it inside one DbWrite, so thousands of
// rows don't each pay for a commit.
void Exec(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
  q->ExecSQL();
}

// Builds the cart that is saved over and over. Quantities run 1, 2, 3, 1, 2 and unit prices from
// 4500 to 6500 in steps of 500.
TCartLineList FiveLines() {
  TCartLineList lines;
  for (int i = 0; i < 5; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = TAppId::NewId();
    line->MenuId = "menu-" + std::to_string(i);
    line->MenuName = "Menu " + std::to_string(i);
    line->UnitPrice = 4500 + 500 * i;
    line->Quantity = 1 + i % 3;
    // Even lines get one option and odd lines two, so the five lines hold 1 + 2 + 1 + 2 + 1 = 7
    // options.
    for (int k = 0; k < 1 + i % 2; ++k) {
      TCartLineOption o;
      o.OptionGroupId = "group-" + std::to_string(k);
      o.OptionItemId = "item-" + std::to_string(k);
      o.OptionGroupName = "Group";
      o.OptionItemName = "Item";
      o.PriceDelta = 500;
      o.Quantity = 1;
      line->AddOption(o);
    }
    // Fixed amounts, not worked out from price and quantity: the benchmark times the saving of the
    // values, not their calculation.
    line->NetAmount = 4000;
    line->TaxAmount = 400;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Cart and draft are built once before the loop. Only the ids change from pass to pass, so the
// time is that of making new ids, writing the order and committing it.
void BM_SaveFiveLineOrder(benchmark::State& state) {
  TBenchDatabase db;
  TOrderRepository repo;
  TCartLineList lines = FiveLines();
  TOrderDraft draft;
  draft.StoreProfileId = "local-default-store";
  draft.OrderType = "store";
  draft.SalesChannel = "pos";
  draft.OrderStatus = "COMPLETED";
  draft.PaymentStatus = "paid";
  draft.PlacedAt = NowLocal();
  draft.Totals.Subtotal = 40000;
  draft.Totals.Total = 40000;
  // The tax is contained in the total: at 1000 basis points (10%), 40000 / 1.1 rounds to 36364,
  // which leaves 3636 of tax, and the two add up to 40000 again.
  TOrderTaxLine vat;
  vat.TaxCode = "KR_VAT";
  vat.TaxName = "VAT";
  vat.RateBp = 1000;
  vat.BaseAmount = 36364;
  vat.TaxAmount = 3636;
  draft.TaxLines = {vat};
  for (auto _ : state) {
    // Each pass stores a new order, so order and line ids must be new as well, or they would
    // repeat those of the pass before. The orders stay in the database, which grows during the
    // run.
    draft.OrderId = TAppId::NewId();
    for (auto& line : lines) line->LineId = TAppId::NewId();
    // One DbWrite per order, so every pass includes its own commit.
    DbWrite([&] { repo.SaveOrder(draft, lines); });
  }
  // One item is one order, which makes the reported rate orders saved per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveFiveLineOrder)->Unit(benchmark::kMicrosecond);

// Everything goes in with one write, parents before the rows that refer to them: categories,
// groups with their items, then menus with their links. Called with 2000, 60, 6 and 3 it makes 20
// categories, 60 groups, 360 items, 2,000 menus and 6,000 links.
void SeedCatalog(int menus, int groups, int itemsPerGroup, int groupsPerMenu) {
  DbWrite([&] {
    for (int c = 0; c < 20; ++c)
      Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
           "VALUES (:id, 'local-default-store', :name, :sort, 'x', 'x')",
           {{"id", "cat-" + std::to_string(c)}, {"name", "Category " + std::to_string(c)}, {"sort", std::to_string(c)}});
    // Odd groups require a choice (minimum 1) and even ones don't, so both kinds are read.
    for (int g = 0; g < groups; ++g) {
      const std::string gid = "grp-" + std::to_string(g);
      Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
           "sort_order, created_at, updated_at) VALUES (:id, 'local-default-store', :name, 'single', :min, :sort, "
           "'x', 'x')",
           {{"id", gid}, {"name", "Group " + std::to_string(g)}, {"min", g % 2 ? "1" : "0"}, {"sort", std::to_string(g)}});
      for (int i = 0; i < itemsPerGroup; ++i)
        Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, sort_order, created_at, "
             "updated_at) VALUES (:id, :gid, :name, 500, :sort, 'x', 'x')",
             {{"id", gid + "-item-" + std::to_string(i)}, {"gid", gid}, {"name", "Item " + std::to_string(i)},
              {"sort", std::to_string(i)}});
    }
    // Menus are dealt out to the 20 categories in turn, 100 to each when there are 2,000.
    for (int m = 0; m < menus; ++m) {
      const std::string mid = "menu-" + std::to_string(m);
      Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
           "updated_at) VALUES (:id, 'local-default-store', :cat, :name, 4500, :sort, 'x', 'x')",
           {{"id", mid}, {"cat", "cat-" + std::to_string(m % 20)}, {"name", "Menu " + std::to_string(m)},
            {"sort", std::to_string(m)}});
      // Neighbouring groups, wrapping at the end: with 60 groups, menu 59 is linked to groups 59,
      // 0 and 1. groupsPerMenu must not exceed groups, or a menu would be linked to the same group
      // twice.
      for (int k = 0; k < groupsPerMenu; ++k)
        Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
             "updated_at) VALUES (:id, :mid, :gid, :sort, 'x', 'x')",
             {{"id", mid + "-link-" + std::to_string(k)}, {"mid", mid}, {"gid", "grp-" + std::to_string((m + k) % groups)},
              {"sort", std::to_string(k)}});
    }
  });
}

// Times the three repository calls together. Seeding and creating the repository happen before the
// loop, and the vectors live outside it so that the counters can be read from the last pass.
void BM_LoadSaleCatalog(benchmark::State& state) {
  TBenchDatabase db;
  SeedCatalog(static_cast<int>(state.range(0)), 60, 6, 3);
  auto repo = TMenuCatalogRepository::Create();
  std::vector<TMenuCatalogItem> menus;
  std::vector<TOptionGroupInfo> groups;
  std::vector<TMenuOptionGroupLinkInfo> links;
  for (auto _ : state) {
    repo->ListSaleMenus("local-default-store", menus);
    repo->ListOptionGroups("local-default-store", groups);
    repo->ListOptionGroupLinks("local-default-store", links);
    benchmark::DoNotOptimize(menus.data());
    // Part of the timed pass, as the COMMIT is in the bare select below.
    dmDatabase->ResetToIdle();
  }
  // The counters show that the load returned rows at all; a filter that dropped the seeded menus
  // would otherwise look like a speedup.
  state.counters["menus"] = static_cast<double>(menus.size());
  state.counters["links"] = static_cast<double>(links.size());
}
BENCHMARK(BM_LoadSaleCatalog)->Arg(2000)->Unit(benchmark::kMillisecond);

// The floor under the catalog: the same rows (sale menus with their
// category, the option groups, their items and the links) read with the
// SQLite C API in one read transaction, every column touched, no records built.
void BM_LoadSaleCatalogBareSelect(benchmark::State& state) {
  TBenchDatabase db;
  SeedCatalog(static_cast<int>(state.range(0)), 60, 6, 3);
  // Borrowed from dmDatabase, which keeps ownership; it must not be closed here.
  sqlite3* h = dmDatabase->RawHandle();
  // The conditions and the sort orders are part of the cost being compared, so they need to stay
  // in step with what the repository reads. The LEFT JOIN keeps menus that have no category. Each
  // statement takes the store as its only parameter, ?1, so one bind serves all four.
  const char* sqls[] = {
      "SELECT m.*, c.default_tax_treatment AS category_tax_treatment FROM menus m LEFT JOIN menu_categories c ON "
      "c.category_id = m.category_id WHERE m.store_profile_id = ?1 AND m.is_hidden = 0 AND (c.category_id IS NULL "
      "OR (IFNULL(c.is_deleted, 0) = 0 AND IFNULL(c.is_active, 0) = 1)) ORDER BY m.sort_order, m.name",
      "SELECT * FROM option_groups WHERE store_profile_id = ?1 AND is_deleted = 0 ORDER BY sort_order, name",
      "SELECT i.* FROM option_items i INNER JOIN option_groups g ON g.option_group_id = i.option_group_id WHERE "
      "g.store_profile_id = ?1 AND g.is_deleted = 0 AND i.is_deleted = 0 AND i.is_hidden = 0 ORDER BY "
      "g.sort_order, g.name, i.sort_order, i.name",
      "SELECT l.menu_id, l.option_group_id, l.sort_order, l.is_required_override, g.min_select_count FROM "
      "menu_option_groups l INNER JOIN option_groups g ON g.option_group_id = l.option_group_id WHERE "
      "g.store_profile_id = ?1 AND g.is_deleted = 0 ORDER BY l.menu_id, l.sort_order, g.sort_order, g.name"};
  int64_t rows = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter gives the rows of one pass and not a sum. The seed for
    // 2,000 menus holds 2000 + 60 + 360 + 6000 = 8,420 rows for these statements.
    rows = 0;
    // Without BEGIN each select would open and end a read transaction of its own; inside it, all
    // four share one.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* sql : sqls) {
      sqlite3_stmt* st = nullptr;
      // Prepared afresh on every pass, so compiling the SQL is included in the floor.
      sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
      // SQLITE_STATIC makes SQLite use the literal without copying it, which is allowed because a
      // literal outlives the statement.
      sqlite3_bind_text(st, 1, "local-default-store", -1, SQLITE_STATIC);
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        // Integers are fetched as integers and everything else as text. A NULL column yields a
        // null pointer, which is only handed to DoNotOptimize and not read through.
        for (int i = 0; i < n; ++i)
          if (sqlite3_column_type(st, i) == SQLITE_INTEGER)
            benchmark::DoNotOptimize(sqlite3_column_int64(st, i));
          else
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        ++rows;
      }
      // Finalized before the COMMIT, so no statement is left open on a handle that this function
      // doesn't own.
      sqlite3_finalize(st);
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadSaleCatalogBareSelect)->Arg(2000)->Unit(benchmark::kMillisecond);

// One business day: 2,000 orders of three lines, a quarter of them paid at
// tables that are closed again, 40 open table sessions of two lines and 20
// delivery orders.
void SeedBoardDay(int orders) {
  // One write for the whole day. The order of the inserts follows the references: store, layout
  // and tables first, then orders, then their lines and sessions.
  DbWrite([&] {
    // Called before the first insert into the table layout tables.
    TTableLayoutRepository().EnsureSchema();
    // OR IGNORE, because the store may already have its profile row.
    Exec("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES "
         "('local-default-store', 'x', 'x')", {});
    Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, created_at, updated_at) VALUES ('hall', "
         "'local-default-store', 'Hall', 'x', 'x')", {});
    for (int t = 0; t < 40; ++t)
      Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) VALUES (:id, 'hall', "
           ":name, 'x', 'x')",
           {{"id", "table-" + std::to_string(t)}, {"name", "Table " + std::to_string(t)}});
    for (int i = 0; i < orders; ++i) {
      const std::string id = "order-" + std::to_string(i);
      // Every fourth order: 500 out of 2,000.
      const bool atTable = i % 4 == 0;
      char display[16];
      // Padded with zeros so that text sorts like numbers: order 0 becomes 0001 and order 1999
      // becomes 2000. From 10,000 orders on the numbers have five digits and that no longer holds.
      std::snprintf(display, sizeof display, "%04d", i + 1);
      Exec("INSERT INTO orders (order_id, store_profile_id, display_order_no, business_date, order_status, "
           "payment_status, order_type, sales_channel, total_amount, placed_at) VALUES (:id, "
           "'local-default-store', :display, '20260310', 'COMPLETED', 'paid', 'store', :channel, 13500, "
           "'2026-03-10T12:00:00')",
           {{"id", id}, {"display", display}, {"channel", atTable ? "pos_table" : "pos"}});
      // Three lines of 4500 make up the order's total of 13500.
      for (int k = 0; k < 3; ++k)
        Exec("INSERT INTO order_items (order_item_id, order_id, menu_name_snapshot, base_price_snapshot, quantity, "
             "display_sort_order, created_at, updated_at) VALUES (:id, :order, :name, 4500, 1, :sort, 'x', 'x')",
             {{"id", id + "-" + std::to_string(k)}, {"order", id}, {"name", "Menu " + std::to_string(k)},
              {"sort", std::to_string(k)}});
      // The session is written as closed, so the table is free for the active one added below. As
      // i is a multiple of 4 here, i % 40 reaches ten tables, 0, 4 and so on to 36, with 50 closed
      // sessions each for 2,000 orders.
      if (atTable)
        Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
             "total_amount, created_at, updated_at) VALUES (:id, :table, 'local-default-store', :order, 2, "
             "'closed', 13500, 'x', 'x')",
             {{"id", "closed-" + id}, {"table", "table-" + std::to_string(i % 40)}, {"order", id}});
    }
    // One active session per table, on a pending order of its own. Its two dishes of 10000 go into
    // table_order_items, not order_items, and add up to the 20000 on both the order and the
    // session.
    for (int t = 0; t < 40; ++t) {
      const std::string order = "table-order-" + std::to_string(t);
      Exec("INSERT INTO orders (order_id, store_profile_id, display_order_no, business_date, order_status, "
           "payment_status, sales_channel, total_amount, placed_at) VALUES (:id, 'local-default-store', :display, "
           "'20260310', 'PENDING', 'pending', 'pos_table', 20000, '2026-03-10T12:00:00')",
           {{"id", order}, {"display", "T" + std::to_string(t)}});
      Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, "
           "total_amount, created_at, updated_at) VALUES (:id, :table, 'local-default-store', :order, 2, 'active', "
           "20000, 'x', 'x')",
           {{"id", "to-" + std::to_string(t)}, {"table", "table-" + std::to_string(t)}, {"order", order}});
      for (int k = 0; k < 2; ++k)
        Exec("INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_name_snapshot, "
             "price_snapshot, created_at, updated_at) VALUES (:id, :to, 'Dish', 10000, 'x', 'x')",
             {{"id", "toi-" + std::to_string(t) + "-" + std::to_string(k)}, {"to", "to-" + std::to_string(t)}});
    }
    // These rows have a table of their own and write the day with dashes, 2026-03-10, where orders
    // have 20260310. Both must name the same day for the board to show them together.
    for (int c = 0; c < 20; ++c)
      Exec("INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, "
           "order_status, pay_type, total_amount_minor, created_at, updated_at) VALUES (:id, 'BAEMIN', :no, 'x', "
           "'2026-03-10', 'COMPLETED', 'online', 20000, 'x', 'x')",
           {{"id", "channel-" + std::to_string(c)}, {"no", "B" + std::to_string(c)}});
  });
}

// Asks for the very date that SeedBoardDay writes; if one is changed without the other, the board
// is measured empty, which the rows counter would show.
void BM_OrderBoardQuery(benchmark::State& state) {
  TBenchDatabase db;
  SeedBoardDay(static_cast<int>(state.range(0)));
  TOrderBoardRepository repo;
  std::vector<TOrderListItem> rows;
  for (auto _ : state) {
    repo.ListForBusinessDate("20260310", rows);
    benchmark::DoNotOptimize(rows.data());
    dmDatabase->ResetToIdle();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_OrderBoardQuery)->Arg(2000)->Unit(benchmark::kMillisecond);

// The floor under the board: the day's orders with the highest display ids,
// read straight from one table without sessions, deliveries or summaries.
void BM_OrderBoardBareSelect(benchmark::State& state) {
  TBenchDatabase db;
  SeedBoardDay(static_cast<int>(state.range(0)));
  std::vector<TOrderListItem> rows;
  for (auto _ : state) {
    // The vector is reused and clear() keeps its capacity, so after the first pass only the
    // records are built, without regrowing the list.
    rows.clear();
    // Descending text order puts letters ahead of digits, so for 2,000 orders the hundred rows are
    // the 40 open table orders, T9 first, followed by 2000 down to 1941.
    auto q = dmDatabase->NewQuery(
        "SELECT order_id, display_order_no, placed_at, total_amount, discount_amount, order_status, order_type, "
        "sales_channel, payment_status FROM orders WHERE business_date = :day ORDER BY display_order_no DESC LIMIT "
        "100");
    q->ParamByName("day").SetAsString("20260310");
    // Unlike the catalog's floor, this one goes through the program's own query class and builds a
    // TOrderListItem per row, so the ratio to the board leaves out the cost of both.
    for (q->Open(); !q->Eof(); q->Next()) {
      TOrderListItem r;
      r.UniqueId = q->FieldByName("order_id").AsString();
      r.DisplayId = q->FieldByName("display_order_no").AsString();
      r.OrderTime = q->FieldByName("placed_at").AsString();
      r.TotalAmount = q->FieldByName("total_amount").AsLargeInt();
      r.DiscountAmount = q->FieldByName("discount_amount").AsLargeInt();
      r.OrderStatus = q->FieldByName("order_status").AsString();
      r.OrderType = q->FieldByName("order_type").AsString();
      r.SalesChannel = q->FieldByName("sales_channel").AsString();
      rows.push_back(std::move(r));
    }
    // The query is closed before the connection is reset to idle, so no cursor is still open at
    // that point.
    q->Close();
    benchmark::DoNotOptimize(rows.data());
    dmDatabase->ResetToIdle();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_OrderBoardBareSelect)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
