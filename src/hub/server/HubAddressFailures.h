#pragma once
// Requests the hub refused for their token, counted per client address
// over a window and for the hub as a whole. The first refusal of an address
// in a window is reported, the others only counted and named in its next
// report; at most kMaxReportsPerWindow addresses are reported a window, and
// a bounded set of addresses is kept (the least recently refused goes
// first). An address that keeps failing has each further refusal held back
// a while, growing with its failures up to a bound; once the hub has
// refused kHubFreeRefusals in a window, from whatever addresses, every
// further refusal of the window is held the longest. That count is one
// number, so no spread of addresses pushes it out as it pushes out the
// addresses' own. Guessing tokens gets slow, while every request with an
// approved token, from any address, is served as before.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace varnel {

class THubAddressFailures {
 public:
  using TTime = std::chrono::steady_clock::time_point;

  // Refusals an address gets at once in a window; each one after them is
  // held a step longer than the one before, up to the bound.
  static constexpr size_t kFreeRefusals = 10;
  // Refusals the hub gives at once in a window, over all addresses.
  static constexpr size_t kHubFreeRefusals = 40;
  static constexpr int kWindowMs = 10 * 60 * 1000;
  static constexpr size_t kMaxAddresses = 1024;
  static constexpr size_t kMaxReportsPerWindow = 32;

  struct TOutcome {
    int HoldMs = 0;             // wait this long before answering
    bool Report = false;        // the address's first refusal of the window
    size_t RefusedBefore = 0;   // with Report: its refusals since its last report
    size_t AddressesUnreported = 0;  // with Report: addresses over the budget since the last report
  };

  // No holds at all with a longest hold of 0; no growing hold per address
  // with a step of 0.
  THubAddressFailures(int holdStepMs, int maxHoldMs) : holdStepMs_(holdStepMs), maxHoldMs_(maxHoldMs) {}

  TOutcome Record(const std::string& address, TTime now);
  size_t AddressCount() const;

 private:
  struct TEntry {
    TTime WindowStart{};
    TTime Last{};
    size_t InWindow = 0;
    size_t Unreported = 0;
  };

  const int holdStepMs_;
  const int maxHoldMs_;
  mutable std::mutex lock_;
  std::map<std::string, TEntry> entries_;
  TTime reportWindowStart_{};
  size_t reportsInWindow_ = 0;
  size_t addressesUnreported_ = 0;
  TTime hubWindowStart_{};
  size_t hubInWindow_ = 0;
};

}  // namespace varnel
