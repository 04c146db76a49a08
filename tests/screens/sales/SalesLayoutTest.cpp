// The sales screen's layout as tables: the product grid and its pages for
// window sizes and looks, the order column, the category tab pages, the
// bottom actions and the compact summary's rows; a resize that keeps the
// grid moves the cards without rebuilding them.
#include <gtest/gtest.h>

#include "screens/sales/CartItemRenderer.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

class SalesLayoutTest : public SalesScreenTest {};

TEST_F(SalesLayoutTest, TheGridFollowsTheWindowSizeAndLook) {
  ClearCatalog();
  AddMenu("m-1", "", "Americano", 4000, 1);
  AddMenu("m-2", "", "Latte", 4500, 2);
  struct TCase {
    int Width, Height;
    TAppUiTheme Theme;
    int OrderWidth, HostWidth, HostHeight;
    TProductGridMetrics Grid;  // columns, rows, card width, card height, per page, grid width, grid left
  };
  const TCase cases[] = {
      {1024, 768, TAppUiTheme::Classic, 389, 563, 712, {4, 4, 128, 143, 16, 536, 13}},
      {1024, 768, TAppUiTheme::Scoreboard, 389, 603, 732, {5, 4, 112, 148, 20, 592, 4}},
      {1024, 768, TAppUiTheme::Storybook, 389, 603, 732, {5, 4, 112, 148, 20, 592, 4}},
      {1920, 1080, TAppUiTheme::Classic, 392, 1456, 1024, {6, 5, 232, 175, 30, 1432, 12}},
      {1920, 1080, TAppUiTheme::Scoreboard, 392, 1496, 1044, {6, 5, 241, 175, 30, 1486, 4}},
      {800, 600, TAppUiTheme::Classic, 352, 376, 544, {3, 3, 112, 137, 9, 352, 12}},
      {1280, 800, TAppUiTheme::Classic, 392, 816, 744, {6, 4, 125, 151, 24, 790, 13}},
      {1366, 768, TAppUiTheme::Storybook, 392, 942, 732, {6, 4, 149, 148, 24, 934, 4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " look " +
                 std::to_string(static_cast<int>(c.Theme)));
    SetUiTheme(c.Theme, false);
    TfrmSalesMain* s = OpenScreen(c.Width, c.Height);
    EXPECT_EQ(s->pnlOrderList->width(), c.OrderWidth);
    EXPECT_EQ(s->pnlProductGridHost->size(), QSize(c.HostWidth, c.HostHeight));
    EXPECT_EQ(s->GridMetrics(), c.Grid);
    EXPECT_TRUE(s->pnlProductPager->isHidden());
    const std::vector<TAppProductCard*> cards = s->VisibleProductCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->geometry(), QRect(c.Grid.GridLeft, 12, c.Grid.CardWidth, c.Grid.CardHeight));
    EXPECT_EQ(cards[1]->geometry(),
              QRect(c.Grid.GridLeft + c.Grid.CardWidth + 8, 12, c.Grid.CardWidth, c.Grid.CardHeight));
    // The "All" tab sits over the first column.
    EXPECT_EQ(s->btnCategoryAll->geometry(), QRect(c.Grid.GridLeft, 2, c.Grid.CardWidth, 44));
    EXPECT_EQ(s->GridSignature(), std::to_string(c.Grid.Columns) + "|" + std::to_string(c.Grid.CardsPerPage) + "|" +
                                      std::to_string(c.Grid.CardWidth) + "|" + std::to_string(c.Grid.CardHeight));
  }
}

