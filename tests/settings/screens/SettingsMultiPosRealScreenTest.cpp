// The multi-terminal section on a real X server without a window manager:
// a sub terminal waiting for approval, and the card of the main's address,
// captured from the screen itself.
#include <gtest/gtest.h>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untMainAddressDialog.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"

namespace varnel {
namespace {

class SettingsMultiPosRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(SettingsMultiPosRealScreenTest, AWaitingSubShowsItsConfirmCodeInBlueOnWhite) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TServerSessionService::SetAppSetting("multi_pos_device_status", "pending");
  TServerSessionService::SetAppSetting("multi_pos_device_confirm_code", "417");
  TServerSessionService::SetAppSetting("multi_pos_device_name", "Hall order POS");
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kMultiPosSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section =
      qobject_cast<TfraSettingsMultiPosSection*>(host.CreatedSectionFrame(TfrmSettings::kMultiPosSection));
  ASSERT_NE(section, nullptr);
  ASSERT_TRUE(section->pnlWaiting->isVisible());
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-multipos-waiting", QRect(0, 0, 1024, 768));
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The code's strokes are blue, the panel around them white.
  const QRect code(section->lblConfirmCode->mapTo(&host, QPoint(0, 0)), section->lblConfirmCode->size());
  int blue = 0, white = 0;
  for (int y = code.top(); y < code.bottom(); ++y)
    for (int x = code.left(); x < code.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      blue += test::ColorNear(c, QColor(0x3B, 0x82, 0xF6), 12) ? 1 : 0;
      white += test::ColorNear(c, Qt::white) ? 1 : 0;
    }
  EXPECT_GT(blue, 300);
  EXPECT_GT(white, code.width() * code.height() / 2);
}

class MainAddressRealScreenTest : public test::RealScreenDialogTest {};

// The owner taps the one address outside the private ranges: its row shows
// chosen, the warning shows under the pad, and OK takes that address.
TEST_F(MainAddressRealScreenTest, TheChosenAddressAndItsWarningShowOnTheCard) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmMainAddressDialog>(
      "real-settings-multipos-main-address", c,
      [](TfrmMainAddressDialog* d, test::TDialogCapture& c) {
        ASSERT_EQ(d->Choices().size(), 2u);
        test::TouchTap(d->Choices()[1]);
        EXPECT_TRUE(d->Choices()[1]->Checked());
        EXPECT_FALSE(d->Choices()[0]->Checked());
        ASSERT_TRUE(d->WarningLabel()->isVisible());
        c.Fill(d, QPoint(d->width() / 2, 6), ToQColor(TAppCardDialog::BackgroundColor()), "the card's body");
        TAppOptionItem* chosen = d->Choices()[1];
        c.Fill(chosen, QPoint(chosen->width() - 6, chosen->height() / 2), ToQColor(chosen->Style().CheckedColor),
               "the chosen row");
        c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the OK button");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->Choices()[0], "the private address");
        c.Text(chosen, "the chosen address and its note");
        c.Text(d->WarningLabel(), "the warning");
        c.Text(d->Keypad()->DigitKey(7), "a key of the pad");
        c.Text(d->CancelButton(), "the Cancel caption");
      },
      [](TfrmMainAddressDialog* d) { test::TouchTap(d->OkButton()); });
  std::string chosen;
  EXPECT_TRUE(TfrmMainAddressDialog::Execute({"192.168.0.10", "192.0.2.2"}, "192.168.0.10", chosen));
  EXPECT_EQ(chosen, "192.0.2.2");
  ExpectHosted(c);
  // The warning is drawn in its amber.
  const QRect warning = c.Texts[3].Area;
  EXPECT_GT(test::CountNear(c.Shot, warning, QColor(0xB4, 0x53, 0x09), 1, 60), 20) << "the warning's amber ink";
}

}  // namespace
}  // namespace varnel
