// The order lines stack: row heights by name and options, wrapping names,
// option amounts, the strike panels of a cancelled order, insets and a host
// narrower than the columns. Screenshots of a live and a cancelled order.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "support/UiTestSupport.h"
#include "tables/screens/OrderItemRenderer.h"
#include "ui/AppPanel.h"

namespace varnel::test {
namespace {

// Fills the renderer with hand-made items on a host of fixed size, then reads back the row panels,
// labels and strike panels it created as children of that host. Tests reach those widgets by
// object name through Label and Strike, and compare exact pixels. SetItems rebuilds the picture,
// so cancelling and themes are set before a fill, while insets and host width are checked through
// a new layout of the rows already there.
class OrderItemRendererTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    host_ = std::make_unique<TAppPanel>();
    host_->SetColor(0xFFFFFF);
    // The expected rectangles are worked out from this width of 360, so changing it shifts nearly
    // all of them.
    host_->resize(360, 400);
    renderer_ = std::make_unique<TOrderItemViewRenderer>(host_.get());
  }
  void TearDown() override {
    // The renderer goes before the host whose rows it manages. Resetting an already empty pointer
    // does nothing, so this also works after a test that released both itself.
    renderer_.reset();
    host_.reset();
    UiDatabaseTest::TearDown();
  }
  // Price is the amount of the whole line and is shown as given: quantity 2 with 9000 reads
  // "9,000". Option prices are per unit instead. The name doubles as the key, so items with equal
  // names share one.
  static TOrderItemData Item(const std::string& name, int32_t quantity, int64_t price,
                             std::vector<TOrderItemOptionData> options = {}) {
    TOrderItemData d;
    d.Key = name;
    d.Name = name;
    d.Quantity = quantity;
    d.Price = price;
    d.Options = std::move(options);
    return d;
  }
  // Walks the row's direct children in order and returns the nth label with that object name,
  // counting from 0. The counter moves only on a matching label, because && stops before it
  // otherwise. Gives nullptr when the row has fewer.
  QLabel* Label(int row, const char* kind, int nth = 0) {
    int seen = 0;
    for (QObject* c : renderer_->Row(row)->children()) {
      auto* l = qobject_cast<QLabel*>(c);
      if (l && l->objectName() == kind && seen++ == nth) return l;
    }
    return nullptr;
  }
  // A nullptr result is meaningful here: it is how the tests see that a row is not struck out.
  TAppPanel* Strike(int row, const char* name) {
    return renderer_->Row(row)->findChild<TAppPanel*>(name, Qt::FindDirectChildrenOnly);
  }

  std::unique_ptr<TAppPanel> host_;
  std::unique_ptr<TOrderItemViewRenderer> renderer_;
};

TEST_F(OrderItemRendererTest, RowsStackByTheirHeights) {
  renderer_->SetItems({Item("Americano", 2, 9000), Item("Latte", 1, 5500, {{"Extra shot", 500}}),
                       Item("Water", 0, 0)});
  // An assertion that stops the test, since the lines below dereference rows 0 to 2.
  ASSERT_EQ(renderer_->RowCount(), 3);
  // With no options the row is 44 high, although 16 for the name plus 24 makes only 40. One option
  // gives 16 + 24 + 18 = 58, so the third row starts at 44 + 58 = 102.
  EXPECT_EQ(renderer_->Row(0)->geometry(), QRect(0, 0, 360, 44));
  EXPECT_EQ(renderer_->Row(1)->geometry(), QRect(0, 44, 360, 58));
  EXPECT_EQ(renderer_->Row(2)->y(), 102);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kQuantityLabel)->text(), "x2");
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kPriceLabel)->text(), "9,000");
  // A quantity of 0 leaves the label present but empty, not "x0".
  EXPECT_EQ(Label(2, TOrderItemViewRenderer::kQuantityLabel)->text(), "");
  EXPECT_EQ(Label(1, TOrderItemViewRenderer::kOptionLabel)->geometry(), QRect(8, 30, 344, 18));
  // Columns: price 64 wide 8 from the right, quantity 32 before it.
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kPriceLabel)->geometry(), QRect(288, 10, 64, 16));
  // The label fills 28 of its 32 column, leaving 4 before the price at 288. The name ends 4 before
  // 256, hence 252.
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kQuantityLabel)->geometry(), QRect(256, 10, 28, 16));
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kNameLabel)->geometry(), QRect(0, 10, 252, 16));
  // Separators at each row's foot; fewer items remove rows.
  EXPECT_EQ(renderer_->Row(1)->findChild<TAppPanel*>(TOrderItemViewRenderer::kSeparator)->geometry(),
            QRect(0, 57, 360, 1));
  renderer_->SetItems({Item("Tea", 1, 3000)});
  EXPECT_EQ(renderer_->RowCount(), 1);
  renderer_->SetItems({});
  EXPECT_EQ(renderer_->RowCount(), 0);
  SaveScreenshot(host_.get(), "orders_items_empty");
}

