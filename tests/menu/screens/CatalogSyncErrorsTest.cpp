// The sync errors dialog offscreen: type labels, statuses and hold reasons
// in the grid, the details of each kind of row, which buttons may act, what
// Execute answers for each button and for Escape, and the layout's limits.
#include <QHeaderView>
#include <QScrollBar>

#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untCatalogSyncErrors.h"

namespace varnel::test {
namespace {

// Feeds hand-made error rows to TfrmCatalogSyncErrors and compares what the dialog shows and
// answers with literal texts, colours and sizes. Issue builds a plain row, and Held builds on it
// to make a menu-to-option-group link that waits for a decision. The rows enter either as a whole
// list through SetIssues or page by page through the callback given to SetIssueSource. Tests that
// only look at the dialog read it directly after that, while those that need an answer go through
// the fixture's Run, which opens it modally.
TCatalogSyncErrorInfo Issue(const std::string& type, const std::string& id, const std::string& name) {
  TCatalogSyncErrorInfo i;
  i.EntityType = type;
  i.LocalId = id;
  i.DisplayName = name;
  // Code is the item's own code in the grid's third column, as in "C-m-1"; it is not ErrorCode,
  // which appears in the details or decides a held row's reason.
  i.Code = "C-" + id;
  return i;
}

// Held rows share one display name and one group and menu, so a test tells them apart by LocalId
// and by the reason that ErrorCode leads to.
TCatalogSyncErrorInfo Held(const std::string& id, const std::string& code) {
  TCatalogSyncErrorInfo i = Issue("menu_option_group", id, "Latte / Size");
  i.ErrorCode = code;
  i.OptionGroupId = "g-1";
  i.MenuId = "m-1";
  // This flag is what turns a row into a held one: "Needs decision" as its status, Remove link
  // enabled, and no share in Retry.
  i.IsHold = true;
  return i;
}

// Adds the modal run to the shared dialog fixture; tests that don't need Execute's answer leave it
// aside.
class CatalogSyncErrorsTest : public MenuDialogTest {
 protected:
  // Runs Execute while act drives the dialog; the answer and the row.
  int Run(TfrmCatalogSyncErrors& d, const std::function<void(TfrmCatalogSyncErrors*)>& act,
          TCatalogSyncErrorInfo& row) {
    // Proves the popup really appeared; without it a dialog that returned at once could still
    // match an expected answer.
    bool acted = false;
    // The hook has to be in place before Execute, because Execute comes back only after the dialog
    // has closed.
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm*) {
      acted = true;
      act(&d);
      // If act has not ended the dialog, Close does, so Execute can return. A button that does
      // nothing therefore shows up as Close's answer, 2. This also covers an ASSERT that leaves
      // act early.
      if (d.ModalResult() == mrNone) Tap(d.SyncErrorClose);
    });
    const int result = d.Execute(row);
    EXPECT_TRUE(acted);
    return result;
  }
};

