// The table layout editor offscreen, driven by taps and mouse events the
// way a manager would, with the real service and store underneath.
#include <QTest>

#include <filesystem>
#include <set>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableTestRows.h"
#include "tables/screens/untTableEditDialogs.h"
#include "tables/screens/untTableManagement.h"

namespace varnel::test {
namespace {

// Drives the layout editor through its buttons, tabs, cards and canvas and then checks the outcome
// in three places: the form, the database and the log. A test prepares its rows first and opens
// the form afterwards, since Open loads the data once. Answers and dialog callbacks are queued
// before the tap that needs them, because that tap does not return until the dialogs it raised are
// closed. Mouse events on a card or tab use that widget's own coordinates, while cells come in
// board coordinates and have to be converted.
constexpr const char* kHall = "local-layout-hall";

// Leaves the store with its tables created but no groups in them. Tests that want the default hall
// call SeedHall, so the empty store can be tested as well.
class TableManagementTest : public MenuDialogTest {
 protected:
  void SetUp() override {
    MenuDialogTest::SetUp();
    // The same store id is used when the hall is seeded, so the profile has to be there first.
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', "
            "'t', 't')");
    DbWrite([&] { repo_->EnsureSchema(); });
  }
  void SeedHall() {
    DbWrite([&] { repo_->SeedDefaultHall("local-default-store"); });
  }
  // The form is shown before its data is loaded, and pending events run before it is handed out,
  // so positions read by the tests are those of a laid-out window.
  std::unique_ptr<TfrmTableManagement> Open() {
    auto form = std::make_unique<TfrmTableManagement>();
    form->resize(1280, 800);
    form->show();
    form->ReloadData();
    Pump();
    return form;
  }
  // Asks the database file itself and not the form, so a change that only reached the screen is
  // noticed. The trimming removes the line end of the output.
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  // The board point at the centre of a cell.
  static QPoint CellCentre(const TfrmTableManagement& f, int page, int col, int row) {
    // The numbers are page, column, row and a span of one by one. A cell from 100 to 220 has its
    // centre at 160.
    const TGridRect r = f.Board().CellRect({page, col, row, 1, 1});
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  std::shared_ptr<ITableLayoutRepository> repo_ = TTableLayoutRepository::Create();
};

TEST_F(TableManagementTest, AnEmptyStoreGetsItsFirstGroupAndTable) {
  auto f = Open();
  EXPECT_EQ(f->LayoutCount(), 0);
  EXPECT_EQ(f->PageCount(), 0);
  EXPECT_TRUE(f->EmptyLabel()->isVisible());
  EXPECT_EQ(FromQ(f->EmptyLabel()->text()), "No tables have been added. Use the Add button above to create one.");
  EXPECT_TRUE(f->AddLayoutButton()->isEnabled());
  // Each of these acts on a group or a table, and there is neither yet. Only adding a group is
  // possible.
  for (QWidget* b : std::initializer_list<QWidget*>{f->EditLayoutButton(), f->DeleteLayoutButton(),
                                                    f->AddTableButton(), f->EditTableButton(),
                                                    f->DeleteTableButton(), f->AutoArrangeButton()})
    EXPECT_FALSE(b->isEnabled()) << FromQ(b->objectName());
  SaveScreenshot(f.get(), "table-management-empty-en");

  WhenDialogShows<TfrmTableLayoutEditDialog>([&](TfrmTableLayoutEditDialog* d) {
    TypeInto(d->edtName, "Hall");
    Tap(d->OkButton());
  });
  Tap(f->AddLayoutButton());
  ASSERT_EQ(f->LayoutCount(), 1);
  EXPECT_EQ(FromQ(f->Tab(0)->Caption()), "Hall");
  EXPECT_EQ(f->PageCount(), 1);
  EXPECT_FALSE(f->EmptyLabel()->isVisible());
  EXPECT_TRUE(f->AddTableButton()->isEnabled());
  // Arranging is offered only when some table has a cell stored for it, so a group without tables
  // has nothing to arrange.
  EXPECT_FALSE(f->AutoArrangeButton()->isEnabled());

  std::string suggested;
  // The name is read and accepted unchanged, which shows that a suggestion can be saved as it
  // stands.
  WhenDialogShows<TfrmTableEditDialog>([&](TfrmTableEditDialog* d) {
    suggested = FromQ(d->edtName->text());
    Tap(d->OkButton());
  });
  Tap(f->AddTableButton());
  EXPECT_EQ(suggested, "테이블 1");
  ASSERT_EQ(f->Tables().size(), 1u);
  EXPECT_EQ(f->SelectedTable(), 0);
  EXPECT_EQ(FromQ(f->TablesLabel()->text()), "Hall · 1 tables");
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TableManagementTest, DoubleClickingASelectedEmptyCellAddsATableThere) {
  SeedHall();
  auto f = Open();
  ASSERT_EQ(f->Tables().size(), 4u);
  // Column 4, row 2 is the last cell of the five by three grid. The four seeded tables stand in
  // the first row, so it is free.
  const QPoint cell = CellCentre(*f, 0, 4, 2);
  // A single click only selects the cell and drops the table selection; the double click below is
  // what opens the dialog.
  QTest::mouseClick(f->Canvas(), Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_TRUE(f->HasSelectedEmptyCell());
  EXPECT_EQ(f->SelectedTable(), -1);
  EXPECT_FALSE(f->EditTableButton()->isEnabled());
  SaveScreenshot(f.get(), "table-management-empty-cell-en");
  WhenDialogShows<TfrmTableEditDialog>([&](TfrmTableEditDialog* d) {
    EXPECT_FALSE(d->edtSortOrder->isVisible());
    Tap(d->OkButton());
  });
  QTest::mouseDClick(f->Canvas(), Qt::LeftButton, Qt::NoModifier, cell);
  // The seeded tables have no stored column, so this finds the new one alone. Its place is the
  // cell clicked, not the next free one in the first row.
  EXPECT_EQ(Shell("SELECT name || ' ' || grid_page || '/' || grid_col || '/' || grid_row FROM restaurant_tables "
                  "WHERE grid_col = 4"),
            "테이블 5 0/4/2");
  EXPECT_FALSE(f->HasSelectedEmptyCell());
  EXPECT_EQ(f->Tables().size(), 5u);
  // The new table has a stored cell, which makes arranging possible.
  EXPECT_TRUE(f->AutoArrangeButton()->isEnabled());
}

TEST_F(TableManagementTest, DraggingTheFirstTabOntoTheThirdReordersTheGroups) {
  SeedHall();
  TTableManagementService service(repo_);
  service.AddLayout("Terrace", 0);
  service.AddLayout("Bar", 0);
  auto f = Open();
  ASSERT_EQ(f->LayoutCount(), 3);
  // Selecting the middle tab lets the test tell apart a selection that follows the group from one
  // that stays at its index: Terrace moves from 1 to 0.
  QTest::mouseClick(f->Tab(1), Qt::LeftButton);  // select Terrace
  EXPECT_EQ(f->SelectedLayout(), 1);
  auto* tab0 = f->Tab(0);
  // The pressed tab keeps receiving the mouse events, so the third tab's centre is expressed in
  // the first tab's coordinates.
  const QPoint target = tab0->mapFromGlobal(f->Tab(2)->mapToGlobal(f->Tab(2)->rect().center()));
  QTest::mousePress(tab0, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The first move goes just past the distance at which a drag starts, the second to the target.
  // With a distance of 10 the pointer moves from x 10 to 22.
  QTest::mouseMove(tab0, QPoint(10 + QApplication::startDragDistance() + 2, 10));
  QTest::mouseMove(tab0, target);
  QTest::mouseRelease(tab0, Qt::LeftButton, Qt::NoModifier, target);
  // The hall leaves the front and the others move up. The orders are renumbered in steps of 10,
  // although both groups were added with 0.
  EXPECT_EQ(Shell("SELECT group_concat(name || '@' || sort_order, ' ') FROM (SELECT * FROM table_layouts ORDER BY "
                  "sort_order)"),
            "Terrace@10 Bar@20 홀 (Hall)@30");
  EXPECT_EQ(f->Layouts()[static_cast<size_t>(f->SelectedLayout())].Name, "Terrace");
  EXPECT_EQ(FromQ(f->Tab(2)->Caption()), "홀 (Hall)");
}

TEST_F(TableManagementTest, TabArrowsScrollAStripTooNarrowForItsGroups) {
  TTableManagementService service(repo_);
  // Fourteen long names make the tabs wider than the 1280 pixel window, so the strip has to
  // scroll.
  for (int i = 0; i < 14; ++i) service.AddLayout("Floor number " + std::to_string(i + 1), 0);
  auto f = Open();
  EXPECT_FALSE(f->PrevTabsButton()->isVisible());
  ASSERT_TRUE(f->NextTabsButton()->isVisible());
  Tap(f->NextTabsButton());
  // One tap moves the strip by 160, and the tap back returns it to exactly 0, where the left arrow
  // disappears again.
  EXPECT_EQ(f->TabScroll(), 160);
  EXPECT_TRUE(f->PrevTabsButton()->isVisible());
  Tap(f->PrevTabsButton());
  EXPECT_EQ(f->TabScroll(), 0);
  EXPECT_FALSE(f->PrevTabsButton()->isVisible());
}

TEST_F(TableManagementTest, AutoArrangeAsksThenRefillsTheGrid) {
  SeedHall();
  // The seeded names are "1" to "4", so the tables land in columns 1 to 4 of the second row. That
  // gives arranging stored cells to remove.
  ExecSql("UPDATE restaurant_tables SET grid_page = 0, grid_col = CAST(name AS INTEGER), grid_row = 1");
  auto f = Open();
  ASSERT_TRUE(f->AutoArrangeButton()->isEnabled());
  // The answer has to be queued before the tap, as the question is asked within it. No must leave
  // all four cells stored.
  boxes_->Answers.push_back(IDNO);
  Tap(f->AutoArrangeButton());
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables WHERE grid_col IS NOT NULL"), "4");
  boxes_->Answers.push_back(IDYES);
  Tap(f->AutoArrangeButton());
  // Arranging does not write new cells but clears the stored ones; the tables then follow one
  // another in order. With no stored cell left the button turns off, as the last line checks.
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables WHERE grid_col IS NOT NULL"), "0");
  ASSERT_EQ(boxes_->Shown.size(), 2u);
  EXPECT_EQ(boxes_->Shown[0].Caption, "Auto Arrange");
  EXPECT_EQ(boxes_->Shown[0].Text,
            "The tables of this group are placed in order again and the empty cells are removed. Continue?");
  boxes_->Shown.clear();
  EXPECT_FALSE(f->AutoArrangeButton()->isEnabled());
}

TEST_F(TableManagementTest, ASubTerminalIsRefusedWithTheMessageAndALogLine) {
  SeedHall();
  auto f = Open();
  // Set only after the form is open, so the refusal comes from the delete itself and not from
  // loading.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  boxes_->Answers.push_back(IDYES);
  Tap(f->DeleteTableButton());
  // Index 0 is the question answered with Yes, index 1 the refusal.
  ASSERT_EQ(boxes_->Shown.size(), 2u);
  EXPECT_EQ(boxes_->Shown[1].Text, "Table management is available on the main POS only.");
  EXPECT_EQ(boxes_->Shown[1].Caption, "Notice");
  boxes_->Shown.clear();
  EXPECT_NE(ReadLog().find("TableManagement.DeleteTable failed id=local-hall-table-1 name=1 layout=local-layout-hall: "
                           "Table management is available on the main POS only."),
            std::string::npos);
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables"), "4");
  // Puts the role back so that nothing that still runs afterwards is refused.
  TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
}

TEST_F(TableManagementTest, FifteenTablesOnAFiveByThreeGridShowTwoPages) {
  SeedHall();
  TTableManagementService service(repo_);
  // Eleven tables join the four seeded ones, 15 in all, each one cell in size. They fill the 5 x 3
  // cells of a page exactly, and a second page is shown all the same.
  for (int i = 5; i <= 15; ++i) service.AddTable(kHall, std::to_string(i), 1, 1, 0);
  auto f = Open();
  EXPECT_EQ(f->PageCount(), 2);
  // The canvas must be as tall as all pages together, or the lower page would be cut off.
  EXPECT_EQ(f->Canvas()->height(), f->Board().ContentHeight());
  SaveScreenshot(f.get(), "table-management-two-pages-en");
}

TEST_F(TableManagementTest, ACardIsDraggedToAFreeCellAndResizedByItsCorner) {
  SeedHall();
  auto f = Open();
  auto* card = f->Card(0);
  const QPoint press(20, 20);
  QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, press);
  // Within the drag distance: only selected, no ghost.
  QTest::mouseMove(card, press + QPoint(1, 0));
  // The ghost may not exist before the first real drag, so null counts as hidden.
  EXPECT_TRUE(f->Ghost() == nullptr || !f->Ghost()->isVisible());
  // From the board into the card's coordinates, because the events go to the card.
  const QPoint target = CellCentre(*f, 0, 2, 1) - card->pos();
  QTest::mouseMove(card, target);
  ASSERT_NE(f->Ghost(), nullptr);
  EXPECT_TRUE(f->Ghost()->isVisible());
  const TGridRect snapped = f->Board().CellRect({0, 2, 1, 1, 1});
  // The ghost sits at the corner of the cell and not under the pointer, which is at the cell's
  // centre.
  EXPECT_EQ(f->Ghost()->pos(), QPoint(snapped.Left, snapped.Top));
  SaveScreenshot(f.get(), "table-management-drag-ghost-en");
  QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, target);
  EXPECT_FALSE(f->Ghost()->isVisible());
  EXPECT_EQ(Shell("SELECT grid_col || '/' || grid_row FROM restaurant_tables WHERE table_id = 'local-hall-table-1'"),
            "2/1");
  // The drag writes its own log; both the ghost's appearance and the final drop must be in it.
  const std::string magnet = ReadFileBytes(TMagnetLog::FilePath());
  EXPECT_NE(magnet.find("SHOW ghost="), std::string::npos);
  EXPECT_NE(magnet.find("COMMIT has=True kind=cell_direct"), std::string::npos);

  // The moved table's corner dragged one cell right and one down.
  int index = -1;
  // The table is looked up by its id and its card fetched again, because the list may be in
  // another order after the move and the old index could name another table.
  for (size_t i = 0; i < f->Tables().size(); ++i)
    if (f->Tables()[i].TableId == "local-hall-table-1") index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  card = f->Card(index);
  // Four pixels inside the lower right corner, where a press starts resizing instead of moving. On
  // a card of 120 x 80 that is (116, 76).
  const QPoint grip(card->width() - 4, card->height() - 4);
  QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, grip);
  ASSERT_TRUE(f->Resizing());
  // The table stands at column 2, row 1, and the corner is pulled to column 3, row 2, which makes
  // it 2 x 2 cells.
  const QPoint corner = CellCentre(*f, 0, 3, 2) - card->pos();
  QTest::mouseMove(card, corner);
  EXPECT_EQ(f->ResizePreviewCell().ColSpan, 2);
  EXPECT_EQ(f->ResizePreviewCell().RowSpan, 2);
  SaveScreenshot(f.get(), "table-management-resize-preview-en");
  QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, corner);
  EXPECT_FALSE(f->Resizing());
  EXPECT_EQ(Shell("SELECT grid_col_span || 'x' || grid_row_span FROM restaurant_tables WHERE table_id = "
                  "'local-hall-table-1'"),
            "2x2");
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TableManagementTest, AClickOnlySelectsAndARefusedMoveIsLoggedAndShown) {
  SeedHall();
  auto f = Open();
  auto* card = f->Card(1);
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(f->SelectedTable(), 1);
  EXPECT_FALSE(std::filesystem::exists(TMagnetLog::FilePath())) << "a click logs no drag";

  // The role changes after the form has loaded, so the drag runs normally and only the drop is
  // refused.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  const QPoint target = CellCentre(*f, 0, 1, 2) - card->pos();
  QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseMove(card, target);
  QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, target);
  TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Table management is available on the main POS only."});
  EXPECT_NE(ReadLog().find("TableManagement.CommitTableMove failed layout=local-layout-hall table=local-hall-table-2 "
                           "cell=0,1,2 hit=cell_direct: Table management is available on the main POS only."),
            std::string::npos);
  // No table had a stored cell before, and the refused drop must not leave one.
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables WHERE grid_col IS NOT NULL"), "0");
  // The card is back at column 1, row 0, where it stood. Its size is compared with itself, so only
  // the position is really tested.
  EXPECT_EQ(card->geometry(), QRect(QPoint(f->Board().CellRect({0, 1, 0, 1, 1}).Left,
                                           f->Board().CellRect({0, 1, 0, 1, 1}).Top),
                                    card->size()));
}

