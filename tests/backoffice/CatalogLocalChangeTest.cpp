// The catalog sync's local-change mark: set from many threads at once, it
// holds one flag and the time of a mark.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "backoffice/BackgroundServices.h"
#include "core/AppClock.h"

namespace varnel::test {
namespace {

TEST(CatalogLocalChangeTest, MarksFromManyThreadsLeaveOneFlagAndItsTime) {
  TMenuCatalogSyncService::ClearLocalChangeForTests();
  EXPECT_FALSE(TMenuCatalogSyncService::HasLocalChange());
  EXPECT_TRUE(TMenuCatalogSyncService::LocalChangeMarkedAt().empty());
  const std::string before = TAppClock::NowIso();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        TMenuCatalogSyncService::MarkLocalChange();
        (void)TMenuCatalogSyncService::LocalChangeMarkedAt();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(TMenuCatalogSyncService::HasLocalChange());
  const std::string at = TMenuCatalogSyncService::LocalChangeMarkedAt();
  EXPECT_EQ(at.size(), before.size()) << at;
  EXPECT_GE(at, before);
  EXPECT_LE(at, TAppClock::NowIso());
  TMenuCatalogSyncService::ClearLocalChangeForTests();
}

}  // namespace
}  // namespace varnel::test
