// The admin password card as a guarded action opens it, over the main
// window on a real X server without a window manager or compositing
// manager, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"

namespace varnel {
namespace {

class AdminPasswordPromptRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    SetAppLang(TAppLang::English);
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    RealScreenMainWindowTest::TearDown();
  }
};

TEST_F(AdminPasswordPromptRealScreenTest, TheKeypadCardShowsTheMaskedDigitsCentredOverTheMainWindow) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmAdminPasswordPrompt>(
      "real-admin-password-prompt", c,
      [](TfrmAdminPasswordPrompt* d, test::TDialogCapture& c) {
        test::TouchTap(d->DigitButton(4));
        test::TouchTap(d->DigitButton(2));
        EXPECT_EQ(d->Digits(), "42");
        c.Fill(d, QPoint(d->width() / 2, 6), ToQColor(TAppCardDialog::BackgroundColor()), "the card's body");
        c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the OK button");
        // A key tapped by a finger keeps no hover fill.
        c.ButtonFill(d->DigitButton(2), d->DigitButton(2)->Color(), "the key just tapped");
        c.Fill(d->DisplayPanel(), QPoint(6, d->DisplayPanel()->height() / 2), ToQColor(d->DisplayPanel()->Color()),
               "the display");
        c.Text(d->CaptionLabel(), "the caption");
        c.Text(d->MessageLabel(), "the action asked for");
        c.Text(d->DisplayLabel(), "the masked digits");
        for (int digit : {0, 1, 5, 9}) c.Text(d->DigitButton(digit), "a digit key");
        c.Text(d->ClearButton(), "the Clear caption");
        c.Text(d->CancelButton(), "the Cancel caption");
      },
      [](TfrmAdminPasswordPrompt* d) { d->CancelPrompt(); });
  EXPECT_FALSE(RequireAdminPassword("Settings"));
  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(main_.get()));
}

}  // namespace
}  // namespace varnel
