/*
 * Counts refusals per address in fixed windows and tells the caller whether to report this one and
 * how long to hold it. Two windows shared by all addresses cap the reports and impose the maximum
 * hold when total refusals run high. One mutex guards everything.
 */
#include "hub/server/HubAddressFailures.h"

#include <algorithm>
#include <cstdint>

namespace varnel {

THubAddressFailures::TOutcome THubAddressFailures::Record(const std::string& address, TTime now) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    // A full table drops the address seen longest ago, along with its counts.
    if (entries_.size() >= kMaxAddresses) {
      auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                     [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; });
      entries_.erase(oldest);
    }
    it = entries_.emplace(address, TEntry{}).first;
    it->second.WindowStart = now;
  }
  TEntry& e = it->second;
  TOutcome out;
  if (now - e.WindowStart >= std::chrono::milliseconds(kWindowMs)) {
    e.WindowStart = now;
    e.InWindow = 0;
  }
  e.Last = now;
  if (reportsInWindow_ == 0 || now - reportWindowStart_ >= std::chrono::milliseconds(kWindowMs)) {
    reportWindowStart_ = now;
    reportsInWindow_ = 0;
  }
  // Only an address's first refusal in a window can be reported; others are tallied for its next
  // report.
  if (e.InWindow++ == 0 && reportsInWindow_ < kMaxReportsPerWindow) {
    ++reportsInWindow_;
    out.Report = true;
    out.RefusedBefore = e.Unreported;
    out.AddressesUnreported = addressesUnreported_;
    e.Unreported = 0;
    addressesUnreported_ = 0;
  } else {
    if (e.InWindow == 1) ++addressesUnreported_;
    ++e.Unreported;
  }
  if (e.InWindow > kFreeRefusals && holdStepMs_ > 0) {
    const size_t beyond = e.InWindow - kFreeRefusals;
    // Capping the steps first keeps the product small: step 100 and maximum 250 allow 3 steps,
    // 300, cut to 250.
    const size_t steps = std::min<size_t>(beyond, static_cast<size_t>(maxHoldMs_ / holdStepMs_) + 1);
    out.HoldMs = static_cast<int>(std::min<int64_t>(maxHoldMs_, static_cast<int64_t>(steps) * holdStepMs_));
  }
  if (hubInWindow_ == 0 || now - hubWindowStart_ >= std::chrono::milliseconds(kWindowMs)) {
    hubWindowStart_ = now;
    hubInWindow_ = 0;
  }
  if (++hubInWindow_ > kHubFreeRefusals && maxHoldMs_ > 0) out.HoldMs = maxHoldMs_;
  return out;
}

size_t THubAddressFailures::AddressCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return entries_.size();
}

}  // namespace varnel
