// The More menu of the sales screen: which buttons show and how high the
// menu is, where it opens next to the button inside the work area, and the
// key a tap returns, in the three looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>

#include "i18n/AppLanguage.h"
#include "screens/sales/untSalesMoreOptionsDialog.h"
#include "support/FakeScreens.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"

namespace varnel {
namespace {

// Fixture for the menu tests: each test gets its own set of fake screens on top of the UI database
// fixture, so placement doesn't depend on the machine's real monitors.
class SalesMoreOptionsTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    // The work area the menu keeps inside: the screens the platform reports.
    screens_ = std::make_unique<test::TFakeScreens>();
    screens_->Add(0, 0, 1024, 768, 40, true);
  }
  // Undoes SetUp in reverse, with the base fixture last. The look and language are set through
  // free functions and would outlive this fixture, so they are put back for whatever test runs
  // next.
  void TearDown() override {
    screens_.reset();
    SetUiTheme(TAppUiTheme::Classic, false);
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<test::TFakeScreens> screens_;
};

// Keeps the order of the buttons, so comparing the result with a list checks the stacking order as
// well as which buttons show.
std::vector<std::string> KeysOf(const std::vector<TAppTileButton*>& buttons) {
  std::vector<std::string> keys;
  for (const TAppTileButton* b : buttons) keys.push_back(TfrmSalesMoreOptions::KeyOf(b));
  return keys;
}

TEST_F(SalesMoreOptionsTest, TheShownButtonsStackFiftyPixelsApartAndSetTheHeight) {
  // PrepayAndSplit is one flag for two buttons, pre_payment and dutch_pay. Height grows by 50 for
  // each button after the first: six buttons give 104 + 5 * 50 = 354, five give 304.
  struct TCase {
    TAppUiTheme Theme;
    bool PrepayAndSplit, OrderDetails, Hold, GuestQr, CashDrawer;
    std::vector<std::string> Keys;
    int Height;
  };
  const TCase cases[] = {
      {TAppUiTheme::Classic, false, false, false, false, true, {"cash_drawer"}, 104},
      {TAppUiTheme::Classic, true, true, true, true, true,
       {"pre_payment", "dutch_pay", "order_details", "hold", "guest_qr", "cash_drawer"}, 354},
      {TAppUiTheme::Classic, true, true, false, true, true,
       {"pre_payment", "dutch_pay", "order_details", "guest_qr", "cash_drawer"}, 304},
      {TAppUiTheme::Classic, false, true, false, false, false, {"order_details"}, 104},
      // The storybook look has a two-pixel outline.
      {TAppUiTheme::Storybook, false, false, false, false, true, {"cash_drawer"}, 106},
      {TAppUiTheme::Scoreboard, true, true, true, true, true,
       {"pre_payment", "dutch_pay", "order_details", "hold", "guest_qr", "cash_drawer"}, 354},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Keys) + " look " + std::to_string(static_cast<int>(c.Theme)));
    SetUiTheme(c.Theme, false);
    // Built after SetUiTheme and anew for each case, so no look or button set carries over from
    // the case before.
    TfrmSalesMoreOptions dialog;
    dialog.SetShownActions(c.PrepayAndSplit, c.OrderDetails, c.Hold, c.GuestQr, c.CashDrawer);
    EXPECT_EQ(KeysOf(dialog.VisibleActionButtons()), c.Keys);
    EXPECT_EQ(dialog.width(), 240);
    EXPECT_EQ(dialog.height(), c.Height);
    // The first button starts at 48 and is 44 high, so a single one ends at 92, inside the 104 of
    // the plain looks. A hidden button must leave no gap, as y advances only for visible ones.
    int y = 48;
    for (TAppTileButton* b : dialog.VisibleActionButtons()) {
      EXPECT_EQ(b->geometry(), QRect(10, y, 220, 44)) << TfrmSalesMoreOptions::KeyOf(b);
      y += 50;
    }
    EXPECT_EQ(dialog.lblHeader->geometry(), QRect(14, 10, 180, 32));
    EXPECT_EQ(dialog.btnClose->geometry(), QRect(198, 10, 32, 32));
    // Asked of the dialog rather than fixed here, because the inset may differ by look; the
    // container must lose it on all four sides.
    const int spacing = dialog.ContainerSpacing();
    EXPECT_EQ(dialog.pnlContainer->geometry(),
              QRect(spacing, spacing, 240 - 2 * spacing, c.Height - 2 * spacing));
  }
}

