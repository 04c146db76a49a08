// The table group and table dialogs offscreen, keys typed into their fields.
#include <QComboBox>

#include "menu/screens/MenuDialogsTestSupport.h"
#include "tables/screens/untTableEditDialogs.h"
#include "support/NameRuleTexts.h"

namespace varnel::test {
namespace {

using TableEditDialogsTest = MenuDialogTest;


// Runs the group and table dialogs with real key input and checks what they show, what they refuse
// and what they write back. Each test fills a record and hands Run two functions: one opens the
// dialog with that record, the other works on it while it is open. Values read from the widgets
// are copied into locals there, since the checks on them follow after Run has returned. A refused
// OK leaves a message and keeps the record as it was; an accepted one stores the fields in the
// record. Messages are taken after each attempt, so every comparison sees only its own.
TEST_F(TableEditDialogsTest, TheGroupDialogShowsTheGridItUsesAndChecksTheSortOrder) {
  const struct {
    const char* what;
    int32_t columns, rows;
    const char* name;
    const char* sort;
    const char* message;  // empty: saved
    const char* focus;
  } cases[] = {
      {"new layout", 0, 0, " Terrace ", "0", "", ""},
      {"stored 9 x 1", 9, 1, "Hall", "-1", "Please enter a valid sort order.", "edtSortOrder"},
      {"fraction", 6, 4, "Hall", "1.5", "Please enter a valid sort order.", "edtSortOrder"},
      {"blank name", 6, 4, "   ", "3", "Please enter a table group name.", "edtName"},
      // A sub terminal refuses a table list whose names no card shows.
      {"name of 81 characters", 6, 4,
       "Hall hall hall hall hall hall hall hall hall hall hall hall hall hall hall hall h", "3", kNameRule, "edtName"},
      {"name with a right-to-left override", 6, 4, "Hall\u202E1", "3", kNameRule, "edtName"},
      {"name with a soft hyphen", 6, 4, "Ter\u00ADrace", "3", kNameRule, "edtName"},
      {"name that is an ideographic space", 6, 4, "\u3000", "3", kNameRule, "edtName"},
      {"name that is a Hangul filler", 6, 4, "\u3164", "3", kNameRule, "edtName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTableLayoutInfo layout;
    layout.LayoutId = c.columns == 0 ? "" : "l-1";
    layout.Name = "Old";
    layout.SortOrder = 20;
    layout.GridColumns = c.columns;
    layout.GridRows = c.rows;
    std::string caption, shownColumns, shownRows, focus;
    TfrmTableLayoutEditDialog dialog(nullptr);
    const bool saved = Run<TfrmTableLayoutEditDialog>(
        [&](TfrmTableLayoutEditDialog* d) {
          caption = FromQ(d->Caption());
          shownColumns = FromQ(d->cboColumns->currentText());
          shownRows = FromQ(d->cboRows->currentText());
          Type(d->edtName, c.name);
          Type(d->edtSortOrder, c.sort);
          // Only the case that is saved picks another column count. The rows are left alone, which
          // lets the checks below tell a chosen value (7) from a preset one (3).
          if (*c.message == 0) {
            d->cboColumns->setCurrentIndex(d->cboColumns->findText("7"));
            SaveScreenshot(d, "table-group-dialog-en");
          }
          Tap(d->OkButton());
          // Read right after the tap, while a refused dialog is still open. The name stays empty
          // when no widget has the focus.
          if (d->focusWidget()) focus = FromQ(d->focusWidget()->objectName());
        },
        [&] { return dialog.Execute(layout); });
    // A layout that brings 0 x 0 is offered a 5 x 3 grid instead of an empty choice.
    if (c.columns == 0) {
      EXPECT_EQ(caption, "Add Table Group");
      EXPECT_EQ(shownColumns + "x" + shownRows, "5x3");
    } else {
      EXPECT_EQ(caption, "Edit Table Group");
    }
    // A stored size outside the lists is moved to the nearest entry: 9 columns become 8 and 1 row
    // becomes 2.
    if (c.columns == 9) {
      EXPECT_EQ(shownColumns + "x" + shownRows, "8x2");
    }
    if (*c.message) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
      EXPECT_EQ(focus, c.focus);
      // The name typed was not "Old" in any of these cases, so this shows that a refusal writes
      // nothing into the record.
      EXPECT_EQ(layout.Name, "Old");
    } else {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(TakeMessages().empty());
      // Typed as " Terrace " with blanks on both sides, which are trimmed before saving.
      EXPECT_EQ(layout.Name, "Terrace");
      EXPECT_EQ(layout.SortOrder, 0);
      EXPECT_EQ(layout.GridColumns, 7);
      EXPECT_EQ(layout.GridRows, 3);
    }
  }
}

TEST_F(TableEditDialogsTest, ANewTableHidesItsSortOrderAndKeepsTheOneGiven) {
  TTableInfo table;
  // No TableId is given, and the dialog treats the record as a new table: it says Add Table and
  // hides the sort order.
  table.TableName = "테이블 5";
  table.SortOrder = 50;
  table.LayoutGridColumns = 4;
  table.LayoutGridRows = 2;
  // Wider than the grid of 4 columns on purpose. The dialog offers 1 to 4 and preselects 4, and 4
  // is also what it saves.
  table.GridColSpan = 6;
  std::vector<std::string> columnItems, rowItems;
  bool sortShown = true;
  std::string caption, preselected;
  TfrmTableEditDialog dialog(nullptr);
  const bool saved = Run<TfrmTableEditDialog>(
      [&](TfrmTableEditDialog* d) {
        caption = FromQ(d->Caption());
        sortShown = d->edtSortOrder->isVisible();
        for (int i = 0; i < d->cboColSpan->count(); ++i) columnItems.push_back(FromQ(d->cboColSpan->itemText(i)));
        for (int i = 0; i < d->cboRowSpan->count(); ++i) rowItems.push_back(FromQ(d->cboRowSpan->itemText(i)));
        preselected = FromQ(d->cboColSpan->currentText()) + "x" + FromQ(d->cboRowSpan->currentText());
        Type(d->edtName, "  ");
        Tap(d->OkButton());
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please enter a table name."});
        // Two names that break the rule in different ways, by length and by an invisible
        // character, get the same message. The dialog stays open in between, so one run covers
        // both.
        for (const std::string& bad : {std::string(81, 'w'), std::string("Window\u200B1")}) {
          Type(d->edtName, bad);
          Tap(d->OkButton());
          EXPECT_EQ(TakeMessages(), std::vector<std::string>{kNameRule}) << bad;
        }
        Type(d->edtName, "Window 1");
        // Index 1 is the entry "2", since the list starts at "1"; the row span saved is therefore
        // 2.
        d->cboRowSpan->setCurrentIndex(1);
        SaveScreenshot(d, "table-dialog-new-en");
        Tap(d->OkButton());
      },
      [&] { return dialog.Execute(table); });
  EXPECT_TRUE(saved);
  EXPECT_EQ(caption, "Add Table");
  EXPECT_FALSE(sortShown);
  EXPECT_EQ(columnItems, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(rowItems, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(preselected, "4x1");
  EXPECT_EQ(table.TableName, "Window 1");
  // The hidden field must not overwrite the order the caller chose.
  EXPECT_EQ(table.SortOrder, 50);
  EXPECT_EQ(table.GridColSpan, 4);
  EXPECT_EQ(table.GridRowSpan, 2);
}

// The three bad entries and the good one are typed in a single run of the dialog, which only works
// because a refusal keeps it open and puts the focus back into the field.
TEST_F(TableEditDialogsTest, AnExistingTableValidatesItsSortOrder) {
  TTableInfo table;
  table.TableId = "t-1";
  table.TableName = "3";
  table.SortOrder = 30;
  bool sortShown = false;
  std::string caption;
  TfrmTableEditDialog dialog(nullptr);
  const bool saved = Run<TfrmTableEditDialog>(
      [&](TfrmTableEditDialog* d) {
        caption = FromQ(d->Caption());
        sortShown = d->edtSortOrder->isVisible();
        EXPECT_EQ(d->cboColSpan, nullptr);  // no grid given: no size lists
        for (const char* bad : {"-1", "1.5", "x"}) {
          Type(d->edtSortOrder, bad);
          Tap(d->OkButton());
          EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please enter a valid sort order."}) << bad;
          EXPECT_EQ(FromQ(d->focusWidget()->objectName()), "edtSortOrder");
        }
        // The smallest value accepted: -1 was refused just before, 0 is saved.
        Type(d->edtSortOrder, "0");
        SaveScreenshot(d, "table-dialog-edit-en");
        Tap(d->OkButton());
      },
      [&] { return dialog.Execute(table); });
  EXPECT_TRUE(saved);
  EXPECT_EQ(caption, "Edit Table");
  EXPECT_TRUE(sortShown);
  EXPECT_EQ(table.SortOrder, 0);
  // Without size lists there is nothing to choose, and the table ends up one column wide.
  EXPECT_EQ(table.GridColSpan, 1);
}

}  // namespace
}  // namespace varnel::test