// The issues and the expected rows run in parallel: the row at index r describes issue r, so a new
// issue needs its line at the same place. Two entries cover the fallbacks: the type
// "store_setting" has no label and is shown raw, and the hold code "server_said_no" gets the
// general sentence.
TEST_F(CatalogSyncErrorsTest, TheGridShowsTypeLabelsStatusesAndReasons) {
  TCatalogSyncErrorInfo deleted = Issue("menu", "m-2", "Old menu");
  deleted.IsDeleted = true;
  // The padding must be gone in the grid, where "gone on server" is expected.
  deleted.ErrorMessage = "  gone on server  ";
  TCatalogSyncErrorInfo orphan = Issue("option_item", "i-1", "Large");
  // A deleted parent changes the status text, while the missing message still gives the standard
  // "no detailed information" reason.
  orphan.ParentDeleted = true;
  TCatalogSyncErrorInfo plain = Issue("category", "c-1", "Coffee");
  plain.ErrorMessage = "duplicate code";
  const std::vector<TCatalogSyncErrorInfo> issues = {
      plain, deleted, Issue("option_group", "g-1", "Size"), orphan, Held("l-1", "group_deleted"),
      Held("l-2", "group_missing"), Held("l-3", "parent_deleted"), Held("l-4", "server_said_no"),
      Issue("store_setting", "s-1", "Images")};
  TfrmCatalogSyncErrors d(nullptr);
  d.SetIssues(issues, true, true);
  const struct {
    const char* Type;
    const char* Status;
    const char* Reason;
  } rows[] = {
      {"Category", "Sync error", "duplicate code"},
      {"Menu", "Deletion sync error", "gone on server"},
      {"Option group", "Sync error", "No detailed error information is available."},
      {"Option item", "Parent item deleted", "No detailed error information is available."},
      {"Menu-option link", "Needs decision",
       "The option group is deleted on the server, so this link cannot be sent."},
      {"Menu-option link", "Needs decision", "The option group is not on the server, so this link cannot be sent."},
      {"Menu-option link", "Needs decision", "The menu is deleted on the server, so this link cannot be sent."},
      {"Menu-option link", "Needs decision", "The server did not accept this link."},
      {"store_setting", "Sync error", "No detailed error information is available."},
  };
  // A fatal check, since the loop below would otherwise ask for cells that do not exist.
  ASSERT_EQ(d.RowCount(), 9);
  for (int r = 0; r < 9; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(d.CellText(r, 0), rows[r].Type);
    EXPECT_EQ(d.CellText(r, 1), issues[static_cast<size_t>(r)].DisplayName);
    // This column shows Code for held rows too, so the reason's ErrorCode does not leak into it.
    EXPECT_EQ(d.CellText(r, 2), issues[static_cast<size_t>(r)].Code);
    EXPECT_EQ(d.CellText(r, 3), rows[r].Status);
    EXPECT_EQ(d.CellText(r, 4), rows[r].Reason);
  }
  const QStringList headers = {"Type", "Item name", "Code", "Status", "Failure reason"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(d.SyncErrorsGrid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
  EXPECT_EQ(FromQ(d.windowTitle()), "Sync error details");
  d.show();
  Pump();
  SaveScreenshot(&d, "catalog-sync-errors-en");

  // The language changes before the second dialog is built, so its labels are made in Korean from
  // the start. A few cells stand for the table: a type, a link, a hold status and a deletion
  // status.
  SetAppLang(TAppLang::Korean);
  TfrmCatalogSyncErrors ko(nullptr);
  ko.SetIssues(issues, true, true);
  EXPECT_EQ(ko.CellText(0, 0), "메뉴 분류");
  EXPECT_EQ(ko.CellText(4, 0), "메뉴-옵션 연결");
  EXPECT_EQ(ko.CellText(4, 3), "확인 필요");
  EXPECT_EQ(ko.CellText(1, 3), "삭제 전송 오류");
  ko.show();
  Pump();
  SaveScreenshot(&ko, "catalog-sync-errors-ko");
}

// Builds the whole details text for four kinds of row, with and without the right to act, and
// checks the three action buttons against the same case.
TEST_F(CatalogSyncErrorsTest, DetailsAndButtonsFollowTheSelectedRow) {
  TCatalogSyncErrorInfo coded = Issue("menu", "m-1", "Latte");
  coded.ErrorMessage = "price out of range";
  coded.ErrorCode = "invalid_value";
  coded.FieldName = "basePrice";
  coded.ConflictCode = "LATTE-2";
  TCatalogSyncErrorInfo deleted = Issue("menu", "m-2", "Old menu");
  deleted.IsDeleted = true;
  const std::vector<TCatalogSyncErrorInfo> issues = {coded, deleted, Held("l-1", "group_missing"),
                                                     Held("l-2", "group_deleted")};
  // The sentences are kept apart because the cases combine them differently: both held rows carry
  // removeLine and keepLine, but groupFirst follows only for "group_missing", where sending the
  // group would still help.
  const std::string removeLine =
      "[Remove link]: Deletes the option group link from this menu. The menu is sent to the server without it.";
  const std::string keepLine = "Keep as is: Close this window. The option stays on this POS, but it is not on the "
                               "server (web order, backoffice).";
  const std::string groupFirst = "If the option group has a sync error, correct that error first. When the option "
                                 "group is sent, this link is sent again automatically.";
  // Added as the last line when the terminal may not act, for plain and held rows alike.
  const std::string mainPos = "Items can be edited and retried on the main POS while no sync is running.";
  const std::string deletedLine = "Deleted items cannot be edited. Use [Retry all errors] to send again.";
  // Edit is open for a plain row and a held row but not for a deleted one; Unlink is open only for
  // held rows. Without MayAct both are off. Held rows list no "Error code:" line although their
  // ErrorCode is set, as it has already been turned into the reason.
  const struct {
    bool MayAct;
    int Row;
    std::string Details;
    bool Edit, Unlink;
  } cases[] = {
      {true, 0,
       "Menu: Latte\nprice out of range\nError code: invalid_value\nField: basePrice\nConflicting code: LATTE-2", true,
       false},
      {true, 1, "Menu: Old menu\nNo detailed error information is available.\n" + deletedLine, false, false},
      {true, 2,
       "Menu-option link: Latte / Size\nThe option group is not on the server, so this link cannot be sent.\n\n" +
           removeLine + "\n" + keepLine + "\n" + groupFirst,
       true, true},
      {true, 3,
       "Menu-option link: Latte / Size\nThe option group is deleted on the server, so this link cannot be sent.\n\n" +
           removeLine + "\n" + keepLine,
       true, true},
      {false, 0,
       "Menu: Latte\nprice out of range\nError code: invalid_value\nField: basePrice\nConflicting code: LATTE-2\n" +
           mainPos,
       false, false},
      {false, 3,
       "Menu-option link: Latte / Size\nThe option group is deleted on the server, so this link cannot be sent.\n\n" +
           removeLine + "\n" + keepLine + "\n" + mainPos,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.MayAct) + " row " + std::to_string(c.Row));
    TfrmCatalogSyncErrors d(nullptr);
    // Both flags take the same value here, so these cases do not show what either one does alone.
    d.SetIssues(issues, c.MayAct, c.MayAct);
    EXPECT_EQ(d.CurrentRow(), 0) << "the first row is selected";
    // A fresh dialog starts on row 0, so for the cases of row 0 this selects the row that is
    // already current.
    d.SelectRow(c.Row);
    EXPECT_EQ(d.DetailsText(), c.Details);
    EXPECT_EQ(d.SyncErrorEdit->isEnabled(), c.Edit);
    EXPECT_EQ(d.SyncErrorUnlink->isEnabled(), c.Unlink);
    // Retry follows MayAct whatever row is selected, because the list holds two rows that are not
    // held.
    EXPECT_EQ(d.SyncErrorRetry->isEnabled(), c.MayAct);
    // Enabled buttons wear their colours, disabled ones the grey.
    EXPECT_EQ(d.SyncErrorEdit->BaseColor(), c.Edit ? 0x3B82F6u : 0xE5E7EBu);
    // Red text marks the enabled Remove link; checking one colour on each of two buttons catches a
    // state change that fails to repaint.
    EXPECT_EQ(d.SyncErrorUnlink->TextColor(), c.Unlink ? 0xEF4444u : 0x677280u);
  }
}

// Covers the two lists with nothing to send again: no rows at all, and rows that all wait for a
// decision.
TEST_F(CatalogSyncErrorsTest, AnEmptyListAndOnlyHeldRows) {
  TfrmCatalogSyncErrors empty(nullptr);
  empty.SetIssues({}, true, true);
  // An empty list still has one blank row, so RowCount is not a count of errors.
  EXPECT_EQ(empty.RowCount(), 1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(empty.CellText(0, c), "");
  EXPECT_EQ(empty.DetailsText(), "There are no current sync errors.");
  EXPECT_FALSE(empty.SyncErrorEdit->isEnabled());
  EXPECT_FALSE(empty.SyncErrorUnlink->isEnabled());
  EXPECT_FALSE(empty.SyncErrorRetry->isEnabled());

  TfrmCatalogSyncErrors held(nullptr);
  // Both flags are true and Retry is still off: it needs at least one row that is not held.
  held.SetIssues({Held("l-1", "group_missing"), Held("l-2", "x")}, true, true);
  EXPECT_FALSE(held.SyncErrorRetry->isEnabled()) << "nothing to retry on the main terminal either";
  EXPECT_TRUE(held.SyncErrorUnlink->isEnabled());
}

// Guards against row numbers being mixed up in a long list: the selected row, the details and the
// row handed out must all be the last one.
TEST_F(CatalogSyncErrorsTest, TwoThousandErrorsScrollToTheLastWhichEditsLikeTheFirst) {
  std::vector<TCatalogSyncErrorInfo> issues;
  for (int i = 0; i < 2000; ++i) issues.push_back(Issue("menu", "m-" + std::to_string(i), "Menu " + std::to_string(i)));
  TfrmCatalogSyncErrors d(nullptr);
  d.SetIssues(issues, true, true);
  EXPECT_EQ(d.RowCount(), 2000);
  EXPECT_EQ(d.CellText(1999, 1), "Menu 1999");
  TCatalogSyncErrorInfo row;
  const int result = Run(
      d,
      [](TfrmCatalogSyncErrors* dialog) {
        QTableView* grid = dialog->SyncErrorsGrid;
        // The last row must be in view before it can be tapped, and Pump lets the grid handle the
        // scroll first.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        Pump();
        ASSERT_TRUE(TapGridRow(grid, 1999));
        EXPECT_EQ(dialog->CurrentRow(), 1999);
        // "Menu: " has 6 characters and "Menu 1999" has 9, so 15 cover the title line exactly.
        EXPECT_EQ(dialog->DetailsText().substr(0, 15), "Menu: Menu 1999");
        SaveScreenshot(dialog, "catalog-sync-errors-2000");
        Tap(dialog->SyncErrorEdit);
      },
      row);
  EXPECT_EQ(result, TfrmCatalogSyncErrors::kEdit);
  EXPECT_EQ(row.LocalId, "m-1999");
}

// Checks how many rows are read at the start and while scrolling, using a source that counts its
// own use.
TEST_F(CatalogSyncErrorsTest, APagedListReadsWhatTheGridShowsThenPagesAsItScrollsToTheLast) {
  std::vector<TCatalogSyncErrorInfo> source;
  for (int i = 0; i < 3000; ++i) source.push_back(Issue("menu", "m-" + std::to_string(i), "Menu " + std::to_string(i)));
  // The callback holds these and the source by reference, so they are declared before the dialog
  // and outlive it.
  int read = 0, calls = 0;
  TfrmCatalogSyncErrors d(nullptr);
  d.SetIssueSource(
      [&](int n, std::vector<TCatalogSyncErrorInfo>& rows) {
        ++calls;
        // The dialog's own vector serves as the read position, so rows already read must stay in
        // it. With 2990 rows held and 50 asked for, the copy runs from 2990 to 3000 and 10 is
        // returned; the next call returns 0.
        const size_t from = rows.size();
        const size_t to = std::min(source.size(), from + static_cast<size_t>(n));
        rows.insert(rows.end(), source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(to));
        read += static_cast<int>(to - from);
        return static_cast<int>(to - from);
      },
      false, true, true);
  // The header takes 44 px and a row 48, plus one row that may be cut off. A grid 500 px high
  // gives 456 / 48 = 9, plus 1, so at most 10 rows.
  const int fits = (d.SyncErrorsGrid->height() - 44) / 48 + 1;
  EXPECT_GE(read, 1);
  EXPECT_LE(read, fits) << "only the rows the grid shows";
  EXPECT_EQ(d.RowCount(), read);
  // Unlike with SetIssues, plain rows on display do not enable Retry here: the false passed after
  // the callback decides.
  EXPECT_FALSE(d.SyncErrorRetry->isEnabled()) << "the source holds no refused row";
  EXPECT_EQ(d.CurrentRow(), 0);
  EXPECT_EQ(d.DetailsText().substr(0, 12), "Menu: Menu 0");
  TCatalogSyncErrorInfo row;
  const int result = Run(
      d,
      [&](TfrmCatalogSyncErrors* dialog) {
        // A finger drags the bar to the bottom again and again: each arrival reads a page.
        QTableView* grid = dialog->SyncErrorsGrid;
        // Row 2999 exists in the grid only once the pages before it have been read, so the drag
        // must come before the tap.
        ASSERT_TRUE(DragGridToItsEnd(grid, dialog->GridModel()));
        ASSERT_EQ(dialog->RowCount(), 3000);
        EXPECT_EQ(read, 3000);
        // 3000 rows in at most 40 calls means 75 or more per call on average, counting the first
        // small read.
        EXPECT_LE(calls, 40) << "a page at a time, not a row";
        grid->scrollToBottom();
        Pump();
        ASSERT_TRUE(TapGridRow(grid, 2999));
        EXPECT_EQ(dialog->CurrentRow(), 2999);
        EXPECT_EQ(dialog->CellText(2999, 1), "Menu 2999");
        EXPECT_EQ(dialog->DetailsText().substr(0, 15), "Menu: Menu 2999");
        EXPECT_TRUE(dialog->SyncErrorEdit->isEnabled());
        SaveScreenshot(dialog, "catalog-sync-errors-paged-last");
        Tap(dialog->SyncErrorEdit);
      },
      row);
  EXPECT_EQ(result, TfrmCatalogSyncErrors::kEdit);
  EXPECT_EQ(row.LocalId, "m-2999");
}

// Ties each way out of the dialog to its number and to the row it hands back. Edit and Remove link
// return the selected row; Retry, Close and Escape return an empty one, even with a row selected.
TEST_F(CatalogSyncErrorsTest, ExecuteAnswersEachButtonAndEscape) {
  TCatalogSyncErrorInfo deleted = Issue("menu", "m-2", "Old menu");
  deleted.IsDeleted = true;
  const std::vector<TCatalogSyncErrorInfo> issues = {Issue("menu", "m-1", "Latte"), deleted, Held("l-1", "x")};
  const struct {
    const char* Case;
    int Row;
    std::function<void(TfrmCatalogSyncErrors*)> Act;
    int Result;
    const char* Id;  // the row handed out
  } cases[] = {
      {"edit", 0, [](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorEdit); }, 1, "m-1"},
      {"edit of a deleted row does nothing", 1,
       [](TfrmCatalogSyncErrors* d) {
         Tap(d->SyncErrorEdit);
         // Checked before Run taps Close: the tap on the disabled button must leave the dialog
         // open, and the 2 expected afterwards comes from Close.
         EXPECT_EQ(d->ModalResult(), mrNone);
       },
       2, ""},
      {"remove link", 2, [](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorUnlink); }, 100, "l-1"},
      {"remove link off a held row does nothing", 0,
       [](TfrmCatalogSyncErrors* d) {
         Tap(d->SyncErrorUnlink);
         EXPECT_EQ(d->ModalResult(), mrNone);
       },
       2, ""},
      {"retry all", 2, [](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorRetry); }, 6, ""},
      {"close", 0, [](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorClose); }, 2, ""},
      {"escape on the grid", 0,
       [](TfrmCatalogSyncErrors* d) {
         // With the focus on the grid, the key has to get past the table to reach the dialog.
         d->SyncErrorsGrid->setFocus();
         QTest::keyClick(d->SyncErrorsGrid, Qt::Key_Escape);
       },
       2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TfrmCatalogSyncErrors d(nullptr);
    d.SetIssues(issues, true, true);
    d.SelectRow(c.Row);
    // Starts with junk so that the empty cases prove Execute clears the row instead of leaving it
    // alone.
    TCatalogSyncErrorInfo row = Issue("junk", "junk", "junk");
    EXPECT_EQ(Run(d, c.Act, row), c.Result);
    EXPECT_EQ(row.LocalId, c.Id);
    if (!*c.Id) EXPECT_EQ(row.EntityType, "") << "an empty row";
  }
}

