// A poll's request on a worker, its answer applied on the UI thread: a newer
// request supersedes one still out, a dropped one changes nothing when it
// answers late, and a failed one is logged and applies nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/LatestRequest.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

// A request the test holds until it lets it go; it says when it has ended.
struct THeldAsk {
  std::shared_ptr<std::atomic<bool>> Release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> Ended = std::make_shared<std::atomic<bool>>(false);
  std::function<int()> Ask(int answer) const {
    return [release = Release, ended = Ended, answer] {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      *ended = true;
      return answer;
    };
  }
};

class LatestRequestTest : public DataDirTest {
 protected:
  // The late answer of a request that was let go has been posted and served.
  void ServeLateAnswer(const THeldAsk& held) {
    *held.Release = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ui_.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held.Ended->load());
    ASSERT_GT(ui_.PendingCount(), 0u) << "the late answer was posted";
    ui_.RunPending();
  }

  TTestUiDispatcher ui_;
  std::vector<int> applied_;
};

TEST_F(LatestRequestTest, ANewerRequestSupersedesOneStillOut) {
  TLatestRequest<int> request("Poll under test");
  THeldAsk first;
  request.Start(first.Ask(1), [this](int& a) { applied_.push_back(a); });
  EXPECT_TRUE(request.Pending());
  request.Start([] { return 2; }, [this](int& a) { applied_.push_back(a); });
  ASSERT_TRUE(ui_.ServeUntil([&] { return !request.Pending(); }, 20000));
  EXPECT_EQ(applied_, std::vector<int>{2});

  ServeLateAnswer(first);
  EXPECT_EQ(applied_, std::vector<int>{2}) << "the older answer is dropped";
  EXPECT_FALSE(request.Pending());
}

TEST_F(LatestRequestTest, ADroppedRequestChangesNothingWhenItAnswersLate) {
  THeldAsk dropped, ownerGone;
  {
    TLatestRequest<int> request("Poll under test");
    request.Start(dropped.Ask(7), [this](int& a) { applied_.push_back(a); });
    request.Drop();
    EXPECT_FALSE(request.Pending());
    request.Start(ownerGone.Ask(8), [this](int& a) { applied_.push_back(a); });
  }  // the owner goes with its request out
  ServeLateAnswer(dropped);
  ServeLateAnswer(ownerGone);
  EXPECT_TRUE(applied_.empty());
}

TEST_F(LatestRequestTest, AFailedRequestIsLoggedAndAppliesNothing) {
  TLatestRequest<int> request("Poll under test");
  request.Start([]() -> int { throw std::runtime_error("no answer"); }, [this](int& a) { applied_.push_back(a); });
  ASSERT_TRUE(ui_.ServeUntil([&] { return !request.Pending(); }, 20000));
  EXPECT_TRUE(applied_.empty());
  EXPECT_NE(ReadLog().find("Poll under test: the request failed: no answer"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
