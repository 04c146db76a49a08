#pragma once
// The quick report screen's loads in tests: a gate that holds a load's
// worker before it reads, until the test opens it, and waits (with generous
// deadlines) for a load to be shown and for its day totals to be stored.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "reports/QuickReportService.h"
#include "reports/screens/untDailyQuickReport.h"
#include "support/UiTestSupport.h"

namespace varnel::test {

struct TReadGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Entered = 0;  // loads that reached the gate
  int Done = 0;     // loads that finished reading
  void Release() {
    std::lock_guard<std::mutex> g(Lock);
    Open = true;
    Changed.notify_all();
  }
  // The service's reading, held at the gate first.
  TfrmDailyQuickReport::TReader Reader() {
    return [this](const TQuickReportRequest& request, TDbReadSession& session) {
      {
        std::unique_lock<std::mutex> g(Lock);
        ++Entered;
        Changed.notify_all();
        Changed.wait(g, [this] { return Open; });
      }
      struct TDone {
        TReadGate* Gate;
        ~TDone() {
          std::lock_guard<std::mutex> g(Gate->Lock);
          ++Gate->Done;
          Gate->Changed.notify_all();
        }
      } done{this};
      return TDailyQuickReportService::ReadReport(request, session);
    };
  }
  bool WaitFor(const int& counter, int value) {
    std::unique_lock<std::mutex> g(Lock);
    return Changed.wait_for(g, std::chrono::seconds(60), [&] { return counter >= value; });
  }
  int Count(const int& counter) {
    std::lock_guard<std::mutex> g(Lock);
    return counter;
  }
};

// Serves the screen's events until its load is shown.
inline bool WaitLoaded(const TfrmDailyQuickReport& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.Loading() && std::chrono::steady_clock::now() < deadline) Pump();
  Pump();
  return !s.Loading();
}

// Serves the screen's events until the days its last load counted are stored.
inline bool WaitStored(const TfrmDailyQuickReport& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.StoringDays() && std::chrono::steady_clock::now() < deadline) Pump();
  return !s.StoringDays();
}

}  // namespace varnel::test
