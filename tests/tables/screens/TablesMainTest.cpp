// The table board on a main terminal, driven by taps with scripted message
// boxes: the default hall's cards, the move, merge and split modes changing
// the database as the move services say (asked of the sqlite3 shell), the
// refusals with their texts (a foreign edit lock, the sales screen's
// reason, a sub terminal), the split-in-progress mark, and screenshots of
// the board in each theme and of a mode's hint bar.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppUiText.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "tables/screens/untTableSplitDialog.h"
#include "tables/screens/untTablesMain.h"
#include "ui/AppTheme.h"

namespace varnel::test {
namespace {

// The split dialog shows inside the popup host: act on it once it does.
void WhenSplitDialogShows(std::function<void(TfrmTableSplitDialog*)> act) {
  // The callback is copied because it runs later, when the popup host is up and this function has
  // returned. Arm it before the tap that opens the dialog, as the split test does. A failed ASSERT
  // leaves just the inner lambda, so a caller must check for itself that its callback ran.
  WhenModalShows<TAppPopupHostForm>([act](TAppPopupHostForm* host) {
    TfrmTableSplitDialog* d = host->findChild<TfrmTableSplitDialog*>();
    ASSERT_NE(d, nullptr);
    act(d);
  });
}

// Ids of three of the four tables in the default hall; the board's texts call them "1", "2" and
// "3".
constexpr const char* kA = "local-hall-table-1";
constexpr const char* kB = "local-hall-table-2";
constexpr const char* kC = "local-hall-table-3";

// Tests put orders in the database with Ring, build the board with Board, then tap cards and
// compare the scripted dialogs' texts with the stored rows. The edit locks and split marks are
// reached through static calls, not through an object of the fixture, so they are cleared on both
// sides of a test.
class TablesMainTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    ResetUiState();
    SetAppLang(TAppLang::English);
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubTableGuard::ClearAll();
    // The amounts checked below build on these two prices: two lattes and one tea make 2 × 5,500 +
    // 5,000 = 16,000.
    Menu("m-latte", "Latte", 5500);
    Menu("m-tea", "Tea", 5000);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The board goes first, while the scripted dialogs, the database and the services it may still
    // use exist.
    board_.reset();
    dialogs_.reset();
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubTableGuard::ClearAll();
    ResetUiState();
    SalesFlowTest::TearDown();
  }
  // Stores an order through a sales service of its own, bypassing the board, so a board that is
  // already open needs ReloadData to learn of it. A quantity of 0 leaves that menu out; at least
  // one should be positive, or the saved cart is empty.
  void Ring(const std::string& table, int latte, int tea, int32_t guests = 2) {
    TSalesFlowService f;
    if (latte > 0) f.Cart->AddItem("m-latte", "Latte", 5500, {}, latte, TTaxTreatment::ttTaxable, "");
    if (tea > 0) f.Cart->AddItem("m-tea", "Tea", 5000, {}, tea, TTaxTreatment::ttTaxable, "");
    f.SaveTableCart(kStore, table, guests);
  }
  TfrmTablesMain& Board() {
    // The new board is built before the old one is destroyed, and references from an earlier call
    // then dangle. Tests that loop therefore take the reference anew in each round.
    board_ = std::make_unique<TfrmTablesMain>(nullptr);
    // A fixed size keeps the screenshots comparable between runs.
    board_->resize(1280, 760);
    board_->show();
    board_->ReloadData();
    Pump();
    return *board_;
  }
  // Needs a prior call of Board. A missing card fails the test and ends this helper, but the
  // calling test runs on.
  void TapTable(const std::string& id) {
    TAppTableCard* card = board_->CardOfTable(id);
    ASSERT_NE(card, nullptr) << id;
    Tap(card);
  }
  // The shell opens the file on its own connection, so it sees committed data and not what a
  // transaction still holds. Trimming drops the final line break, while the breaks between rows
  // stay.
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  std::string ActiveTableOf(const std::string& orderId) {
    return Shell("SELECT table_id FROM table_orders WHERE table_order_id = '" + orderId + "' AND status = 'active';");
  }
  // Empty when the table is free, which the tests use to check that a table was vacated.
  std::string ActiveOrderOn(const std::string& table) {
    return Shell("SELECT table_order_id FROM table_orders WHERE table_id = '" + table + "' AND status = 'active';");
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& d : dialogs_->Shown) out.push_back(d.Text);
    return out;
  }
  // Questions and notices land in the same list. After a Yes the result notice is last and the
  // question is the one before it, hence the size() - 2 in the merge and split tests.
  std::string LastText() const { return dialogs_->Shown.empty() ? std::string() : dialogs_->Shown.back().Text; }

  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TfrmTablesMain> board_;
};

