// The count of token refusals per address: when an address is reported,
// how long each further refusal is held, and how much is kept.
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

}  // namespace
}  // namespace varnel::test
