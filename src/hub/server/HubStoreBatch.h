#pragma once
// The subs' stores that wait for the write at the same time share one
// durable transaction: a commit costs the disk's syncs whatever it holds,
// so many stores a commit is what lets more subs save faster than one.
// Each store runs in a savepoint of its own: its failure takes back what it
// wrote and nothing of the others', and it is told its own failure. Every
// store returns only once the shared write committed (or failed, which is
// then every store's failure: nothing of it is in the file). One of the
// waiting threads runs the write for all (the first to come, then the
// longest waiting); a write takes at most kMostStores stores, kMostWeight
// lines, kMostPerDevice of one device, and no new store once its stores
// have run kBodyBudgetMs or while the UI thread waits for the write, so that
// no write holds the file, or one device the write, for long.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "core/Database.h"

namespace varnel {

class THubStoreBatch {
 public:
  static constexpr size_t kMostStores = 16;
  static constexpr size_t kMostWeight = 2000;
  static constexpr size_t kMostPerDevice = 2;
  static constexpr int kBodyBudgetMs = 25;

  struct TStore {
    std::string Device;  // whose store (the device's turns on the UI thread)
    size_t Weight = 1;   // the lines it writes, about
    TDbReadSource Source;
    // Runs inside the shared write, on whichever thread runs it.
    std::function<void()> Body;
    // Empty once Store returned: the body ran and its write committed.
    std::exception_ptr Failure;
  };

  // Any thread but the UI thread; returns once the store's write ended.
  static void Store(TStore& store);

  // Tests: the shared writes committed or failed, the stores they held,
  // the most one held (and of them the most of one device's), and the
  // stores waiting for one now.
  struct TCounts {
    uint64_t Writes = 0;
    uint64_t Stores = 0;
    size_t MostInOne = 0;
    size_t MostOfOneDevice = 0;
    size_t Waiting = 0;
  };
  static TCounts CountsForTests();
};

}  // namespace varnel
