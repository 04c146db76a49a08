// The coupon type dialog and the issue dialog on a real X server without a
// window manager or compositing manager, each a card over the main window,
// captured from the screen itself.
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "coupons/screens/untCouponIssueDialog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"

namespace varnel {
namespace {

// Both tests follow one path: the dialog is opened by its own Execute, the first callback types
// and samples while the card is up, the second taps Cancel, and ExpectCard then judges the
// capture.
class CouponDialogsRealScreenTest : public test::RealScreenDialogTest {
 protected:
  void SetUp() override {
    RealScreenDialogTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
  }
  // The reverse of SetUp: the settings are reset while the base's set-up still stands.
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    RealScreenDialogTest::TearDown();
  }
  // Centred on the main window, sound, in the card's own white.
  void ExpectCard(const test::TDialogCapture& c) {
    // The body colour is read six pixels below the card's top edge, halfway across. A capture that
    // failed is a null image with no pixels to read, hence the test before it.
    ExpectHosted(c);
    if (!c.Shot.isNull())
      test::ExpectColorAt(c.Shot, QPoint(c.Frame.center().x(), c.Frame.top() + 6),
                          ToQColor(TAppCardDialog::BackgroundColor()), 3, "the card's body");
  }
};

TEST_F(CouponDialogsRealScreenTest, TheTypeCardShowsItsFieldsAndKeypadOverTheMainWindow) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmCouponDefinitionDialog>(
      "real-coupon-definition-dialog", c,
      [](TfrmCouponDefinitionDialog* d, test::TDialogCapture& c) {
        // Two digits are typed so that the amount field shows fresh input when its text is looked
        // for.
        test::TouchTap(d->btnDigits[2]);
        test::TouchTap(d->btnDigits[5]);
        c.ButtonFill(d->btnSave, d->btnSave->Color(), "the Save button");
        // No kind was set by the caller, and a new type starts as an amount, so this is the button
        // drawn as chosen.
        c.ButtonFill(d->btnAmountOff, d->btnAmountOff->Color(), "the chosen kind");
        c.Text(d->lblTitle, "the title");
        c.Text(d->edtName, "the name field");
        c.Text(d->edtValue, "the amount typed");
        c.Text(d->btnPercentOff, "the percent button");
        c.Text(d->btnDigits[7], "the keypad's 7");
        c.Text(d->chkActive, "the active switch");
      },
      [](TfrmCouponDefinitionDialog* d) { test::Tap(d->btnCancel); });
  TCouponDefinition definition;
  definition.valid_days = 30;
  // The closing callback taps Cancel, so false is the expected result and not a failure to open.
  EXPECT_FALSE(TfrmCouponDefinitionDialog::Execute(definition, false));
  ExpectCard(c);
}

TEST_F(CouponDialogsRealScreenTest, TheIssueCardShowsTheTypeAndTheQuantityOverTheMainWindow) {
  TCouponIssueService service;
  TCouponDefinition type;
  type.name = "Welcome";
  type.discount_kind = dkAmount;
  type.discount_amount_minor = 3000;
  type.valid_days = 30;
  // Saved first, so that the type handed to the dialog exists in the database.
  service.SaveDefinition(type);
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmCouponIssueDialog>(
      "real-coupon-issue-dialog", c,
      [](TfrmCouponIssueDialog* d, test::TDialogCapture& c) {
        // The 3 is there to be seen; the dialog is cancelled, so no coupons are made.
        test::TouchTap(d->btnDigits[3]);
        c.ButtonFill(d->btnConfirmIssue, d->btnConfirmIssue->Color(), "the Issue button");
        c.Text(d->lblTitle, "the title");
        c.Text(d->lblSummary, "the type's summary");
        c.Text(d->edtQuantity, "the quantity");
        c.Text(d->btnDigits[0], "the keypad's 0");
      },
      [](TfrmCouponIssueDialog* d) { test::Tap(d->btnCancel); });
  int issued = 0;
  EXPECT_FALSE(TfrmCouponIssueDialog::Execute(TStoreContextService::GetStoreId(), type, &service, issued));
  ExpectCard(c);
}

}  // namespace
}  // namespace varnel
