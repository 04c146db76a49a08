// The floating guest order card on a real X server, over a window, captured
// from the screen itself: docked at the bottom right with its blue outline
// and Accept button.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/UiAssets.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/screens/GuestOrderPanel.h"

namespace varnel {
namespace {

// Shows a real window at a known place, queues one guest approval and lets the card read it, then
// checks the result in a capture of the screen rather than through the widgets alone. The capture
// starts at the screen's origin, so global coordinates from mapToGlobal serve directly as pixel
// positions in the image. The guest queue is static state, cleared before and after the test.
class GuestOrderPanelRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so nothing is captured without a
    // real X server.
    ASSERT_TRUE(test::OnRealXServer());
    TGuestQrOrderService::ResetForTests();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    TGuestQrOrderService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
};

TEST_F(GuestOrderPanelRealScreenTest, TheCardSitsAtTheBottomRightOfTheWindow) {
  SetAppLang(TAppLang::English);
  TAppForm main;
  main.SetColor(0xF8FAFC);
  main.setGeometry(40, 20, 1000, 700);
  main.show();
  ASSERT_TRUE(test::WaitUntilShown(&main));
  TGuestApprovalItem a;
  a.RequestId = "r1";
  a.LinkId = "l1";
  a.TableId = "t3";
  a.TableLabel = "T3";
  a.ItemsSummary = "Latte x2";
  a.TotalAmount = 9000;
  TGuestQrOrderService::AddPendingApproval(a);
  TGuestOrderPanel panel(&main, &main);
  panel.RefreshFromQueue(false);
  test::SettleScreen();
  // The window ends at 1040 by 720, so this area holds all of it with room to spare.
  const QImage shot = test::SaveScreenCapture("real-guest-order-panel", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());
  const QRect card(panel.mapToGlobal(QPoint(0, 0)), panel.size());
  const QRect window(main.mapToGlobal(QPoint(0, 0)), main.size());
  EXPECT_EQ(card.right(), window.right() - 16);
  EXPECT_EQ(card.bottom(), window.bottom() - 16);
  const QRect accept(panel.AcceptButton()->mapToGlobal(QPoint(0, 0)), panel.AcceptButton()->size());
  // Six pixels in at mid-height samples the button's fill rather than its caption.
  const QPoint blue(accept.left() + 6, accept.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(shot.pixelColor(blue));
  const QPoint edge(card.center().x(), card.top() + 1);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(edge), QColor(0x3B, 0x82, 0xF6), 40)) << test::ColorText(shot.pixelColor(edge));
  // Counting dark pixels proves that text was drawn without depending on the font's exact shapes.
  int dark = 0;
  const QRect title(panel.TitleLabel()->mapToGlobal(QPoint(0, 0)), panel.TitleLabel()->size());
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 20) << "the title was drawn";
}

}  // namespace
}  // namespace varnel
