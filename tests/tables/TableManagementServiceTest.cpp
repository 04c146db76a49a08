// Checked edits of table groups and tables through the real layout store.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/Database.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableTestRows.h"
#include "tables/TableManagementService.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel::test {
namespace {

constexpr const char* kHall = "local-layout-hall";
// Messages are compared in full, so a change of wording in the service has to be repeated in this
// file.
const std::string kOverlap = "The table cannot be placed there. It overlaps another table or is outside the grid.";
const std::string kSize =
    "The table does not fit at this size. A neighbouring cell is taken or the table would leave the grid. Move the "
    "table, then change its size.";

// Each test gets a fresh hall with four unplaced tables named 1 to 4. Edits go through the
// service, while the rows are prepared and checked with SQL.
class TableManagementServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The expected texts depend on the language, so it is fixed before anything can fail with a
    // message.
    SetAppLang(TAppLang::English);
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', "
            "'t', 't')");
    DbWrite([&] {
      repo_->EnsureSchema();
      repo_->SeedDefaultHall("local-default-store");
    });
  }
  void TearDown() override {
    // The language is not part of the fixture and would outlive it, so tests that run later get
    // Korean back.
    SetAppLang(TAppLang::Korean);
    DatabaseTest::TearDown();
  }
  // Turns a refusal into its text, so one comparison covers both that the action failed and why.
  // An exception that is not a runtime_error is not caught and fails the test by itself.
  static std::string Failure(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // Opens the database by its path instead of through the service's connection, so it shows what
  // has been committed.
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  // Every layout and table row, as the sqlite3 shell shows them.
  std::string State() {
    // Both lists are sorted by id, so equal contents give equal text and a plain string comparison
    // can prove that nothing was written.
    return Shell("SELECT * FROM table_layouts ORDER BY layout_id") + "\n" +
           Shell("SELECT * FROM restaurant_tables ORDER BY table_id");
  }
  // name:page/col/row/colSpan x rowSpan@sort for every table of the hall, by name.
  std::string Cells(const std::string& layout = kHall) {
    // The inner SELECT sorts first because group_concat joins the rows as they arrive. ifnull is
    // needed since a NULL would blank the entry; an unplaced table shows -1. Table 1 on page 1 at
    // 0,0 with sort order 40 reads "1:1/0/0/1x1@40".
    return Shell("SELECT group_concat(name || ':' || grid_page || '/' || ifnull(grid_col, -1) || '/' || "
                 "ifnull(grid_row, -1) || '/' || grid_col_span || 'x' || grid_row_span || '@' || sort_order, ' ') FROM (SELECT * FROM "
                 "restaurant_tables WHERE layout_id = '" + layout + "' ORDER BY name)");
  }
  // Writes the cell straight into the table, without the service's checks, renumbering or snapshot
  // mark.
  void Place(const std::string& id, int page, int col, int row, int colSpan = 1, int rowSpan = 1) {
    ExecSql("UPDATE restaurant_tables SET grid_page = " + std::to_string(page) + ", grid_col = " +
            std::to_string(col) + ", grid_row = " + std::to_string(row) + ", grid_col_span = " +
            std::to_string(colSpan) + ", grid_row_span = " + std::to_string(rowSpan) + " WHERE table_id = '" + id +
            "'");
  }
  // The order id is built from the table id, so a table can be given one such order per test.
  void ActiveOrder(const std::string& table) {
    ExecSql("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, guest_count, total_amount, "
            "created_at, updated_at, local_revision) VALUES ('o-" + table + "', '" + table +
            "', 'local-default-store', 'active', 1, 0, 't', 't', 1)");
  }
  std::shared_ptr<ITableLayoutRepository> repo_ = TTableLayoutRepository::Create();
  // Must stay below repo_: members are initialised in the order of their declaration, and the
  // service is built from the repository.
  TTableManagementService service_{repo_};
};