TEST_F(SalesLayoutTest, TheGridMetricsClampColumnsRowsAndCards) {
  struct TCase {
    const char* Name;
    int HostWidth, HostHeight, Pager;
    bool Scoreboard;
    TProductGridMetrics Grid;
  };
  const TCase cases[] = {
      // Two columns at least, cards never under 80 wide nor under 128 high.
      {"tiny", 100, 400, 0, false, {2, 2, 80, 138, 4, 168, 0}},
      {"short", 563, 250, 0, false, {4, 2, 128, 128, 8, 536, 13}},
      // Six columns and five rows at most, cards at most 175 high; beyond
      // four columns the width is not capped.
      {"huge", 3000, 2000, 40, false, {6, 5, 489, 175, 30, 2974, 13}},
      // The pager bar takes its 40 pixels from the rows.
      {"pager", 563, 712, 40, false, {4, 4, 128, 133, 16, 536, 13}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TfrmSalesMain::ComputeGridMetrics(c.HostWidth, c.HostHeight, 12, 48, 56, c.Pager, c.Scoreboard, false),
              c.Grid);
  }
  // A styled look starts the grid at the inset.
  EXPECT_EQ(TfrmSalesMain::ComputeGridMetrics(603, 732, 4, 48, 56, 0, true, true).GridLeft, 4);
}

TEST_F(SalesLayoutTest, TheOrderColumnAndTheBottomActionsShareTheWidth) {
  const std::tuple<int, bool, int> columns[] = {
      {1024, false, 389}, {1280, false, 392}, {800, false, 352}, {1024, true, 481}, {1920, true, 560}, {959, true, 470},
  };
  for (const auto& [frame, keypad, width] : columns)
    EXPECT_EQ(TfrmSalesMain::OrderColumnWidth(frame, keypad), width) << frame << " " << keypad;

  EXPECT_EQ(TfrmSalesMain::BottomActionGap(600, false), 8);
  EXPECT_EQ(TfrmSalesMain::BottomActionGap(500, false), 6);
  EXPECT_EQ(TfrmSalesMain::BottomActionGap(470, false), 4);
  EXPECT_EQ(TfrmSalesMain::BottomActionGap(470, true), 8);
  struct TCase {
    int Share, Gap;
    std::vector<int> Preferred, Widths;
  };
  const TCase cases[] = {
      // Equal shares when every caption fits its share.
      {531, 8, {80, 90, 80, 100}, {126, 126, 126, 126}},
      // One caption wider than its share: preferred widths plus equal parts
      // of the room left, the remainder to the later buttons.
      {531, 8, {80, 160, 80, 90}, {104, 184, 104, 115}},
      // Not all fit: equal shares, never below 80.
      {300, 4, {150, 150, 150, 150}, {80, 80, 80, 80}},
  };
  for (const TCase& c : cases) EXPECT_EQ(TfrmSalesMain::BottomActionWidths(c.Share, c.Gap, c.Preferred), c.Widths);
}

TEST_F(SalesLayoutTest, TheCompactSummaryKeepsItsGapBetweenFourAndFourteen) {
  struct TCase {
    std::vector<int> Heights;
    int Gap;
    std::vector<int> Tops;
  };
  const TCase cases[] = {
      {{22, 22}, 14, {63, 99}},
      {{36, 22, 13, 18, 18}, 10, {18, 64, 96, 119, 147}},
      {{36, 22, 13, 18, 18, 22, 32}, 4, {8, 48, 74, 91, 113, 135, 161}},
  };
  for (const TCase& c : cases) {
    const TCompactSummaryPlan plan = TfrmSalesMain::PlanCompactSummary(c.Heights);
    EXPECT_EQ(plan.Gap, c.Gap);
    EXPECT_EQ(plan.Tops, c.Tops);
  }
}

