// The translation text section on a real X server without a window manager:
// what the screen shows after a search, captured from the screen itself.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "settings/screens/untSettingsKitchenSection.h"
#include "settings/screens/untSettingsLanguageSection.h"
#include "settings/screens/untSettings.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"

namespace varnel {
namespace {

class SettingsRealScreenTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    UiTest::TearDown();
  }
};

TEST_F(SettingsRealScreenTest, TheSectionFillsItsWindowAndShowsTheFilteredGrid) {
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kLanguageSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  TfraSettingsLanguageSection* section = host.LanguageSection();
  ASSERT_NE(section, nullptr);
  section->edtLanguageSearch->setFocus();
  QTest::keyClicks(section->edtLanguageSearch, "SEARCH");
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-translation-text", QRect(0, 0, 1024, 768));
  // Nothing of the desktop shows through the host, and the section's white
  // page lies over the host's light background.
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // Left of the section's scroll bar: the host's header bar leaves it less
  // room than its page needs.
  const QPoint page = section->mapTo(&host, QPoint(section->width() - 32, section->height() - 8));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), Qt::white)) << test::ColorText(shot.pixelColor(page));
  // Some text was drawn in the grid: dark pixels inside its first row.
  int dark = 0;
  const QPoint grid = section->mapTo(&host, QPoint(0, 0));
  for (int y = grid.y(); y < grid.y() + section->height(); ++y)
    for (int x = grid.x(); x < grid.x() + section->width(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 80;
  EXPECT_GT(dark, 200);
}

TEST_F(SettingsRealScreenTest, TheHostShowsItsNavigationWithTheCurrentSectionInBlue) {
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kVanSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-host", QRect(0, 0, 1024, 768));
  // The current button is blue, the one above it white, both a little in
  // from their left edge (past the rounded corner).
  auto inside = [&](int section) {
    TAppBaseButton* b = host.SectionButton(section);
    return shot.pixelColor(b->mapTo(&host, QPoint(14, b->height() / 2)));
  };
  EXPECT_TRUE(test::ColorNear(inside(TfrmSettings::kVanSection), QColor(0x3B, 0x82, 0xF6)))
      << test::ColorText(inside(TfrmSettings::kVanSection));
  EXPECT_TRUE(test::ColorNear(inside(TfrmSettings::kKitchenSection), Qt::white))
      << test::ColorText(inside(TfrmSettings::kKitchenSection));
  // The host's light background shows between the column and the section.
  const QPoint gap = host.pnlSectionHost->mapTo(&host, QPoint(-6, 40));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(gap), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(gap));
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
}

TEST_F(SettingsRealScreenTest, TheKitchenSectionShowsItsDraftTabInBlue) {
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kKitchenSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  test::SettleScreen();
  auto* section = qobject_cast<TfraSettingsKitchenSection*>(host.CreatedSectionFrame(TfrmSettings::kKitchenSection));
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->TabButtons.size(), 1u);

  const QImage shot = test::SaveScreenCapture("real-settings-kitchen", QRect(0, 0, 1024, 768));
  TAppBaseButton* tab = section->TabButtons[0];
  const QColor inside = shot.pixelColor(tab->mapTo(&host, QPoint(14, tab->height() / 2)));
  EXPECT_TRUE(test::ColorNear(inside, QColor(0x3B, 0x82, 0xF6))) << test::ColorText(inside);
}

}  // namespace
}  // namespace varnel
