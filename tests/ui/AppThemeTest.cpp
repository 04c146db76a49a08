// The theme: reading and saving the two settings, the predicates every
// control asks, and the contrast colour routine.
#include <gtest/gtest.h>

#include "support/UiTestSupport.h"
#include "core/ServerSessionService.h"
#include "support/TestEnv.h"
#include "ui/AppTheme.h"

namespace varnel {
namespace {

// Writes theme settings to a test database, loads them and asks the predicates what took effect; a
// plain test covers the colour routines, which need no database. The theme in use is global, so it
// is reset on both sides of a test along with the session service. Saving and applying are
// separate steps: a stored choice counts only after LoadUiTheme().
class AppThemeTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    test::ResetUiState();
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    test::ResetUiState();
    DatabaseTest::TearDown();
  }
  // Changes the stored texts only; the caller has to load the theme afterwards.
  void Store(const std::string& theme, const std::string& menu) {
    SetAppSettings({"ui_theme", "ui_theme_menu_colors"}, {theme, menu});
  }
};

TEST_F(AppThemeTest, StoredTextsSelectTheTheme) {
  // Case is ignored, but the whole text must match: a leading blank or "menus" is not recognised.
  // Unknown or empty texts give Classic and theme colours, and the two settings do not affect each
  // other.
  struct Case {
    const char* theme;
    const char* menu;
    TAppUiTheme expected;
    bool menuColors;
  } cases[] = {
      {"Scoreboard", "MENU", TAppUiTheme::Scoreboard, true},
      {"storybook", "menu", TAppUiTheme::Storybook, true},
      {"STORYBOOK", "theme", TAppUiTheme::Storybook, false},
      {"dark", "", TAppUiTheme::Classic, false},
      {"", "Menu", TAppUiTheme::Classic, true},
      {"classic", "menus", TAppUiTheme::Classic, false},
      {" scoreboard", "", TAppUiTheme::Classic, false},
  };
  for (const auto& c : cases) {
    Store(c.theme, c.menu);
    LoadUiTheme();
    EXPECT_EQ(GetUiTheme(), c.expected) << c.theme;
    EXPECT_EQ(UseMenuColors(), c.menuColors) << c.menu;
    EXPECT_EQ(IsScoreboardTheme(), c.expected == TAppUiTheme::Scoreboard);
    EXPECT_EQ(IsStorybookTheme(), c.expected == TAppUiTheme::Storybook);
    EXPECT_EQ(IsStyledTheme(), c.expected != TAppUiTheme::Classic);
  }
}

TEST_F(AppThemeTest, MissingSettingsGiveClassicWithThemeColours) {
  // Starts from the opposite of the defaults, so the checks pass only if loading really replaces
  // the values in memory.
  SetUiTheme(TAppUiTheme::Storybook, true);
  LoadUiTheme();
  EXPECT_EQ(GetUiTheme(), TAppUiTheme::Classic);
  EXPECT_FALSE(UseMenuColors());
}

TEST_F(AppThemeTest, SavedChoiceAppliesAfterTheNextLoad) {
  LoadUiTheme();
  SaveUiTheme(TAppUiTheme::Scoreboard, true);
  EXPECT_EQ(GetUiTheme(), TAppUiTheme::Classic);
  EXPECT_FALSE(UseMenuColors());
  // Read from the database file itself rather than through the service, which shows that the
  // choice was written, and in lower case.
  EXPECT_EQ(test::SqliteShell(DbPath(), "SELECT setting_value FROM app_settings WHERE setting_key='ui_theme';"),
            "scoreboard\n");
  EXPECT_EQ(
      test::SqliteShell(DbPath(), "SELECT setting_value FROM app_settings WHERE setting_key='ui_theme_menu_colors';"),
      "menu\n");
  LoadUiTheme();
  EXPECT_TRUE(IsScoreboardTheme());
  EXPECT_TRUE(UseMenuColors());
  SaveUiTheme(TAppUiTheme::Storybook, false);
  EXPECT_EQ(TServerSessionService::GetAppSetting("ui_theme_menu_colors"), "theme");
  LoadUiTheme();
  EXPECT_TRUE(IsStorybookTheme());
  EXPECT_FALSE(UseMenuColors());
}

TEST(AppThemeColours, DarkenForContrastStopsAtTheFirstDarkEnoughShade) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(255, 255, 255), 1.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance(0, 0, 0), 0.0);
  bool light = false;
  // The channels are scaled down in steps of one fiftieth until the luminance is at most 0.1833.
  // Step 24 gives 122 (0x7A) at about 0.195, step 23 gives 117 (0x75) at about 0.178, so 23 is the
  // first that passes.
  EXPECT_EQ(DarkenForContrast(0xFFFFFF, light), 0x757575u);  // 255 * 23 / 50
  EXPECT_TRUE(light);
  EXPECT_LE(RelativeLuminance(0x75, 0x75, 0x75), 0.1833);
  EXPECT_GT(RelativeLuminance(0x7A, 0x7A, 0x7A), 0.1833);  // 255 * 24 / 50 is still too light
  EXPECT_EQ(DarkenForContrast(0x1F2937, light), 0x1F2937u);
  // The flag was true from the call before, so a colour that is already dark enough must clear it,
  // not just leave it alone.
  EXPECT_FALSE(light);
  TColor yellow = DarkenForContrast(0xFFE58F, light);
  EXPECT_TRUE(light);
  EXPECT_LE(RelativeLuminance(RedOf(yellow), GreenOf(yellow), BlueOf(yellow)), 0.1833);
  EXPECT_EQ(DarkenForContrast(clWindow, light), 0x757575u);  // a system colour is resolved first
}

}  // namespace
}  // namespace varnel
