// The orders board in the real main window on a seeded business day: the
// working and completed lists, the detail of a row, the selection across
// reloads and the completed section, an order of another day brought in
// by FocusOrder, View Order opening the sales screen read-only, an empty
// day, and screenshots in every look and both languages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "shell/MainWindowFixture.h"
#include "tables/screens/OrderListRowRenderer.h"
#include "tables/screens/OrdersBoardTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"

namespace varnel::test {
namespace {

// Drives the orders board inside a live main window and reads back what its labels, lists and
// buttons show. A test first prepares the database, then lets Shown() bring up the window and
// Board() switch it to the orders screen; taps on rows and buttons follow, with the result read
// from the widgets. Database rows and settings have to be in place before Shown(). The expected
// texts rest on the clock set in SetUp and on the rows of SeedBoardDay, so a change to either
// shifts many literals at once.
class MainWindowOrdersBoardTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Both the full order numbers, such as #20261227-01-0013, and the "today" in the completed
    // title depend on this date. The window comes up later, in each test body, so it already
    // starts on this day.
    clock_.SetLocal(2026, 12, 27, 14, 0, 0);
  }
  // Pumps between the switch and the read so that queued events have run before a test looks at
  // the board. The pointer belongs to the current window: after window_.reset() it has to be
  // fetched again.
  TfrmOrdersMain* Board(TfrmMain& w) {
    w.ShowOrdersScreen(false);
    Pump();
    return w.OrdersScreen();
  }
  static std::string Said(const QLabel* label) { return FromQ(label->text()); }
};

TEST_F(MainWindowOrdersBoardTest, TheDayIsSplitIntoWorkingAndCompletedNewestFirst) {
  SeedBoardDay();
  TfrmMain& w = Shown();
  TfrmOrdersMain* b = Board(w);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isVisible());
  // A table session (to-5) stands among the orders as a row of its own. Being picked up does not
  // by itself finish an order: o-picked-dlv is still here while o-picked-take is in the completed
  // list.
  EXPECT_EQ(BoardListIds(b, b->WorkingList()),
            (std::vector<std::string>{"to-5", "o-picked-dlv", "o-dispatched", "o-ready-dlv", "o-ready-take",
                                      "o-cooking", "o-confirmed", "o-pending"}));
  // The list is filled even while its section is collapsed, so its ids can be read before anything
  // is expanded.
  EXPECT_EQ(BoardListIds(b, b->CompletedList()),
            (std::vector<std::string>{"o-cancelled", "o-big", "o-delivered", "o-served", "o-picked-take"}));
  EXPECT_EQ(Said(b->WorkingTitleLabel()), "Orders in preparation 8");
  EXPECT_EQ(Said(b->CompletedTitleLabel()), "Completed orders today 5");
  EXPECT_EQ(Said(b->CompletedCountLabel()), "5");
  EXPECT_EQ(Said(b->TitleLabel()), "Order Management");
  // Item 1 is the second row, o-picked-dlv; the list shows its number without the date part.
  EXPECT_EQ(FromQ(b->WorkingList()->item(1)->text()), "#01-0007");
  // Collapsed: only the header of the completed section shows.
  EXPECT_FALSE(b->CompletedExpanded());
  EXPECT_EQ(b->CompletedSection()->height(), 32);
  EXPECT_TRUE(b->CompletedList()->isHidden());
  EXPECT_EQ(FromQ(b->ExpandButton()->Caption()), "View");
  EXPECT_EQ(b->ExpandButton()->ImageIndex(), 10);
  // QRect::bottom() is the last row of pixels inside the rectangle, so +1 gives the first pixel
  // below the list and +6 is the gap before the completed section.
  EXPECT_EQ(b->WorkingList()->geometry().bottom() + 1 + 6, b->CompletedSection()->y());

  // The first working row, the table session, is selected.
  ASSERT_NE(b->SelectedRow(), nullptr);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "to-5");
  EXPECT_EQ(Said(b->DetailTitleLabel()), "Table 5");
  // \xC2\xB7 is the middle dot in UTF-8. The spaces after it also end the hex escape, which would
  // otherwise swallow a following digit.
  EXPECT_EQ(Said(b->OrderNoLabel()), "#01-0013  \xC2\xB7  13:03");
  EXPECT_EQ(FromQ(b->OrderNoLabel()->toolTip()), "#20261227-01-0013");
  EXPECT_EQ(Said(b->StatusBadgeLabel()), "Pending");
  EXPECT_EQ(Said(b->ItemsCountLabel()), "1 items");
  // A table session offers help but neither viewing nor cancelling; the takeout order below has it
  // the other way round.
  EXPECT_FALSE(b->HelpButton()->isHidden());
  EXPECT_TRUE(b->ViewOrderButton()->isHidden());
  EXPECT_TRUE(b->CancelButton()->isHidden());
  SaveScreenshot(&w, "orders_board_table_session_en");

  // A takeout order: its lines, options amounts for the line, no help.
  ASSERT_TRUE(TapBoardRow(b, "o-pending"));
  EXPECT_EQ(b->SelectedRow()->UniqueId, "o-pending");
  EXPECT_EQ(Said(b->DetailTitleLabel()), "Takeout");
  EXPECT_EQ(Said(b->TotalLabel()), "Total: 12,000");
  EXPECT_EQ(Said(b->DiscountLabel()), "Discount: 500");
  EXPECT_EQ(Said(b->ItemsCountLabel()), "2 items");
  // An ASSERT, because the next lines index into the first item and would read out of range on an
  // empty list.
  ASSERT_EQ(b->ItemRenderer().RowCount(), 2);
  EXPECT_EQ(b->ItemRenderer().Items()[0].Price, 9000) << "4,500 x 2, the option shown on its own line";
  EXPECT_EQ(b->ItemRenderer().Items()[0].Options.at(0).Price, 500);
  EXPECT_TRUE(b->EmptyStateLabel()->isHidden());
  EXPECT_TRUE(b->HelpButton()->isHidden());
  EXPECT_FALSE(b->ViewOrderButton()->isHidden());
  EXPECT_FALSE(b->CancelButton()->isHidden());
  EXPECT_FALSE(b->NextStatusButton()->isHidden());
  EXPECT_EQ(FromQ(b->NextStatusButton()->Caption()), "Confirm Order");
  // A row without lines shows the empty state.
  ASSERT_TRUE(TapBoardRow(b, "o-cooking"));
  EXPECT_EQ(Said(b->DetailTitleLabel()), "Table") << "a table order from the QR channel is no takeaway";
  EXPECT_FALSE(b->EmptyStateLabel()->isHidden());
  EXPECT_EQ(Said(b->ItemsCountLabel()), "0 items");
}

