// The cart rows: row heights by options and discount, the narrow viewport,
// the pooled rows reused from one refresh to the next, the six buttons on
// the selected row, scrolling by the renderer's own offset, and taps.
#include <gtest/gtest.h>

#include <memory>

#include "i18n/AppLanguage.h"
#include "screens/sales/CartItemRenderer.h"
#include "support/UiTestSupport.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Feeds cart lines to the row renderer and checks the rows' geometry, texts, scrolling and taps.
// Tests fill lines_ through the two builders here, pass its address to SetItems, and call SetItems
// again after changing a line or the list so that the rows follow. Expected heights are built on
// the renderer's own text measuring, so they hold whatever font is installed. The renderer reports
// taps through callbacks, which the fixture only records: the cart lines themselves do not change
// when a button is tapped.
std::unique_ptr<TCartLine> Line(const std::string& id, const std::string& name, int64_t price, int quantity = 1) {
  auto line = std::make_unique<TCartLine>();
  line->LineId = id;
  line->MenuId = "m-" + id;
  line->MenuName = name;
  line->UnitPrice = price;
  line->Quantity = quantity;
  return line;
}

// The delta is for one unit of the menu, so a line of two shows it doubled.
TCartLineOption Option(const std::string& name, int64_t delta) {
  TCartLineOption o;
  o.OptionItemId = "o-" + name;
  o.OptionItemName = name;
  o.PriceDelta = delta;
  o.Quantity = 1;
  return o;
}

// Places the renderer in a real panel of 360 x 300, the size behind the widths and scroll limits
// used in the tests. Selections and button events are recorded in separate lists, so each list
// keeps the order of its own kind only.
class CartItemRendererTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    viewport_ = std::make_unique<TAppPanel>();
    viewport_->SetColor(0xFFFFFF);
    viewport_->resize(360, 300);
    viewport_->show();
    renderer_ = std::make_unique<TCartItemListRenderer>(viewport_.get());
    renderer_->OnSelect = [this](const std::string& id) { selects_.push_back(id); };
    renderer_->OnQuantityChange = [this](const std::string& id, int q) {
      events_.push_back("qty " + id + " " + std::to_string(q));
    };
    renderer_->OnRemove = [this](const std::string& id) { events_.push_back("remove " + id); };
    renderer_->OnToggleTakeout = [this](const std::string& id) { events_.push_back("takeout " + id); };
    // Every menu can have its options edited except m-plain, which one test uses for a row without
    // the options button.
    renderer_->OnCanEditOptions = [this](const std::string& menuId) { return menuId != "m-plain"; };
  }
  void TearDown() override {
    // The renderer works on a raw pointer to the viewport, so it goes first; the shared assets are
    // freed once no widget is left to use them.
    renderer_.reset();
    viewport_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Height of the wrapped name at the current row width, at least 16. It depends on RowWidth(), so
  // call it after SetItems has laid the rows out.
  int NameHeight(const TCartLine& line) const {
    return std::max(16, TCartItemListRenderer::MeasureTextHeight(TCartItemListRenderer::NameFont(),
                                                                 TCartItemListRenderer::TitleText(line),
                                                                 TCartItemListRenderer::NameWidth(renderer_->RowWidth())));
  }
  TCartLineList lines_;
  std::unique_ptr<TAppPanel> viewport_;
  std::unique_ptr<TCartItemListRenderer> renderer_;
  std::vector<std::string> selects_;
  std::vector<std::string> events_;
};