TEST_F(SalesLayoutTest, ProductPagesAndThePagerFollowTheVisibleMenus) {
  struct TCase {
    int Menus;
    std::string Info;
    bool Pager, Prev, Next;
    size_t Shown;
  };
  // 1024 x 768, classic: sixteen cards a page with or without the pager.
  const TCase cases[] = {
      {0, "1/1", false, false, false, 0},   {16, "1/1", false, false, false, 16},
      {17, "1/2", true, false, true, 16},   {33, "1/3", true, false, true, 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Menus);
    ClearCatalog();
    for (int i = 0; i < c.Menus; ++i) AddMenu("m-" + std::to_string(i), "", "Menu " + std::to_string(i), 1000, i);
    AddMenu("m-hidden", "", "Hidden", 1000, 99, "is_hidden = 1");
    TfrmSalesMain* s = OpenScreen(1024, 768);
    EXPECT_EQ(FromQ(s->lblPageInfo->text()), c.Info);
    EXPECT_EQ(!s->pnlProductPager->isHidden(), c.Pager);
    EXPECT_EQ(s->btnPrevPage->isEnabled(), c.Prev);
    EXPECT_EQ(s->btnNextPage->isEnabled(), c.Next);
    EXPECT_EQ(s->VisibleProductCards().size(), c.Shown);
    if (c.Pager) {
      EXPECT_EQ(s->pnlProductPager->height(), 40);
      EXPECT_EQ(s->btnPrevPage->geometry(), QRect((563 - 132) / 2, 2, 38, 38));
      // The last page shows the rest; further taps stay on it.
      const int pages = s->ProductPages();
      for (int i = 0; i < pages + 1; ++i) Tap(s->btnNextPage);
      EXPECT_EQ(s->ProductPage(), pages - 1);
      EXPECT_EQ(s->VisibleProductCards().size(), static_cast<size_t>(c.Menus - 16 * (pages - 1)));
      EXPECT_FALSE(s->btnNextPage->isEnabled());
    }
  }
}

TEST_F(SalesLayoutTest, CategoryTabsPageByTheColumns) {
  // Three columns and seven categories: three pages of tabs.
  const TCategoryPagePlan p0 = TfrmSalesMain::PlanCategoryTabs(7, 3, 0, 12, 112, 48);
  EXPECT_EQ(p0.Pages, 3);
  ASSERT_EQ(p0.Tabs.size(), 3u);
  EXPECT_EQ(p0.Tabs[0].Slot, 0);
  EXPECT_EQ(p0.Tabs[0].Bounds, QRect(12, 2, 112, 44));
  EXPECT_EQ(p0.Tabs[2].Bounds, QRect(12 + 240, 2, 112 - 44, 44));
  EXPECT_FALSE(p0.ShowPrev);
  EXPECT_TRUE(p0.ShowNext);
  EXPECT_EQ(p0.NextBounds, QRect(12 + 240 + 112 - 38, 5, 38, 38));
  const TCategoryPagePlan p1 = TfrmSalesMain::PlanCategoryTabs(7, 3, 1, 12, 112, 48);
  ASSERT_EQ(p1.Tabs.size(), 3u);
  EXPECT_EQ(p1.Tabs[0].Slot, 3);
  EXPECT_EQ(p1.Tabs[0].Bounds, QRect(12 + 44, 2, 112 - 44, 44));
  EXPECT_TRUE(p1.ShowPrev);
  EXPECT_EQ(p1.PrevBounds, QRect(12, 5, 38, 38));
  const TCategoryPagePlan p9 = TfrmSalesMain::PlanCategoryTabs(7, 3, 9, 12, 112, 48);
  EXPECT_EQ(p9.Page, 2);
  ASSERT_EQ(p9.Tabs.size(), 2u);
  EXPECT_EQ(p9.Tabs[1].Slot, 7);
  EXPECT_FALSE(p9.ShowNext);

  // The same on the screen at 800 x 600, tapped through.
  ClearCatalog();
  for (int i = 1; i <= 7; ++i) {
    AddCategory("c-" + std::to_string(i), "Cat " + std::to_string(i), i);
    AddMenu("m-" + std::to_string(i), "c-" + std::to_string(i), "Menu " + std::to_string(i), 1000, i);
  }
  TfrmSalesMain* s = OpenScreen(800, 600);
  ASSERT_EQ(s->GridMetrics().Columns, 3);
  EXPECT_EQ(s->CategoryPages(), 3);
  EXPECT_EQ(s->VisibleCategoryTabs().size(), 3u);
  EXPECT_FALSE(s->btnNextCategoryPage->isHidden());
  EXPECT_TRUE(s->btnPrevCategoryPage->isHidden());
  Tap(s->btnNextCategoryPage);
  EXPECT_EQ(s->CategoryPage(), 1);
  const std::vector<TAppCategoryButton*> tabs = s->VisibleCategoryTabs();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(FromQ(tabs[0]->Caption()), "Cat 3");
  EXPECT_EQ(tabs[0]->width(), s->GridMetrics().CardWidth - 44);
  EXPECT_TRUE(s->btnCategoryAll->isHidden());
  // Choosing a category on page 1 keeps that page.
  Tap(tabs[1]);
  EXPECT_EQ(s->SelectedCategoryId(), "c-4");
  EXPECT_EQ(s->CategoryPage(), 1);
  ASSERT_EQ(s->VisibleProductCards().size(), 1u);
  EXPECT_EQ(FromQ(s->VisibleProductCards()[0]->MenuName()), "Menu 4");
  Tap(s->btnNextCategoryPage);
  Tap(s->btnNextCategoryPage);
  EXPECT_EQ(s->CategoryPage(), 2);
  EXPECT_TRUE(s->btnNextCategoryPage->isHidden());
}

