// The count of token refusals per address and for the hub: when an address
// is reported, how long each further refusal is held, and how much is kept.
#include "hub/server/HubAddressFailures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::test {
namespace {

using F = THubAddressFailures;
using TTime = F::TTime;

TTime At(int64_t ms) { return TTime{} + std::chrono::milliseconds(ms); }

TEST(HubAddressFailures, AnAddressThatKeepsFailingIsHeldLongerUpToTheBoundAndReportedOnceAWindow) {
  F failures(250, 5000);
  struct TStep {
    int64_t AtMs;
    const char* Address;
    int HoldMs;
    bool Report;
    size_t RefusedBefore;
  };
  std::vector<TStep> steps;
  // Ten refusals answered at once, the first of them reported.
  for (int i = 0; i < 10; ++i) steps.push_back({i, "10.0.0.9", 0, i == 0, 0});
  // Then a quarter second more each, up to five seconds.
  for (int i = 1; i <= 25; ++i) steps.push_back({100 + i, "10.0.0.9", std::min(5000, 250 * i), false, 0});
  // Another address starts on its own count.
  steps.push_back({200, "10.0.0.7", 0, true, 0});
  // The next window: answered at once again, reported with what was counted meanwhile.
  steps.push_back({F::kWindowMs + 10, "10.0.0.9", 0, true, 34});
  steps.push_back({F::kWindowMs + 11, "10.0.0.9", 0, false, 0});
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& s = steps[i];
    SCOPED_TRACE(std::to_string(i) + " " + s.Address);
    const F::TOutcome o = failures.Record(s.Address, At(s.AtMs));
    EXPECT_EQ(o.HoldMs, s.HoldMs);
    EXPECT_EQ(o.Report, s.Report);
    if (s.Report) {
      EXPECT_EQ(o.RefusedBefore, s.RefusedBefore);
    }
  }
}

TEST(HubAddressFailures, ReportsAndAddressesAreBounded) {
  F failures(250, 5000);
  size_t reported = 0;
  for (size_t i = 0; i < F::kMaxReportsPerWindow + 20; ++i)
    if (failures.Record("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), At(0)).Report) ++reported;
  EXPECT_EQ(reported, F::kMaxReportsPerWindow);
  // The next window's first report names the addresses left out.
  const F::TOutcome next = failures.Record("10.9.9.9", At(F::kWindowMs));
  EXPECT_TRUE(next.Report);
  EXPECT_EQ(next.AddressesUnreported, 20u);
  for (size_t i = 0; i < 3 * F::kMaxAddresses; ++i) failures.Record("fd00::" + std::to_string(i), At(F::kWindowMs + 1));
  EXPECT_EQ(failures.AddressCount(), F::kMaxAddresses);
}

TEST(HubAddressFailures, PastTheHubsBudgetEveryRefusalIsHeldTheLongestFromAnyAddressUntilTheNextWindow) {
  F failures(250, 5000);
  // One refusal from each of as many addresses as the budget: all at once.
  for (size_t i = 0; i < F::kHubFreeRefusals; ++i)
    EXPECT_EQ(failures.Record("10.2.0." + std::to_string(i), At(static_cast<int64_t>(i))).HoldMs, 0) << i;
  // Then the longest hold, for an address never seen as for one seen before.
  EXPECT_EQ(failures.Record("10.2.1.1", At(100)).HoldMs, 5000);
  EXPECT_EQ(failures.Record("10.2.0.0", At(101)).HoldMs, 5000);
  // Refusals from more addresses than are kept do not push it out.
  for (size_t i = 0; i < 3 * F::kMaxAddresses; ++i)
    failures.Record("10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250), At(200));
  EXPECT_EQ(failures.Record("10.2.1.1", At(300)).HoldMs, 5000);
  // The next window gives its budget again.
  EXPECT_EQ(failures.Record("10.2.1.2", At(F::kWindowMs + 1)).HoldMs, 0);
  // Without any hold the budget holds nothing back.
  F none(0, 0);
  for (size_t i = 0; i < 2 * F::kHubFreeRefusals; ++i) EXPECT_EQ(none.Record("10.4.0.1", At(0)).HoldMs, 0);
}

}  // namespace
}  // namespace varnel::test
