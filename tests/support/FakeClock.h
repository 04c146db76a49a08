#pragma once
// A clock tests move by hand: wall time and the monotonic tick advance together.
#include <chrono>
#include <mutex>
#include <string>

#include "core/AppClock.h"

namespace varnel::test {

class TFakeClock : public IClock {
 public:
  uint64_t TickMs() override {
    std::lock_guard<std::mutex> g(m_);
    return tick_;
  }
  std::chrono::system_clock::time_point Now() override {
    std::lock_guard<std::mutex> g(m_);
    return now_;
  }
  void SetUnixMs(int64_t ms) {
    std::lock_guard<std::mutex> g(m_);
    now_ = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  }
  // Local wall-clock time in the process's current zone.
  void SetLocal(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    SetUnixMs(LocalToUnixMs(EncodeDateTime(TDateParts{y, mo, d, h, mi, s, ms})));
  }
  void AdvanceMs(int64_t ms) {
    std::lock_guard<std::mutex> g(m_);
    now_ += std::chrono::milliseconds(ms);
    tick_ += static_cast<uint64_t>(ms);
  }
  // A wait moves the clock on at once and is counted.
  void SleepMs(int64_t ms) override {
    if (ms <= 0) return;
    AdvanceMs(ms);
    std::lock_guard<std::mutex> g(m_);
    slept_ += static_cast<uint64_t>(ms);
  }
  uint64_t SleptMs() {
    std::lock_guard<std::mutex> g(m_);
    return slept_;
  }

 private:
  std::mutex m_;
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  uint64_t tick_ = 1000000;
  uint64_t slept_ = 0;
};

// Sets TZ for the scope of a test and restores the previous zone after.
class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* tz);
  ~TScopedTimeZone();

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace varnel::test
