#include <gtest/gtest.h>

#include <thread>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class MultiPosTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  static std::string Raw(const std::string& key) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :k");
    q->ParamByName("k").SetAsString(key);
    q->Open();
    std::string v = q->Eof() ? "<none>" : q->Field(0).AsString();
    q->Close();
    return v;
  }
};

TEST_F(MultiPosTest, DefaultsAreWrittenOnceWhereEmpty) {
  TServerSessionService::SetAppSetting("multi_pos_hub_port", "13000");
  TServerSessionService::SetAppSetting("multi_pos_role", "  ");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_role"), "standalone");
  EXPECT_EQ(Raw("multi_pos_hub_port"), "13000");
  EXPECT_EQ(Raw("multi_pos_use_manual_main"), "false");
  EXPECT_EQ(Raw("multi_pos_manual_main_port"), "12021");
  TServerSessionService::SetAppSetting("multi_pos_use_manual_main", "");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_use_manual_main"), "") << "once per process";
}

TEST_F(MultiPosTest, TheRoleReadsTrimmedInAnyCase) {
  const std::pair<const char*, TMultiPosRole> cases[] = {
      {"main", TMultiPosRole::Main},  {" MAIN ", TMultiPosRole::Main},         {"Sub", TMultiPosRole::Sub},
      {"", TMultiPosRole::Standalone}, {"hub", TMultiPosRole::Standalone}, {"standalone", TMultiPosRole::Standalone}};
  for (const auto& [text, role] : cases) {
    TServerSessionService::SetAppSetting("multi_pos_role", text);
    EXPECT_EQ(TMultiPosSettingsService::GetRole(), role) << '"' << text << '"';
  }
  EXPECT_EQ(MultiPosRoleToText(TMultiPosRole::Sub), "sub");
  EXPECT_EQ(MultiPosRoleToText(static_cast<TMultiPosRole>(9)), "standalone");
}

TEST_F(MultiPosTest, AWorkerThreadNeverWritesTheDefaults) {
  TMultiPosRole role = TMultiPosRole::Main;
  std::thread([&] { role = TMultiPosSettingsService::GetRole(); }).join();
  EXPECT_EQ(role, TMultiPosRole::Standalone) << "an unread key is standalone there";
  EXPECT_EQ(Raw("multi_pos_role"), "<none>");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_role"), "standalone") << "the main thread still seeds them";
}

TEST_F(MultiPosTest, TheTerminalIdIsMadeOnceOnTheMainThreadAndKept) {
  std::string fromWorker = "x";
  std::thread([&] { fromWorker = TMultiPosSettingsService::GetTerminalId(); }).join();
  EXPECT_EQ(fromWorker, "") << "a worker creates nothing";
  EXPECT_EQ(Raw("multi_pos_instance_terminal_id"), "<none>");
  const std::string id = TMultiPosSettingsService::GetTerminalId();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(Raw("multi_pos_instance_terminal_id"), id);
  EXPECT_EQ(TMultiPosSettingsService::GetTerminalId(), id);
  TServerSessionService::SetAppSetting("multi_pos_instance_terminal_id", "  kept-id  ");
  EXPECT_EQ(TMultiPosSettingsService::GetTerminalId(), "kept-id");
  TServerSessionService::SetAppSetting("multi_pos_instance_terminal_id", " ");
  const std::string fresh = TMultiPosSettingsService::GetTerminalId();
  EXPECT_EQ(fresh.size(), 36u);
  EXPECT_NE(fresh, id);
}

}  // namespace
}  // namespace varnel::test
