#include <gtest/gtest.h>

#include "core/ServerSessionService.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel::test {
namespace {

class WebOrderSettingsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
  }
};

TEST_F(WebOrderSettingsTest, OnlyWebOrderAndHybridModesAreActive) {
  EXPECT_EQ(TWebOrderSettingsService::GetCachedActiveMode(), "sub_pos") << "missing";
  EXPECT_FALSE(TWebOrderSettingsService::IsWebOrderModeActive());
  const std::pair<const char*, bool> cases[] = {{"HYBRID", true},   {" web_order ", true}, {"Web_Order", true},
                                                {"sub_pos", false}, {"  ", false},         {"web", false}};
  for (const auto& [text, active] : cases) {
    TServerSessionService::SetAppSetting("web_order_cached_active_mode", text);
    EXPECT_EQ(TWebOrderSettingsService::IsWebOrderModeActive(), active) << '"' << text << '"';
  }
  EXPECT_EQ(TWebOrderSettingsService::GetCachedActiveMode(), "web");
}

}  // namespace
}  // namespace varnel::test
