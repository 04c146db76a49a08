// The Coupons screen on a real X server without a window manager, with a
// type and its coupons, and with a handful of types, captured from the
// screen itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponManagement.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Both tests show the screen as a real window, capture a fixed part of the X screen and compare
// single pixels. Colours are compared with a tolerance, not for exact equality.
class CouponManagementRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so without a real X server no
    // pixel is compared.
    ASSERT_TRUE(test::OnRealXServer());
    // The desktop gets a known colour, so any place the screen failed to draw can be recognised in
    // the capture.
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
  // Three coupons make three rows; the positions worked out further down rely on that number.
  std::vector<TIssuedCoupon> coupons;
  service.IssueManualBatch(TStoreContextService::GetStoreId(), d.definition_id, coupons, 3);

  TfrmCouponManagement screen(nullptr);
  // The window covers x 40 to 1039 and y 20 to 699, which lies wholly inside the 1080 by 740 area
  // captured below.
  screen.setGeometry(40, 20, 1000, 680);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.OpenScreen();
  // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
  // the list widget. It is taken after OpenScreen, when the row is there.
  const QRect first = screen.lstIssued->visualRect(screen.lstIssued->model()->index(0, 0));
  QTest::mouseClick(screen.lstIssued->viewport(), Qt::LeftButton, {}, first.center());
  test::SettleScreen();
  // If the click had not checked the row, the colour checks below would fail for the wrong reason,
  // so the test stops here.
  ASSERT_TRUE(screen.Checked(0));
  // The capture starts at the screen's 0,0, so a global position is also the pixel's position in
  // the image.
  const QImage shot = test::SaveScreenCapture("real-coupon-management", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());

  auto global = [](QWidget* w, QPoint p) { return w->mapToGlobal(p); };
  // The page colour around the cards, the selected card's fill, the checked
  // row's fill and its blue box, and the red Void button.
  const QPoint page = global(&screen, QPoint(6, screen.height() - 6));
  // Six pixels in from the window's lower left corner, in the margin outside the cards.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(page));
  TAppRoundPanel* card = screen.TypeCard(0);
  ASSERT_NE(card, nullptr);
  // Near the right edge and 100 down, a place where the card's fill shows.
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
  // Three rows of 44 take 132 pixels. The viewport must be higher than 192, so that the points at
  // 152 and at ten above the bottom all lie below the last row.
  ASSERT_GT(rows->height(), 3 * 44 + 60);
  for (const QPoint at : {QPoint(rows->width() / 2, 3 * 44 + 20), QPoint(20, rows->height() - 10),
                          QPoint(rows->width() - 20, rows->height() - 10)}) {
    const QPoint below = global(rows, at);
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(below), Qt::white)) << test::ColorText(shot.pixelColor(below));
  }
  // Five pixels in from the left edge, at half height, the button's fill shows and not its
  // caption.
  const QPoint voidButton = global(screen.btnVoid, QPoint(5, screen.btnVoid->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(voidButton), QColor(0xEF, 0x44, 0x44), 8))
      << test::ColorText(shot.pixelColor(voidButton));
  int desktop = 0;
  const QRect area(screen.mapToGlobal(QPoint(0, 0)), screen.size());
  // A grid with a step of 8 takes 125 by 85 samples of the 1000 by 680 window. None may show the
  // desktop's colour.
  for (int y = area.top(); y <= area.bottom(); y += 8)
    for (int x = area.left(); x <= area.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0) << "the screen is drawn whole";
}

