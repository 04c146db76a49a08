// The split dialog on its own: quantities by plus, minus, row taps and the
// check mark, Select all and Clear, Next refused with nothing chosen, the
// amounts of a line with an amount discount, and thirty lines that scroll.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "tables/screens/untTableSplitDialog.h"

namespace varnel {
namespace {

// The split dialog shows inside the popup host: act on it once it does.
void WhenSplitDialogShows(std::function<void(TfrmTableSplitDialog*)> act) {
  // act is captured by value because the callback runs after this function has returned.
  test::WhenModalShows<TAppPopupHostForm>([act](TAppPopupHostForm* host) {
    TfrmTableSplitDialog* d = host->findChild<TfrmTableSplitDialog*>();
    ASSERT_NE(d, nullptr);
    act(d);
  });
}

// A line without options or discounts, which the tests add themselves. The id also gives the menu
// id: i1 becomes m-i1.
TTableOrderLineSnapshot Line(const std::string& id, const std::string& name, int64_t price, int32_t qty) {
  TTableOrderLineSnapshot l;
  l.TableOrderItemId = id;
  l.MenuId = "m-" + id;
  l.MenuName = name;
  l.UnitPrice = price;
  l.Quantity = qty;
  return l;
}

class TableSplitDialogTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // The expected labels and messages below are the English ones.
    SetAppLang(TAppLang::English);
  }
};

TEST_F(TableSplitDialogTest, NoLinesAnswersFalseWithoutShowing) {
  TfrmTableSplitDialog d;
  // Both outputs start with leftover values, so the checks prove that Execute clears them even
  // when it shows nothing.
  std::vector<TSplitItemInput> items{{"x", 1}};
  int32_t amount = 7;
  EXPECT_FALSE(d.Execute(nullptr, "1", {}, items, amount));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(amount, 0);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(TableSplitDialogTest, QuantitiesSummaryAndTheChosenRows) {
  test::TScriptedMessageDialogs dialogs;
  TTableOrderLineSnapshot latte = Line("i1", "Latte", 5500, 3);
  // The option adds 500 to the price of 5,500, so three lattes come to 18,000 and the three lines
  // together to 35,000.
  latte.Options.push_back({"g", "o", "Size", "Large", 500, 1});
  const std::vector<TTableOrderLineSnapshot> lines = {latte, Line("i2", "Tea", 5000, 1), Line("i3", "Cake", 6000, 2)};
  TfrmTableSplitDialog d;
  std::vector<TSplitItemInput> items;
  int32_t amount = 0;
  WhenSplitDialogShows([&](TfrmTableSplitDialog* dlg) {
    EXPECT_EQ(dlg->SourceLabel()->text().toStdString(), "Table 7") << "the table as its card names it";
    EXPECT_EQ(dlg->RowOptionsLabel(0)->text().toStdString(), "+ Large");
    EXPECT_FALSE(dlg->RowOptionsLabel(1)->isVisible());
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    // The button is disabled with nothing chosen, so the handler is called directly to reach its
    // message.
    dlg->btnOkClick();
    EXPECT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown.back().Text, "Select at least one item to move.");
    // The fourth tap finds the line's quantity of 3 already chosen and leaves it there.
    for (int expect : {1, 2, 3, 3}) {
      test::Tap(dlg->RowPlus(0));
      EXPECT_EQ(dlg->RowQuantity(0), expect);
    }
    EXPECT_FALSE(dlg->RowPlus(0)->isEnabled());
    EXPECT_EQ(dlg->RowAmountLabel(0)->text().toStdString(), "18,000");
    for (int i = 0; i < 3; ++i) test::Tap(dlg->RowMinus(0));
    EXPECT_EQ(dlg->RowQuantity(0), 0);
    EXPECT_FALSE(dlg->RowCheck(0)->Checked());
    // At quantity 0 the row shows an en dash instead of an amount.
    EXPECT_EQ(dlg->RowAmountLabel(0)->text(), QString::fromUtf8("\u2013"));
    // A tap on the row takes the whole line, here both cakes, and a second tap takes it back to 0.
    test::Tap(dlg->RowPanel(2));
    EXPECT_EQ(dlg->RowQuantity(2), 2);
    EXPECT_TRUE(dlg->RowCheck(2)->Checked());
    test::Tap(dlg->RowPanel(2));
    EXPECT_EQ(dlg->RowQuantity(2), 0);
    test::Tap(dlg->RowCheck(1));
    EXPECT_EQ(dlg->RowQuantity(1), 1);
    test::Tap(dlg->SelectAllButton());
    EXPECT_EQ(dlg->SummaryLabel()->text().toStdString(), "Moving 35,000 · Staying 0");
    test::Tap(dlg->ClearButton());
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_FALSE(dlg->ClearButton()->isEnabled());
    // One cake (6,000) and the tea (5,000) move. The lattes (18,000) and the other cake (6,000)
    // stay, 24,000 in all.
    test::Tap(dlg->RowPlus(2));
    test::Tap(dlg->RowCheck(1));
    EXPECT_EQ(dlg->SummaryLabel()->text().toStdString(), "Moving 11,000 · Staying 24,000");
    test::SaveScreenshot(dlg, "table_split_dialog");
    test::Tap(dlg->OkButton());
  });
  ASSERT_TRUE(d.Execute(nullptr, "7", lines, items, amount));
  // The answer follows the order of the lines, not of the taps: the tea comes first although the
  // cake was tapped before it. The latte at quantity 0 is left out.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].TableOrderItemId, "i2");
  EXPECT_EQ(items[0].Quantity, 1);
  EXPECT_EQ(items[1].TableOrderItemId, "i3");
  EXPECT_EQ(items[1].Quantity, 1);
  EXPECT_EQ(amount, 11000);
}