TEST_F(OrderItemRendererTest, AThreeLineNameMovesTheAmountsToItsMiddle) {
  const std::string name =
      "Grilled chicken salad with roasted vegetables, parmesan shavings and house balsamic dressing";
  renderer_->SetItems({Item(name, 1, 18000, {{"No onion", 0}})});
  const int nameHeight = renderer_->NameHeight(name);
  // Wrapping depends on the font. Without this guard a name that stayed on one line would pass the
  // checks below without testing any wrapping.
  ASSERT_GE(nameHeight, 3 * 16) << "the name should wrap to three lines";
  QLabel* nameLabel = Label(0, TOrderItemViewRenderer::kNameLabel);
  EXPECT_EQ(nameLabel->height(), nameHeight);
  EXPECT_TRUE(nameLabel->wordWrap());
  // Centres a 16 high value on the name: a name 48 high gives 10 + (48 - 16) / 2 = 26, and a
  // single line gives 10.
  const int valueTop = 10 + (nameHeight - 16) / 2;
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kQuantityLabel)->y(), valueTop);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kPriceLabel)->y(), valueTop);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel)->y(), nameHeight + 14);
  EXPECT_EQ(renderer_->Row(0)->height(), nameHeight + 24 + 18);
  SaveScreenshot(host_.get(), "orders_items_long_name");
}

TEST_F(OrderItemRendererTest, OptionAmountsAreForTheLineQuantity) {
  const std::vector<TOrderItemOptionData> options = {{"Less ice", -500}, {"Syrup", 300}, {"Cup", 0}};
  renderer_->SetItems({Item("Iced tea", 3, 12000, options)});
  // The unit amount is multiplied by the quantity, sign kept: -500 x 3 = -1,500. An option priced
  // 0 shows no amount at all.
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel, 0)->text(), "+ Less ice (-1,500)");
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel, 1)->text(), "+ Syrup (900)");
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel, 2)->text(), "+ Cup");
  // The first option sits 14 below the name's height, and two earlier options of 18 each add 36,
  // so y is 66.
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel, 2)->y(), 16 + 14 + 36);
  EXPECT_EQ(renderer_->Row(0)->height(), 16 + 24 + 3 * 18);
  // Labels show "&" as it is.
  renderer_->SetItems({Item("Fish & Chips", 1, 9000)});
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kNameLabel)->textFormat(), Qt::PlainText);
}