TEST_F(TableManagementTest, ANameAnotherGroupHasKeepsTheDialogOpenAndTheSuggestionIsFree) {
  SeedHall();
  // One table now carries the full name and the other three only their number, so both ways of
  // storing a name are met by the checks below.
  ExecSql("UPDATE restaurant_tables SET name = '테이블 1' WHERE table_id = 'local-hall-table-1'");
  auto f = Open();
  WhenDialogShows<TfrmTableLayoutEditDialog>([&](TfrmTableLayoutEditDialog* d) {
    TypeInto(d->edtName, "Terrace");
    Tap(d->OkButton());
  });
  Tap(f->AddLayoutButton());
  ASSERT_EQ(f->LayoutCount(), 2);
  // The new group has to be the selected one, as the Add button puts the table into that group.
  ASSERT_EQ(f->SelectedLayout(), 1);

  // The hall's tables "2", "3" and "4" are shown as "테이블 2" ... on their
  // cards: a name its card would show the same is taken too.
  std::string suggested;
  std::vector<std::string> refusals;
  std::vector<bool> stayedOpen;
  WhenDialogShows<TfrmTableEditDialog>([&](TfrmTableEditDialog* d) {
    suggested = FromQ(d->edtName->text());
    // The same kind of clash in three spellings: the bare number, the Korean title and the English
    // one. Each is refused, and the message names the number stored in the hall.
    for (const char* name : {"2", "테이블 3", "Table 4"}) {
      TypeInto(d->edtName, name);
      Tap(d->OkButton());
      stayedOpen.push_back(d->isVisible());
      if (std::string(name) == "테이블 3") SaveScreenshot(d->window(), "table-management-name-taken-en");
    }
    // Collected once after the three attempts, so the order of the messages is checked too.
    refusals = TakeMessages();
    TypeInto(d->edtName, "Patio 1");
    Tap(d->OkButton());
  });
  Tap(f->AddTableButton());
  EXPECT_EQ(suggested, "테이블 5") << "테이블 1 to 테이블 4 stand in the hall";
  EXPECT_EQ(stayedOpen, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "A table named \"2\" already exists in the group \"홀 (Hall)\". Enter another name.",
                          "A table named \"3\" already exists in the group \"홀 (Hall)\". Enter another name.",
                          "A table named \"4\" already exists in the group \"홀 (Hall)\". Enter another name."}));
  EXPECT_EQ(Shell("SELECT name FROM restaurant_tables WHERE layout_id <> 'local-layout-hall'"), "Patio 1");

  // The next suggestion follows the group's own numbering and is taken as it
  // is; every card of the store reads its own name.
  WhenDialogShows<TfrmTableEditDialog>([&](TfrmTableEditDialog* d) {
    suggested = FromQ(d->edtName->text());
    Tap(d->OkButton());
  });
  Tap(f->AddTableButton());
  EXPECT_EQ(suggested, "Patio 2");
  EXPECT_TRUE(TakeMessages().empty());
  // Collects the titles of both groups in a set, where a title that occurs twice is kept once.
  // Four cards in the hall and two in Terrace must therefore give 6 entries.
  std::set<std::string> shown;
  int cards = 0;
  for (int layout : {0, 1}) {
    Tap(f->Tab(layout));
    for (int i = 0; i < static_cast<int>(f->Tables().size()); ++i, ++cards) {
      f->Card(i)->grab();  // paints it
      shown.insert(FromQ(f->Card(i)->PaintedTitle()));
    }
  }
  EXPECT_EQ(cards, 6);
  EXPECT_EQ(shown.size(), 6u) << "two cards of the store read the same";
}

