// The translation text section on a real X server without a window manager:
// what the screen shows after a search, captured from the screen itself.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "settings/screens/untSettingsKitchenSection.h"
#include "settings/screens/untSettingsLanguageSection.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsIntegrationSection.h"
#include "settings/screens/untSettingsVanSection.h"
#include "payments/VanBootstrap.h"
#include "payments/VanProviderRegistry.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"

namespace varnel {
namespace {

// With a database, as the program always has one: the card terminal section
// reads this terminal's row when shown.
class SettingsRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    ExecSql("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('" +
            TStoreContextService::GetTerminalId() + "', '01', 't', 't')");
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    TVanProviderRegistry::Clear();
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    UiDatabaseTest::TearDown();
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

TEST_F(SettingsRealScreenTest, TheCardTerminalSectionShowsItsFieldsAndABlueSave) {
  SetAppLang(TAppLang::Korean);
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kVanSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section = qobject_cast<TfraSettingsVanSection*>(host.CreatedSectionFrame(TfrmSettings::kVanSection));
  ASSERT_NE(section, nullptr);
  section->cboProvider->setCurrentIndex(1);
  ASSERT_EQ(section->SelectedProviderId(), "daou_vc");
  section->edtTerminalTid->setText("DA-1001");
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-card-terminal", QRect(0, 0, 1024, 768));
  auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&host, p)); };
  const QColor save = at(section->btnSaveVan, QPoint(14, section->btnSaveVan->height() / 2));
  EXPECT_TRUE(test::ColorNear(save, QColor(0x3B, 0x82, 0xF6))) << test::ColorText(save);
  // The port edit of the second column is drawn: white inside its frame.
  const QColor port = at(section->edtAgentPort, QPoint(section->edtAgentPort->width() / 2, 15));
  EXPECT_TRUE(test::ColorNear(port, Qt::white)) << test::ColorText(port);
  // The TID was drawn in dark text inside its edit.
  int dark = 0;
  for (int y = 4; y < section->edtTerminalTid->height() - 4; ++y)
    for (int x = 4; x < 120; ++x) dark += test::Brightness(at(section->edtTerminalTid, QPoint(x, y))) < 100;
  EXPECT_GT(dark, 20);
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
}

TEST_F(SettingsRealScreenTest, TheAiSectionShowsItsOutlinedCardWithTheMaskedKey) {
  SetAppLang(TAppLang::English);
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kIntegrationSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section =
      qobject_cast<TfraSettingsIntegrationSection*>(host.CreatedSectionFrame(TfrmSettings::kIntegrationSection));
  ASSERT_NE(section, nullptr);
  section->edtApiKey->setText("up_real_screen_key");
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-ai-integration", QRect(0, 0, 1024, 768));
  auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&host, p)); };
  TAppTileButton* save = section->btnSaveAiSettings;
  const QColor blue = at(save, QPoint(10, save->height() / 2));
  EXPECT_TRUE(test::ColorNear(blue, QColor(0x3B, 0x82, 0xF6))) << test::ColorText(blue);
  // The card's grey outline on its top edge, white inside it.
  TAppRoundPanel* card = section->pnlAiCard;
  QColor edge = Qt::white;
  for (int y = -1; y <= 2; ++y) {
    const QColor c = at(card, QPoint(card->width() / 2, y));
    if (test::Brightness(c) < test::Brightness(edge)) edge = c;
  }
  EXPECT_TRUE(test::ColorNear(edge, QColor(0xCB, 0xD5, 0xE1), 16)) << test::ColorText(edge);
  const QColor inside = at(card, QPoint(card->width() / 2, 6));
  EXPECT_TRUE(test::ColorNear(inside, Qt::white)) << test::ColorText(inside);
  // The key shows as asterisks: dark marks inside the edit, no more of them than of its characters' width.
  int dark = 0;
  for (int y = 4; y < section->edtApiKey->height() - 4; ++y)
    for (int x = 4; x < 200; ++x) dark += test::Brightness(at(section->edtApiKey, QPoint(x, y))) < 100;
  EXPECT_GT(dark, 10);
  EXPECT_EQ(section->edtApiKey->displayText(), QString(18, '*'));
}

}  // namespace
}  // namespace varnel
