/*
 * Calls go on to the default peers, apart from the upload, which stays inside the process: it
 * stores its arguments, waits while Hold is set, then throws or returns the preset Outcome. The
 * push worker makes that call on a thread of its own, so one mutex and one condition variable link
 * it to the test that holds, releases and counts uploads.
 */
#pragma once
// Neighbouring services for store context tests: the real ones, with the
// currency upload recorded (and optionally held) and failures on request.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StoreContextPeers.h"
#include "core/startup/StoreContextWiring.h"

namespace varnel::test {

class TRecordingPeers : public IStoreContextPeers {
 public:
  struct TUpload {
    std::string BaseUrl, Authorization, Body;
  };

  void BackfillOrderNumbers(const std::string& s, int h) override { Real().BackfillOrderNumbers(s, h); }
  void RebuildDailyCounters(const std::string& s, const std::string& d) override {
    Real().RebuildDailyCounters(s, d);
  }
  void EnsureTableLayoutSchema() override { Real().EnsureTableLayoutSchema(); }
  void SeedDefaultHall(const std::string& s) override {
    if (FailSeedDefaultHall) throw std::runtime_error("table layout store failed");
    Real().SeedDefaultHall(s);
  }
  int CountAllActiveTableOrders() override { return Real().CountAllActiveTableOrders(); }
  void DeleteAllForeignTenders() override { Real().DeleteAllForeignTenders(); }
  void MarkWebOrderSnapshotDirty() override {
    ++DirtyMarks;
    Real().MarkWebOrderSnapshotDirty();
  }
  bool IsSubTerminal() override { return Real().IsSubTerminal(); }
  TStoreCurrencyUploadOutcome UploadStoreCurrency(const std::string& baseUrl, const std::string& authorization,
                                                  const std::string& body) override {
    std::unique_lock<std::mutex> lk(lock_);
    Uploads.push_back({baseUrl, authorization, body});
    // Wakes a test sitting in WaitForUploads before this thread starts its own wait on Hold;
    // without it the test would sleep until its timeout.
    changed_.notify_all();
    changed_.wait(lk, [&] { return !Hold; });
    // Looked at after the hold and before Outcome, so a set text wins over the preset result.
    if (!Throw.empty()) throw std::runtime_error(Throw);
    return Outcome;
  }

  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    Hold = false;
    changed_.notify_all();
  }
  // Gives up silently after 10 seconds, so the caller has to check the count itself. n is the
  // total since construction, not the number still to come.
  void WaitForUploads(size_t n) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, std::chrono::seconds(10), [&] { return Uploads.size() >= n; });
  }
  // Copied under the lock, since the worker may still be appending.
  std::vector<TUpload> UploadsCopy() {
    std::lock_guard<std::mutex> g(lock_);
    return Uploads;
  }

  bool FailSeedDefaultHall = false;
  int DirtyMarks = 0;
  bool Hold = false;
  std::string Throw;
  TStoreCurrencyUploadOutcome Outcome{true, 200, ""};
  std::vector<TUpload> Uploads;

 private:
  static IStoreContextPeers& Real() { return DefaultStoreContextPeers(); }
  std::mutex lock_;
  std::condition_variable changed_;
};

}  // namespace varnel::test