TEST_F(TablesMainTest, TheHallShowsItsTablesAndATapOpensOne) {
  Ring(kA, 2, 1, 3);
  TfrmTablesMain& b = Board();
  ASSERT_EQ(b.VisibleTabs().size(), 1u);
  EXPECT_TRUE(b.VisibleTabs()[0]->Active());
  EXPECT_EQ(b.VisibleCardCount(), 4);
  EXPECT_FALSE(b.PageLabel()->isVisible()) << "one page: no pager";
  TAppTableCard* a = b.CardOfTable(kA);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->HasActiveOrder());
  EXPECT_EQ(a->GuestCount(), 3);
  EXPECT_EQ(a->TotalAmount(), 16000);
  EXPECT_FALSE(b.CardOfTable(kB)->HasActiveOrder());
  // One occupied table: move and split are on, merge is not.
  EXPECT_TRUE(b.MoveButton()->isEnabled());
  EXPECT_TRUE(b.SplitButton()->isEnabled());
  EXPECT_FALSE(b.MergeButton()->isEnabled());
  // Called directly because the button is disabled, so a tap could not reach the check for two
  // occupied tables.
  b.StartMergeMode();
  EXPECT_EQ(LastText(), "At least two occupied tables are required to merge.");
  EXPECT_EQ(b.ActionMode(), TTableActionMode::None);

  // The help button asks the host for the table-order help.
  std::vector<int> helps;
  b.OnHelpRequested = [&](QWidget*, int kind) { helps.push_back(kind); };
  Tap(b.HelpButton());
  EXPECT_EQ(helps, std::vector<int>{0});

  std::vector<TTableInfo> opened;
  // A free table opens too: the host gets its data with HasActiveOrder false, and the card becomes
  // the selected one.
  b.OnOpenTable = [&](TfrmTablesMain*, const TTableInfo& t) { opened.push_back(t); };
  TapTable(kB);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].TableId, kB);
  EXPECT_FALSE(opened[0].HasActiveOrder);
  EXPECT_TRUE(b.CardOfTable(kB)->Selected());

  // A table another terminal edits is refused with the owner's name.
  nlohmann::ordered_json answer;
  int status = 0;
  // The lock is taken behind the board's back; the reload that follows brings it to the card.
  ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(kA, ActiveOrderOn(kA), "pos-2", "POS 2", answer, status));
  b.ReloadData();
  EXPECT_TRUE(b.CardOfTable(kA)->LockedByOtherTerminal());
  EXPECT_NE(b.CardOfTable(kA)->ItemSummary().find("사용 중: POS 2"), std::string::npos);
  TapTable(kA);
  // Still the one opening from before: the refusal comes before the host's callback.
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(LastText(), "Being edited on another terminal: POS 2");
}

