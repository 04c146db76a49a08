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
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

class CouponDialogsRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
    SetAppLang(TAppLang::English);
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    RealScreenMainWindowTest::TearDown();
  }
  QRect MainOnScreen() const { return test::OnScreen(main_.get()); }
};

TEST_F(CouponDialogsRealScreenTest, TheTypeCardShowsItsFieldsAndKeypadOverTheMainWindow) {
  QImage shot;
  QRect card, title, name, save, percent, digit;
  QColor saveFill;
  test::WhenModalShows<TfrmCouponDefinitionDialog>([&](TfrmCouponDefinitionDialog* d) {
    test::WaitUntilShown(d);
    test::Tap(d->btnDigits[2]);
    test::Tap(d->btnDigits[5]);
    test::SettleScreen();
    card = test::OnScreen(d);
    title = test::OnScreen(d->lblTitle);
    name = test::OnScreen(d->edtName);
    save = test::OnScreen(d->btnSave);
    percent = test::OnScreen(d->btnPercentOff);
    digit = test::OnScreen(d->btnDigits[7]);
    saveFill = ToQColor(d->btnSave->Color());
    shot = test::SaveScreenCapture("real-coupon-definition-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->btnCancel);
  });
  TCouponDefinition definition;
  definition.valid_days = 30;
  EXPECT_FALSE(TfrmCouponDefinitionDialog::Execute(definition, false));
  ASSERT_FALSE(shot.isNull());

  test::ExpectCentredOver(card, MainOnScreen());
  test::ExpectSoundCard(shot, card);
  test::ExpectColorAt(shot, QPoint(card.center().x(), card.top() + 6), ToQColor(TAppCardDialog::BackgroundColor()), 3,
                      "the card's body");
  test::ExpectColorAt(shot, QPoint(save.left() + 6, save.center().y()), saveFill, 6, "the Save button");
  test::ExpectInk(shot, title, "the title");
  test::ExpectInk(shot, name, "the name field");
  test::ExpectInk(shot, percent, "the percent button");
  test::ExpectInk(shot, digit, "the keypad's 7");
}

TEST_F(CouponDialogsRealScreenTest, TheIssueCardShowsTheTypeAndTheQuantityOverTheMainWindow) {
  TCouponIssueService service;
  TCouponDefinition type;
  type.name = "Welcome";
  type.discount_kind = dkAmount;
  type.discount_amount_minor = 3000;
  type.valid_days = 30;
  service.SaveDefinition(type);
  QImage shot;
  QRect card, title, summary, quantity, issue;
  QColor issueFill;
  test::WhenModalShows<TfrmCouponIssueDialog>([&](TfrmCouponIssueDialog* d) {
    test::WaitUntilShown(d);
    test::Tap(d->btnDigits[3]);
    test::SettleScreen();
    card = test::OnScreen(d);
    title = test::OnScreen(d->lblTitle);
    summary = test::OnScreen(d->lblSummary);
    quantity = test::OnScreen(d->edtQuantity);
    issue = test::OnScreen(d->btnConfirmIssue);
    issueFill = ToQColor(d->btnConfirmIssue->Color());
    shot = test::SaveScreenCapture("real-coupon-issue-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->btnCancel);
  });
  int issued = 0;
  EXPECT_FALSE(TfrmCouponIssueDialog::Execute(TStoreContextService::GetStoreId(), type, &service, issued));
  ASSERT_FALSE(shot.isNull());

  test::ExpectCentredOver(card, MainOnScreen());
  test::ExpectSoundCard(shot, card);
  test::ExpectColorAt(shot, QPoint(card.center().x(), card.top() + 6), ToQColor(TAppCardDialog::BackgroundColor()), 3,
                      "the card's body");
  test::ExpectColorAt(shot, QPoint(issue.left() + 6, issue.center().y()), issueFill, 6, "the Issue button");
  test::ExpectInk(shot, title, "the title");
  test::ExpectInk(shot, summary, "the type's summary");
  test::ExpectInk(shot, quantity, "the quantity");
}

}  // namespace
}  // namespace varnel
