#include <gtest/gtest.h>

#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel::test {
namespace {

using W = TWebOrderSettingsService;

class WebOrderSettingsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
  }
  static void Set(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }
  static std::string Raw(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  // The four mode keys as the sqlite3 shell sees them: key, value, and
  // whether the row was written since it was back-dated.
  std::string ModeRows() {
    return SqliteShell(DbPath(),
                       "SELECT setting_key || '=' || setting_value || (CASE WHEN updated_at = '2000-01-01 00:00:00' "
                       "THEN '' ELSE ' (written)' END) FROM app_settings WHERE setting_key IN "
                       "('web_order_cached_active_mode','web_order_cached_target_mode',"
                       "'web_order_cached_mode_version','web_order_hub_writes_blocked') ORDER BY setting_key;");
  }
  static void Store(const char* active, const char* target, const char* version, const char* blocked) {
    SetAppSettings({"web_order_cached_active_mode", "web_order_cached_target_mode", "web_order_cached_mode_version",
                    "web_order_hub_writes_blocked"},
                   {active, target, version, blocked});
    Exec("UPDATE app_settings SET updated_at = '2000-01-01 00:00:00' WHERE setting_key LIKE 'web_order_%'");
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

TEST_F(WebOrderSettingsTest, TheMainTokenIsNormalisedCheckedAndSealed) {
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct TCase {
    std::string Stored;
    std::string Read;
    bool Valid;
  } cases[] = {
      {" \t" + UpperAscii(hex) + " \r\n", hex, true},
      {hex, hex, true},
      {hex.substr(1), hex.substr(1), false},
      {hex + "0", hex + "0", false},
      {hex.substr(0, 63) + "g", hex.substr(0, 63) + "g", false},
      {hex.substr(0, 32) + " " + hex.substr(33), hex.substr(0, 32) + " " + hex.substr(33), false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    Set("web_order_main_token", c.Stored);
    EXPECT_EQ(W::GetMainToken(), c.Read) << c.Stored;
    EXPECT_EQ(W::HasValidMainToken(), c.Valid) << c.Stored;
  }

  W::SetMainToken("  " + UpperAscii(hex) + "  ");
  EXPECT_EQ(TServerSessionService::GetAppSetting("web_order_main_token"), hex) << "stored in lower case";
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("web_order_main_token")));
  EXPECT_EQ(Raw("web_order_main_token").find(hex), std::string::npos) << "never in clear in the database";
  EXPECT_TRUE(W::HasValidMainToken());
  W::SetMainToken("   ");
  EXPECT_EQ(Raw("web_order_main_token"), "") << "an empty text clears it";
  EXPECT_FALSE(W::HasValidMainToken());
}

TEST_F(WebOrderSettingsTest, ModeDefaultsAndTheHubBlock) {
  EXPECT_EQ(W::GetCachedTargetMode(), "");
  EXPECT_EQ(W::GetCachedModeVersion(), "0");
  EXPECT_FALSE(W::AreHubWritesBlocked());

  const std::pair<const char*, bool> flags[] = {
      {" TRUE ", true}, {"true", true}, {"True", true}, {"yes", false}, {"1", false}, {"false", false}, {"", false}};
  for (const auto& [text, blocked] : flags) {
    Set("web_order_hub_writes_blocked", text);
    EXPECT_EQ(W::IsHubWritesBlockedFlag(), blocked) << '"' << text << '"';
    EXPECT_EQ(W::AreHubWritesBlocked(), blocked) << '"' << text << '"';
  }
  W::SetHubWritesBlocked(true);
  EXPECT_EQ(Raw("web_order_hub_writes_blocked"), "true");
  W::SetHubWritesBlocked(false);
  EXPECT_EQ(Raw("web_order_hub_writes_blocked"), "false");

  W::SetCachedModes("  ", " web_order ", " ");
  EXPECT_EQ(Raw("web_order_cached_active_mode"), "sub_pos");
  EXPECT_EQ(Raw("web_order_cached_target_mode"), "web_order");
  EXPECT_EQ(Raw("web_order_cached_mode_version"), "0");
  EXPECT_FALSE(W::IsHubWritesBlockedFlag());
  EXPECT_TRUE(W::AreHubWritesBlocked()) << "a pending target blocks whatever the flag says";
  W::SetCachedModes("web_order", "", "12");
  EXPECT_FALSE(W::AreHubWritesBlocked());
  EXPECT_EQ(W::GetCachedModeVersion(), "12");
}

TEST_F(WebOrderSettingsTest, SavingTheModeStateWritesOnlyWhatChangedInOneTransaction) {
  struct TStep {
    const char* Name;
    const char* Active;
    const char* Target;
    const char* Version;
    const char* Rows;
  };
  Store("web_order", "", "7", "false");
  const TStep steps[] = {
      {"the same state", "web_order", " ", "7",
       "web_order_cached_active_mode=web_order\nweb_order_cached_mode_version=7\n"
       "web_order_cached_target_mode=\nweb_order_hub_writes_blocked=false\n"},
      {"a new version", " web_order ", "", " 8 ",
       "web_order_cached_active_mode=web_order\nweb_order_cached_mode_version=8 (written)\n"
       "web_order_cached_target_mode=\nweb_order_hub_writes_blocked=false\n"},
      {"a switch begins", "web_order", "sub_pos", "9",
       "web_order_cached_active_mode=web_order\nweb_order_cached_mode_version=9 (written)\n"
       "web_order_cached_target_mode=sub_pos (written)\nweb_order_hub_writes_blocked=true (written)\n"},
      {"three empty texts", "", "", "",
       "web_order_cached_active_mode=sub_pos (written)\nweb_order_cached_mode_version=0 (written)\n"
       "web_order_cached_target_mode= (written)\nweb_order_hub_writes_blocked=false (written)\n"},
  };
  for (const auto& s : steps) {
    W::SaveCachedModeState(s.Active, s.Target, s.Version);
    EXPECT_EQ(ModeRows(), s.Rows) << s.Name;
    Exec("UPDATE app_settings SET updated_at = '2000-01-01 00:00:00' WHERE setting_key LIKE 'web_order_%'");
  }
  Store("web_order", "", "6", "false");
  W::SaveCachedModeState("web_order", "", "7");
  EXPECT_EQ(ModeRows(),
            "web_order_cached_active_mode=web_order\nweb_order_cached_mode_version=7 (written)\n"
            "web_order_cached_target_mode=\nweb_order_hub_writes_blocked=false\n");

  // When the last of the four writes fails, the other three are undone with it.
  Store("web_order", "hybrid", "9", "true");
  SqliteShell(DbPath(),
              "CREATE TRIGGER refuse_flag BEFORE INSERT ON app_settings "
              "WHEN NEW.setting_key = 'web_order_hub_writes_blocked' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_ANY_THROW(W::SaveCachedModeState("sub_pos", "", "10"));
  EXPECT_EQ(ModeRows(),
            "web_order_cached_active_mode=web_order\nweb_order_cached_mode_version=9\n"
            "web_order_cached_target_mode=hybrid\nweb_order_hub_writes_blocked=true\n");
  EXPECT_EQ(W::GetCachedTargetMode(), "hybrid") << "the cache holds nothing of the failed write";
  EXPECT_TRUE(W::AreHubWritesBlocked());
}

}  // namespace
}  // namespace varnel::test