// A holder that never got a name of its own sends its role's default: the
// board names it in its own language, on the card, in the summary and in
// the refusal.
TEST_F(TablesMainTest, AHolderWithoutANameOfItsOwnIsNamedInTheBoardsLanguage) {
  Ring(kA, 2, 1, 3);
  struct TCase {
    const char* Sent;
    TAppLang Lang;
    const char* Shown;
    const char* Refusal;
  };
  // The role's default is recognised even with spaces around it, so " 서브 " becomes "주문 서브" on a
  // Korean board. "서브 2" is more than the default, counts as a name of its own and is shown as
  // sent.
  const TCase cases[] = {
      {"서브", TAppLang::English, "Order sub", "Being edited on another terminal: Order sub"},
      {" 서브 ", TAppLang::Korean, "주문 서브", "다른 단말에서 편집 중입니다: 주문 서브"},
      {"메인", TAppLang::English, "Main", "Being edited on another terminal: Main"},
      {"서브 2", TAppLang::English, "서브 2", "Being edited on another terminal: 서브 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sent);
    // The language holds for one round and must be set before the board is built and its texts are
    // made.
    TThreadAppLangScope lang(c.Lang);
    TfrmTablesMain& b = Board();
    nlohmann::ordered_json answer;
    int status = 0;
    ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(kA, ActiveOrderOn(kA), "sub-3", c.Sent, answer, status));
    b.ReloadData();
    EXPECT_EQ(b.CardOfTable(kA)->LockOwnerText(), c.Shown);
    // The words before the name are the same in each case here; the name is the part that follows
    // the language.
    EXPECT_NE(b.CardOfTable(kA)->ItemSummary().find(std::string("사용 중: ") + c.Shown), std::string::npos)
        << b.CardOfTable(kA)->ItemSummary();
    TapTable(kA);
    EXPECT_EQ(LastText(), c.Refusal);
    // Moving it is refused with the same name.
    Tap(b.MoveButton());
    // The refused pick leaves the move mode running, so the button is tapped once more below to
    // end it before the next case.
    TapTable(kA);
    EXPECT_EQ(LastText(), UiTextEditedByAnotherTerminal(c.Shown));
    Tap(b.MoveButton());
    TLocalHubEditLockService::ClearAll();
  }
}

// Opening the board closes the stale table orders (one without an order,
// one whose order is paid) in a write of their own: the file says so (read
// by the sqlite3 shell), the board shows those tables free and keeps the
// unpaid one, and no write lock is left behind, whether anything was stale
// or not.
TEST_F(TablesMainTest, OpeningTheBoardStoresTheStaleCloseAndLeavesNoWriteLock) {
  Ring(kA, 1, 0);
  Ring(kB, 0, 1);
  Ring(kC, 1, 1);
  // The two stale states are written straight into the tables; the order on the third table stays
  // untouched as the control.
  Exec("UPDATE table_orders SET order_id = NULL WHERE table_id = :t AND status = 'active'", {{"t", kA}});
  Exec("UPDATE orders SET payment_status = 'PAID' WHERE order_id = (SELECT order_id FROM table_orders WHERE "
       "table_id = :t AND status = 'active')",
       {{"t", kB}});
  const std::string statuses = "SELECT table_id || ':' || status FROM table_orders ORDER BY table_id;";
  // Shows that all three rows were still active before the board opened, so the closing seen next
  // comes from the board.
  ASSERT_EQ(Shell(statuses), "local-hall-table-1:active\nlocal-hall-table-2:active\nlocal-hall-table-3:active");
  TfrmTablesMain& b = Board();
  EXPECT_EQ(Shell(statuses), "local-hall-table-1:closed\nlocal-hall-table-2:closed\nlocal-hall-table-3:active");
  EXPECT_FALSE(b.CardOfTable(kA)->HasActiveOrder());
  EXPECT_FALSE(b.CardOfTable(kB)->HasActiveOrder());
  EXPECT_TRUE(b.CardOfTable(kC)->HasActiveOrder());
  // An empty string means that nothing refused the write lock, so no transaction of the board
  // still holds it.
  EXPECT_EQ(WriteLockRefusal(DbPath()), "");
  // The count of 2 is the table without an order plus the table with the paid one.
  EXPECT_TRUE(ContainsText(ReadLog(), "Tables.LoadTablesFromDatabase: reconcile stale=2"));
  EXPECT_FALSE(ContainsText(ReadLog(), "refused"));

  b.ReloadData();
  Pump();
  EXPECT_TRUE(ContainsText(ReadLog(), "Tables.LoadTablesFromDatabase: reconcile stale=0"));
  EXPECT_EQ(WriteLockRefusal(DbPath()), "") << "nothing stale: the idle read stays a read";
  EXPECT_EQ(Shell(statuses), "local-hall-table-1:closed\nlocal-hall-table-2:closed\nlocal-hall-table-3:active");
}

