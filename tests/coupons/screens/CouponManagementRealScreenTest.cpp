// The Coupons screen on a real X server without a window manager, with a
// type and its coupons, captured from the screen itself.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponManagement.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class CouponManagementRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    FreeUiAssets();
    TMultiPosSettingsService::ResetForTests();
    UiDatabaseTest::TearDown();
  }
};

TEST_F(CouponManagementRealScreenTest, TheScreenShowsTheTypeCardAndTheCheckedRow) {
  SetAppLang(TAppLang::English);
  TCouponIssueService service;
  TCouponDefinition d;
  d.name = "Lunch";
  d.discount_kind = dkAmount;
  d.discount_amount_minor = 3000;
  d.valid_days = 30;
  service.SaveDefinition(d);
  std::vector<TIssuedCoupon> coupons;
  service.IssueManualBatch(TStoreContextService::GetStoreId(), d.definition_id, coupons, 3);

  TfrmCouponManagement screen(nullptr);
  screen.setGeometry(40, 20, 1000, 680);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.OpenScreen();
  const QRect first = screen.lstIssued->visualRect(screen.lstIssued->model()->index(0, 0));
  QTest::mouseClick(screen.lstIssued->viewport(), Qt::LeftButton, {}, first.center());
  test::SettleScreen();
  ASSERT_TRUE(screen.Checked(0));
  const QImage shot = test::SaveScreenCapture("real-coupon-management", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());

  auto global = [](QWidget* w, QPoint p) { return w->mapToGlobal(p); };
  // The page colour around the cards, the selected card's fill, the checked
  // row's fill and its blue box, and the red Void button.
  const QPoint page = global(&screen, QPoint(6, screen.height() - 6));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(page));
  TAppRoundPanel* card = screen.TypeCard(0);
  ASSERT_NE(card, nullptr);
  const QPoint cardFill = global(card, QPoint(card->width() - 20, 100));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(cardFill), QColor(0xEF, 0xF6, 0xFF)))
      << test::ColorText(shot.pixelColor(cardFill));
  const QPoint rowFill = global(screen.lstIssued->viewport(), QPoint(first.right() - 120, first.top() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(rowFill), QColor(0xEF, 0xF6, 0xFF)))
      << test::ColorText(shot.pixelColor(rowFill));
  const QPoint box = global(screen.lstIssued->viewport(), QPoint(first.left() + 15, first.top() + 15));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(box), QColor(0x3B, 0x82, 0xF6), 8)) << test::ColorText(shot.pixelColor(box));
  // Under its three rows the issued card stays white to its bottom.
  QWidget* rows = screen.lstIssued->viewport();
  ASSERT_GT(rows->height(), 3 * 44 + 60);
  for (const QPoint at : {QPoint(rows->width() / 2, 3 * 44 + 20), QPoint(20, rows->height() - 10),
                          QPoint(rows->width() - 20, rows->height() - 10)}) {
    const QPoint below = global(rows, at);
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(below), Qt::white)) << test::ColorText(shot.pixelColor(below));
  }
  const QPoint voidButton = global(screen.btnVoid, QPoint(5, screen.btnVoid->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(voidButton), QColor(0xEF, 0x44, 0x44), 8))
      << test::ColorText(shot.pixelColor(voidButton));
  int desktop = 0;
  const QRect area(screen.mapToGlobal(QPoint(0, 0)), screen.size());
  for (int y = area.top(); y <= area.bottom(); y += 8)
    for (int x = area.left(); x <= area.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0) << "the screen is drawn whole";
}

}  // namespace
}  // namespace varnel