TEST_F(TableManagementServiceTest, EveryRefusalCarriesItsMessageAndWritesNothing) {
  // Table 1 has an active order and sits at 0,0 with table 2 right beside it at 1,0. The delete,
  // move and resize cases below depend on this arrangement.
  ActiveOrder("local-hall-table-1");
  Place("local-hall-table-1", 0, 0, 0);
  Place("local-hall-table-2", 0, 1, 0);
  // Each of the two records lacks one thing only, the id here and the name in the next, so the
  // message tells which check refused it.
  TTableLayoutInfo noId;
  noId.Name = "X";
  TTableLayoutInfo noName;
  noName.LayoutId = kHall;
  noName.Name = "  ";
  TTableInfo table = repo_->ListTables(kHall)[1];
  // Changes a copy, so each case starts from the same good record and breaks a single field.
  const auto withField = [&](auto change) {
    TTableInfo t = table;
    change(t);
    return t;
  };
  // Some cases also fix the order of the checks: a taken cell is reported before a blank name, and
  // an active order before the tables that remain in the group. Blank ids and names count as empty
  // even when they hold spaces or tabs. The 1 x 4 resize fails because the grid has 3 rows.
  const struct {
    const char* what;
    std::function<void()> action;
    std::string message;
  } cases[] = {
      {"blank group name", [&] { service_.AddLayout(" \t", 0); }, "Please enter a table group name."},
      {"group update without id", [&] { service_.UpdateLayout(noId); }, "수정할 테이블 그룹을 찾지 못했습니다."},
      {"group update without name", [&] { service_.UpdateLayout(noName); }, "Please enter a table group name."},
      {"grid without id", [&] { service_.SetLayoutGrid("", 5, 3); }, "수정할 테이블 그룹을 찾지 못했습니다."},
      {"9 columns", [&] { service_.SetLayoutGrid(kHall, 9, 3); },
       "Choose a table screen grid of 3 to 8 columns and 2 to 5 rows."},
      {"1 row", [&] { service_.SetLayoutGrid(kHall, 5, 1); },
       "Choose a table screen grid of 3 to 8 columns and 2 to 5 rows."},
      {"group delete without id", [&] { service_.DeleteLayout(" "); }, "삭제할 테이블 그룹을 찾지 못했습니다."},
      {"group with an active order", [&] { service_.DeleteLayout(kHall); },
       "진행중 주문이 있는 테이블 그룹은 삭제할 수 없습니다."},
      {"unknown group grid", [&] { service_.GetLayoutGrid("nope"); }, "테이블 그룹을 먼저 선택해 주세요."},
      {"add without group", [&] { service_.AddTable("", "A", 1, 1, 0); }, "테이블 그룹을 먼저 선택해 주세요."},
      {"add without name", [&] { service_.AddTable(kHall, "", 1, 1, 0); }, "Please enter a table name."},
      {"add at a taken cell, blank name", [&] { service_.AddTableAtCell(kHall, "", 1, 1, {0, 0, 0, 1, 1}, 0); },
       kOverlap},
      {"add outside the grid", [&] { service_.AddTableAtCell(kHall, "Z", 1, 1, {0, 5, 0, 1, 1}, 0); }, kOverlap},
      {"add at cell without name", [&] { service_.AddTableAtCell(kHall, " ", 1, 1, {0, 4, 2, 1, 1}, 0); },
       "Please enter a table name."},
      {"update without id", [&] { service_.UpdateTable(withField([](TTableInfo& t) { t.TableId = ""; })); },
       "수정할 테이블을 찾지 못했습니다."},
      {"update without group", [&] { service_.UpdateTable(withField([](TTableInfo& t) { t.LayoutId = ""; })); },
       "테이블 그룹을 먼저 선택해 주세요."},
      {"update without name", [&] { service_.UpdateTable(withField([](TTableInfo& t) { t.TableName = ""; })); },
       "Please enter a table name."},
      {"delete without id", [&] { service_.DeleteTable(""); }, "삭제할 테이블을 찾지 못했습니다."},
      {"table with an active order", [&] { service_.DeleteTable("local-hall-table-1"); },
       "진행중 주문이 있는 테이블은 삭제할 수 없습니다."},
      {"move an unknown table", [&] { service_.MoveTable(kHall, "nope", {0, 3, 0, 1, 1}); },
       "수정할 테이블을 찾지 못했습니다."},
      {"move onto another table", [&] { service_.MoveTable(kHall, "local-hall-table-2", {0, 0, 0, 1, 1}); },
       kOverlap},
      {"move outside the grid", [&] { service_.MoveTable(kHall, "local-hall-table-2", {0, 0, 3, 1, 1}); },
       kOverlap},
      {"resize an unknown table", [&] { service_.ResizeTable(kHall, "nope", 2, 1); },
       "수정할 테이블을 찾지 못했습니다."},
      {"resize to 0 x 1", [&] { service_.ResizeTable(kHall, "local-hall-table-2", 0, 1); }, kSize},
      {"resize past the grid", [&] { service_.ResizeTable(kHall, "local-hall-table-2", 1, 4); }, kSize},
      {"resize over a neighbour", [&] { service_.ResizeTable(kHall, "local-hall-table-1", 2, 1); }, kSize},
      {"auto arrange without group", [&] { service_.ClearLayoutPlacements(""); }, "테이블 그룹을 먼저 선택해 주세요."},
  };
  const std::string before = State();
  // A refused edit must not mark the web order snapshot either, so the generation has to be the
  // same after all cases.
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  for (const auto& c : cases) {
    EXPECT_EQ(Failure(c.action), c.message) << c.what;
    EXPECT_EQ(State(), before) << c.what;
  }
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation);

  // Tables remain but nothing is active: the remaining-tables message.
  ExecSql("UPDATE table_orders SET status = 'completed'");
  // The same call was refused above because of the active order; with that order completed, the
  // next check is reached.
  EXPECT_EQ(Failure([&] { service_.DeleteLayout(kHall); }),
            "테이블이 남아 있는 그룹은 삭제할 수 없습니다. 먼저 테이블을 정리해 주세요.");
}