TEST_F(TablesMainTest, MoveByTapsMovesTheOrderAndNoKeepsTheMode) {
  Ring(kA, 2, 1, 3);
  // A move keeps the table order's id and changes its table, so this id is followed from one table
  // to the other.
  const std::string order = ActiveOrderOn(kA);
  TfrmTablesMain& b = Board();
  Tap(b.MoveButton());
  EXPECT_EQ(b.ActionMode(), TTableActionMode::Move);
  EXPECT_TRUE(b.HintBar()->isVisible());
  EXPECT_EQ(b.HintLabel()->text().toStdString(), "Select the table to move.");
  EXPECT_FALSE(b.HelpButton()->isEnabled());
  // A free table cannot be the source; the refusal keeps the mode, and the next tap can pick
  // another one.
  TapTable(kB);
  EXPECT_EQ(LastText(), "Select a table with an active order first.");
  TapTable(kA);
  EXPECT_EQ(b.HintLabel()->text().toStdString(), "\"1\" → select an empty destination table.");
  SaveScreenshot(&b, "tables_board_move_hint");
  // Tapping the source again goes back a step.
  TapTable(kA);
  EXPECT_TRUE(b.PickingSource());
  // Picks the source again, since the tap before it had dropped it.
  TapTable(kA);
  TapTable(kC);  // answered No (no answer scripted)
  ASSERT_FALSE(dialogs_->Shown.empty());
  EXPECT_EQ(dialogs_->Shown.back().Caption, "Move Table");
  EXPECT_EQ(LastText(),
            "Move order from \"1\" to \"3\"?\r\n\r\nGuests: 3\r\nCurrent total: 16,000\r\nPrepayment and split payment "
            "history move with it.");
  EXPECT_EQ(b.ActionMode(), TTableActionMode::Move);
  // A No keeps the picked source as well as the mode, so another destination can be tapped at
  // once.
  EXPECT_FALSE(b.PickingSource());
  EXPECT_EQ(ActiveTableOf(order), kA);

  // Hiding the board ends the mode.
  b.hide();
  EXPECT_EQ(b.ActionMode(), TTableActionMode::None);
  b.show();
  // Hiding dropped both the mode and the source, so the move starts over from the button.
  Tap(b.MoveButton());
  TapTable(kA);
  // Answers are queued before the tap, because the question is asked and answered while the tap is
  // being handled.
  dialogs_->Answers.push_back(IDYES);
  TapTable(kB);
  EXPECT_EQ(ActiveTableOf(order), kB);
  EXPECT_EQ(ActiveOrderOn(kA), "");
  EXPECT_EQ(LastText(), "Moved to table \"2\".");
  EXPECT_EQ(b.ActionMode(), TTableActionMode::None);
  EXPECT_FALSE(b.HintBar()->isVisible());
  EXPECT_TRUE(b.CardOfTable(kB)->Selected());
  EXPECT_TRUE(b.CardOfTable(kB)->HasActiveOrder());
}

