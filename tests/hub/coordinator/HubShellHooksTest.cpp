// What the main window relies on of the hub: whether a sub terminal still
// waits for approval.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerSessionService.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class HubShellHooksTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    DatabaseTest::TearDown();
  }
};

TEST_F(HubShellHooksTest, OnlyASubTerminalWithoutApprovalWaits) {
  struct TCase {
    const char* Role;
    const char* Status;
    const char* Token;
    bool Waits;
  };
  const TCase cases[] = {
      {"standalone", "pending", "", false}, {"main", "", "", false},
      {"sub", "none", "", true},            {"sub", "approved", "", true},
      {"sub", "approved", "tok-1", false},  {" SUB ", " Approved ", " tok-1 ", false},
      {"sub", "pending", "tok-1", true},    {"sub", "REJECTED", "tok-1", true},
      {"sub", "revoked", "tok-1", true},    {"sub", "", "   ", true},
  };
  for (const TCase& c : cases) {
    TServerSessionService::SetAppSetting("multi_pos_role", c.Role);
    TServerSessionService::SetAppSetting("multi_pos_device_status", c.Status);
    TServerSessionService::SetAppSetting("multi_pos_device_token", c.Token);
    EXPECT_EQ(TMultiPosDeviceRegistryService::NeedsApproval(), c.Waits)
        << c.Role << " / " << c.Status << " / '" << c.Token << "'";
  }
}

}  // namespace
}  // namespace varnel::test
