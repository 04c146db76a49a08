// The tables-changed notice the main window listens to: posted to the UI
// thread, it reaches only the handler registered when it runs.
#include <gtest/gtest.h>

#include "hub/server/LocalHubTableOrderService.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

class HubShellNoticeTest : public DatabaseTest {
 protected:
  void TearDown() override {
    TLocalHubTableOrderService::SetOnTablesChanged(nullptr);
    DatabaseTest::TearDown();
  }
};

TEST_F(HubShellNoticeTest, ATablesChangedNoticeRunsOnTheUiThreadWithTheHandlerOfThatMoment) {
  TTestUiDispatcher ui;
  int first = 0, second = 0;
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++first; });
  TLocalHubTableOrderService::NotifyTablesChanged();
  EXPECT_EQ(first, 0) << "posted, not run inline";
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++second; });
  ui.RunPending();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // A notice still queued when the handler is cleared reaches nobody.
  TLocalHubTableOrderService::NotifyTablesChanged();
  TLocalHubTableOrderService::SetOnTablesChanged(nullptr);
  EXPECT_FALSE(TLocalHubTableOrderService::HasTablesChangedHandler());
  EXPECT_EQ(ui.RunPending(), 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace varnel::test