TEST_F(TableManagementServiceTest, ASubTerminalIsRefusedBeforeAnyArgumentIsLookedAt) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  // Without the sub role the calls below would be judged on their arguments, so the test stops
  // here if the setting did not take effect.
  ASSERT_EQ(TMultiPosSettingsService::GetRole(), TMultiPosRole::Sub);
  const std::string refusal = "Table management is available on the main POS only.";
  // The arguments are mostly invalid on purpose: if one of them were checked before the role, its
  // own message would appear instead of the refusal.
  const std::function<void()> guarded[] = {
      [&] { service_.AddLayout("", 0); },
      [&] { service_.UpdateLayout({}); },
      [&] { service_.SetLayoutGrid("", 99, 99); },
      [&] { service_.SaveLayout({}); },
      [&] { service_.SaveLayoutOrder({}); },
      [&] { service_.DeleteLayout(""); },
      [&] { service_.AddTable("", "", 0, 0, 0); },
      [&] { service_.AddTableAtCell("", "", 0, 0, {}, 0); },
      [&] { service_.UpdateTable({}); },
      [&] { service_.SaveTable({}); },
      [&] { service_.DeleteTable(""); },
      [&] { service_.ResizeTable("", "", 0, 0); },
      [&] { service_.ClearLayoutPlacements(""); },
      // A move checks its cell first and is refused when it would save.
      [&] { service_.MoveTable(kHall, "local-hall-table-1", {0, 0, 1, 1, 1}); },
  };
  const std::string before = State();
  for (size_t i = 0; i < std::size(guarded); ++i) EXPECT_EQ(Failure(guarded[i]), refusal) << "operation " << i;
  EXPECT_EQ(State(), before);
  // Reading still works.
  EXPECT_EQ(service_.ListTables(kHall).size(), 4u);
  // The sub terminal can still list tables and ask for a name, since neither writes anything.
  EXPECT_EQ(service_.SuggestTableName(kHall), "테이블 5");
}

TEST_F(TableManagementServiceTest, GridChangesCheckPlacedTablesOnly) {
  // Both tables stand in column 4, the last of five, so a grid of 4 columns would cut them off.
  // Tables 3 and 4 have no cell and are therefore not named in the message.
  Place("local-hall-table-1", 0, 4, 0);
  Place("local-hall-table-2", 0, 4, 2);
  ExecSql("UPDATE restaurant_tables SET name = 'A' WHERE table_id = 'local-hall-table-1'");
  ExecSql("UPDATE restaurant_tables SET name = 'B' WHERE table_id = 'local-hall-table-2'");
  EXPECT_EQ(Failure([&] { service_.SetLayoutGrid(kHall, 4, 3); }),
            "These tables do not fit in this grid: A, B. Move them or use [Auto Arrange], then reduce the grid.");
  // Once no table has a cell, nothing can fall outside, and even the smallest grid of 3 x 2 is
  // accepted.
  service_.ClearLayoutPlacements(kHall);
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  service_.SetLayoutGrid(kHall, 3, 2);
  EXPECT_GT(TWebOrderSnapshotDirty::GetGeneration(), generation);
  EXPECT_EQ(Shell("SELECT grid_columns || 'x' || grid_rows FROM table_layouts WHERE layout_id = 'local-layout-hall'"),
            "3x2");
}

