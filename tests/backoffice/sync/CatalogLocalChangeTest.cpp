// The catalog sync's local-change mark: set from many threads at once, it
// holds one flag and the time of a mark, and counts as settled 5 whole
// seconds after the last mark.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppClock.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

TEST(CatalogLocalChangeTest, MarksFromManyThreadsLeaveOneFlagAndItsTime) {
  TMenuCatalogSyncService::ClearLocalChangeForTests();
  EXPECT_FALSE(TMenuCatalogSyncService::HasSettledLocalChange());
  EXPECT_TRUE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
  const std::string before = TAppClock::NowIso();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        TMenuCatalogSyncService::MarkLocalChange();
        (void)TMenuCatalogSyncService::LocalChangeMarkedAt();
        (void)TMenuCatalogSyncService::HasSettledLocalChange();
      }
    });
  for (auto& t : threads) t.join();
  const std::string at = TMenuCatalogSyncService::LocalChangeMarkedAt();
  EXPECT_EQ(at.size(), before.size()) << at;
  EXPECT_GE(at, before);
  EXPECT_LE(at, TAppClock::NowIso());
  TMenuCatalogSyncService::ClearLocalChangeForTests();
}

TEST(CatalogLocalChangeTest, AMarkSettlesAfterFiveWholeSecondsAndALaterMarkRestartsTheWait) {
  TFakeClock clock;
  clock.SetLocal(2025, 3, 7, 14, 0, 0);
  SetAppClockSource(&clock);
  TMenuCatalogSyncService::ClearLocalChangeForTests();
  TMenuCatalogSyncService::MarkLocalChange();
  clock.AdvanceMs(4999);
  EXPECT_FALSE(TMenuCatalogSyncService::HasSettledLocalChange());
  TMenuCatalogSyncService::MarkLocalChange();  // the operator goes on editing
  clock.AdvanceMs(4000);
  EXPECT_FALSE(TMenuCatalogSyncService::HasSettledLocalChange());
  clock.AdvanceMs(1000);
  EXPECT_TRUE(TMenuCatalogSyncService::HasSettledLocalChange());
  TMenuCatalogSyncService::ClearLocalChangeForTests();
  EXPECT_FALSE(TMenuCatalogSyncService::HasSettledLocalChange());
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