TEST_F(CouponManagementRealScreenTest, AHandfulOfTypesShowsAsCardsAStepApartOnThePage) {
  SetAppLang(TAppLang::English);
  TCouponIssueService service;
  const char* names[] = {"Lunch", "Coffee", "Dessert", "Retired"};
  for (const char* name : names) {
    TCouponDefinition d;
    d.name = name;
    d.discount_kind = dkAmount;
    d.discount_amount_minor = 1000;
    d.valid_days = 30;
    // The name is made a std::string because != on two char pointers would compare addresses, not
    // letters.
    d.is_active = std::string(name) != "Retired";
    service.SaveDefinition(d);
  }
  TfrmCouponManagement screen(nullptr);
  screen.setGeometry(40, 20, 1000, 680);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.OpenScreen();
  // Gives the opened screen time to be painted before the cards are used.
  test::SettleScreen();
  // The second type selected, by a tap on its card.
  ASSERT_NE(screen.TypeCard(1), nullptr);
  // The tap lands on the label inside the card, not on the card itself, so a click on a child has
  // to select the type too.
  QWidget* name = screen.TypeCard(1)->findChild<QLabel*>("lblName");
  QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(4, 4));
  test::SettleScreen();
  // Selecting the second card and not the first shows that the tap did it, and it fixes which card
  // must be drawn in blue below.
  ASSERT_EQ(screen.SelectedType(), 1);
  const QImage shot = test::SaveScreenCapture("real-coupon-management-types", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());

  QWidget* view = screen.sbxTypes->viewport();
  const QPoint origin = view->mapToGlobal(QPoint(0, 0));
  const int scrolled = screen.sbxTypes->verticalScrollBar()->value();
  // The card positions are measured against the viewport, so they match the layout's own figures
  // only while nothing is scrolled.
  EXPECT_EQ(scrolled, 0);
  // 12 pixels are left free to the left of a card and 16 to its right, 28 in all.
  const int cardWidth = view->width() - 28;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TAppRoundPanel* card = screen.TypeCard(i);
    ASSERT_NE(card, nullptr);
    const QRect at(card->mapToGlobal(QPoint(0, 0)) - origin, card->size());
    // Cards are 168 high with 8 between them, hence the step of 176: their tops are at 12, 188,
    // 364 and 540.
    EXPECT_EQ(at, QRect(12, 12 + 176 * i, cardWidth, 168));
    // A card that reaches past the viewport's bottom is not drawn whole, so its place is checked
    // but no pixels are read from it.
    if (at.bottom() >= view->height()) continue;
    const bool selected = i == 1;
    // The card's fill, its accent strip, its border and the page in the gap below it.
    const QPoint fill = card->mapToGlobal(QPoint(cardWidth - 20, 100));
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(fill), selected ? QColor(0xEF, 0xF6, 0xFF) : QColor(Qt::white)))
        << test::ColorText(shot.pixelColor(fill));
    // Two pixels in from the left edge at half of the height of 168: inside the narrow strip, away
    // from the rounded corners.
    const QPoint accent = card->mapToGlobal(QPoint(2, 84));
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(accent), selected ? QColor(0x3B, 0x82, 0xF6) : QColor(0xCB, 0xD5, 0xE1), 8))
        << test::ColorText(shot.pixelColor(accent));
    // The border line lies within the top three rows of the card.
    const QColor line = selected ? QColor(0x3B, 0x82, 0xF6) : QColor(0xCB, 0xD5, 0xE1);
    // One matching row of the three is enough, so the check does not depend on the exact row in
    // which the line is drawn.
    bool bordered = false;
    for (int y = 0; y < 3; ++y)
      bordered = bordered || test::ColorNear(shot.pixelColor(card->mapToGlobal(QPoint(cardWidth / 2, y))), line, 24);
    EXPECT_TRUE(bordered) << test::ColorText(shot.pixelColor(card->mapToGlobal(QPoint(cardWidth / 2, 1))));
    // Four pixels below the card is the middle of the gap of 8, so the page must show there.
    const QPoint gap = card->mapToGlobal(QPoint(cardWidth / 2, 168 + 4));
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(gap), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(gap));
    // The Issue coupon button: blue while the type is active, and its badge.
    TAppTileButton* issue = screen.IssueButton(i);
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->isEnabled(), i != 3);
    EXPECT_EQ(FromQ(card->findChild<QLabel*>("badgeStatus")->text()), i == 3 ? "Inactive" : "Active");
  }
  // Left of the cards the page shows, and the list scrolls to its last card.
  const QPoint left = view->mapToGlobal(QPoint(6, 100));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(left), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(left));
  // The content is 12 + 4 × 176 = 716 high: the last card ends at 708 and 8 more follow. What
  // exceeds the viewport is the distance the list can scroll.
  EXPECT_EQ(screen.sbxTypes->verticalScrollBar()->maximum(), 12 + 176 * 4 - view->height());
  // The same demand as in the first test, that no desktop shows through anywhere in the window's
  // rectangle.
  EXPECT_EQ(test::CountDesktopPixels(shot, QRect(screen.mapToGlobal(QPoint(0, 0)), screen.size())), 0)
      << "the screen is drawn whole";
}

}  // namespace
}  // namespace varnel