TEST_F(CartItemRendererTest, RowsAreAsTallAsTheirTextsAndTheSelectionAddsTheButtonRow) {
  lines_.push_back(Line("a", "Americano", 4000));
  lines_.push_back(Line("b", "Cafe Latte", 4500, 2));
  lines_.back()->Options = {Option("Grande", 500), Option("Oat Milk", 0)};
  // A manual discount of a fixed amount, 1,000, with its reason; it adds a third extra line below
  // the two options.
  lines_.back()->ManualDiscount = TLineDiscountState{dsManual, dkAmount, 1000, 0, "Regular"};
  lines_.push_back(Line("c", "Cheesecake", 6500));
  lines_.back()->IsTakeaway = true;
  renderer_->SetItems(&lines_);
  ASSERT_EQ(renderer_->Rows().size(), 3u);
  // The rows are 8 narrower than the viewport: 360 - 8 = 352.
  EXPECT_EQ(renderer_->RowWidth(), 352);

  const TCartRowPanel* plain = renderer_->Rows()[0];
  // A name of one line, 16 high, would give 16 + 24 = 40, so the minimum of 44 applies.
  EXPECT_EQ(plain->height(), std::max(44, NameHeight(*lines_[0]) + 24));
  const TCartRowPanel* latte = renderer_->Rows()[1];
  // Two option lines and one discount line.
  EXPECT_EQ(latte->height(), NameHeight(*lines_[1]) + 78);
  // Three extra lines of 18 and the same 24 of padding make up the 78 above. The count is asserted
  // before the labels are read by index.
  ASSERT_EQ(latte->ExtraCount, 3);
  EXPECT_EQ(FromQ(latte->QuantityLabel->text()), "x2");
  EXPECT_EQ(FromQ(latte->AmountLabel->text()), "9,000");
  // The option's 500 counts for both units, so 1,000 is shown; an option that costs nothing shows
  // no amount.
  EXPECT_EQ(FromQ(latte->ExtraLabels[0]->text()), "  + Grande (1,000)");
  EXPECT_EQ(FromQ(latte->ExtraLabels[1]->text()), "  + Oat Milk");
  EXPECT_EQ(FromQ(latte->ExtraLabels[2]->text()), QString::fromUtf8("  \u00B7 Discount -1,000 (Regular)").toStdString());
  // The extra lines start 14 below the name's height and follow in steps of 18, so the second has
  // one step added. They keep 16 free on the left and 12 on the right.
  EXPECT_EQ(latte->ExtraLabels[1]->geometry(), QRect(16, NameHeight(*lines_[1]) + 14 + 18, 352 - 28, 18));
  EXPECT_EQ(FromQ(renderer_->Rows()[2]->NameLabel->text()), "Cheesecake [Takeout]");
  // Columns of a 352-wide row.
  EXPECT_EQ(latte->AmountLabel->geometry(), QRect(352 - 84, 10, 72, 16));
  EXPECT_EQ(latte->QuantityLabel->geometry(), QRect(352 - 132, 10, 40, 16));
  EXPECT_EQ(renderer_->Rows()[1]->y(), plain->height());

  renderer_->SetSelectedLineId("b");
  // Selecting a row adds 42 for the buttons under its texts, so the rows below it move down.
  EXPECT_EQ(renderer_->Rows()[1]->height(), NameHeight(*lines_[1]) + 78 + 42);
  EXPECT_EQ(renderer_->Rows()[1]->Color(), renderer_->Colors().Selected);
  EXPECT_EQ(renderer_->Rows()[0]->Color(), renderer_->Colors().Row);
  // The buttons: options, minus, plus, discount, takeout from W - 198 in
  // steps of 38, remove at the left, all 42 above the row's bottom.
  const int y = renderer_->Rows()[1]->height() - 42;
  const std::pair<TAppTileButton*, int> places[] = {
      {renderer_->OptionsButton(), 154}, {renderer_->MinusButton(), 192},   {renderer_->PlusButton(), 230},
      {renderer_->DiscountButton(), 268}, {renderer_->TakeoutButton(), 306}, {renderer_->RemoveButton(), 16},
  };
  for (const auto& [button, x] : places) {
    // There is one set of buttons, moved into whichever row is selected, so their positions are
    // relative to that row.
    EXPECT_EQ(button->parentWidget(), renderer_->Rows()[1]);
    EXPECT_EQ(button->geometry(), QRect(x, y, 34, 34)) << FromQ(button->objectName());
    EXPECT_FALSE(button->isHidden());
  }
  EXPECT_EQ(352 - (306 + 34), 12);
  SaveScreenshot(viewport_.get(), "cart-rows-selected");
}