// Another terminal adds to a table after it was picked (the board does not
// refresh while a mode runs): the move and merge questions tell the order as
// it stands, which is what the move takes along.
TEST_F(TablesMainTest, TheQuestionsTellTheOrderAsItStandsNotAsItWasPicked) {
  // Plays the other terminal: a second service restores the table's order, adds one latte and
  // saves it with a new guest count. The board is not told.
  const auto addElsewhere = [this](const std::string& table, int32_t guests) {
    TSalesFlowService other;
    int32_t stored = 0;
    ASSERT_TRUE(other.RestoreActiveTableOrder(table, stored));
    other.Cart->AddItem("m-latte", "Latte", 5500, {}, 1, TTaxTreatment::ttTaxable, "");
    other.SaveTableCart(kStore, table, guests);
  };
  Ring(kA, 1, 1, 2);  // 10,500
  TfrmTablesMain& b = Board();
  Tap(b.MoveButton());
  TapTable(kA);
  addElsewhere(kA, 3);  // 16,000
  TapTable(kC);         // answered No
  EXPECT_EQ(LastText(),
            "Move order from \"1\" to \"3\"?\r\n\r\nGuests: 3\r\nCurrent total: 16,000\r\nPrepayment and split payment "
            "history move with it.");
  // The source is still picked after the No, so tapping the same destination asks again, and this
  // time the order moves.
  dialogs_->Answers.push_back(IDYES);
  TapTable(kC);
  // The stored total includes the latte added after the pick: 10,500 + 5,500 = 16,000.
  EXPECT_EQ(Shell("SELECT total_amount FROM table_orders WHERE table_id = '" + std::string(kC) + "' AND status = 'active';"),
            "16000");

  // The merge: both tables as they stand.
  Ring(kB, 0, 1, 1);  // 5,000
  // Ring went past the board, and merging needs two occupied tables, so the board must load the
  // second one first.
  b.ReloadData();
  Tap(b.MergeButton());
  TapTable(kC);
  addElsewhere(kC, 4);  // 21,500
  addElsewhere(kB, 2);  // 10,500
  TapTable(kB);         // answered No
  // Guests are 4 + 2 = 6, and the total is 21,500 + 10,500 = 32,000; the amounts at the time of
  // picking would have given 21,000.
  EXPECT_EQ(LastText(), "Merge \"3\" with \"2\"?\r\nTotal guests: 6\r\nCombined total: 32,000");
}

TEST_F(TablesMainTest, MergeKeepsTheOrderOfTheTablePickedFirst) {
  Ring(kA, 1, 0, 2);
  Ring(kC, 0, 2, 1);
  const std::string first = ActiveOrderOn(kA);
  TfrmTablesMain& b = Board();
  EXPECT_TRUE(b.MergeButton()->isEnabled());
  Tap(b.MergeButton());
  TapTable(kB);
  EXPECT_EQ(LastText(), "The primary table has no active order.");
  TapTable(kA);
  // The refused second table does not drop the first: the next tap on an occupied table completes
  // the merge.
  TapTable(kB);
  EXPECT_EQ(LastText(), "The second table has no active order. Select an occupied table.");
  dialogs_->Answers.push_back(IDYES);
  TapTable(kC);
  const auto& question = dialogs_->Shown[dialogs_->Shown.size() - 2];
  EXPECT_EQ(question.Caption, "Merge Tables");
  // Guests are 2 + 1 = 3, and the total is 5,500 + 2 × 5,000 = 15,500.
  EXPECT_EQ(question.Text, "Merge \"1\" with \"3\"?\r\nTotal guests: 3\r\nCombined total: 15,500");
  EXPECT_EQ(LastText(), "Tables merged into \"1\".");
  // The first table's order survives under its own id and takes in the other's items: 1 latte + 2
  // teas = 3 units. The second table is left without an active order.
  EXPECT_EQ(ActiveOrderOn(kA), first);
  EXPECT_EQ(ActiveOrderOn(kC), "");
  EXPECT_EQ(Shell("SELECT SUM(quantity) FROM table_order_items WHERE table_order_id = '" + first + "';"), "3");
  EXPECT_TRUE(b.CardOfTable(kA)->Selected());
}

