// The sales screen on a real X server without a window manager or a
// compositing manager, captured from the screen itself after a few taps.
#include <gtest/gtest.h>

#include <QCursor>

#include <algorithm>
#include <cstdlib>

#include "SalesRealScreenTestSupport.h"
#include "i18n/AppLanguage.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/CartItemRenderer.h"
#include "core/ValueLimits.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"

namespace varnel::test {
namespace {

class SalesMainRealScreenTest : public SalesRealScreenTest {};

QPoint Global(QWidget* w, QPoint at) { return w->mapToGlobal(at); }

TEST_F(SalesMainRealScreenTest, TheScreenShowsTheCartAndTheProductsAsDrawn) {
  ASSERT_TRUE(ShowScreen());
  TfrmSalesMain* s = screen_.get();
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  Tap(Card("Espresso"));
  SettleScreen();
  const QImage shot = SaveScreenCapture("real-sales-main", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());

  // Nothing of the desktop shows inside the screen.
  int desktop = 0;
  for (int y = 0; y < 768; y += 8)
    for (int x = 0; x < 1024; x += 8) desktop += ColorNear(shot.pixelColor(x, y), kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The classic background between the columns, the blue Pay button beside
  // its caption, the white product area and the selected cart row.
  const QPoint gap = Global(s->pnlRoot, QPoint(s->pnlOrderList->geometry().right() + 8, 400));
  EXPECT_TRUE(ColorNear(shot.pixelColor(gap), QColor(0xE8, 0xEE, 0xF5))) << ColorText(shot.pixelColor(gap));
  const QPoint pay = Global(s->btnPayment, QPoint(8, s->btnPayment->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(pay), QColor(0x3B, 0x82, 0xF6), 6)) << ColorText(shot.pixelColor(pay));
  const QPoint grid = Global(s->sbProductGrid, QPoint(4, s->sbProductGrid->height() - 4));
  EXPECT_TRUE(ColorNear(shot.pixelColor(grid), Qt::white)) << ColorText(shot.pixelColor(grid));
  TCartRowPanel* row = s->CartRenderer()->RowOfLine(s->SelectedLineId());
  ASSERT_NE(row, nullptr);
  const QPoint selected = Global(row, QPoint(row->width() / 2, 4));
  EXPECT_TRUE(ColorNear(shot.pixelColor(selected), QColor(0xF0, 0xF5, 0xFF))) << ColorText(shot.pixelColor(selected));
  // The espresso's card shows its name in dark text on its face.
  TAppProductCard* card = Card("Espresso");
  ASSERT_NE(card, nullptr);
  const QRect face(Global(card, QPoint(0, 0)), card->size());
  int dark = 0;
  for (int y = face.top(); y <= face.bottom(); ++y)
    for (int x = face.left(); x <= face.right(); ++x) dark += Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 30);
}

// Switched to English after the screen was built, the option selector's
// footer reads English on the screen.
TEST_F(SalesMainRealScreenTest, TheOptionFooterReadsEnglishAfterTheSwitch) {
  ASSERT_TRUE(ShowScreen());
  TfrmSalesMain* s = screen_.get();
  SetAppLang(TAppLang::English);
  s->RefreshLanguage();
  Tap(Tab("Coffee"));
  TapAndPump(Card("Cafe Latte"));
  TfraMenuOptionSelector* sel = s->OptionSelector();
  ASSERT_NE(sel, nullptr);
  ASSERT_FALSE(sel->isHidden());
  SettleScreen();
  const QImage shot = SaveScreenCapture("real-sales-option-footer-en", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(FromQ(sel->SummaryLabel()->text()), "Selection Summary");
  EXPECT_EQ(FromQ(sel->CancelButton()->Caption()), "Cancel");
  EXPECT_EQ(FromQ(sel->ConfirmButton()->Caption()), "Confirm");
  // The footer is on the screen: the blue Confirm button beside its caption.
  TAppTileButton* ok = sel->ConfirmButton();
  const QPoint face = Global(ok, QPoint(6, ok->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(face), QColor(0x3B, 0x82, 0xF6), 6)) << ColorText(shot.pixelColor(face));
  int dark = 0;
  const QRect label(Global(sel->SummaryLabel(), QPoint(0, 0)), sel->SummaryLabel()->size());
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x) dark += Brightness(shot.pixelColor(x, y)) < 180;
  EXPECT_GT(dark, 20);
  Tap(sel->CancelButton());
}

// The options' prices on the screen, a chosen (bold) one too: every price's
// ink lies inside the row's money rectangle, spans most of it (drawn at its
// size), and ends in a full-height glyph, its last digit or "원", not the
// baseline dots of "…".
TEST_F(SalesMainRealScreenTest, OptionPricesShowWholeInTheirRows) {
  ASSERT_TRUE(ShowScreen());
  TfrmSalesMain* s = screen_.get();
  Tap(Tab("Coffee"));
  TapAndPump(Card("Cafe Latte"));
  TfraMenuOptionSelector* sel = s->OptionSelector();
  ASSERT_NE(sel, nullptr);
  ASSERT_FALSE(sel->isHidden());
  ASSERT_NE(sel->OptionRow(1, 0), nullptr);
  Tap(sel->OptionRow(1, 0));  // Extra Shot, chosen: drawn bold
  ASSERT_TRUE(sel->OptionRow(1, 0)->Checked());
  QCursor::setPos(0, 0);
  SettleScreen();
  const QImage shot = SaveScreenCapture("real-sales-option-prices", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  int checkedRows = 0;
  for (int g = 0; g < 2; ++g)
    for (int j = 0; TAppOptionItem* row = sel->OptionRow(g, j); ++j) {
      if (row->PriceText().isEmpty() || !row->isVisible()) continue;
      const QRect money(Global(row, row->PriceRect().topLeft()), row->PriceRect().size());
      if (!shot.rect().contains(money)) continue;
      SCOPED_TRACE(FromQ(row->Caption()) + " " + FromQ(row->PriceText()));
      checkedRows += row->Checked() ? 1 : 0;
      // From the caption's end to halfway into the row's padding: ink only in the money rectangle.
      const QRect tail(money.left() - 8, money.top() + 4, money.width() + 8 + 7, money.height() - 8);
      const QColor back = shot.pixelColor(tail.topLeft());
      const auto [first, last] = InkColumns(shot, tail, back);
      ASSERT_GE(first, 0) << "no price drawn";
      EXPECT_GE(first, money.left());
      EXPECT_LE(last, money.right());
      EXPECT_GE(last - first + 1, money.width() * 4 / 5) << "drawn smaller than its room";
      int top = money.bottom(), bottom = money.top();
      for (int x = last - 2; x <= last; ++x)
        for (int y = tail.top(); y <= tail.bottom(); ++y) {
          const QColor c = shot.pixelColor(x, y);
          if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) >
              120) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
        }
      EXPECT_GE(bottom - top + 1, 6) << "the last glyph is low dots: the price ends in \"…\"";
    }
  EXPECT_EQ(checkedRows, 1) << "the chosen row was on the screen";
  Tap(sel->CancelButton());
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

// A menu and an option that together reach the largest line, captured from the screen: the
// tile, the cart line and the totals show their first digits inside their
// places.
TEST_F(SalesMainRealScreenTest, TheLargestAmountsShowTheirFirstDigitsOnTheScreen) {
  ClearCatalog();
  AddMenu("m-gold", "", "Gold Set", kMaxAmountMinor / 2, 1);
  AddGroup("g-bar", "Bar", false, 1, 1);
  AddItem("i-bar", "g-bar", "Bar of gold", kMaxAmountMinor / 2, 1);
  AddLink("l-bar", "m-gold", "g-bar", 1);
  ASSERT_TRUE(ShowScreen());
  TfrmSalesMain* s = screen_.get();
  Tap(Card("Gold Set"));
  Tap(s->OptionSelector()->OptionRow(0, 0));
  Tap(s->OptionSelector()->ConfirmButton());
  SettleScreen();
  const QImage shot = SaveScreenCapture("real-sales-main-largest-amounts", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  TAppProductCard* card = Card("Gold Set");
  ASSERT_NE(card, nullptr);
  ExpectInkStartsInside(shot, QRect(Global(card, card->PriceBox().topLeft()), card->PriceBox().size()), "the tile");
  ASSERT_EQ(s->CartRenderer()->Rows().size(), 1u);
  QLabel* line = s->CartRenderer()->Rows()[0]->AmountLabel;
  for (QLabel* amount : {line, s->lblSubtotalValue, s->lblTotalValue})
    ExpectInkStartsInside(shot, OnScreen(amount), FromQ(amount->objectName()).c_str());
}

}  // namespace
}  // namespace varnel::test