// Rows never get narrower than 300, even when the viewport cuts them off: 280 - 8 = 272 is raised
// to 300. At 308 the formula gives exactly 300, and above that the width follows the viewport.
TEST_F(CartItemRendererTest, ANarrowViewportLaysRowsOut300Wide) {
  viewport_->resize(280, 300);
  lines_.push_back(Line("a", "Americano", 4000));
  renderer_->SetItems(&lines_);
  EXPECT_EQ(renderer_->RowWidth(), 300);
  EXPECT_EQ(renderer_->Rows()[0]->width(), 300);
  EXPECT_EQ(TCartItemListRenderer::ContentWidth(307), 300);
  EXPECT_EQ(TCartItemListRenderer::ContentWidth(308), 300);
  EXPECT_EQ(TCartItemListRenderer::ContentWidth(400), 392);
}

TEST_F(CartItemRendererTest, RowsAreReusedAndTheButtonsFollowTheSelection) {
  for (const char* id : {"a", "b", "c"}) lines_.push_back(Line(id, std::string("Menu ") + id, 1000));
  renderer_->SetItems(&lines_);
  // Keeps the row pointers, so the comparison after the refresh proves that the same widgets were
  // filled again and not rebuilt.
  const std::vector<TCartRowPanel*> first = renderer_->Rows();
  renderer_->SetSelectedLineId("c");
  lines_[0]->MenuName = "Renamed";
  renderer_->SetItems(&lines_);
  EXPECT_EQ(renderer_->Rows(), first);
  EXPECT_EQ(FromQ(renderer_->Rows()[0]->NameLabel->text()), "Renamed");
  // The selected line leaves the cart: the buttons hide, the selection id stays.
  lines_.pop_back();
  renderer_->SetItems(&lines_);
  // Rows() covers only the rows in use, so it shrinks with the cart while the first row remains
  // the same widget.
  ASSERT_EQ(renderer_->Rows().size(), 2u);
  EXPECT_EQ(renderer_->Rows()[0], first[0]);
  for (TAppTileButton* b : renderer_->RowButtons()) EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(renderer_->SelectedLineId(), "c");
  // No lines: every row hidden, nothing to scroll.
  TCartLineList none;
  renderer_->SetItems(&none);
  EXPECT_EQ(renderer_->ContentHeight(), 0);
  EXPECT_EQ(renderer_->ScrollOffset(), 0);
  for (TCartRowPanel* r : renderer_->Rows()) EXPECT_TRUE(r->isHidden());
}

TEST_F(CartItemRendererTest, AMenuWithoutOptionsLeavesTheOptionsSlotEmpty) {
  lines_.push_back(Line("plain", "Water", 1000));
  lines_.back()->MenuId = "m-plain";
  lines_.push_back(Line("opt", "Latte", 4500));
  renderer_->SetItems(&lines_);
  renderer_->SetSelectedLineId("plain");
  EXPECT_TRUE(renderer_->OptionsButton()->isHidden());
  const QRect minus = renderer_->MinusButton()->geometry();
  renderer_->SetSelectedLineId("opt");
  EXPECT_FALSE(renderer_->OptionsButton()->isHidden());
  // The minus button does not slide into the empty slot, so a cashier finds it in the same place
  // on every row.
  EXPECT_EQ(renderer_->MinusButton()->geometry().x(), minus.x());
}