TEST_F(TableManagementServiceTest, SaveLayoutIsOneTransaction) {
  TTableLayoutInfo fresh;
  fresh.Name = "Terrace";
  // The name is good and only the grid is out of range, so a group inserted before the grid is
  // checked has to disappear again.
  fresh.GridColumns = 9;
  fresh.GridRows = 3;
  const std::string before = State();
  EXPECT_EQ(Failure([&] { service_.SaveLayout(fresh); }),
            "Choose a table screen grid of 3 to 8 columns and 2 to 5 rows.");
  EXPECT_EQ(State(), before);

  // The same for an existing group: the new name must not stay when the grid of 2 columns is
  // refused.
  TTableLayoutInfo renamed = service_.ListLayouts()[0];
  renamed.Name = "Renamed";
  renamed.GridColumns = 2;
  EXPECT_NE(Failure([&] { service_.SaveLayout(renamed); }), "(no failure)");
  EXPECT_EQ(State(), before);

  // With no id in the record, SaveLayout adds a group and returns it with its new id and the saved
  // grid. Sort order 20 follows the hall's 10.
  fresh.GridColumns = 6;
  const TTableLayoutInfo saved = service_.SaveLayout(fresh);
  EXPECT_FALSE(saved.LayoutId.empty());
  EXPECT_EQ(saved.GridColumns, 6);
  EXPECT_EQ(Shell("SELECT name || ' ' || grid_columns || 'x' || grid_rows || ' ' || sort_order FROM table_layouts "
                  "WHERE layout_id = '" + saved.LayoutId + "'"),
            "Terrace 6x3 20");
}

TEST_F(TableManagementServiceTest, SaveTableUndoesTheRenameWhenTheSizeDoesNotFit) {
  Place("local-hall-table-1", 0, 0, 0);
  // Table 2 occupies the cell that a width of 2 would need, so the resize fails after the new name
  // was given. Both belong to one save, and neither may remain.
  Place("local-hall-table-2", 0, 1, 0);
  TTableInfo table = repo_->ListTables(kHall)[0];
  table.TableName = "Window";
  table.GridColSpan = 2;
  const std::string before = State();
  EXPECT_EQ(Failure([&] { service_.SaveTable(table); }), kSize);
  EXPECT_EQ(State(), before);
  // Growing downwards works, since 0,1 is free; now the name and the size are stored together.
  table.GridColSpan = 1;
  table.GridRowSpan = 2;
  service_.SaveTable(table);
  EXPECT_EQ(Shell("SELECT name || ' ' || grid_col_span || 'x' || grid_row_span FROM restaurant_tables WHERE "
                  "table_id = 'local-hall-table-1'"),
            "Window 1x2");
}

TEST_F(TableManagementServiceTest, MovesAndResizesRenumberInPageRowColumnOrder) {
  // Unplaced tables: the first move stores every shown cell and renumbers.
  service_.MoveTable(kHall, "local-hall-table-1", {1, 0, 0, 1, 1});
  // Before the move the tables were only shown at 0,0 to 3,0 and had no stored cells. Moving one
  // table stores all four, because otherwise the rest would shift into the gap. Sort orders are
  // then given in tens by page, row and column, so table 1 on page 1 comes last with 40.
  EXPECT_EQ(Cells(), "1:1/0/0/1x1@40 2:0/1/0/1x1@10 3:0/2/0/1x1@20 4:0/3/0/1x1@30");
  // Onto its own cell: allowed, still renumbered.
  ExecSql("UPDATE restaurant_tables SET sort_order = 99");
  // The sort orders were all set to 99, so the old numbers can return only if this move renumbers.
  service_.MoveTable(kHall, "local-hall-table-3", {0, 2, 0, 1, 1});
  EXPECT_EQ(Cells(), "1:1/0/0/1x1@40 2:0/1/0/1x1@10 3:0/2/0/1x1@20 4:0/3/0/1x1@30");
  service_.MoveTable(kHall, "local-hall-table-4", {0, 0, 1, 1, 1});
  // Row 1 comes after all of row 0 but before page 1, so table 4 keeps 30 although it now stands
  // in column 0.
  EXPECT_EQ(Cells(), "1:1/0/0/1x1@40 2:0/1/0/1x1@10 3:0/2/0/1x1@20 4:0/0/1/1x1@30");
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  // The second cell, 3,0, is free because table 4 has just moved down to row 1.
  service_.ResizeTable(kHall, "local-hall-table-3", 2, 1);
  // One resize raises the generation by exactly 1, even though several rows may be written.
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation + 1);
  EXPECT_EQ(Cells(), "1:1/0/0/1x1@40 2:0/1/0/1x1@10 3:0/2/0/2x1@20 4:0/0/1/1x1@30");
  // The same size again writes nothing.
  const std::string before = State();
  service_.ResizeTable(kHall, "local-hall-table-3", 2, 1);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), generation + 1);
}

