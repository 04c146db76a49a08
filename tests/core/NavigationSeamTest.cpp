// Without a main window, every screen request is refused and logged; an
// installed navigator gets the requests until it is removed.
#include <gtest/gtest.h>

#include <vector>

#include "core/NavigationSeam.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

// Stands in for the main window. It records the screens asked for and counts the catalog marks;
// the other requests have empty bodies because the interface demands them.
class TRecordingNavigator final : public IAppNavigator {
 public:
  bool ShowScreen(TAppScreen screen) override {
    Shown.push_back(screen);
    // Set even for the refused Settings screen, so CurrentScreen later answers Settings although
    // ShowScreen returned false.
    current_ = screen;
    return screen != TAppScreen::Settings;  // as if the password was refused
  }
  void ShowTablesScreenForTable(const std::string&) override {}
  void ShowOrdersScreenForOrder(const std::string&) override {}
  void ReturnToPreviousScreen() override { current_ = TAppScreen::Sales; }
  TAppScreen CurrentScreen() const override { return current_; }
  void MarkTablesDirty() override {}
  void MarkOrdersDirty() override {}
  void MarkSalesCatalogDirty() override { ++CatalogDirty; }
  void OpenAiIntegrationSettings() override {}
  void OpenAiAssistantWithText(const std::string&) override {}
  std::vector<TAppScreen> Shown;
  int CatalogDirty = 0;

 private:
  TAppScreen current_ = TAppScreen::Sales;
};

class NavigationSeamTest : public test::DataDirTest {};

TEST_F(NavigationSeamTest, RequestsReachTheInstalledNavigatorOnly) {
  EXPECT_FALSE(AppNavigator().ShowScreen(TAppScreen::MenuManagement));
  // The log gives the screen as its enum number: MenuManagement is 6, the index of "menu" in the
  // name test below.
  EXPECT_NE(ReadLog().find("Navigation: no main window, ShowScreen screen=6"), std::string::npos);

  TRecordingNavigator nav;
  SetAppNavigator(&nav);
  EXPECT_TRUE(AppNavigator().ShowScreen(TAppScreen::MenuManagement));
  EXPECT_FALSE(AppNavigator().ShowScreen(TAppScreen::Settings));
  AppNavigator().MarkSalesCatalogDirty();
  EXPECT_EQ(AppNavigator().CurrentScreen(), TAppScreen::Settings);
  // The seam was given the address of a local object, so nav must be removed before it goes out of
  // scope.
  SetAppNavigator(nullptr);
  EXPECT_FALSE(AppNavigator().ShowScreen(TAppScreen::Tables));
  // Still two: the request for Tables after the removal did not reach nav.
  EXPECT_EQ(nav.Shown.size(), 2u);
  EXPECT_EQ(nav.CatalogDirty, 1);
}

TEST(NavigationSeam, LogNamesFollowTheScreenIndex) {
  const char* names[] = {"sales", "tables", "orders", "settings", "history", "quick-report", "menu", "", "table-mgmt",
                         "ai"};
  // The enum value is the index, so reordering the screens breaks this test. Number 7 must give an
  // empty text, not a null pointer.
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(AppScreenLogName(static_cast<TAppScreen>(i)), names[i]) << i;
}

}  // namespace
}  // namespace varnel