TEST_F(SalesLayoutTest, AResizeThatKeepsTheGridMovesTheCardsOnly) {
  TfrmSalesMain* s = OpenScreen(1040, 768);
  const int renders = s->ProductCanvasRenders();
  const std::vector<TAppProductCard*> before = s->VisibleProductCards();
  const int left = before[0]->x();
  // Two pixels wider: the same columns, rows and card size, one more pixel of margin.
  s->resize(1042, 768);
  Pump();
  EXPECT_EQ(s->ProductCanvasRenders(), renders);
  EXPECT_EQ(s->VisibleProductCards(), before);
  EXPECT_EQ(before[0]->x(), left + 1);
  // 1920 x 1080 changes the grid: the canvas is drawn anew, the cards reused.
  s->resize(1920, 1080);
  Pump();
  EXPECT_EQ(s->ProductCanvasRenders(), renders + 1);
  EXPECT_EQ(s->VisibleProductCards()[0], before[0]);
  EXPECT_EQ(s->VisibleProductCards()[0]->width(), 232);
}

TEST_F(SalesLayoutTest, ThePaymentRowAndTheSummaryFollowTheLook) {
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard}) {
    SetUiTheme(theme, false);
    TfrmSalesMain* s = OpenScreen(1024, 768);
    const bool styled = theme != TAppUiTheme::Classic;
    const int r = s->pnlOrderListHost->width();
    const int top = styled ? 6 : 18;
    EXPECT_EQ(s->pnlPaymentButtons->height(), styled ? 56 : 80);
    // At the counter: Pay and More, Order Complete without room.
    EXPECT_EQ(s->btnPayment->geometry(), QRect(16, top, r - 84, 44));
    EXPECT_EQ(s->btnMore->geometry(), QRect(16 + r - 84 + 8, top, 44, 44));
    EXPECT_TRUE(s->btnOrderComplete->isHidden());
    // An empty cart carries no tax: no supply or tax rows, 180 high.
    EXPECT_TRUE(s->lblTaxValue->isHidden());
    EXPECT_EQ(s->pnlOrderSummary->height() >= 180, true);
    if (!styled) {
      EXPECT_EQ(s->pnlOrderSummary->height(), 180);
    }
    Tap(Card("Americano"));
    EXPECT_FALSE(s->lblTaxValue->isHidden());
    if (!styled) {
      EXPECT_EQ(s->pnlOrderSummary->height(), 196);
      EXPECT_EQ(s->pnlTotalDivider->geometry(), QRect(16, 108, r - 32, 1));
      EXPECT_EQ(s->lblTotalValue->geometry().right() + 1, r - 16);
    }
    EXPECT_EQ(s->lblSubtotalValue->geometry().right() + 1, r - 16);
    // The cart header follows the renderer's columns.
    const int rowWidth = TCartItemListRenderer::ContentWidth(s->sbOrderItems->width());
    EXPECT_EQ(s->lblHeaderPrice->x(), TCartItemListRenderer::PriceColumnLeft(rowWidth));
    EXPECT_EQ(s->lblHeaderQuantity->x(), TCartItemListRenderer::QuantityColumnLeft(rowWidth));
    CloseScreen();
  }
}

}  // namespace
}  // namespace varnel::test