TEST_F(TableSplitDialogTest, AnAmountDiscountIsSharedAsTheSplitSharesIt) {
  TTableOrderLineSnapshot l = Line("i1", "Latte", 5500, 3);
  l.ManualDiscount.Kind = dkAmount;
  l.ManualDiscount.Value = 1000;
  // 1000 x 1 / 3 = 333 moves, 667 stays; together the whole line.
  EXPECT_EQ(TfrmTableSplitDialog::RowAmount(l, 1), 5500 - 333);
  // 1000 x 2 / 3 is rounded down to 666, so the moving part is 10,334.
  EXPECT_EQ(TfrmTableSplitDialog::RowAmount(l, 2), 11000 - 666);
  EXPECT_EQ(TfrmTableSplitDialog::RowAmount(l, 3), 16500 - 1000);
  EXPECT_EQ(TfrmTableSplitDialog::RowAmount(l, 0), 0);
  l.ManualDiscount.Kind = dkPercent;
  l.ManualDiscount.Value = 10;
  // A percent discount needs no sharing between the parts: 10 % off one latte at 5,500 is 550.
  EXPECT_EQ(TfrmTableSplitDialog::RowAmount(l, 1), 4950);
}

// Lines with automatic discounts, tapped as a cashier would: each row shows
// what its part will owe, the summary what moves and what stays, and a
// quantity at which neither part still earns the discount is named and
// refused at Next.
TEST_F(TableSplitDialogTest, DiscountedLinesShowWhatEachTableWillOwe) {
  test::TScriptedMessageDialogs dialogs;
  TTableOrderLineSnapshot fromThree = Line("i1", "Latte", 5500, 3);
  fromThree.AutoDiscount.Kind = dkAmount;
  fromThree.AutoDiscount.Value = 1000;
  // The three lattes owe 15,500 (16,500 - 1,000), but only while at least three stay together.
  fromThree.AutoDiscount.MinQuantity = 3;
  TTableOrderLineSnapshot fromTwo = Line("i2", "Mocha", 5500, 4);
  fromTwo.AutoDiscount.Kind = dkPercent;
  fromTwo.AutoDiscount.Value = 10;
  // Four mochas cost 22,000 and earn 2,200 off. Either part of a split needs two or more to earn
  // the discount.
  fromTwo.AutoDiscount.MinQuantity = 2;
  const std::vector<TTableOrderLineSnapshot> lines = {fromThree, fromTwo};
  TfrmTableSplitDialog d;
  std::vector<TSplitItemInput> items;
  int32_t amount = 0;
  bool stayedOpen = false;
  WhenSplitDialogShows([&](TfrmTableSplitDialog* dlg) {
    // Three of four mochas: the 2,200 off stays with them.
    for (int i = 0; i < 3; ++i) test::Tap(dlg->RowPlus(1));
    EXPECT_EQ(dlg->RowAmountLabel(1)->text().toStdString(), "14,300");
    // The three mochas owe 16,500 - 2,200. The fourth stays at its full 5,500 beside the lattes'
    // 15,500, which makes 21,000.
    EXPECT_EQ(dlg->SummaryLabel()->text().toStdString(), "Moving 14,300 · Staying 21,000");
    // One latte of three: neither table would earn the discount.
    test::Tap(dlg->RowPlus(0));
    // One latte is chosen, yet the row shows the dash: one moving and two staying are both below
    // the minimum of three.
    EXPECT_EQ(dlg->RowAmountLabel(0)->text(), QString::fromUtf8("\u2013"));
    const std::string refusal =
        "Latte: The quantity discount would hold on neither table after this split. Move the whole line or choose "
        "another quantity.";
    EXPECT_EQ(dlg->SummaryLabel()->text().toStdString(), refusal);
    // Unlike with nothing chosen, Next stays enabled here, so a tap on it brings up the refusal.
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    test::SaveScreenshot(dlg, "table_split_dialog_discount_refused");
    test::Tap(dlg->OkButton());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown.back().Text, refusal);
    // Noted right after the refusal and checked once Execute has returned, since the dialog is
    // closed by then.
    stayedOpen = dlg->isVisible();
    // All three lattes move with their discount.
    test::Tap(dlg->RowPlus(0));
    test::Tap(dlg->RowPlus(0));
    EXPECT_EQ(dlg->RowAmountLabel(0)->text().toStdString(), "15,500");
    // 15,500 for the lattes and 14,300 for the mochas move; one mocha stays.
    EXPECT_EQ(dlg->SummaryLabel()->text().toStdString(), "Moving 29,800 · Staying 5,500");
    test::SaveScreenshot(dlg, "table_split_dialog_discounts");
    test::Tap(dlg->OkButton());
  });
  ASSERT_TRUE(d.Execute(nullptr, "4", lines, items, amount));
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Quantity, 3);
  EXPECT_EQ(items[1].Quantity, 3);
  EXPECT_EQ(amount, 29800);
}