TEST_F(MainWindowOrdersBoardTest, CompletedRowsOpenCollapseAndKeepTheirSelectionOnlyWhileOpen) {
  SeedBoardDay();
  TfrmMain& w = Shown();
  TfrmOrdersMain* b = Board(w);
  Tap(b->ExpandButton());
  EXPECT_TRUE(b->CompletedExpanded());
  EXPECT_FALSE(b->CompletedList()->isHidden());
  EXPECT_EQ(FromQ(b->ExpandButton()->Caption()), "Collapse");
  EXPECT_EQ(b->ExpandButton()->ImageIndex(), 9);
  const int column = b->LeftColumn()->height();
  // The first check ties the section to CompletedListHeight, the second pins that formula with
  // plain numbers. Five rows want 5 * 82 + 12 = 422, but the cap is 420, so here the column's
  // share decides: a column of 700 gives 315 and a section of 347. The lower bound of 94 is one
  // row, 82 + 12.
  EXPECT_EQ(b->CompletedSection()->height(), 32 + CompletedListHeight(5, column));
  EXPECT_EQ(b->CompletedSection()->height(), 32 + std::min(5 * 82 + 12, std::clamp(column * 45 / 100, 94, 420)));

  // The big order: its amount above 2^31 in full.
  ASSERT_TRUE(TapBoardRow(b, "o-big"));
  EXPECT_EQ(Said(b->TotalLabel()), "Total: 3,000,000,000");
  EXPECT_EQ(Said(b->StatusBadgeLabel()), "Paid");
  EXPECT_TRUE(b->CancelButton()->isHidden()) << "paid";
  // Both lists share one selection, so picking a completed row has to clear the working list.
  EXPECT_TRUE(b->WorkingList()->selectedItems().isEmpty());
  // Reloaded, it stays selected while the section is open.
  b->ReloadData();
  ASSERT_NE(b->SelectedRow(), nullptr);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "o-big");
  // The cancelled order: struck-out total and lines.
  ASSERT_TRUE(TapBoardRow(b, "o-cancelled"));
  EXPECT_TRUE(b->TotalLabel()->font().strikeOut());
  EXPECT_EQ(b->TotalLabel()->palette().color(QPalette::WindowText), QColor(0xDD, 0x77, 0x77));
  EXPECT_FALSE(b->StrikeLine()->isHidden());
  EXPECT_EQ(b->StrikeLine()->height(), 1);
  EXPECT_EQ(b->StrikeLine()->x(), b->TotalLabel()->x() + 8);
  // The strike over an item line is a child panel found by its object name, not a font attribute
  // as on the total.
  EXPECT_NE(b->ItemRenderer().Row(0)->findChild<TAppPanel*>(TOrderItemViewRenderer::kStrikeName), nullptr);
  SaveScreenshot(&w, "orders_board_cancelled_en");
  // Collapsing with a completed row selected clears the detail.
  Tap(b->ExpandButton());
  EXPECT_FALSE(b->CompletedExpanded());
  EXPECT_EQ(b->SelectedRow(), nullptr);
  EXPECT_EQ(Said(b->DetailTitleLabel()), "No order");
  EXPECT_EQ(Said(b->OrderNoLabel()), "#-");
  EXPECT_TRUE(b->StatusBadge()->isHidden());
  EXPECT_EQ(Said(b->TotalLabel()), "Total: 0");
  EXPECT_TRUE(b->OrderSheetButton()->isHidden());
  // The next reload selects the first working row again.
  b->ReloadData();
  ASSERT_NE(b->SelectedRow(), nullptr);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "to-5");
}

