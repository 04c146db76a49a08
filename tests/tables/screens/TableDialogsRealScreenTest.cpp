// The table screens' dialogs in their popup host over the main window, and
// the split-payment panel where the sales screen hosts it, on a real X
// server without a window manager or compositing manager, captured from the
// screen itself.
#include <gtest/gtest.h>

#include "DutchPayTestLines.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"
#include "support/ScriptedMessageDialogs.h"
#include "tables/screens/untDutchPaySectionFrame.h"
#include "tables/screens/untTableEditDialogs.h"
#include "tables/screens/untTableOrderHelp.h"
#include "tables/screens/untTableSplitDialog.h"

namespace varnel {
namespace {

// Opens the table dialogs over the large main window and compares what the screen shows with what
// each widget says it draws. For a dialog, two callbacks are registered before it is executed: the
// first notes the spots to look at while the dialog stands on the screen, the second closes it,
// and ExpectHosted then judges the finished capture. The split-payment panel is no dialog, so its
// tests place it in the main window, work it by taps, move the pointer away, let the screen settle
// and only then take the picture. Nothing read from the screen counts before that settling.
class TableDialogsRealScreenTest : public test::RealScreenDialogTest {
 protected:
  TableDialogsRealScreenTest() : RealScreenDialogTest(test::kLargeMainWindow) {}
};

TEST_F(TableDialogsRealScreenTest, TheGroupAndTableDialogsShowTheirFields) {
  test::TDialogCapture group, table;
  // The callbacks have to be in place before Execute, which comes back only once the dialog has
  // closed. The capture belongs to the test and is read after that, when the dialog's own widgets
  // are no longer shown.
  test::WhenDialogCaptured<TfrmTableLayoutEditDialog>(
      "real-table-layout-edit-dialog", group,
      [](TfrmTableLayoutEditDialog* d, test::TDialogCapture& c) {
        NoteForm(d, c, {d->lblName, d->edtName, d->edtSortOrder, d->lblGrid, d->cboColumns, d->cboRows});
      },
      [](TfrmTableLayoutEditDialog* d) { test::Tap(d->CancelButton()); });
  TTableLayoutInfo layout;
  layout.LayoutId = "l-1";
  layout.Name = "Hall";
  layout.SortOrder = 20;
  layout.GridColumns = 6;
  layout.GridRows = 4;
  TfrmTableLayoutEditDialog layoutDialog(main_.get());
  // The second callback taps Cancel, so false is the expected result here and not a failure.
  EXPECT_FALSE(layoutDialog.Execute(layout));
  ExpectHosted(group);

  test::WhenDialogCaptured<TfrmTableEditDialog>(
      "real-table-edit-dialog", table,
      [](TfrmTableEditDialog* d, test::TDialogCapture& c) {
        NoteForm(d, c, {d->lblName, d->edtName, d->edtSortOrder, d->lblSize, d->cboColSpan, d->cboRowSpan});
      },
      [](TfrmTableEditDialog* d) { test::Tap(d->CancelButton()); });
  TTableInfo t;
  t.TableId = "t-1";
  t.TableName = "Table 5";
  t.SortOrder = 50;
  // The grid size is needed for the callback above: without one the table dialog builds no size
  // lists, and cboColSpan and cboRowSpan would be null pointers in the list of fields.
  t.LayoutGridColumns = 6;
  t.LayoutGridRows = 4;
  TfrmTableEditDialog tableDialog(main_.get());
  EXPECT_FALSE(tableDialog.Execute(t));
  ExpectHosted(table);
}

TEST_F(TableDialogsRealScreenTest, TheHelpShowsItsTextAcrossTheBox) {
  test::TDialogCapture c;
  std::string shown;
  test::WhenDialogCaptured<TfrmTableOrderHelp>(
      "real-table-order-help", c,
      [&shown](TfrmTableOrderHelp* h, test::TDialogCapture& c) {
        // The text is gathered while the help is open, into a string of the test, since the check
        // on its length comes after Execute has returned.
        shown = test::ShownTexts(h->ScrollBox());
        QWidget* v = h->ScrollBox()->viewport();
        c.Text(v, "the help text");
        // The right half is asked for separately, because text squeezed into the left half would
        // already satisfy the check on the whole viewport. With a viewport 600 wide the rectangle
        // starts at x 300 and is 300 wide, in screen coordinates.
        c.Texts.push_back({QRect(v->mapToGlobal(QPoint(v->width() / 2, 0)), QSize(v->width() / 2, v->height())),
                           "the right half of the help text"});
        c.Text(h->UpButton(), "the scroll up arrow");
        c.Text(h->DownButton(), "the scroll down arrow");
      },
      [](TfrmTableOrderHelp* h) { static_cast<TAppForm*>(h->window())->SetModalResult(mrCancel); });
  TfrmTableOrderHelp::Execute(main_.get(), TfrmTableOrderHelp::kTableOrders);
  ExpectHosted(c);
  // The size counts bytes, not characters; 200 is a floor that a single heading would not reach.
  EXPECT_GE(shown.size(), 200u) << "the table orders help shows its pages of text:\n" << shown;
}

// Builds an order line without options; a test that needs one adds it afterwards. The menu id is
// derived from the line id, so "i1" gives "m-i1" and different lines never share a menu.
TTableOrderLineSnapshot Line(const std::string& id, const std::string& name, int64_t price, int32_t qty) {
  TTableOrderLineSnapshot l;
  l.TableOrderItemId = id;
  l.MenuId = "m-" + id;
  l.MenuName = name;
  l.UnitPrice = price;
  l.Quantity = qty;
  return l;
}

TEST_F(TableDialogsRealScreenTest, TheSplitDialogShowsTheChosenRowAndTheSummary) {
  TTableOrderLineSnapshot latte = Line("i1", "Latte", 5500, 3);
  // Gives the first row an option to show. It must be added before the list below is built,
  // because the list takes a copy of latte.
  latte.Options.push_back({"g", "o", "Size", "Large", 500, 1});
  const std::vector<TTableOrderLineSnapshot> lines = {latte, Line("i2", "Tea", 5000, 1), Line("i3", "Cake", 6000, 2)};
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmTableSplitDialog>(
      "real-table-split-dialog", c,
      [](TfrmTableSplitDialog* d, test::TDialogCapture& c) {
        // Two taps take the row from 0 to 2, one short of the 3 ordered, so the row is captured
        // with a part of its quantity chosen and the summary has something to add up.
        test::TouchTap(d->RowPlus(0));
        test::TouchTap(d->RowPlus(0));
        EXPECT_EQ(d->RowQuantity(0), 2);
        // A spot 4 pixels in from the lower left corner, where the plain body shows. In a dialog
        // 400 high that is (4, 396).
        c.Fill(d, QPoint(4, d->height() - 4), ToQColor(d->Color()), "the dialog's body");
        c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the Next button");
        c.Text(d->RowAmountLabel(0), "the first row's amount");
        c.Text(d->RowOptionsLabel(0), "the first row's option");
        c.Text(d->RowPanel(2), "the last row");
        c.Text(d->SummaryLabel(), "the summary");
        EXPECT_EQ(FromQ(d->SourceLabel()->text()), "Table 3") << "named once, as its card names it";
        c.Text(d->SourceLabel(), "the table split from");
        c.Text(d->SelectAllButton(), "the Select all caption");
        c.Text(d->CancelButton(), "the Cancel caption");
      },
      [](TfrmTableSplitDialog* d) { d->btnCancelClick(); });
  TfrmTableSplitDialog dialog;
  // Execute takes both as output arguments. The dialog is cancelled, so the test looks only at the
  // result and the capture.
  std::vector<TSplitItemInput> items;
  int32_t amount = 0;
  EXPECT_FALSE(dialog.Execute(main_.get(), "Table 3", lines, items, amount));
  ExpectHosted(c);
}

TEST_F(TableDialogsRealScreenTest, TheSplitPaymentPanelFillsTheProductSideOfTheWindow) {
  // Stands ready before the panel exists, so that a message raised at any step is recorded; the
  // last line of the test expects none.
  test::TScriptedMessageDialogs dialogs;
  // Where the sales screen puts it: over its product grid, left of the cart.
  auto* frame = new TfraDutchPaySection(main_.get());
  // Reaches from y 56 to 696 and from x 0 to 620, which has to lie inside the main window: the
  // containment check at the end fails otherwise.
  frame->setGeometry(0, 56, 620, 640);
  TDutchPaySessionInfo s;
  s.TableId = "t1";
  s.TableName = "Table 1";
  s.GuestCount = 3;
  s.TableBalance = 30000;
  frame->BeginSplitPayment(s);
  frame->show();
  // The amount grows digit by digit: 1, 12, 120, 1200, 12000. That is less than the balance of
  // 30000, so a balance is left to show after this payment.
  for (const char* key : {"1", "2", "0", "0", "0"}) test::TouchTap(frame->Key(key));
  ASSERT_EQ(frame->EnteredAmount(), 12000);
  // Takes the pointer off the panel, which starts 56 pixels below the window's top. Left on the
  // last key, it could colour that key as hovered and the check on its fill would fail.
  QCursor::setPos(0, 0);
  test::SettleScreen();
  test::TDialogCapture c;
  // The frame is noted by hand because no dialog host fills in the capture here.
  c.Frame = test::OnScreen(frame);
  c.ButtonFill(frame->ProceedButton(), frame->ProceedButton()->Color(), "the Proceed button");
  c.ButtonFill(frame->Key("0"), frame->Key("0")->Color(), "the key just tapped, with no hover fill");
  c.Text(frame->HintLabel(), "the hint");
  c.Text(frame->AmountPayLabel(), "this payment");
  c.Text(frame->AmountAfterLabel(), "the balance after");
  c.Text(frame->TabButton(dptEqualShares), "the Equal shares tab");
  c.Text(frame->FullBalanceButton(), "the Full balance caption");
  c.Text(frame->Key("back"), "the erase key's mark");
  // The picture comes last, after the notes, and ExpectCapture then compares the two. Nothing may
  // change on the panel between them.
  c.Shot = test::SaveScreenCapture("real-dutch-pay-section");
  test::ExpectCapture(c);
  EXPECT_TRUE(test::OnScreen(main_.get()).contains(c.Frame));
  EXPECT_TRUE(dialogs.Shown.empty());
}

// Split by items: the rows' area is white from the tabs to the summary and
// from edge to edge, also below the last row and beside the amounts.
TEST_F(TableDialogsRealScreenTest, TheItemsOfASplitPaymentStandOnWhiteToTheEdges) {
  test::TScriptedMessageDialogs dialogs;
  TCartLineList lines =
      test::CartLinesOf({{"l1", "Croissant", 3500, 1}, {"l2", "Latte", 5000, 1}, {"l3", "Americano", 4000, 2}});
  auto* frame = new TfraDutchPaySection(main_.get());
  frame->setGeometry(0, 56, 840, 700);
  // The total matches the lines: 3500 + 5000 + 2 x 4000 = 16500. The table owes the same sum, so
  // no earlier payment enters the summary.
  frame->SetCart(&lines, TOrderDiscountState(), 16500);
  TDutchPaySessionInfo s;
  s.TableId = "t1";
  s.TableName = "Table 2";
  s.GuestCount = 2;
  s.TableBalance = 16500;
  frame->BeginSplitPayment(s);
  frame->show();
  test::Tap(frame->TabButton(dptItems));
  ASSERT_EQ(frame->Tab(), dptItems);
  ASSERT_EQ(frame->ItemRowCount(), 3);
  frame->ItemCheck(0)->click();
  QCursor::setPos(0, 0);
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-dutch-pay-items");
  ASSERT_FALSE(shot.isNull());
  // From below the last row down to the summary, and in a strip right of
  // the amounts, every sampled pixel is white.
  const QRect lastRow = test::OnScreen(frame->ItemPlus(2));
  const QRect tabs = test::OnScreen(frame->TabButton(dptItems));
  const QRect summary = test::OnScreen(frame->ItemsPayLabel());
  const QRect frameRect = test::OnScreen(frame);
  // Starts 20 pixels below the last row and ends 80 above the payment label, with 20 left out on
  // either side. With the row ending at 300 and the label starting at 600, the area begins at 320
  // and is 200 high.
  const QRect below(frameRect.left() + 20, lastRow.bottom() + 20, frameRect.width() - 40,
                    summary.top() - 80 - (lastRow.bottom() + 20));
  // Guards the comparison below: an empty area would give two equal counts of 0 and pass without
  // looking at a pixel.
  ASSERT_GT(below.height(), 40);
  // A tolerance of 255 accepts any colour, so the second count is the number of pixels sampled.
  // Equal counts mean that each of them is within 3 of white.
  EXPECT_EQ(test::CountNear(shot, below, Qt::white, 8, 3), test::CountNear(shot, below, Qt::white, 8, 255))
      << "grey under the rows";
  // A strip 12 wide that leaves the last 2 columns at the edge out: in a frame spanning x 0 to 839
  // it covers 826 to 837. It runs from 4 pixels under the tabs to 3 below the last row's button.
  const QRect right(frameRect.right() - 13, tabs.bottom() + 4, 12, lastRow.bottom() - tabs.bottom());
  int grey = 0;
  // Every second pixel in both directions is sampled, and each one further than 3 from white adds
  // 1.
  for (int y = right.top(); y <= right.bottom(); y += 2)
    for (int x = right.left(); x <= right.right(); x += 2) grey += !test::ColorNear(shot.pixelColor(x, y), Qt::white, 3);
  EXPECT_EQ(grey, 0) << "grey beside the amounts";
  EXPECT_TRUE(dialogs.Shown.empty());
}

// The items chosen are worth more than the table still owes: the summary
// shows what earlier payments paid of them on a row of its own, every row
// inked and none over another, and the discount share stays 0. The title
// names the table as its card does.
TEST_F(TableDialogsRealScreenTest, ItemsPartlyPaidEarlierShowThatOnARowOfTheirOwn) {
  test::TScriptedMessageDialogs dialogs;
  TCartLineList lines = test::CartLinesOf({{"l1", "Cake", 6000, 1}, {"l2", "Latte", 5000, 1}});
  auto* frame = new TfraDutchPaySection(main_.get());
  frame->setGeometry(0, 56, 620, 640);
  frame->SetCart(&lines, TOrderDiscountState(), 11000);
  TDutchPaySessionInfo s;
  s.TableId = "t1";
  s.TableName = "2";  // stored by its number, as the default hall names its tables
  s.GuestCount = 2;
  // The cart is worth 11000, so 5200 has been paid before. The cake chosen below costs 6000, which
  // is 200 more than the 5800 still owed.
  s.TableBalance = 5800;
  frame->BeginSplitPayment(s);
  frame->show();
  test::Tap(frame->TabButton(dptItems));
  frame->ItemCheck(0)->click();
  QCursor::setPos(0, 0);
  test::SettleScreen();
  ASSERT_TRUE(frame->ItemsPaidEarlierLabel()->isVisible());
  // 6000 chosen less 200 paid earlier leaves the 5800 of this payment. The 200 must not turn up as
  // a discount, hence the 0 on the next line.
  EXPECT_EQ(FromQ(frame->ItemsPaidEarlierLabel()->text()), "-" + FormatMoneyWithSuffix(200));
  EXPECT_EQ(FromQ(frame->ItemsDiscountLabel()->text()), FormatMoneyWithSuffix(0));
  EXPECT_EQ(FromQ(frame->ItemsPayLabel()->text()), FormatMoneyWithSuffix(5800));
  EXPECT_EQ(FromQ(frame->TitleLabel()->text()), "Split payment · Table 2") << "the table as its card names it";
  test::TDialogCapture c;
  c.Frame = test::OnScreen(frame);
  // One list serves both the ink check and the overlap check, so a label added here is covered by
  // both.
  const std::vector<std::pair<QLabel*, const char*>> rows = {
      {frame->TitleLabel(), "the title with the table"},
      {frame->ItemsDiscountLabel(), "the discount share"},
      {frame->ItemsPaidEarlierCaption(), "the caption of what was paid earlier"},
      {frame->ItemsPaidEarlierLabel(), "what was paid earlier"},
      {frame->ItemsAfterLabel(), "the balance after"},
      {frame->ItemsPayLabel(), "this payment"}};
  for (const auto& [label, what] : rows) c.Text(label, what);
  c.Shot = test::SaveScreenCapture("real-dutch-pay-items-paid-earlier");
  test::ExpectCapture(c);
  // Compares each pair once, 15 pairs for 6 labels. Geometries are relative to the parent, so only
  // labels with the same parent can be compared, and the equal x limits it to labels of one
  // column.
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    for (size_t j = i + 1; j < rows.size(); ++j)
      if (rows[i].first->parentWidget() == rows[j].first->parentWidget() && rows[i].first->x() == rows[j].first->x())
        EXPECT_FALSE(rows[i].first->geometry().intersects(rows[j].first->geometry()))
            << rows[i].second << " over " << rows[j].second;
  EXPECT_TRUE(test::OnScreen(frame).contains(test::OnScreen(frame->ItemsPayLabel())));
  EXPECT_TRUE(dialogs.Shown.empty());
}

}  // namespace
}  // namespace varnel
