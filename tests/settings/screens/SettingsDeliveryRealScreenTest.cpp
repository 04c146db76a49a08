// The delivery apps section on a real X server without a window manager:
// a connected Baemin account, captured from the screen itself.
#include <gtest/gtest.h>

#include "channels/ChannelCredentialRepository.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsDeliverySection.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"

namespace varnel {
namespace {

// Stores a connected account, opens the settings host on the delivery section and judges the
// colours from a capture of the screen. SetUp asserts a real X server, and when that fails the
// test body does not run, though TearDown still does.
class SettingsDeliveryRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
  }
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(SettingsDeliveryRealScreenTest, AConnectedAccountShowsItsGreenBadgeOnAWhiteCard) {
  TChannelCredential c;
  c.channel_code = "BAEMIN";
  c.account_id = "owner01";
  c.password = "pw";
  c.auth_status = "ACTIVE";
  c.last_sync_at = "2026-12-27T03:00:00Z";
  // Saved before the host opens, because the section reads the accounts shortly after it shows.
  ASSERT_TRUE(TChannelCredentialRepository().Save(c));
  TfrmSettings host(nullptr);
  // At the screen's origin, a point mapped to the host is also its pixel in the capture.
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kDeliverySection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section = qobject_cast<TfraSettingsDeliverySection*>(host.CreatedSectionFrame(TfrmSettings::kDeliverySection));
  ASSERT_NE(section, nullptr);
  test::SettleScreen(300);  // the accounts are read 50 ms after the section shows
  TDeliveryChannelCard& baemin = section->Card(TfraSettingsDeliverySection::kBaeminCard);
  ASSERT_EQ(baemin.lblChannelStatus->text().toStdString(), "Connected");

  const QImage shot = test::SaveScreenCapture("real-settings-delivery", QRect(0, 0, 1024, 768));
  // Samples every 16th pixel, 64 by 48 points, and none may show the desktop through the window.
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The status badge is pale green, its text dark green; the card around it white.
  const QRect badge(baemin.lblChannelStatus->mapTo(&host, QPoint(0, 0)), baemin.lblChannelStatus->size());
  // Pale must cover over half the badge: for 80 by 24 pixels, more than 960. The ink gets a wider
  // tolerance, since smoothed letter edges blend into the background.
  int pale = 0, ink = 0;
  for (int y = badge.top(); y < badge.bottom(); ++y)
    for (int x = badge.left(); x < badge.right(); ++x) {
      const QColor px = shot.pixelColor(x, y);
      pale += test::ColorNear(px, QColor(0xE8, 0xF4, 0xEB), 6) ? 1 : 0;
      ink += test::ColorNear(px, QColor(0x2F, 0x6B, 0x55), 40) ? 1 : 0;
    }
  EXPECT_GT(pale, badge.width() * badge.height() / 2);
  EXPECT_GT(ink, 20);
  const QPoint inCard = baemin.pnlChannelCard->mapTo(&host, QPoint(30, 50));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inCard), Qt::white)) << test::ColorText(shot.pixelColor(inCard));
}

}  // namespace
}  // namespace varnel