TEST_F(TableManagementTest, ADeleteTheDatabaseRefusesShowsTheProgramsSentence) {
  SeedHall();
  auto f = Open();
  // A table with a paid order: its history stays.
  AddPaidTableHistory("local-hall-table-1");
  // Relies on the first table being selected when the form opens, which is the one given the paid
  // order.
  ASSERT_EQ(f->SelectedTable(), 0);
  boxes_->Answers.push_back(IDYES);
  Tap(f->DeleteTableButton());
  ASSERT_EQ(boxes_->Shown.size(), 2u) << "the question, then the refusal";
  EXPECT_EQ(boxes_->Shown[1].Caption, "Notice");
  EXPECT_EQ(boxes_->Shown[1].Text,
            "A table with past orders cannot be deleted: the sales history and the reports still use those orders. "
            "Rename the table to use it again.");
  // Tables and orders are read together: 4 tables and 1 order means the refusal removed neither.
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables") + "/" + Shell("SELECT count(*) FROM table_orders"), "4/1");

  // The database itself refuses the next one: its sentence, not its text.
  SqliteShellWrite(DbPath(), "CREATE TRIGGER keep_tables BEFORE DELETE ON restaurant_tables BEGIN SELECT "
                             "RAISE(ABORT, 'tables are kept today'); END;");
  // The second table has no orders, so the delete gets past the rule on history and reaches the
  // trigger.
  QTest::mouseClick(f->Card(1), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_EQ(f->SelectedTable(), 1);
  boxes_->Answers.push_back(IDYES);
  // Emptied so that the two boxes of this attempt are counted from 0 again.
  boxes_->Shown.clear();
  Tap(f->DeleteTableButton());
  ASSERT_EQ(boxes_->Shown.size(), 2u);
  // The user gets a general sentence, while the trigger's own words are looked for in the log
  // below.
  EXPECT_EQ(boxes_->Shown[1].Text, "A database rule refused this change.");
  EXPECT_EQ(Shell("SELECT count(*) FROM restaurant_tables"), "4");
  EXPECT_EQ(f->Tables().size(), 4u);
  EXPECT_NE(ReadLog().find("TableManagement.DeleteTable failed id=local-hall-table-2 name=2 layout=local-layout-hall: "
                           "tables are kept today"),
            std::string::npos)
      << "the database's own text stays in the log";
}

}  // namespace
}  // namespace varnel::test