// Checks sizes as relations where the window decides them and as fixed pixels where the dialog
// does.
TEST_F(CatalogSyncErrorsTest, TheLayoutKeepsWholeRowsAndTheReasonColumn) {
  TfrmCatalogSyncErrors d(nullptr);
  d.SetIssues({Issue("menu", "m-1", "Latte"), Issue("menu", "m-2", "Mocha")}, true, true);
  // The default size is checked before the resize below replaces it.
  EXPECT_GE(d.width(), 660);
  EXPECT_GE(d.height(), 420);
  d.resize(900, 600);
  d.show();
  Pump();
  const int grid = d.SyncErrorsGrid->height();
  // Space that does not make a full row must go elsewhere: five rows give 44 + 5 * 48 = 284 px,
  // and 300 px would fail.
  EXPECT_EQ((grid - 44) % 48, 0) << "the header and whole data rows";
  EXPECT_GE(d.pnlDetails->height(), 168);
  EXPECT_EQ(d.pnlButtons->height(), 68);
  EXPECT_EQ(d.SyncErrorsGrid->columnWidth(0), 108);
  EXPECT_EQ(d.SyncErrorsGrid->columnWidth(3), 138);
  // The reason column takes the width left over: a viewport of 898 px gives 898 - 504 - 8 = 386.
  EXPECT_EQ(d.SyncErrorsGrid->columnWidth(4), d.SyncErrorsGrid->viewport()->width() - 504 - 8);
  // The buttons sit in their bar: three on the left in creation order, Close on the right.
  EXPECT_LT(d.SyncErrorRetry->x(), d.SyncErrorEdit->x());
  EXPECT_LT(d.SyncErrorEdit->x(), d.SyncErrorUnlink->x());
  // QRect::right() is x + width - 1, hence the extra 1: in a bar 900 px wide, a 12 px margin puts
  // it at 887.
  EXPECT_EQ(d.SyncErrorClose->geometry().right(), d.pnlButtons->width() - 12 - 1);
  EXPECT_EQ(d.SyncErrorClose->height(), 44);
  // Narrower than its minimum, the reason column keeps 140 px.
  d.setMinimumSize(0, 0);
  // Qt holds a resize to the minimum size, so that had to be dropped first. At 560 px the leftover
  // would be at most 560 - 512 = 48, which is why the lower limit of 140 applies.
  d.resize(560, 420);
  Pump();
  EXPECT_EQ(d.SyncErrorsGrid->columnWidth(4), 140);
}

}  // namespace
}  // namespace varnel::test
