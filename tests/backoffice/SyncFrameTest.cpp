// The frame the back-office sync jobs stand in: what holds a new run back,
// one run at a time whose end is heard once, steps refused after the stop,
// and a stop that abandons a worker which does not end in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "backoffice/SyncFrame.h"
#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel {
namespace {

using R = TSyncFrame::TRefusal;

class SyncFrameTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    test::DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TServerSessionService::EnsureDefaults();
  }
  void TearDown() override {
    // The frame is stopped while the database is still there for a worker that has not ended.
    frame_.Stop();
    TServerSessionService::ResetForTests();
    test::DatabaseTest::TearDown();
  }
  size_t CountLog(const std::string& line) const {
    const std::string log = ReadLog();
    size_t n = 0;
    // The search moves on by one character after a hit, and npos ends it; an empty log gives 0.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  // Declared before frame_, so it is destroyed after it and is still there while the frame goes
  // away.
  test::TTestUiDispatcher ui_;
  TSyncFrame frame_{"FrameUnderTest"};
};

TEST_F(SyncFrameTest, RefusalsComeInTheirOrderAndARunEndsOnceInAUiStep) {
  EXPECT_EQ(frame_.Refusal(), R::SignedOut);
  EXPECT_STREQ(TSyncFrame::RefusalText(R::SignedOut), "not logged in to server");
  TServerSessionService::SaveSession("tok", "store-1", "Cafe One", "0001");
  EXPECT_EQ(frame_.Refusal(), R::None);
  // Any time ahead of NowLocal() holds a run back, even with a session saved; 0 below lifts it.
  frame_.SetCooldownUntil(NowLocal() + 1.0);
  EXPECT_EQ(frame_.Refusal(), R::Cooldown);
  EXPECT_STREQ(TSyncFrame::RefusalText(R::Cooldown), "rate-limit cooldown active");
  frame_.SetCooldownUntil(0);

  std::atomic<bool> release{false};
  int ended = 0, done = 0;
  {
    // StartLocked is called with frame_.Lock already held by the caller, here and in the other
    // tests.
    std::lock_guard<std::mutex> g(frame_.Lock);
    frame_.StartLocked([&](const TWorkerToken& token, uint64_t generation) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Both callbacks wait for the dispatcher, so the plain ints are touched only on this thread
      // while ServeUntil runs. The first callback ends the run, the second reports completion.
      frame_.Finish(token, generation, [&] { ++ended; }, [&] { ++done; });
    });
  }
  EXPECT_EQ(frame_.Refusal(), R::Running);
  EXPECT_STREQ(TSyncFrame::RefusalText(R::Running), "sync already running");
  release = true;
  ASSERT_TRUE(ui_.ServeUntil([&] { return done == 1; }, 20000));
  EXPECT_EQ(ended, 1) << "the end ran on the UI thread before the completion";
  EXPECT_FALSE(frame_.IsRunning());
  EXPECT_EQ(frame_.Refusal(), R::None);
}

TEST_F(SyncFrameTest, AnOlderRunsEndLeavesANewerRunGoing) {
  uint64_t first = 0, second = 0;
  {
    std::lock_guard<std::mutex> g(frame_.Lock);
    first = frame_.StartLocked([](const TWorkerToken&, uint64_t) {});
  }
  frame_.Stop();
  frame_.Reopen();
  {
    std::lock_guard<std::mutex> g(frame_.Lock);
    // This worker polls its token and ends only when the frame terminates it, so the second run is
    // still going at the checks.
    second = frame_.StartLocked([](const TWorkerToken& token, uint64_t) {
      while (!token.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  // ClearRunning goes by the generation StartLocked returned: the first run's number no longer
  // matches, the second's does.
  frame_.ClearRunning(first);
  EXPECT_TRUE(frame_.IsRunning()) << "a stale end does not clear the run going";
  frame_.ClearRunning(second);
  EXPECT_FALSE(frame_.IsRunning());
}

TEST_F(SyncFrameTest, AStopRefusesLaterStepsAndAbandonsAWorkerThatDoesNotEnd) {
  // These are shared and captured by value because the abandoned worker runs on after Stop has
  // given up on it.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto stepError = std::make_shared<std::string>();
  auto stepRan = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> g(frame_.Lock);
    frame_.StartLocked([this, release, stepError, stepRan](const TWorkerToken&, uint64_t) {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      try {
        frame_.OnUi([stepRan] { *stepRan = true; });
      } catch (const std::exception& e) {
        *stepError = e.what();
      }
    });
  }
  // The worker waits for release, which is set only further down, so the wait has to run out and
  // Stop returns false.
  EXPECT_FALSE(frame_.Stop(TSyncFrame::TStopRule{100, true, true}));
  EXPECT_EQ(CountLog("FrameUnderTest: shutdown wait timed out, abandoning thread"), 1u);
  EXPECT_FALSE(frame_.IsRunning());
  // No session was saved in this test, so SignedOut would apply as well; Closed is reported ahead
  // of it.
  EXPECT_EQ(frame_.Refusal(), R::Closed);
  *release = true;
  // Waiting for the error text also keeps frame_ alive until the worker has made its late OnUi
  // call, which throws instead of queuing the step.
  ASSERT_TRUE(ui_.ServeUntil([&] { return !stepError->empty(); }, 20000));
  EXPECT_EQ(*stepError, "shut down");
  EXPECT_FALSE(*stepRan);
}

}  // namespace
}  // namespace varnel
