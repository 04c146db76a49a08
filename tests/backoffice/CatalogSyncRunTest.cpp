// The catalog sync's run guards: a run already active, a rate limit and a
// store that is not signed in each skip with their log line and never call
// back; a run that starts reports on the UI thread, through the dispatcher,
// and leaves its outcome and flags behind.
#include <gtest/gtest.h>

#include <optional>

#include "backoffice/BackgroundServices.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

using TSync = TMenuCatalogSyncService;

class CatalogSyncRunTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::SaveSession("token-1", "srv-store", "Cafe", "owner");
    TSync::ScriptRunsForTests(TSync::TScriptedRun{2, true, true});
  }
  void TearDown() override {
    TSync::ScriptRunsForTests(std::nullopt);
    DatabaseTest::TearDown();
  }
  TTestUiDispatcher ui_;
};

TEST_F(CatalogSyncRunTest, ARunReportsThroughTheDispatcherAndSkipsNeverCallBack) {
  int done = 0;
  bool pulled = false;
  auto onDone = [&](TMenuCatalogSyncThread* sender) {
    ++done;
    pulled = sender && sender->PullApplied;
  };
  TSync::Start(onDone);
  EXPECT_TRUE(TSync::IsRunning());
  EXPECT_EQ(done, 0) << "posted, not called in place";
  TSync::Start(onDone);
  EXPECT_EQ(ui_.RunPending(), 1) << "the second start queued nothing";
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(pulled);
  EXPECT_FALSE(TSync::IsRunning());
  EXPECT_EQ(TSync::GetLastOutcome(), 2);
  EXPECT_TRUE(TSync::WasMenuBatchCapped());
  EXPECT_TRUE(TSync::WasPullApplied());

  // A rate-limited run holds the next until the cooldown is cleared.
  TSync::ScriptRunsForTests(TSync::TScriptedRun{6, false, false});
  TSync::Start(onDone);
  ui_.RunPending();
  EXPECT_EQ(TSync::GetLastOutcome(), 6);
  TSync::Start(onDone);
  EXPECT_FALSE(TSync::IsRunning());
  TSync::ClearCooldown();
  TSync::Start(onDone);
  EXPECT_TRUE(TSync::IsRunning());
  ui_.RunPending();
  EXPECT_EQ(done, 3);

  TSync::ClearCooldown();
  TServerSessionService::ClearSession();
  TSync::Start(onDone);
  EXPECT_FALSE(TSync::IsRunning());
  EXPECT_EQ(ui_.RunPending(), 0);
  EXPECT_EQ(done, 3);
  const std::string log = ReadLog();
  for (const char* line : {"MenuCatalogSyncService: skip, sync already running",
                           "MenuCatalogSyncService: skip, rate-limit cooldown active",
                           "MenuCatalogSyncService: skip, not logged in to server"})
    EXPECT_TRUE(ContainsText(log, line)) << line;
}

TEST_F(CatalogSyncRunTest, WithoutAClientARunIsSkipped) {
  TSync::ScriptRunsForTests(std::nullopt);
  bool called = false;
  TSync::Start([&](TMenuCatalogSyncThread*) { called = true; });
  EXPECT_FALSE(TSync::IsRunning());
  EXPECT_EQ(ui_.RunPending(), 0);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace varnel::test
