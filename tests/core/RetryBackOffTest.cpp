// The pause after calls to a peer that did not answer, on the test's clock.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/RetryBackOff.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

TEST(RetryBackOffTest, FailuresDoubleThePauseUpToTheCapAndOneSuccessEndsIt) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  TRetryBackOff b(5000, 30000);
  EXPECT_TRUE(b.Due());
  EXPECT_FALSE(b.Failing());
  std::vector<int> pauses;
  for (int i = 0; i < 5; ++i) pauses.push_back(b.Failed());
  EXPECT_EQ(pauses, (std::vector<int>{5000, 10000, 20000, 30000, 30000}));
  EXPECT_TRUE(b.Failing());
  EXPECT_FALSE(b.Due());
  clock.AdvanceMs(29999);
  EXPECT_FALSE(b.Due());
  clock.AdvanceMs(1);
  EXPECT_TRUE(b.Due()) << "the pause counts from the last failure";
  b.Succeeded();
  EXPECT_EQ(b.PauseMs(), 0);
  EXPECT_EQ(b.Failed(), 5000) << "after a success it starts from the first pause again";

  // A cap that follows a setting never falls below the first pause.
  b.Succeeded();
  b.SetCapMs(1000);
  EXPECT_EQ(b.Failed(), 5000);
  EXPECT_EQ(b.Failed(), 5000);
  b.SetCapMs(12000);
  EXPECT_EQ(b.Failed(), 10000);
  EXPECT_EQ(b.Failed(), 12000);
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