// As long as no table of the group has a cell, a resize must not pin the layout: cells stay at -1
// and the sort orders stay at the seeded 1 to 4, unlike after a move.
TEST_F(TableManagementServiceTest, ResizeWithoutPlacedTablesStoresOnlyThatTablesSpans) {
  service_.ResizeTable(kHall, "local-hall-table-2", 2, 2);
  EXPECT_EQ(Cells(), "1:0/-1/-1/1x1@1 2:0/-1/-1/2x2@2 3:0/-1/-1/1x1@3 4:0/-1/-1/1x1@4");
}

TEST_F(TableManagementServiceTest, AddingTablesFindsTheirCells) {
  // Unplaced layout: only inserted, with its spans.
  const int32_t next = service_.GetNextTableSortOrder(kHall);
  // A sort order of 0 asks for the next one, which was read just before. The table gets no cell,
  // as nothing else in the group has one.
  const TTableInfo loose = service_.AddTable(kHall, "Loose", 2, 1, 0);
  EXPECT_EQ(Shell("SELECT ifnull(grid_col, -1) || ' ' || grid_col_span || 'x' || grid_row_span || ' ' || sort_order FROM "
                  "restaurant_tables WHERE table_id = '" + loose.TableId + "'"),
            "-1 2x1 " + std::to_string(next));
  service_.DeleteTable(loose.TableId);
  // Placed layout: the first free 2 x 1 area in page, row, column order.
  Place("local-hall-table-1", 0, 0, 0);
  // Row 0 now has tables in columns 0, 2 and 4, which leaves only single gaps, and row 1 has one
  // in column 1. The first gap two cells wide is therefore at 2,1.
  Place("local-hall-table-2", 0, 2, 0);
  Place("local-hall-table-3", 0, 4, 0);
  Place("local-hall-table-4", 0, 1, 1);
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  const TTableInfo wide = service_.AddTable(kHall, "Wide", 2, 1, 0);
  EXPECT_GT(TWebOrderSnapshotDirty::GetGeneration(), generation);
  EXPECT_EQ(wide.GridCol, 2);
  EXPECT_EQ(wide.GridRow, 1);
  // Adding to a placed layout renumbers all of it: the seeded 1 to 4 become 10 to 40 and the new
  // table follows with 50.
  EXPECT_EQ(Cells(), "1:0/0/0/1x1@10 2:0/2/0/1x1@20 3:0/4/0/1x1@30 4:0/1/1/1x1@40 Wide:0/2/1/2x1@50");
  // At a chosen cell with spans.
  const TTableInfo big = service_.AddTableAtCell(kHall, "Big", 2, 2, {1, 3, 0, 1, 1}, 0);
  EXPECT_EQ(big.GridPage, 1);
  EXPECT_EQ(Shell("SELECT grid_page || '/' || grid_col || '/' || grid_row || '/' || grid_col_span || 'x' || "
                  "grid_row_span || '@' || sort_order FROM restaurant_tables WHERE name = 'Big'"),
            "1/3/0/2x2@60");
}

