// The scraper's task thread: one task at a time, its result taken once,
// the built-in answer without a browser, and a scripted runner's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channels/ChannelScraperService.h"
#include "core/BackgroundWorker.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class ChannelScraperServiceTest : public DataDirTest {
 protected:
  void TearDown() override {
    release_ = true;
    TChannelScraperService::Shutdown();
    TChannelScraperService::SetTaskRunner(nullptr);
    TChannelScraperTaskResult left;
    TChannelScraperService::TryTakeResult(left);
    DataDirTest::TearDown();
  }
  static TChannelScraperTaskResult Await() {
    TChannelScraperTaskResult r;
    for (int i = 0; i < 2000 && !TChannelScraperService::TryTakeResult(r); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r;
  }
  std::atomic<bool> release_{false};
};

TEST_F(ChannelScraperServiceTest, WithoutABrowserATaskEndsWithLoaderMissing) {
  TChannelScraperTaskResult r;
  EXPECT_FALSE(TChannelScraperService::TryTakeResult(r)) << "nothing ready before a task";
  ASSERT_TRUE(TChannelScraperService::StartListStores("BAEMIN", "", ""));
  r = Await();
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorCode, "webview2_loader_missing");
  EXPECT_EQ(r.TaskKind, "list_stores");
  EXPECT_EQ(r.ChannelCode, "BAEMIN");
  EXPECT_FALSE(r.Message.empty());
  TChannelScraperTaskResult again;
  EXPECT_FALSE(TChannelScraperService::TryTakeResult(again)) << "a result is handed over once";
}

TEST_F(ChannelScraperServiceTest, OneTaskAtATimeAndTheRequestReachesTheRunner) {
  TChannelScraperTaskRequest seen;
  TChannelScraperService::SetTaskRunner([&](const TChannelScraperTaskRequest& q, const TWorkerToken&) {
    seen = q;
    while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TChannelScraperTaskResult r;
    r.Success = true;
    r.PayloadJson = R"({"stores":[]})";
    return r;
  });
  ASSERT_TRUE(TChannelScraperService::StartCollectMenu("BAEMIN", "acc", "secret", "st-1", "ow-1"));
  EXPECT_TRUE(TChannelScraperService::IsBusy());
  EXPECT_FALSE(TChannelScraperService::StartListStores("BAEMIN", "", "")) << "a task already runs";
  EXPECT_FALSE(TChannelScraperService::StartListStores("COUPANG", "", "")) << "also of another channel";
  TChannelScraperTaskResult r;
  EXPECT_FALSE(TChannelScraperService::TryTakeResult(r)) << "no result while running";
  release_ = true;
  r = Await();
  EXPECT_TRUE(r.Success);
  EXPECT_EQ(r.TaskKind, "collect_menu");
  EXPECT_EQ(seen.TargetStoreId, "st-1");
  EXPECT_EQ(seen.TargetOwnerId, "ow-1");
  EXPECT_EQ(seen.Password, "secret");
  for (int i = 0; i < 2000 && TChannelScraperService::IsBusy(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(TChannelScraperService::IsBusy());
  EXPECT_EQ(ReadLog().find("secret"), std::string::npos) << "the password is never logged";
}

TEST_F(ChannelScraperServiceTest, AnUntakenResultIsDroppedByTheNextTaskAndARaisingRunnerFails) {
  int calls = 0;
  TChannelScraperService::SetTaskRunner([&](const TChannelScraperTaskRequest& q, const TWorkerToken&) {
    ++calls;
    if (q.TaskKind == "collect_menu") throw std::runtime_error("browser crashed");
    TChannelScraperTaskResult r;
    r.Success = true;
    r.PayloadJson = "first";
    return r;
  });
  ASSERT_TRUE(TChannelScraperService::StartListStores("BAEMIN", "", ""));
  for (int i = 0; i < 2000 && TChannelScraperService::IsBusy(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(TChannelScraperService::StartCollectMenu("BAEMIN", "", "", "s", "o"));
  const TChannelScraperTaskResult r = Await();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.TaskKind, "collect_menu") << "the first task's result went with the second start";
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorCode, "task_failed");
  EXPECT_EQ(r.Message, "browser crashed");
}

}  // namespace
}  // namespace varnel::test