TEST_F(MainWindowOrdersBoardTest, FocusOrderBringsInAnotherDayUntilTheNextReload) {
  SeedBoardDay();
  TfrmMain& w = Shown();
  TfrmOrdersMain* b = Board(w);
  // Taken before any focus call, as the baseline for the row counts below.
  const size_t rows = b->Rows().size();
  // Empty, blank and unknown ids must all fail without side effects: same rows, no focus mode, and
  // the first working row still selected.
  for (const char* id : {"", "   ", "no-such-order"}) {
    EXPECT_FALSE(b->FocusOrder(id)) << "'" << id << "'";
    EXPECT_EQ(b->Rows().size(), rows);
    EXPECT_FALSE(b->FocusMode());
    EXPECT_EQ(b->SelectedRow()->UniqueId, "to-5");
  }
  // The blanks around the id are ignored. The order joins the rows as one extra entry and its
  // section opens to show it; the title then drops "today" and the count.
  ASSERT_TRUE(b->FocusOrder(" o-old "));
  EXPECT_TRUE(b->FocusMode());
  EXPECT_EQ(b->Rows().size(), rows + 1);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "o-old");
  EXPECT_TRUE(b->CompletedExpanded());
  EXPECT_EQ(Said(b->CompletedTitleLabel()), "Completed orders");
  EXPECT_EQ(Said(b->OrderNoLabel()), "#01-0042  \xC2\xB7  12:02");
  // Asked again, the row is replaced, not added twice.
  ASSERT_TRUE(b->FocusOrder("o-old"));
  EXPECT_EQ(b->Rows().size(), rows + 1);
  // A table session is found by its order.
  ASSERT_TRUE(b->FocusOrder("o-t5"));
  // The search was for the order o-t5, but the selected row carries the session's id, to-5.
  EXPECT_EQ(b->SelectedRow()->UniqueId, "to-5");
  // Reloading drops the extra row again, so the navigator call below has to bring o-old in anew.
  b->ReloadData();
  EXPECT_FALSE(b->FocusMode());
  EXPECT_EQ(b->Rows().size(), rows);
  EXPECT_EQ(Said(b->CompletedTitleLabel()), "Completed orders today 5");
  // Through the window: the recovery entry point.
  AppNavigator().ShowOrdersScreenForOrder("o-old");
  EXPECT_EQ(DialogsWith("could not be found in the order screen"), 0);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "o-old");
}

TEST_F(MainWindowOrdersBoardTest, ViewOrderOpensTheOrderReadOnlyOnTheSalesScreen) {
  SeedBoardDay();
  TfrmMain& w = Shown();
  TfrmOrdersMain* b = Board(w);
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  EXPECT_EQ(FromQ(b->ViewOrderButton()->Caption()), "View Order");
  Tap(b->ViewOrderButton());
  // Lets queued events run before the current screen is read.
  Pump();
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  ASSERT_NE(w.SalesScreen(), nullptr);
  // Kind and OrderId show that the tapped row's id travelled with the switch; the view mode shows
  // that the sales screen acted on it.
  EXPECT_EQ(w.SalesScreen()->EntryContext().Kind, kSalesEntryOrderReview);
  EXPECT_EQ(w.SalesScreen()->EntryContext().OrderId, "o-confirmed");
  EXPECT_TRUE(w.SalesScreen()->OrderViewMode());
}