TEST_F(TableManagementServiceTest, AddTableWithoutRoomOnAnyPageIsInsertedWithoutACell) {
  ExecSql("UPDATE table_layouts SET grid_columns = 3, grid_rows = 2");
  // Each table fills a whole row of three cells, so 20 pages with 2 rows take 40 tables, F0 to
  // F39. They are written through the repository, with the cells set by hand.
  DbWrite([&] {
    for (int page = 0; page < 20; ++page)
      for (int row = 0; row < 2; ++row) {
        TTableInfo t = repo_->AddTable(kHall, "F" + std::to_string(page * 2 + row), 0);
        t.GridPage = page;
        t.GridCol = 0;
        t.GridRow = row;
        t.GridColSpan = 3;
        repo_->SaveGridPlacements({t});
      }
  });
  // Removes the four seeded tables, which have no cells, so that only the placed ones remain.
  ExecSql("DELETE FROM restaurant_tables WHERE layout_id = 'local-layout-hall' AND name NOT LIKE 'F%'");
  // A full layout is no error: the table is still added, keeps its width of 2 and has column -1.
  const TTableInfo t = service_.AddTable(kHall, "Extra", 2, 1, 0);
  EXPECT_EQ(Shell("SELECT ifnull(grid_col, -1) || ' ' || grid_col_span FROM restaurant_tables WHERE table_id = '" + t.TableId +
                  "'"),
            "-1 2");
}

TEST_F(TableManagementServiceTest, LayoutEditsMarkTheWebOrderSnapshot) {
  // The actions run one after another on the same database, so the later ones see the earlier
  // edits, such as the added group and the new group name.
  const struct {
    const char* what;
    std::function<void()> action;
  } writes[] = {
      {"add group", [&] { service_.AddLayout("Bar", 0); }},
      {"rename group", [&] { auto l = service_.ListLayouts()[0]; l.Name = "Hall 2"; service_.UpdateLayout(l); }},
      {"group order", [&] { service_.SaveLayoutOrder(service_.ListLayouts()); }},
      {"rename table", [&] { auto t = service_.ListTables(kHall)[0]; t.TableName = "R"; service_.UpdateTable(t); }},
      {"delete table", [&] { service_.DeleteTable("local-hall-table-4"); }},
      {"auto arrange", [&] { service_.ClearLayoutPlacements(kHall); }},
  };
  for (const auto& w : writes) {
    // Clears the mark before each action, so every edit has to set it anew and cannot pass on the
    // mark of the one before.
    TWebOrderSnapshotDirty::SetStateForTests(false, 5);
    w.action();
    EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty()) << w.what;
    EXPECT_GT(TWebOrderSnapshotDirty::GetGeneration(), 5) << w.what;
  }
  // Bar has 20, the hall's 10 plus 10, and so stands second. It has no tables, which is why
  // deleting it below is allowed.
  const auto bar = service_.ListLayouts()[1];
  EXPECT_EQ(bar.Name, "Bar");
  EXPECT_EQ(bar.SortOrder, 20);
  service_.DeleteLayout(bar.LayoutId);
  EXPECT_EQ(Shell("SELECT count(*) FROM table_layouts"), "1");
}

TEST_F(TableManagementServiceTest, SuggestedNamesFollowTheCommonestNumberedPrefix) {
  const struct {
    std::vector<std::string> names;
    std::string suggested;
  } cases[] = {
      {{"1", "2", "3", "4"}, "테이블 5"},
      {{"T1", "T2", "Bar 9"}, "T10"},
      {{"A1", "B1"}, "B2"},
      {{"Window", "Door", "Bar"}, "테이블 4"},
      {{"Window", "Door", "테이블 4"}, "테이블 5"},
      {{"T1", "T2", "t10"}, "T11"},
      {{" T3 ", "T99999999999"}, "T4"},
      {{}, "테이블 1"},
  };
  for (const auto& c : cases) {
    ExecSql("DELETE FROM restaurant_tables");
    DbWrite([&] {
      // Goes through the repository because the service would check the names, and the point here
      // is only what is suggested for them.
      for (const auto& n : c.names) repo_->AddTable(kHall, n, 0);
    });
    EXPECT_EQ(service_.SuggestTableName(kHall), c.suggested) << c.names.size() << " names";
  }
}