TEST_F(SalesMoreOptionsTest, ItOpensAboveTheButtonOrBelowItNearTheTopAndStaysInsideTheWorkArea) {
  const TRect work{0, 0, 1024, 728};
  struct TCase {
    const char* Name;
    TRect Anchor;
    int Height;
    QPoint TopLeft;
  };
  // The gap to the button is 6 px. Above: left 900 - 240 = 660, top 600 - 104 - 6 = 490. Near the
  // top, 10 - 354 - 6 is negative, so the menu goes to 70 + 6 = 76. In the last case above gives
  // -60 and below would end at 606 + 354 = 960, past 728, so the top becomes 366.
  const TCase cases[] = {
      {"above, right edges aligned", {800, 600, 900, 660}, 104, {660, 490}},
      {"near the top: below the button", {800, 10, 900, 70}, 354, {660, 76}},
      {"near the right edge: 8 px inside", {950, 600, 1100, 660}, 104, {1024 - 240 - 8, 490}},
      {"near the left edge: 8 px inside", {0, 600, 100, 660}, 104, {8, 490}},
      {"no room above or below: 8 px above the bottom", {800, 300, 900, 600}, 354, {660, 728 - 354 - 8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TfrmSalesMoreOptions::PlaceNextToAnchor(c.Anchor, 240, c.Height, work), c.TopLeft);
  }
}

TEST_F(SalesMoreOptionsTest, ATapReturnsItsKeyAndCloseOrEscapeReturnsNone) {
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    const std::string look = UiThemeToText(theme);
    SCOPED_TRACE(look);
    TAppForm owner;
    owner.setGeometry(0, 0, 1024, 728);
    auto* more = new TAppTileButton(&owner);
    more->setGeometry(880, 640, 120, 60);
    owner.show();
    test::Pump();

    // Split payment, placed above the button with its right edge on the button's.
    QRect placed;
    // Registered before Execute, which returns only once the menu has closed; the geometry is
    // therefore copied while the menu is still up.
    test::WhenModalShows<TfrmSalesMoreOptions>([&](TfrmSalesMoreOptions* d) {
      placed = d->geometry();
      test::SaveScreenshot(d, "sales_more_options_" + look);
      test::Tap(d->btnDutchPay);
    });
    std::string key;
    EXPECT_TRUE(TfrmSalesMoreOptions::Execute(&owner, more, true, true, false, true, true, key));
    EXPECT_EQ(key, "dutch_pay");
    // The button's own position is relative to its owner, while the menu is placed in screen
    // coordinates, so the anchor is mapped first.
    const QPoint anchorTopLeft = more->mapToGlobal(QPoint(0, 0));
    // QRect::right() and bottom() are one less than left + width and top + height, hence the + 1.
    EXPECT_EQ(placed.right() + 1, anchorTopLeft.x() + more->width());
    EXPECT_EQ(placed.bottom() + 1, anchorTopLeft.y() - 6);

    // Close after hovering another button: no key.
    test::WhenModalShows<TfrmSalesMoreOptions>([](TfrmSalesMoreOptions* d) {
      test::Hover(d->btnCashDrawer, true);
      test::Hover(d->btnCashDrawer, false);
      test::Tap(d->btnClose);
    });
    // A leftover value shows that Execute clears the key itself when nothing is chosen.
    key = "stale";
    EXPECT_FALSE(TfrmSalesMoreOptions::Execute(&owner, more, true, true, false, true, true, key));
    EXPECT_EQ(key, "");

    test::WhenModalShows<TfrmSalesMoreOptions>([](TfrmSalesMoreOptions* d) {
      // sendEvent delivers at once and straight to the dialog, so the event can live on the stack
      // and keyboard focus doesn't matter.
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(d, &esc);
    });
    EXPECT_FALSE(TfrmSalesMoreOptions::Execute(&owner, more, false, true, false, false, true, key));
    EXPECT_EQ(key, "");
  }
}

}  // namespace
}  // namespace varnel