TEST_F(TablesMainTest, SplitChoosesLinesMarksTheTableAndMovesThem) {
  Ring(kA, 3, 1, 2);
  TfrmTablesMain& b = Board();
  Tap(b.SplitButton());
  // The dialog: one more latte, then Next.
  bool shown = false;
  // Must be armed before the tap on the table, which does not return until the dialog has closed.
  // The flag shows that the callback really ran; without it a dialog that never opened would go
  // unnoticed here.
  WhenSplitDialogShows([&](TfrmTableSplitDialog* d) {
    shown = true;
    // One row for each order line, not for each unit: three lattes and one tea give two rows.
    // Quantities to move start at 0.
    ASSERT_EQ(d->RowCount(), 2);
    Tap(d->RowPlus(0));
    EXPECT_EQ(d->RowQuantity(0), 1);
    // Of 3 × 5,500 + 5,000 = 21,500, one latte moves and 16,000 stays.
    EXPECT_EQ(d->SummaryLabel()->text().toStdString(), "Moving 5,500 · Staying 16,000");
    SaveScreenshot(d, "table_split_dialog_from_board");
    Tap(d->OkButton());
  });
  TapTable(kA);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(b.PickingSource());
  // The mark is set once the lines are chosen and lasts until the split is done or the source is
  // dropped.
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(kA), TSubTableBlockReason::SplitInProgress);
  EXPECT_EQ(b.HintLabel()->text().toStdString(), "\"1\" → select an empty destination table.");
  dialogs_->Answers.push_back(IDYES);
  TapTable(kB);
  const auto& question = dialogs_->Shown[dialogs_->Shown.size() - 2];
  EXPECT_EQ(question.Caption, "Split Table");
  EXPECT_EQ(question.Text, "Split order from \"1\" to \"2\"?\r\n\r\nSelected lines: 1\r\nMove amount: 5,500");
  EXPECT_EQ(LastText(), "Split order from \"1\" to \"2\".");
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(kA), TSubTableBlockReason::None) << "the mark is cleared";
  const std::string moved = ActiveOrderOn(kB);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(Shell("SELECT menu_name_snapshot || 'x' || quantity FROM table_order_items WHERE table_order_id = '" + moved + "';"),
            "Lattex1");
  // Two lattes and the tea remain of the four units.
  EXPECT_EQ(Shell("SELECT SUM(quantity) FROM table_order_items WHERE table_order_id = '" + ActiveOrderOn(kA) + "';"),
            "3");

  // A cancelled dialog ends the mode; a restart clears the mark.
  Tap(b.SplitButton());
  WhenSplitDialogShows([](TfrmTableSplitDialog* d) { Tap(d->CancelButton()); });
  TapTable(kA);
  EXPECT_EQ(b.ActionMode(), TTableActionMode::None);
  Tap(b.SplitButton());
  WhenSplitDialogShows([](TfrmTableSplitDialog* d) {
    Tap(d->SelectAllButton());
    Tap(d->OkButton());
  });
  TapTable(kA);
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(kA), TSubTableBlockReason::SplitInProgress);
  // Tapping the source a second time drops it together with the chosen lines' mark, but the split
  // mode itself goes on until Cancel.
  TapTable(kA);
  EXPECT_TRUE(b.PickingSource());
  EXPECT_EQ(TLocalHubSubTableGuard::GetBlockReason(kA), TSubTableBlockReason::None);
  Tap(b.CancelButton());
  EXPECT_EQ(b.ActionMode(), TTableActionMode::None);
}

TEST_F(TablesMainTest, ForeignLocksAndTheSalesScreenRefuseWithTheirTexts) {
  Ring(kA, 1, 0);
  Ring(kC, 1, 0);
  TfrmTablesMain& b = Board();
  std::string blocked = "Cannot move or merge the table while payment is in progress.";
  // The host's answer: true refuses the table and supplies the text to show, false lets it pass.
  // The text is captured by reference, so the loop below changes it without setting the callback
  // again.
  b.TableMoveBlockQuery = [&](const std::string& id, std::string& message) {
    if (!SameTextAscii(id, kA)) return false;
    message = blocked;
    return true;
  };
  for (const std::string& text :
       {std::string("Cannot move or merge the table while payment is in progress."),
        std::string("Close split payment before you move or merge the table."),
        std::string("Finish option selection before you move or merge the table."),
        std::string("The sales screen is open for this table. Return to the table board before moving or merging.")}) {
    blocked = text;
    Tap(b.MoveButton());
    TapTable(kA);
    EXPECT_EQ(LastText(), text);
    // The refused table was not taken as the source, so the mode still waits for one.
    EXPECT_TRUE(b.PickingSource());
    Tap(b.MoveButton());  // the same button ends the mode
    EXPECT_EQ(b.ActionMode(), TTableActionMode::None);
  }
  // Without this the query would refuse the first table as merge source, and the lock on the
  // second would not be reached.
  b.TableMoveBlockQuery = nullptr;
  nlohmann::ordered_json answer;
  int status = 0;
  // With an empty holder name the refusal falls back to the terminal's id, "pos-2".
  ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(kC, ActiveOrderOn(kC), "pos-2", "", answer, status));
  Tap(b.MergeButton());
  TapTable(kA);
  TapTable(kC);
  EXPECT_EQ(LastText(), "Another terminal is editing this table: pos-2");
  EXPECT_EQ(ActiveOrderOn(kC).empty(), false) << "nothing merged";
}