TEST_F(MainWindowOrdersBoardTest, ADayWithoutOrders) {
  // Creates the table layout's schema but seeds no orders, so both lists start empty.
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  TfrmMain& w = Shown();
  TfrmOrdersMain* b = Board(w);
  EXPECT_EQ(b->WorkingList()->count(), 0);
  EXPECT_EQ(b->CompletedList()->count(), 0);
  EXPECT_EQ(b->SelectedRow(), nullptr);
  EXPECT_EQ(Said(b->DetailTitleLabel()), "No order");
  EXPECT_EQ(Said(b->ItemsCountLabel()), "0 items");
  EXPECT_FALSE(b->EmptyStateLabel()->isHidden());
  EXPECT_EQ(FromQ(b->ExpandButton()->Caption()), "View");
  Tap(b->ExpandButton());
  EXPECT_FALSE(b->CompletedExpanded()) << "nothing to open";
  // These buttons act on the selected row; with none selected, all five have to be hidden.
  for (TAppTileButton* button :
       {b->OrderSheetButton(), b->ViewOrderButton(), b->NextStatusButton(), b->CancelButton(), b->HelpButton()})
    EXPECT_TRUE(button->isHidden());
  SaveScreenshot(&w, "orders_board_empty_en");
}

TEST_F(MainWindowOrdersBoardTest, ScreenshotsInEveryLookAndLanguage) {
  SeedBoardDay();
  struct TLook {
    const char* Name;
    TAppUiTheme Theme;
    TColor Frame;
  };
  // Frame is the colour the board itself must report once the look is applied.
  const TLook looks[] = {{"classic", TAppUiTheme::Classic, 0xE8EEF5},
                         {"scoreboard", TAppUiTheme::Scoreboard, 0x2A2F9A},
                         {"storybook", TAppUiTheme::Storybook, 0xF7F4EB}};
  for (const TLook& look : looks) {
    for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
      SCOPED_TRACE(std::string(look.Name) + (lang == TAppLang::Korean ? " ko" : " en"));
      // The old window goes first, so that no widget is alive while look and language change. Both
      // are then set twice, as stored settings and in the running process, before Shown() brings
      // up the next window.
      window_.reset();
      TServerSessionService::SetAppSetting("ui_theme", UiThemeToText(look.Theme));
      TServerSessionService::SetAppSetting("app_language", lang == TAppLang::Korean ? "ko" : "en");
      SetUiTheme(look.Theme, false);
      SetAppLang(lang);
      TfrmMain& w = Shown();
      TfrmOrdersMain* b = Board(w);
      EXPECT_EQ(b->Color(), look.Frame);
      EXPECT_EQ(Said(b->DetailTitleLabel()), lang == TAppLang::Korean ? "테이블 5" : "Table 5");
      EXPECT_EQ(Said(b->WorkingTitleLabel()),
                lang == TAppLang::Korean ? "조리 중인 주문 8" : "Orders in preparation 8");
      // Only the classic look spells the caption out and so depends on the language; the others
      // shrink the button to a 28 pixel "?".
      if (look.Theme == TAppUiTheme::Classic) {
        EXPECT_EQ(FromQ(b->HelpButton()->Caption()), lang == TAppLang::Korean ? "도움말" : "Help");
      } else {
        EXPECT_EQ(FromQ(b->HelpButton()->Caption()), "?");
        EXPECT_EQ(b->HelpButton()->width(), 28);
      }
      // Opened so that the screenshot shows completed rows too. The tapped row is a working one,
      // whose next step is dispatch, where o-pending above had "Confirm Order".
      Tap(b->ExpandButton());
      ASSERT_TRUE(TapBoardRow(b, "o-ready-dlv"));
      EXPECT_EQ(FromQ(b->NextStatusButton()->Caption()), lang == TAppLang::Korean ? "배차 등록" : "Dispatch");
      SaveScreenshot(&w, std::string("orders_board_") + look.Name + (lang == TAppLang::Korean ? "_ko" : "_en"));
    }
  }
  // The look lives in the process, not in the window, and would otherwise carry over into the
  // tests that run after this one.
  SetUiTheme(TAppUiTheme::Classic, false);
  ResetOrderListRowTheme();
}

}  // namespace
}  // namespace varnel::test
