// The table board on a real X server without a window manager, in a window
// of its own, captured from the screen itself: the board's fill, an
// occupied card's blue header and a free card's white face.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untTablesMain.h"
#include "ui/AppForm.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

class TablesMainRealScreenTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    ResetUiState();
    // The colours are read from the screen itself, so the test cannot go on without a real X
    // server.
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
    SetAppLang(TAppLang::English);
    Menu("m-latte", "Latte", 5500);
  }
  void TearDown() override {
    // The window takes the board, its child, with it. It has to go before the assets are freed and
    // the base fixture is torn down.
    window_.reset();
    FreeUiAssets();
    ResetUiState();
    SalesFlowTest::TearDown();
  }
  std::unique_ptr<TAppForm> window_;
};

TEST_F(TablesMainRealScreenTest, TheBoardIsDrawnOnTheScreen) {
  {
    // The scope ends the service before the board loads, so the occupied table comes from the
    // saved order.
    TSalesFlowService f;
    f.Cart->AddItem("m-latte", "Latte", 5500, {}, 2, TTaxTreatment::ttTaxable, "");
    f.SaveTableCart(kStore, "local-hall-table-1", 2);
  }
  window_ = std::make_unique<TAppForm>();
  window_->SetColor(0xF8FAFC);
  window_->setGeometry(20, 20, 1100, 700);
  auto* board = new TfrmTablesMain(window_.get());
  board->setGeometry(0, 0, 1100, 700);
  window_->show();
  ASSERT_TRUE(WaitUntilShown(window_.get()));
  board->ReloadData();
  SettleScreen();
  // The capture starts at the screen's origin, so global positions index the image directly. It
  // reaches 20 pixels past the window's edges at 1120 and 720.
  const QImage shot = SaveScreenCapture("real-tables-board", QRect(0, 0, 1140, 740));
  ASSERT_FALSE(shot.isNull());
  TAppTableCard* occupied = board->CardOfTable("local-hall-table-1");
  TAppTableCard* free = board->CardOfTable("local-hall-table-2");
  ASSERT_TRUE(occupied && free);
  // Six pixels below the card's top edge, at half its width, lies in the header band.
  const QPoint header = occupied->mapToGlobal(QPoint(occupied->width() / 2, 6));
  EXPECT_TRUE(ColorNear(shot.pixelColor(header), QColor(0x3B, 0x82, 0xF6), 6)) << ColorText(shot.pixelColor(header));
  const QPoint face = free->mapToGlobal(QPoint(free->width() / 2, free->height() - 20));
  EXPECT_TRUE(ColorNear(shot.pixelColor(face), Qt::white)) << ColorText(shot.pixelColor(face));
  // Near the bottom right corner, where no card is expected to cover the fill.
  const QPoint fill = board->Board()->mapToGlobal(QPoint(board->Board()->width() - 30, board->Board()->height() - 30));
  EXPECT_TRUE(ColorNear(shot.pixelColor(fill), QColor(0xE2, 0xE8, 0xF0), 4)) << ColorText(shot.pixelColor(fill));
}

}  // namespace
}  // namespace varnel::test