TEST_F(OrderItemRendererTest, ACancelledOrderIsStruckOutFromTheNextFill) {
  const std::vector<TOrderItemData> items = {Item("Bibimbap", 2, 22000, {{"Egg", 1000}}), Item("Kimchi", 1, 0)};
  renderer_->SetItems(items);
  renderer_->SetCancelled(true);
  EXPECT_EQ(Strike(0, TOrderItemViewRenderer::kStrikeName), nullptr) << "applies from the next fill only";
  EXPECT_FALSE(Label(0, TOrderItemViewRenderer::kNameLabel)->font().strikeOut());

  // The same items again: it is the refill, not changed data, that brings the strike panels.
  renderer_->SetItems(items);
  for (int row = 0; row < 2; ++row) {
    QLabel* name = Label(row, TOrderItemViewRenderer::kNameLabel);
    EXPECT_TRUE(name->font().strikeOut());
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0xDD, 0x77, 0x77));
    EXPECT_TRUE(Label(row, TOrderItemViewRenderer::kPriceLabel)->font().strikeOut());
    TAppPanel* nameStrike = Strike(row, TOrderItemViewRenderer::kStrikeName);
    TAppPanel* priceStrike = Strike(row, TOrderItemViewRenderer::kStrikePrice);
    ASSERT_NE(nameStrike, nullptr);
    ASSERT_NE(priceStrike, nullptr);
    // The line runs through the middle of the 16 high text, 10 + 8 = 18, and spans the whole 252
    // column however short the name is.
    EXPECT_EQ(nameStrike->geometry(), QRect(0, 18, 252, 1));
    EXPECT_EQ(priceStrike->geometry(), QRect(288, 18, 64, 1));
    EXPECT_EQ(nameStrike->Color(), 0xDD7777u);
  }
  SaveScreenshot(host_.get(), "orders_items_cancelled");
  renderer_->SetCancelled(false);
  renderer_->SetItems(items);
  EXPECT_EQ(Strike(0, TOrderItemViewRenderer::kStrikeName), nullptr);
  EXPECT_FALSE(Label(0, TOrderItemViewRenderer::kPriceLabel)->font().strikeOut());
}

TEST_F(OrderItemRendererTest, InsetsBelowZeroAndANarrowHostKeepWidthsPositive) {
  renderer_->SetItems({Item("Soup", 1, 7000, {{"Bread", 1500}})});
  // Negative values are clamped to 0, and the rows already shown move at once, with no refill or
  // Relayout call.
  renderer_->SetInsets(-5, -3, -1);
  EXPECT_EQ(renderer_->LeftInset(), 0);
  EXPECT_EQ(renderer_->RightInset(), 0);
  EXPECT_EQ(renderer_->OptionIndent(), 0);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kPriceLabel)->x(), 360 - 64);
  // The arguments are left, right and option indent. The indent adds to the left inset, so options
  // start at 12 + 10 = 22.
  renderer_->SetInsets(12, 16, 10);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kNameLabel)->x(), 12);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel)->x(), 22);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kPriceLabel)->x(), 360 - 16 - 64);

  host_->resize(60, 400);
  // Resizing the host is followed by an explicit Relayout before any width is read.
  renderer_->Relayout();
  // The name would get 60 - 12 - 16 - 64 - 32 - 4 = -68, so it is held at 1. The options do not
  // share their line with the amounts and still have 22.
  EXPECT_EQ(renderer_->NameWidth(), 1);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kNameLabel)->width(), 1);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel)->width(), 60 - 22 - 16);
  host_->resize(20, 400);
  renderer_->Relayout();
  // Here 20 - 22 - 16 = -18, so the option width reaches the same floor of 1.
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kOptionLabel)->width(), 1);
  EXPECT_EQ(renderer_->Row(0)->width(), 20);
}

TEST_F(OrderItemRendererTest, AHostDestroyedFirstLeavesNothingToFree) {
  renderer_->SetItems({Item("Soup", 1, 7000), Item("Bread", 2, 1500)});
  // QPointer turns null when its object is destroyed, which shows that the host took its child
  // rows with it.
  QPointer<TAppPanel> row = renderer_->Row(1);
  host_.reset();
  EXPECT_TRUE(row.isNull());
  renderer_.reset();  // must not free the rows again
  EXPECT_EQ(renderer_, nullptr);
}

TEST_F(OrderItemRendererTest, ThemesColourTheNextFill) {
  // The theme has to be in place before SetItems, as the rows take their colours during the fill.
  renderer_->SetItemTheme(ScoreboardOrderItemTheme());
  host_->SetColor(0x363CB0);
  renderer_->SetItems({Item("Ramen", 2, 16000, {{"Egg", 1000}}), Item("Gyoza", 1, 6000)});
  EXPECT_EQ(renderer_->Row(0)->Color(), 0x363CB0u);
  EXPECT_EQ(Label(0, TOrderItemViewRenderer::kNameLabel)->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(renderer_->Row(0)->findChild<TAppPanel*>(TOrderItemViewRenderer::kSeparator)->Color(), 0x464CC4u);
  SaveScreenshot(host_.get(), "orders_items_scoreboard");
}

}  // namespace
}  // namespace varnel::test
