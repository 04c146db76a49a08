// The "Store and POS" section on a real X server without a window manager:
// the page and its primary save button as the screen shows them, captured
// from the screen itself.
#include <gtest/gtest.h>

#include "core/StoreContextPeers.h"
#include "core/StoreContextService.h"
#include "core/startup/StoreContextWiring.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"

namespace varnel {
namespace {

class StoreSectionRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    InstallStoreContextPeers();
    TStoreContextService::EnsureDefaultContext();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    SetStoreContextPeers(nullptr);
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(StoreSectionRealScreenTest, ThePageShowsItsPanelsAndTheBlueSaveButton) {
  SetAppLang(TAppLang::English);
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kStoreSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section = qobject_cast<TfraSettingsStoreSection*>(host.CreatedSectionFrame(TfrmSettings::kStoreSection));
  ASSERT_NE(section, nullptr);
  section->scrollContent->ensureWidgetVisible(section->btnSaveStoreSettings, 0, 120);
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-store", QRect(0, 0, 1024, 768));
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0) << "nothing of the desktop shows through";
  TAppBaseButton* save = section->btnSaveStoreSettings;
  const QPoint inside = save->mapTo(&host, QPoint(12, save->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inside), QColor(0x3B, 0x82, 0xF6), 8))
      << test::ColorText(shot.pixelColor(inside));
  // Its caption is drawn in white on the blue.
  int white = 0;
  for (int y = 0; y < save->height(); ++y)
    for (int x = 0; x < save->width(); ++x)
      white += test::Brightness(shot.pixelColor(save->mapTo(&host, QPoint(x, y)))) > 230;
  EXPECT_GT(white, 30);
  // The page around the controls is white.
  const QPoint page = section->pnlStoreSettings->mapTo(&host, QPoint(8, save->y() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), Qt::white)) << test::ColorText(shot.pixelColor(page));
}

}  // namespace
}  // namespace varnel