TEST_F(TableManagementServiceTest, ATableNameIsOnceInTheStoreAndTheSuggestionIsFree) {
  // A second group is needed to show that a name is taken across the whole store and not just
  // within its group.
  const TTableLayoutInfo terrace = service_.AddLayout("Terrace", 0);
  // The message quotes the name as it is stored, so "테이블 2" and "table 2" are also answered with
  // "2".
  const std::string taken = "A table named \"2\" already exists in the group \"홀 (Hall)\". Enter another name.";
  TTableInfo hallThree = repo_->ListTables(kHall)[2];
  const struct {
    const char* what;
    std::function<void()> action;
    std::string message;
  } cases[] = {
      {"add in another group", [&] { service_.AddTable(terrace.LayoutId, "2", 1, 1, 0); }, taken},
      {"add with blanks around", [&] { service_.AddTable(terrace.LayoutId, " 2\t", 1, 1, 0); }, taken},
      // The card of table "2" reads "테이블 2" / "Table 2": those names are the same table.
      {"add the name its card shows", [&] { service_.AddTable(terrace.LayoutId, "테이블 2", 1, 1, 0); }, taken},
      {"add the English name its card shows", [&] { service_.AddTable(terrace.LayoutId, "table 2", 1, 1, 0); },
       taken},
      {"add at a cell", [&] { service_.AddTableAtCell(kHall, "2", 1, 1, {0, 4, 2, 1, 1}, 0); }, taken},
      {"rename onto another table", [&] {
         // A copy is renamed, so hallThree keeps its own name for the save further down.
         TTableInfo t = hallThree;
         t.TableName = "2";
         service_.SaveTable(t);
       }, taken},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    EXPECT_EQ(Failure(c.action), c.message) << c.what;
    EXPECT_EQ(State(), before) << c.what;
  }
  // The second argument is the table to leave out of the search; without it, a table would clash
  // with itself on each save.
  EXPECT_EQ(service_.TableNameRefusal("2", "local-hall-table-2"), "") << "a table keeps its own name";
  hallThree.TableName = "3";
  service_.SaveTable(hallThree);
  // Latin letters match in either case.
  ExecSql("UPDATE restaurant_tables SET name = 'Bar' WHERE table_id = 'local-hall-table-4'");
  // The typed "BAR" is refused, but the message shows the stored spelling "Bar".
  EXPECT_EQ(Failure([&] { service_.AddTable(terrace.LayoutId, "BAR", 1, 1, 0); }),
            "A table named \"Bar\" already exists in the group \"홀 (Hall)\". Enter another name.");

  // "테이블2" is shown as it is: another name than "2".
  EXPECT_EQ(service_.TableNameRefusal("테이블2", ""), "");

  // The new group's first suggestions are shown in the hall ("테이블 1", and
  // "2", "3" shown as "테이블 2", "테이블 3"): the next free one.
  ExecSql("UPDATE restaurant_tables SET name = '테이블 1' WHERE table_id = 'local-hall-table-1'");
  // The empty group would start at 1, but 1, 2 and 3 are taken by names that the hall shows; its
  // fourth table is now called Bar, so 4 is free.
  EXPECT_EQ(service_.SuggestTableName(terrace.LayoutId), "테이블 4");
  // The suggestion is used for a real add, which checks the name again, so the two must agree on
  // what is taken.
  const TTableInfo added = service_.AddTable(terrace.LayoutId, service_.SuggestTableName(terrace.LayoutId), 1, 1, 0);
  EXPECT_EQ(added.TableName, "테이블 4");
  EXPECT_EQ(service_.SuggestTableName(terrace.LayoutId), "테이블 5");
}

TEST_F(TableManagementServiceTest, ATableWithPastOrdersIsKeptWithItsHistory) {
  // The table gets an order that is paid and no longer active, so the refusal below is about its
  // history and not about a running order.
  AddPaidTableHistory("local-hall-table-1");
  const std::string before = State();
  EXPECT_EQ(Failure([&] { service_.DeleteTable("local-hall-table-1"); }),
            "A table with past orders cannot be deleted: the sales history and the reports still use those orders. "
            "Rename the table to use it again.");
  EXPECT_EQ(State(), before);
  // One order and one settlement are still there, which shows that the refused delete did not take
  // the history with it.
  EXPECT_EQ(Shell("SELECT count(*) FROM table_orders") + "/" + Shell("SELECT count(*) FROM table_order_settlements"),
            "1/1");
  // A table that never had an order goes.
  service_.DeleteTable("local-hall-table-2");
  // Three of the four seeded tables are left, among them the one with past orders.
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables"), "3");
}

}  // namespace
}  // namespace varnel::test
