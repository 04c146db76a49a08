// The orders board on a real X server without a window manager or
// compositing manager, in a window of its own on a seeded business day,
// captured from the screen itself.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "tables/screens/OrdersBoardTestSupport.h"
#include "ui/AppForm.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class OrdersBoardRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    clock_.SetLocal(2026, 12, 27, 14, 0, 0);
    SetAppClockSource(&clock_);
    test::SetDesktopColor(test::kDesktopColor);
    test::SeedBoardDay();
  }
  void TearDown() override {
    window_.reset();
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  test::TFakeClock clock_;
  std::unique_ptr<TAppForm> window_;
};

TEST_F(OrdersBoardRealScreenTest, TheBoardShowsTheSelectedOrderBesideTheLists) {
  SetAppLang(TAppLang::English);
  window_ = std::make_unique<TAppForm>();
  window_->SetColor(0xF8FAFC);
  window_->setGeometry(20, 20, 1100, 720);
  auto* board = new TfrmOrdersMain(window_.get());
  board->setGeometry(0, 0, 1100, 720);
  window_->show();
  ASSERT_TRUE(test::WaitUntilShown(window_.get()));
  board->ReloadData();
  ASSERT_TRUE(test::TapBoardRow(board, "o-pending"));
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-orders-board", QRect(0, 0, 1140, 760));
  ASSERT_FALSE(shot.isNull());

  const QRect frame = QRect(board->mapToGlobal(QPoint(0, 0)), board->size()).adjusted(2, 2, -2, -2);
  // Nothing of the desktop inside the board.
  int desktop = 0;
  for (int y = frame.top(); y <= frame.bottom(); y += 8)
    for (int x = frame.left(); x <= frame.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The selected card in its light blue, read beside its chips.
  QListWidget* list = board->WorkingList();
  QListWidgetItem* selected = nullptr;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) selected = list->item(i);
  ASSERT_NE(selected, nullptr);
  const QRect item = list->visualItemRect(selected);
  const QPoint inCard = list->viewport()->mapToGlobal(QPoint(item.left() + item.width() / 2, item.top() + 64));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inCard), QColor(0xC1, 0xE2, 0xF9), 4))
      << test::ColorText(shot.pixelColor(inCard));
  // The header card is white; the total is blue.
  const QPoint header = board->HeaderCard()->mapToGlobal(QPoint(30, board->HeaderCard()->height() - 10));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(header), Qt::white)) << test::ColorText(shot.pixelColor(header));
  EXPECT_EQ(FromQ(board->TotalLabel()->text()), "Total: 12,000");
  int blue = 0;
  const QRect total(board->TotalLabel()->mapToGlobal(QPoint(0, 0)), board->TotalLabel()->size());
  for (int y = total.top(); y <= total.bottom(); ++y)
    for (int x = total.left(); x <= total.right(); ++x)
      blue += test::ColorNear(shot.pixelColor(x, y), QColor(0x3B, 0x82, 0xF6), 10) ? 1 : 0;
  EXPECT_GT(blue, 30);
  // The next step fills the bar's width in blue.
  const QRect next(board->NextStatusButton()->mapToGlobal(QPoint(0, 0)), board->NextStatusButton()->size());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(next.left() + 20, next.center().y()), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(next.left() + 20, next.center().y()));
}

}  // namespace
}  // namespace varnel