TEST_F(TablesMainTest, ASubTerminalHasNoModes) {
  // The role is stored and the settings service reset before the board is built, so that the board
  // comes up as a sub terminal.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TMultiPosSettingsService::ResetForTests();
  auto board = std::make_unique<TfrmTablesMain>(nullptr);
  EXPECT_TRUE(board->IsSubTerminal());
  // The interval is in milliseconds: a sub terminal's board refreshes every three seconds.
  EXPECT_EQ(board->RefreshTimer()->interval(), 3000);
  // Called directly, so the refusal is checked in the mode's own entry point and does not depend
  // on a button.
  board->StartMoveMode();
  EXPECT_EQ(LastText(), "Move, merge, and split are available on the main POS only.");
  EXPECT_EQ(board->ActionMode(), TTableActionMode::None);
}

TEST_F(TablesMainTest, TheBoardInEachTheme) {
  Ring(kA, 2, 1, 3);
  Ring(kC, 1, 0, 1);
  for (auto [theme, name] : {std::pair{TAppUiTheme::Classic, "classic"}, std::pair{TAppUiTheme::Scoreboard, "scoreboard"},
                             std::pair{TAppUiTheme::Storybook, "storybook"}}) {
    SCOPED_TRACE(name);
    // The theme is set first and a new board is built under it, so nothing is carried over from
    // the previous theme's board.
    SetUiTheme(theme, false);
    TfrmTablesMain& b = Board();
    EXPECT_EQ(b.VisibleCardCount(), 4);
    EXPECT_EQ(b.Board()->Color(), theme == TAppUiTheme::Classic ? 0xE2E8F0u
                                  : theme == TAppUiTheme::Scoreboard ? 0x2A2F9Au
                                                                     : 0xF7F4EBu);
    SaveScreenshot(&b, std::string("tables_board_") + name);
    // What each card shows once painted: the two tables with orders their
    // guests, elapsed time and items; the free one that it is available.
    struct TExpected {
      const char* Table;
      const char* Title;
      // Empty for an occupied table, whose title carries the guest count instead: "Table 1 · 3" is
      // table 1 with three guests.
      const char* State;
      std::vector<const char*> Items;
    } expected[] = {{kA, "Table 1 · 3", "", {"Latte", "Tea"}},
                    {kB, "Table 2", "Available", {}},
                    {kC, "Table 3 · 1", "", {"Latte"}}};
    for (const TExpected& e : expected) {
      // The painted texts are known only after a paint, so the card is grabbed before they are
      // read; the picture itself is thrown away.
      TAppTableCard* card = b.CardOfTable(e.Table);
      ASSERT_NE(card, nullptr) << e.Table;
      (void)card->grab();
      EXPECT_EQ(FromQ(card->PaintedTitle()), e.Title);
      EXPECT_EQ(FromQ(card->PaintedStateText()), e.State);
      EXPECT_EQ(card->PaintedElapsedText().isEmpty(), e.Items.empty()) << "an occupied card shows its time";
      // An ASSERT and not an EXPECT, because the loop below indexes the painted lines by the
      // expected count.
      ASSERT_EQ(card->PaintedItemLines().size(), e.Items.size()) << e.Table;
      for (size_t i = 0; i < e.Items.size(); ++i)
        EXPECT_TRUE(card->PaintedItemLines()[i].contains(ToQ(e.Items[i]))) << FromQ(card->PaintedItemLines()[i]);
    }
  }
}

}  // namespace
}  // namespace varnel::test