TEST_F(TableSplitDialogTest, ThirtyLinesScrollToTheLastRow) {
  std::vector<TTableOrderLineSnapshot> lines;
  for (int i = 0; i < 30; ++i) lines.push_back(Line("i" + std::to_string(i), "Item " + std::to_string(i), 1000, 1));
  TfrmTableSplitDialog d;
  std::vector<TSplitItemInput> items;
  int32_t amount = 0;
  WhenSplitDialogShows([&](TfrmTableSplitDialog* dlg) {
    // The dialog leaves 84 pixels of the available screen height free but does not go below 360.
    // With 768 available the limit is 684; with 400 it is 360, not 316.
    EXPECT_LE(dlg->height(), std::max(360, QGuiApplication::primaryScreen()->availableGeometry().height() - 84));
    EXPECT_GE(dlg->height(), 360);
    ASSERT_TRUE(dlg->ScrollDownButton()->isVisible());
    EXPECT_FALSE(dlg->ScrollUpButton()->isEnabled());
    // Caps the taps at 40, so a down button that never turns off fails the checks below instead of
    // hanging the test.
    int guard = 0;
    while (dlg->ScrollDownButton()->isEnabled() && guard++ < 40) test::Tap(dlg->ScrollDownButton());
    EXPECT_EQ(dlg->ScrollOffset(), dlg->MaxScrollOffset());
    // A row's geometry is relative to its parent, which moves as the list scrolls. Adding the
    // parent's position gives the row's place in the visible area.
    const QRect last = dlg->RowPanel(29)->geometry().translated(dlg->RowPanel(29)->parentWidget()->pos());
    EXPECT_LE(last.bottom(), dlg->ListArea()->height());
    EXPECT_TRUE(dlg->ScrollUpButton()->isEnabled());
    test::Tap(dlg->ScrollUpButton());
    // Scrolling up lands on a multiple of 62, such as 62 or 124, even if the end of the list was
    // not at one.
    EXPECT_EQ(dlg->ScrollOffset() % 62, 0);
    test::SaveScreenshot(dlg, "table_split_dialog_scrolling");
    test::Tap(dlg->CancelButton());
  });
  // Cancel answers false and hands back no items.
  EXPECT_FALSE(d.Execute(nullptr, "9", lines, items, amount));
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace varnel
