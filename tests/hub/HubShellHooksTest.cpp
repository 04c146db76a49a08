// What the main window relies on of the hub: whether a sub terminal still
// waits for approval, and the tables-changed notice reaching only the
// handler registered when it runs.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerSessionService.h"
#include "hub/LocalHubTableOrderService.h"
#include "hub/MultiPosDeviceRegistryService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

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
    // The handlers live in a static service and capture a test's local variables by reference, so
    // none may stay registered after the test.
    TLocalHubTableOrderService::SetOnTablesChanged(nullptr);
    TLocalHubTableOrderService::SetOnKitchenPrintFailed(nullptr);
    DatabaseTest::TearDown();
  }
};

// A terminal waits when its role is "sub" and it lacks either the status "approved" or a token
// that is not blank. Case and surrounding blanks are ignored: " SUB ", " Approved " and " tok-1 "
// need no approval, while "approved" with an empty token still waits.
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

TEST_F(HubShellHooksTest, ATablesChangedNoticeRunsOnTheUiThreadWithTheHandlerOfThatMoment) {
  TTestUiDispatcher ui;
  int first = 0, second = 0;
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++first; });
  TLocalHubTableOrderService::NotifyTablesChanged();
  EXPECT_EQ(first, 0) << "posted, not run inline";
  // Replaced while the notice is queued. The handler is looked up when the notice runs, so second
  // is counted and first stays at 0.
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++second; });
  ui.RunPending();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // A notice still queued when the handler is cleared reaches nobody.
  TLocalHubTableOrderService::NotifyTablesChanged();
  TLocalHubTableOrderService::SetOnTablesChanged(nullptr);
  EXPECT_FALSE(TLocalHubTableOrderService::HasTablesChangedHandler());
  // The queued notice itself still runs, hence the 1, but it finds no handler and second stays at
  // 1.
  EXPECT_EQ(ui.RunPending(), 1);
  EXPECT_EQ(second, 1);

  std::string told;
  TLocalHubTableOrderService::SetOnKitchenPrintFailed(
      [&](const std::string& table, const std::string& error) { told = table + ": " + error; });
  // Unlike the tables notice, this one has reached its handler by the time the call returns, with
  // no RunPending in between.
  TLocalHubTableOrderService::ReportKitchenPrintFailure("T3", "printer offline");
  EXPECT_EQ(told, "T3: printer offline");
}

}  // namespace
}  // namespace varnel::test