TEST_F(CartItemRendererTest, TheListScrollsByItsOwnOffsetWithinItsContent) {
  for (int i = 0; i < 12; ++i) lines_.push_back(Line(std::to_string(i), "Menu " + std::to_string(i), 1000));
  renderer_->SetItems(&lines_);
  const int content = renderer_->ContentHeight();
  // Twelve rows of at least 44 make 528 or more, so there is something to scroll in a viewport of
  // 300.
  ASSERT_GT(content, 300);
  const int rowTop3 = renderer_->Rows()[3]->y();
  renderer_->ScrollBy(60);
  EXPECT_EQ(renderer_->ScrollOffset(), 60);
  EXPECT_EQ(renderer_->Rows()[3]->y(), rowTop3 - 60);
  renderer_->ScrollBy(-1000);
  EXPECT_EQ(renderer_->ScrollOffset(), 0);
  // Overshooting stops where the content's end meets the viewport's bottom, as the scroll back
  // above stopped at zero.
  renderer_->ScrollBy(100000);
  EXPECT_EQ(renderer_->ScrollOffset(), content - 300);
  // A row already in view does not move the list; one below it scrolls in.
  renderer_->ScrollBy(-100000);
  renderer_->ScrollToLine("1");
  EXPECT_EQ(renderer_->ScrollOffset(), 0);
  renderer_->SetSelectedLineId("11");
  // Selecting also scrolls the row into view. The content height is read again because the button
  // row has just made it taller than the value saved before.
  EXPECT_EQ(renderer_->ScrollOffset(), renderer_->ContentHeight() - 300);
  const TCartRowPanel* last = renderer_->Rows()[11];
  EXPECT_EQ(last->y() + last->height(), 300);
  // One above it scrolls to its top.
  renderer_->ScrollToLine("0");
  EXPECT_EQ(renderer_->ScrollOffset(), 0);
  // A bottom inset keeps room under the last row.
  renderer_->SetBottomInset(40);
  renderer_->ScrollBy(100000);
  // With 40 kept free below, 300 - 40 = 260 of the viewport is left for rows, so the list scrolls
  // 40 further. A negative inset counts as none.
  EXPECT_EQ(renderer_->ScrollOffset(), renderer_->ContentHeight() - 260);
  renderer_->SetBottomInset(-5);
  EXPECT_EQ(renderer_->BottomInset(), 0);
}

TEST_F(CartItemRendererTest, TapsSelectRowsAndTheButtonsReportTheSelectedLine) {
  lines_.push_back(Line("a", "Americano", 4000));
  lines_.push_back(Line("b", "Latte", 4500, 1));
  lines_.back()->IsTakeaway = true;
  renderer_->SetItems(&lines_);
  // The tap lands on a label inside the row and must still select the row as a whole.
  Tap(renderer_->Rows()[1]->AmountLabel);
  EXPECT_EQ(selects_, (std::vector<std::string>{"b"}));
  EXPECT_EQ(renderer_->SelectedLineId(), "b");
  EXPECT_EQ(FromQ(renderer_->TakeoutButton()->toolTip()), "Remove takeout");
  Tap(renderer_->MinusButton());  // quantity 1: removal is the remove button's
  Tap(renderer_->PlusButton());
  Tap(renderer_->TakeoutButton());
  Tap(renderer_->RemoveButton());
  // The minus tap left no event, and plus reports the new quantity, 2, rather than the step.
  EXPECT_EQ(events_, (std::vector<std::string>{"qty b 2", "takeout b", "remove b"}));
  Tap(renderer_->Rows()[0]);
  EXPECT_EQ(FromQ(renderer_->TakeoutButton()->toolTip()), "Takeout");
  // A tap on the empty viewport clears the selection once.
  Tap(viewport_.get());
  Tap(viewport_.get());
  // The second tap on the empty viewport adds nothing, because the selection is already clear and
  // only changes are reported.
  EXPECT_EQ(selects_, (std::vector<std::string>{"b", "a", ""}));
  EXPECT_TRUE(renderer_->SelectedLineId().empty());
  // Locked: the buttons but the takeout toggle are disabled.
  renderer_->SetSelectedLineId("a");
  renderer_->SetRowButtonsEnabled(false);
  EXPECT_FALSE(renderer_->PlusButton()->isEnabled());
  EXPECT_FALSE(renderer_->RemoveButton()->isEnabled());
  EXPECT_TRUE(renderer_->TakeoutButton()->isEnabled());
}

}  // namespace
}  // namespace varnel::test
